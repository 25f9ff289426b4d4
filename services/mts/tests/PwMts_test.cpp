// PwMts as a process, and the script road through it and through PwEcho (which refuses it): each
// started in console mode from a folder of its own with a Scripts folder beside the program,
// talked to over the line protocol, byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "pwtest/agent.h"
#include "pwtest/support.h"

using namespace std::chrono_literals;
using pwtest::AgentProcess;

namespace {

using Exchange = std::pair<std::string, std::string>;
const std::string kNul(1, '\0');

// The scripts of the Scripts folder, some with CR LF line ends and some with LF.
const std::vector<std::pair<std::string, std::string>>& Scripts() {
  static const std::vector<std::pair<std::string, std::string>> scripts = {
      {"comment.vbs", "' nothing to say\r\n"},
      {"done.vbs", "KvAgent.SetScriptResult 0, \"done\"\r\n"},
      {"code.vbs", "kvagent.setscriptresult KvAgent.Parameters(0), KvAgent.Parameters(1)\n"},
      {"divide.vbs", "Dim a\r\na = 1\r\nb = a / 0\r\n"},
      {"indented.vbs", "Sub Divide(x)\n  x = x / 0\nEnd Sub\nDim a\na = 1\n    Divide a\n"},
      {"compile.vbs", "If x Then\n  x = 1\n"},
      {"late.vbs", "KvAgent.SetScriptResult 0, \"early\"\nx = CLng(\"many\")\n"},
      {"create.vbs", "Set o = CreateObject(\"Transactions.Job\")\n"},
      {"endless.vbs", "Do\n  n = n + 1\nLoop\n"},
      {"params.vbs",
       "Dim i, s\r\n"
       "s = KvAgent.ParameterCount\r\n"
       "For i = 0 To KvAgent.ParameterCount\r\n"
       "  s = s & \"[\" & KvAgent.Parameters(i) & \"]\"\r\n"
       "Next\r\n"
       "KvAgent.SetScriptResult 0, s & \"[\" & KvAgent.Parameters(-1) & \"]\"\r\n"},
      {"submit.vbs",
       "Dim code, data\n"
       "code = \"unset\": data = \"unset\"\n"
       "KvAgent.SubmitCommand KvAgent.Parameters(0), code, data\n"
       "KvAgent.SetScriptResult 0, TypeName(code) & \" \" & code & \" \" & TypeName(data) & \" \" & data\n"},
      {"a..b.vbs", "KvAgent.SetScriptResult 0, \"dots\"\n"},
      {"Mixed.Vbs", "KvAgent.SetScriptResult 0, \"mixed\"\n"},
  };
  return scripts;
}

// The runscript requests and PwMts's replies to them, in order on one connection.
const std::vector<Exchange>& ScriptTable() {
  static const std::vector<Exchange> table = {
      // The file: inside the Scripts folder only, names compared ignoring case.
      {"01.runscript", "01 056 Couldn't open a script file named ''"},
      {"01.runscript missing.vbs", "01 056 Couldn't open a script file named 'missing.vbs'"},
      {"01.runscript ..\\outside.vbs", "01 056 Couldn't open a script file named '..\\outside.vbs'"},
      {"01.runscript ../outside.vbs", "01 056 Couldn't open a script file named '../outside.vbs'"},
      {"01.runscript Scripts/done.vbs", "01 056 Couldn't open a script file named 'Scripts/done.vbs'"},
      {"01.runscript Z:done.vbs", "01 056 Couldn't open a script file named 'Z:done.vbs'"},
      {"01.runscript a..b.vbs", "01 056 Couldn't open a script file named 'a..b.vbs'"},
      {"01.runscript folder.vbs", "01 056 Couldn't open a script file named 'folder.vbs'"},
      {"01.runscript done.vbs" + kNul + ".txt", "01 056 Couldn't open a script file named 'done.vbs" + kNul + ".txt'"},
      {"02.RunScript DONE.VBS", "02 000 done"},
      {"02.runscript mixed.vbs", "02 000 mixed"},
      {"02.RUNSCRIPT done.vbs ignored|parameters", "02 000 done"},
      // The reply the script sets, or the lack of one.
      {"03.runscript comment.vbs", "03 055 The script never assigned a response"},
      {"03.runscript code.vbs 0|done", "03 000 done"},
      {"03.runscript code.vbs 7|seven", "03 007 seven"},
      {"03.runscript code.vbs 1234|done", "03 1234 done"},
      {"03.runscript code.vbs 12|a   b", "03 012 a   b"},
      // Errors with their source, description and position (line and column from 1).
      {"04.runscript divide.vbs", "04 057 [Script Error][VBScript runtime error][Division by zero][Line 3, Column 1]"},
      {"04.runscript indented.vbs", "04 057 [Script Error][VBScript runtime error][Division by zero][Line 2, Column 3]"},
      {"04.runscript compile.vbs", "04 057 [Script Error][VBScript compilation error][Expected 'End'][Line 3, Column 1]"},
      {"04.runscript late.vbs", "04 057 [Script Error][VBScript runtime error][Type mismatch][Line 2, Column 1]"},
      {"04.runscript create.vbs",
       "04 057 [Script Error][VBScript runtime error][ActiveX component can't create object: 'Transactions.Job'][Line 1, Column 1]"},
      {"04.runscript endless.vbs",
       "04 057 [Script Error][VBScript runtime error][The script exceeded its statement budget][Line 2, Column 3]"},
      {"04.runscript done.vbs", "04 000 done"},
      // Parameters: split at "|", trimmed, one pair of quotes stripped; counted from 0.
      {"05.runscript params.vbs  a | 'b c' |", "05 000 2[a][b c][][]"},
      {"05.runscript params.vbs a||b", "05 000 3[a][][b][][]"},
      {"05.runscript params.vbs", "05 000 0[][]"},
      {"05.runscript params.vbs \"x|y\" | ' z '", "05 000 3[\"x][y\"][ z ][][]"},
      // Commands of the same agent: this one knows none, and the built-in words are not there.
      {"06.runscript submit.vbs anything", "06 000 Long 51 String Unknown command"},
      {"06.runscript submit.vbs runscript done.vbs", "06 000 Long 51 String Unknown command"},
      {"06.runscript submit.vbs name", "06 000 Long 51 String Unknown command"},
  };
  return table;
}

// An agent with the scripts above in its Scripts folder, a file beside the program that only a
// path leaving the folder could reach, and a folder that looks like a script.
std::unique_ptr<AgentProcess> StartWithScripts(const std::string& Program) {
  AgentProcess::Options o;
  o.settings = "[Script Limits]\nMaxStatements=20000\n";
  auto agent = std::make_unique<AgentProcess>(Program, o);
  std::filesystem::path scripts = agent->dir().path() / "Scripts";
  std::filesystem::create_directories(scripts / "folder.vbs");
  for (const auto& [name, text] : Scripts()) pwtest::writeFile(scripts / name, text);
  pwtest::writeFile(agent->dir().path() / "outside.vbs", "KvAgent.SetScriptResult 0, \"outside\"\n");
  EXPECT_TRUE(agent->start()) << agent->output();
  return agent;
}

TEST(PwMts, AnswersItsOwnAndTheScriptRoadsRepliesByteForByte) {
  auto agent = StartWithScripts("PwMts");
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  const std::vector<Exchange> own = {
      {"01.name", "01 000 Pelliwen MtsAgent"},
      {"01.NewConnect", "01 000 Pelliwen MtsAgent"},
      {"01.anything", "01 051 Unknown command"},
      {"01.x.y.z", "01 051 Unknown command"},
  };
  for (const auto& [request, reply] : own) EXPECT_EQ(c.request(request), reply) << request;
  for (const auto& [request, reply] : ScriptTable()) EXPECT_EQ(c.request(request), reply) << request;
  EXPECT_EQ(agent->stop(), 0);
  std::string out = agent->output();
  EXPECT_NE(out.find("Starting Pelliwen MtsAgent in console mode."), std::string::npos) << out;
  EXPECT_EQ(out.find("[WorkerThread."), std::string::npos) << out;
}

TEST(PwMts, TheEchoAgentRefusesEveryScriptWithoutLookingAtTheFile) {
  auto agent = StartWithScripts("PwEcho");
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  for (const auto& [request, reply] : ScriptTable()) {
    EXPECT_EQ(c.request(request), reply.substr(0, 2) + " 059 Scripting not supported in this agent") << request;
  }
  EXPECT_EQ(c.request("07.echo still here"), "07 000 still here");
  EXPECT_EQ(agent->stop(), 0);
}

TEST(PwMts, ADefaultBudgetLetsLongScriptsFinish) {
  AgentProcess agent("PwMts", {});
  std::filesystem::create_directories(agent.dir().path() / "Scripts");
  pwtest::writeFile(agent.dir().path() / "Scripts" / "long.vbs",
                    "For i = 1 To 300000\n  n = n + 1\nNext\nKvAgent.SetScriptResult 0, n\n");
  ASSERT_TRUE(agent.start()) << agent.output();
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent.port()));
  EXPECT_EQ(c.request("01.runscript long.vbs", 60s), "01 000 300000");
  EXPECT_EQ(agent.stop(), 0);
}

