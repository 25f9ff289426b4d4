// A user's whole session with the workbench's windows offscreen, on a copy of the sample build
// tree: what the main window shows after the edits, the build and Save All. The files written are
// checked byte for byte by the session test of the program's logic; here the windows must follow.
#include <QPlainTextEdit>

#include <algorithm>

#include "plat/gui/testing.h"
#include "plat/gui/text.h"
#include "zarv10/ZarvActionTools.h"
#include "zarv10/ZarvWindows.h"
#include "zarv10_session.h"

namespace testkit = plat::gui::testkit;

namespace {

class SessionWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ensureApp();
    copy = std::make_unique<ZarvSampleTreeCopy>(tmp.path());
    root = copy->root;
    setenv("_WINCEROOT", root.c_str(), 1);
    QuvSetUserInterface(&ui);
    app.SetToolFactory(&startTools);
    app.SetActionTools(&tools);
  }
  void TearDown() override {
    app.AbortAllTools();
    WaitForTools();
    app.DetachMainWindow();
    frame.reset();
    QuvSetUserInterface(nullptr);
    copy.reset();
  }
  bool WaitForTools() {
    return testkit::pumpUntil([&] { return app.Tools().RunningToolCount() == 0; }, std::chrono::seconds(120));
  }
  CZarvRelationshipView& Workspace() { return *frame->ViewsOf<CZarvWorkspaceView>().at(0); }
  // Expands the item and everything under it, but not the kit's modules and components that the
  // project refers to (their own trees are the gallery's).
  void ExpandAll(CZarvQtTreeCtrl& tree, ZarvTreeItem item) {
    const std::string text = tree.GetItemText(item);
    if (text.rfind("CE Mod. ", 0) == 0 || text.rfind("CE Com. ", 0) == 0) return;
    tree.Expand(item, plat::gui::TVE_EXPAND);
    for (ZarvTreeItem child = tree.GetChildItem(item); child; child = tree.GetNextSiblingItem(child)) ExpandAll(tree, child);
  }
  std::vector<std::string> VisibleTexts(CZarvQtTreeCtrl& tree) {
    std::vector<std::string> texts;
    for (ZarvTreeItem i = tree.GetRootItem(); i; i = tree.GetNextVisibleItem(i)) texts.push_back(tree.GetItemText(i));
    return texts;
  }

  pwtest::TempDir tmp{"zarv10session"};
  std::unique_ptr<ZarvSampleTreeCopy> copy;
  CString root;
  SaveAllUi ui;
  plat::gui::ScriptedDialogs dialogs;
  CZarvToolFactory startTools;
  CZarvActionTools tools;
  CZarvWorkbenchApp app;
  std::unique_ptr<CZarvMainFrame> frame;
  ZarvSessionSteps steps{app, dialogs, [this] { return WaitForTools(); }};
};

TEST_F(SessionWindowsTest, TheMainWindowShowsTheEditedProjectAfterBuildAndSave) {
  dialogs.next([](plat::gui::Dialog& d) {
    d.click(1022);  // the full import
    d.click(IDOK);
  });
  ASSERT_TRUE(app.InitInstance({}, [this]() -> IZarvMainWindow* {
    frame = std::make_unique<CZarvMainFrame>(app);
    return frame.get();
  }));
  frame->resize(1100, 760);
  ASSERT_TRUE(WaitForTools());
  ASSERT_TRUE(app.IsFullEtkLoadComplete());

  std::filesystem::copy_file(pwtest::sourceDir() / "workbench" / "app" / "tests" / "golden" / "session-before.zvw",
                             tmp / "WINCE" / "session.zvw");
  ASSERT_NO_FATAL_FAILURE(steps.OpenWorkspace(root + "\\session.zvw"));
  ASSERT_NO_FATAL_FAILURE(steps.InsertSample());
  ASSERT_NO_FATAL_FAILURE(steps.EditSampleEntry());
  ASSERT_NO_FATAL_FAILURE(steps.EditGreeting());
  ASSERT_NO_FATAL_FAILURE(steps.InsertFirstModule());
  // The kit's components, and no condition of its build environment taken for one.
  ASSERT_NO_FATAL_FAILURE(steps.ListComponents());
  EXPECT_NE(std::find(steps.listedComponents.begin(), steps.listedComponents.end(), "CORESTR"),
            steps.listedComponents.end());
  for (const std::string& name : steps.listedComponents) EXPECT_EQ(name.find('!'), std::string::npos) << name;
  ASSERT_NO_FATAL_FAILURE(steps.CheckDependencies());
  ui.answers = {IDYES, IDYES};  // the .BIB and .REG files lose their conditions
  ASSERT_NO_FATAL_FAILURE(steps.Build("0"));
  ASSERT_NO_FATAL_FAILURE(steps.SaveAll());
  auto output = [&] { return plat::gui::fromQt(frame->ViewsOf<CZarvOutputView>().at(0)->Edit()->toPlainText()); };
  // The build's last line is posted to the window after its tool has ended.
  EXPECT_TRUE(testkit::pumpUntil([&] { return output().find("Project build completed.") != CString::npos; }))
      << output();

  // The title names the opened workspace; the tree shows the project with what was changed, once
  // the changes' hints have reached it (each turn expands what they brought).
  EXPECT_EQ(frame->GetDocumentTitle(), root + "\\session.zvw");
  CZarvQtTreeCtrl& tree = Workspace().Control();
  static const char* const kChanged[] = {"SAMPLE", "sample.exe", "Greeting", "BROKEN"};
  auto shows = [&](const std::string& part) {
    const std::vector<std::string> texts = VisibleTexts(tree);
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.find(part) != std::string::npos; });
  };
  testkit::pumpUntil([&] {
    ExpandAll(tree, tree.GetRootItem());
    return std::all_of(std::begin(kChanged), std::end(kChanged), shows);
  });
  for (const char* part : kChanged) EXPECT_TRUE(shows(part)) << part;
  for (ZarvTreeItem i = tree.GetRootItem(); i; i = tree.GetNextVisibleItem(i))
    if (tree.GetItemText(i).find("sample.exe") != std::string::npos) Workspace().Tree().scrollToItem(tree.ItemOf(i));
  testkit::saveScreen(*frame, "Zarv10", "session-after-save");
}

}  // namespace
