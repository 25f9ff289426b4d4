// The program's window offscreen for tests: the application made as the program makes it, the
// server it connects to named in a registry of the test's own, and the steps a user takes.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include <QTest>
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
  // A hover that arms a drag, then the drag itself.
  static void Drag(QWidget& w, QPoint from, QPoint to) {
    QTest::mouseMove(&w, from);
    QTest::mousePress(&w, Qt::LeftButton, {}, from);
    QTest::mouseMove(&w, (from + to) / 2);
    QTest::mouseMove(&w, to);
    QTest::mouseRelease(&w, Qt::LeftButton, {}, to);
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
