// Loopback connections for the targets that drive a server of this process through its sockets.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <thread>

namespace fuzz {

inline sockaddr_in Loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  return a;
}

// A listening socket on a port the system chose.
inline int Listen(std::uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(0);
  socklen_t len = sizeof a;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0)
    std::abort();
  port = ntohs(a.sin_port);
  return fd;
}

// A port that was free a moment ago, for a server that listens by its settings.
inline std::uint16_t FreePort() {
  std::uint16_t port = 0;
  ::close(Listen(port));
  return port;
}

// The fuzzer's alarm (its time-out per input) interrupts the calls of this thread: each call that
// can wait is made again, or waited for, when it was interrupted.

// A connection to the port, or -1.
inline int Connect(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = Loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return fd;
  if (errno == EINTR) {
    // The connect goes on by itself; its outcome is known once the socket is writable.
    pollfd p{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    while (::poll(&p, 1, 10000) < 0 && errno == EINTR) {
    }
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0 && (p.revents & POLLOUT)) return fd;
  }
  ::close(fd);
  return -1;
}

// Waits until the server of this process listens on the port (its thread reads its settings
// first); false after ten seconds.
inline bool WaitListening(std::uint16_t port) {
  for (int i = 0; i < 500; ++i) {
    int fd = Connect(port);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

inline void SendAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Reads until a line (ended by CR LF) that starts with prefix has come; false when the peer
// closes or nothing comes for timeoutMs.
inline bool ReadUntil(int fd, std::string& buffer, std::string_view prefix, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (std::size_t start = 0;;) {
    for (std::size_t end; (end = buffer.find("\r\n", start)) != std::string::npos; start = end + 2)
      if (std::string_view(buffer).substr(start, end - start).substr(0, prefix.size()) == prefix) {
        buffer.erase(0, end + 2);
        return true;
      }
    pollfd p{fd, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    char chunk[65536];
    ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    // Something came: the wait is for a silence of timeoutMs.
    deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    buffer.append(chunk, static_cast<std::size_t>(n));
  }
}

}  // namespace fuzz
