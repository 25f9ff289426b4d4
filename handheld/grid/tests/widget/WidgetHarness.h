// A grid widget in a shown, active window of the handheld's size, with an owner that writes down
// its notifications, and the stylus and keys as a user gives them.
#pragma once

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>

#include "GridHarness.h"
#include "cellgrid/CellGrid.h"
#include "plat/gui/testing.h"

namespace gridwidgettest {

using namespace pw::grid;
using pw::CCellGrid;
using pw::CCellGridCell;
using GridOwner = gridtest::OwnerOf<CCellGrid>;
namespace testkit = plat::gui::testkit;

// Sizes of a grid with the default layout: headings 50 wide and 20 high, columns 100, rows 20.
constexpr int kHeadingWidth = 50;
constexpr int kHeadingHeight = 20;
constexpr int kColumnWidth = 100;
constexpr int kRowHeight = 20;

// The test program's application, before any widget.
struct WithApp {
  WithApp() { testkit::ensureApp(); }
};

template <class G = GridOwner>
struct WindowWith : WithApp {
  QWidget window;
  G grid;

  explicit WindowWith(int columns = 5, int rows = 100, QSize size = {240, 320}) {
    window.resize(size);
    grid.CreateGrid(0, {0, 0, size.width(), size.height()}, &window, 100);
    grid.SetColumnCount(columns);
    grid.SetRowCount(rows);
    window.show();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    grid.GotoCell(0, 0);
    grid.FocusToArea();
    Settle();
    grid.calls.clear();
  }

  QWidget* Area() const { return grid.SectionWidget(kSectionArea); }
  QWidget* Section(int section) const { return grid.SectionWidget(section); }
  // The middle of a cell of the area, in area coordinates (no scrolling, default sizes).
  static QPoint CellPoint(int column, int row) {
    return {column * kColumnWidth + kColumnWidth / 2, row * kRowHeight + kRowHeight / 2};
  }
  // Serves the events waiting (paints, queued calls, deleted windows).
  static void Settle() {
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
  }
  std::pair<int, int> Current() const { return {grid.GetCurrentColumn(), grid.GetCurrentRow()}; }
  // The colour of a pixel of the grid as it shows now, as a Colour.
  Colour PixelAt(QPoint gridPoint) {
    const QColor c = testkit::pixelAt(grid, gridPoint);
    return Rgb(c.red(), c.green(), c.blue());
  }
  // The calls whose text holds the part.
  std::vector<std::string> Matching(const std::string& part) const {
    std::vector<std::string> out;
    for (const std::string& c : grid.calls)
      if (c.find(part) != std::string::npos) out.push_back(c);
    return out;
  }
  // The calls whose names start with the prefix.
  std::vector<std::string> Calls(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& c : grid.calls)
      if (c.rfind(prefix, 0) == 0) out.push_back(c);
    return out;
  }
};
using Window = WindowWith<>;

// ---- The stylus: QTest sends presses, releases and moves with the buttons held; a double tap
// is the first tap, then Qt's double-click event and the second release.
inline void Press(QWidget* w, QPoint p, Qt::KeyboardModifiers m = {}) { QTest::mousePress(w, Qt::LeftButton, m, p); }
inline void Release(QWidget* w, QPoint p, Qt::KeyboardModifiers m = {}) {
  QTest::mouseRelease(w, Qt::LeftButton, m, p);
}
inline void Move(QWidget* w, QPoint p) { QTest::mouseMove(w, p); }
inline void Tap(QWidget* w, QPoint p, Qt::KeyboardModifiers m = {}) {
  Press(w, p, m);
  Release(w, p, m);
}
inline void DoubleTap(QWidget* w, QPoint p) {
  Tap(w, p);
  QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
  Release(w, p);
}
// Press at one point, move there in steps with the button held, release.
inline void Drag(QWidget* w, QPoint from, QPoint to, int steps = 4) {
  Press(w, from);
  for (int i = 1; i <= steps; ++i) Move(w, from + (to - from) * i / steps);
  Release(w, to);
}
// A move without a button: the stylus hovers.
inline void Hover(QWidget* w, QPoint p) {
  QMouseEvent event(QEvent::MouseMove, QPointF(p), QPointF(w->mapToGlobal(p)), Qt::NoButton, Qt::NoButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

// ---- Keys
inline void Key(QWidget* w, int key, Qt::KeyboardModifiers m = {}) { QTest::keyClick(w, static_cast<Qt::Key>(key), m); }
// A key held down: its first press, then repeats (a release and a press each, both marked as
// repeats), without the final release.
inline void Hold(QWidget* w, int key, int repeats) {
  QKeyEvent first(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(w, &first);
  for (int i = 0; i < repeats; ++i) {
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(w, &up);
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, QString(), true);
    QApplication::sendEvent(w, &down);
  }
}
inline void LetGo(QWidget* w, int key) {
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(w, &up);
}

}  // namespace gridwidgettest
