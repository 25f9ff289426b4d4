// Each agent program against a client that reaches for more than one connection may hold: a
// request line longer than the receive buffer is answered and the next line served; requests that
// never end, pipelined on one connection, leave workers to the other clients, and end when their
// client leaves.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pwtest/agent.h"
#include "pwtest/support.h"
#include "pwtest/tcp_queues.h"

using namespace std::chrono_literals;

namespace {

const std::string kTooLong = " 115 Pelliwen command is too long";

class AgentLimits : public ::testing::TestWithParam<std::string> {
 protected:
  // Starts the agent with the further settings, and a Scripts folder holding a script that never
  // ends and one that does.
  void Start(const std::string& Settings = "") {
    pwtest::AgentProcess::Options o;
    o.env["PW_MQ_STORE"] = store_.path().string();
    o.settings = Settings;
    agent_ = std::make_unique<pwtest::AgentProcess>(GetParam(), o);
    const std::filesystem::path dir = agent_->dir().path();
    // The file agent's home folder by default, which must exist.
    std::filesystem::create_directories(dir / "Home");
    std::filesystem::create_directories(dir / "Scripts");
    pwtest::writeFile(dir / "Scripts" / "endless.vbs", "Do\n  n = n + 1\nLoop\n");
    pwtest::writeFile(dir / "Scripts" / "done.vbs", "KvAgent.SetScriptResult 0, \"done\"\n");
    ASSERT_TRUE(agent_->start()) << agent_->output();
  }
  void Connect(pwtest::LineClient& c) { ASSERT_TRUE(c.connect(agent_->port())); }
  // The agent's reply to name, after the transaction ID.
  std::string NameReply() const { return " 000 Pelliwen " + GetParam().substr(2) + "Agent"; }

  pwtest::TempDir store_{"pwmqstore"};
  std::unique_ptr<pwtest::AgentProcess> agent_;
};

TEST_P(AgentLimits, ALineTooLongForTheBufferIsAnsweredAndTheNextOneServed) {
  Start("[Buffers]\nMaxCommandSize=256\n");
  pwtest::LineClient c;
  Connect(c);
  const std::string x(300, 'x');
  // Under the line's transaction ID, or under "00" when the buffer held no period.
  const std::pair<std::string, std::string> cases[] = {
      {"01.name " + x, "01" + kTooLong},
      {"02.NoSuchCommand." + x + " " + x, "02" + kTooLong},
      {x + ".name", "00" + kTooLong},
  };
  for (const auto& [line, reply] : cases) {
    c.sendRaw(line + "\r\n10.name\r\n");
    EXPECT_EQ(c.readLine(), reply) << line.substr(0, 20);
    EXPECT_EQ(c.readLine(), "10" + NameReply()) << line.substr(0, 20);
  }
  // One that fits is served as before.
  EXPECT_EQ(c.request("11.name " + std::string(200, 'y')), "11" + NameReply());
  EXPECT_EQ(agent_->stop(), 0);
}

TEST_P(AgentLimits, RequestsThatNeverEndLeaveWorkersToOthersAndEndWithTheirClient) {
  if (GetParam() == "PwEcho") GTEST_SKIP() << "the echo agent runs no scripts, and has no request that lasts";
  Start();
  pwtest::LineClient hog, other;
  Connect(hog);
  Connect(other);
  std::string batch;
  for (int i = 10; i < 20; ++i) batch += std::to_string(i) + ".runscript endless.vbs\r\n";
  hog.sendRaw(batch);
  // The agent has read them all, and the other client is answered beside them.
  ASSERT_TRUE(pwtest::waitUntil([&] {
    auto sent = pwtest::tcpQueues(hog.localPort(), agent_->port());
    auto received = pwtest::tcpQueues(agent_->port(), hog.localPort());
    return sent && received && sent->Send == 0 && received->Receive == 0;
  }));
  EXPECT_EQ(other.request("01.name"), "01" + NameReply());
  EXPECT_EQ(other.request("02.NAME"), "02" + NameReply());
  // Once the client leaves, its scripts end: the one script that runs at a time is the other's.
  hog.close();
  EXPECT_EQ(other.request("03.runscript done.vbs", 20s), "03 000 done");
  EXPECT_EQ(agent_->stop(), 0);
  EXPECT_EQ(agent_->output().find("had to be ended"), std::string::npos) << agent_->output();
}

INSTANTIATE_TEST_SUITE_P(Programs, AgentLimits, ::testing::ValuesIn(pwtest::agentNames(PW_AGENTS)),
                         [](const auto& info) { return info.param; });

}  // namespace
