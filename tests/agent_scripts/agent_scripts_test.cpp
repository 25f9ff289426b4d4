// Each agent program that serves scripts runs one from its Scripts folder, with its parameters, and
// a script's SubmitCommand reaches the interpreter of the agent it runs in (the framework's own
// words are not available there, so the agent's own "unknown command" answer comes back).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pwtest/agent.h"
#include "pwtest/support.h"

namespace {

class AgentScripts : public ::testing::TestWithParam<std::string> {};

TEST_P(AgentScripts, RunsAScriptWithItsParametersAndSubmitsToItself) {
  pwtest::TempDir store("pwmqstore");
  pwtest::AgentProcess::Options o;
  o.env["PW_MQ_STORE"] = store.path().string();
  pwtest::AgentProcess agent(GetParam(), o);
  auto scripts = agent.dir().path() / "Scripts";
  std::filesystem::create_directories(scripts);
  // The file agent's home folder by default, which must exist.
  std::filesystem::create_directories(agent.dir().path() / "Home");
  pwtest::writeFile(scripts / "Hello.vbs",
                    "KvAgent.SetScriptResult 0, \"hello \" & KvAgent.Parameters(0) & \" \" & KvAgent.Parameters(1)\r\n");
  pwtest::writeFile(scripts / "ask.vbs",
                    "Dim code, data\n"
                    "code = \"unset\": data = \"unset\"\n"
                    "KvAgent.SubmitCommand \"nosuchword at all\", code, data\n"
                    "KvAgent.SetScriptResult 0, TypeName(code) & \" \" & code & \" \" & data\n");
  ASSERT_TRUE(agent.start()) << agent.output();
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent.port()));
  EXPECT_EQ(c.request("01.runscript hello.vbs a|b c"), "01 000 hello a b c");
  EXPECT_EQ(c.request("02.nosuchword at all"), "02 051 Unknown command");
  EXPECT_EQ(c.request("03.runscript ask.vbs"), "03 000 Long 51 Unknown command");
  EXPECT_EQ(agent.stop(), 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, AgentScripts, ::testing::ValuesIn(pwtest::agentNames(PW_SCRIPT_AGENTS)),
                         [](const auto& info) { return info.param; });

}  // namespace
