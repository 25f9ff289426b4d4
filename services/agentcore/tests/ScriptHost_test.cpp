// The script host in the test process: scripts run by the test's own agent, whose commands a
// script can submit, and the host's pieces that no agent reply shows.
#include <gtest/gtest.h>

#include "TestAgent.h"
#include "plat/program.h"
#include "pw/ScriptHost.h"

using namespace pw;
using namespace std::chrono_literals;
using namespace agenttest;

namespace {

// The test's agent with the script host switched on and its program file in the test's folder.
class ScriptHostAgent : public Agent {
 protected:
  // The base SetUp comes first because it prepares the service host and the gate. The program file
  // is then set to "agent" inside dir_, so the folders WriteScript creates lie beside it. Both old
  // values are kept because these settings outlive the fixture.
  void SetUp() override {
    Agent::SetUp();
    previousProgram_ = plat::programFile();
    plat::setProgramFile((dir_ / "agent").string());
    previousRunner_ = SetScriptRunner(RunScriptRequest);
  }
  // The base TearDown opens the gate and waits for the agent thread to end, so the runner and the
  // program path change back only after that wait.
  void TearDown() override {
    Agent::TearDown();
    SetScriptRunner(previousRunner_);
    plat::setProgramFile(previousProgram_);
  }
  void WriteScript(const std::string& Folder, const std::string& Name, const std::string& Text) {
    std::filesystem::create_directories(dir_ / Folder);
    pwtest::writeFile(dir_ / Folder / Name, Text);
  }

