// A client that sends request after request and does not read the replies: each agent program
// keeps what it holds for that client to its bound (it stops reading the client's requests), and
// once the client reads, every reply arrives, in the order the agent sent them, none lost.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pwtest/agent.h"
#include "pwtest/support.h"
#include "pwtest/tcp_queues.h"

using namespace std::chrono_literals;

namespace {

// The replies come to more than the kernel can hold for the client (its send queue at the agent
// grows to a few MiB), and to far more than the bound.
constexpr int kRequests = 800;
constexpr std::size_t kBound = 16384;
constexpr int kBufferSize = 8192;
const std::string kText(8000, 'r');

// The replies the agent sent, as its debug output shows them, in their order.
std::vector<std::string> SentReplies(const std::string& Output) {
  std::vector<std::string> replies;
  std::istringstream lines(Output);
  for (std::string line; std::getline(lines, line);)
    if (line.size() > 1 && line[0] == '<') replies.push_back(line.substr(1));
  return replies;
}

class AgentBacklog : public ::testing::TestWithParam<std::string> {};

TEST_P(AgentBacklog, AClientThatDoesNotReadIsHeldToTheBoundAndGetsEveryReply) {
  const bool echo = GetParam() == "PwEcho";
  pwtest::TempDir store("pwmqstore");
  pwtest::AgentProcess::Options o;
  o.mode = "/DEBUG";
  o.env["PW_MQ_STORE"] = store.path().string();
  o.settings = "[Buffers]\nMaxCommandSize=" + std::to_string(kBufferSize) +
               "\nMaxResultSize=" + std::to_string(kBufferSize) + "\nMaxUnsentResults=" + std::to_string(kBound) + "\n";
  pwtest::AgentProcess agent(GetParam(), o);
  // The file agent's home folder by default, which must exist; the others answer from a script.
  std::filesystem::create_directories(agent.dir().path() / "Home");
  std::filesystem::create_directories(agent.dir().path() / "Scripts");
  pwtest::writeFile(agent.dir().path() / "Scripts" / "long.vbs",
                    "KvAgent.SetScriptResult 0, String(" + std::to_string(kText.size()) + ", \"r\")\r\n");
  ASSERT_TRUE(agent.start()) << agent.output();

  pwtest::LineClient client;
  ASSERT_TRUE(client.connect(agent.port()));
  std::string flood;
  for (int i = 1; i <= kRequests; ++i)
    flood += std::to_string(i) + (echo ? ".echo " + kText : ".runscript long.vbs") + "\r\n";
  // Sent aside: once the agent stops reading, the sends wait until the client reads.
  std::thread sending([&] {
    try {
      client.sendRaw(flood);
    } catch (const std::exception&) {
      // The client gave up on its replies (below): the failure is reported there.
    }
  });

  // Until the agent has stopped sending: then whatever it sent and the kernel does not hold (in
  // the agent's send queue or the client's receive queue) is what the agent itself holds.
  std::size_t sent = 0;
  auto giveUp = std::chrono::steady_clock::now() + 30s;
  for (int still = 0; still < 10 && std::chrono::steady_clock::now() < giveUp;) {
    std::this_thread::sleep_for(100ms);
    std::size_t now = SentReplies(agent.output()).size();
    still = now == sent && now > 0 ? still + 1 : 0;
    sent = now;
  }
  std::vector<std::string> replies = SentReplies(agent.output());
  auto atAgent = pwtest::tcpQueues(agent.port(), client.localPort());
  auto atClient = pwtest::tcpQueues(client.localPort(), agent.port());
  EXPECT_LT(replies.size(), static_cast<std::size_t>(kRequests)) << "the agent went on reading";
  EXPECT_TRUE(atAgent && atClient) << "the connection is not in the kernel's table";
  if (atAgent && atClient) {
    long long sentBytes = 0;
    for (const std::string& r : replies) sentBytes += static_cast<long long>(r.size() + 2);
    long long held = sentBytes - atAgent->Send - atClient->Receive;
    EXPECT_LE(held, static_cast<long long>(kBound + kBufferSize))
        << replies.size() << " replies sent, " << atAgent->Send << " bytes queued at the agent, "
        << atClient->Receive << " at the client";
  }

  // Now the client reads: every reply, each once, in the order the agent sent them.
  std::vector<std::string> received;
  while (received.size() < static_cast<std::size_t>(kRequests)) {
    std::optional<std::string> line = client.readLine(20s);
    if (!line) {
      ::shutdown(client.fd(), SHUT_RDWR);  // so that the sends still waiting end
      break;
    }
    received.push_back(*line);
  }
  sending.join();
  ASSERT_EQ(received.size(), static_cast<std::size_t>(kRequests));
  // The agent's own account of what it sent may still be on its way to the test.
  pwtest::waitUntil([&] { return SentReplies(agent.output()).size() >= static_cast<std::size_t>(kRequests); });
  // Compared by transaction ID: the texts are all alike, and long.
  auto ids = [](const std::vector<std::string>& Replies) {
    std::vector<std::string> out;
    for (const std::string& r : Replies) out.push_back(r.substr(0, r.find(' ')));
    return out;
  };
  EXPECT_EQ(ids(received), ids(SentReplies(agent.output())));
  std::set<std::string> expected, got(received.begin(), received.end());
  for (int i = 1; i <= kRequests; ++i) expected.insert(std::to_string(i) + " 000 " + kText);
  EXPECT_TRUE(got == expected) << got.size() << " different replies";
  EXPECT_EQ(agent.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, AgentBacklog, ::testing::ValuesIn(pwtest::agentNames(PW_AGENTS)),
                         [](const auto& info) { return info.param; });

}  // namespace
