// The workbench's actions without a display: the enabling rule of every application command, the
// project actions, paste and delete on every row of their tables, the save prompt's answers,
// inserting objects, and the New pages' checks.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectReference.h"
#include "plat/fs/drives.h"
#include "plat/gui/fakes.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvActionsDialogs.h"
#include "zarv10/ZarvCommandIds.h"
#include "zarv10/ZarvDialogs.h"
#include "zarv10_test_support.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvTools.h"

namespace {

using R = ZarvCommandRule;

// ---- the enabling rules

TEST(ZarvCommandRules, EveryApplicationCommandHasItsRule) {
  // The ids are written as plain numbers here, not as the constants of the ids header, so a
  // renumbered constant shows up as a failure instead of moving the table with it. The loop visits
  // only these rows: a new command is checked once it has a row of its own.
  const std::vector<std::pair<unsigned, R>> expected = {
      {33703, R::FileCommand},          {32788, R::FileCommand},        {32789, R::FileCommand},
      {32790, R::FileCommand},          {32791, R::FileCommand},        {32802, R::FileCommand},
      {32806, R::FileCommand},          {33150, R::FileCommand},        {33713, R::ActiveProjectCommand},
      {33714, R::ActiveProjectCommand}, {33716, R::ActiveProjectCommand}, {33206, R::AllProjectsCommand},
      {33210, R::AllProjectsCommand},   {33717, R::StopBuildClean},     {33711, R::SetActiveProject},
      {33305, R::EtkImport},            {33330, R::StopTool},           {33309, R::NotClosing},
      {33710, R::NotClosing},           {33313, R::Always},             {33500, R::Always},
  };
  for (const auto& [id, rule] : expected) EXPECT_EQ(ZarvCommandRuleOf(id), rule) << id;
}

TEST(ZarvCommandRules, EachRuleEnablesOnlyInItsStates) {
  // The idle state, with a workspace that has projects, one of them active, and the minimum load
  // done. The cases describe only what differs from it, and each one starts from a fresh copy, so
  // changes do not add up from row to row.
  ZarvCommandState base;
  base.ready = true;
  base.projectExists = true;
  base.activeProjectKnown = true;
  base.minimumEtkLoadComplete = true;
  struct Case {
    const char* change;
    // Turns the copied idle state into the state of the case; the change may set more than one
    // flag, as in "closing during a build".
    std::function<void(ZarvCommandState&)> apply;
    // File, SetActive, ActiveProject, AllProjects, StopBuildClean, EtkImport, StopTool, NotClosing
    std::array<bool, 8> enabled;
  };
  // Read a row against the column names above. For "a build runs" the file commands and Set Active
  // stay on, the build commands of the active project and of all projects go off, Stop Build turns
  // on, the import stays on, Stop Tool stays off, and NotClosing stays on. The rows with two
  // changes fix which one wins: closing beats a running build, load or gallery, while a build can
  // still be stopped when the program is not ready.
  const std::vector<Case> cases = {
      {"idle", [](ZarvCommandState&) {}, {true, true, true, true, false, true, false, true}},
      {"closing", [](ZarvCommandState& s) { s.closing = true; }, {false, false, false, false, false, false, false, false}},
      {"closing during a build", [](ZarvCommandState& s) { s.closing = s.buildOrCleanRuns = true; },
       {false, false, false, false, false, false, false, false}},
      {"not ready", [](ZarvCommandState& s) { s.ready = false; }, {false, false, false, false, false, false, false, true}},
      {"not ready during a build", [](ZarvCommandState& s) { s.ready = false, s.buildOrCleanRuns = true; },
       {false, false, false, false, true, false, false, true}},
      // A load answers Stop Tool: its batch files may never end.
      {"a load runs", [](ZarvCommandState& s) { s.loadRuns = true; }, {false, false, false, false, false, true, true, true}},
      {"a load runs while closing", [](ZarvCommandState& s) { s.loadRuns = s.closing = true; },
       {false, false, false, false, false, false, false, false}},
      {"a build runs", [](ZarvCommandState& s) { s.buildOrCleanRuns = true; },
       {true, true, false, false, true, true, false, true}},
      {"no project", [](ZarvCommandState& s) { s.projectExists = false, s.activeProjectKnown = false; },
       {true, false, false, false, false, true, false, true}},
      {"no active project", [](ZarvCommandState& s) { s.activeProjectKnown = false; },
       {true, true, false, true, false, true, false, true}},
      {"a full import runs", [](ZarvCommandState& s) { s.etkImportRuns = s.fullEtkImportRuns = true; },
       {true, true, true, true, false, false, true, true}},
      {"a full import before any minimum load",
       [](ZarvCommandState& s) { s.etkImportRuns = s.fullEtkImportRuns = true, s.minimumEtkLoadComplete = false; },
       {true, true, true, true, false, false, false, true}},
      {"the makefile import runs", [](ZarvCommandState& s) { s.etkImportRuns = true; },
       {true, true, true, true, false, false, false, true}},
      // A remote gallery that loads answers Stop Tool like the full import.
      {"a gallery loads", [](ZarvCommandState& s) { s.galleryLoadRuns = true; },
       {true, true, true, true, false, true, true, true}},
      {"a gallery loads while closing", [](ZarvCommandState& s) { s.galleryLoadRuns = s.closing = true; },
       {false, false, false, false, false, false, false, false}},
  };
  // The order must match the columns of Case::enabled, because the loop pairs the two by index. A
  // rule added here needs a column there, and the bound of 8 below has to grow with them.
  const R rules[] = {R::FileCommand,    R::SetActiveProject, R::ActiveProjectCommand, R::AllProjectsCommand,
                     R::StopBuildClean, R::EtkImport,        R::StopTool,             R::NotClosing};
  for (const Case& c : cases) {
    ZarvCommandState state = base;
    c.apply(state);
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(ZarvRuleEnables(rules[i], state), c.enabled[i]) << c.change << ", rule " << i;
    // Always has no column since its answer does not depend on the state: it has to hold even
    // while the program is closing.
    EXPECT_TRUE(ZarvRuleEnables(R::Always, state)) << c.change;
  }
}

// ---- the New pages' checks

TEST(ZarvNewPages, TheProjectNameMustBeOnePlainFolderName) {
  // An empty second text means the name is accepted. The blank, space and backslash cases have
  // messages of their own; the parent folder, a slash, a drive prefix and a wildcard share the
  // general one.
  const std::vector<std::pair<CString, CString>> cases = {
      {"MyProject", ""},
      {"", "The project name must not be blank."},
      {"My Project", "The project name must not contain any space characters."},
      {"My\\Project", "The project name must not contain any \"\\\" characters."},
      {"..", "The project name must be a plain folder name."},
      {"a/b", "The project name must be a plain folder name."},
      {"C:x", "The project name must be a plain folder name."},
      {"x*", "The project name must be a plain folder name."},
  };
  for (const auto& [name, refusal] : cases) EXPECT_EQ(ZarvCheckNewProjectName(name), refusal) << name;
}

TEST(ZarvNewPages, TheWorkspacePathTakesTheZvwExtensionInAnyCase) {
  struct Case {
    CString location, name;
    bool accepted;
    CString pathOrMessage;
  };
  // The separator is added only where the location lacks it: "W:\" gives "W:\My Workspace.zvw" and
  // "W:\work" gives "W:\work\ws.ZVW", each with a single backslash. A name without an extension
  // gets ".zvw"; one that has it in other letter case keeps it as typed, and a different extension
  // is refused, not replaced.
  const std::vector<Case> cases = {
      {"W:\\", "My Workspace", true, "W:\\My Workspace.zvw"},
      {"W:\\work", "ws.ZVW", true, "W:\\work\\ws.ZVW"},
      {"W:\\work", "ws.txt", false, "The workspace extension must be \".zvw\"."},
      {"W:\\work", "", false, "The workspace name must not be blank."},
      {"", "ws", false, "The workspace location must not be blank."},
  };
  for (const Case& c : cases) {
    CString path, message;
    EXPECT_EQ(ZarvMakeWorkspacePath(c.location, c.name, path, message), c.accepted) << c.name;
    // The function fills one of two outputs, the path on success and the message on refusal, so
    // the expected text is compared with the one that belongs to the result.
    EXPECT_EQ(c.accepted ? path : message, c.pathOrMessage) << c.name;
  }
}

// ---- the application with its actions

class FakeActionTools : public IZarvActionTools {
 public:
  // Records the class in made and the projects in lists. The other factories add to made but not
  // to lists, so equal indexes belong together only in tests that have made nothing but project
  // tools.
  std::unique_ptr<CQuvTool> CreateProjectTool(const CString& className, const CQuvProperty& projects) override {
    made.push_back(className);
    lists.push_back(projects);
    return std::make_unique<SteeredTool>(className, className);
  }
  std::unique_ptr<CQuvTool> CreateLoadProject(const CString& name, const CString& root) override {
    // Class, name and root are joined with single spaces, so one string comparison checks all
    // three, for example a load of "NEWONE" from "W:\".
    made.push_back(g_cCZarvLoadProject.str() + " " + name + " " + root);
    return std::make_unique<SteeredTool>(g_cCZarvLoadProject, "Load project");
  }
  std::unique_ptr<CQuvTool> CreateEtkImport(bool includeMakefile) override {
    made.push_back(includeMakefile ? "import with makefile" : "import without makefile");
    return std::make_unique<SteeredTool>(g_cCZarvEtkImport, "Load ETK");
  }
  std::unique_ptr<CQuvTool> CreateLoadHttpGallery(std::chrono::seconds pageTimeLimit) override {
    // Only the time limit is of interest. The null result gives the caller no tool to start, so a
    // test reads the limit straight after the command without having to end anything.
    galleryTimeLimits.push_back(pageTimeLimit);
    return nullptr;
  }
  // A class has a writer here unless it is the .DAT file class, which is what the test of the "no
  // writer" message relies on.
  bool HasWriter(const CString& className) override { return className != g_cCZarvDatFile.str(); }
  CQuvError WriteFile(const CString& className, CQuvProperty&, const CString& path) override {
    // The path is recorded before the failure is decided, so written also holds attempts that
    // failed. A test that goes on after a failed save has to clear it first. Nothing reaches the
    // disk from here.
    written.push_back(path);
    return path == failingPath ? CQuvError(QUV_FAILURE, "The disk is full.") : CQuvError();
  }
  std::vector<CString> made, written;
  std::vector<CQuvProperty> lists;
  std::vector<std::chrono::seconds> galleryTimeLimits;
  // Compared with the whole path. The default equals no path used in these tests, so writes
  // succeed until a test names the one that is to fail.
  CString failingPath = "never";
};

// The application with its sheets and dialogs replaced by records, so that the actions run through
// without a window. The rest of the behaviour is that of the base class.
class TestApp : public CZarvWorkbenchApp {
 public:
  CQuvError ShowObjectSheet(CQuvObjectReference&, bool readOnly) override {
    sheets.push_back(readOnly);
    // The default result is no error, which the insert action takes like an OK in the sheet.
    // Setting QUV_CANCELLED or a failure plays the other two endings.
    return sheetResult;
  }
  void ShowMultipleSelectionSheet() override { ++multipleSheets; }
  void RunInsertCeObjectDialog(const CString& className, const CString& project) override {
    dialogsRun.push_back(className + " " + project);
  }
  CQuvError SelectProjects(CQuvProperty& keys) override {
    // With the flag set, the query fails before the database is touched; otherwise the base class
    // runs the real one.
    if (projectQueryFails) return CQuvError(QUV_FAILURE, "The database is locked.");
    return CZarvWorkbenchApp::SelectProjects(keys);
  }
  bool projectQueryFails = false;
  bool AskSaveWorkspacePath(CString& path) override {
    ++saveAsAsked;
    path = saveAsPath;
    // An empty path plays a user who cancels the dialog. The count goes up in either case, so a
    // test can tell a cancelled question from one that was never asked.
    return !saveAsPath.empty();
  }
  std::vector<bool> sheets;
  CQuvError sheetResult;
  int multipleSheets = 0;
  std::vector<CString> dialogsRun;
  int saveAsAsked = 0;
  CString saveAsPath;
};

// The boxes, and the save question answered from a queue (then Cancel).
class QuestionUi : public ScriptedUi {
 public:
  CQuvError QuestionYesNoAll(const CString& question, const CString&) override {
    // The question is recorded before the queue is looked at, so an unexpected one still shows in
    // questions. With an empty queue it is answered by Cancel, which stops the action under test
    // instead of saving or discarding something unnoticed.
    questions.push_back(question);
    if (questionAnswers.empty()) return QUV_CANCELLED;
    const DWORD answer = questionAnswers.front();
    questionAnswers.pop_front();
    return answer;
  }
  std::deque<DWORD> questionAnswers;
  std::vector<CString> questions;
};

// Builds the properties of an object from its attributes and class name. Tests use it both to
// create objects and, with just the identifying attributes, as a key to look one up, as in
// Exists(Object(...)).
CQuvProperty Object(const CZarvName& className, std::initializer_list<CQuvProperty> attributes) {
  CQuvProperty properties = List(attributes);
  properties.AddProperty(CQuvProperty(g_cClassName, className.str()));
  return properties;
}

class ActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The settings file lies in the test's own temporary folder, so settings that a test writes do
    // not reach the user's real ones or the next test.
    setenv("PW_REGISTRY_USER", (dir / "user.ini").c_str(), 1);
    // A build tree root inherited from the shell would change the start state; most expectations
    // here are for a program that is not ready. ActionsOnTreeTest sets the variable again, but
    // after this start.
    unsetenv("_WINCEROOT");
    // Installed before InitInstance, so that boxes shown during the start go to the scripted
    // interface too. They are dropped below by clearing ui.shown, and the tests count from zero.
    QuvSetUserInterface(&ui);
    app.SetActionTools(&tools);
    // Without a build tree the program starts not ready, with its window and database.
    ASSERT_TRUE(app.InitInstance({}, [this] { return &frame; }));
    ui.shown.clear();
    workspace = CQuvProperty(g_cWorkspaceKey);
    alpha = Insert(Object(g_cCZarvProject, {CQuvProperty(g_cProjectName, CString("alpha")), CQuvProperty(g_cRepresentsFile, 1)}));
    beta = Insert(Object(g_cCZarvProject, {CQuvProperty(g_cProjectName, CString("beta")), CQuvProperty(g_cRepresentsFile, 1)}));
    Relate(workspace, g_cContainsRelationshipKey, alpha);
    Relate(workspace, g_cContainsRelationshipKey, beta);
    // This .BIB file has a real path in the temporary folder, so the delete tests can put a file
    // there and look for its backup. The other .BIB file has a path on W:, a drive this fixture
    // itself does not set up.
    bib = Insert(Object(g_cCZarvBibFile, {CQuvProperty(g_cPath, BibPath()), CQuvProperty(g_cRepresentsFile, 1)}));
    otherBib = Insert(Object(g_cCZarvBibFile, {CQuvProperty(g_cPath, CString("W:\\other.bib")), CQuvProperty(g_cRepresentsFile, 1)}));
    Relate(alpha, g_cContainsRelationshipKey, bib);
    Relate(beta, g_cContainsRelationshipKey, otherBib);
    entry = Insert(Object(g_cCZarvBibFileFile, {CQuvProperty(g_cSourceFile, BibPath()), CQuvProperty("Source Path", CString("x.dll")),
                                                CQuvProperty("Target", CString("x.dll"))}));
    Relate(bib, g_cContainsRelationshipKey, entry);
    // No relation ties the .REG file to a project or to the workspace. It therefore survives
    // ClearWorkspace, and the save pass over the workspace does not need to reckon with it.
    reg = Insert(Object(g_cCZarvRegFile, {CQuvProperty(g_cPath, CString("W:\\p.reg")), CQuvProperty(g_cRepresentsFile, 1)}));
    key = Insert(Object(g_cCZarvRegFileKey, {CQuvProperty(g_cPath, CString("HKEY_LOCAL_MACHINE\\A")), CQuvProperty(g_cSourceFile, CString("W:\\p.reg"))}));
    value = Insert(Object(g_cCZarvRegFileValue, {CQuvProperty(g_cPath, CString("HKEY_LOCAL_MACHINE\\A")), CQuvProperty(g_cSourceFile, CString("W:\\p.reg")),
                                                 CQuvProperty("Value Name", CString("v"))}));
    Relate(reg, g_cContainsRelationshipKey, key);
    Relate(key, g_cContainsRelationshipKey, value);
    modules = Insert(Object(g_cCZarvCeModules, {CQuvProperty(g_cProjectName, CString("alpha"))}));
    // Beta's collection is created but not related to beta; it carries only the project's name.
    // Pasting a module onto beta still has to find it.
    betaModules = Insert(Object(g_cCZarvCeModules, {CQuvProperty(g_cProjectName, CString("beta"))}));
    module = Insert(Object(g_cCZarvCeModule, {CQuvProperty(g_cName, CString("coredll"))}));
    Relate(alpha, g_cContainsRelationshipKey, modules);
    // Alpha refers to the module already and beta does not. The test of repeated references needs
    // exactly this difference.
    Relate(modules, g_cReferencesRelationshipKey, module);
    // The batch file belongs to beta and the variable to alpha, so a variable pasted onto the
    // batch file becomes a second object with the project name "beta", told apart from the first
    // by that name alone.
    batch = Insert(Object(g_cCZarvProjectbatFile, {CQuvProperty(g_cProjectName, CString("beta")), CQuvProperty(g_cPath, CString("W:\\beta.bat"))}));
    variable = Insert(Object(g_cCZarvEnvironmentVar, {CQuvProperty(g_cProjectName, CString("alpha")), CQuvProperty(g_cName, CString("V"))}));
    // Done after the inserts and relations, so that whatever flags those left are gone. From here
    // on a save question can only come from a file that the test itself marks as modified.
    for (const CQuvProperty* k : {&alpha, &beta, &bib, &otherBib, &reg, &key}) CQuvObjectReference(*k).SetModifiedFlag(false);
    CQuvObjectReference(workspace).SetModifiedFlag(false);
  }
  void TearDown() override {
    // The order matters: tools are aborted first, then the frame's posted calls are run until no
    // tool counts as running, and only then do the window and the user interface go away. Steered
    // tools do not end by themselves in many tests, so without the abort the wait would not be
    // met.
    app.AbortAllTools();
    pwtest::waitUntil([&] {
      frame.RunPosted();
      return app.Tools().RunningToolCount() == 0;
    });
    app.DetachMainWindow();
    QuvSetUserInterface(nullptr);
    unsetenv("PW_REGISTRY_USER");
  }
  CString BibPath() const { return (dir / "project.bib").string(); }
  // Returns the key that the database gives the new object; the tests pass these keys around, not
  // the properties. It uses EXPECT because ASSERT needs a function without a return value, so a
  // failed insert is reported and the test goes on.
  static CQuvProperty Insert(const CQuvProperty& properties) {
    CQuvObjectReference object;
    EXPECT_FALSE(object.Create(properties, false, false).IsError()) << properties.ToXml(0);
    return object.GetObjectKey();
  }
  static void Relate(const CQuvProperty& parent, const CQuvProperty& relationship, const CQuvProperty& child) {
    ASSERT_FALSE(CQuvObjectReference(parent).AddChild(child, relationship).IsError());
  }
  // Reads the object from the database at every call, so expectations see the stored state and not
  // an earlier copy.
  static CQuvProperty Props(const CQuvProperty& k) {
    CQuvProperty properties;
    CQuvObjectReference(k).GetProperties(properties);
    return properties;
  }
  // A selection item as the tree builds it.
  static CQuvProperty Item(const CQuvProperty& object, const CQuvProperty* parent = nullptr,
                           const CQuvProperty* relationship = nullptr, int readOnly = 0, unsigned pid = 0) {
    // A pid of 0 stands for this process. The delete test passes another number to play an item
    // dragged or copied from a second running program.
    CQuvProperty item = List({CQuvProperty(g_cIsReadOnly, readOnly),
                              CQuvProperty(g_cProcessID, pid ? pid : static_cast<unsigned>(getpid()))});
    // The properties are a snapshot taken when the item is built: a flag or path changed
    // afterwards is not in it. They are renamed because the actions look for the object under this
    // name within the item.
    CQuvProperty properties = Props(object);
    properties.SetName(g_cObjectProperties);
    item.AddProperty(properties);
    // Parent and relationship are left out for a root item, and the delete query answers
    // differently without them. Each is copied before renaming so the caller's key keeps its name.
    if (parent) {
      CQuvProperty p(*parent);
      p.SetName(g_cParentObjectKey);
      item.AddProperty(p);
    }
    if (relationship) {
      CQuvProperty r(*relationship);
      r.SetName(g_cRelationshipObjectKey);
      item.AddProperty(r);
    }
    return item;
  }
  static CQuvProperty Selection(std::initializer_list<CQuvProperty> items) {
    CQuvProperty selection = List({});
    for (const CQuvProperty& item : items) selection.AddProperty(item);
    return selection;
  }
  static bool Exists(const CQuvProperty& k) { return CQuvObjectReference(k).ObjectExists(); }
  static bool IsModified(const CQuvProperty& k) { return Props(k).GetInt32(g_cModified) == 1; }
  // The texts of the shown boxes, oldest first. The second half of each recorded pair holds the
  // box style, which one test reads directly.
  std::vector<std::string> Boxes() const {
    std::vector<std::string> texts;
    for (const auto& box : ui.shown) texts.push_back(box.first);
    return texts;
  }

  // Members are destroyed in reverse order, so the declarations matter: the application goes
  // before the tools, frame and interfaces it points to, and the folder, declared first, is
  // removed last.
  pwtest::TempDir dir{"zarvactions"};
  QuestionUi ui;
  plat::gui::ScriptedDialogs dialogs;
  FakeMainWindow frame;
  FakeActionTools tools;
  TestApp app;
  CQuvProperty workspace, alpha, beta, bib, otherBib, entry, reg, key, value, modules, betaModules, module, batch, variable;
};

