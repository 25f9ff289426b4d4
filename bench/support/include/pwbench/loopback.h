// Pieces of the benchmarks that measure servers over loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace pwbench {

using Clock = std::chrono::steady_clock;

// A TCP port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0;
  int error = errno;
  ::close(fd);
  if (!ok) throw std::runtime_error(std::string("no free port: ") + std::strerror(error));
  return ntohs(a.sin_port);
}

// Operations per second of two workloads, each a runner whose run(duration) works for that long
// and returns the operations it completed. They run by turns in slices of 100 ms for Seconds each
// (after a warm-up slice), so that both meet the same moods of a machine that other work shares.
template <class A, class B>
std::pair<double, double> byTurns(A& First, B& Second, double Seconds) {
  const auto slice = std::chrono::milliseconds(100);
  First.run(slice);
  Second.run(slice);
  long long n1 = 0, n2 = 0;
  Clock::duration t1{}, t2{};
  auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(Seconds * 2));
  while (Clock::now() < end) {
    auto a = Clock::now();
    n1 += First.run(slice);
    auto b = Clock::now();
    n2 += Second.run(slice);
    t1 += b - a;
    t2 += Clock::now() - b;
  }
  auto rate = [](long long n, Clock::duration d) { return static_cast<double>(n) / std::chrono::duration<double>(d).count(); };
  return {rate(n1, t1), rate(n2, t2)};
}

}  // namespace pwbench
