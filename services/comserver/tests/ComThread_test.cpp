// The relay in the test process, between line clients and a fake agent that the test drives by
// hand: what needs an agent that answers late, floods, or does not read.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "plat/eventlog.h"
#include "pw/ComThread.h"
#include "pw/NTSrvc.h"
#include "pwtest/support.h"
#include "pwtest/tcp_queues.h"

using namespace pw;
using namespace std::chrono_literals;
using pwtest::LineClient;

namespace {

// One connection the relay made to the fake agent, read and written by the test.
class AgentEnd {
 public:
  explicit AgentEnd(int Fd) : fd_(Fd) {}
  ~AgentEnd() { ::close(fd_); }
  int fd() const { return fd_; }

  std::optional<std::string> readLine(std::chrono::milliseconds Timeout = 10s) {
    auto end = pwtest::Clock::now() + Timeout;
    for (;;) {
      if (std::size_t at = buffer_.find("\r\n"); at != std::string::npos) {
        std::string line = buffer_.substr(0, at);
        buffer_.erase(0, at + 2);
        return line;
      }
      if (!fill(end)) return std::nullopt;
    }
  }
  void send(const std::string& Bytes) {
    for (std::size_t done = 0; done < Bytes.size();) {
      ssize_t n = ::send(fd_, Bytes.data() + done, Bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<std::size_t>(n);
    }
  }
  // True when the relay closed the connection (what it had sent meanwhile is read and dropped).
  bool waitClosed(std::chrono::milliseconds Timeout = 10s) {
    auto end = pwtest::Clock::now() + Timeout;
    while (fill(end)) buffer_.clear();
    return closed_;
  }

 private:
  // Reads what comes before the deadline; false on time-out or end of stream.
  bool fill(pwtest::Clock::time_point Deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(Deadline - pwtest::Clock::now()).count();
    pollfd p{fd_, POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) return false;
    char chunk[65536];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) {
      closed_ = true;
      return false;
    }
    buffer_.append(chunk, static_cast<std::size_t>(n));
    return true;
  }
  int fd_;
  std::string buffer_;
  bool closed_ = false;
};

// A listening socket standing in for an agent.
class FakeAgent {
 public:
  // ReceiveBuffer > 0: the size of the receive buffer of every accepted connection.
  explicit FakeAgent(int ReceiveBuffer = 0) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (ReceiveBuffer > 0) ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &ReceiveBuffer, sizeof ReceiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 8) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
      throw std::runtime_error("the fake agent cannot listen");
    port_ = ntohs(a.sin_port);
  }
  ~FakeAgent() { ::close(fd_); }
  uint16_t port() const { return port_; }

  // The next connection, after its "NewConnect" has been answered with "<id> 000 Fake".
  std::unique_ptr<AgentEnd> Accept() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 10000) <= 0) return nullptr;
    auto end = std::make_unique<AgentEnd>(::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC));
    std::string hello = end->readLine().value_or("");
    std::size_t dot = hello.find('.');
    if (dot == std::string::npos || hello.substr(dot) != ".NewConnect") return nullptr;
    end->send(hello.substr(0, dot) + " 000 Fake\r\n");
    return end;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