TEST_F(ActionsTest, ProjectQueriesAnswerOnlyForSelectionsOfProjects) {
  // An item whose object has a name but no class. It is a different case from an item with no
  // object at all, though both must end as a failure and not as a plain "no".
  const CQuvProperty noClass = List({CQuvProperty(g_cObjectProperties, CQuvProperty("Name", CString("x")))});
  struct Case {
    const char* what;
    CQuvProperty selection;
    DWORD build, setActive;
  };
  // Two expectations per selection: build covers the four project queries, which take one or more
  // projects, and setActive needs exactly one. Two projects therefore give yes for the first and
  // skipped for the second. One foreign object among the projects is enough to skip both.
  const std::vector<Case> cases = {
      {"nothing", Selection({}), QUV_SKIPPED, QUV_SKIPPED},
      {"one project", Selection({Item(alpha)}), QUV_ANSWER_YES, QUV_ANSWER_YES},
      {"two projects", Selection({Item(alpha), Item(beta)}), QUV_ANSWER_YES, QUV_SKIPPED},
      {"a project and a .BIB file", Selection({Item(alpha), Item(bib)}), QUV_SKIPPED, QUV_SKIPPED},
      {"one .BIB file", Selection({Item(bib)}), QUV_SKIPPED, QUV_SKIPPED},
      {"an object without class", Selection({noClass}), QUV_FAILURE, QUV_FAILURE},
      {"an item without object", Selection({List({CQuvProperty("x", 1)})}), QUV_FAILURE, QUV_FAILURE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app.CanBuildSelection(c.selection).GetErrorCode(), c.build) << c.what;
    // The true asks for the answer only. The checks after the loop confirm it: even for the
    // selections answered with yes, no tool was made and no box shown.
    EXPECT_EQ(app.CleanSelection(c.selection, true).GetErrorCode(), c.build) << c.what;
    EXPECT_EQ(app.CanOpenConsoleSelection(c.selection).GetErrorCode(), c.build) << c.what;
    EXPECT_EQ(app.CheckDependenciesSelection(c.selection, true).GetErrorCode(), c.build) << c.what;
    EXPECT_EQ(app.CanSetActiveProject(c.selection).GetErrorCode(), c.setActive) << c.what;
  }
  EXPECT_TRUE(tools.made.empty());
  EXPECT_TRUE(ui.shown.empty());
}

