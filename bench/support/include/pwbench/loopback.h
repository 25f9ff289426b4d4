// Pieces of the benchmarks that measure servers over loopback.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "pwbench/timing.h"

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

// A blocking line client of a server on 127.0.0.1: requests end with CR LF, replies are read up
// to CR LF. It waits up to 20 s for the server to listen.
class LineClient {
 public:
  explicit LineClient(std::uint16_t Port) {
    auto end = Clock::now() + std::chrono::seconds(20);
    for (;;) {
      fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(Port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) break;
      ::close(fd_);
      if (Clock::now() > end) fail("nothing listens on port " + std::to_string(Port));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    int one = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  }
  ~LineClient() { ::close(fd_); }
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  // The next line the server sent, without its CR LF.
  std::string readLine() {
    for (;;) {
      std::size_t end = buffer_.find("\r\n");
      if (end != std::string::npos) {
        std::string line = buffer_.substr(0, end);
        buffer_.erase(0, end + 2);
        return line;
      }
      char chunk[65536];
      ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
      if (n <= 0) fail("the server closed the connection");
      buffer_.append(chunk, static_cast<std::size_t>(n));
    }
  }
  std::string request(const std::string& Line) {
    std::string out = Line + "\r\n";
    for (std::size_t sent = 0; sent < out.size();) {
      ssize_t n = ::send(fd_, out.data() + sent, out.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) fail("send");
      sent += static_cast<std::size_t>(n);
    }
    return readLine();
  }
  // The request must be answered with exactly Want.
  void expect(const std::string& Line, const std::string& Want) {
    std::string reply = request(Line);
    if (reply != Want) throw std::runtime_error("'" + Line + "' answered '" + reply + "'");
  }
  // The request must be answered with a reply that starts with Want.
  std::string expectStart(const std::string& Line, const std::string& Want) {
    std::string reply = request(Line);
    if (reply.compare(0, Want.size(), Want) != 0) throw std::runtime_error("'" + Line + "' answered '" + reply + "'");
    return reply;
  }

 private:
  [[noreturn]] static void fail(const std::string& What) {
    throw std::runtime_error(What + ": " + std::strerror(errno));
  }
  int fd_ = -1;
  std::string buffer_;
};

// Operations per second of several workloads, each a runner whose run(duration) works for that
// long and returns the operations it completed. They run by turns in slices of 100 ms, so that all
// meet the same moods of a machine that other work shares, for Seconds each in rounds of about
// 400 ms, after a warm-up round. A runner's figure is its best round: a burst of other work, or a
// thread the scheduler put beside a busy one for a while, slows the rounds it falls in, and the
// least disturbed round is the one that measures the code. Every runner has as many rounds, of the
// same length, and its best of them alike. PW_BENCH_ROUNDS=1 shows every round's figures on stderr.
inline std::vector<double> byTurns(const std::vector<std::function<long long(Clock::duration)>>& Runners,
                                   double Seconds) {
  const auto slice = std::chrono::milliseconds(100);
  constexpr int kSlicesPerRound = 4;
  const int rounds = std::max(1, static_cast<int>(Seconds * 1000 / (kSlicesPerRound * 100.0) + 0.5));
  for (int i = 0; i < kSlicesPerRound; ++i)
    for (const auto& run : Runners) run(slice);
  std::vector<double> best(Runners.size(), 0.0);
  for (int round = 0; round < rounds; ++round) {
    std::vector<long long> done(Runners.size(), 0);
    std::vector<Clock::duration> took(Runners.size(), Clock::duration{});
    for (int s = 0; s < kSlicesPerRound; ++s) {
      for (std::size_t i = 0; i < Runners.size(); ++i) {
        auto t0 = Clock::now();
        done[i] += Runners[i](slice);
        took[i] += Clock::now() - t0;
      }
    }
    std::vector<double> rates(Runners.size());
    for (std::size_t i = 0; i < Runners.size(); ++i)
      rates[i] = static_cast<double>(done[i]) / std::chrono::duration<double>(took[i]).count();
    takeRound(round + 1, rates, best);
  }
  return best;
}

template <class A, class B>
std::pair<double, double> byTurns(A& First, B& Second, double Seconds) {
  auto rates = byTurns(
      {[&](Clock::duration d) { return First.run(d); }, [&](Clock::duration d) { return Second.run(d); }}, Seconds);
  return {rates[0], rates[1]};
}

}  // namespace pwbench
