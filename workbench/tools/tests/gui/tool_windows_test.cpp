// The tools' own windows, offscreen: the dependency check's result sheet with both its pages and
// the Remote Gallery dialog, as a user sees and works them. Every window is pictured into
// build/screens/Zarvtools-<window>.png.
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>

#include "plat/gui/testing.h"
#include "quvutil/QuvUserInterface.h"
#include "tools_test_support.h"
#include "zarvtools/ZarvDependencyCheck.h"
#include "zarvtools/ZarvGallery.h"

namespace {

namespace testkit = plat::gui::testkit;

// The dependency test builds a small graph of objects with the fixture's helpers, runs the tool's
// action on it and reads the resulting sheet inside a whenModal callback, with Lines returning a
// list's entries in the order shown. The gallery test fills a dialog's members, works the dialog
// in the same way and checks what accepting it leaves behind. In both, the callback must be
// registered first, because the call that opens the window returns only after the callback has
// closed it.
std::vector<std::string> Lines(QWidget& page, const char* name) {
  std::vector<std::string> out;
  auto* list = page.findChild<QListWidget*>(name);
  EXPECT_NE(list, nullptr) << name;
  if (list)
    for (int i = 0; i < list->count(); ++i) out.push_back(list->item(i)->text().toStdString());
  return out;
}

// Every control lies inside its window, none cut off by the window's edge.
void ExpectInside(QWidget& window) {
  for (QWidget* child : window.findChildren<QWidget*>()) {
    // Controls on a tab page that is not in front are not visible, so one call covers only the
    // page shown at that moment. Widgets without a name are passed over too.
    if (!child->isVisible() || child->objectName().isEmpty()) continue;
    // The search goes through all levels, so each child's corner is mapped from its own
    // coordinates to the window's before comparing.
    const QRect inWindow(child->mapTo(&window, QPoint(0, 0)), child->size());
    EXPECT_TRUE(window.rect().contains(inWindow)) << child->objectName().toStdString();
  }
}

class ToolWindowsTest : public ToolsTest {
 protected:
  void SetUp() override {
    testkit::ensureApp();
    ToolsTest::SetUp();
  }
  // Creates an object identified by class and name and returns its key, which Depend and AddParent
  // take to refer to it.
  CQuvProperty Item(const CString& className, const CString& name) {
    CQuvObjectReference item;
    EXPECT_FALSE(item.Create(Key(className, g_cName, name), true, false).IsError());
    return item.GetObjectKey();
  }
  // Records that owner needs, or clashes with, target: a separate dependency object carries the
  // type and a reference to target, and is then attached beneath owner.
  void Depend(const CQuvProperty& owner, const CQuvProperty& target, const CString& type) {
    // A copy is renamed, because the target's key is stored as a property under the reference name
    // while the caller goes on using the key as it was.
    CQuvProperty reference = target;
    reference.SetName(g_cReferenceKey);
    CQuvObjectReference dependency;
    ASSERT_FALSE(dependency
                     .Create(List({CQuvProperty(g_cClassName, g_cCZarvDependency.str()), CQuvProperty(g_cDependencyType, type),
                                   reference}),
                             true, false)
                     .IsError());
    ASSERT_FALSE(dependency.AddParent(owner, g_cDependenciesRelationshipKey).IsError());
  }
  // Creates an object and hangs it under parent, which must exist already. The returned key serves
  // as the next parent, as in project, then file, then modules.
  CQuvProperty Related(const CQuvProperty& properties, const CQuvProperty& parent, const CQuvProperty& relationship) {
    CQuvObjectReference object;
    EXPECT_FALSE(object.Create(properties, true, false).IsError());
    EXPECT_FALSE(object.AddParent(parent, relationship).IsError());
    return object.GetObjectKey();
  }