TEST_F(ActionsTest, BuildAsksAboutEachProjectsFilesThenStartsOneToolForAll) {
  CQuvObjectReference(bib).SetModifiedFlag(true);
  CQuvObjectReference(otherBib).SetModifiedFlag(true);
  frame.output = "old";
  // One answer per modified file, in the order of the selected projects. Yes for alpha's file and
  // No for beta's lets the build go ahead with a single file written.
  ui.questionAnswers = {QUV_ANSWER_YES, QUV_ANSWER_NO};
  ASSERT_FALSE(app.BuildSelection(Selection({Item(alpha), Item(beta)})).IsError());
  EXPECT_EQ(ui.questions, (std::vector<CString>{"Save \"" + BibPath() + "\"?", "Save \"W:\\other.bib\"?"}));
  EXPECT_EQ(tools.written, (std::vector<CString>{BibPath()}));
  // One tool gets both projects, in the order of the selection, instead of one tool for each.
  ASSERT_EQ(tools.made, (std::vector<CString>{g_cCZarvBuildProject}));
  ASSERT_EQ(tools.lists[0].GetCount(), 2u);
  EXPECT_EQ(tools.lists[0].GetPropertyPointer(0u)->GetString(g_cProjectName), "alpha");
  EXPECT_EQ(tools.lists[0].GetPropertyPointer(1u)->GetString(g_cProjectName), "beta");
  EXPECT_EQ(frame.output.find("old"), CString::npos);
  // The steered tool has not been released, so the build still counts as running; TearDown ends
  // it.
  EXPECT_TRUE(app.FindRunningBuild());
}

TEST_F(ActionsTest, CancelInTheSecondProjectsPromptStartsNothingAndKeepsTheFirstSaved) {
  CQuvObjectReference(bib).SetModifiedFlag(true);
  CQuvObjectReference(otherBib).SetModifiedFlag(true);
  // The first file is written before the second question is put, and the later Cancel does not
  // undo that. Cancel is the user's choice, so the action reports no error although it started
  // nothing.
  ui.questionAnswers = {QUV_ANSWER_YES, QUV_CANCELLED};
  EXPECT_FALSE(app.BuildSelection(Selection({Item(alpha), Item(beta)})).IsError());
  EXPECT_TRUE(tools.made.empty());
  EXPECT_FALSE(IsModified(bib));
  EXPECT_TRUE(IsModified(otherBib));
}

TEST_F(ActionsTest, CleanNeverAsksAndClearsTheOutputConsoleAsksAndKeepsIt) {
  // The modified file is what gives the missing question its meaning: a build of the same project
  // would ask about it.
  CQuvObjectReference(bib).SetModifiedFlag(true);
  frame.output = "old";
  ASSERT_FALSE(app.CleanSelection(Selection({Item(alpha)})).IsError());
  EXPECT_TRUE(ui.questions.empty());
  EXPECT_EQ(frame.output.find("old"), CString::npos);
  frame.output = "kept";
  // No is enough to go on: the console opens with the file unsaved, and unlike the clean it leaves
  // the earlier output standing.
  ui.questionAnswers = {QUV_ANSWER_NO};
  ASSERT_FALSE(app.OpenConsoleSelection(Selection({Item(alpha)})).IsError());
  EXPECT_EQ(ui.questions.size(), 1u);
  EXPECT_NE(frame.output.find("kept"), CString::npos);
  EXPECT_EQ(tools.made, (std::vector<CString>{g_cCZarvBuildCleanProject, g_cCZarvCreateProjectConsole}));
}

TEST_F(ActionsTest, TheRemoteGalleryTakesThePageTimeLimitOfTheProfile) {
  using std::chrono::seconds;
  struct Case {
    const char* name;
    std::optional<int> setting;
    seconds limit;
  };
  // The rows share one application and depend on their order. The first leaves the setting out and
  // gets 60 seconds, the second stores 5, and the third stores 0, which is not taken as a limit,
  // so the 5 of the row before stays in force and not the 60.
  const std::vector<Case> cases = {
      {"not set", std::nullopt, seconds(60)},
      {"a limit of its own", 5, seconds(5)},
      {"a limit that is none keeps the one there was", 0, seconds(5)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.setting) app.Settings().Profile().writeInt("Remote Gallery", "Page Time Limit", *c.setting);
    // The limit is taken over when the settings are loaded, so writing to the profile needs this
    // call before the command runs.
    app.LoadSettings();
    app.Commands().RunCommand(ID_ZARV_HTTP_GALLERY);
    ASSERT_FALSE(tools.galleryTimeLimits.empty());
    // Each pass adds one limit, so the last one belongs to this row.
    EXPECT_EQ(tools.galleryTimeLimits.back(), c.limit);
  }
}

