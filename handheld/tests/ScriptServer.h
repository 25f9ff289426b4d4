// A line server of the test's own on a free loopback port: it greets each connection, splits what
// comes at CR (a LF after it is skipped) and hands every request to the test's handler, which
// writes whatever bytes it likes back. Connections are served one after the other.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace palmtest {

inline void SendAll(int fd, const std::string& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

class ScriptServer {
 public:
  // The handler gets each request without its CR and the connection to answer on.
  using Handler = std::function<void(const std::string& request, int fd)>;

  // hangUp: every connection is closed right after the greeting.
  explicit ScriptServer(Handler handler, std::string greeting = "00 000 0001\r\n", bool hangUp = false)
      : handler_(std::move(handler)), greeting_(std::move(greeting)), hangUp_(hangUp) {
    listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(listen_, 4);
    thread_ = std::thread([this] { Run(); });
  }
  ~ScriptServer() {
    stop_ = true;
    thread_.join();
    ::close(listen_);
  }
  ScriptServer(const ScriptServer&) = delete;
  ScriptServer& operator=(const ScriptServer&) = delete;

  uint16_t port() const { return port_; }
  std::vector<std::string> requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }
  int connections() const { return connections_; }
  // Closes the connection being served and returns when it is closed (the server stays and
  // accepts the next).
  void dropConnection() {
    drop_ = true;
    while (drop_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }

 private:
  static bool Readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
  }
  void Run() {
    while (!stop_) {
      drop_ = false;  // nothing is being served
      if (!Readable(listen_, 20)) continue;
      int fd = ::accept(listen_, nullptr, nullptr);
      if (fd < 0) continue;
      ++connections_;
      SendAll(fd, greeting_);
      if (hangUp_) {
        ::close(fd);
        continue;
      }
      std::string pending;
      while (!stop_ && !drop_) {
        if (!Readable(fd, 20)) continue;
        char buf[4096];
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0) break;
        pending.append(buf, static_cast<std::size_t>(n));
        std::size_t cr;
        while ((cr = pending.find('\r')) != std::string::npos) {
          std::string request = pending.substr(0, cr);
          pending.erase(0, cr + 1);
          if (!pending.empty() && pending[0] == '\n') pending.erase(0, 1);
          {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(request);
          }
          handler_(request, fd);
        }
      }
      ::close(fd);
      drop_ = false;
    }
  }

  Handler handler_;
  std::string greeting_;
  bool hangUp_ = false;
  int listen_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<bool> drop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
  std::thread thread_;
};

}  // namespace palmtest