  std::string previousProgram_;
  TScriptRunner previousRunner_;
};

TEST_F(ScriptHostAgent, SubmittedCommandsHandTheirCodeAndDataBackInTheScriptsVariables) {
  // Each SubmitCommand writes the reply's code and text into its last two arguments, array
  // elements included. In the last call the parentheses around code pass a copy, so code keeps the
  // 54 left by "none" while data becomes "last".
  WriteScript("Scripts", "submit.vbs",
              "Dim code, data, r, a(1)\n"
              "KvAgent.SubmitCommand \"echo from a script\", code, data\n"
              "r = TypeName(code) & \":\" & code & \":\" & TypeName(data) & \":\" & data\n"
              "KvAgent.SubmitCommand \"fail\", code, data\n"
              "r = r & \"|\" & code & \":\" & data\n"
              "KvAgent.SubmitCommand \"RunScript submit.vbs\", code, data\n"
              "r = r & \"|\" & code & \":\" & data\n"
              "KvAgent.SubmitCommand \"none\", code, data\n"
              "r = r & \"|\" & code & \":\" & data\n"
              "KvAgent.SubmitCommand \"words a.b c\", a(0), a(1)\n"
              "r = r & \"|\" & a(0) & \":\" & a(1)\n"
              "KvAgent.SubmitCommand \"echo \" & KvAgent.Parameters(0), (code), data\n"
              "r = r & \"|\" & code & \":\" & data\n"
              "KvAgent.SetScriptResult 0, r\n");
  Start<TPelliwenMtsIniFile>();
  pwtest::LineClient c;
  Connect(c);
  // The echo reply "000 from a script" splits into the Long 0 and the String "from a script".
  // RunScript gets 51 because the test worker's ExecuteCommand has no branch for it. "words"
  // counts 4 because its count includes the word before the command.
  EXPECT_EQ(c.request("01.runscript submit.vbs last"),
            "01 000 Long:0:String:from a script|52:Error processing command|51:Unknown command"
            "|54:The agent never assigned a response|0:4|words|a.b|c|54:last");
  // The worker's own request is untouched by the commands its script ran.
  EXPECT_EQ(c.request("02.echo after"), "02 000 after");
  // Stopping first means the agent thread has ended before its log is read. The client saw only
  // code 52; the exception's own text goes to the log.
  Stop();
  EXPECT_NE(Logged().find("[WorkerThread.ExecuteCommandFromScript] it broke."), std::string::npos) << Logged();
}

TEST_F(ScriptHostAgent, OneScriptRunsAtATimeWhileOtherRequestsGoOn) {
  WriteScript("Scripts", "hold.vbs", "KvAgent.SubmitCommand \"hold \" & KvAgent.Parameters(0), c, d\nKvAgent.SetScriptResult c, d\n");
  Start<TPelliwenMtsIniFile>();
  pwtest::LineClient first, second, other;
  Connect(first);
  Connect(second);
  Connect(other);
  // sendLine does not wait for the answer, which cannot come before the gate opens.
  first.sendLine("01.runscript hold.vbs one");
  ASSERT_TRUE(gate_.WaitRunning(1));
  second.sendLine("02.runscript hold.vbs two");
  EXPECT_EQ(other.request("03.echo meanwhile"), "03 000 meanwhile");
  std::this_thread::sleep_for(200ms);  // room for the second script to reach the gate, were it let in
  // Most is a high-water mark, so even a brief overlap would show. Too short a sleep could only
  // miss an overlap, not fail a correct run.
  EXPECT_EQ(gate_.Most(), 1);
  gate_.Open();
  EXPECT_EQ(first.readLine(), "01 000 held one");
  EXPECT_EQ(second.readLine(), "02 000 held two");
  // Checked again because the second script could also have entered while the first was leaving
  // the gate.
  EXPECT_EQ(gate_.Most(), 1);
}

TEST_F(ScriptHostAgent, TheScriptsFolderAndItsFilesAreFoundIgnoringCase) {
  // The two spellings of job.vbs are separate files only on a case-sensitive file system.
  WriteScript("scripts", "Job.VBS", "KvAgent.SetScriptResult 0, \"job\"\n");
  WriteScript("scripts", "job.vbs", "KvAgent.SetScriptResult 0, \"exact\"\n");
  WriteScript("scripts", "Other.vbs", "KvAgent.SetScriptResult 0, \"other\"\n");
  Start<TPelliwenMtsIniFile>();
  pwtest::LineClient c;
  Connect(c);
  EXPECT_EQ(c.request("01.runscript job.vbs"), "01 000 exact");
  // Neither file matches exactly, and 'J' (74) sorts before 'j' (106), so Job.VBS runs.
  EXPECT_EQ(c.request("02.runscript JOB.vbs"), "02 000 job");  // of two, the first in byte order
  EXPECT_EQ(c.request("03.runscript OTHER.VBS"), "03 000 other");
  // Names of directories get the ordinary open failure, code 56.
  EXPECT_EQ(c.request("04.runscript .."), "04 056 Couldn't open a script file named '..'");
  EXPECT_EQ(c.request("05.runscript ."), "05 056 Couldn't open a script file named '.'");
}

TEST(ScriptHost, TheBudgetsComeFromTheSettings) {
  pwtest::TempDir dir;
  struct Case {
    std::string Settings;
    long long RunMs;
    unsigned long long Statements;
  };
  // Seconds become milliseconds, so 5 gives 5000. An explicit 0 stays 0, while a missing, negative
  // or non-numeric run time falls back to 600000.
  const Case cases[] = {
      {"", 600000, 0},
      {"MaxRunSeconds=5\nMaxStatements=1000\n", 5000, 1000},
      {"MaxRunSeconds=0\n", 0, 0},
      {"MaxRunSeconds=-3\nMaxStatements=-1\n", 600000, 0},
      {"MaxRunSeconds=soon\nMaxStatements=many\n", 600000, 0},
  };
  for (const Case& c : cases) {
    pwtest::writeFile(dir / "x.ini", "[Script Limits]\n" + c.Settings);
    TPelliwenMtsIniFile ini(dir / "x.ini");
    plat::ScriptLimits limits = ScriptLimitsOf(ini);
    EXPECT_EQ(limits.maxRunTime.count(), c.RunMs) << c.Settings;
    EXPECT_EQ(limits.maxStatements, c.Statements) << c.Settings;
  }
}

TEST(ScriptHost, EngineAndSiteFailuresRaise) {
  TScriptHost host;
  std::string errors;
  host.OnScriptError = [&](const std::string& Text) { errors += Text + "\n"; };
  try {
    CreateScriptEngine(plat::ScriptEngine::kVBScriptName, nullptr);
    ADD_FAILURE() << "no site accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "A script site is required to create a scripting engine");
  }
  EXPECT_THROW(host.Execute("{00000000-0000-0000-0000-000000000000}", "x = 1"), Exception);

  // An object without members: every name lookup fails, so a script's use of one is a runtime
  // error.
  struct Item : plat::ScriptObject {
    std::optional<std::int32_t> memberId(std::string_view) const override { return std::nullopt; }
    plat::ScriptVariant invoke(std::int32_t, plat::InvokeKind, std::span<plat::ScriptArg>) override { return {}; }
  };
  auto item = std::make_shared<Item>();
  host.AddNamedItem("KvAgent", item);
  // Item names are unique ignoring case, and the lookup below ignores case too.
  EXPECT_THROW(host.AddNamedItem("KVAGENT", item), Exception);
  EXPECT_EQ(host.getItemObject("kvagent"), item);
  EXPECT_EQ(host.getItemObject("Other"), nullptr);
  // A script's runtime error goes to OnScriptError and Execute returns normally, unlike the engine
  // failures, which throw.
  host.Execute(plat::ScriptEngine::kVBScriptClassId, "x = KvAgent.Anything");
  EXPECT_EQ(errors,
            "[Script Error][VBScript runtime error][Object doesn't support this property or method: 'Anything']"
            "[Line 1, Column 1]\n");
  // An item the engine refuses to name fails the run before anything runs.
  host.AddNamedItem("Dim", item);
  EXPECT_THROW(host.Execute(plat::ScriptEngine::kVBScriptClassId, "KvAgent.Anything"), Exception);
  // The first newline is still the last character, so no second error was reported. Had the script
  // run, KvAgent.Anything would have added one.
  EXPECT_EQ(errors.find('\n'), errors.size() - 1);
}

}  // namespace