TEST_F(ActionsTest, TheDependencyCheckWaitsForTheFullLoadAndNeverAsksToSave) {
  // A modified file that a build would ask about; the empty questions list below shows that the
  // check does not.
  CQuvObjectReference(bib).SetModifiedFlag(true);
  // This call ends with the box alone: no tool is made, and the caller sees no error because the
  // user has been told already.
  EXPECT_FALSE(app.CheckDependenciesSelection(Selection({Item(alpha)})).IsError());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "A full ETK load must be performed for the dependency check results to be useful."}));
  EXPECT_TRUE(tools.made.empty());
  ASSERT_FALSE(app.CheckDependenciesSelection(Selection({Item(alpha), Item(beta)}), false).IsError());
  EXPECT_TRUE(ui.questions.empty());
  ASSERT_EQ(tools.made, (std::vector<CString>{g_cCZarvCheckProjectDependencies}));
  EXPECT_EQ(tools.lists[0].GetCount(), 2u);
}

TEST_F(ActionsTest, PropertiesOpenOneSheetOrTheMultipleSelectionSheet) {
  ASSERT_EQ(app.CanShowSelectionProperties(Selection({Item(bib), Item(alpha)})).GetErrorCode(), QUV_ANSWER_YES);
  app.ShowSelectionProperties(Selection({Item(bib), Item(alpha)}), false);
  EXPECT_EQ(app.multipleSheets, 1);
  // A sheet that fails to open is not passed on as an error of the action. The single entry in
  // sheets also shows that the selection of two objects above did not open a sheet of its own, and
  // its value that the read-only flag is handed through.
  app.sheetResult = CQuvError(QUV_FAILURE, "no sheet");
  EXPECT_FALSE(app.ShowSelectionProperties(Selection({Item(bib)}), true).IsError());
  EXPECT_EQ(app.sheets, (std::vector<bool>{true}));
}

// ---- paste and delete

TEST_F(ActionsTest, PasteFollowsItsTableRowByRow) {
  struct Case {
    const char* what;
    CQuvProperty pasted, target;
    DWORD query, perform;
    std::function<bool()> effect;
  };
  const CQuvProperty betaModulesKey = betaModules;
  // The query and the paste are checked separately, since they may differ. The query goes by the
  // classes of the pasted object and the target, so an entry pasted into the file it is already in
  // is still answered with yes and only the paste returns another code. A pair that the query
  // skips can still paste without an error, as a variable onto a .BIB file does, and has no
  // effect. The rows share one database, so what one row creates is there for the next.
  const std::vector<Case> cases = {
      {"variable onto a project batch file", Item(variable), Item(batch), QUV_ANSWER_YES, QUV_SUCCESS,
       [&] { return Exists(Object(g_cCZarvEnvironmentVar, {CQuvProperty(g_cName, CString("V")), CQuvProperty(g_cProjectName, CString("beta"))})); }},
      {"variable onto a .BIB file", Item(variable), Item(bib), QUV_SKIPPED, QUV_SUCCESS, [] { return true; }},
      {"module onto a project", Item(module), Item(beta), QUV_ANSWER_YES, QUV_SUCCESS,
       [&] {
         CQuvProperty children;
         // Looks in beta's module collection, not in beta itself: the paste onto a project has to
         // pass the module on to the collection with the same project name.
         CQuvObjectReference(betaModulesKey).GetChildObjects(g_cReferencesRelationshipKey, children);
         return children.GetCount() == 1;
       }},
      {"module onto a .BIB file", Item(module), Item(bib), QUV_SKIPPED, QUV_SUCCESS, [] { return true; }},
      {"entry into its own file", Item(entry), Item(bib), QUV_ANSWER_YES, 8, [] { return true; }},
      {"entry into another file", Item(entry), Item(otherBib), QUV_ANSWER_YES, QUV_SUCCESS,
       [&] { return Exists(Object(g_cCZarvBibFileFile, {CQuvProperty("Source Path", CString("x.dll")), CQuvProperty(g_cSourceFile, CString("W:\\other.bib"))})); }},
      {"key into a .REG file", Item(key), Item(reg), QUV_ANSWER_YES, 8, [] { return true; }},
      {"value onto a key", Item(value), Item(key), QUV_ANSWER_YES, 8, [] { return true; }},
      {"value onto a .REG file", Item(value), Item(reg), QUV_SKIPPED, QUV_SUCCESS, [] { return true; }},
      {"a project anywhere", Item(alpha), Item(beta), QUV_SKIPPED, QUV_FAILURE, [] { return true; }},
  };
  for (const Case& c : cases) {
    const CQuvProperty pasted = Selection({c.pasted}), target = Selection({c.target});
    EXPECT_EQ(app.CanPasteSelection(pasted, target).GetErrorCode(), c.query) << c.what;
    bool made = false;
    EXPECT_EQ(app.PasteSelection(pasted, target, made).GetErrorCode(), c.perform) << c.what;
    EXPECT_TRUE(c.effect()) << c.what;
  }
  // Two targets: the query says no and the paste fails.
  EXPECT_EQ(app.CanPasteSelection(Selection({Item(entry)}), Selection({Item(bib), Item(otherBib)})).GetErrorCode(), QUV_SKIPPED);
  // The flag starts as true, but the result alone counts here: the paste reports an error for two
  // targets, where the query gave a quiet no.
  bool made = true;
  EXPECT_TRUE(app.PasteSelection(Selection({Item(entry)}), Selection({Item(bib), Item(otherBib)}), made).IsError());
}

TEST_F(ActionsTest, ACopyThatExistsAlreadySaysSoInItsRowsWords) {
  bool made = false;
  ASSERT_FALSE(app.PasteSelection(Selection({Item(variable)}), Selection({Item(batch)}), made).IsError());
  // The single-item form returns the refusal as an error value, so the wording can be read without
  // a box. The text comes from the table row, here the one for variables on a batch file.
  const CQuvError again = app.PasteSelectionItem(Item(variable), Item(batch), false, &made);
  EXPECT_EQ(again.GetErrorCode(), QUV_ALREADY_EXISTS);
  EXPECT_EQ(CString(again.GetErrorMsg()), "A similar environment variable already exists in this PROJECT.BAT file.");
}

TEST_F(ActionsTest, AReferenceThatExistsAlreadyIsNothingNew) {
  // Starts as true so that the false below proves the paste has set it. Alpha's collection refers
  // to the module from SetUp, so nothing is added and that is no error; beta's does not yet, so
  // the second paste reports a new one.
  bool made = true;
  EXPECT_FALSE(app.PasteSelection(Selection({Item(module)}), Selection({Item(alpha)}), made).IsError());
  EXPECT_FALSE(made);
  EXPECT_FALSE(app.PasteSelection(Selection({Item(module)}), Selection({Item(beta)}), made).IsError());
  EXPECT_TRUE(made);
}

TEST_F(ActionsTest, DeleteFollowsItsTableRowByRow) {
  const CQuvProperty contains = g_cContainsRelationshipKey, references = g_cReferencesRelationshipKey;
  // The file has to exist on disk, because deleting its object later must leave a backup beside it
  // and remove the original.
  std::ofstream(BibPath()) << "MODULES\n";
  struct Case {
    const char* what;
    CQuvProperty item;
    DWORD query;
  };
  // The same module gives yes under its collection and skipped directly under the project, so the
  // answer depends on parent and relationship and not on the class alone. The read-only and
  // foreign process rows repeat an entry that is otherwise deletable, which leaves that one
  // property as the cause.
  const std::vector<Case> cases = {
      {"a root item", Item(alpha), QUV_SKIPPED},
      {"from a read-only view", Item(entry, &bib, &contains, 1), QUV_SKIPPED},
      {"from another process", Item(entry, &bib, &contains, 0, static_cast<unsigned>(getpid()) + 1), QUV_SKIPPED},
      {"an entry", Item(entry, &bib, &contains), QUV_ANSWER_YES},
      {"a module of a project", Item(module, &modules, &references), QUV_ANSWER_YES},
      {"a module under a project", Item(module, &alpha, &contains), QUV_SKIPPED},
      {"a .BIB file", Item(bib, &alpha, &contains), QUV_ANSWER_YES},
      {"a project", Item(alpha, &workspace, &contains), QUV_ANSWER_YES},
      {"a collection", Item(modules, &alpha, &contains), QUV_SKIPPED},
  };
  // These are queries only; the deletions below need the objects that the rows describe to be
  // still there.
  for (const Case& c : cases) EXPECT_EQ(app.CanDeleteSelection(Selection({c.item})).GetErrorCode(), c.query) << c.what;
  // Cut takes the object away from its place, so it is refused in a read-only view just as delete
  // is.
  EXPECT_EQ(app.CanCutSelection(Selection({Item(entry, &bib, &contains, 1)})).GetErrorCode(), QUV_SKIPPED);

  // A .REG key goes with its values; a module only leaves the collection.
  ASSERT_FALSE(app.DeleteSelection(Selection({Item(key, &reg, &contains), Item(module, &modules, &references)})).IsError());
  EXPECT_FALSE(Exists(key));
  EXPECT_FALSE(Exists(value));
  EXPECT_TRUE(Exists(module));
  CQuvProperty children;
  CQuvObjectReference(modules).GetChildObjects(g_cReferencesRelationshipKey, children);
  EXPECT_EQ(children.GetCount(), 0u);

  // No keeps the .BIB file and goes on with the next item; Yes backs it up and deletes it.
  ui.answers = {IDNO};
  // One box answer for two items: only the .BIB file asks. If No ended the whole action, the
  // variable after it would still exist.
  ASSERT_FALSE(app.DeleteSelection(Selection({Item(bib, &alpha, &contains), Item(variable, &alpha, &contains)})).IsError());
  EXPECT_TRUE(Exists(bib));
  EXPECT_FALSE(Exists(variable));
  ui.answers = {IDYES};
  ASSERT_FALSE(app.DeleteSelection(Selection({Item(bib, &alpha, &contains)})).IsError());
  EXPECT_FALSE(Exists(bib));
  // The entry was not selected; it goes because the file that contains it goes.
  EXPECT_FALSE(Exists(entry));
  EXPECT_FALSE(std::filesystem::exists(BibPath()));
  EXPECT_TRUE(std::filesystem::exists(BibPath() + ".bak"));
  EXPECT_NE(Boxes().back().find("from this project and delete from disk?"), std::string::npos) << Boxes().back();
}

