/*
 * A small HTTP server for tests that answers from handlers registered by path. One thread accepts
 * connections and gives each a worker thread, which reads one request head, records it, runs the
 * handler and closes the connection. mutex_ guards the handlers, the recorded requests and the
 * worker list, so a test can change or read them while the server runs. The destructor raises
 * stop_, wakes the accepting thread through a pipe and joins the threads before it closes the
 * descriptors.
 */
#include "pwtest/http_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace pwtest {
namespace {

// send may take only part of the data, hence the loop. An error ends it quietly, as a client may
// hang up early, and MSG_NOSIGNAL keeps that from raising SIGPIPE in the test process.
void sendAll(int fd, const std::string& data) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

std::string base64(const std::string& in) {
  static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    // Three bytes form 24 bits, cut into four groups of 6. "Man" is 0x4D616E, whose groups 19, 22,
    // 5 and 46 give "TWFu".
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8) |
                 static_cast<unsigned char>(in[i + 2]);
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
  }
  // One byte left over gives two characters and "==", two give three and "=": "M" becomes "TQ==".
  if (i + 1 == in.size()) {
    unsigned v = static_cast<unsigned char>(in[i]) << 16;
    out += {t[v >> 18], t[(v >> 12) & 63], '=', '='};
  } else if (i + 2 == in.size()) {
    unsigned v = (static_cast<unsigned char>(in[i]) << 16) | (static_cast<unsigned char>(in[i + 1]) << 8);
    out += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], '='};
  }
  return out;
}

}  // namespace

HttpResponse HttpResponse::text(std::string body, int status, std::string reason) {
  HttpResponse r;
  r.status = status;
  r.reason = std::move(reason);
  r.body = std::move(body);
  r.headers.emplace_back("Content-Type", "text/html");
  return r;
}

HttpResponse HttpResponse::redirect(const std::string& location, int status) {
  HttpResponse r = text("moved", status, "Found");
  r.headers.emplace_back("Location", location);
  return r;
}

HttpResponse HttpResponse::unauthorized(const std::string& realm) {
  HttpResponse r = text("login first", 401, "Unauthorized");
  r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"" + realm + "\"");
  return r;
}

std::string HttpServer::basicCredentials(const std::string& user, const std::string& password) {
  return "Basic " + base64(user + ":" + password);
}

HttpServer::HttpServer(const std::string& bindAddress) : address_(bindAddress) {
  listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listen_ < 0) throw std::runtime_error("socket failed");
  int one = 1;
  ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (::inet_pton(AF_INET, bindAddress.c_str(), &a.sin_addr) != 1) throw std::runtime_error("bad address");
  a.sin_port = 0;  // the system picks a free port, so parallel tests never collide
  if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listen_, 64) != 0)
    throw std::runtime_error("bind failed: " + std::string(std::strerror(errno)));
  // Reads back the port that the system chose, for hostPort and url.
  socklen_t len = sizeof a;
  ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
  if (::pipe2(wake_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  // The thread starts last because acceptLoop uses both the listening socket and the pipe.
  acceptor_ = std::thread([this] { acceptLoop(); });
}

HttpServer::~HttpServer() {
  stop_ = true;
  char c = 0;
  (void)!::write(wake_[1], &c, 1);
  if (acceptor_.joinable()) acceptor_.join();
  // With the acceptor joined, no worker can be added any more. The list is taken out under the
  // lock but joined without it, because a worker may still need mutex_ to record its request and
  // would otherwise wait forever.
  std::vector<Worker> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (auto& w : workers) w.thread.join();
  ::close(listen_);
  ::close(wake_[0]);
  ::close(wake_[1]);
}

std::string HttpServer::hostPort() const { return address_ + ":" + std::to_string(port_); }
std::string HttpServer::url(const std::string& path) const { return "http://" + hostPort() + path; }

// Replaces an earlier handler for the same path; a request already being answered keeps its own
// copy of the old one.
void HttpServer::on(const std::string& path, Handler handler) {
  std::lock_guard lock(mutex_);
  handlers_[path] = std::move(handler);
}

void HttpServer::onBody(const std::string& path, const std::string& body) {
  on(path, [body](const HttpRequest&) { return HttpResponse::text(body); });
}

void HttpServer::onLogin(const std::string& path, const std::string& user, const std::string& password,
                         Handler handler) {
  std::string expected = basicCredentials(user, password);
  on(path, [expected, handler](const HttpRequest& r) {
    // serve stores header names in lower case, so the lookup must use lower case too.
    auto it = r.headers.find("authorization");
    if (it == r.headers.end() || it->second != expected) return HttpResponse::unauthorized();
    return handler(r);
  });
}

std::vector<HttpRequest> HttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpServer::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void HttpServer::acceptLoop() {
  while (!stop_) {
    // The wait has no time limit, so the pipe is what wakes it when the destructor runs.
    pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) continue;
    if (fds[1].revents) break;
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Connections that ended are joined as new ones come, so that a server answering many
    // requests (a fuzz run) holds only the threads of live connections.
    std::erase_if(workers_, [](Worker& w) {
      // The flag is set as the thread's last step, so this join hardly waits although the lock is
      // held.
      if (!w.done->load()) return false;
      w.thread.join();
      return true;
    });
    // Thread and list entry share the flag, which stays at one address while the vector moves its
    // entries.
    auto done = std::make_shared<std::atomic<bool>>(false);
    workers_.push_back({std::thread([this, fd, done] {
                          serve(fd);
                          *done = true;
                        }),
                        done});
  }
}

