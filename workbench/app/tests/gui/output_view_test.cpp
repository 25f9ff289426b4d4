// The output view's window: tool bytes as lines, an open last line continued, bytes that are no
// UTF-8 shown as Latin-1, and only the newest lines kept.
#include <QApplication>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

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

// The newest line stays in view as lines arrive: also once a line wider than the view has brought
// the horizontal bar, and with a larger font; not while the user has scrolled up to read, and
// again once the user is back at the end.
TEST_F(ZarvAppTest, TheOutputViewFollowsTheNewestLineUnlessTheUserScrolledUp) {
  plat::gui::testkit::ensureApp();
  CZarvApp app;
  CZarvOutputView view(app);
  view.resize(420, 160);
  view.show();
  QPlainTextEdit& edit = *view.Edit();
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

  LOGFONT& font = *app.GetOutputViewFont();
  font = LOGFONT{};
  font.lfHeight = -22;
  std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", "DejaVu Sans Mono");
  app.SetOutputViewFontSet();
  view.onUpdate(nullptr, HINT_TREE_FONT_CHANGED, nullptr);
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

}  // namespace
