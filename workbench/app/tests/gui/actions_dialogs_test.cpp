// The dialogs and pages of the workbench's actions offscreen, on the sample build tree: each is
// grabbed into build/screens and driven with the mouse as a user would.
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QTabWidget>

#include "plat/fs/drives.h"
#include "plat/gui/testing.h"
#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectReference.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvActionsDialogs.h"
#include "zarv10_test_support.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvTools.h"

namespace testkit = plat::gui::testkit;
namespace win = plat::gui::win;

namespace {

// Gives each test a new database of two projects and six modules, drive W mapped to the sample
// tree, and a scripted user interface that records the boxes shown. A test hands its handler to
// whenModal before it opens a dialog, because the opening call returns only once the dialog has
// closed. The handler grabs the window, works its controls by their ids and ends it; the checks
// that follow read the result, the dialog's fields or the database.
class ActionsDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ensureApp();
    setenv("PW_REGISTRY_USER", (dir / "user.ini").c_str(), 1);
    plat::fs::setDrive('W', (pwtest::sourceDir() / "workbench" / "sampletree" / "WINCE").string());
    setenv("_WINCEROOT", "W:\\", 1);
    QuvSetUserInterface(&ui);
    app.CreateObjectDatabase();
    // Each name gets a project object and a modules object that share the project name; the insert
    // test later finds the modules object by that name.
    for (const char* name : {"CONFIG_DEMO", "Kiosk"}) {
      Make(List({CQuvProperty(g_cClassName, g_cCZarvProject.str()), CQuvProperty(g_cProjectName, CString(name))}));
      Make(List({CQuvProperty(g_cClassName, g_cCZarvCeModules.str()), CQuvProperty(g_cProjectName, CString(name))}));
    }
    for (const char* name : {"COREDLL", "FILESYS", "GWES", "NK", "SHELLMOD", "WININET"})
      Make(List({CQuvProperty(g_cClassName, g_cCZarvCeModule.str()), CQuvProperty(g_cName, CString(name))}));
  }
  void TearDown() override {
    // The fixture's members are destroyed only after this runs, so the pointer to ui is withdrawn
    // while ui still exists.
    QuvSetUserInterface(nullptr);
    unsetenv("_WINCEROOT");
    unsetenv("PW_REGISTRY_USER");
  }
  // Returns void because the ASSERT macros need it. A failed one leaves only this function, and
  // SetUp goes on to the next object.
  static void Make(const CQuvProperty& properties) {
    CQuvObjectReference object;
    ASSERT_FALSE(object.Create(properties, false, false).IsError());
  }

  // Declaration order matters: destruction runs backwards, so app goes while ui and the folder
  // still exist.
  pwtest::TempDir dir{"zarvactionsgui"};
  ScriptedUi ui;
  CZarvWorkbenchApp app;
};

