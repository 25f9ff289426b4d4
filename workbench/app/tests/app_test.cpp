// The application object without a display: start-up, the build-tree check, the profile, the
// command line, workspaces, the tool runner and the exit.
#include <filesystem>

#include "plat/fs/drives.h"
#include "plat/gui/fakes.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarv10_test_support.h"
#include "zarvtools/ZarvTools.h"

namespace {

// Makes steered tools and remembers them.
class FakeToolFactory : public IZarvToolFactory {
 public:
  // The two ETK loads differ in their class names, and a test tells from the name in the made list
  // which load the application chose.
  std::unique_ptr<CQuvTool> CreateMinimumEtkLoad() override {
    return Make(g_cCZarvCesysgenMakefileImport, "Load ETK makefile");
  }
  std::unique_ptr<CQuvTool> CreateFullEtkLoad() override { return Make(g_cCZarvEtkImport, "Load ETK"); }
  std::unique_ptr<CQuvTool> CreateLoadWorkspace(const CString& path) override {
    paths.push_back(path);
    return Make(g_cCZarvLoadWorkspace, "Load workspace");
  }
  // The caller gets the only ownership of the tool. The class name is recorded at creation, so the
  // list also shows a tool that was made but never started.
  std::unique_ptr<CQuvTool> Make(const CString& className, const CString& name) {
    made.push_back(className);
    auto tool = std::make_unique<SteeredTool>(className, name);
    last = tool.get();
    return tool;
  }
  // The first list takes the class name of each tool in the order of creation; the second takes
  // only the paths of workspace loads.
  std::vector<CString> made, paths;
  // Not an owner: the pointer is good only while the application keeps the tool, and the next tool
  // made replaces it. A test that needs an earlier tool must copy the pointer first.
  SteeredTool* last = nullptr;
};

// Counts the save passes.
class CountingApp : public CZarvApp {
 public:
  // Stands in for the real save pass and writes nothing. It notes how many tools run at that
  // moment, which lets the exit test prove that saving comes before waiting. The returned value
  // steers the caller: a cancelled result stops an open, a close or an exit.
  CQuvError SaveModifiedFiles() override {
    ++savePasses;
    toolsAtSave.push_back(Tools().RunningToolCount());
    return saveResult;
  }
  int savePasses = 0;
  std::vector<std::size_t> toolsAtSave;
  // The default is success. A test sets it before the call that runs the save pass, and it stays
  // in force until it is set again.
  CQuvError saveResult;
};

// An application with a build tree it can find, a fake window and a fake tool factory. Start runs
// the start-up and Finish ends a tool; between the two the start-up load is still running, and
// tests that count tools or read the output have to allow for it.
class StartUpTest : public ZarvAppTest {
 protected:
  void SetUp() override {
    ZarvAppTest::SetUp();
    const std::filesystem::path tree = pwtest::sourceDir() / "workbench" / "sampletree" / "WINCE";
    // The variable set next names a path on this drive, so the drive has to be mapped before the
    // start-up checks the folder.
    plat::fs::setDrive('W', tree.string());
    setenv("_WINCEROOT", "W:\\", 1);
    // This has to come before Start, because the start-up itself already asks the factory for the
    // ETK load.
    app.SetToolFactory(&tools);
  }
  void TearDown() override {
    // The environment belongs to the whole process, so a value left here would reach the tests
    // that run later.
    unsetenv("_WINCEROOT");
    ZarvAppTest::TearDown();
  }
  bool Start(const ZarvCommandLineInfo& line = {}) {
    // The application gets its window through a callback that hands out the address of a member.
    // The fixture goes on owning the window.
    return app.InitInstance(line, [this] { return &frame; });
  }
  // Lets the steered tool end and runs the posted messages until the runner has it.
  void Finish(SteeredTool* tool, CQuvError result = {}) {
    tool->Release(result);
    // The end of a tool reaches the application through posted messages, so they must be run
    // inside the wait or the count would not fall. With no tool left the count settles the
    // question first and the name is not asked for. A failed assertion here leaves only this
    // helper; the test itself goes on.
    ASSERT_TRUE(pwtest::waitUntil([&] {
      frame.RunPosted();
      return app.Tools().RunningToolCount() == 0 || !app.FindRunningTool(tool->GetClassNameA());
    }));
  }