void HttpServer::serve(int fd) {
  // Read the head, with a bound on its size and on the time it takes.
  std::string head;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536 && !stop_) {
    // Waiting at most 100 ms at a time lets the loop notice stop_ and the deadline while the
    // client is silent.
    pollfd p = {fd, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline) break;
    if (::poll(&p, 1, 100) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (!(p.revents & POLLIN)) continue;
    char buf[4096];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    head.append(buf, static_cast<size_t>(n));
    // Not a request line (a TLS hello, say): no answer.
    if (head[0] < 'A' || head[0] > 'Z') break;
  }
  // A head without its closing blank line is dropped unanswered and is not recorded.
  size_t end = head.find("\r\n\r\n");
  if (end == std::string::npos) {
    ::close(fd);
    return;
  }
  HttpRequest req;
  size_t lineEnd = head.find("\r\n");
  std::string first = head.substr(0, lineEnd);
  // "GET /a?b=1 HTTP/1.0" has its outer blanks at 3 and 10, so the target is the 6 characters
  // "/a?b=1" and the path, cut at '?', is "/a".
  size_t sp1 = first.find(' '), sp2 = first.rfind(' ');
  req.method = first.substr(0, sp1);
  req.target = sp1 == std::string::npos ? "" : first.substr(sp1 + 1, sp2 - sp1 - 1);
  req.version = sp2 == std::string::npos ? "" : first.substr(sp2 + 1);
  req.path = req.target.substr(0, req.target.find('?'));
  // Each header line before end has its own CR LF, the last one sharing it with the blank line, so
  // find succeeds. Without headers pos starts beyond end and the loop is skipped.
  for (size_t pos = lineEnd + 2; pos < end;) {
    size_t e = head.find("\r\n", pos);
    std::string line = head.substr(pos, e - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      std::string name = line.substr(0, colon);
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      size_t v = line.find_first_not_of(' ', colon + 1);
      req.headers[name] = v == std::string::npos ? "" : line.substr(v);
    }
    pos = e + 2;
  }
  // The handler is copied and later run without the lock, so a slow one does not hold up other
  // connections. Recording comes before the answer, so a client that has its reply finds the
  // request in requests().
  Handler handler;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(req);
    auto it = handlers_.find(req.path);
    if (it != handlers_.end()) handler = it->second;
  }
  HttpResponse r = handler ? handler(req) : HttpResponse::text("not here", 404, "Not Found");
  std::string out = "HTTP/1.0 " + std::to_string(r.status) + (r.reason.empty() ? "" : " " + r.reason) + "\r\n";
  for (auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
  if (r.sendLength) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  sendAll(fd, out);
  // The head is already sent, so the client sees the status and headers and then a pause.
  if (r.stallMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(r.stallMs));
  if (req.method != "HEAD" && r.byteEveryMs > 0) {
    // A body of 50 bytes at 20 ms takes at least a second; checking stop_ for each byte lets the
    // destructor cut it short.
    for (std::size_t i = 0; i < r.body.size() && !stop_; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(r.byteEveryMs));
      if (::send(fd, r.body.data() + i, 1, MSG_NOSIGNAL) != 1) break;
    }
  } else if (req.method != "HEAD") {
    sendAll(fd, r.body);
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace pwtest
