#include "pw/Exception.h"

#include "plat/hook.h"
#include "plat/msg.h"
#include "pw/Strings.h"

namespace pw {

namespace {

void DefaultHandler(const std::exception& e) { ThreadSafeWriteln(e.what()); }

plat::Hook<ApplicationExceptionHandler>& ApplicationHook() {
  // Used until the very end of the process, so never destroyed.
  static auto* hook = new plat::Hook<ApplicationExceptionHandler>(DefaultHandler);
  return *hook;
}

// What escapes any window procedure or descriptor callback of the program (socket windows, message
// threads) is the application's to handle.
[[maybe_unused]] const bool gRoutesDispatchExceptions = (plat::setDispatchExceptionHandler([](std::exception_ptr e) {
                                                           try {
                                                             std::rethrow_exception(e);
                                                           } catch (...) {
                                                             HandleCurrentException();
                                                           }
                                                         }),
                                                         true);

}  // namespace

std::string CurrentExceptionMessage() {
  try {
    throw;
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "Unknown exception";
  }
}

ApplicationExceptionHandler SetApplicationExceptionHandler(ApplicationExceptionHandler handler) {
  return ApplicationHook().set(std::move(handler));
}

void HandleApplicationException(const std::exception& e) noexcept {
  try {
    ApplicationHook().get()(e);
  } catch (...) {
    // Nobody is left to tell: the report itself failed (no console, say).
  }
}

void HandleCurrentException() noexcept {
  try {
    throw;
  } catch (const std::exception& e) {
    HandleApplicationException(e);
  } catch (...) {
    HandleApplicationException(Exception("Unknown exception"));
  }
}

}  // namespace pw
