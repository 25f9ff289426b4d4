// The actions with the real tools on a copy of the sample build tree: a project loads, an entry of
// its .bib file changes, the save pass writes the file through its writer, and the build runs the
// tree's BLDDEMO through the command interpreter, once passing and once failing.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "plat/gui/fakes.h"
#include "plat/gui/propsheet.h"
#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectReference.h"
#include "zarv10/ZarvActionTools.h"
#include "zarv10/ZarvCommandIds.h"
#include "zarv10/ZarvWindows.h"
#include "zarv10_session.h"
#include "zarv10_test_support.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvTools.h"

namespace {

class ActionsEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    copy = std::make_unique<ZarvSampleTreeCopy>(tmp.path());
    root = copy->root;
    if (rootAtStart)
      setenv("_WINCEROOT", root.c_str(), 1);
    else
      unsetenv("_WINCEROOT");
    QuvSetUserInterface(&ui);
    app.SetActionTools(&tools);
    if (factory) app.SetToolFactory(factory);
    ASSERT_TRUE(app.InitInstance({}, [this] { return &frame; }));
    ui.shown.clear();
    setenv("_WINCEROOT", root.c_str(), 1);
  }
  void TearDown() override {
    app.AbortAllTools();
    WaitForTools();
    app.DetachMainWindow();
    QuvSetUserInterface(nullptr);
    copy.reset();
  }
  bool WaitForTools() {
    return pwtest::waitUntil(
        [&] {
          frame.RunPosted();
          return app.Tools().RunningToolCount() == 0;
        },
        std::chrono::seconds(60));
  }
  CQuvProperty One(const CZarvName& className) {
    CQuvProperty criteria = List({CQuvProperty(g_cClassName, className.str())});
    CQuvProperty found;
    EXPECT_FALSE(app.Database().SelectObjects(criteria, found, false).IsError());
    EXPECT_EQ(found.GetCount(), 1u) << className;
    return found.GetProperty(0u);
  }
  static CQuvProperty Selected(const CQuvProperty& key) { return ZarvSessionSteps::Selected(key); }
  static std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  pwtest::TempDir tmp{"zarvactionse2e"};
  IZarvToolFactory* factory = nullptr;
  // Whether the build tree is known when the program starts (the kit's import needs it).
  bool rootAtStart = false;
  std::unique_ptr<ZarvSampleTreeCopy> copy;
  CString root;
  SaveAllUi ui;
  plat::gui::ScriptedDialogs dialogs;
  FakeMainWindow frame;
  CZarvActionTools tools;
  CZarvWorkbenchApp app;
};

TEST_F(ActionsEndToEndTest, ALoadedProjectIsEditedSavedThroughItsWriterAndBuilt) {
  std::unique_ptr<CQuvTool> load = tools.CreateLoadProject("SAMPLE", root);
  ASSERT_FALSE(app.StartTool(load).IsError());
  ASSERT_TRUE(WaitForTools());
  ASSERT_NE(frame.output.find("completed"), CString::npos) << frame.output;
  const CQuvProperty project = One(g_cCZarvProject);
  const CQuvProperty bib = One(g_cCZarvBibFile);

  // A new entry goes into the .bib file as the insert action makes it (its sheet answered OK).
  dialogs.nextSheet([](plat::gui::PropertySheet& sheet) { sheet.pressOK(); });
  ASSERT_FALSE(app.InsertObject(g_cCZarvBibFileFile, Selected(bib)).IsError());
  ASSERT_EQ(dialogs.captions().size(), 1u);
  // The workspace has no file yet: the save asks where it goes.
  plat::gui::ScriptedPrompts prompts;
  plat::gui::Prompts* previous = plat::gui::setPrompts(&prompts);
  prompts.chooseFile(std::vector<std::string>{root + "\\e2e.zvw"});
  const CQuvError saved = app.SaveModifiedFiles();
  plat::gui::setPrompts(previous);
  ASSERT_FALSE(saved.IsError()) << saved.GetErrorMsg() << (ui.shown.empty() ? std::string() : ui.shown.back().first);
  EXPECT_EQ(prompts.fileRequests().size(), 1u);
  EXPECT_NE(Read(tmp / "WINCE" / "e2e.zvw").find("SAMPLE"), std::string::npos);
  EXPECT_EQ(frame.title, root + "\\e2e.zvw");
  ASSERT_FALSE(ui.questions.empty());
  const std::string written = Read(tmp / "WINCE" / "PUBLIC" / "SAMPLE" / "OAK" / "FILES" / "PROJECT.BIB");
  EXPECT_NE(written.find("MyFile.ext"), std::string::npos) << written;
  EXPECT_NE(written.find("sample.exe"), std::string::npos) << written;
  CQuvProperty properties;
  CQuvObjectReference(bib).GetProperties(properties);
  EXPECT_EQ(properties.GetInt32(g_cModified), 0);

  // The build runs the tree's BLDDEMO; a failing build is reported as failed.
  for (const char* exitCode : {"0", "3"}) {
    setenv("BLDDEMO_EXITCODE", exitCode, 1);
    frame.output.clear();
    ASSERT_FALSE(app.BuildSelection(Selected(project)).IsError());
    ASSERT_TRUE(WaitForTools());
    const bool failed = std::string(exitCode) != "0";
    EXPECT_EQ(frame.output.find("reported the following error") != CString::npos, failed) << frame.output;
    EXPECT_EQ(frame.output.find("completed.") != CString::npos, !failed) << frame.output;
  }
  unsetenv("BLDDEMO_EXITCODE");
}

