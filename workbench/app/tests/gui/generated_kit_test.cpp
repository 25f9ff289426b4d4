// The whole workbench offscreen on a large generated kit (the one the ETK import benchmark loads,
// tens of thousands of objects): the full load reaches "Full complete" while the main window goes
// on repainting all through the import, not only before and after it.
#include <QEvent>
#include <QObject>
#include <QProgressBar>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>
#include <utility>

#include "program_fixture.h"
#include "pwbench/generated_kit.h"

namespace testkit = plat::gui::testkit;

namespace {

// Counts the paints of a widget and what the progress bar showed at each.
class PaintWatcher : public QObject {
 public:
  explicit PaintWatcher(std::function<void()> onPaint) : m_onPaint(std::move(onPaint)) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) m_onPaint();
    return false;
  }

 private:
  std::function<void()> m_onPaint;
};

class GeneratedKitTest : public WorkbenchProgramTest<CZarvApp> {
 protected:
  void SetUp() override {
    // The component descriptions are the kit's own, beside its program file.
    kit = pwbench::WriteGeneratedKit(dir / "kit");
    Open(kit.root, kit.program);
  }
  pwbench::GeneratedKit kit;
};

TEST_F(GeneratedKitTest, TheFullLoadOfALargeKitCompletesWhileTheWindowKeepsRepainting) {
  testkit::whenModal([](QWidget& dialog) {
    testkit::click(dialog, "id1022");  // the full load
    testkit::click(dialog, "id1");
  });
  Start();
  ASSERT_TRUE(testkit::modalActionsDone());
  ASSERT_TRUE(app->FindRunningFullEtkImport());

  // The window is asked to repaint all the time; each paint served while the import runs notes
  // the progress the import had reported by then.
  int paintsWhileRunning = 0;
  std::set<int> progressAtPaints;
  PaintWatcher watcher([&] {
    if (!app->FindRunningEtkImport()) return;
    ++paintsWhileRunning;
    if (QProgressBar* bar = frame->ProgressControl()) progressAtPaints.insert(bar->value());
  });
  frame->installEventFilter(&watcher);
  QTimer repaint;
  QObject::connect(&repaint, &QTimer::timeout, [&] { frame->update(); });
  repaint.start(10);
  ASSERT_TRUE(testkit::pumpUntil([&] { return !app->Tools().RunningToolCount(); }, std::chrono::seconds(480)));
  repaint.stop();
  frame->removeEventFilter(&watcher);

  EXPECT_TRUE(app->IsFullEtkLoadComplete());
  for (const auto& box : ui.shown) ADD_FAILURE() << "box: " << box.first;
  testkit::pumpUntil([&] { return frame->statusPanes().paneText(3) == "Full complete"; });
  EXPECT_EQ(frame->statusPanes().paneText(3), "Full complete");
  // Repainted at many points of the import, not once at its start or end: a window that stops
  // repainting until the import is over shows one progress at most.
  EXPECT_GT(paintsWhileRunning, 10);
  EXPECT_GE(progressAtPaints.size(), 5u) << "paints while running: " << paintsWhileRunning;
  testkit::pumpUntil([] { return false; }, std::chrono::milliseconds(200));
  testkit::saveScreen(*frame, "Zarv10", "main-window-generated-kit");
}

}  // namespace
