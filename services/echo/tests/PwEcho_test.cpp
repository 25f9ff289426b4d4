// PwEcho as a process: started in console mode from a folder of its own, talked to over the line
// protocol, byte for byte.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <set>

#include "pw/KvIni.h"
#include "pwtest/agent.h"
#include "pwtest/agent_client.h"
#include "pwtest/output.h"
#include "pwtest/support.h"

using namespace std::chrono_literals;
using pwtest::AgentProcess;

namespace {

using Exchange = std::pair<std::string, std::string>;

// The replies of the echo agent and of the framework under it, in order on one connection.
const std::vector<Exchange>& EchoTable() {
  static const std::vector<Exchange> table = {
      {"01.echo hello   world", "01 000 hello   world"},
      {"01.echo", "01 000 "},
      {"01.echo 'a b'", "01 000 a b"},
      {"01.echo 'a' 'b'", "01 000 a' 'b"},
      {"01.echo \"\"", "01 000 "},
      {"01.echo '", "01 000 '"},
      {"01.echo 'x\"", "01 000 'x\""},
      {"04.ECHO hi", "04 000 hi"},
      {"01.bracket x", "01 000 [x]"},
      {"02.setdelimiter <>", "02 000"},
      {"01.bracket x", "01 000 <x>"},
      {"01.Bracket 'a b'", "01 000 <a b>"},
      {"03.setdelimiter abc", "03 050 Command syntax error - Delimiter must be 2 characters"},
      {"03.setdelimiter", "03 050 Command syntax error - Delimiter must be 2 characters"},
      {"01.bracket x", "01 000 <x>"},
      {"05.runscript test.vbs", "05 059 Scripting not supported in this agent"},
      {"05.RUNSCRIPT", "05 059 Scripting not supported in this agent"},
      {"01.NAME", "01 000 Pelliwen EchoAgent"},
      {"01.name x y", "01 000 Pelliwen EchoAgent"},
      {"07.NewConnect", "07 000 Pelliwen EchoAgent"},
      {"hello", "hello 051 Unknown command"},
      {"08.nosuch x", "08 051 Unknown command"},
      {" 05 . echo   hi   there ", "05 000 hi   there"},
      {"00.echo x", "00 000 x"},
      {"abc.echo.more words", "abc 000 words"},
      {"01.echo " + std::string(2037, 'x'), "01 000 " + std::string(2037, 'x')},
      {"01.echo " + std::string(2038, 'x'), "01 110 " + std::string(2037, 'x')},
  };
  return table;
}

// Eleven echo requests in one piece, and the replies they must get (in any order).
struct Batch {
  std::string Bytes;
  std::set<std::string> Replies;
  Batch() {
    for (int i = 10; i < 21; ++i) {
      Bytes += std::to_string(i) + ".echo r" + std::to_string(i) + "\r\n";
      Replies.insert(std::to_string(i) + " 000 r" + std::to_string(i));
    }
  }
};

class PwEcho : public ::testing::Test {
 protected:
  static std::unique_ptr<AgentProcess> Start(AgentProcess::Options Options = {}) {
    auto agent = std::make_unique<AgentProcess>("PwEcho", std::move(Options));
    EXPECT_TRUE(agent->start()) << agent->output();
    return agent;
  }
  // In debug mode, every request waiting DelayMs before it runs.
  static std::unique_ptr<AgentProcess> StartSlowInDebugMode(int DelayMs) {
    AgentProcess::Options o;
    o.mode = "/DEBUG";
    o.testBuild = true;
    o.env["PW_AGENT_TEST_DELAY_MS"] = std::to_string(DelayMs);
    return Start(std::move(o));
  }
};

TEST_F(PwEcho, AnswersTheEdgeCasesByteForByte) {
  auto agent = Start();
  pwtest::LineClient c, other;
  ASSERT_TRUE(c.connect(agent->port()));
  ASSERT_TRUE(other.connect(agent->port()));
  for (const auto& [request, reply] : EchoTable()) EXPECT_EQ(c.request(request), reply) << request;
  // Another connection keeps its own pair.
  EXPECT_EQ(other.request("01.bracket x"), "01 000 [x]");
  // A request ended by a lone CR is answered at once; the LF that follows starts the next line.
  c.sendRaw("06.echo cr\r");
  EXPECT_EQ(c.readLine(), "06 000 cr");
  c.sendRaw("\n07.echo next\r\n");
  EXPECT_EQ(c.readLine(), "07 000 next");
  // Blank lines get no reply; an overlong request is refused and the connection goes on.
  c.sendRaw(" \r\n\r\n01.echo " + std::string(3000, 'y') + "\r\n09.echo ok\r\n");
  EXPECT_EQ(c.readLine(), "01 115 Pelliwen command is too long");
  EXPECT_EQ(c.readLine(), "09 000 ok");
  // The whole reply line, line end included, as it crossed the wire.
  c.sendRaw("10.echo raw\r\n");
  char bytes[64] = {};
  ASSERT_TRUE(pwtest::waitUntil([&] { return ::recv(c.fd(), bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT) == 12; }));
  EXPECT_EQ(std::string(bytes, 12), "10 000 raw\r\n");
  EXPECT_EQ(c.readLine(), "10 000 raw");
  auto code = agent->stop();
  EXPECT_EQ(code, 0);
  pwtest::expectOutput(
      agent->output(),
      {"Starting Pelliwen EchoAgent in console mode.", "Initializing socket for TCP/IP",
       "[AgentLineSocket.RecvBuffer] Read buffer full, user did not flush.", "Pelliwen EchoAgent has ended."},
      {"had to be terminated"});
}

TEST_F(PwEcho, ElevenRequestsOnOneConnectionAreAllAnsweredTenAtATime) {
  const int delay = 1000;
  AgentProcess::Options o;
  o.testBuild = true;
  o.env["PW_AGENT_TEST_DELAY_MS"] = std::to_string(delay);
  auto agent = Start(o);
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  Batch batch;
  std::set<std::string> replies;
  auto sent = std::chrono::steady_clock::now();
  c.sendRaw(batch.Bytes);
  for (int i = 0; i < 11; ++i) replies.insert(c.readLine(20s).value_or("missing"));
  auto last = std::chrono::steady_clock::now() - sent;
  EXPECT_EQ(replies, batch.Replies);
  // Ten workers: the eleventh request waits for one of them, so the last reply comes after two
  // delays at the earliest.
  EXPECT_GE(last, std::chrono::milliseconds(2 * delay));
}

TEST_F(PwEcho, ARequestWhoseConnectionClosesFirstCausesNoFailure) {
  auto agent = StartSlowInDebugMode(2000);
  {
    pwtest::LineClient c;
    ASSERT_TRUE(c.connect(agent->port()));
    c.sendLine("01.echo gone");
    c.sendLine("02.bracket gone");
    // The agent has taken both while the connection was open; it closes while they run.
    ASSERT_TRUE(agent->process().waitForOutput(">01.echo gone"));
    ASSERT_TRUE(agent->process().waitForOutput(">02.bracket gone"));
  }
  pwtest::LineClient d;
  ASSERT_TRUE(d.connect(agent->port()));
  EXPECT_EQ(d.request("03.echo here"), "03 000 here");
  // The stop waits until no request is in flight: both have finished by the time it ends, and
  // their replies found no connection to go to.
  EXPECT_EQ(agent->stop(), 0);
  pwtest::expectOutput(agent->output(), {"<03 000 here"},
                       {"<01 ", "<02 ", "[SocketThread.", "[WorkerThread.", "timed out before completing"});
}

TEST_F(PwEcho, StoppingAnswers108WhileAnEarlierLongRequestGetsItsAnswer) {
  auto agent = StartSlowInDebugMode(3000);
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  c.sendLine("01.echo long");
  ASSERT_TRUE(agent->process().waitForOutput(">01.echo long"));
  agent->process().signal(SIGINT);
  // The stop request may still be on its way: probe until the first 108.
  std::string reply;
  for (int i = 10; i < 99 && reply.find(" 108 ") == std::string::npos; ++i) {
    c.sendLine(std::to_string(i) + ".echo x");
    reply = c.readLine(200ms).value_or("");
  }
  ASSERT_EQ(reply.substr(2), " 108 Agent is shutting down") << reply;
  EXPECT_EQ(c.request("07.anything"), "07 108 Agent is shutting down");
  // The long request still gets its answer; probes that came before the stop get theirs too.
  bool longAnswered = false;
  while (auto line = c.readLine(10s)) {
    if (*line == "01 000 long") {
      longAnswered = true;
      break;
    }
    EXPECT_EQ(line->substr(2), " 000 x") << *line;
  }
  EXPECT_TRUE(longAnswered);
  EXPECT_TRUE(c.waitClosed(20s));
  EXPECT_EQ(agent->process().wait(30s), 0);
  pwtest::expectOutput(agent->output(), {"<01 000 long", "<07 108 Agent is shutting down", "Shutting down (60)"},
                       {">07.anything", "timed out before completing"});
}

TEST_F(PwEcho, DebugModeShowsTheLinesButNoCredentials) {
  AgentProcess::Options o;
  o.mode = "/DEBUG";
  auto agent = Start(o);
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  EXPECT_EQ(c.request("01.echo shown"), "01 000 shown");
  EXPECT_EQ(c.request("02.OpenDatabase Pubs sa secret words"), "02 051 Unknown command");
  EXPECT_EQ(c.request("03.od.pubs.sa hidden"), "03 051 Unknown command");
  EXPECT_EQ(agent->stop(), 0);
  pwtest::expectOutput(agent->output(),
                       {"Starting Pelliwen EchoAgent in debug mode.", ">01.echo shown\n", "<01 000 shown\n",
                        ">02.OpenDatabase Pubs\n", ">03.od.pubs\n", "<02 051 Unknown command\n"},
                       {"secret", "hidden"});
}

TEST_F(PwEcho, NothingToListenOnEndsTheAgent) {
  // The TCP listen port taken, and no other transport.
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  AgentProcess agent("PwEcho", {});
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(agent.port());
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(fd, 1), 0);
  EXPECT_FALSE(agent.start(5s));
  EXPECT_EQ(agent.process().wait(30s), 0);
  ::close(fd);
  pwtest::expectOutput(agent.output(), {"Could not initialize socket for TCP/IP on port " + std::to_string(agent.port()) +
                                            ": Error 10048 (Address already in use) Binding Socket\n",
                                        "Could not initialize any sockets.\n", "Pelliwen EchoAgent has ended."});
}