// The command lines of the interpreters this process started that still run.
std::vector<std::string> OurInterpreters() {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string pid, name, state;
    pid_t parent = 0;
    if (!(stat >> pid >> name >> state >> parent) || parent != ::getpid() || name != "(zarvcmd)") continue;
    std::ifstream cmdline(entry.path() / "cmdline", std::ios::binary);
    found.emplace_back(std::istreambuf_iterator<char>(cmdline), std::istreambuf_iterator<char>());
  }
  return found;
}

class ReadyEndToEndTest : public ActionsEndToEndTest {
 protected:
  ReadyEndToEndTest() { rootAtStart = true; }
};

// A project whose batch file never ends: Tools > Stop Tool is there while it loads, says what it
// stops, and ends the load and its interpreter.
TEST_F(ReadyEndToEndTest, StopToolEndsAProjectLoadWhoseBatchFileNeverEnds) {
  const std::filesystem::path hang = tmp / "WINCE" / "PUBLIC" / "HANG";
  std::filesystem::create_directories(hang);
  std::filesystem::copy_file(tmp / "WINCE" / "PUBLIC" / "SAMPLE" / "SAMPLE.zvp", hang / "HANG.zvp");
  // It leaves a mark once it runs. Only the load's second interpreter runs it: the first dumps
  // WINCE.BAT's environment with the file set aside, and a stop that lands there, or while that
  // dump is read, is a stop of another step of the load, told as that step's.
  std::ofstream(hang / "HANG.BAT") << "@echo off\r\necho running> \"%_PROJECTROOT%\\RUNNING\"\r\n:loop\r\ngoto loop\r\n";
  EXPECT_FALSE(app.Commands().IsCommandEnabled(ID_ZARV_STOP_TOOL));
  std::unique_ptr<CQuvTool> load = tools.CreateLoadProject("HANG", root);
  ASSERT_FALSE(app.StartTool(load).IsError());
  ASSERT_TRUE(pwtest::waitUntil([&] {
    frame.RunPosted();
    return frame.output.find("Load PROJECT.BAT started.") != CString::npos &&
           std::filesystem::exists(hang / "RUNNING") && OurInterpreters().size() == 1;
  })) << frame.output;
  EXPECT_TRUE(app.Commands().IsCommandEnabled(ID_ZARV_STOP_TOOL));
  ASSERT_TRUE(app.Commands().RunCommand(ID_ZARV_STOP_TOOL));
  ASSERT_TRUE(WaitForTools()) << frame.output;
  EXPECT_NE(frame.output.find("Stopping Load project.\n"), CString::npos) << frame.output;
  EXPECT_NE(frame.output.find("Load project reported the following error: User abort.\n"), CString::npos) << frame.output;
  EXPECT_EQ(frame.output.find("CMD.EXE"), CString::npos) << "a stop names no command line: " << frame.output;
  EXPECT_TRUE(OurInterpreters().empty());
  EXPECT_FALSE(app.Commands().IsCommandEnabled(ID_ZARV_STOP_TOOL));
}