TEST_F(ActionsTest, RemovingAProjectAsksThenOffersItsFilesAndKeepsThemOnDisk) {
  const CQuvProperty contains = g_cContainsRelationshipKey;
  CQuvObjectReference(bib).SetModifiedFlag(true);
  ui.answers = {IDYES};
  // Two steps guard the removal: the box, answered with Yes, and then the save question for the
  // project's modified file. Cancel in the second keeps the project although the first was
  // confirmed, and the action still reports no error.
  ui.questionAnswers = {QUV_CANCELLED};
  ASSERT_FALSE(app.DeleteSelection(Selection({Item(alpha, &workspace, &contains)})).IsError());
  EXPECT_TRUE(Exists(alpha));
  ui.answers = {IDYES};
  // The file is still marked as modified after the cancelled attempt, so it is offered again. No
  // drops its changes and lets the removal finish, which also takes the file's object out of the
  // database.
  ui.questionAnswers = {QUV_ANSWER_NO};
  ASSERT_FALSE(app.DeleteSelection(Selection({Item(alpha, &workspace, &contains)})).IsError());
  EXPECT_FALSE(Exists(alpha));
  EXPECT_FALSE(Exists(bib));
  EXPECT_NE(Boxes().back().find("from this workspace? (Project will not be deleted from disk)"), std::string::npos);
}

// ---- saving

TEST_F(ActionsTest, TheSavePromptFollowsTheAnswers) {
  struct Case {
    const char* what;
    std::deque<DWORD> answers;
    DWORD result;
    std::size_t questions;
    std::set<CString> saved;
  };
  const CString p1 = BibPath(), p2 = "W:\\other.bib", p3 = "W:\\p.reg";
  // The questions come in list order, p1, p2, p3, and stop as soon as an answer covers the rest.
  // "No to all second" asks twice: p1 is written, and the second answer settles p2 and p3 without
  // a third question. Cancel keeps what has been written so far. A question that could not be put
  // counts as Cancel, so nothing is written or silently dropped.
  const std::vector<Case> cases = {
      {"yes, no, yes", {QUV_ANSWER_YES, QUV_ANSWER_NO, QUV_ANSWER_YES}, QUV_SUCCESS, 3, {p1, p3}},
      {"yes to all first", {QUV_ANSWER_YES_ALL}, QUV_SUCCESS, 1, {p1, p2, p3}},
      {"no to all second", {QUV_ANSWER_YES, QUV_ANSWER_NO_ALL}, QUV_SUCCESS, 2, {p1}},
      {"cancel second", {QUV_ANSWER_YES, QUV_CANCELLED}, QUV_CANCELLED, 2, {p1}},
      {"no question could be put", {QUV_FAILURE}, QUV_CANCELLED, 1, {}},
  };
  for (const Case& c : cases) {
    // The row before may have written some of the files and cleared their flags, so all three are
    // marked again; otherwise later rows would count fewer questions.
    for (const CQuvProperty* k : {&bib, &otherBib, &reg}) CQuvObjectReference(*k).SetModifiedFlag(true);
    ui.questions.clear();
    tools.written.clear();
    ui.questionAnswers = c.answers;
    EXPECT_EQ(app.SaveObjectsWithPrompt(List({bib, otherBib, reg})).GetErrorCode(), c.result) << c.what;
    EXPECT_EQ(ui.questions.size(), c.questions) << c.what;
    EXPECT_EQ(std::set<CString>(tools.written.begin(), tools.written.end()), c.saved) << c.what;
    // The flag goes off with a successful write and stays on after No or Cancel, so a file whose
    // changes were not kept is offered again next time.
    EXPECT_EQ(IsModified(bib), !c.saved.count(p1)) << c.what;
  }
}

TEST_F(ActionsTest, TheWorkspacePassOffersOnlyModifiedFilesWorkspaceFirst) {
  EXPECT_FALSE(app.SaveModifiedFiles().IsError());
  EXPECT_TRUE(ui.questions.empty());
  // The .BIB file is marked before the workspace, yet its question is expected second: the order
  // comes from the save pass and not from the order of the changes.
  CQuvObjectReference(otherBib).SetModifiedFlag(true);
  CQuvObjectReference(workspace).SetModifiedFlag(true);
  ui.questionAnswers = {QUV_ANSWER_NO, QUV_ANSWER_NO};
  EXPECT_FALSE(app.SaveModifiedFiles().IsError());
  ASSERT_EQ(ui.questions.size(), 2u);
  EXPECT_EQ(ui.questions[1], "Save \"W:\\other.bib\"?");
}

// The projects a workspace did not load are that workspace's: a clear (for New, Close or the next
// Open) takes them away, so that the next workspace neither shows nor writes them.
TEST_F(ActionsTest, AClearedWorkspaceKeepsNoProjectsTheLastOneDidNotLoad) {
  CQuvObjectReference reference(workspace);
  // Stores the name of a project that could not be loaded in the workspace object itself, which is
  // why a clear has to remove it explicitly along with the projects that were loaded.
  ASSERT_FALSE(ZarvMarkProjectsNotLoaded(reference, {"OLDBOARD"}, true).IsError());
  ASSERT_EQ(ZarvProjectsNotLoaded(Props(workspace)), std::vector<CString>{"OLDBOARD"});
  app.ClearWorkspace();
  EXPECT_EQ(ZarvProjectsNotLoaded(Props(workspace)), std::vector<CString>{});
  EXPECT_EQ(Props(workspace).GetString(g_cPath), "");
  // The pointer is read directly, so this also needs the cleared workspace to carry the property
  // with the value 0 and not merely to lack it.
  EXPECT_EQ(Props(workspace).GetPropertyPointer(g_cModified)->GetInt32(), 0);
}

TEST_F(ActionsTest, AWorkspaceWithoutPathAsksForOneAndAClassWithoutWriterSaysSo) {
  app.ClearWorkspace();
  EXPECT_EQ(frame.title, "Untitled.zvw");
  CQuvProperty workspaceKey(g_cWorkspaceKey);
  // The path to offer is still empty, so the Save As question counts as cancelled and nothing is
  // written.
  EXPECT_EQ(app.SaveObject(workspaceKey, false).GetErrorCode(), QUV_CANCELLED);
  EXPECT_EQ(app.saveAsAsked, 1);
  EXPECT_TRUE(tools.written.empty());
  // A name whose file cannot be written is not the workspace's: it stays untitled, and the next
  // save asks for a name again.
  app.saveAsPath = tools.failingPath = "W:\\full\\ws.zvw";
  EXPECT_TRUE(app.SaveObject(workspaceKey, false).IsError());
  // The count rises from 1 to 2 because the first attempt left no path behind. After this failure
  // the path is still empty, and the next save makes it 3.
  EXPECT_EQ(app.saveAsAsked, 2);
  EXPECT_EQ(Props(workspaceKey).GetString(g_cPath), "");
  EXPECT_EQ(frame.title, "Untitled.zvw");
  // The fake records failed writes as well, so the refused path has to go before the list is
  // compared with the good one.
  tools.written.clear();
  app.saveAsPath = "W:\\ws.zvw";
  const CQuvError saved = app.SaveObject(workspaceKey, false);
  ASSERT_FALSE(saved.IsError()) << saved.GetErrorMsg();
  EXPECT_EQ(app.saveAsAsked, 3);
  EXPECT_EQ(tools.written, (std::vector<CString>{"W:\\ws.zvw"}));
  EXPECT_EQ(Props(workspaceKey).GetString(g_cPath), "W:\\ws.zvw");
  EXPECT_EQ(frame.title, "W:\\ws.zvw");

  const CQuvProperty dat = Insert(Object(g_cCZarvDatFile, {CQuvProperty(g_cPath, CString("W:\\a.dat"))}));
  const CQuvError error = app.SaveObject(dat, false);
  EXPECT_TRUE(error.IsError());
  EXPECT_NE(CString(error.GetErrorMsg()).find("no writer"), CString::npos);
  // A failing writer leaves the file modified and is told with the file's name.
  // (The cleared workspace took the projects and their files; the .REG file was in none.)
  CQuvObjectReference(reg).SetModifiedFlag(true);
  tools.failingPath = "W:\\p.reg";
  ui.questionAnswers = {QUV_ANSWER_YES};
  // The action as a whole succeeds, since one file that cannot be written is not to stop the
  // others. The failure is told in a box, and the flag that stays on keeps the file due for
  // saving.
  EXPECT_FALSE(app.SaveObjectsWithPrompt(List({reg})).IsError());
  EXPECT_TRUE(IsModified(reg));
  EXPECT_NE(Boxes().back().find("The disk is full."), std::string::npos);
}

TEST_F(ActionsTest, SaveSelectionNeedsEverySelectedObjectSavable) {
  // The answer is for the whole selection: an entry is a line within a file and cannot be saved by
  // itself, so one among the objects is enough to skip it. An empty selection is skipped as well.
  EXPECT_EQ(app.CanSaveSelection(Selection({Item(bib), Item(otherBib)})).GetErrorCode(), QUV_ANSWER_YES);
  EXPECT_EQ(app.CanSaveSelection(Selection({Item(bib), Item(entry)})).GetErrorCode(), QUV_SKIPPED);
  EXPECT_EQ(app.CanSaveSelection(Selection({})).GetErrorCode(), QUV_SKIPPED);
  CQuvObjectReference(reg).SetModifiedFlag(true);
  ASSERT_FALSE(app.SaveSelection(Selection({Item(reg)})).IsError());
  EXPECT_FALSE(IsModified(reg));
}

