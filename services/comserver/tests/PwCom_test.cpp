// PwCom as a process, relaying to PwEcho: both started in console mode from folders of their own,
// talked to over the line protocol, byte for byte.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include "pwtest/agent.h"
#include "pwtest/output.h"
#include "pwtest/support.h"
#include "pwtest/tcp_queues.h"

using namespace std::chrono_literals;
using pwtest::AgentProcess;
using pwtest::LineClient;

namespace {

const std::string kEchoName = "000 Pelliwen EchoAgent";

// An alias section of the server's settings.
std::string TcpAlias(const std::string& Name, uint16_t Port) {
  return "[" + Name + "]\nProtocol=TCP/IP\nTcpAddress=127.0.0.1\nTcpPort=" + std::to_string(Port) + "\n";
}

// The resident size of a process, in bytes (0 when it cannot be read).
long long ResidentBytes(int Pid) {
  std::ifstream status("/proc/" + std::to_string(Pid) + "/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
  return 0;
}

// Connections started at once, without waiting for any of them; closed with the object.
class Burst {
 public:
  Burst(uint16_t Port, int Count) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(Port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (int i = 0; i < Count; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
      if (fd < 0) break;
      ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
      fds_.push_back(fd);
    }
  }
  ~Burst() {
    for (int fd : fds_) ::close(fd);
  }
  // Whether every connect has completed (the kernel holds the connection for the server).
  bool Connected(std::chrono::milliseconds Timeout = 10s) {
    std::vector<pollfd> waiting;
    for (int fd : fds_) waiting.push_back({fd, POLLOUT, 0});
    return Poll(waiting, Timeout, [](int) { return true; });
  }
  // The first line of every connection that has sent one within the time.
  std::vector<std::string> FirstLines(std::chrono::milliseconds Timeout = 30s) {
    std::vector<std::string> text(fds_.size()), lines;
    std::vector<pollfd> waiting;
    for (int fd : fds_) waiting.push_back({fd, POLLIN, 0});
    Poll(waiting, Timeout, [&](int Fd) {
      std::size_t i = static_cast<std::size_t>(std::find(fds_.begin(), fds_.end(), Fd) - fds_.begin());
      char chunk[256];
      ssize_t n = ::recv(Fd, chunk, sizeof chunk, 0);
      if (n > 0) text[i].append(chunk, static_cast<std::size_t>(n));
      if (n > 0 && text[i].find("\r\n") == std::string::npos) return false;
      lines.push_back(text[i].substr(0, text[i].find("\r\n")));
      return true;
    });
    return lines;
  }
  int Count() const { return static_cast<int>(fds_.size()); }

 private:
  // Polls until Done has said true for every descriptor, or the time is up; false then.
  template <class F>
  static bool Poll(std::vector<pollfd>& Waiting, std::chrono::milliseconds Timeout, F Done) {
    auto end = pwtest::Clock::now() + Timeout;
    while (!Waiting.empty()) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - pwtest::Clock::now()).count();
      if (left <= 0 || ::poll(Waiting.data(), Waiting.size(), static_cast<int>(left)) < 0) return false;
      std::erase_if(Waiting, [&](const pollfd& p) { return p.revents != 0 && Done(p.fd); });
    }
    return true;
  }
  std::vector<int> fds_;
};

class PwCom : public ::testing::Test {
 protected:
  struct Setup {
    int Timeout = 0;                // the reconnect setting, in minutes
    AgentProcess::Options Echo;     // how PwEcho runs
    AgentProcess::Options Com;      // how PwCom runs (its settings get ECHO and ODBC besides)
  };

  void Start(Setup S) {
    echo_ = std::make_unique<AgentProcess>("PwEcho", S.Echo);
    ASSERT_TRUE(echo_->start()) << echo_->output();
    S.Com.settings += "[Agent Aliases]\nECHO=The echo agent\nODBC=Nobody listens here\n" +
                      TcpAlias("ECHO", echo_->port()) + TcpAlias("ODBC", pwtest::freePort()) +
                      "[Reconnect]\nTimeout=" + std::to_string(S.Timeout) + "\n";
    StartCom(S.Com);
  }
  void StartCom(const AgentProcess::Options& Com) {
    com_ = std::make_unique<AgentProcess>("PwCom", Com);
    ASSERT_TRUE(com_->start()) << com_->output();
  }