class ComThread : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("PW_SCM_DIR", dir_.path().c_str(), 1);
    ResetServiceHostForTests();
    AssignServiceName("PelliwenComTest");
    AssignServiceDisplayName("Pelliwen ComTest");
    ListenTimings.PauseMs = 0;
    WinsockCleanupPauseMs = 0;
  }
  void TearDown() override {
    Stop();
    ResetServiceHostForTests();
  }

  // Starts the relay with the fake agent as alias FAKE.
  void Start(int Timeout = 0, TComOptions Options = {}) {
    port_ = pwtest::freePort();
    pwtest::writeFile(dir_ / "com.ini", "[Listen]\nTcpListenPort=" + std::to_string(port_) +
                                            "\n[Agent Aliases]\nFAKE=The fake agent\n[FAKE]\nProtocol=TCP/IP\n"
                                            "TcpAddress=127.0.0.1\nTcpPort=" +
                                            std::to_string(agent_->port()) + "\n[Reconnect]\nTimeout=" +
                                            std::to_string(Timeout) + "\n" + settings_);
    Options.IniFile = dir_ / "com.ini";
    thread_ = std::make_shared<TComThread>(std::move(Options));
    thread_->Start();
  }
  void Stop() {
    if (!thread_) return;
    thread_->Terminate();
    ASSERT_EQ(thread_->WaitFor(60000), plat::WaitResult::Signaled);
    thread_.reset();
  }

  // A reader with its greeting read.
  std::string Greet(LineClient& C) {
    if (!C.connect(port_)) return "no connection";
    return C.readLine().value_or("no greeting");
  }
  // A reader with the fake agent open; End is the agent's side of it.
  void OpenFake(LineClient& C, std::unique_ptr<AgentEnd>& End) {
    ASSERT_EQ(Greet(C).substr(0, 7), "00 000 ");
    C.sendLine("01.OpenAgent FAKE");
    End = agent_->Accept();
    ASSERT_TRUE(End);
    ASSERT_EQ(C.readLine(), "01 000 Fake");
  }

  static std::string Logged() {
    std::string all;
    for (const auto& r : plat::eventlog::readLog("PelliwenComTest").value_or(std::vector<plat::eventlog::EventRecord>{}))
      all += r.text + "\n";
    return all;
  }
  static bool WaitLogged(const std::string& Text) {
    return pwtest::waitUntil([&] { return Logged().find(Text) != std::string::npos; });
  }

  pwtest::TempDir dir_{"pwcom"};
  std::unique_ptr<FakeAgent> agent_ = std::make_unique<FakeAgent>();
  uint16_t port_ = 0;
  std::string settings_;  // more sections of the settings file
  std::shared_ptr<TComThread> thread_;
};

std::string Numbered(int I, std::size_t Width) {
  std::string n = std::to_string(I);
  return "02 000 " + std::string(Width - n.size(), '0') + n;
}