// A stop gives running scripts their time (here one second, in the test build), then ends them:
// the script that runs with an error naming the stop, those that wait for their turn with 108. The
// stop ends cleanly, with no worker left behind.
TEST(PwMts, AStopEndsTheScriptsThatRunOnAndThoseThatWait) {
  AgentProcess::Options o;
  o.testBuild = true;
  o.mode = "/DEBUG";
  o.env["PW_AGENT_TEST_IDLE_ROUNDS"] = "1";
  AgentProcess agent("PwMts", o);
  std::filesystem::create_directories(agent.dir().path() / "Scripts");
  pwtest::writeFile(agent.dir().path() / "Scripts" / "endless.vbs", "Do\n  n = n + 1\nLoop\n");
  ASSERT_TRUE(agent.start()) << agent.output();
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent.port()));
  c.sendRaw("01.runscript endless.vbs\r\n02.runscript endless.vbs\r\n03.runscript endless.vbs\r\n");
  ASSERT_TRUE(agent.process().waitForOutput(">03.runscript endless.vbs")) << agent.output();
  EXPECT_EQ(agent.stop(30s), 0);
  // Which of the three ran is the workers' choice.
  std::set<std::string> ids;
  std::multiset<std::string> texts;
  for (int i = 0; i < 3; ++i) {
    std::string reply = c.readLine(5s).value_or("none");
    ids.insert(reply.substr(0, 2));
    texts.insert(reply.substr(std::min<std::size_t>(2, reply.size())));
  }
  EXPECT_EQ(ids, (std::set<std::string>{"01", "02", "03"}));
  EXPECT_EQ(texts, (std::multiset<std::string>{
                       " 057 [Script Error][VBScript runtime error][The agent is stopping][Line 3, Column 1]",
                       " 108 Agent is shutting down", " 108 Agent is shutting down"}));
  std::string out = agent.output();
  EXPECT_EQ(out.find("had to be ended"), std::string::npos) << out;
}

}  // namespace