  // A reader (1000) with the echo agent open and "02.ECHO.echo " + Text on its way: the agent
  // (started by SlowEcho) has taken it and answers it after its delay.
  void RequestInFlight(LineClient& C, const std::string& Text) {
    EXPECT_EQ(Greet(C), "00 000 1000");
    EXPECT_EQ(C.request("01.OpenAgent ECHO"), "01 " + kEchoName);
    C.sendLine("02.ECHO.echo " + Text);
    ASSERT_TRUE(echo_->process().waitForOutput(">02.echo " + Text));
  }
  static Setup SlowEcho(int DelayMs) {
    Setup s;
    s.Echo.mode = "/DEBUG";
    s.Echo.testBuild = true;
    s.Echo.env["PW_AGENT_TEST_DELAY_MS"] = std::to_string(DelayMs);
    return s;
  }

  // Both stop at once; their destructors wait for them.
  void TearDown() override {
    for (AgentProcess* p : {com_.get(), echo_.get()})
      if (p && p->process().running()) p->process().signal(SIGINT);
  }

  // Connects a reader and returns its greeting.
  std::string Greet(LineClient& C, const std::string& BindAddress = "") {
    if (!C.connect(com_->port(), "127.0.0.1", 10s, BindAddress)) return "no connection";
    return C.readLine().value_or("no greeting");
  }

  std::string ComOutput() const { return com_->output(); }

  std::unique_ptr<AgentProcess> echo_;
  std::unique_ptr<AgentProcess> com_;
};

TEST_F(PwCom, GreetsAndAnswersItsCommandsByteForByte) {
  Start({});
  LineClient c, d;
  EXPECT_EQ(Greet(c), "00 000 1000");
  EXPECT_EQ(Greet(d), "00 000 1001");
  const std::string fits = "echo " + std::string(2032, 'x');  // 2037 characters after "ECHO."
  const std::string pending = "ECHO.echo " + std::string(1990, 'p');
  const std::pair<std::string, std::string> table[] = {
      {"1.OpenAgent ECHO", "00 100 Bad transaction ID"},
      {"001.OpenAgent ECHO", "00 100 Bad transaction ID"},
      {"ab.OpenAgent ECHO", "00 100 Bad transaction ID"},
      {"00.OpenAgent ECHO", "00 100 Bad transaction ID"},
      {"0a.TIME", "00 100 Bad transaction ID"},
      {"hello", "00 100 Bad transaction ID"},
      {".TIME", "00 100 Bad transaction ID"},
      {"99.OpenAgent XiXiX", "99 101 Invalid agent alias"},
      {"03.ECHO.echo hi", "03 104 Requested agent is not open"},
      {"01.openagent echo", "01 " + kEchoName},
      {"02.OPENAGENT Echo", "02 103 Requested agent is already open"},
      {"03.ECHO.echo hi", "03 000 hi"},
      {" 04 . echo . echo   hi   there ", "04 000 hi   there"},
      {"03.ODBC.x", "03 104 Requested agent is not open"},
      {"03.NOSUCH.x", "03 101 Invalid agent alias"},
      {"05.ECHO." + fits, "05 000 " + std::string(2032, 'x')},
      {"05.ECHO." + fits + "y", "05 115 Pelliwen command is too long"},
      {"04.CMDAPPEND ECHO.ec", "04 000"},
      {"05.CMDAPPEND 'ho x'", "05 000"},
      {"06.CMDSUBMIT", "06 000 x"},
      {"07.CMDSUBMIT", "07 101 Invalid agent alias"},
      // An append past the receive buffer's size is refused and loses nothing of what is pending.
      {"08.CMDAPPEND " + pending, "08 000"},
      {"09.CmdAppend " + std::string(49, 'q'), "09 115 Pelliwen command is too long"},
      {"10.cmdsubmit", "10 000 " + std::string(1990, 'p')},
      // Exactly the receive buffer's size may be pending; a submit of it is still too long to relay.
      {"18.CMDAPPEND 'ECHO.echo '", "18 000"},
      {"19.CMDAPPEND " + std::string(2000, 'a'), "19 000"},
      {"19.CMDAPPEND " + std::string(38, 'b'), "19 000"},
      {"20.CMDAPPEND a", "20 115 Pelliwen command is too long"},
      {"21.CMDSUBMIT", "21 115 Pelliwen command is too long"},
      {"22.CMDSUBMIT", "22 101 Invalid agent alias"},
      {"08.TIME x", "08 101 Invalid agent alias"},
      {"10.CLOSEAGENT echo", "10 000"},
      {"10.CLOSEAGENT echo", "10 104 Requested agent is not open"},
      {"10.CLOSEAGENT nosuch", "10 101 Invalid agent alias"},
      {"10.ECHO.echo closed", "10 104 Requested agent is not open"},
      {"11.OpenAgentECHO", "11 " + kEchoName},
      {"12.OpenAgent ODBC", "12 102 Unable to open requested agent"},
      {"12.ODBC.x", "12 104 Requested agent is not open"},
      {"13.RESTOREAGENTS 1001", "13 111 Unable to restore agents"},
  };
  for (const auto& [request, reply] : table) EXPECT_EQ(c.request(request), reply) << request;
  std::string time = c.request("14.time");
  EXPECT_TRUE(std::regex_match(time, std::regex(R"(14 000 \d\d/\d\d/\d{4} \d\d:\d\d:\d\d)"))) << time;
  // Blank lines get no reply; a request longer than the receive buffer is dropped whole and the
  // connection goes on.
  c.sendRaw(" \r\n\r\n15.ECHO.echo " + std::string(3000, 'y') + "\r\n16.ECHO.echo after\r\n");
  EXPECT_EQ(c.readLine(), "16 000 after");
  // The reply as it crossed the wire.
  c.sendRaw("17.ECHO.echo raw\r\n");
  EXPECT_EQ(c.readLine(), "17 000 raw");
  // Without parking, a reader's agents go with it.
  EXPECT_EQ(d.request("01.RESTOREAGENTS 1000"), "01 111 Unable to restore agents");
  c.close();
  EXPECT_EQ(d.request("02.RESTOREAGENTS 1000"), "02 111 Unable to restore agents");
  EXPECT_EQ(com_->stop(), 0);
  pwtest::expectOutput(
      ComOutput(),
      {"Starting Pelliwen CommunicationsServer in console mode.", "Initializing socket for TCP/IP",
       "[ReaderSocket.RecvBuffer] Read buffer full, user did not flush.", "Pelliwen CommunicationsServer has ended."},
      {"Saving lost connection", "had to be terminated", "[ComThread", "[AgentSocket", "[ReaderSocket.S"});
}

