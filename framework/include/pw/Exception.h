// The base of every exception the suite raises, and the application's exception handling: the one
// place where exceptions that nobody else caught (in a message handler, say) are reported.
#pragma once

#include <exception>
#include <functional>
#include <string>

namespace pw {

class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

// Inside a catch block: the message of the exception being handled ("Unknown exception" for one
// that is not a std::exception).
std::string CurrentExceptionMessage();

// The application's exception handling. Every exception that escapes a message handler ends here;
// the service host installs a handler that logs it. The default handler writes the message through
// ThreadSafeWriteln. A handler may be called from any thread.
using ApplicationExceptionHandler = std::function<void(const std::exception&)>;

// Installs handler (an empty one brings back the default) and returns the one it replaces.
ApplicationExceptionHandler SetApplicationExceptionHandler(ApplicationExceptionHandler handler);

// Hands e to the installed handler. Never raises: whatever the handler itself raises is dropped.
void HandleApplicationException(const std::exception& e) noexcept;

// Inside a catch block: hands the exception being handled to HandleApplicationException.
void HandleCurrentException() noexcept;

}  // namespace pw