// ---- inserting

TEST_F(ActionsTest, InsertQueriesFollowTheTable) {
  struct Case {
    const CZarvName* inserted;
    CQuvProperty selection;
    DWORD answer;
  };
  // There are two kinds of no. QUV_SUCCESS comes where the selected objects do not fit the
  // inserted class, such as a value onto a .REG file, or a .BIB and a .REG file together.
  // QUV_SKIPPED comes for an empty selection and for a project, tried here on another project.
  // Several selected files are fine as long as each of them fits.
  const std::vector<Case> cases = {
      {&g_cCZarvEnvironmentVar, Selection({Item(batch)}), QUV_ANSWER_YES},
      {&g_cCZarvCeModule, Selection({Item(alpha)}), QUV_ANSWER_YES},
      {&g_cCZarvCeModule, Selection({Item(modules)}), QUV_ANSWER_YES},
      {&g_cCZarvCeComponent, Selection({Item(modules)}), QUV_SUCCESS},
      {&g_cCZarvRegFileValue, Selection({Item(reg)}), QUV_SUCCESS},
      {&g_cCZarvRegFileKey, Selection({Item(key)}), QUV_SUCCESS},
      {&g_cCZarvRegFileKey, Selection({Item(reg)}), QUV_ANSWER_YES},
      {&g_cCZarvBibFileFile, Selection({Item(bib), Item(otherBib)}), QUV_ANSWER_YES},
      {&g_cCZarvBibFileFile, Selection({Item(bib), Item(reg)}), QUV_SUCCESS},
      {&g_cCZarvBibFileFile, Selection({}), QUV_SKIPPED},
      {&g_cCZarvProject, Selection({Item(alpha)}), QUV_SKIPPED},
  };
  for (const Case& c : cases)
    EXPECT_EQ(app.CanInsertObject(*c.inserted, c.selection).GetErrorCode(), c.answer) << c.inserted->str();
}

TEST_F(ActionsTest, AnInsertedEntryTakesTheFirstFreeNameAndGoesOnlyAfterOk) {
  auto entryNamed = [&](const CString& target) {
    return Object(g_cCZarvBibFileFile, {CQuvProperty("Source Path", "$(_FLATRELEASEDIR)\\" + target),
                                        CQuvProperty(g_cSourceFile, BibPath())});
  };
  // With "MyFile.ext" and "MyFile1.ext" taken, the search has to count on to "MyFile2.ext".
  // Neither object is related to the .BIB file here, so a name is taken as soon as an object with
  // this source path and file exists.
  Insert(List({CQuvProperty(g_cClassName, g_cCZarvBibFileFile.str()), CQuvProperty("Source Path", CString("$(_FLATRELEASEDIR)\\MyFile.ext")),
               CQuvProperty(g_cSourceFile, BibPath())}));
  Insert(List({CQuvProperty(g_cClassName, g_cCZarvBibFileFile.str()), CQuvProperty("Source Path", CString("$(_FLATRELEASEDIR)\\MyFile1.ext")),
               CQuvProperty(g_cSourceFile, BibPath())}));
  // Two files selected: the entry goes into the first.
  ASSERT_FALSE(app.InsertObject(g_cCZarvBibFileFile, Selection({Item(bib), Item(otherBib)})).IsError());
  const CQuvProperty made = entryNamed("MyFile2.ext");
  ASSERT_TRUE(Exists(made));
  EXPECT_EQ(Props(made).GetString("Target"), "MyFile2.ext");
  EXPECT_EQ(Props(made).GetString("Section"), "MODULES");
  // The entry is created in the database only; the flag on the file that contains it is what
  // brings the change to disk at the next save.
  EXPECT_TRUE(IsModified(bib));
  CQuvProperty children;
  CQuvObjectReference(otherBib).GetChildObjects(g_cContainsRelationshipKey, children);
  EXPECT_EQ(children.GetCount(), 0u);

  // Cancel, and a sheet that cannot open, leave no object behind.
  app.sheetResult = CQuvError(QUV_CANCELLED);
  EXPECT_FALSE(app.InsertObject(g_cCZarvBibFileFile, Selection({Item(bib)})).IsError());
  // "MyFile3.ext" is the next free name, so this is the object that the cancelled insert had
  // created for the sheet and must have removed again. The failing sheet below gets the same name
  // for the same reason.
  EXPECT_FALSE(Exists(entryNamed("MyFile3.ext")));
  app.sheetResult = CQuvError(QUV_FAILURE, "no sheet");
  const CQuvError error = app.InsertObject(g_cCZarvBibFileFile, Selection({Item(bib)}));
  EXPECT_TRUE(error.IsError());
  EXPECT_NE(CString(error.GetErrorMsg()).find("Failed to show property pages for object"), CString::npos);
  EXPECT_FALSE(Exists(entryNamed("MyFile3.ext")));
}

TEST_F(ActionsTest, InsertedValuesKeysAndVariablesTakeTheirDefaults) {
  ASSERT_FALSE(app.InsertObject(g_cCZarvRegFileValue, Selection({Item(key)})).IsError());
  const CQuvProperty v = Object(g_cCZarvRegFileValue, {CQuvProperty(g_cPath, CString("HKEY_LOCAL_MACHINE\\A")), CQuvProperty("Value Name", CString("MyValueName")),
                                                       CQuvProperty(g_cSourceFile, CString("W:\\p.reg"))});
  ASSERT_TRUE(Exists(v));
  // The quotation marks are part of the stored value, not only of the C++ text.
  EXPECT_EQ(Props(v).GetString("Value Data"), "\"My String Value Data\"");
  ASSERT_FALSE(app.InsertObject(g_cCZarvEnvironmentVar, Selection({Item(batch)})).IsError());
  // The new variable takes its project from the selected batch file, which is beta's, and so
  // cannot be confused with alpha's variable "V".
  EXPECT_EQ(Props(Object(g_cCZarvEnvironmentVar, {CQuvProperty(g_cName, CString("MYENVVARIABLE")), CQuvProperty(g_cProjectName, CString("beta"))}))
                .GetString("Value"),
            "1");
  ASSERT_FALSE(app.InsertObject(g_cCZarvCeModule, Selection({Item(alpha)})).IsError());
  // A module is not created with defaults; it is chosen in a dialog. The action only opens that
  // dialog with the class and the project of the selection.
  EXPECT_EQ(app.dialogsRun, (std::vector<CString>{g_cCZarvCeModule.str() + " alpha"}));
}

// ---- commands

TEST_F(ActionsTest, UpdateHandlersNeverShowABox) {
  // Enabling is asked again and again while menus are updated, so a box from here would come back
  // without end. That the answers are right is checked elsewhere; this loop only needs them to be
  // quiet.
  for (const ZarvCommandEntry& entry : ZarvApplicationCommands()) app.Commands().IsCommandEnabled(entry.id);
  EXPECT_TRUE(ui.shown.empty());
  // Not ready (no build tree): only the rules that do not ask for it enable.
  EXPECT_FALSE(app.Commands().IsCommandEnabled(ID_ZARV_SET_ACTIVE_PROJECT));
  EXPECT_TRUE(app.Commands().IsCommandEnabled(ID_ZARV_OPTIONS));
}

TEST_F(ActionsTest, AFailedProjectQueryDisablesAndIsLoggedOnce) {
  app.projectQueryFails = true;
  // Three passes over two commands make six failed queries, but the output is expected to hold one
  // line.
  for (int pass = 0; pass < 3; ++pass) {
    EXPECT_FALSE(app.Commands().IsCommandEnabled(ID_ZARV_SET_ACTIVE_PROJECT));
    EXPECT_FALSE(app.Commands().IsCommandEnabled(ID_ZARV_CLEAN_ALL));
  }
  // The message reaches the output through a call posted to the frame, so the posted calls have to
  // run before the text is compared.
  frame.RunPosted();
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_EQ(frame.output, "Failed to query database for projects. The error was: The database is locked.\r\n");
}

TEST_F(ActionsTest, ABoxThatCannotBeShownDeletesNothing) {
  const CQuvProperty contains = g_cContainsRelationshipKey;
  std::ofstream(BibPath()) << "MODULES\n";
  // An answer of 0 is what a message box returns when it could not be shown. There is one for each
  // item, and both must count as No: the first does not end the action, and neither object may go,
  // nor the file on disk.
  ui.answers = {0, 0};
  EXPECT_FALSE(app.DeleteSelection(Selection({Item(bib, &alpha, &contains), Item(beta, &workspace, &contains)})).IsError());
  EXPECT_TRUE(Exists(bib));
  EXPECT_TRUE(Exists(beta));
  EXPECT_TRUE(std::filesystem::exists(BibPath()));
}

TEST_F(ActionsTest, ActiveProjectCommandsDoNothingWithoutAnActiveProject) {
  // Without an active project the handlers return quietly, even if they are called while their
  // commands should be disabled.
  app.OnBuildActiveProject();
  app.OnCleanActiveProject();
  EXPECT_TRUE(ui.shown.empty());
  EXPECT_TRUE(tools.made.empty());
  CQuvProperty project(alpha);
  ASSERT_FALSE(ZarvSetActiveProject(project, false).IsError());
  app.OnCleanActiveProject();
  // The check is stopped by the missing full load, so it adds a box and no tool; made still holds
  // the clean alone.
  app.OnCheckAllDependencies();
  EXPECT_EQ(tools.made, (std::vector<CString>{g_cCZarvBuildCleanProject}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{
                         "A full ETK load must be performed for the dependency check results to be useful."}));
}