TEST_F(PwCom, ParksTheAgentsOfADroppedReaderForItsOwnAddressOnly) {
  Setup s = SlowEcho(300);
  s.Timeout = 5;
  Start(s);
  {
    // The reply comes after the reader has gone: it waits with the parked agent.
    LineClient c;
    RequestInFlight(c, "later");
  }
  ASSERT_TRUE(com_->process().waitForOutput("Saving lost connection 1000"));
  ASSERT_TRUE(echo_->process().waitForOutput("<02 000 later"));
  ASSERT_TRUE(pwtest::waitReceiveQueuesRead(echo_->port()));

  LineClient other;  // another machine (another loopback address) guessing the number
  EXPECT_EQ(Greet(other, "127.0.0.2"), "00 000 1001");
  EXPECT_EQ(other.request("01.RESTOREAGENTS 1000"), "01 111 Unable to restore agents");
  EXPECT_EQ(other.request("02.ECHO.echo x"), "02 104 Requested agent is not open");

  LineClient back;
  EXPECT_EQ(Greet(back), "00 000 1002");
  // Not while it has an agent open of its own; the parked connection stays.
  EXPECT_EQ(back.request("05.OpenAgent ECHO"), "05 " + kEchoName);
  EXPECT_EQ(back.request("06.RESTOREAGENTS 1000"), "06 111 Unable to restore agents");
  EXPECT_EQ(back.request("07.CLOSEAGENT ECHO"), "07 000");
  EXPECT_EQ(back.request("01.RESTOREAGENTS 1000"), "02 000 later");  // the waiting result, and no 000
  EXPECT_EQ(back.request("03.ECHO.echo again"), "03 000 again");
  EXPECT_EQ(back.request("04.RESTOREAGENTS 1000"), "04 111 Unable to restore agents");
  back.close();
  ASSERT_TRUE(com_->process().waitForOutput("Saving lost connection 1002"));

  LineClient later;
  EXPECT_EQ(Greet(later), "00 000 1003");
  EXPECT_EQ(later.request("05.RESTOREAGENTS 1000"), "05 111 Unable to restore agents");  // taken already
  EXPECT_EQ(later.request("06.RESTOREAGENTS  1002 "), "06 000");  // nothing was waiting
  EXPECT_EQ(later.request("07.ECHO.echo still"), "07 000 still");
  EXPECT_EQ(com_->stop(), 0);
  pwtest::expectOutput(
      ComOutput(),
      {"Restoring lost connection 1000", "Refused to restore lost connection 1000 to a connection from 127.0.0.2",
       "Restoring lost connection 1002"},
      {"[ComThread", "[AgentSocket", "[ReaderSocket"});
}

