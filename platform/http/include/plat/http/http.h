// HTTP GET in the manner of a Windows Internet session: a session, a connection to one server,
// and requests whose answer head is read first and whose body is then read in pieces.
//
// Failures are reported with the Windows Internet error numbers. Sessions go direct (no proxy,
// unless asked to use the environment's, and never for loopback), follow redirects over http and
// https only, never send a login to another server after a redirect, and bound every body.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat::http {

using Error = std::uint32_t;

inline constexpr Error kOk = 0;
inline constexpr Error kInvalidHandle = 6;
inline constexpr Error kNotEnoughMemory = 8;
inline constexpr Error kTooLarge = 223;  // the body exceeds the session's limit
inline constexpr Error kTimeout = 12002;
inline constexpr Error kInternalError = 12004;
inline constexpr Error kInvalidUrl = 12005;
inline constexpr Error kCancelled = 12017;  // the session's cancel check said so
inline constexpr Error kUnrecognizedScheme = 12006;
inline constexpr Error kNameNotResolved = 12007;
inline constexpr Error kCannotConnect = 12029;
inline constexpr Error kConnectionAborted = 12030;
inline constexpr Error kInvalidCa = 12045;
inline constexpr Error kInvalidServerResponse = 12152;
inline constexpr Error kRedirectFailed = 12156;
inline constexpr Error kSecureFailure = 12157;

struct SessionOptions {
  std::string agent = "Pelliwen";
  std::uint64_t maxBodyBytes = 64ull << 20;
  long connectTimeoutMs = 30000;
  long stallTimeoutMs = 60000;    // a transfer that moves nothing for this long fails
  long requestTimeoutMs = 60000;  // a request not answered whole in this time fails (0: no limit)
  int maxRedirects = 10;
  std::string caFile;  // further trusted certificates (PEM), besides the system's
  bool useEnvironmentProxy = false;
  // Asked while a request waits for the server (at least five times a second); true ends the
  // request with kCancelled.
  std::function<bool()> cancelled;
};

// Every object is also a handle that the caller may close by deleting it through this base.
class Handle {
 public:
  virtual ~Handle();
};

class Session : public Handle {
 public:
  // Null when the HTTP library cannot start.
  static std::unique_ptr<Session> open(const SessionOptions& options);
  const SessionOptions& options() const { return options_; }
  void setMaxBodyBytes(std::uint64_t n) { options_.maxBodyBytes = n; }
  // For the connections made from now on.
  void setRequestTimeoutMs(long ms) { options_.requestTimeoutMs = ms; }
  void setCancelCheck(std::function<bool()> cancelled) { options_.cancelled = std::move(cancelled); }

 private:
  explicit Session(const SessionOptions& options) : options_(options) {}
  SessionOptions options_;
};

// Where a connection goes. The host text may carry a scheme ("https://") and a port
// ("name:8080", "[::1]:8080"); without them it is http on port 80 (https on 443).
struct Endpoint {
  bool secure = false;
  std::string host;  // a name or an address; IPv6 without brackets
  int port = 80;
  std::string baseUrl() const;  // "http://host:port"
};
Error parseHost(const std::string& text, Endpoint& out);

class Connection : public Handle {
 public:
  Connection(const Session& session, const Endpoint& endpoint, const std::string& user, const std::string& password)
      : options_(session.options()), endpoint_(endpoint), user_(user), password_(password) {}
  const SessionOptions& options() const { return options_; }
  const Endpoint& endpoint() const { return endpoint_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }

 private:
  SessionOptions options_;
  Endpoint endpoint_;
  std::string user_, password_;
};

class Request : public Handle {
 public:
  // A GET of object (the path from "/", with any query) over the connection.
  Request(const Connection& connection, const std::string& object);
  ~Request() override;
  Request(const Request&) = delete;
  Request& operator=(const Request&) = delete;

  // Sends the request and waits for the head of the final answer (after redirects and the
  // login exchange). kOk once a status is known.
  Error send();
  int status() const;
  const std::string& statusText() const;  // the reason phrase of the final answer

  // Reads the body; got is 0 at its end. A body beyond the session's limit fails with kTooLarge.
  Error read(void* buffer, std::size_t n, std::size_t& got);
  // What went wrong last, in the HTTP library's words ("" when nothing did).
  const std::string& errorText() const;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace plat::http