TEST_F(ActionsTest, TheEtkImportAsksFirstAndStopBuildAbortsTheBuild) {
  ui.answers = {IDNO};
  app.OnEtkImport();
  EXPECT_TRUE(tools.made.empty());
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Import the ETK? This may take several minutes."}));
  ui.answers = {IDYES};
  app.OnEtkImport();
  EXPECT_EQ(tools.made, (std::vector<CString>{"import with makefile"}));
  // A clean is used as the running task, since it starts without save questions; Stop Build has to
  // end it just as it ends a build.
  ASSERT_FALSE(app.CleanSelection(Selection({Item(alpha)})).IsError());
  app.OnStopBuildClean();
  // The abort is only a request. The tool leaves the running list once its end has come through
  // the frame's posted calls, so these are run while waiting.
  EXPECT_TRUE(pwtest::waitUntil([&] {
    frame.RunPosted();
    return !app.FindRunningClean();
  }));
}


// ---- dialogs and pages, driven by scripts

// The fixture on a copy of the sample tree as drive W:, the build tree's root.
class ActionsOnTreeTest : public ActionsTest {
 protected:
  // The application starts before the variable is set, so it has the same not ready state as in
  // ActionsTest and reads the build tree only when a dialog or command needs it. The tree is
  // copied because the tests create files and projects in it.
  void SetUp() override {
    ActionsTest::SetUp();
    std::filesystem::copy(pwtest::sourceDir() / "workbench" / "sampletree" / "WINCE", tree,
                          std::filesystem::copy_options::recursive);
    plat::fs::setDrive('W', tree.string());
    setenv("_WINCEROOT", "W:\\", 1);
  }
  void TearDown() override {
    unsetenv("_WINCEROOT");
    ActionsTest::TearDown();
  }
  // Reads the texts in the order of the list, so comparisons also check the sorting.
  static std::vector<CString> Items(plat::gui::DialogBase& d, int id) {
    std::vector<CString> items;
    for (int i = 0; i < d.controls().count(id); ++i) items.push_back(d.controls().itemText(id, i));
    return items;
  }
  // Can use dir as its start value because the base class, which owns the folder, is constructed
  // first.
  std::filesystem::path tree = dir / "tree";
};

TEST_F(ActionsOnTreeTest, TheComponentDialogListsNamedComponentsSortedAndRelatesTheChosen) {
  Insert(Object(g_cCZarvCeComponent, {CQuvProperty(g_cName, CString("zlib"))}));
  Insert(Object(g_cCZarvCeComponent, {CQuvProperty(g_cName, CString("heap"))}));
  const CQuvProperty components = Insert(Object(g_cCZarvCeComponents, {CQuvProperty(g_cProjectName, CString("alpha"))}));
  std::vector<CString> listed;
  // The script is queued and runs when the next dialog opens, so it has to stand before doModal.
  // Captured values such as listed are compared after the dialog has returned.
  dialogs.next([&](plat::gui::Dialog& d) {
    listed = Items(d, 1019);
    EXPECT_EQ(d.controls().text(1001), "alpha");
    // The components were inserted as "zlib" and "heap" but are listed sorted, so index 1 is
    // "zlib", the one expected in the collection below.
    d.controls().setCurSel(1019, 1);
    d.click(IDOK);
  });
  CZarvInsertCeComponentDialog dialog;
  dialog.m_projectName = "alpha";
  EXPECT_EQ(dialog.doModal(), IDOK);
  EXPECT_EQ(listed, (std::vector<CString>{"heap", "zlib"}));
  CQuvProperty children;
  CQuvObjectReference(components).GetChildObjects(g_cReferencesRelationshipKey, children);
  ASSERT_EQ(children.GetCount(), 1u);
  EXPECT_EQ(children.GetPropertyPointer(0u)->GetString(g_cName), "zlib");

  // A project without its collection: the relation fails, the box says why, the dialog stays.
  dialogs.next([&](plat::gui::Dialog& d) {
    d.controls().setCurSel(1019, 0);
    d.click(IDOK);
    EXPECT_FALSE(d.ended());
    // The failed OK leaves the dialog open, so the script has to cancel it for doModal to return.
    d.click(IDCANCEL);
  });
  CZarvInsertCeComponentDialog other;
  other.m_projectName = "beta";
  EXPECT_EQ(other.doModal(), IDCANCEL);
  // One box in the whole test: the first dialog, which succeeded, has shown none.
  ASSERT_EQ(ui.shown.size(), 1u);
  EXPECT_EQ(ui.shown[0].first.rfind("Failed to add CE Component as child of CE Components. The error was: ", 0), 0u)
      << ui.shown[0].first;
}

TEST_F(ActionsOnTreeTest, TheSetActiveDialogAsksForAProjectAndActivatesTheChosen) {
  dialogs.next([&](plat::gui::Dialog& d) {
    EXPECT_EQ(Items(d, 1009), (std::vector<CString>{"alpha", "beta"}));
    // An index of -1 takes the selection away. OK must then ask for a project and stay open, so
    // that the double click on index 1, "beta", can still choose one.
    d.controls().setCurSel(1009, -1);
    d.click(IDOK);
    EXPECT_FALSE(d.ended());
    d.controls().setCurSel(1009, 1);
    d.notify(1009, plat::gui::Notification::DoubleClick);
  });
  app.RunSetActiveProjectDialog();
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Select a project."}));
  CQuvProperty active;
  ASSERT_FALSE(ZarvGetActiveProject(active).IsError());
  EXPECT_EQ(active.GetString(g_cProjectName), "beta");
}

TEST_F(ActionsOnTreeTest, InsertProjectRefusesALoadedProjectThenLoadsTheTypedOne) {
  std::vector<CString> offered;
  dialogs.next([&](plat::gui::Dialog& d) {
    offered = Items(d, 1001);
    EXPECT_EQ(d.controls().text(1013), "W:\\PUBLIC");
    d.type(1001, "alpha");
    d.click(IDOK);
  });
  // A second script for the same command: after the refusal the dialog opens again, and this one
  // answers it.
  dialogs.next([&](plat::gui::Dialog& d) {
    d.type(1001, "NEWONE");
    d.click(IDOK);
  });
  app.Commands().RunCommand(ID_ZARV_INSERT_PROJECT);
  // The list offers the projects found in the tree and is no limit: "NEWONE" is not among them,
  // and the typed name is still handed to the load tool.
  EXPECT_EQ(offered, (std::vector<CString>{"Kiosk", "SAMPLE", "WRITTEN"}));
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Project \"alpha\" is already in the current workspace."}));
  EXPECT_EQ(tools.made, (std::vector<CString>{g_cCZarvLoadProject.str() + " NEWONE W:\\"}));
}

TEST_F(ActionsOnTreeTest, NewOpensOnProjectsWhenTheWorkspaceIsEmpty) {
  int active = -1;
  // The script only reads the page the sheet opens on. The start value of -1 is no page, so a
  // sheet that never opened would fail the check.
  dialogs.nextSheet([&](plat::gui::PropertySheet& sheet) { active = sheet.activeIndex(); });
  app.Commands().RunCommand(ID_ZARV_NEW);
  EXPECT_EQ(active, 0);
  app.ClearWorkspace();
  dialogs.nextSheet([&](plat::gui::PropertySheet& sheet) {
    active = sheet.activeIndex();
    EXPECT_EQ(sheet.title(), "New");
  });
  app.Commands().RunCommand(ID_ZARV_NEW);
  EXPECT_EQ(active, 1);
}

TEST_F(ActionsOnTreeTest, TheFilesPageMakesAModifiedFileObjectInTheProject) {
  std::ofstream(tree / "PUBLIC" / "beta.reg") << "";
  dialogs.nextSheet([&](plat::gui::PropertySheet& sheet) {
    auto& page = *sheet.page(0);
    EXPECT_EQ(page.controls().text(1017), "W:\\PUBLIC\\alpha\\OAK\\FILES\\PROJECT.BIB");
    // Choosing another file type has to change the proposed name and the full path together, here
    // from PROJECT.BIB to PROJECT.REG in the same folder of alpha.
    page.controls().userChoose(1008, 1);
    EXPECT_EQ(page.controls().text(1011), "PROJECT.REG");
    EXPECT_EQ(page.controls().text(1017), "W:\\PUBLIC\\alpha\\OAK\\FILES\\PROJECT.REG");
    sheet.pressOK();
  });
  app.Commands().RunCommand(ID_ZARV_NEW);
  const CQuvProperty made = Object(g_cCZarvRegFile, {CQuvProperty(g_cPath, CString("W:\\PUBLIC\\alpha\\OAK\\FILES\\PROJECT.REG"))});
  ASSERT_TRUE(Exists(made));
  // The page makes an object and marks it as modified, so that the next save offers to write it.
  EXPECT_TRUE(IsModified(made));
  CQuvProperty parents;
  CQuvObjectReference(made).GetParentObjects(g_cContainsRelationshipKey, parents);
  ASSERT_EQ(parents.GetCount(), 1u);
  EXPECT_EQ(parents.GetPropertyPointer(0u)->GetString(g_cProjectName), "alpha");

  // The same again: refused, the sheet stays.
  dialogs.nextSheet([&](plat::gui::PropertySheet& sheet) {
    sheet.page(0)->controls().userChoose(1008, 1);
    sheet.pressOK();
  });
  app.Commands().RunCommand(ID_ZARV_NEW);
  EXPECT_EQ(Boxes().back(), "This file already exists in project \"alpha\".");
}