// The port at the far end of a connected socket.
uint16_t PeerPort(int Fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  return ::getpeername(Fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 ? ntohs(a.sin_port) : 0;
}

// An agent that sends far more than it was asked for, to a reader that reads nothing: the relay
// stops reading the agent once about the bound waits for the reader, while other readers are
// served; once the reader reads, every line arrives, in order.
TEST_F(ComThread, AnAgentThatFloodsAReaderThatDoesNotReadIsHeldAtTheBound) {
  Start();
  LineClient slow, other;
  std::unique_ptr<AgentEnd> end;
  OpenFake(slow, end);
  ASSERT_EQ(Greet(other).substr(0, 7), "00 000 ");
  // Far more than the kernel holds on the way (some lines are bound to be cut between two
  // receives, a CR ending one and its LF beginning the next), then a line longer than the receive
  // buffer, dropped whole, and one that comes through after it.
  const int lines = 16000;
  std::string flood;
  for (int i = 0; i < lines; ++i) flood += Numbered(i, 1900) + "\r\n";
  flood += "03 000 " + std::string(3000, 'z') + "\r\n03 000 short\r\n";
  std::atomic<long long> sent{0};
  std::thread sending([&] {
    constexpr std::size_t kPiece = 16384;
    for (std::size_t at = 0; at < flood.size(); at += kPiece) {
      end->send(flood.substr(at, kPiece));
      sent += static_cast<long long>(std::min(kPiece, flood.size() - at));
    }
  });
  // However the test ends, the sends still waiting end.
  struct Join {
    std::thread& Thread;
    int Fd;
    ~Join() {
      if (!Thread.joinable()) return;
      ::shutdown(Fd, SHUT_RDWR);
      Thread.join();
    }
  } join{sending, end->fd()};
  // Until the agent's sends have stopped: then what it sent and the kernel does not hold (at either
  // end of the agent's connection, or of the reader's) is what the relay holds.
  long long before = -1;
  for (int still = 0; still < 10 && sent.load() < static_cast<long long>(flood.size());) {
    std::this_thread::sleep_for(100ms);
    still = sent.load() == before ? still + 1 : 0;
    before = sent.load();
  }
  EXPECT_EQ(other.request("01.TIME").substr(0, 7), "01 000 ");
  const uint16_t relayToAgent = PeerPort(end->fd());
  auto atAgent = pwtest::tcpQueues(agent_->port(), relayToAgent);
  auto fromAgent = pwtest::tcpQueues(relayToAgent, agent_->port());
  auto toReader = pwtest::tcpQueues(port_, slow.localPort());
  auto atReader = pwtest::tcpQueues(slow.localPort(), port_);
  ASSERT_TRUE(atAgent && fromAgent && toReader && atReader) << "a connection is not in the kernel's table";
  long long held = sent.load() - atAgent->Send - fromAgent->Receive - toReader->Send - atReader->Receive;
  EXPECT_LT(sent.load(), static_cast<long long>(flood.size())) << "the relay read the agent to the end";
  // Beyond the bound, the buffers of the relay's two connections (its own and the socket
  // library's) and a line.
  EXPECT_LE(held, static_cast<long long>(kMaxUnsentResultsDefault + 64 * 1024))
      << sent.load() << " bytes sent by the agent";
  for (int i = 0; i < lines; ++i) {
    std::string line = slow.readLine().value_or("missing");
    if (line != Numbered(i, 1900)) FAIL() << i << ": " << line;
  }
  EXPECT_EQ(slow.readLine(), "03 000 short");
  sending.join();
  EXPECT_TRUE(WaitLogged("[AgentSocket.RecvBuffer] Read buffer full, user did not flush."));
}

// A reader's requests go to the agent only while the replies still owed to it, each counted at
// the longest an agent line can be, leave room within the bound: here ten and the one that
// reaches it; every reply lets one more go.
TEST_F(ComThread, AReaderIsRelayedOnlyAsManyRequestsAsTheBoundHasRoomForReplies) {
  settings_ = "[Buffers]\nMaxResultSize=2048\nMaxUnsentResults=20480\n";
  Start();
  LineClient c;
  std::unique_ptr<AgentEnd> end;
  OpenFake(c, end);
  constexpr int kRequests = 60, kRoom = 11;
  std::string requests;
  for (int i = 0; i < kRequests; ++i) requests += "02.FAKE.r" + std::to_string(i) + "\r\n";
  c.sendRaw(requests);
  for (int i = 0; i < kRoom; ++i) ASSERT_EQ(end->readLine(), "02.r" + std::to_string(i));
  EXPECT_EQ(end->readLine(300ms), std::nullopt);
  for (int i = 0; i < kRequests; ++i) {
    end->send("02 000 " + std::to_string(i) + "\r\n");
    if (i + kRoom < kRequests) {
      ASSERT_EQ(end->readLine(), "02.r" + std::to_string(i + kRoom));
    }
  }
  for (int i = 0; i < kRequests; ++i) ASSERT_EQ(c.readLine(), "02 000 " + std::to_string(i));
}

TEST_F(ComThread, AReaderThatReadsNoRepliesIsNoLongerReadFromAndLosesNone) {
  Start();
  LineClient c;
  ASSERT_EQ(Greet(c), "00 000 1000");
  int small = 4096;
  ::setsockopt(c.fd(), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  const std::string request = "01.TIME\r\n";
  std::string stream;
  for (int i = 0; i < 1000; ++i) stream += request;
  // The relay stops reading once about a megabyte of replies waits; then the kernel's buffers
  // fill and stay full. Without that bound the relay would read on and on.
  long long sent = 0;
  std::size_t at = 0;
  bool blocked = false;
  while (sent < (64LL << 20)) {
    ssize_t n = ::send(c.fd(), stream.data() + at, stream.size() - at, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += n;
      at = (at + static_cast<std::size_t>(n)) % stream.size();
      continue;
    }
    pollfd p{c.fd(), POLLOUT, 0};
    if (::poll(&p, 1, 2000) == 0) {
      blocked = true;
      break;
    }
  }
  ASSERT_TRUE(blocked) << sent;
  // Every request gets its reply once the reader reads; the one cut by the last send is finished.
  long long replies = sent / static_cast<long long>(request.size());
  if (std::size_t cut = static_cast<std::size_t>(sent) % request.size()) {
    for (long long i = 0; i < replies; ++i) {
      std::string line = c.readLine().value_or("missing");
      if (line.substr(0, 7) != "01 000 ") FAIL() << i << ": " << line;
    }
    c.sendRaw(request.substr(cut));
    replies = 1;
  }
  for (long long i = 0; i < replies; ++i) {
    std::string line = c.readLine().value_or("missing");
    if (line.substr(0, 7) != "01 000 ") FAIL() << i << ": " << line;
  }
  EXPECT_EQ(c.readLine(200ms), std::nullopt);
}

TEST_F(ComThread, ACommandTheAgentConnectionCannotTakeAnswers105) {
  agent_ = std::make_unique<FakeAgent>(4096);
  // A bound on the replies a reader may be owed that lets more commands go than the connection
  // to the agent takes.
  settings_ = "[Buffers]\nMaxUnsentResults=268435456\n";
  Start();
  LineClient c;
  std::unique_ptr<AgentEnd> end;
  OpenFake(c, end);
  // The agent reads nothing: the kernel's buffers fill, then the connection's send buffer.
  std::string reply;
  int sent = 0;
  for (; sent < 20000 && reply.empty(); sent += 50) {
    std::string batch;
    for (int i = 0; i < 50; ++i) batch += "02.FAKE.echo " + std::string(1900, 'c') + "\r\n";
    c.sendRaw(batch);
    reply = c.readLine(20ms).value_or("");
  }
  EXPECT_EQ(reply, "02 105 Error sending command to agent") << sent;
  // Once the agent reads again, commands go through as before.
  c.sendLine("03.FAKE.after");
  std::string line;
  while (auto l = end->readLine()) {
    line = *l;
    if (line == "03.after") break;
  }
  EXPECT_EQ(line, "03.after");
}

TEST_F(ComThread, WhatAnAgentSentBeforeItClosedReachesTheReader) {
  Start();
  LineClient c;
  std::unique_ptr<AgentEnd> end;
  OpenFake(c, end);
  // More than one receive takes: the rest is read when the close is seen.
  std::string last;
  for (int i = 0; i < 5; ++i) last += Numbered(i, 1000) + "\r\n";
  end->send(last);
  end.reset();
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.readLine(), Numbered(i, 1000)) << i;
  std::string reply;
  EXPECT_TRUE(pwtest::waitUntil([&] { return (reply = c.request("03.FAKE.x")) == "03 104 Requested agent is not open"; }))
      << reply;
}

TEST_F(ComThread, AnAgentConnectionClosesWithItsAliasOrWithAnUnparkedReader) {
  Start(0);
  LineClient c;
  std::unique_ptr<AgentEnd> end;
  OpenFake(c, end);
  EXPECT_EQ(c.request("02.CLOSEAGENT fake"), "02 000");
  EXPECT_TRUE(end->waitClosed());
  c.sendLine("03.OpenAgent FAKE");
  end = agent_->Accept();
  ASSERT_TRUE(end);
  ASSERT_EQ(c.readLine(), "03 000 Fake");
  c.close();  // parking is off: the agent goes with its reader
  EXPECT_TRUE(end->waitClosed());
  EXPECT_EQ(Logged().find("Saving lost connection"), std::string::npos);
}

TEST_F(ComThread, ParkedResultsAreCapped) {
  Start(5);
  std::unique_ptr<AgentEnd> end;
  {
    LineClient c;
    OpenFake(c, end);
  }
  ASSERT_TRUE(WaitLogged("Saving lost connection 1000"));
  std::string line = "02 000 " + std::string(1000, 'r') + "\r\n";
  std::string flood;
  for (std::size_t bytes = 0; bytes <= kMaxUnsentResultsDefault; bytes += line.size() - 2) flood += line;
  end->send(flood);
  EXPECT_TRUE(end->waitClosed());
  EXPECT_TRUE(WaitLogged("Deleting lost connection 1000: too many results are waiting"));
  LineClient d;
  ASSERT_EQ(Greet(d), "00 000 1001");
  EXPECT_EQ(d.request("01.RESTOREAGENTS 1000"), "01 111 Unable to restore agents");
}

TEST_F(ComThread, TheReconnectTimeIsMeasuredOnTheInjectedClock) {
  const auto base = std::chrono::steady_clock::now();
  std::atomic<long long> offsetMs{0};
  std::atomic<int> calls{0};
  TComOptions o;
  o.Clock = [&] {
    ++calls;
    return base + std::chrono::milliseconds(offsetMs.load());
  };
  o.Timings.PurgeIntervalMs = 3600000;  // only the test purges
  Start(5, o);
  auto purge = [&] {
    int before = calls.load();
    ASSERT_TRUE(thread_->PostMessage(TComThread::WM_PURGE_LOST_CONNECTIONS));
    ASSERT_TRUE(pwtest::waitUntil([&] { return calls.load() > before; }));
  };
  std::unique_ptr<AgentEnd> end;
  {
    LineClient c;
    OpenFake(c, end);
  }
  ASSERT_TRUE(WaitLogged("Saving lost connection 1000"));
  offsetMs = 5 * 60000;  // exactly the reconnect time: still kept
  purge();
  {
    LineClient d;
    ASSERT_EQ(Greet(d), "00 000 1001");
    EXPECT_EQ(d.request("01.RESTOREAGENTS 1000"), "01 000");
  }
  ASSERT_TRUE(WaitLogged("Saving lost connection 1001"));
  offsetMs = 2 * 5 * 60000 + 1;  // one millisecond past it
  purge();
  EXPECT_TRUE(WaitLogged("Deleting lost connection 1001"));
  EXPECT_TRUE(end->waitClosed());
  LineClient e;
  ASSERT_EQ(Greet(e), "00 000 1002");
  EXPECT_EQ(e.request("01.RESTOREAGENTS 1001"), "01 111 Unable to restore agents");
}

TEST_F(ComThread, ConnectionIdsWrapAndSkipThoseInUseOrParked) {
  TComOptions o;
  o.LastConnectionId = 9997;
  Start(5, o);
  std::unique_ptr<AgentEnd> end;
  {
    LineClient parked;
    OpenFake(parked, end);  // 9998, parked once it drops
  }
  ASSERT_TRUE(WaitLogged("Saving lost connection 9998"));
  LineClient held;
  EXPECT_EQ(Greet(held), "00 000 9999");
  // Around once: 1000 to 9997 come and go, then 9998 (parked) and 9999 (in use) are passed over.
  // A few at a time: the listening socket queues only five connections.
  for (int first = 1000; first <= 9997; first += 4) {
    std::vector<LineClient> batch(static_cast<std::size_t>(std::min(4, 9998 - first)));
    for (auto& c : batch) ASSERT_TRUE(c.connect(port_));
    for (std::size_t i = 0; i < batch.size(); ++i) {
      std::string greeting = batch[i].readLine().value_or("no greeting");
      if (greeting != "00 000 " + std::to_string(first + static_cast<int>(i))) FAIL() << greeting;
    }
  }
  LineClient next;
  EXPECT_EQ(Greet(next), "00 000 1000");
}

TEST_F(ComThread, TheStopWaitsForRepliesOfOpenAgentsOnly) {
  TComOptions o;
  o.Timings.ShutdownRounds = 600;  // a minute, were it to wait for the closed agent
  o.Timings.ShutdownStepMs = 10;
  Start(0, o);
  LineClient c;
  std::unique_ptr<AgentEnd> end;
  OpenFake(c, end);
  c.sendLine("02.FAKE.never answered");
  EXPECT_EQ(end->readLine(), "02.never answered");
  EXPECT_EQ(c.request("03.CLOSEAGENT FAKE"), "03 000");
  auto stopping = pwtest::Clock::now();
  Stop();
  EXPECT_LT(pwtest::Clock::now() - stopping, 30s);
}

}  // namespace