// ---- the same over every transport --------------------------------------------------------------

struct Transport {
  const char* Name;
  std::uint8_t Protocol;
};

void PrintTo(const Transport& t, std::ostream* os) { *os << t.Name; }

class PwEchoTransports : public ::testing::TestWithParam<Transport> {};

TEST_P(PwEchoTransports, AnswersTheEdgeCases) {
  AgentProcess::Options o;
  o.transports = "spx;netbios:0";
  o.listen = "SpxListenPort=25299\nNetbiosListenName=PwEchoTest\n";
  AgentProcess agent("PwEcho", o);
  ASSERT_TRUE(agent.start()) << agent.output();
  pwtest::expectOutput(agent.output(), {"Initializing socket for TCP/IP", "Initializing socket for SPX/IPX",
                                        "Initializing socket for NetBIOS Lana 0"});
  // The client speaks the transports in the agent's private folder.
  ::setenv("PW_NET_RUNTIME_DIR", agent.runtimeDir().c_str(), 1);
  ::setenv("PW_NET_TRANSPORTS", "spx;netbios:0", 1);
  pw::TAgentAlias alias;
  alias.Protocol = GetParam().Protocol;
  alias.TcpAddress = "127.0.0.1";
  alias.TcpPort = std::to_string(agent.port());
  alias.SpxNetwork = "00000000";
  alias.SpxNode = "000000000000";
  alias.SpxSocket = "25299";
  alias.NetbiosName = "PwEchoTest";
  alias.NetbiosLana = "0";
  {
    pwtest::AgentClient c, other;
    ASSERT_TRUE(c.Connect(alias));
    ASSERT_TRUE(other.Connect(alias));
    for (const auto& [request, reply] : EchoTable()) EXPECT_EQ(c.Request(request), reply) << request;
    EXPECT_EQ(other.Request("01.bracket x"), "01 000 [x]");
    Batch batch;
    std::set<std::string> replies;
    c.SendRaw(batch.Bytes);
    for (int i = 0; i < 11; ++i) replies.insert(c.ReadLine().value_or("missing"));
    EXPECT_EQ(replies, batch.Replies);
  }
  ::unsetenv("PW_NET_TRANSPORTS");
  ::unsetenv("PW_NET_RUNTIME_DIR");
  EXPECT_EQ(agent.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Echo, PwEchoTransports,
                         ::testing::Values(Transport{"TcpIp", pw::ProtocolTcpIp}, Transport{"SpxIpx", pw::ProtocolSpxIpx},
                                           Transport{"Netbios", pw::ProtocolNetbios}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
