// The output view's window: tool bytes as lines, an open last line continued, bytes that are no
// UTF-8 shown as Latin-1, and only the newest lines kept.
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>

#include "plat/gui/testing.h"
#include "plat/gui/text.h"
#include "zarv10/ZarvApp.h"
#include "zarv10/ZarvWindows.h"
#include "zarv10_test_support.h"

namespace {

TEST_F(ZarvAppTest, TheOutputViewShowsToolBytesAsLines) {
  plat::gui::testkit::ensureApp();
  CZarvApp app;
  CZarvOutputView view(app);
  view.AppendText("a\r\nb");
  EXPECT_EQ(view.Edit()->toPlainText(), "a\nb");
  view.AppendText("c\xFF\n\xE9t\xE9 ");
  EXPECT_EQ(view.Edit()->toPlainText(), QString("a\nbc\n") + QChar(0xE9) + "t" + QChar(0xE9) + " ");
  view.Clear();
  EXPECT_EQ(view.Edit()->toPlainText(), "");
  std::string many;
  for (std::size_t i = 0; i < CZarvOutputView::kMaxLines + 5; ++i) many += std::to_string(i) + "\n";
  view.AppendText(many);
  EXPECT_EQ(static_cast<std::size_t>(view.Edit()->document()->blockCount()), CZarvOutputView::kMaxLines);
  EXPECT_EQ(view.Edit()->document()->firstBlock().text(), "6");
  view.AppendText("last");
  EXPECT_EQ(view.Edit()->document()->lastBlock().text(), "last");
}

// An output view shown on its own, 420 pixels wide.
class OutputViewTest : public ZarvAppTest {
 protected:
  OutputViewTest() {
    view.resize(420, 160);
    view.show();
  }
  // The output font a monospaced one of the height given, chosen as the Options do.
  void UseFont(int height) {
    LOGFONT& font = *app.GetOutputViewFont();
    font = LOGFONT{};
    font.lfHeight = height;
    std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "DejaVu Sans Mono");
    app.SetOutputViewFontSet();
    view.onUpdate(nullptr, HINT_TREE_FONT_CHANGED, nullptr);
  }

  // The program reads its settings as it is made, before SetUp: from the test's own file.
  bool started =
      (plat::gui::testkit::ensureApp(), setenv("PW_REGISTRY_USER", (dir / "user.ini").c_str(), 1), true);
  CZarvApp app;
  CZarvOutputView view{app};
  QPlainTextEdit& edit = *view.Edit();
};

// The newest line stays in view as lines arrive: also once a line wider than the view has brought
// the horizontal bar, and with a larger font; not while the user has scrolled up to read, and
// again once the user is back at the end.
TEST_F(OutputViewTest, TheOutputViewFollowsTheNewestLineUnlessTheUserScrolledUp) {
  QScrollBar& bar = *edit.verticalScrollBar();
  int next = 0;
  auto lines = [&](int n) {
    for (int i = 0; i < n; ++i) view.AppendText("line " + std::to_string(next++) + " of the build\n");
  };
  // The line that arrived last, once the widget has laid out what came.
  auto newestShown = [&] {
    QApplication::processEvents();
    QTextBlock last = edit.document()->lastBlock();
    if (last.text().isEmpty()) last = last.previous();
    const QRect at = edit.cursorRect(QTextCursor(last));
    return at.top() >= 0 && at.bottom() <= edit.viewport()->height();
  };
  lines(30);
  EXPECT_TRUE(newestShown());
  view.AppendText("HUGE " + std::string(700, 'x') + " end\n");
  lines(2);
  EXPECT_TRUE(newestShown()) << "after a wide line";
  EXPECT_TRUE(edit.horizontalScrollBar()->isVisible());
  lines(3);
  EXPECT_TRUE(newestShown());
  plat::gui::testkit::saveScreen(view, "Zarv10", "output-after-wide-line");

  UseFont(-22);
  lines(2);
  EXPECT_TRUE(newestShown()) << "with a larger font";

  // The user scrolls up to read: the view stays where the user put it.
  bar.triggerAction(QAbstractSlider::SliderToMinimum);
  lines(5);
  QApplication::processEvents();
  EXPECT_EQ(bar.value(), 0);
  EXPECT_FALSE(newestShown());
  // Back at the end, it follows again.
  bar.triggerAction(QAbstractSlider::SliderToMaximum);
  lines(5);
  EXPECT_TRUE(newestShown());
}