TEST_F(PwCom, APurgedConnectionCannotBeRestored) {
  Setup s;
  s.Timeout = 1;
  s.Com.testBuild = true;
  s.Com.env["PW_COM_TEST_MINUTE_MS"] = "200";
  s.Com.env["PW_COM_TEST_PURGE_MS"] = "50";
  Start(s);
  {
    LineClient c;
    EXPECT_EQ(Greet(c), "00 000 1000");
    EXPECT_EQ(c.request("01.OpenAgent ECHO"), "01 " + kEchoName);
  }
  ASSERT_TRUE(com_->process().waitForOutput("Saving lost connection 1000"));
  ASSERT_TRUE(com_->process().waitForOutput("Deleting lost connection 1000"));
  LineClient c;
  EXPECT_EQ(Greet(c), "00 000 1001");
  EXPECT_EQ(c.request("01.RESTOREAGENTS 1000"), "01 111 Unable to restore agents");
  EXPECT_EQ(com_->stop(), 0);
}

TEST_F(PwCom, AnAgentThatDropsIsNoLongerOpen) {
  Start({});
  LineClient c;
  EXPECT_EQ(Greet(c), "00 000 1000");
  EXPECT_EQ(c.request("01.OpenAgent ECHO"), "01 " + kEchoName);
  EXPECT_EQ(c.request("02.ECHO.echo x"), "02 000 x");
  EXPECT_EQ(echo_->stop(), 0);
  // Until its drop has arrived, the agent may still answer (or say that it stops).
  std::string reply;
  for (int i = 0; i < 200 && reply != "03 104 Requested agent is not open"; ++i) {
    reply = c.request("03.ECHO.echo x", 1s);
    if (reply != "03 104 Requested agent is not open") std::this_thread::sleep_for(50ms);
  }
  EXPECT_EQ(reply, "03 104 Requested agent is not open");
  EXPECT_EQ(c.request("04.OpenAgent ECHO"), "04 102 Unable to open requested agent");
  EXPECT_EQ(com_->stop(), 0);
}

TEST_F(PwCom, StoppingAnswers109AndWaitsForTheRepliesOnTheirWay) {
  Start(SlowEcho(2000));
  LineClient c;
  RequestInFlight(c, "slow");
  com_->process().signal(SIGINT);
  // The stop request may still be on its way: probe until the first 109.
  std::string reply;
  for (int i = 10; i < 99 && reply.find(" 109 ") == std::string::npos; ++i) {
    c.sendLine(std::to_string(i) + ".TIME");
    reply = c.readLine(200ms).value_or("");
  }
  ASSERT_EQ(reply.substr(2), " 109 Pelliwen CommunicationsServer is shutting down") << reply;
  EXPECT_EQ(c.request("07.ECHO.echo x"), "07 109 Pelliwen CommunicationsServer is shutting down");
  bool slowAnswered = false;
  while (auto line = c.readLine(10s)) {
    if (*line == "02 000 slow") {
      slowAnswered = true;
      break;
    }
    EXPECT_EQ(line->substr(2, 5), " 000 ") << *line;  // a probe answered before the stop
  }
  EXPECT_TRUE(slowAnswered);
  EXPECT_TRUE(c.waitClosed(20s));
  EXPECT_EQ(com_->process().wait(30s), 0);
  pwtest::expectOutput(ComOutput(), {"Shutting down (60)", "Pelliwen CommunicationsServer has ended."},
                       {"had to be terminated"});
}

