// A small HTTP server for tests, on a loopback address and a port of its own. Each request is
// answered by the handler registered for its path (without query), else 404; every request is
// recorded, so tests can see what a client sent (headers included).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace pwtest {

struct HttpRequest {
  std::string method, target, path, version;   // path: the target without its query
  std::map<std::string, std::string> headers;  // names in lower case
};

struct HttpResponse {
  int status = 200;
  std::string reason = "OK";
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  bool sendLength = true;  // a Content-Length header
  int stallMs = 0;         // a pause before the body, for slow-server cases
  int byteEveryMs = 0;     // the body a byte at a time with this pause before each, until it is
                           // sent, the client has gone or the server stops

  static HttpResponse text(std::string body, int status = 200, std::string reason = "OK");
  static HttpResponse redirect(const std::string& location, int status = 302);
  // 401 with a Basic challenge.
  static HttpResponse unauthorized(const std::string& realm = "test");
};

class HttpServer {
 public:
  using Handler = std::function<HttpResponse(const HttpRequest&)>;

  explicit HttpServer(const std::string& bindAddress = "127.0.0.1");
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  uint16_t port() const { return port_; }
  const std::string& address() const { return address_; }
  std::string hostPort() const;                          // "127.0.0.1:port"
  std::string url(const std::string& path = "/") const;  // "http://127.0.0.1:port/path"

  void on(const std::string& path, Handler handler);
  void onBody(const std::string& path, const std::string& body);  // a plain 200 answer
  // Answers 401 until the request carries Basic credentials user:password, then the handler.
  void onLogin(const std::string& path, const std::string& user, const std::string& password, Handler handler);

  std::vector<HttpRequest> requests() const;
  // Forgets the requests recorded so far (a long run that never reads them).
  void clearRequests();
  static std::string basicCredentials(const std::string& user, const std::string& password);

 private:
  void acceptLoop();
  void serve(int fd);

  std::string address_;
  uint16_t port_ = 0;
  int listen_ = -1;
  int wake_[2] = {-1, -1};
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::map<std::string, Handler> handlers_;
  std::vector<HttpRequest> requests_;
  struct Worker {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::vector<Worker> workers_;
  std::thread acceptor_;
};

}  // namespace pwtest
