// The skeleton of the benchmarks' bare servers: the least a server of the line protocol can do on
// this machine, written without the suite's code, so that a figure of the suite is measured
// against what the same work costs at best.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace pwbench {

[[noreturn]] inline void failErrno(const std::string& What) {
  throw std::runtime_error(What + ": " + std::strerror(errno));
}

// A blocking connection to 127.0.0.1:Port, or -1.
inline int connectLoopback(std::uint16_t Port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(Port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Hands every complete line (ended by CR LF) of In to F, without its line end, and keeps the
// incomplete rest.
template <class F>
void forEachLine(std::string& In, F&& Each) {
  std::size_t start = 0, end;
  while ((end = In.find("\r\n", start)) != std::string::npos) {
    Each(std::string_view(In).substr(start, end - start));
    start = end + 2;
  }
  In.erase(0, start);
}

// The echo agent's answer to "<id>.echo <text>": "<id> 000 <text>" with CR LF.
inline void appendEchoReply(std::string_view Line, std::string& Out) {
  std::size_t dot = Line.find('.');
  std::size_t blank = Line.find(' ', dot);
  Out.append(Line.substr(0, dot)).append(" 000 ");
  if (blank != std::string_view::npos) Out.append(Line.substr(blank + 1));
  Out.append("\r\n");
}

// Sends all of Data on a blocking or non-blocking socket (the peer reads at once, so the wait for
// room is short).
inline void sendAll(int Fd, std::string_view Data) {
  while (!Data.empty()) {
    ssize_t n = ::send(Fd, Data.data(), Data.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EAGAIN) continue;
    if (n <= 0) return;
    Data.remove_prefix(static_cast<std::size_t>(n));
  }
}

// One thread with one epoll set, listening on a loopback port of its own. A derived class answers
// readable(fd) for the connections it accepts (accepted(fd) tells it of each) and for the
// descriptors it watches itself; it calls stop() in its destructor, before its own members go.
class BareServer {
 public:
  BareServer(const BareServer&) = delete;
  BareServer& operator=(const BareServer&) = delete;
  virtual ~BareServer() {
    for (int fd : {listen_, ep_, stop_}) ::close(fd);
  }
  std::uint16_t port() const { return port_; }

 protected:
  BareServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) failErrno("bind");
    if (::listen(listen_, 128) != 0) failErrno("listen");
    if (::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) failErrno("getsockname");
    port_ = ntohs(a.sin_port);
    ep_ = ::epoll_create1(EPOLL_CLOEXEC);
    stop_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    watch(listen_);
    watch(stop_);
  }
  // Starts the thread; called by the derived class once it is ready.
  void start() {
    thread_ = std::thread([this] { loop(); });
  }
  void stop() {
    if (!thread_.joinable()) return;
    std::uint64_t one = 1;
    (void)!::write(stop_, &one, sizeof one);
    thread_.join();
  }
  // Takes what a client sent into what it left unfinished before (its text up to a whole line);
  // nullptr once the client has gone, its descriptor closed and what it left forgotten.
  std::string* receive(int fd, std::size_t chunk) {
    if (buffer_.size() < chunk) buffer_.resize(chunk);
    if (pending_.size() <= static_cast<std::size_t>(fd)) pending_.resize(static_cast<std::size_t>(fd) + 1);
    std::string& in = pending_[static_cast<std::size_t>(fd)];
    ssize_t got = ::recv(fd, buffer_.data(), chunk, 0);
    if (got <= 0) {
      ::close(fd);
      in.clear();
      return nullptr;
    }
    in.append(buffer_.data(), static_cast<std::size_t>(got));
    return &in;
  }
  void watch(int Fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = Fd;
    ::epoll_ctl(ep_, EPOLL_CTL_ADD, Fd, &ev);
  }
  virtual void accepted(int Fd) { watch(Fd); }
  virtual void readable(int Fd) = 0;

 private:
  void loop() {
    epoll_event events[64];
    for (;;) {
      int n = ::epoll_wait(ep_, events, 64, -1);
      for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        if (fd == stop_) return;
        if (fd != listen_) {
          readable(fd);
          continue;
        }
        int c;
        while ((c = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) accepted(c);
      }
    }
  }

  int listen_ = -1;
  int ep_ = -1;
  int stop_ = -1;
  std::uint16_t port_ = 0;
  std::thread thread_;
  std::vector<char> buffer_;             // the server's thread only, as the rest
  std::vector<std::string> pending_;
};

}  // namespace pwbench
