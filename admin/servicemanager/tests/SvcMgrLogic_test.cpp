// The service manager's decisions without a window: refreshes of the list, the enabling of the
// commands, the launches it builds, and the computer list in its INI file.
#include "SvcMgrLogic.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "pw/Exception.h"
#include "pwtest/support.h"

namespace {

namespace fs = std::filesystem;
using namespace pw;

// The initializers follow the row's own order of computer, display, state, name, not the order of
// the parameters. The display text is derived from Name, so two rows built for one name can differ
// only in state and computer, and a case that needs another display text spells out its row.
TServiceRow Row(const std::string& Name, const std::string& State = "", const std::string& Computer = "(Local)") {
  return {Computer, "Display of " + Name, State, Name};
}

// Rows and services are compared place by place. A difference in state alone leaves the rows
// standing, while another count, name or display text calls for a rebuild.
TEST(RefreshServiceList, KeepsRowsInPlaceOnlyWhileEachStandsForTheServiceAtItsPlace) {
  using A = TRefreshAction;
  struct Case {
    const char* what;
    // First the rows on screen, then the services as they are now.
    std::vector<TServiceRow> rows, now;
    A action;
  };
  // The last two cases are a pair: rows of "far" are rebuilt when the services come from "near",
  // but rows marked "(Local)" are kept when the computer now has a name.
  const std::vector<Case> cases{
      {"no rows, no services", {}, {}, A::Nothing},
      {"first fill", {}, {Row("PelliwenA")}, A::Rebuild},
      {"a state changed", {Row("PelliwenA"), Row("PelliwenB")}, {Row("PelliwenA", "Started"), Row("PelliwenB")}, A::UpdateInPlace},
      {"nothing changed", {Row("PelliwenA")}, {Row("PelliwenA")}, A::UpdateInPlace},
      {"one more service", {Row("PelliwenA")}, {Row("PelliwenA"), Row("PelliwenB")}, A::Rebuild},
      {"one service less", {Row("PelliwenA"), Row("PelliwenB")}, {Row("PelliwenB")}, A::Rebuild},
      // As many services as rows, but another one at a place: the rows would show old names
      // while Start and Stop act on the services now at their places.
      {"one removed, another added", {Row("PelliwenA"), Row("PelliwenB")}, {Row("PelliwenA"), Row("PelliwenC")}, A::Rebuild},
      {"same names, display changed", {Row("PelliwenA")}, {{"(Local)", "Renamed", "", "PelliwenA"}}, A::Rebuild},
      {"rows of another computer", {Row("PelliwenA", "", "far")}, {Row("PelliwenA", "", "near")}, A::Rebuild},
      {"local rows, computer named now", {Row("PelliwenA")}, {Row("PelliwenA", "", "near")}, A::UpdateInPlace},
  };
  for (const auto& c : cases) EXPECT_EQ(PlanRefresh(c.rows, c.now), c.action) << c.what;
  // An empty computer name gives the same text that Row uses by default.
  EXPECT_EQ(ComputerText(""), "(Local)");
  EXPECT_EQ(ComputerText("near"), "near");
}

// The numbers in the lists are status ordinals: 0 stopped, 1 start pending, 3 running. The watch
// reads its time through a function, so the test moves the clock by hand and needs no sleep.
TEST(StartWatch, AServiceThatStopsSoonAfterItsStartIsToldOfOnceAndMarkedUntilItRunsAgain) {
  using namespace std::chrono_literals;
  auto now = std::chrono::steady_clock::time_point{};
  // The clock is captured by reference, so adding to now later is seen by the watch. A start stays
  // under watch for 10 seconds.
  pw::TStartWatch watch(10s, [&] { return now; });
  using Services = std::vector<pw::TStartWatch::TService>;
  using Told = std::vector<std::pair<std::string, std::size_t>>;
  // Services whose names begin with "Clean" stopped without an error.
  auto inError = [](const std::string& Name, std::size_t) { return Name.rfind("Clean", 0) != 0; };
  // The number handed over with the start comes back in the report: A started with 3 is told of as
  // {"A", 3}, B started with 1 further down as {"B", 1}.
  watch.Started("A", 3);
  watch.Started("B", 0);
  // Pending, then running: a service says it runs before it has set itself up.
  EXPECT_EQ(watch.Check({{"A", 1}, {"B", 1}}, inError), Told{});
  EXPECT_EQ(watch.Check({{"A", 3}, {"B", 3}}, inError), Told{});
  // A falls from 3 to 0 with no time passed, well inside the window, so it is reported. B keeps
  // running and is not mentioned.
  EXPECT_EQ(watch.Check({{"A", 0}, {"B", 3}}, inError), (Told{{"A", 3}}));
  EXPECT_TRUE(watch.Failed("A"));
  EXPECT_FALSE(watch.Watching("A"));
  EXPECT_EQ(watch.Check({{"A", 0}, {"B", 3}}, inError), Told{});  // once
  // Past the window a running service is no longer watched: its stop is an ordinary one.
  now += 11s;
  // The clock stands at 11 s, past the 10 s window, and B still runs, so its 0 in the check after
  // this one gives neither a report nor a mark.
  EXPECT_EQ(watch.Check({{"A", 0}, {"B", 3}}, inError), Told{});
  EXPECT_FALSE(watch.Watching("B"));
  EXPECT_EQ(watch.Check({{"A", 0}, {"B", 0}}, inError), Told{});
  EXPECT_FALSE(watch.Failed("B"));
  // The mark goes when the service leaves the stopped state, or with the next start.
  EXPECT_TRUE(watch.Failed("A"));
  // Start pending is enough to clear the mark; the service need not have reached running.
  watch.Check(Services{{"A", 1}}, inError);
  EXPECT_FALSE(watch.Failed("A"));
  watch.Started("B", 1);
  // The new start opened a new window at 11 s, so this stop counts again, and the report carries
  // the 1 of this start, not the 0 of the first.
  EXPECT_EQ(watch.Check(Services{{"B", 0}}, inError), (Told{{"B", 1}}));
  // The start alone takes the mark away, before any check has seen a new state.
  watch.Started("B", 2);
  EXPECT_FALSE(watch.Failed("B"));
  // A stop without an error, or one the user asked for, is no failed start.
  watch.Started("Clean", 0);
  watch.Started("C", 0);
  watch.Forget("C");
  // Clean is turned down by inError and C was forgotten before the check. B is only pending, so it
  // stays watched, which the last step relies on.
  EXPECT_EQ(watch.Check(Services{{"Clean", 0}, {"C", 0}, {"B", 1}}, inError), Told{});
  EXPECT_FALSE(watch.Failed("Clean"));
  EXPECT_FALSE(watch.Failed("C"));
  // A service that is gone from the list is dropped.
  EXPECT_TRUE(watch.Watching("B"));
  EXPECT_EQ(watch.Check(Services{}, inError), Told{});
  EXPECT_FALSE(watch.Watching("B"));
}

// The first two flags are Start and Stop. For start pending the previousStart flag decides: with
// it the commands are those of a stopped service, without it those of a running one. On another
// computer the last three flags are off whatever the status.
TEST(CommandStates, FollowTheFirstSelectedServiceAndTheComputer) {
  struct Case {
    // Empty when no service is selected; the failure message then prints -1, which is no status
    // ordinal.
    std::optional<int> status;
    bool previousStart, local;
    TCommandStates states;
  };
  const TCommandStates none{};
  const std::vector<Case> cases{
      {std::nullopt, true, true, none},
      {0, false, true, {true, false, true, true, true}},     // stopped
      {3, true, true, {false, true, false, false, true}},    // running
      {1, true, true, {true, false, true, true, true}},      // start pending keeps Start
      {1, false, true, {false, true, false, false, true}},
      {2, false, true, {false, true, false, false, true}},   // stop pending
      {7, true, true, {true, false, true, true, true}},      // unknown
      // Another computer: start and stop only.
      {0, false, false, {true, false, false, false, false}},
      {3, false, false, {false, true, false, false, false}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CommandStatesFor(c.status, c.previousStart, c.local), c.states)
        << (c.status ? *c.status : -1) << " " << c.previousStart << " " << c.local;
}

class Launches : public ::testing::Test {
 protected:
  // Also called by hand from a test that empties the folder between its cases, so it has to build
  // everything from nothing each time.
  void SetUp() override {
    program = make("PwEcho", 0755);
    make("PwConsol.cmd", 0755);
    make("PwDebug.cmd", 0755);
    make("PwEchoC", 0755);
  }
  // The mode is set after the file is written, so the cases do not depend on the rights a new file
  // happens to get. Returns the full path.
  std::string make(const std::string& name, mode_t mode) {
    const fs::path file = dir.path() / name;
    pwtest::writeFile(file, "#!/bin/sh\n");
    ::chmod(file.c_str(), mode);
    return file.string();
  }
  pwtest::TempDir dir{"svcmgrlaunch"};
  std::string program;
};

TEST_F(Launches, ConsoleRunsOpenTheCommandFileOfTheProgramsFolderInATitledTerminal) {
  for (auto [mode, file, title] : {std::tuple{TRunMode::Console, "PwConsol.cmd", "Pelliwen EchoAgent [CONSOLE]"},
                                   std::tuple{TRunMode::Debug, "PwDebug.cmd", "Pelliwen EchoAgent [DEBUG]"}}) {
    // The program's path may be stored with or without quotes. Both must give the same request,
    // with the quotes gone from the arguments.
    for (const std::string& exe : {program, "\"" + program + "\""}) {
      plat::gui::LaunchRequest r;
      std::string error;
      ASSERT_TRUE(RunRequest(mode, "Pelliwen EchoAgent", exe, r, error)) << error;
      // The command file is what runs, and the service program is its only argument.
      EXPECT_EQ(r.argv, (std::vector<std::string>{(dir.path() / file).string(), program}));
      EXPECT_EQ(r.directory, dir.path().string());
      EXPECT_TRUE(r.newConsole);
      EXPECT_EQ(r.consoleTitle, title);
    }
  }
  plat::gui::LaunchRequest r;
  std::string error;
  // The configuration program is found by name: PwEcho leads to PwEchoC in the same folder, and it
  // opens without a terminal.
  ASSERT_TRUE(PropertiesRequest(program, r, error)) << error;
  EXPECT_EQ(r.argv, (std::vector<std::string>{(dir.path() / "PwEchoC").string()}));
  EXPECT_EQ(r.directory, dir.path().string());
  EXPECT_FALSE(r.newConsole);
  // A program with an extension gets the C before it.
  const std::string withExt = make("Tool.exe", 0755);
  make("ToolC.exe", 0755);
  ASSERT_TRUE(PropertiesRequest(withExt, r, error)) << error;
  EXPECT_EQ(r.argv, (std::vector<std::string>{(dir.path() / "ToolC.exe").string()}));
}

// Each case spoils one thing in a fresh folder and then asks for both launches, since a fault may
// stop one and not the other: without PwEcho itself the console run fails, but PwEchoC can still
// be opened.
TEST_F(Launches, OnlyRegularProgramsInTheServicesFolderAreRun) {
  const std::string notAProgram = "it is not a program file in the folder of the service program.";
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string exe;
    // An empty text means that the request must succeed.
    std::string consoleError, propertiesError;
  };
  // These paths are used in the expected messages and, by reference, in the arrange functions, so
  // they have to outlive the loop.
  const std::string console = (dir.path() / "PwConsol.cmd").string();
  const std::string config = (dir.path() / "PwEchoC").string();
  const std::vector<Case> cases{
      {"relative program", [] {}, "PwEcho", "Unable to set current path for CONSOLE mode.",
       "Unable to set current path for Configuration."},
      {"folder missing", [] {}, "/nowhere/at/all/PwEcho", "Unable to set current path for CONSOLE mode.",
       "Unable to set current path for Configuration."},
      {"command file not executable", [&] { ::chmod(console.c_str(), 0644); }, program,
       "Unable to run " + console + ": " + notAProgram, ""},
      {"command file is a folder", [&] { fs::remove(console); fs::create_directory(console); }, program,
       "Unable to run " + console + ": " + notAProgram, ""},
      {"no configuration program", [&] { fs::remove(config); }, program, "",
       "Unable to run " + config + ": " + notAProgram},
      {"service program missing", [&] { fs::remove(program); }, program,
       "Unable to run " + program + ": " + notAProgram, ""},
  };
  for (const auto& c : cases) {
    // The test framework has called this once already; here it restores the files that the case
    // before has removed.
    SetUp();
    c.arrange();
    plat::gui::LaunchRequest r;
    std::string error;
    EXPECT_EQ(RunRequest(TRunMode::Console, "D", c.exe, r, error), c.consoleError.empty()) << c.what;
    // The error text is compared only where a failure is expected; what it holds after a success
    // is left open.
    EXPECT_EQ(c.consoleError.empty() ? "" : error, c.consoleError) << c.what;
    // Cleared so that the second request cannot pass on the text of the first.
    error.clear();
    EXPECT_EQ(PropertiesRequest(c.exe, r, error), c.propertiesError.empty()) << c.what;
    EXPECT_EQ(c.propertiesError.empty() ? "" : error, c.propertiesError) << c.what;
    // Undo for the next case.
    fs::remove_all(dir.path());
    // The folder comes back under the same path, because the paths in the table were worked out
    // before the loop.
    fs::create_directories(dir.path());
  }
  // The debug run names its mode.
  plat::gui::LaunchRequest r;
  std::string error;
  EXPECT_FALSE(RunRequest(TRunMode::Debug, "D", "PwEcho", r, error));
  EXPECT_EQ(error, "Unable to set current path for DEBUG mode.");
}

TEST(CommandFiles, RunTheirProgramInItsModeAndKeepTheWindowUntilEnter) {
  pwtest::TempDir dir{"svcmgrcmd"};
  // The space in the name shows that the command files pass the path on as one word.
  const fs::path program = dir.path() / "a program";
  // The program echoes its arguments, which makes the mode visible, and ends with 3, a code that
  // can be told from success and must come through the command file.
  pwtest::writeFile(program, "#!/bin/sh\necho \"started with $*\"\nexit 3\n");
  ::chmod(program.c_str(), 0755);
  for (auto [file, mode] : {std::pair{"PwConsol.cmd", "/CONSOLE"}, std::pair{"PwDebug.cmd", "/DEBUG"}}) {
    pwtest::Process::Options o;
    // With a pipe as its input the command file waits at its prompt until the test writes the
    // line.
    o.pipeStdin = true;
    pwtest::Process p({(pwtest::binDir() / file).string(), program.string()}, o);
    ASSERT_TRUE(p.waitForOutput("Press Enter")) << p.output();
    // The program has ended by now; it is the command file that still holds the window open.
    EXPECT_TRUE(p.running());
    p.writeStdin("\n");
    EXPECT_EQ(p.wait(), 3) << file;
    EXPECT_EQ(p.output(), std::string("started with ") + mode + "\n\n" + program.string() +
                              " ended (exit code 3). Press Enter to close this window.\n")
        << file;
  }
}

class ComputerList : public ::testing::Test {
 protected:
  // Sets the section to read from and the one to write to separately. The INI file itself does not
  // exist until a test writes it or saves a name.
  void SetUp() override {
    ini.SetIniFileName((dir.path() / "KvSvcMgr.ini").string());
    ini.ShowItems = TShowItems::siValues;
    ini.Section = "Computers";
    ini.SaveSection = "Computers";
  }
  std::string file() const { return pwtest::readFile(dir.path() / "KvSvcMgr.ini"); }
  pwtest::TempDir dir{"svcmgrini"};
  TIniItems ini;
};

TEST_F(ComputerList, ItemsComeFromTheSectionInFileOrder) {
  // Key 1 has no value, so DefaultValue stands in for it wherever values are shown. The key in the
  // other section must not appear.
  pwtest::writeFile(dir.path() / "KvSvcMgr.ini", "[Computers]\n0=alpha\n1=\n2=gamma\n[Other]\nx=y\n");
  ini.DefaultValue = "none";
  EXPECT_EQ(ini.LoadItems(), (std::vector<std::string>{"alpha", "none", "gamma"}));
  ini.ShowItems = TShowItems::siKeys;
  EXPECT_EQ(ini.LoadItems(), (std::vector<std::string>{"0", "1", "2"}));
  ini.ShowItems = TShowItems::siKeysAndValues;
  EXPECT_EQ(ini.LoadItems(), (std::vector<std::string>{"0=alpha", "1=none", "2=gamma"}));
  ini.Section = "";
  EXPECT_TRUE(ini.LoadItems().empty());
}

// SaveMachineName returns the position of the name in the list, or -1 for an empty name, which
// writes nothing. A new name goes both into the list and into the file, with its position as the
// key.
TEST_F(ComputerList, NamesAreSavedUnderTheirPositionsAndOnlyOnce) {
  std::vector<std::string> items;
  EXPECT_EQ(SaveMachineName(items, "", ini), -1);
  EXPECT_FALSE(fs::exists(dir.path() / "KvSvcMgr.ini"));
  EXPECT_EQ(SaveMachineName(items, "alpha", ini), 0);
  EXPECT_EQ(file(), "[Computers]\n0=alpha\n");
  EXPECT_EQ(SaveMachineName(items, "beta", ini), 1);
  // Already at position 0, so the list does not grow and the next new name gets 2.
  EXPECT_EQ(SaveMachineName(items, "alpha", ini), 0);
  // Case counts: another name.
  EXPECT_EQ(SaveMachineName(items, "ALPHA", ini), 2);
  EXPECT_EQ(items, (std::vector<std::string>{"alpha", "beta", "ALPHA"}));
  EXPECT_EQ(file(), "[Computers]\n0=alpha\n1=beta\n2=ALPHA\n");
  // A lone empty item gives its place.
  std::vector<std::string> lone{""};
  // A copy, so that the new file name does not touch ini; the last check reads the first file
  // through ini again.
  TIniItems other = ini;
  other.SetIniFileName((dir.path() / "second.ini").string());
  // The empty item is replaced, not followed: the result is 0 and the list still has one item.
  EXPECT_EQ(SaveMachineName(lone, "gamma", other), 0);
  EXPECT_EQ(lone, (std::vector<std::string>{"gamma"}));
  EXPECT_EQ(ini.LoadItems(), (std::vector<std::string>{"alpha", "beta", "ALPHA"}));
}

TEST_F(ComputerList, SavingFillsInItsDefaultsAndReportsAFailedWrite) {
  ini.SaveKey = "";
  ini.SaveSection = "";
  ini.DefaultValue = "nothing";
  // With no selection DefaultValue is written. The empty key and section are filled in on the
  // object itself, not just in the file.
  ini.SaveSelection(std::nullopt);
  EXPECT_EQ(ini.SaveKey, "Selected");
  EXPECT_EQ(ini.SaveSection, "Computers");
  EXPECT_EQ(file(), "[Computers]\nSelected=nothing\n");
  TIniItems blocked = ini;
  // The parent folders do not exist, so the write fails even for root.
  blocked.SetIniFileName((dir.path() / "no" / "such" / "folder.ini").string());
  try {
    blocked.SaveSelection(std::string("x"));
    // Reached only if the save did not throw.
    ADD_FAILURE() << "no error";
  } catch (const pw::Exception& e) {
    EXPECT_EQ(e.Message(), "Unable to write to " + (dir.path() / "no" / "such" / "folder.ini").string());
  }
}

// The path is made absolute when it is set, not when it is used: it is set in one folder and saved
// from another, and the file must land in the first.
TEST_F(ComputerList, ARelativeFileIsTakenFromTheFolderOfThatMoment) {
  const fs::path before = fs::current_path();
  pwtest::TempDir elsewhere{"svcmgrcwd"};
  fs::current_path(dir.path());
  TIniItems relative;
  relative.SetIniFileName("./KvSvcMgr.ini");
  relative.Section = "Computers";
  fs::current_path(elsewhere.path());
  std::vector<std::string> items;
  SaveMachineName(items, "alpha", relative);
  // The current folder belongs to the whole process, so it is put back before the checks and the
  // tests that follow.
  fs::current_path(before);
  EXPECT_EQ(relative.IniFileName(), (dir.path() / "KvSvcMgr.ini").string());
  EXPECT_EQ(file(), "[Computers]\n0=alpha\n");
  EXPECT_FALSE(fs::exists(elsewhere.path() / "KvSvcMgr.ini"));
}

}  // namespace