TEST_F(PwCom, DebugModeShowsTheLinesButNoCredentials) {
  Setup s;
  s.Com.mode = "/DEBUG";
  Start(s);
  LineClient c;
  EXPECT_EQ(Greet(c), "00 000 1000");
  EXPECT_EQ(c.request("01.CMDAPPEND ODBC.OpenDatabase Pubs sa secret1"), "01 000");
  EXPECT_EQ(c.request("02.CMDSUBMIT"), "02 104 Requested agent is not open");
  EXPECT_EQ(c.request("03.ODBC.od.pubs.sa secret2"), "03 104 Requested agent is not open");
  EXPECT_EQ(c.request("04.OpenAgent ECHO"), "04 " + kEchoName);
  EXPECT_EQ(c.request("05.ECHO.echo shown"), "05 000 shown");
  c.close();
  ASSERT_TRUE(com_->process().waitForOutput(">Connection 1000 closed by peer."));
  EXPECT_EQ(com_->stop(), 0);
  pwtest::expectOutput(
      ComOutput(),
      {"Starting Pelliwen CommunicationsServer in debug mode.", "<00 000 1000\n", ">01.CMDAPPEND ...\n",
       ">02.CMDSUBMIT ODBC.OpenDatabase Pubs\n", ">03.ODBC.od.pubs\n", "<03 104 Requested agent is not open\n",
       ">05.ECHO.echo shown\n", "<05 000 shown\n", "<04 000 Pelliwen EchoAgent\n"},
      {"secret"});
}

// Loaded as an operator's network loads it, the server keeps accepting. Each round one reader
// pipelines long requests to an agent that is stopped (those its connection cannot take any more
// are answered 105 at once), while other readers keep coming and going and open and close the same
// agent meanwhile; then the agent goes on, the reader takes every reply, closes its agent and
// leaves. A new connection after each round must be greeted.
TEST_F(PwCom, KeepsAcceptingThroughAStalledAgentAndFloodsOfRefusals) {
  Setup s;
  // A bound on what a reader may be owed that lets the whole flood go to the agent's connection,
  // more than it takes.
  s.Com.settings = "[Buffers]\nMaxUnsentResults=67108864\n";
  Start(s);
  constexpr int kRounds = 12, kRequests = 4000;
  const std::string text(1900, 'e');
  std::string flood;
  for (int i = 0; i < kRequests; ++i) {
    char id[3];
    std::snprintf(id, sizeof id, "%02d", i % 98 + 1);
    flood += std::string(id) + ".ECHO.echo " + text + "\r\n";
  }
  // The server answers this one itself, in its turn: its answer says that every request before
  // it has been read and handled. The system's table of connections says so too, but on a loaded
  // machine, with the tens of thousands of closed connections the visitors leave, one read of it
  // takes longer than the reader waits for its next reply.
  const std::string endOfFlood = "99 000 ";
  flood += "99.TIME\r\n";
  // However the test ends, the agent is not left stopped (it could not be told to end).
  struct Resume {
    pwtest::Process& Agent;
    ~Resume() { Agent.signal(SIGCONT); }
  } resume{echo_->process()};
  int refusedInAll = 0;
  for (int round = 0; round < kRounds && !HasFailure(); ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    LineClient reader;
    ASSERT_EQ(Greet(reader).substr(0, 7), "00 000 ");
    ASSERT_EQ(reader.request("01.OpenAgent ECHO"), "01 " + kEchoName);
    ASSERT_TRUE(echo_->process().stop());
    // The visitors come while the agent is stopped. None of them waits for the agent, so once it
    // goes on they would flood it with connections to take and answer as fast as the server can
    // open them, and the reader's replies would wait behind them.
    std::atomic<bool> agentStopped{true};
    std::atomic<int> visitors{0};
    std::vector<std::string> visitorFailures;
    std::thread visiting([&] {
      do {
        LineClient v;
        std::string greeting = v.connect(com_->port()) ? v.readLine(10s).value_or("no greeting") : "no connection";
        if (greeting.substr(0, 7) != "00 000 ") {
          visitorFailures.push_back(greeting);
          continue;
        }
        // Opened and closed again before the stopped agent could answer the open.
        v.sendRaw("01.OpenAgent ECHO\r\n02.CloseAgent ECHO\r\n");
        std::string reply = v.readLine(10s).value_or("no reply");
        if (reply != "02 000") visitorFailures.push_back(reply);
        ++visitors;
      } while (agentStopped.load());
    });
    std::thread sending([&] {
      try {
        reader.sendRaw(flood);
      } catch (const std::exception&) {
        // The reader gave up on its replies (below): the failure is reported there.
      }
    });
    auto goOn = [&] {
      agentStopped.store(false);
      echo_->process().signal(SIGCONT);
    };
    int answered = 0, refused = 0, other = 0;
    bool floodRead = false;
    for (int i = 0; i < kRequests + 1; ++i) {
      std::optional<std::string> line = reader.readLine(30s);
      if (!line) {
        ::shutdown(reader.fd(), SHUT_RDWR);  // so that the sends still waiting end
        break;
      }
      if (line->size() > 3 && line->substr(3) == "105 Error sending command to agent") {
        ++refused;
      } else if (line->size() > 3 && line->substr(3) == "000 " + text) {
        ++answered;
      } else if (!floodRead && line->rfind(endOfFlood, 0) == 0) {
        // The agent goes on once the server has read the whole flood.
        floodRead = true;
        goOn();
      } else {
        ++other;
      }
    }
    goOn();
    sending.join();
    visiting.join();
    EXPECT_TRUE(floodRead);
    EXPECT_EQ(answered + refused, kRequests) << answered << " answered, " << refused << " refused";
    EXPECT_EQ(other, 0);
    EXPECT_TRUE(visitorFailures.empty()) << visitorFailures.front();
    EXPECT_GT(visitors.load(), 0);
    refusedInAll += refused;
    EXPECT_EQ(reader.request("99.CloseAgent ECHO"), "99 000");
    reader.close();
    LineClient probe;
    EXPECT_EQ(Greet(probe).substr(0, 7), "00 000 ");
  }
  // The conditions came about: the stopped agent's connection took only part of the flood.
  EXPECT_GT(refusedInAll, 0);
  EXPECT_EQ(com_->stop(), 0);
  pwtest::expectOutput(ComOutput(), {"Pelliwen CommunicationsServer has ended."},
                       {"[ComThread", "[AgentSocket", "[ReaderSocket"});
}

