// The output view's window: tool bytes as lines, an open last line continued, bytes that are no
// UTF-8 shown as Latin-1, and only the newest lines kept.
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>

#include "plat/gui/testing.h"
#include "plat/gui/text.h"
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

}  // namespace