  FakeMainWindow frame;
  FakeToolFactory tools;
  // Declared last and therefore destroyed first, while the window and the factory it was given
  // still exist.
  CountingApp app;
};

TEST_F(StartUpTest, OpensTheDocumentShowsTheWindowThenAsksAndStartsTheMinimumLoad) {
  // The script must be queued before Start, since the dialog runs inside the start-up. Pressing OK
  // without touching anything gives the default, the minimum load.
  dialogs.next([](plat::gui::Dialog& d) { d.click(plat::gui::win::IDOK); });
  ASSERT_TRUE(Start());
  EXPECT_EQ(frame.log, (std::vector<std::string>{"document", "arrange", "show"}));
  EXPECT_EQ(dialogs.captions(), std::vector<std::string>{"ETK Load Start-Up Options"});
  EXPECT_TRUE(app.IsReady());
  EXPECT_EQ(frame.title, "Untitled.zvw");
  ASSERT_EQ(tools.made, std::vector<CString>{g_cCZarvCesysgenMakefileImport.str()});
  EXPECT_TRUE(Boxes().empty());
  // The start line is written by a posted message, so the output is read only after the queue has
  // run. The tool is not released, so no line about its end can follow.
  frame.RunPosted();
  EXPECT_EQ(frame.output, "Load ETK makefile started.\n") << frame.posted.size();
  EXPECT_NE(app.Database().GetDefault16x16ImageIndex(), -1);  // the database was created
}

// A missing build tree is not a failed start: InitInstance still returns true and the window
// stays, but the application is not ready, asks nothing and makes no tool. An unset variable and
// an empty one give the same message; a folder that does not exist is named in its own.
TEST_F(StartUpTest, WithoutABuildTreeStaysOpenNotReadyAndRunsNothing) {
  struct Case {
    const char* root;  // null: not set
    const char* inner;
  };
  const Case cases[] = {
      {nullptr, "The environment variable _WINCEROOT is not set."},
      {"", "The environment variable _WINCEROOT is not set."},
      {"W:\\NO\\SUCH", "The folder \"W:\\NO\\SUCH\" does not exist."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.root ? c.root : "unset");
    // Each case gets its own window, factory and application, so that readiness and the list of
    // made tools start from nothing.
    FakeMainWindow window;
    FakeToolFactory factory;
    CZarvApp other;
    other.SetToolFactory(&factory);
    if (c.root)
      setenv("_WINCEROOT", c.root, 1);
    else
      unsetenv("_WINCEROOT");
    // Boxes from the case before would otherwise be counted again, and the check below expects
    // exactly one.
    ui.shown.clear();
    ASSERT_TRUE(other.InitInstance({}, [&] { return &window; }));
    EXPECT_FALSE(other.IsReady());
    EXPECT_TRUE(factory.made.empty());
    EXPECT_TRUE(dialogs.captions().empty());
    ASSERT_EQ(Boxes().size(), 1u);
    EXPECT_EQ(Boxes()[0],
              std::string("Failed to locate WINCE directory. The error was: ") + c.inner +
                  " Zarv Workbench for Windows CE requires installation of the Windows CE Embedded Toolkit.");
    // The mask keeps only the icon bits of the message box style, so the buttons do not matter
    // here.
    EXPECT_EQ(ui.shown[0].second & 0xF0u, MB_ICONSTOP);
  }
}

// OK takes over both choices. Escape treats them differently: the second case clicks both
// controls, yet the dialog comes again while the full load is still used. In every case one load
// starts, so Escape does not cancel the load.
TEST_F(StartUpTest, TheLoadOptionsDialogDecidesTheLoadAndWhetherItComesAgain) {
  struct Case {
    const char* name;
    std::function<void(plat::gui::Dialog&)> script;
    bool showAgain;
    bool minimum;
  };
  const Case cases[] = {
      {"don't show again, OK",
       [](plat::gui::Dialog& d) {
         d.click(1023);
         d.click(plat::gui::win::IDOK);
       },
       false, true},
      {"full load, Escape",
       [](plat::gui::Dialog& d) {
         d.click(1023);
         d.click(1022);
         d.pressEscape();
       },
       true, false},
      {"full load, OK",
       [](plat::gui::Dialog& d) {
         d.click(1022);
         d.click(plat::gui::win::IDOK);
       },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeMainWindow window;
    FakeToolFactory factory;
    CZarvApp other;
    other.SetToolFactory(&factory);
    // The script has to be waiting before InitInstance, which does not return until the dialog has
    // ended.
    dialogs.next(c.script);
    ASSERT_TRUE(other.InitInstance({}, [&] { return &window; }));
    EXPECT_EQ(other.Settings().ShowEtkLoadOptionsDialog(), c.showAgain);
    EXPECT_EQ(other.Settings().PerformMinimumEtkLoad(), c.minimum);
    ASSERT_EQ(factory.made.size(), 1u);
    EXPECT_EQ(factory.made[0], c.minimum ? g_cCZarvCesysgenMakefileImport.str() : g_cCZarvEtkImport.str());
  }
}

TEST_F(StartUpTest, SettingsWithoutTheDialogStartTheFullLoadAndAreKeptInTheProfile) {
  // Written straight to the profile and not to the settings object, so the test also shows that
  // the start-up loads its settings from there before it decides on the dialog.
  app.Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  app.Settings().Profile().writeInt("Start Up", "Perform Minimum ETK Load", 0);
  ASSERT_TRUE(Start());
  EXPECT_TRUE(dialogs.captions().empty());
  EXPECT_EQ(tools.made, std::vector<CString>{g_cCZarvEtkImport.str()});
}

// The inner block ends the first application before the second one is made, so whatever the second
// one finds has come through the profile.
TEST_F(ZarvAppTest, TheProfileKeepsStartUpFontsAndRecentWorkspaces) {
  {
    CZarvApp app;
    app.Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 7);  // any non-zero is 1
    app.Settings().Profile().writeString("Views", "Tree View Font", "not property text");
    app.LoadSettings();
    EXPECT_TRUE(app.Settings().ShowEtkLoadOptionsDialog());
    // Nothing was written for this entry, so the value seen here is the default.
    EXPECT_TRUE(app.Settings().PerformMinimumEtkLoad());
    EXPECT_FALSE(app.IsTreeViewFontSet());
    EXPECT_FALSE(app.IsOutputViewFontSet());
    app.Settings().SetPerformMinimumEtkLoad(false);
    std::strcpy(app.GetOutputViewFont()->lfFaceName, "DejaVu Sans Mono");
    // A negative height asks for a character height and not a cell height, so the sign has to
    // survive saving and loading too.
    app.GetOutputViewFont()->lfHeight = -13;
    // Filling in the font is not enough: without this mark it counts as not set, and SaveSettings
    // would leave it out.
    app.SetOutputViewFontSet();
    app.Settings().RecentWorkspaceList().add("C:\\WORK\\A.zvw");
    app.Settings().RecentWorkspaceList().add("C:\\WORK\\B.zvw");
    app.SaveSettings();
    // A font that is not set is not written: the older text stays.
    EXPECT_EQ(app.Settings().Profile().getString("Views", "Tree View Font"), "not property text");
    // The list puts the newest entry first: A is added, then B, so B becomes File1 and A follows
    // it.
    EXPECT_EQ(app.Settings().Profile().getString("Recent Workspace List", "File1"), "C:\\WORK\\B.zvw");
    // The fallback of 9 is neither 0 nor 1, so a missing entry could not pass for a stored 0.
    EXPECT_EQ(app.Settings().Profile().getInt("Start Up", "Perform Minimum ETK Load", 9), 0);
  }
  CZarvApp again;
  again.LoadSettings();
  EXPECT_FALSE(again.Settings().PerformMinimumEtkLoad());
  ASSERT_TRUE(again.IsOutputViewFontSet());
  EXPECT_STREQ(again.GetOutputViewFont()->lfFaceName, "DejaVu Sans Mono");
  EXPECT_EQ(again.GetOutputViewFont()->lfHeight, -13);
  EXPECT_EQ(again.Settings().RecentWorkspaceList().entries(),
            (std::vector<std::string>{"C:\\WORK\\B.zvw", "C:\\WORK\\A.zvw"}));
}

TEST_F(ZarvAppTest, TheWebPageOpensOrSaysWhyNot) {
  plat::gui::ScriptedLauncher launcher;
  // Puts the scripted launcher in place for the rest of the test, so the command records its
  // address here and opens no browser.
  plat::gui::SeamScope scope(launcher);
  CZarvApp app;
  EXPECT_TRUE(app.runCommand(33500));
  ASSERT_EQ(launcher.urls().size(), 1u);
  EXPECT_TRUE(Boxes().empty());
  launcher.fail("No program opens web pages");
  app.runCommand(33500);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Failed to open " + launcher.urls()[0] + ". The error was: No program opens web pages.");
  // The whole style is compared, not just the icon bits: a plain box with OK and no icon, unlike
  // the start-up failure.
  EXPECT_EQ(ui.shown[0].second, MB_OK);
}

TEST(ZarvSelectionText, OnlyAValidSelectionWithinTheReadersBoundsIsRead) {
  // The shape that is accepted: an outer list of items, each item a list that holds an "Object
  // Properties" list with the class. Here there is one item, which is why a successful read gives
  // a count of 1.
  const CQuvProperty valid = List({List(
      {List({CQuvProperty("Class", CString("CZarvCeModule"))}, "Object Properties"), CQuvProperty("Process ID", 1u)})});
  CQuvProperty deep = List({CQuvProperty("Class", CString("CZarvCeModule"))}, "Object Properties");
  // Each pass wraps the value in one more list, so the class ends up 300 levels further down.
  for (int i = 0; i < 300; ++i) deep = List({deep}, "x");
  struct Case {
    const char* name;
    CString text;
    bool read;
  };
  const Case cases[] = {
      {"a selection", valid.ToXml(0), true},
      {"an item without object properties", List({List({CQuvProperty("Process ID", 1u)})}).ToXml(0), false},
      {"not a list", CQuvProperty("x", CString("y")).ToXml(0), false},
      {"nested deeper than the reader goes", List({List({deep})}).ToXml(0), false},
      {"no property text", "Hello from another program", false},
      {"nothing", "", false},
  };
  for (const Case& c : cases) {
    CQuvProperty selection;
    EXPECT_EQ(!ZarvReadSelectionText(c.text, selection).IsError(), c.read) << c.name;
    // A refused text must leave the selection empty, so a caller does not find half of a selection
    // in it.
    EXPECT_EQ(selection.GetCount(), c.read ? 1u : 0u) << c.name;
  }
}

// Switches may start with a slash or a dash. A print switch keeps the file that follows it. In the
// last case the unknown switch is passed over, the first file is opened and the second is ignored.
TEST(ZarvCommandLine, TheShellCommandFollowsTheArguments) {
  struct Case {
    std::vector<std::string> arguments;
    ZarvShellCommand command;
    const char* file;
  };
  const Case cases[] = {
      {{}, ZarvShellCommand::FileNew, ""},
      {{"C:\\W\\a.zvw"}, ZarvShellCommand::FileOpen, "C:\\W\\a.zvw"},
      {{"/dde"}, ZarvShellCommand::FileDDE, ""},
      {{"/Unregister"}, ZarvShellCommand::AppUnregister, ""},
      {{"-unregserver"}, ZarvShellCommand::AppUnregister, ""},
      {{"/p", "x.zvw"}, ZarvShellCommand::FilePrint, "x.zvw"},
      {{"/pt", "x.zvw"}, ZarvShellCommand::FilePrintTo, "x.zvw"},
      {{"/Embedding", "a.zvw", "b.zvw"}, ZarvShellCommand::FileOpen, "a.zvw"},
  };
  for (const Case& c : cases) {
    const ZarvCommandLineInfo info = ZarvParseCommandLine(c.arguments);
    EXPECT_EQ(info.command, c.command) << c.file;
    EXPECT_EQ(info.fileName, c.file);
  }
}

TEST(ZarvCommandLine, OnlyACompleteDdeOpenNamesAPath) {
  struct Case {
    const char* command;
    bool understood;
    const char* path;
  };
  const Case cases[] = {
      {"[open(\"C:\\W\\a.zvw\")]", true, "C:\\W\\a.zvw"},
      {"[open(\"C:\\W\\a.zvw", false, ""},   // no closing quote
      {"[open(\"\")]", false, ""},           // empty path
      {"[OPEN(\"C:\\a.zvw\")]", false, ""},  // the form is exact
      {"[print(\"C:\\a.zvw\")]", false, ""},
      {"", false, ""},
  };
  for (const Case& c : cases) {
    CString path;
    // The command must match to the last character, and after a refusal the path is still empty,
    // so a cut-off command cannot hand on part of a path.
    EXPECT_EQ(ZarvParseDdeOpen(c.command, path), c.understood) << c.command;
    EXPECT_EQ(path, c.path) << c.command;
  }
}

TEST_F(StartUpTest, OpeningWorkspacesFollowsTitleSavePassAndLoadOutcome) {
  app.Settings().SetShowEtkLoadOptionsDialog(false);
  app.Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  ASSERT_TRUE(Start());
  Finish(tools.last);
  // The start-up makes a save pass of its own, so the later counts are measured from here and not
  // from zero.
  const int passes = app.savePasses;

  app.OpenDocumentFile("C:\\W\\a.zvw");
  EXPECT_EQ(app.savePasses, passes + 1);
  // The title and the recent list change as soon as the load starts. The tool has not been
  // released yet, so neither waits for its result.
  EXPECT_EQ(frame.title, "C:\\W\\a.zvw");
  EXPECT_EQ(tools.paths, std::vector<CString>{"C:\\W\\a.zvw"});
  EXPECT_EQ(app.Settings().RecentWorkspaceList().entries().at(0), "C:\\W\\a.zvw");

  // The same title again: nothing at all.
  app.OpenDocumentFile("C:\\W\\a.zvw");
  EXPECT_EQ(app.savePasses, passes + 1);
  EXPECT_EQ(tools.paths.size(), 1u);

  // A load that fails leaves no title behind, so the same path can be opened again.
  Finish(tools.last, CQuvError(QUV_FAILURE, "Failed to open \"C:\\W\\a.zvw\"."));
  EXPECT_EQ(frame.title, "Untitled.zvw");
  app.OpenDocumentFile("C:\\W\\a.zvw");
  EXPECT_EQ(tools.paths.size(), 2u);
  Finish(tools.last);
  EXPECT_EQ(frame.title, "C:\\W\\a.zvw");

  // A cancelled save pass changes nothing; the empty path closes the workspace.
  app.saveResult = CQuvError(QUV_CANCELLED);
  app.OpenDocumentFile("");
  EXPECT_EQ(frame.title, "C:\\W\\a.zvw");
  app.saveResult = CQuvError();
  app.OpenDocumentFile("");
  EXPECT_EQ(frame.title, "Untitled.zvw");
}

TEST_F(StartUpTest, AForwardedOpenObeysTheOpenWorkspaceRuleAndIgnoresBadPaths) {
  app.Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  ASSERT_TRUE(Start());
  Finish(tools.last);
  // Setting the title is enough to make a workspace count as open, without running a load for it.
  frame.title = "C:\\W\\open.zvw";
  const std::size_t shows = std::count(frame.log.begin(), frame.log.end(), "show");

  for (const char* bad : {"[open(\"\")]", "[open(\"C:\\W\\x.zvw", "[close()]"}) {
    // A command that cannot be used is still answered with true; that it was ignored shows only in
    // the unchanged title and the missing load.
    EXPECT_TRUE(app.OnDDECommand(bad));
    EXPECT_EQ(frame.title, "C:\\W\\open.zvw") << bad;
  }
  EXPECT_TRUE(tools.paths.empty());

  // While a workspace loads, the command is disabled: a forwarded open is too.
  app.OnDDECommand("[open(\"C:\\W\\b.zvw\")]");
  ASSERT_EQ(tools.paths.size(), 1u);
  // Kept apart from the factory's own pointer, so that the right tool is ended below even if the
  // next command had made another.
  SteeredTool* loading = tools.last;
  app.OnDDECommand("[open(\"C:\\W\\c.zvw\")]");
  EXPECT_EQ(tools.paths.size(), 1u);
  EXPECT_EQ(frame.title, "C:\\W\\b.zvw");
  // The start has already logged one show, so only a higher count proves that a forwarded open
  // brings the window up again.
  EXPECT_GT(std::count(frame.log.begin(), frame.log.end(), "show"), static_cast<long>(shows));
  Finish(loading);
}

TEST_F(StartUpTest, TheRunnerReportsStartMessagesProgressAndTheEnd) {
  app.Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  ASSERT_TRUE(Start());
  Finish(tools.last);
  EXPECT_TRUE(app.IsMinimumEtkLoadComplete());
  EXPECT_EQ(frame.panes[kZarvEtkStatePane], "Min. complete");
  frame.output.clear();
  // Not cleared between the cases below, so the single beep checked at the end is the total for
  // all three.
  frame.beeps = 0;

  struct Case {
    const char* name;
    CQuvError result;
    // An aborted tool is not released, so its result is not used; the error text then comes from
    // the abort itself.
    bool abort;
    std::string lastLine;
    std::size_t boxes;
  };
  const Case cases[] = {
      {"success", CQuvError(), false, "Build completed.\n", 0},
      {"failure", CQuvError(QUV_FAILURE, "No project."), false, "Build reported the following error: No project.\n", 1},
      {"abort", CQuvError(), true, "Build reported the following error: The user aborted the import.\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frame.output.clear();
    frame.progress.clear();
    ui.shown.clear();
    // Lives outside the tool, so it can still be read when the tool is gone. The wait below ends
    // on it and not on the tool count.
    bool deleted = false;
    auto tool = std::make_unique<SteeredTool>(g_cCZarvBuildProject, "Build");
    SteeredTool* raw = tool.get();
    raw->messages = {"compiling a.c", "compiling b.c"};
    raw->percents = {0, 3, 10, 100};
    raw->deleted = &deleted;
    // StartTool takes the pointer by reference, because a tool that fails to start is left with
    // the caller. It therefore needs a variable of the base type.
    std::unique_ptr<CQuvTool> started = std::move(tool);
    ASSERT_FALSE(app.StartTool(started).IsError());
    EXPECT_EQ(app.FindRunningBuildOrClean(), raw);
    if (c.abort)
      app.AbortTool(raw);
    else
      raw->Release(c.result);
    ASSERT_TRUE(pwtest::waitUntil([&] {
      frame.RunPosted();
      return deleted;
    }));
    // The job had returned and its thread was joined before the object went.
    EXPECT_TRUE(raw == nullptr || deleted);
    EXPECT_EQ(frame.output, "Build started.\ncompiling a.c\ncompiling b.c\n" + c.lastLine);
    // The percents 0, 3, 10 and 100 yield only 10 and 100. The closing 0 is not among them: it
    // puts the bar back after the work.
    EXPECT_EQ(frame.progress, (std::vector<unsigned>{10, 100, 0}));  // 0 is no change, 3 under the step
    EXPECT_EQ(Boxes().size(), c.boxes);
    if (c.boxes) {
      EXPECT_EQ(Boxes()[0], "Build reported the following error: No project.");
      EXPECT_EQ(ui.shown[0].second & 0xF0u, MB_ICONEXCLAMATION);
    }
    EXPECT_EQ(app.Tools().RunningToolCount(), 0u);
  }
  EXPECT_EQ(frame.beeps, 1);
}

TEST_F(StartUpTest, ExitSaysWhichToolsItWaitsFor) {
  app.Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  ASSERT_TRUE(Start());
  ASSERT_TRUE(pwtest::waitUntil([&] {
    frame.RunPosted();
    return app.Tools().RunningToolCount() == 1;
  }));
  tools.last->Release(CQuvError());
  ASSERT_TRUE(pwtest::waitUntil([&] {
    frame.RunPosted();
    return app.Tools().RunningToolCount() == 0;
  }));
  std::unique_ptr<CQuvTool> gallery = std::make_unique<SteeredTool>(g_cCZarvLoadHttpGallery, "Load HTTP gallery");
  ASSERT_FALSE(app.StartTool(gallery).IsError());
  // False means not yet: the gallery load is still running, so the window may not close now.
  EXPECT_FALSE(app.SaveAllModified());
  ASSERT_TRUE(pwtest::waitUntil([&] {
    frame.RunPosted();
    return frame.output.find("Exit waits for the tools still running to stop: Load HTTP gallery\n") != CString::npos;
  })) << frame.output;
  // The test never releases this tool, so the count can fall to zero only because the exit aborted
  // it.
  ASSERT_TRUE(pwtest::waitUntil([&] {
    frame.RunPosted();
    return app.Tools().RunningToolCount() == 0;
  }));
  EXPECT_EQ(frame.closes, 1);
}

// A tool whose thread cannot be let run: nothing says it started, and it is not kept.
class UnstartableTool : public SteeredTool {
 public:
  UnstartableTool() : SteeredTool(g_cCZarvBuildProject, "Build") {}
  // The base start is not called, so no thread exists and there is nothing to wait for.
  CQuvError Start() override { return CQuvError(QUV_FAILURE, "The thread could not be resumed."); }
};

// A child's output as the runner reads it: pieces of up to 1023 bytes that end where they end.
class OutputTool : public SteeredTool {
 public:
  OutputTool() : SteeredTool(g_cCZarvBuildProject, "Build") {}
  // To be filled before the tool is started, since the tool's own job reads it.
  std::vector<CString> pieces;

 protected:
  CQuvError DoToolAction() override {
    for (const CString& piece : pieces) ReportOutput(piece);
    ReportMessage("a message of the tool");
    return {};
  }
};

TEST_F(StartUpTest, TheRunnerSaysStartedOnlyOnceTheToolRuns) {
  app.Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  ASSERT_TRUE(Start());
  Finish(tools.last);
  frame.output.clear();
  std::unique_ptr<CQuvTool> tool = std::make_unique<UnstartableTool>();
  const CQuvError error = app.StartTool(tool);
  EXPECT_TRUE(error.IsError());
  ASSERT_TRUE(tool) << "a tool that did not start comes back to the caller";
  EXPECT_EQ(app.Tools().RunningToolCount(), 0u);
  // Run although nothing is expected: a start line posted too early would appear only now.
  frame.RunPosted();
  EXPECT_EQ(frame.output, "");
}

TEST_F(StartUpTest, AChildsOutputShowsLineEndsOnlyWhereTheChildWroteThem) {
  app.Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  ASSERT_TRUE(Start());
  Finish(tools.last);
  frame.output.clear();
  auto made = std::make_unique<OutputTool>();
  // The cuts fall at the awkward places: inside a word, between the carriage return and the line
  // feed, and in a last line without an end. The pieces must join with nothing added. Only the
  // tool's message, which needs its own line, makes the runner end the open one.
  made->pieces = {"HUGE line 242181 of outp", "ut from the build\r", "\nthe next line\r\nand an open", " end"};
  std::unique_ptr<CQuvTool> tool = std::move(made);
  ASSERT_FALSE(app.StartTool(tool).IsError());
  ASSERT_TRUE(pwtest::waitUntil([&] {
    frame.RunPosted();
    return app.Tools().RunningToolCount() == 0;
  }));
  EXPECT_EQ(frame.output,
            "Build started.\nHUGE line 242181 of output from the build\r\nthe next line\r\nand an open end\n"
            "a message of the tool\nBuild completed.\n");
}

// The exit's questions, then its save pass, and only when that lets the exit go ahead the wait for
// the aborted tools, said in the output.
TEST_F(StartUpTest, ExitAsksPerRunningKindAbortsSavesAndOnlyThenWaitsForTheTools) {
  app.Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  ASSERT_TRUE(Start());
  // The start-up load is still running, so two kinds of tool are active and the exit has two
  // questions to ask, the build first.
  std::unique_ptr<CQuvTool> build = std::make_unique<SteeredTool>(g_cCZarvBuildProject, "Build");
  ASSERT_FALSE(app.StartTool(build).IsError());
  app.savePasses = 0;  // the start's own (opening the untitled workspace)
  app.toolsAtSave.clear();
  const CString waits = "Exit waits for the tools still running to stop";

  // No to the first question: nothing is aborted and the window stays.
  ui.answers = {IDNO};
  EXPECT_FALSE(app.SaveAllModified());
  EXPECT_EQ(Boxes(), std::vector<std::string>{"A build is is process. Cancel the build and exit?"});
  EXPECT_FALSE(app.IsClosing());
  EXPECT_EQ(app.savePasses, 0);

  // Yes to both, then the save pass is cancelled: the exit does not go ahead, and nothing says it
  // waits.
  ui.shown.clear();
  ui.answers = {IDYES, IDYES};
  app.saveResult = CQuvError(QUV_CANCELLED);
  EXPECT_FALSE(app.SaveAllModified());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"A build is is process. Cancel the build and exit?",
                                               "The ETK is being loaded. Cancel the load and exit?"}));
  EXPECT_EQ(app.savePasses, 1);
  EXPECT_FALSE(app.IsClosing());
  // The cancelled save pass stops the exit but does not take back the aborts, so both tools still
  // come to an end.
  ASSERT_TRUE(pwtest::waitUntil([&] {
    frame.RunPosted();
    return app.Tools().RunningToolCount() == 0;
  }));
  EXPECT_EQ(frame.output.find(waits), CString::npos) << frame.output;
  EXPECT_EQ(frame.closes, 0);
  EXPECT_NE(frame.output.find("Build reported the following error: The user aborted the import."), CString::npos);

  // With a tool running and a save pass that passes: the exit waits, says so, asks nothing more and
  // closes once the tool has ended.
  std::unique_ptr<CQuvTool> gallery = std::make_unique<SteeredTool>(g_cCZarvLoadHttpGallery, "Load HTTP gallery");
  ASSERT_FALSE(app.StartTool(gallery).IsError());
  ui.shown.clear();
  app.saveResult = CQuvError();
  EXPECT_FALSE(app.SaveAllModified());
  EXPECT_EQ(app.savePasses, 2);
  EXPECT_EQ(app.toolsAtSave.back(), 1u) << "the pass comes before the wait";
  EXPECT_TRUE(app.IsClosing());
  EXPECT_FALSE(app.SaveAllModified());  // asks nothing while waiting
  EXPECT_TRUE(Boxes().empty()) << "an abort is never shown in a box";
  ASSERT_TRUE(pwtest::waitUntil([&] {
    frame.RunPosted();
    return app.Tools().RunningToolCount() == 0;
  }));
  EXPECT_NE(frame.output.find(waits + ": Load HTTP gallery\n"), CString::npos) << frame.output;
  EXPECT_EQ(frame.closes, 1);
  // With the tools gone the same call now lets the window close, and it relies on the save pass
  // already made.
  EXPECT_TRUE(app.SaveAllModified());
  EXPECT_EQ(app.savePasses, 2) << "no second pass";
}

TEST_F(StartUpTest, TheClipboardIsReadOnlyAfterItChanged) {
  plat::gui::MemoryClipboard clipboard;
  plat::gui::SeamScope scope(clipboard);
  app.Settings().Profile().writeInt("Start Up", "Show ETK Load Options Dialog", 0);
  ASSERT_TRUE(Start());
  const CQuvProperty target =
      List({List({List({CQuvProperty("Class", CString("CZarvBibFile"))}, "Object Properties")})});
  // The first call reads the clipboard and the other four use what it found, so the count stays at
  // 1.
  for (int i = 0; i < 5; ++i) app.CanPaste(target);
  EXPECT_EQ(app.Selection().ClipboardReads(), 1u);
  clipboard.open(nullptr);
  clipboard.setText("something else");
  clipboard.close();
  // Marks what was read as out of date. Of the two calls that follow only the first reads again,
  // which makes 2 reads in all.
  app.Selection().ClipboardChanged();
  app.CanPaste(target);
  app.CanPaste(target);
  EXPECT_EQ(app.Selection().ClipboardReads(), 2u);
  Finish(tools.last);
}

}  // namespace
