// The program's window offscreen for tests: the application made as the program makes it, the
// server it connects to named in a registry of the test's own, and the steps a user takes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QToolBar>
#include <QWindow>

#include "SessionHarness.h"
#include "palmsift/Shell.h"
#include "plat/gui/testing.h"

namespace palmtest {

class ShellWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::gui::testkit::ensureApp();
    ASSERT_TRUE(app_.InitInstance({}));
  }
  void StartWith(int port) {
    profile_.reset();
    profile_ = std::make_unique<ServerProfile>(port);
  }

  pw::palmsift::CPalmsiftView& View() { return *app_.View(); }
  pw::palmsift::CQueryTabCtrl& Tabs() { return View().Tabs(); }
  pw::CQuerySession& Session() { return Tabs().Grid().Session(); }
  QWidget& Area() { return *Tabs().Grid().SectionWidget(pw::grid::kSectionArea); }
  bool Enabled(unsigned id) { return app_.Frame().router().query(id).enabled(); }
  bool Run(unsigned id) { return app_.Frame().router().execute(id); }
  void TypeSql(const QString& text) {
    Tabs().ShowPage(0);
    Tabs().Editor().setFocus();
    const QStringList lines = text.split('\n');
    for (int i = 0; i < lines.size(); ++i) {
      if (i) QTest::keyClick(&Tabs().Editor(), Qt::Key_Return);
      QTest::keyClicks(&Tabs().Editor(), lines[i]);
    }
  }
  // The middle of the part of the cell that shows, in the cell area's coordinates.
  QPoint CellPoint(int column, int row) {
    pw::grid::Rect r;
    Tabs().Grid().CellRect(column, row, &r);
    return QPoint((r.left + std::min(r.right, Area().width())) / 2, (r.top + std::min(r.bottom, Area().height())) / 2);
  }
  // The stylus as Qt gives it: press and release, then for a double tap Qt's double-click event
  // and the second release.
  static void DoubleTap(QWidget& w, QPoint p) {
    QTest::mouseClick(&w, Qt::LeftButton, {}, p);
    QMouseEvent event(QEvent::MouseButtonDblClick, QPointF(p), QPointF(w.mapToGlobal(p)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, p);
  }
  // A hover that arms a drag, then the drag itself.
  static void Drag(QWidget& w, QPoint from, QPoint to) {
    QTest::mouseMove(&w, from);
    QTest::mousePress(&w, Qt::LeftButton, {}, from);
    QTest::mouseMove(&w, (from + to) / 2);
    QTest::mouseMove(&w, to);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, to);
  }
  void ClickButton(unsigned command) {
    QWidget* button = app_.Frame().CommandBar()->findChild<QWidget*>(QStringLiteral("button%1").arg(command));
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The main window is on the screen, shown and laid out: what a screenshot of it needs.
  bool Exposed() {
    return plat::gui::testkit::pumpUntil([&] {
      QWindow* window = app_.Frame().windowHandle();
      return window && window->isExposed();
    });
  }

  std::unique_ptr<ServerProfile> profile_ = std::make_unique<ServerProfile>(1);
  pw::palmsift::CPalmsiftApp app_;
};

}  // namespace palmtest