// One reader pipelines requests whose replies are large, and reads none of them: the server
// relays only as many as the replies it has room for, so that its size stays within a few MiB of
// what it was (it grew by every reply before); once the reader reads, every reply arrives.
TEST_F(PwCom, AReaderThatReadsNoneOfItsLargeRepliesCostsTheServerOnlyItsBound) {
  AgentProcess::Options f;
  f.settings = "[Buffers]\nMaxResultSize=32768\n";
  AgentProcess file("PwFile", f);
  std::filesystem::create_directories(file.dir().path() / "Home");
  pwtest::writeFile(file.dir().path() / "Home" / "f.txt", std::string(30000, 'x'));
  ASSERT_TRUE(file.start()) << file.output();
  AgentProcess::Options c;
  c.settings = "[Buffers]\nMaxResultSize=32768\n[Agent Aliases]\nFILE=The file agent\n" + TcpAlias("FILE", file.port());
  // A sanitized server keeps what it frees for a while to catch late uses; here its size is to
  // show what it holds.
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  c.env["ASAN_OPTIONS"] = (sanitizer && *sanitizer ? std::string(sanitizer) + ":" : "") + "quarantine_size_mb=0";
  StartCom(c);
  LineClient r;
  EXPECT_EQ(Greet(r), "00 000 1000");
  EXPECT_EQ(r.request("01.OpenAgent FILE"), "01 000 Pelliwen FileAgent");
  EXPECT_EQ(r.request("02.FILE.open f f.txt"), "02 000 ReadOnly/Shared");
  const std::string reply = "03 000 " + std::string(30000, 'x');
  ASSERT_EQ(r.request("03.FILE.f.read 0 30000"), reply);

  const long long start = ResidentBytes(com_->process().pid());
  constexpr int kRequests = 1000;  // some 30 MB of replies
  std::string flood;
  for (int i = 0; i < kRequests; ++i) flood += "03.FILE.f.read 0 30000\r\n";
  std::thread sending([&] {
    try {
      r.sendRaw(flood);
    } catch (const std::exception&) {
      // The reader gave up on its replies (below): the failure is reported there.
    }
  });
  // Until the server's size has settled (a second without change), or has grown past doubt.
  long long size = start;
  auto giveUp = pwtest::Clock::now() + 60s;
  for (int still = 0; still < 10 && pwtest::Clock::now() < giveUp && size - start < (256LL << 20);) {
    std::this_thread::sleep_for(100ms);
    long long now = ResidentBytes(com_->process().pid());
    still = now == size ? still + 1 : 0;
    size = now;
  }
  EXPECT_LE(size - start, 8LL << 20) << start << " bytes at the start, " << size << " then";

  int received = 0;
  for (; received < kRequests; ++received) {
    std::optional<std::string> line = r.readLine(20s);
    if (!line || *line != reply) break;
  }
  if (received < kRequests) ::shutdown(r.fd(), SHUT_RDWR);  // so that the sends still waiting end
  sending.join();
  EXPECT_EQ(received, kRequests);
  EXPECT_EQ(com_->stop(), 0);
}

