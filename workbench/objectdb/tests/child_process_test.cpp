// The child-process runner of the tools, with ordinary programs.
#include <signal.h>

#include <fstream>

#include "QuvDatabaseInternal.h"
#include "plat/program.h"
#include "pwtest/support.h"
#include "tool_fixture.h"

namespace {

using Texts = std::vector<std::string>;
using namespace std::chrono_literals;

// Runs a command line on the test's thread through a tool without a thread of its own.
struct ChildRun {
  RecordingToolListener listener;
  // Declared after the listener, so it is destroyed first and does not outlive the listener it was
  // given.
  FunctionTool tool;
  DWORD exitCode = 0;
  CQuvError result;
  explicit ChildRun(const CString& commandLine, bool relayOutput = true, bool relayError = true) {
    tool.Create(&listener);
    tool.SetChildPollInterval(20ms);
    result = tool.CreateProcessAndWaitForCompletion(commandLine, CREATE_NO_WINDOW, exitCode, relayOutput, relayError);
  }
  // Strips the listener's "message " prefix from each text and joins the rest, so the result does
  // not depend on how the output was cut into chunks.
  std::string Output() {
    std::string all;
    for (const std::string& text : listener.Texts()) all += text.substr(std::string("message ").size());
    return all;
  }
};

// A process that is gone, or dead and waiting to be reaped.
bool Ended(int pid) {
  // The file is missing once the process has been reaped, which counts as ended.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  // The program's name stands in parentheses and may itself hold spaces or parentheses, so the
  // last one is sought. In "123 (sleep) Z 1" the state letter is two places after it.
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST(QuvChildProcess, RelaysOutputThenErrorAndKeepsTheExitCode) {
  ChildRun run("sh -c \"printf out; printf err >&2; exit 3\"");
  EXPECT_FALSE(run.result.IsError()) << static_cast<const char*>(run.result);
  EXPECT_EQ(run.exitCode, 3u);
  EXPECT_EQ(run.listener.Texts(), (Texts{"message out", "message err"}));
}

// The zero bytes become x because a NUL would cut the chunk short. 2500 bytes then arrive as 1023
// + 1023 + 454, measured without the listener's prefix.
TEST(QuvChildProcess, ReadsInChunksOf1023Bytes) {
  ChildRun run("sh -c \"head -c 2500 /dev/zero | tr '\\000' x\"");
  ASSERT_FALSE(run.result.IsError());
  std::vector<std::size_t> sizes;
  for (const std::string& text : run.listener.Texts()) sizes.push_back(text.size() - std::string("message ").size());
  EXPECT_EQ(sizes, (std::vector<std::size_t>{1023, 1023, 454}));
}

// No shell is involved: printf itself turns \000 into a NUL byte. What follows it in the same
// chunk, "cd", is lost.
TEST(QuvChildProcess, AChunkEndsAtANulByte) {
  ChildRun run("printf ab\\000cd");
  ASSERT_FALSE(run.result.IsError());
  EXPECT_EQ(run.listener.Texts(), (Texts{"message ab"}));
}

TEST(QuvChildProcess, UnrelayedOutputIsReadAndDropped) {
  // More than a pipe holds: the run ends only because the output is read all the same.
  ChildRun run("sh -c \"head -c 300000 /dev/zero; echo done >&2\"", false, true);
  ASSERT_FALSE(run.result.IsError());
  EXPECT_EQ(run.Output(), "done\n");
}

// An answer is the three bytes Y, newline and NUL. The idle child sleeps 0.3 seconds, some fifteen
// polls of 20 ms, then makes one read of up to 64 bytes without blocking: answers that had piled
// up would all show.
TEST(QuvChildProcess, PromptsAreAnsweredOnlyOnceConsumed) {
  // A child that does not read finds one answer waiting; one that reads gets a new one each time.
  ChildRun idle("sh -c \"sleep 0.3; dd bs=64 count=1 iflag=nonblock 2>/dev/null | od -An -c\"");
  ASSERT_FALSE(idle.result.IsError());
  EXPECT_EQ(idle.Output(), "   Y  \\n  \\0\n");
  // Nine bytes are three whole answers, so this child ends only if a new answer follows each one
  // it has read.
  ChildRun reader("sh -c \"head -c 9 | od -An -c\"");
  ASSERT_FALSE(reader.result.IsError());
  EXPECT_EQ(reader.Output(), "   Y  \\n  \\0   Y  \\n  \\0   Y  \\n  \\0\n");
}

TEST(QuvChildProcess, ProgramsThatCannotBeStarted) {
  ChildRun missing("no-such-program-for-quvstore --help");
  EXPECT_EQ(missing.result.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(static_cast<CString>(missing.result), "Failed to create process. The error was: The file was not found.");
  // exitCode began as 0, so this value was stored by the call even though no child ever ran.
  EXPECT_EQ(missing.exitCode, STILL_ACTIVE);
  ChildRun empty("   ");
  EXPECT_EQ(static_cast<CString>(empty.result), "Failed to create process. The error was: A parameter is not valid.");
}

// The shell puts sleep in the background, prints its process id and waits. The id the listener
// picks up is therefore the grandchild's, and its end shows that the abort reached beyond the
// direct child.
TEST(QuvChildProcess, AbortEndsTheChildAndWhatItStarted) {
  struct PidListener : RecordingToolListener {
    // Atomic because the tool's thread writes it while the test's thread polls it.
    std::atomic<int> pid{0};
    void OnToolMessage(CQuvTool* tool, const CString& text) override {
      if (!pid) pid = std::atoi(text.c_str());
      RecordingToolListener::OnToolMessage(tool, text);
    }
  } listener;
  DWORD exitCode = 0;
  FunctionTool tool([&](FunctionTool& self) {
    self.SetChildPollInterval(20ms);
    return self.CreateProcessAndWaitForCompletion("sh -c \"sleep 30 & echo $!; wait\"", 0, exitCode, true, true);
  });
  DWORD threadId = 0;
  ASSERT_FALSE(tool.Create(threadId, &listener).IsError());
  ASSERT_FALSE(tool.Start().IsError());
  // Aborting before the id has arrived could stop the shell before it started anything, and would
  // leave no process to check.
  ASSERT_TRUE(pwtest::waitUntil([&] { return listener.pid.load() != 0; }));
  tool.Abort();
  ASSERT_TRUE(listener.WaitForCompletion());
  // Joined before the results are read: exitCode is a plain variable that the tool's thread
  // writes.
  tool.Join();
  CQuvError result = tool.GetThreadExitError();
  EXPECT_EQ(result.GetErrorCode(), QUV_ABORTED);
  EXPECT_EQ(static_cast<CString>(result), "User abort.");
  EXPECT_EQ(exitCode, 0u);
  // Polled rather than checked once, as a process that is killed takes a moment to go.
  EXPECT_TRUE(pwtest::waitUntil([&] { return Ended(listener.pid); })) << "the grandchild still runs";
  // Keeps a failed run from leaving the sleep behind for the rest of its 30 seconds.
  if (!Ended(listener.pid)) ::kill(listener.pid, SIGKILL);
}

// The abort comes from inside the message callback, when the child has already written its output.
// The run must still answer as aborted rather than report the success of echo.
TEST(QuvChildProcess, AbortAfterTheChildEndedStillCounts) {
  struct AbortingListener : RecordingToolListener {
    FunctionTool* tool = nullptr;
    void OnToolMessage(CQuvTool* reporter, const CString& text) override {
      tool->Abort();
      RecordingToolListener::OnToolMessage(reporter, text);
    }
  } listener;
  FunctionTool tool;
  // Set before the run, as the callback uses the pointer at the first message.
  listener.tool = &tool;
  tool.Create(&listener);
  tool.SetChildPollInterval(20ms);
  DWORD exitCode = 0;
  CQuvError result = tool.CreateProcessAndWaitForCompletion("echo done", 0, exitCode, true, true);
  EXPECT_EQ(result.GetErrorCode(), QUV_ABORTED);
  EXPECT_EQ(exitCode, 0u);
}

// Quotes group words and may open in the middle of one; a doubled quote inside quotes is a literal
// one. Backslashes count as escapes only before a quote: a\\b keeps both of its own, while the two
// before the closing quote of "tail\\" become one. Single quotes are ordinary characters.
TEST(QuvCommandLine, SplitsAsTheSystemsProgramsDo) {
  struct Case {
    const char* line;
    std::vector<CString> words;
  } cases[] = {
      {"", {}},
      {"  build   -c\tx ", {"build", "-c", "x"}},
      {"\"C:\\Program Files\\x.exe\" a", {"C:\\Program Files\\x.exe", "a"}},
      {"a\"b c\"d", {"ab cd"}},
      {"\"\"", {""}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"a\\\\b \\\"q\\\"", {"a\\\\b", "\"q\""}},
      {"\"tail\\\\\" next", {"tail\\", "next"}},
      {"'single quoted' stays", {"'single", "quoted'", "stays"}},
  };
  for (const Case& c : cases) EXPECT_EQ(quvstore::SplitCommandLine(c.line), c.words) << c.line;
}

// Points the program file at a folder for one test.
struct ProgramIn {
  // Read by its initializer before the constructor's body sets the new path, so the destructor can
  // put the old one back.
  std::string saved = plat::programFile();
  explicit ProgramIn(const std::filesystem::path& folder) { plat::setProgramFile((folder / "Zarv10").string()); }
  ~ProgramIn() { plat::setProgramFile(saved); }
};

// The interpreter is known by the first word alone, in either case and with or without .exe. What
// follows its switch stays one argument with its quotes and trailing blanks untouched, for zarvcmd
// to parse. "cmdline", or a cmd inside the arguments of sh, is split as usual.
TEST(QuvCommandLine, InterpreterLinesGoToZarvcmdBesideTheProgram) {
  ProgramIn program("/opt/zw");
  struct Case {
    const char* line;
    std::vector<CString> words;
  } cases[] = {
      {"CMD.EXE /c \"a &b \"", {"/opt/zw/zarvcmd", "/c", "\"a &b \""}},
      {"cmd /K \"x ", {"/opt/zw/zarvcmd", "/K", "\"x "}},
      {"Cmd", {"/opt/zw/zarvcmd"}},
      {"cmdline /c x", {"cmdline", "/c", "x"}},
      {"sh -c \"cmd /c x\"", {"sh", "-c", "cmd /c x"}},
  };
  for (const Case& c : cases) EXPECT_EQ(quvstore::ChildArguments(c.line), c.words) << c.line;
}

TEST(QuvChildProcess, RunsCommandInterpreterLinesThroughZarvcmd) {
  ProgramIn program(pwtest::binDir());
  ChildRun run("cmd.exe /C \"echo one&echo two 1>&2& exit 3\"");
  ASSERT_FALSE(run.result.IsError()) << static_cast<const char*>(run.result);
  EXPECT_EQ(run.exitCode, 3u);
  // The 1 before >&2 belongs to the redirection, but the blank in front of it is still echoed,
  // hence "two " with its space.
  EXPECT_EQ(run.listener.Texts(), (Texts{"message one\r\n", "message two \r\n"}));

  pwtest::TempDir elsewhere("quvstore-nocmd");
  // An empty folder, so there is no zarvcmd beside the program. The two guards nest: this one goes
  // first and restores the folder of the other, which then restores the original.
  ProgramIn alone(elsewhere.path());
  ChildRun missing("CMD /c echo x");
  EXPECT_EQ(static_cast<CString>(missing.result), "Failed to create process. The error was: The file was not found.");
}

}  // namespace
