#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include "pwtest/support.h"

using namespace pwtest;

TEST(Process, CollectsOutputAndExitCode) {
  Process p({"/bin/sh", "-c", "echo hello; echo oops >&2; exit 3"});
  EXPECT_TRUE(p.waitForOutput("oops"));
  EXPECT_EQ(p.wait(), 3);
  EXPECT_NE(p.output().find("hello"), std::string::npos);
}

TEST(Process, RunsInGivenFolderWithEnvironment) {
  TempDir dir;
  Process::Options o;
  o.cwd = dir.path();
  o.env["PWTEST_VALUE"] = "x42";
  Process p({"/bin/sh", "-c", "pwd; echo $PWTEST_VALUE"}, o);
  EXPECT_EQ(p.wait(), 0);
  EXPECT_NE(p.output().find(dir.path().string()), std::string::npos);
  EXPECT_NE(p.output().find("x42"), std::string::npos);
}

TEST(Process, SignalEndsProcess) {
  Process p({"/bin/sleep", "30"});
  EXPECT_TRUE(p.running());
  p.signal(SIGTERM);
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
  ASSERT_EQ(::listen(listener, 1), 0);
  std::thread server([&] {
    int c = ::accept(listener, nullptr, nullptr);
    char buf[64];
    ssize_t n = ::recv(c, buf, sizeof buf, 0);
    std::string got(buf, static_cast<size_t>(n));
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