TEST_F(ActionsOnTreeTest, TheProjectPageRefusesThenCopiesTheBaseAndLoadsTheCopy) {
  // An empty workspace makes the sheet open on the project page, so the scripts need not choose
  // the tab, and there is nothing modified to ask about.
  app.ClearWorkspace();
  struct Case {
    CString name;
    std::string refusal;
  };
  // "SAMPLE" is refused as a project in the list. "sample" differs from it in letter case and
  // passes that comparison, but its folder is found on the drive without regard to case, so the
  // second check refuses it with another message.
  const std::vector<Case> refusals = {
      {"My Project", "The project name must not contain any space characters."},
      {"My\\Project", "The project name must not contain any \"\\\" characters."},
      {"SAMPLE", "Project \"SAMPLE\" already exists. Please pick another project name."},
      {"sample", "The directory \"W:\\PUBLIC\\sample\" already exists. Please pick another project name."},
  };
  for (const Case& c : refusals) {
    ui.shown.clear();
    dialogs.nextSheet([&](plat::gui::PropertySheet& sheet) {
      auto& page = *sheet.page(1);
      EXPECT_EQ(Items(page, 1009), (std::vector<CString>{"Kiosk", "SAMPLE", "WRITTEN"}));
      // Index 1 in the sorted list is "SAMPLE", the project to copy.
      page.controls().setCurSel(1009, 1);
      page.type(1001, c.name);
      sheet.pressOK();
    });
    app.Commands().RunCommand(ID_ZARV_NEW);
    EXPECT_EQ(Boxes(), (std::vector<std::string>{c.refusal})) << c.name;
  }
  EXPECT_TRUE(tools.made.empty());

  dialogs.nextSheet([&](plat::gui::PropertySheet& sheet) {
    auto& page = *sheet.page(1);
    page.controls().setCurSel(1009, 1);
    page.type(1001, "Fresh");
    EXPECT_EQ(page.controls().text(1012), "W:\\PUBLIC\\Fresh");
    sheet.pressOK();
  });
  app.Commands().RunCommand(ID_ZARV_NEW);
  const std::filesystem::path copy = tree / "PUBLIC" / "Fresh";
  // The copy keeps SAMPLE.BAT and gets a Fresh.BAT as well, while the project file exists only
  // under its new name. Within Fresh.BAT the old name is replaced wherever it stood, in variable
  // names as well as in values.
  EXPECT_TRUE(std::filesystem::exists(copy / "SAMPLE.BAT"));
  EXPECT_TRUE(std::filesystem::exists(copy / "Fresh.zvp"));
  EXPECT_FALSE(std::filesystem::exists(copy / "SAMPLE.zvp"));
  std::ifstream batch(copy / "Fresh.BAT");
  const std::string text((std::istreambuf_iterator<char>(batch)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("set Fresh_GREETING=Hello from Fresh"), std::string::npos) << text;
  EXPECT_EQ(text.find("SAMPLE"), std::string::npos);
  EXPECT_EQ(tools.made, (std::vector<CString>{g_cCZarvLoadProject.str() + " Fresh W:\\"}));
}

TEST_F(ActionsOnTreeTest, ANewProjectInANewWorkspaceAsksToSaveFirstAndCancelMakesNothing) {
  CQuvObjectReference(bib).SetModifiedFlag(true);
  ui.questionAnswers = {QUV_CANCELLED};
  dialogs.nextSheet([&](plat::gui::PropertySheet& sheet) {
    // The workspace has projects, so the sheet opens on the files page and the project page must
    // be chosen first. No name is typed; the folder looked for below is "MyProject".
    sheet.chooseTab(1);
    auto& page = *sheet.page(1);
    page.controls().setCurSel(1009, 1);
    page.click(1006);
    sheet.pressOK();
  });
  app.Commands().RunCommand(ID_ZARV_NEW);
  EXPECT_EQ(ui.questions.size(), 1u);
  // The save question comes before anything is copied or cleared, so Cancel leaves the disk, the
  // loaded projects and the tools as they were.
  EXPECT_FALSE(std::filesystem::exists(tree / "PUBLIC" / "MyProject"));
  EXPECT_TRUE(Exists(alpha));
  EXPECT_TRUE(tools.made.empty());
}

TEST_F(ActionsOnTreeTest, TheWorkspacePageTakesTheNameWithItsExtensionAndStartsEmpty) {
  auto runPage = [&](const CString& name) {
    dialogs.nextSheet([&, name](plat::gui::PropertySheet& sheet) {
      sheet.chooseTab(2);
      auto& page = *sheet.page(2);
      EXPECT_EQ(page.controls().text(1002), "W:\\");
      page.type(1003, name);
      sheet.pressOK();
    });
    app.Commands().RunCommand(ID_ZARV_NEW);
  };
  runPage("ws.txt");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"The workspace extension must be \".zvw\"."}));
  EXPECT_TRUE(Exists(alpha));
  // While a dependency check runs the page only says so.
  std::unique_ptr<CQuvTool> check = std::make_unique<SteeredTool>(g_cCZarvCheckProjectDependencies, "Check");
  // The plain pointer is taken before StartTool receives the owner by reference, because
  // afterwards check can no longer be relied on to hold the tool.
  SteeredTool* running = static_cast<SteeredTool*>(check.get());
  ASSERT_FALSE(app.StartTool(check).IsError());
  runPage("ws.ZVW");
  EXPECT_NE(Boxes().back().find("You will have to wait until that task is complete."), std::string::npos);
  // The low four bits of the style select the buttons. Only OK is expected: the page informs and
  // offers no choice to stop the task.
  EXPECT_EQ(ui.shown.back().second & 0xF, static_cast<UINT>(MB_OK));
  // Lets the check end normally. The page must not be tried again until the end has come through
  // the posted calls, or it would refuse once more.
  running->Release({});
  ASSERT_TRUE(pwtest::waitUntil([&] {
    frame.RunPosted();
    return !app.FindRunningDependencyCheck();
  }));
  runPage("ws.ZVW");
  EXPECT_EQ(frame.title, "W:\\ws.ZVW");
  EXPECT_FALSE(Exists(alpha));
  EXPECT_EQ(Props(workspace).GetString(g_cPath), "W:\\ws.ZVW");
  // The new workspace has its path and title but has not been written yet, so it is marked as
  // modified. The extension stays in the letter case that was typed.
  EXPECT_TRUE(IsModified(workspace));
}

TEST_F(ActionsOnTreeTest, RecentWorkspacesThatAreGoneLeaveTheList) {
  std::ofstream(tree / "here.zvw") << "";
  app.Settings().RecentWorkspaceList().add("W:\\here.zvw");
  app.Settings().RecentWorkspaceList().add("W:\\gone.zvw");
  // The first id belongs to the entry added last, "gone.zvw", whose file was never created.
  // Choosing it removes it and leaves the other one.
  app.Commands().RunCommand(ID_ZARV_RECENT_WORKSPACE);
  EXPECT_EQ(app.Settings().RecentWorkspaceList().entries(), (std::vector<std::string>{"W:\\here.zvw"}));
  // Four places further on there is no entry, since one is left. The command must do nothing
  // instead of reading past the list.
  app.Commands().RunCommand(ID_ZARV_RECENT_WORKSPACE + 4);
  EXPECT_EQ(app.Settings().RecentWorkspaceList().count(), 1);
}

TEST_F(ActionsOnTreeTest, TheProgramsFileDialogsNameFilesWithDriveLettersFromTheBuildTreeRoot) {
  plat::gui::ScriptedPrompts scripted;
  plat::gui::Prompts* previous = plat::gui::setPrompts(&scripted);
  {
    // Puts itself in front of the scripted prompts for as long as the block lasts and restores
    // them at its end, as the check after the block shows.
    CZarvPrompts program;
    scripted.chooseFile(std::nullopt);
    CString path;
    // The qualified call goes past the override in TestApp to the real dialog code. Without a
    // chosen file it reports a cancel.
    EXPECT_FALSE(app.CZarvWorkbenchApp::AskSaveWorkspacePath(path));
    scripted.chooseFile(std::vector<std::string>{"W:\\ws.zvw"});
    EXPECT_TRUE(app.AskOpenWorkspacePath(path));
    EXPECT_EQ(path, "W:\\ws.zvw");
  }
  EXPECT_EQ(&plat::gui::prompts(), &scripted);
  // Restored before the first ASSERT, which leaves the function on failure and would otherwise
  // leave the global pointer on a local object.
  plat::gui::setPrompts(previous);
  ASSERT_EQ(scripted.fileRequests().size(), 2u);
  EXPECT_TRUE(scripted.fileRequests()[0].windowsForm);
  EXPECT_TRUE(scripted.fileRequests()[1].windowsForm);
  // The name the program proposes, in the folder of the build tree.
  EXPECT_EQ(scripted.fileRequests()[0].initialFile, "W:\\My Workspace.zvw");
  EXPECT_EQ(scripted.fileRequests()[1].initialFile, "W:\\");
}

TEST_F(ActionsOnTreeTest, TheDumpGoesWhereTheUserChooses) {
  plat::gui::ScriptedPrompts prompts;
  plat::gui::Prompts* previous = plat::gui::setPrompts(&prompts);
  prompts.chooseFile(std::vector<std::string>{"W:/dump.txt"});
  app.Commands().RunCommand(ID_ZARV_DUMP);
  // The second run is cancelled. It has to end without a box and without an error, so the empty
  // list of boxes covers both runs.
  prompts.chooseFile(std::nullopt);
  app.Commands().RunCommand(ID_ZARV_DUMP);
  plat::gui::setPrompts(previous);
  ASSERT_EQ(prompts.fileRequests().size(), 2u);
  EXPECT_EQ(prompts.fileRequests()[0].initialFile, "Dump");
  EXPECT_EQ(prompts.fileRequests()[0].defaultExt, "txt");
  // The chosen path has a drive letter and a forward slash; the file must still land in the folder
  // that stands for W:.
  EXPECT_TRUE(std::filesystem::exists(tree / "dump.txt"));
  EXPECT_TRUE(ui.shown.empty());
}
}  // namespace