  // Must stay declared before scope, which is built from it: members are constructed in this order
  // and destroyed in reverse, so ui outlives scope.
  CQuvNoUserInterface ui;
  UserInterfaceScope scope{ui};
};

// Makes the action publicly callable, so the test runs it directly on its own thread without
// Create or Start.
class CheckTool : public CZarvCheckProjectDependencies {
 public:
  using CZarvCheckProjectDependencies::DoToolAction;
};

TEST_F(ToolWindowsTest, TheDependencySheetShowsWhatIsMissingAndWhatClashes) {
  const CQuvProperty gwes = Item(g_cCZarvCeModule, "GWES"), coredll = Item(g_cCZarvCeModule, "COREDLL");
  const CQuvProperty taskbar = Item(g_cCZarvCeComponent, "TASKBAR"), wmbase = Item(g_cCZarvCeComponent, "WMBASE");
  const CQuvProperty urlcache = Item(g_cCZarvCeComponent, "URLCACHE"), msgque = Item(g_cCZarvCeComponent, "MSGQUE");
  // TASKBAR needs WMBASE and GWES, WMBASE in turn needs MSGQUE, and TASKBAR clashes with URLCACHE.
  Depend(taskbar, wmbase, g_cNeeds);
  Depend(taskbar, gwes, g_cNeeds);
  Depend(wmbase, msgque, g_cNeeds);
  Depend(taskbar, urlcache, g_cImcompatibleWith);
  const CQuvProperty project =
      Related(Key(g_cCZarvProject, g_cProjectName, "Kiosk"), g_cWorkspaceKey, g_cContainsRelationshipKey);
  const CQuvProperty file =
      Related(Key(g_cCZarvCesysgenbatFile, g_cProjectName, "Kiosk"), project, g_cContainsRelationshipKey);
  const CQuvProperty modules = Related(Key(g_cCZarvCeModules, g_cProjectName, "Kiosk"), file, g_cContainsRelationshipKey);
  const CQuvProperty components =
      Related(Key(g_cCZarvCeComponents, g_cProjectName, "Kiosk"), file, g_cContainsRelationshipKey);
  // The project refers to COREDLL, TASKBAR and URLCACHE only. GWES, WMBASE and MSGQUE exist as
  // objects but are not in the project, so they count as missing.
  ASSERT_FALSE(CQuvObjectReference(coredll).AddParent(modules, g_cReferencesRelationshipKey).IsError());
  for (const CQuvProperty& c : {taskbar, urlcache})
    ASSERT_FALSE(CQuvObjectReference(c).AddParent(components, g_cReferencesRelationshipKey).IsError());

  CheckTool tool;
  tool.m_projectList.AddProperty(project);
  // Shows that the callback ran at all; without it, a sheet that never opened would skip the
  // checks inside unnoticed.
  bool seen = false;
  testkit::whenModal([&](QWidget& sheet) {
    seen = true;
    EXPECT_EQ(sheet.windowTitle().toStdString(), "Dependencies - Kiosk");
    auto* tabs = sheet.findChild<QTabWidget*>("tabs");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0).toStdString(), "Need");
    EXPECT_EQ(tabs->tabText(1).toStdString(), "Incompatibilities");
    EXPECT_EQ(sheet.findChild<QWidget*>("id12321"), nullptr);  // no Apply button

    QWidget& need = *tabs->currentWidget();
    // MSGQUE is listed although only the absent WMBASE needs it: needs are followed through
    // missing items as well.
    EXPECT_EQ(Lines(need, "id1011"), (std::vector<std::string>{"CE Com. 'MSGQUE'", "CE Com. 'WMBASE'", "CE Mod. 'GWES'"}));
    // No entry has been clicked yet, and the right-hand list already answers for the first one,
    // MSGQUE, which WMBASE requires.
    EXPECT_EQ(Lines(need, "id1010"), (std::vector<std::string>{"CE Com. 'WMBASE'"}));
    ExpectInside(sheet);
    testkit::saveScreen(sheet, "Zarvtools", "Dependencies-Need");
    // The user picks another entry: what requires it shows on the right.
    auto* items = need.findChild<QListWidget*>("id1011");
    ASSERT_NE(items, nullptr);
    // A list view takes its mouse events on the viewport, and visualItemRect gives coordinates in
    // that same viewport. Item 1 is WMBASE, required by TASKBAR.
    QTest::mouseClick(items->viewport(), Qt::LeftButton, Qt::NoModifier,
                      items->visualItemRect(items->item(1)).center());
    EXPECT_EQ(Lines(need, "id1010"), (std::vector<std::string>{"CE Com. 'TASKBAR'"}));

    tabs->setCurrentIndex(1);
    QWidget& incompatible = *tabs->currentWidget();
    // Both pages have a list named id1011, so the lookup starts from the page; from the sheet it
    // could find the other page's list.
    EXPECT_EQ(Lines(incompatible, "id1011"), (std::vector<std::string>{"CE Com. 'TASKBAR'"}));
    EXPECT_EQ(Lines(incompatible, "id1012"), (std::vector<std::string>{"CE Com. 'URLCACHE'"}));
    auto* heading = incompatible.findChild<QLabel*>();
    EXPECT_NE(heading, nullptr);
    testkit::saveScreen(sheet, "Zarvtools", "Dependencies-Incompatibilities");
    // Closes the sheet, which lets DoToolAction below return.
    testkit::click(sheet, "id1");
  });
  ASSERT_FALSE(tool.DoToolAction().IsError());
  EXPECT_TRUE(seen);
  EXPECT_TRUE(testkit::modalActionsDone());
}

TEST_F(ToolWindowsTest, TheRemoteGalleryDialogTakesTheUrlAndTheFolder) {
  CZarvRemoteGalleryDialog dialog;
  dialog.m_url = "http://gallery.example:8080/components";
  dialog.m_localPath = "W:\\mirror";
  testkit::whenModal([&](QWidget& window) {
    EXPECT_EQ(window.windowTitle().toStdString(), "Remote Gallery");
    auto* url = window.findChild<QLineEdit*>("id1017");
    auto* path = window.findChild<QLineEdit*>("id1018");
    ASSERT_NE(url, nullptr);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(url->text().toStdString(), "http://gallery.example:8080/components");
    ExpectInside(window);
    testkit::saveScreen(window, "Zarvtools", "RemoteGallery");
    // Replaces the folder preset above, so the later checks can tell the typed value from the
    // initial one.
    testkit::typeInto(window, "id1018", "W:\\typed");
    testkit::click(window, "id1");
  });
  EXPECT_EQ(dialog.doModal(), IDOK);
  EXPECT_EQ(dialog.m_localPath, "W:\\typed");
  // Drive W: stands for the tmp directory here. The test body does not create the folder itself,
  // so accepting the dialog has to.
  EXPECT_TRUE(std::filesystem::is_directory(tmp / "typed"));
  // The accepted folder is also kept in a global, beyond the life of this dialog.
  EXPECT_EQ(g_galleryLocalPath, "W:\\typed");
}

}  // namespace
