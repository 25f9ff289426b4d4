// The tools' dialogs as windows, offscreen: each is grabbed for people to look at, fits its
// controls, answers the mouse, and goes away when the tool that waits on it is aborted.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QWidget>

#include "loaders_test_support.h"
#include "plat/gui/testing.h"
#include "plat/gui/win.h"
#include "zarvtools/ZarvBuildTools.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvToolDialogs.h"

namespace {

namespace testkit = plat::gui::testkit;
namespace win = plat::gui::win;

// Each test registers a callback with testkit::whenModal before the call that opens its dialog,
// because the callback is what inspects the window and then ends it by a click, a key or an abort.
// The first three tests run a dialog directly: doModal returns once the callback has closed it,
// and the choices are then read from the dialog's members. The last two start a tool on its own
// thread and pump the GUI thread until the tool has reported to listener, then join it and read
// its exit error.
class ToolDialogWindowsTest : public SampleTreeTest {
 protected:
  void SetUp() override {
    // Qt needs its application object before the first widget is built, so this comes ahead of the
    // base fixture and the test body.
    testkit::ensureApp();
    SampleTreeTest::SetUp();
  }
  // Every control lies inside the window and no text of a label or box is cut.
  static void ExpectFits(QWidget& window) {
    const QRect inside = window.rect();
    // Only direct children are taken: their geometry() is in the window's own coordinates, as
    // rect() is, while a nested child's is relative to its parent.
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      SCOPED_TRACE(child->objectName().toStdString());
      EXPECT_TRUE(inside.contains(child->geometry())) << "outside the window";
      // A wrapping label is skipped, since its hinted width does not tell whether text is cut. For
      // the others two pixels are allowed: at width 100 a hint of 102 passes and 103 fails.
      if (auto* label = qobject_cast<QLabel*>(child); label && !label->wordWrap()) {
        EXPECT_LE(label->sizeHint().width(), label->width() + 2) << label->text().toStdString();
      }
    }
  }
  template <class T>
  static T* Find(QWidget& window, const char* name) {
    T* child = window.findChild<T*>(name);
    // EXPECT and not ASSERT, because ASSERT cannot be used in a function that returns a value. A
    // null therefore still reaches the caller.
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
};

TEST_F(ToolDialogWindowsTest, LoadProject) {
  CZarvLoadProjectDialog dialog;
  testkit::whenModal([](QWidget& modal) {
    testkit::saveScreen(modal, "Zarvtools", "LoadProject");
    ExpectFits(modal);
    QComboBox* combo = Find<QComboBox>(modal, "id1001");
    // A failing ASSERT in here leaves the callback only, not the test around it.
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->count(), 3);
    EXPECT_EQ(combo->currentText().toStdString(), "Kiosk");
    ASSERT_NE(combo->lineEdit(), nullptr) << "a name can be typed";
    // The box opens with "Kiosk" in it, so it is emptied first to make the typed text the whole
    // name.
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), "SAMPLE");
    testkit::click(modal, "id1");
  });
  EXPECT_EQ(dialog.doModal(), win::IDOK);
  EXPECT_EQ(dialog.m_projectName, "SAMPLE");
}

TEST_F(ToolDialogWindowsTest, ProjectProperties) {
  CZarvProjectPropertiesDialog dialog;
  dialog.m_path = root + "\\PUBLIC\\Kiosk\\Kiosk.zvp";
  testkit::whenModal([&](QWidget& modal) {
    testkit::saveScreen(modal, "Zarvtools", "ProjectProperties");
    ExpectFits(modal);
    QLineEdit* path = Find<QLineEdit>(modal, "id1008");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->text().toStdString(), dialog.m_path);
    EXPECT_TRUE(path->isReadOnly());
    QComboBox* cpus = Find<QComboBox>(modal, "id1006");
    ASSERT_NE(cpus, nullptr);
    EXPECT_EQ(cpus->count(), 2);
    testkit::click(modal, "id1");
  });
  EXPECT_EQ(dialog.doModal(), win::IDOK);
  // The callback changes no control before pressing OK, so these three values are the ones the
  // dialog offers by itself.
  EXPECT_EQ(dialog.m_platform, "CEPC");
  EXPECT_EQ(dialog.m_cpuType, "x86");
  EXPECT_EQ(dialog.m_cpu, "i486");
}