// Whatever the height of the pane, the newest line and the caret's empty line under it sit at its
// bottom: under them less than a line is left, with the default font and with a 16-point one.
TEST_F(OutputViewTest, TheOutputViewLeavesNoEmptyLinesUnderTheNewest) {
  view.resize(420, 200);
  for (int i = 0; i < 40; ++i) view.AppendText("Load step " + std::to_string(i) + " completed.\n");
  for (const bool large : {false, true}) {
    if (large) {
      UseFont(-21);  // 16 points at 96 dots an inch
    }
    for (int height = 40; height <= 160; height += 3) {
      view.resize(420, height);
      view.AppendText("Load project completed.\n");
      QApplication::processEvents();
      const QTextBlock caret = edit.document()->lastBlock();
      const QRect caretLine = edit.cursorRect(QTextCursor(caret));
      const QRect textLine = edit.cursorRect(QTextCursor(caret.previous()));
      const int room = edit.viewport()->height();
      if (room < 2 * caretLine.height()) continue;  // no room for two lines
      EXPECT_GE(textLine.top(), 0) << height << (large ? " large" : "") << ": the newest line is in view";
      EXPECT_LE(caretLine.bottom(), room) << height << (large ? " large" : "");
      EXPECT_LT(room - caretLine.bottom() - 1, caretLine.height())
          << height << (large ? " large" : "") << ": an empty line under the caret's";
    }
  }
}

// A line wider than the view brings the horizontal bar as soon as it is appended, also when lines
// after it have scrolled it away before the view was ever painted.
TEST_F(OutputViewTest, TheOutputViewShowsTheHorizontalBarForAWideLineNeverPainted) {
  QApplication::processEvents();
  std::string text = "WIDE " + std::string(300, 'x') + " end\n";
  for (int i = 0; i < 30; ++i) text += "line " + std::to_string(i) + "\n";
  view.AppendText(text);
  EXPECT_GT(edit.horizontalScrollBar()->maximum(), 0) << "the bar's range, at once";
  QApplication::processEvents();
  EXPECT_TRUE(edit.horizontalScrollBar()->isVisible());
}

// A click into the view and typing change nothing of what the tools wrote; the text can still be
// selected and copied.
TEST_F(OutputViewTest, TheOutputViewTakesNoTypedText) {
  view.AppendText("Load project started.\nLoad project completed.\n");
  QApplication::processEvents();
  const QString before = edit.toPlainText();
  const QPoint onLine = edit.cursorRect(QTextCursor(edit.document()->firstBlock())).center();
  QTest::mouseClick(edit.viewport(), Qt::LeftButton, {}, onLine);
  QTest::keyClicks(edit.viewport(), "xyz");
  QTest::keyClick(edit.viewport(), Qt::Key_Delete);
  QTest::keyClick(edit.viewport(), Qt::Key_Backspace);
  QTest::keyClick(edit.viewport(), Qt::Key_Return);
  EXPECT_EQ(plat::gui::fromQt(edit.toPlainText()), plat::gui::fromQt(before));
  QTest::keyClick(edit.viewport(), Qt::Key_End, Qt::ShiftModifier);
  EXPECT_TRUE(edit.textCursor().hasSelection()) << "the keys still select";
  // New lines still arrive behind the text.
  view.AppendText("next\n");
  EXPECT_EQ(plat::gui::fromQt(edit.toPlainText()), plat::gui::fromQt(before) + "next\n");
}

}  // namespace
