/*
 * Exercises the support library against real processes, sockets and ports instead of fakes. Shell
 * children have their output and exit code read back, a client exchanges lines with a one-shot
 * server thread on the loopback address, and forked children draw ports alongside their parent.
 * The port test forks and gathers the ports through pipes, because its rule concerns separate
 * processes.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <vector>

#include "pwtest/support.h"

using namespace pwtest;

TEST(Process, CollectsOutputAndExitCode) {
  Process p({"/bin/sh", "-c", "echo hello; echo oops >&2; exit 3"});
  // The shell writes "oops" to standard error and "hello" to standard output, so the two checks
  // together need both streams in the output.
  EXPECT_TRUE(p.waitForOutput("oops"));
  EXPECT_EQ(p.wait(), 3);
  EXPECT_NE(p.output().find("hello"), std::string::npos);
}

TEST(Process, RunsInGivenFolderWithEnvironment) {
  TempDir dir;
  Process::Options o;
  o.cwd = dir.path();
  o.env["PWTEST_VALUE"] = "x42";
  // The child shell expands the variable, so x42 can only come from the environment passed in the
  // options.
  Process p({"/bin/sh", "-c", "pwd; echo $PWTEST_VALUE"}, o);
  EXPECT_EQ(p.wait(), 0);
  EXPECT_NE(p.output().find(dir.path().string()), std::string::npos);
  EXPECT_NE(p.output().find("x42"), std::string::npos);
}

TEST(Process, SignalEndsProcess) {
  Process p({"/bin/sleep", "30"});
  EXPECT_TRUE(p.running());
  p.signal(SIGTERM);
  // A process ended by a signal reports 128 plus its number, as shells do: 128 + 15 = 143 for
  // SIGTERM.
  EXPECT_EQ(p.wait(), 128 + SIGTERM);
}

TEST(LineClient, ExchangesCrLfLines) {
  uint16_t port = freePort();
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  int one = 1;
  ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // Listening starts before the client connects, so the kernel queues the connection even if the
  // thread has not reached accept yet.
  ASSERT_EQ(::listen(listener, 1), 0);
  std::thread server([&] {
    int c = ::accept(listener, nullptr, nullptr);
    char buf[64];
    ssize_t n = ::recv(c, buf, sizeof buf, 0);
    std::string got(buf, static_cast<size_t>(n));
    // From "ping" and its CR LF, 6 bytes, the first 4 are kept.
    std::string reply = "01 000 " + got.substr(0, got.size() - 2) + "\r\npartial";
    ::send(c, reply.data(), reply.size(), 0);
    ::close(c);
  });
  LineClient client;
  ASSERT_TRUE(client.connect(port));
  EXPECT_EQ(client.request("ping"), "01 000 ping");
  EXPECT_EQ(client.readLine(200ms), std::nullopt);  // a line without CR LF is not a line
  server.join();
  ::close(listener);
}

// Agents started by parallel test processes once failed to bind a port handed to a test a moment
// before: ports must never be shared by test processes, nor be ones the system gives out for
// outgoing connections.
TEST(FreePort, TestProcessesNeverShareAPortAndNoneComesFromTheOutgoingRange) {
  constexpr int kEach = 300;
  constexpr int kChildren = 3;
  std::vector<uint16_t> ports{freePort()};  // the children start from where this process stands
  std::vector<std::pair<pid_t, int>> children;
  int hold[2];  // the children stay, their ports taken, until its writing end closes
  ASSERT_EQ(::pipe(hold), 0);
  for (int c = 0; c < kChildren; ++c) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      ::close(fds[0]);
      ::close(hold[1]);
      for (int i = 0; i < kEach; ++i) {
        uint16_t p = freePort();
        // A child writes 300 ports of 2 bytes, 600 bytes in all, which fit in the pipe without a
        // reader.
        if (::write(fds[1], &p, sizeof p) != sizeof p) ::_exit(2);
      }
      char end;
      // The read returns 0 only once every copy of the writing end is closed, which is why each
      // child closes its own first.
      if (::read(hold[0], &end, 1) != 0) ::_exit(3);
      ::_exit(0);
    }
    ::close(fds[1]);
    children.emplace_back(pid, fds[0]);
  }
  // Starts at 1 because the port taken before the fork is this process's first.
  for (int i = 1; i < kEach; ++i) ports.push_back(freePort());
  // The ports are collected while the children still wait, so none becomes free through an early
  // exit.
  for (auto [pid, fd] : children) {
    for (int i = 0; i < kEach; ++i) {
      uint16_t p = 0;
      ASSERT_EQ(::read(fd, &p, sizeof p), static_cast<ssize_t>(sizeof p));
      ports.push_back(p);
    }
  }
  ::close(hold[1]);
  ::close(hold[0]);
  for (auto [pid, fd] : children) {
    ::close(fd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  std::set<uint16_t> distinct(ports.begin(), ports.end());
  // A port handed out twice shrinks the set below the 4 * 300 = 1200 collected.
  EXPECT_EQ(distinct.size(), ports.size());
  unsigned firstOutgoing = 0;
  // The file holds the low and high end of the range; only the low end is read. If it cannot be
  // read, the value stays 0 and the next check fails.
  std::ifstream("/proc/sys/net/ipv4/ip_local_port_range") >> firstOutgoing;
  ASSERT_GT(firstOutgoing, 0u);
  // The set is sorted, so comparing its largest port covers them all.
  EXPECT_LT(*distinct.rbegin(), firstOutgoing);
}