TEST_F(ToolDialogWindowsTest, CleanProject) {
  CZarvCleanProjectDialog dialog;
  testkit::whenModal([](QWidget& modal) {
    ExpectFits(modal);
    testkit::click(modal, "id1016");
    testkit::saveScreen(modal, "Zarvtools", "CleanProject");
    QCheckBox* platform = Find<QCheckBox>(modal, "id1014");
    ASSERT_NE(platform, nullptr);
    EXPECT_TRUE(platform->isChecked());
    // Ticking id1016 has left id1014 ticked; taking id1014 out again must also untick id1016,
    // which the next line checks.
    testkit::click(modal, "id1014");
    EXPECT_FALSE(Find<QCheckBox>(modal, "id1016")->isChecked());
    testkit::click(modal, "id1");
  });
  EXPECT_EQ(dialog.doModal(), win::IDOK);
  // In order project, platform, flat release directory, all: the second click cleared platform,
  // and with it all, while the other two stay 1.
  EXPECT_EQ((std::vector<int>{dialog.m_project, dialog.m_platform, dialog.m_flatReleaseDir, dialog.m_all}),
            (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(ToolDialogWindowsTest, LoadWorkspaceAsksForItsFileThroughTheLayersFileDialog) {
  CZarvLoadWorkspace load;
  DWORD id = 0;
  ASSERT_FALSE(load.Create(id, &listener).IsError());
  std::string title;
  testkit::whenModal([&](QWidget& modal) {
    // Copied out here because the window is no longer there to ask when the title is compared.
    title = modal.windowTitle().toStdString();
    testkit::saveScreen(modal, "Zarvtools", "LoadWorkspace-file");
    testkit::pressKey(modal, Qt::Key_Escape);
  });
  ASSERT_FALSE(load.Start().IsError());
  // Joining straight after Start would block the GUI thread that the dialog needs. Both conditions
  // count: the callback has run, and the tool has reported something.
  ASSERT_TRUE(testkit::pumpUntil([&] { return testkit::modalActionsDone() && !listener.Texts().empty(); },
                                 std::chrono::seconds(20)));
  load.Join();
  EXPECT_EQ(title, "Open");
  // Cancelled: nothing loaded, success.
  EXPECT_FALSE(load.GetThreadExitError().IsError());
  EXPECT_TRUE(load.m_workspacePath.empty());
}

TEST_F(ToolDialogWindowsTest, AbortingTheToolRejectsTheDialogItWaitsOn) {
  CZarvBuildCleanProject clean;
  DWORD id = 0;
  ASSERT_FALSE(clean.Create(id, &listener).IsError());
  bool shown = false;
  testkit::whenModal([&](QWidget& modal) {
    shown = modal.windowTitle() == "Clean Project";
    // Nothing presses a button here, so the dialog can only go away through the abort, called
    // while the tool's thread is still waiting.
    clean.Abort();
  });
  ASSERT_FALSE(clean.Start().IsError());
  // The GUI thread stays live while the tool waits for its dialog.
  ASSERT_TRUE(testkit::pumpUntil([&] { return testkit::modalActionsDone() && !listener.Texts().empty(); },
                                 std::chrono::seconds(20)));
  clean.Join();
  EXPECT_TRUE(shown);
  EXPECT_EQ(clean.GetThreadExitError().GetErrorCode(), QUV_ABORTED);
  // An aborted tool still reports its completion, once and with no other text.
  EXPECT_EQ(listener.Texts(), (std::vector<std::string>{"completion"}));
}

}  // namespace