// A site's handhelds all reconnect at once: every one of 500 connects is greeted, and so is every
// connect made while the server was stopped, once it goes on.
TEST_F(PwCom, GreetsABurstOfConnectionsAndThoseMadeWhileItWasStopped) {
  Start({});
  std::set<std::string> greetings;
  {
    Burst burst(com_->port(), 500);
    for (const std::string& line : burst.FirstLines()) {
      EXPECT_EQ(line.substr(0, 7), "00 000 ") << line;
      greetings.insert(line);
    }
    EXPECT_EQ(greetings.size(), 500u);
  }
  struct Resume {
    pwtest::Process& Server;
    ~Resume() { Server.signal(SIGCONT); }
  } resume{com_->process()};
  ASSERT_TRUE(com_->process().stop());
  Burst waiting(com_->port(), 100);
  ASSERT_TRUE(waiting.Connected());
  com_->process().signal(SIGCONT);
  std::vector<std::string> lines = waiting.FirstLines();
  EXPECT_EQ(lines.size(), 100u);
  for (const std::string& line : lines) {
    EXPECT_EQ(line.substr(0, 7), "00 000 ") << line;
    EXPECT_TRUE(greetings.insert(line).second) << line;
  }
  EXPECT_EQ(com_->stop(), 0);
}

// A connection over the listener's limit is told so before it is closed; once one of the others
// has gone, a new one is greeted again.
TEST_F(PwCom, RefusesAConnectionOverItsLimitWithAReply) {
  Start({});
  constexpr int kLimit = 1024;
  std::vector<std::string> lines;
  {
    Burst held(com_->port(), kLimit);
    lines = held.FirstLines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kLimit));
    for (const std::string& line : lines) ASSERT_EQ(line.substr(0, 7), "00 000 ") << line;
    LineClient over;
    EXPECT_EQ(Greet(over), "00 112 Pelliwen CommunicationsServer has too many connections");
    EXPECT_TRUE(over.waitClosed());
  }
  LineClient after;
  std::string greeting;
  EXPECT_TRUE(pwtest::waitUntil([&] { return (greeting = Greet(after)).substr(0, 7) == "00 000 "; })) << greeting;
  EXPECT_EQ(com_->stop(), 0);
}

// A connection that sends no line (nothing, blank lines, part of one) is closed after the idle
// time-out; one that has sent a line stays.
TEST_F(PwCom, ClosesConnectionsThatSendNoLine) {
  Setup s;
  s.Com.listen = "IdleTimeout=1";
  Start(s);
  LineClient active;
  EXPECT_EQ(Greet(active), "00 000 1000");
  EXPECT_EQ(active.request("01.TIME").substr(0, 7), "01 000 ");
  const std::string sent[] = {"", "\r\n \r\n", "02.TI"};
  std::vector<std::unique_ptr<LineClient>> idle;
  for (const std::string& bytes : sent) {
    idle.push_back(std::make_unique<LineClient>());
    EXPECT_EQ(Greet(*idle.back()).substr(0, 7), "00 000 ");
    if (!bytes.empty()) idle.back()->sendRaw(bytes);
  }
  for (std::size_t i = 0; i < idle.size(); ++i) EXPECT_TRUE(idle[i]->waitClosed(20s)) << "sent '" << sent[i] << "'";
  // Accepted before them, and kept.
  EXPECT_EQ(active.request("03.TIME").substr(0, 7), "03 000 ");
  EXPECT_EQ(com_->stop(), 0);
}

}  // namespace