// The build's output reaches the output as the tree's batch files wrote it: a line wider than a
// piece the runner reads (1023 bytes) stays one line, with no line ends between its pieces.
TEST_F(ActionsEndToEndTest, AWideLineOfTheBuildStaysOneLine) {
  const std::string wide = "HUGE line of output from the build " + std::string(3000, 'x') + " end";
  {
    std::ofstream batch(tmp / "WINCE" / "PUBLIC" / "SAMPLE" / "SAMPLE.BAT", std::ios::binary | std::ios::app);
    batch << "echo " << wide << "\r\n";
  }
  std::unique_ptr<CQuvTool> load = tools.CreateLoadProject("SAMPLE", root);
  ASSERT_FALSE(app.StartTool(load).IsError());
  ASSERT_TRUE(WaitForTools());
  frame.output.clear();
  ASSERT_FALSE(app.BuildSelection(Selected(One(g_cCZarvProject))).IsError());
  ASSERT_TRUE(WaitForTools());
  EXPECT_NE(frame.output.find("\n" + wide + "\r\n"), CString::npos) << frame.output.substr(0, 400);
  EXPECT_EQ(frame.output.find("\n\n"), CString::npos) << "no line end of its own after a piece";
  EXPECT_NE(frame.output.find("BLDDEMO: done"), CString::npos) << frame.output.substr(0, 400);
  EXPECT_NE(frame.output.find("\nProject build completed.\n"), CString::npos);
}

// The save before a build asks whether a file loses what its writer cannot write; No keeps the
// file and starts no build, and the output says so and why.
TEST_F(ActionsEndToEndTest, ABuildCancelledByTheSaveSaysSoInTheOutput) {
  std::unique_ptr<CQuvTool> load = tools.CreateLoadProject("SAMPLE", root);
  ASSERT_FALSE(app.StartTool(load).IsError());
  ASSERT_TRUE(WaitForTools());
  dialogs.nextSheet([](plat::gui::PropertySheet& sheet) { sheet.pressOK(); });
  ASSERT_FALSE(app.InsertObject(g_cCZarvBibFileFile, Selected(One(g_cCZarvBibFile))).IsError());
  const std::string before = Read(tmp / "WINCE" / "PUBLIC" / "SAMPLE" / "OAK" / "FILES" / "PROJECT.BIB");
  ui.answers = {IDNO};  // "Save the file anyway?"
  frame.output.clear();
  ASSERT_FALSE(app.BuildSelection(Selected(One(g_cCZarvProject))).IsError());
  ASSERT_TRUE(WaitForTools());
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_NE(ui.shown[0].first.find("Save the file anyway?"), CString::npos);
  EXPECT_EQ(frame.output, "Project build was not started. The file was not saved: \"" + root +
                              "\\PUBLIC\\SAMPLE\\OAK\\FILES\\PROJECT.BIB\".\n");
  EXPECT_EQ(Read(tmp / "WINCE" / "PUBLIC" / "SAMPLE" / "OAK" / "FILES" / "PROJECT.BIB"), before);
}