TEST_F(ActionsDialogsTest, TheInsertDialogsShowTheirListsAndTakeTheChoice) {
  {
    CZarvInsertCeModuleDialog dialog;
    dialog.m_projectName = "CONFIG_DEMO";
    testkit::whenModal([](QWidget& window) {
      auto* list = window.findChild<QListWidget*>("id1018");
      ASSERT_TRUE(list);
      EXPECT_EQ(list->count(), 6);
      EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
      // Under extended selection the second call adds to the first, so two rows stay selected.
      list->item(0)->setSelected(true);
      list->item(3)->setSelected(true);
      testkit::saveScreen(window, "Zarv10", "insert-ce-module");
      testkit::click(window, "id1");
    });
    EXPECT_EQ(dialog.doModal(), win::IDOK);
    CQuvProperty children;
    // Reads the outcome from the database instead of the dialog: the two selected rows must have
    // become two children of this project's modules object.
    CQuvObjectReference(List({CQuvProperty(g_cClassName, g_cCZarvCeModules.str()),
                              CQuvProperty(g_cProjectName, CString("CONFIG_DEMO"))}))
        .GetChildObjects(g_cReferencesRelationshipKey, children);
    EXPECT_EQ(children.GetCount(), 2u);
  }
  {
    CZarvInsertCeComponentDialog dialog;
    dialog.m_projectName = "Kiosk";
    testkit::whenModal([](QWidget& window) {
      testkit::saveScreen(window, "Zarv10", "insert-ce-component");
      testkit::click(window, "id2");
    });
    EXPECT_EQ(dialog.doModal(), win::IDCANCEL);
  }
  {
    CZarvInsertProjectDialog dialog;
    dialog.m_publicDirectory = "W:\\PUBLIC";
    testkit::whenModal([](QWidget& window) {
      testkit::saveScreen(window, "Zarv10", "insert-project");
      testkit::click(window, "id1");
    });
    EXPECT_EQ(dialog.doModal(), win::IDOK);
    // The handler picked nothing, so this is the name the dialog settled on by itself.
    EXPECT_EQ(dialog.m_projectName, "Kiosk");
  }
  {
    // A tree deep in a share: the directory shows whole, on lines broken after its separators,
    // and what stands below it moves down with it.
    CZarvInsertProjectDialog dialog;
    dialog.m_publicDirectory =
        "W:\\projects\\customer-builds\\shop-floor\\KIOSK_TOUCHSCREEN_WITH_BARCODE_READER\\release-2024\\WINCE\\PUBLIC";
    QStringList lines;
    bool fits = false, below = false;
    testkit::whenModal([&](QWidget& window) {
      testkit::saveScreen(window, "Zarv10", "insert-project-long-directory");
      auto* path = window.findChild<QLabel*>("id1013");
      lines = path->text().split(u'\n');
      // The label must lie inside the window and be tall enough for its lines: three lines at a
      // spacing of 16 need a height of 48.
      fits = window.rect().contains(path->geometry()) &&
             path->height() >= lines.size() * path->fontMetrics().lineSpacing();
      // QRect's bottom is top + height - 1, so a label at 40 with height 48 ends at 87 and a
      // control at 88 counts as below.
      below = window.findChild<QWidget*>("id1001")->geometry().top() > path->geometry().bottom();
      for (auto* label : window.findChildren<QLabel*>())
        if (label->text().startsWith("Project name") || label->text().startsWith("NOTE"))
          below = below && label->geometry().top() > path->geometry().bottom();
      testkit::click(window, "id2");
    });
    EXPECT_EQ(dialog.doModal(), win::IDCANCEL);
    // Joined with nothing between them, the lines must give back the path exactly, so the breaks
    // neither replace nor drop a character.
    EXPECT_EQ(lines.join(QString()).toStdString(), dialog.m_publicDirectory);
    EXPECT_GT(lines.size(), 1);
    // The last line is left out, since the path ends in PUBLIC without a separator.
    for (int k = 0; k + 1 < lines.size(); ++k) EXPECT_TRUE(lines[k].endsWith(u'\\')) << lines[k].toStdString();
    EXPECT_TRUE(fits);
    EXPECT_TRUE(below);
  }
  {
    CZarvSetActiveProjectDialog dialog;
    testkit::whenModal([](QWidget& window) {
      testkit::saveScreen(window, "Zarv10", "set-active-project");
      testkit::click(window, "id1");
    });
    EXPECT_EQ(dialog.doModal(), win::IDOK);
    CQuvProperty active;
    ASSERT_FALSE(ZarvGetActiveProject(active).IsError());
    CQuvProperty properties;
    CQuvObjectReference(active).GetProperties(properties);
    EXPECT_EQ(properties.GetString(g_cProjectName), "CONFIG_DEMO");
  }
  // The streamed text is evaluated only on failure, so front() is never called on an empty list.
  EXPECT_TRUE(ui.shown.empty()) << ui.shown.front().first;
}

TEST_F(ActionsDialogsTest, TheNewSheetShowsItsThreePagesProjectsFirstInAnEmptyWorkspace) {
  // No page has index -1, so the check for 1 fails if the handler never reads the tabs.
  int first = -1;
  testkit::whenModal([&](QWidget& window) {
    auto* tabs = window.findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    first = tabs->currentIndex();
    testkit::saveScreen(window, "Zarv10", "new-projects");
    tabs->setCurrentIndex(0);
    // Lets the page switch be laid out and painted before the grab.
    QApplication::processEvents();
    testkit::saveScreen(window, "Zarv10", "new-files");
    tabs->setCurrentIndex(2);
    QApplication::processEvents();
    testkit::saveScreen(window, "Zarv10", "new-workspaces");
    // Queued, so the window closes from the event loop after the handler has returned.
    QMetaObject::invokeMethod(&window, "close", Qt::QueuedConnection);
  });
  app.RunNewSheet();
  EXPECT_TRUE(testkit::modalActionsDone());
  EXPECT_EQ(first, 1);
  EXPECT_TRUE(ui.shown.empty()) << ui.shown.front().first;
}

}  // namespace