// A project whose platform the tree does not have: WINCE.BAT stops before it runs the project's
// batch file. The insert says so with WINCE.BAT's own words, and Save All after a variable was
// added asks before the file loses the lines it was never read from; No, the default, keeps it.
TEST_F(ActionsEndToEndTest, SaveAllAsksBeforeItReplacesTheBatchFileOfAProjectThatDidNotLoad) {
  namespace fs = std::filesystem;
  const fs::path project = tmp / "WINCE" / "PUBLIC" / "BADPLAT";
  fs::create_directories(project / "OAK" / "MISC");
  fs::copy_file(tmp / "WINCE" / "PUBLIC" / "SAMPLE" / "OAK" / "MISC" / "CESYSGEN.BAT", project / "OAK" / "MISC" / "CESYSGEN.BAT");
  pwtest::writeFile(project / "BADPLAT.zvp",
                    "<PropertyList>\n <String Name = \"CPU\" Value = \"I486\"/>\n <String Name = \"CPU Type\" Value = "
                    "\"X86\"/>\n <String Name = \"Platform\" Value = \"OLDBOARD\"/>\n</>\n");
  const std::string batch = "@echo off\r\nset IMGFLASH=1\r\nset BADPLAT_OPTION=keep me\r\n";
  pwtest::writeFile(project / "BADPLAT.BAT", batch);

  dialogs.next([](plat::gui::Dialog& d) {
    d.type(1001, "BADPLAT");
    d.click(IDOK);
  });
  ASSERT_TRUE(app.Commands().RunCommand(ID_ZARV_INSERT_PROJECT));
  ASSERT_TRUE(WaitForTools());
  const CString batchPath = root + "\\PUBLIC\\BADPLAT\\BADPLAT.BAT";
  const std::string said = "WINCE: no platform OLDBOARD in " + root + "\\PLATFORM.";
  ASSERT_EQ(ui.shown.size(), 1u) << frame.output;
  EXPECT_NE(ui.shown[0].first.find("Failed to load: \"" + batchPath + "\". The run of WINCE.BAT ended with the error level 1: " + said),
            CString::npos)
      << ui.shown[0].first;
  EXPECT_EQ(ui.shown[0].first.find("CMD.EXE"), CString::npos) << ui.shown[0].first;
  ui.shown.clear();

  // A variable of the user's own, then Save All: the workspace gets its file, the batch file asks.
  dialogs.nextSheet([](plat::gui::PropertySheet& sheet) { sheet.pressOK(); });
  ASSERT_FALSE(app.InsertObject(g_cCZarvEnvironmentVar, Selected(One(g_cCZarvProjectbatFile))).IsError());
  plat::gui::ScriptedPrompts prompts;
  plat::gui::Prompts* previous = plat::gui::setPrompts(&prompts);
  prompts.chooseFile(std::vector<std::string>{root + "\\badplat.zvw"});
  ui.answers = {IDNO};
  ASSERT_TRUE(app.Commands().RunCommand(ID_ZARV_SAVE_ALL));
  plat::gui::setPrompts(previous);
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].first.rfind("The workbench could not read the whole of \"" + batchPath + "\": ", 0), 0u)
      << ui.shown[0].first;
  EXPECT_NE(ui.shown[0].first.find(":\n    set IMGFLASH=1\n    set BADPLAT_OPTION=keep me\n"), CString::npos)
      << ui.shown[0].first;
  EXPECT_EQ(ui.shown[0].second & 0xF00u, 0x100u) << "No is the default";
  EXPECT_EQ(Read(project / "BADPLAT.BAT"), batch);
  CQuvProperty properties;
  CQuvObjectReference(One(g_cCZarvProjectbatFile)).GetProperties(properties);
  EXPECT_EQ(properties.GetInt32(g_cModified), 1) << "the new variable is still there to save";
}

// The tree becomes one the user cannot write (root, who may write anything, acts as nobody for
// it); the user's own files around it stay writable to the test.
class ReadOnlyTree {
 public:
  explicit ReadOnlyTree(const std::filesystem::path& top, const std::filesystem::path& project) : m_project(project) {
    namespace fs = std::filesystem;
    for (fs::path dir = project; ; dir = dir.parent_path()) {
      fs::permissions(dir, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
      if (dir == top || dir == dir.root_path()) break;
    }
    for (const auto& entry : fs::recursive_directory_iterator(project))
      fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0555) : fs::perms(0444));
    fs::permissions(project, fs::perms(0555));
    if (::geteuid() == 0) m_wasRoot = ::seteuid(65534) == 0;
  }
  ~ReadOnlyTree() {
    namespace fs = std::filesystem;
    if (m_wasRoot) (void)::seteuid(0);
    fs::permissions(m_project, fs::perms(0755));
    for (const auto& entry : fs::recursive_directory_iterator(m_project))
      fs::permissions(entry.path(), entry.is_directory() ? fs::perms(0755) : fs::perms(0644));
  }
  ReadOnlyTree(const ReadOnlyTree&) = delete;
  ReadOnlyTree& operator=(const ReadOnlyTree&) = delete;

 private:
  std::filesystem::path m_project;
  bool m_wasRoot = false;
};

// Exit with a modified file on a tree that cannot be written: the failed save names the project
// and the file, and the exit stops unless the user chooses to lose the change.
TEST_F(ActionsEndToEndTest, AFailedSaveAtExitKeepsTheProgramOpen) {
  std::unique_ptr<CQuvTool> load = tools.CreateLoadProject("SAMPLE", root);
  ASSERT_FALSE(app.StartTool(load).IsError());
  ASSERT_TRUE(WaitForTools());
  // The workspace has its file first, so that only the project's file is left to save.
  plat::gui::ScriptedPrompts prompts;
  plat::gui::Prompts* previous = plat::gui::setPrompts(&prompts);
  prompts.chooseFile(std::vector<std::string>{root + "\\e2e.zvw"});
  ASSERT_FALSE(app.SaveModifiedFiles().IsError());
  plat::gui::setPrompts(previous);
  dialogs.nextSheet([](plat::gui::PropertySheet& sheet) { sheet.pressOK(); });
  ASSERT_FALSE(app.InsertObject(g_cCZarvBibFileFile, Selected(One(g_cCZarvBibFile))).IsError());
  ui.shown.clear();
  const CString bib = root + "\\PUBLIC\\SAMPLE\\OAK\\FILES\\PROJECT.BIB";
  struct Case {
    int exitAnyway;
    bool closes;
  } cases[] = {{IDNO, false}, {IDYES, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.exitAnyway);
    ui.shown.clear();
    ui.answers = {IDYES, IDOK, c.exitAnyway};  // save anyway; the failure; exit anyway?
    bool closes = false;
    {
      ReadOnlyTree readOnly(tmp.path(), tmp / "WINCE" / "PUBLIC" / "SAMPLE");
      closes = app.SaveAllModified();
    }
    EXPECT_EQ(closes, c.closes);
    ASSERT_EQ(ui.shown.size(), 3u);
    EXPECT_EQ(ui.shown[1].first.rfind("Failed to save \"PROJECT.BIB\" of project \"SAMPLE\" to \"" + bib + "\". The error was: ", 0), 0u)
        << ui.shown[1].first;
    EXPECT_EQ(ui.shown[1].second & 0xF0u, MB_ICONSTOP);
    EXPECT_EQ(ui.shown[2].first, "Exit anyway and lose the change?");
    EXPECT_EQ(ui.shown[2].second & 0xF00u, 0x100u) << "No is the default";
    CQuvProperty properties;
    CQuvObjectReference(One(g_cCZarvBibFile)).GetProperties(properties);
    EXPECT_EQ(properties.GetInt32(g_cModified), 1) << "the change is still there";
  }
}

// The whole session of a user, on the real tools: the workbench starts with the full import of the
// kit, opens a workspace file, loads SAMPLE into it, edits an entry of its .bib file and a value
// of its .reg file through their sheets, inserts a module, checks the dependencies, builds and
// saves; the files it writes must be those kept beside this test, byte for byte, whether the
// build passes or fails.
class SessionEndToEndTest : public ActionsEndToEndTest, public ::testing::WithParamInterface<const char*> {
 protected:
  SessionEndToEndTest() {
    factory = &startTools;
    rootAtStart = true;
    // The start-up question: the full import, which the dependency check and the module list need.
    dialogs.next([](plat::gui::Dialog& d) {
      d.click(1022);
      d.click(IDOK);
    });
  }
  void SetUp() override {
    ActionsEndToEndTest::SetUp();
    ASSERT_TRUE(WaitForTools());
    ASSERT_TRUE(app.IsFullEtkLoadComplete()) << frame.output << (ui.shown.empty() ? "" : ui.shown.back().first);
  }
  CZarvToolFactory startTools;
  ZarvSessionSteps steps{app, dialogs, [this] { return WaitForTools(); }};
};

TEST_P(SessionEndToEndTest, ASessionWritesTheGoldenFilesWhetherTheBuildPassesOrFails) {
  const std::filesystem::path tree = tmp / "WINCE";
  // A workspace file as an earlier session left it: no project yet.
  std::filesystem::copy_file(pwtest::sourceDir() / "workbench" / "app" / "tests" / "golden" / "session-before.zvw",
                             tree / "session.zvw");
  ASSERT_NO_FATAL_FAILURE(steps.OpenWorkspace(root + "\\session.zvw"));
  EXPECT_EQ(frame.title, root + "\\session.zvw");
  ASSERT_NO_FATAL_FAILURE(steps.InsertSample());
  EXPECT_NE(frame.output.find("Load project completed."), CString::npos) << frame.output;
  ASSERT_NO_FATAL_FAILURE(steps.EditSampleEntry());
  ASSERT_NO_FATAL_FAILURE(steps.EditGreeting());
  ASSERT_NO_FATAL_FAILURE(steps.InsertFirstModule());
  // BROKEN is the one module of the kit that SAMPLE does not have yet.
  EXPECT_EQ(steps.listedModules, (std::vector<std::string>{"BROKEN", "COREDLL", "FILESYS", "GWES", "NK", "SHELLMOD", "WININET"}));
  EXPECT_EQ(dialogs.captions(),
            (std::vector<std::string>{"ETK Load Start-Up Options", "Insert Project into Workspace", ".BIB File Entry Properties",
                                      ".REG File Value Properties", "Insert CE Module"}));

  // The check looks at the database only: it saves nothing.
  ASSERT_NO_FATAL_FAILURE(steps.CheckDependencies());
  EXPECT_NE(frame.output.find("Check project dependencies completed."), CString::npos) << frame.output;
  EXPECT_TRUE(ui.questions.empty());
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].first.rfind("Based on the information in the ETK, SAMPLE is consistent.", 0), 0u) << ui.shown[0].first;
  ui.shown.clear();

  // The build saves what changed first: Yes to all, and the three files with what the workbench
  // does not write back (CESYSGEN.BAT's comment and conditional lines, the conditions of the
  // others) are written once the user accepts that it goes (the old files stay as .bak). Then
  // BLDDEMO runs with the saved module list.
  ui.answers = {IDYES, IDYES, IDYES};
  frame.output.clear();
  ASSERT_NO_FATAL_FAILURE(steps.Build(GetParam()));
  ASSERT_EQ(ui.questions.size(), 1u);
  EXPECT_EQ(ui.questions[0], "Save \"" + root + "\\PUBLIC\\SAMPLE\\OAK\\MISC\\CESYSGEN.BAT\"?");
  const bool failed = std::string(GetParam()) != "0";
  std::vector<std::string> expectedBoxes = {
      "These lines of \"" + root + "\\PUBLIC\\SAMPLE\\OAK\\MISC\\CESYSGEN.BAT\" are not written back",
      "The file \"" + root + "\\PUBLIC\\SAMPLE\\OAK\\FILES\\PROJECT.BIB\" holds content",
      "The file \"" + root + "\\PUBLIC\\SAMPLE\\OAK\\FILES\\PROJECT.REG\" holds content"};
  if (failed) expectedBoxes.push_back("Project build reported the following error");
  ASSERT_EQ(ui.shown.size(), expectedBoxes.size());
  for (std::size_t i = 0; i < expectedBoxes.size(); ++i)
    EXPECT_EQ(ui.shown[i].first.rfind(expectedBoxes[i], 0), 0u) << ui.shown[i].first;
  ui.shown.clear();
  EXPECT_NE(frame.output.find("BLDDEMO: modules  wininet broken shellmod filesys gwes nk coredll"), CString::npos)
      << frame.output;
  EXPECT_EQ(frame.output.find("Project build completed.") != CString::npos, !failed) << frame.output;
  EXPECT_EQ(frame.output.find("Project build reported the following error: Failed to build project. The error was: "
                              "exit code 3") != CString::npos,
            failed)
      << frame.output;

  // Save All: what is left is the workspace file.
  ASSERT_NO_FATAL_FAILURE(steps.SaveAll());
  EXPECT_TRUE(ui.shown.empty());
  ASSERT_EQ(ui.questions.size(), 2u);
  EXPECT_EQ(ui.questions[1], "Save \"" + root + "\\session.zvw\"?");

  const std::filesystem::path golden = pwtest::sourceDir() / "workbench" / "app" / "tests" / "golden";
  const std::filesystem::path sample = pwtest::sourceDir() / "workbench" / "sampletree" / "WINCE";
  struct Written {
    const char* path;
    const char* golden;
  };
  for (const Written& w : std::vector<Written>{{"PUBLIC/SAMPLE/OAK/FILES/PROJECT.BIB", "session-PROJECT.BIB"},
                                               {"PUBLIC/SAMPLE/OAK/FILES/PROJECT.REG", "session-PROJECT.REG"},
                                               {"PUBLIC/SAMPLE/OAK/MISC/CESYSGEN.BAT", "session-CESYSGEN.BAT"},
                                               {"session.zvw", "session.zvw"}}) {
    SCOPED_TRACE(w.path);
    const std::string written = Read(tree / w.path);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written, Read(golden / w.golden));
    // The file as it was stays beside it.
    const std::string before = std::string(w.path) == "session.zvw" ? Read(golden / "session-before.zvw") : Read(sample / w.path);
    EXPECT_EQ(Read(tree / (std::string(w.path) + ".bak")), before);
  }
  // What the session did not change is not written.
  for (const char* same : {"PUBLIC/SAMPLE/SAMPLE.zvp", "PUBLIC/SAMPLE/SAMPLE.BAT"}) EXPECT_EQ(Read(tree / same), Read(sample / same)) << same;
  EXPECT_FALSE(std::filesystem::exists(tree / "PUBLIC" / "SAMPLE" / "SAMPLE.zvp.bak"));

  for (const auto& box : ui.shown) ADD_FAILURE() << "box: " << box.first;
}

INSTANTIATE_TEST_SUITE_P(BuildExitCodes, SessionEndToEndTest, ::testing::Values("0", "3"));

}  // namespace
