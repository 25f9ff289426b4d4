// Plain text on the clipboard: the steps and failures through a clipboard in memory, and the same
// calls over Qt's clipboard offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>

#include "plat/gui/fakes.h"
#include "plat/gui/testing.h"
#include "quvutil/QuvClipboard.h"

namespace {

using plat::gui::MemoryClipboard;
using plat::gui::SeamScope;

// The tests pass its address as the window argument; no expectation depends on the value 0.
const int kWindow = 0;

TEST(QuvClipboard, TextGoesOnAndComesBackUnchanged) {
  MemoryClipboard clipboard;
  SeamScope scope(clipboard);
  // Quotes, a backslash and CR LF line ends are in the text so that any conversion on the way
  // shows up in the comparison.
  const CString text = "<PropertyList>\r\n  <String Name=\"Path\" Value=\"C:\\x\"/>\r\n</>\r\n";
  ASSERT_FALSE(QuvSetClipboardText(&kWindow, text).IsError());
  EXPECT_TRUE(QuvIsTextOnClipboard());
  CString back = "stale";
  ASSERT_FALSE(QuvGetClipboardText(&kWindow, back).IsError());
  EXPECT_EQ(back, text);
  // The empty text is a text.
  ASSERT_FALSE(QuvSetClipboardText(&kWindow, "").IsError());
  EXPECT_TRUE(QuvIsTextOnClipboard());
  // The code itself is compared here, because QUV_SKIPPED would pass an IsError() check as well.
  CQuvError got = QuvGetClipboardText(&kWindow, back);
  EXPECT_EQ(got.GetErrorCode(), QUV_SUCCESS);
  EXPECT_EQ(back, "");
}

TEST(QuvClipboard, NoTextIsAnAnswerNotAnError) {
  MemoryClipboard clipboard;
  SeamScope scope(clipboard);
  clipboard.putPicture();
  CString text = "stale";
  CQuvError e = QuvGetClipboardText(&kWindow, text);
  EXPECT_EQ(e.GetErrorCode(), QUV_SKIPPED);
  EXPECT_FALSE(e.IsError());
  EXPECT_EQ(text, "");
}

TEST(QuvClipboard, AClipboardKeptOpenElsewhereFailsBothWays) {
  MemoryClipboard clipboard;
  SeamScope scope(clipboard);
  ASSERT_FALSE(QuvSetClipboardText(&kWindow, "kept").IsError());
  clipboard.holdOpen();
  // Both calls have already run when the loop body starts, since the list is built first; the
  // lambda only gives the read a CString to fill.
  for (CQuvError e : {QuvSetClipboardText(&kWindow, "new"), [] {
         CString t;
         return QuvGetClipboardText(&kWindow, t);
       }()}) {
    EXPECT_EQ(e.GetErrorCode(), QUV_SYSTEM_ERROR);
    // rfind from position 0 that yields 0 means "starts with"; the system's own wording after the
    // prefix is left open.
    EXPECT_EQ(CString(e.GetErrorMsg()).rfind("Failed to open clipboard. The error was: ", 0), 0u) << e.GetErrorMsg();
  }
  // Nothing was changed, and the other owner's clipboard stays open.
  EXPECT_EQ(clipboard.content(), "kept");
  // Another variable's address stands for another owner, and the hold from above must still refuse
  // it.
  int me = 0;
  EXPECT_FALSE(clipboard.open(&me));
}

TEST(QuvClipboardOffscreen, SeesWhatOtherProgramsPutAndTakesNoPictureForText) {
  plat::gui::testkit::ensureApp();
  QApplication::clipboard()->setText(QStringLiteral("put by another program"));
  CString text;
  ASSERT_FALSE(QuvGetClipboardText(&kWindow, text).IsError());
  EXPECT_EQ(text, "put by another program");
  ASSERT_FALSE(QuvSetClipboardText(&kWindow, "line 1\r\nline 2").IsError());
  EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("line 1\r\nline 2"));
  // The image replaces the text set before, so the clipboard now has content but none that counts
  // as text.
  QApplication::clipboard()->setImage(QImage(2, 2, QImage::Format_RGB32));
  EXPECT_FALSE(QuvIsTextOnClipboard());
  EXPECT_EQ(QuvGetClipboardText(&kWindow, text).GetErrorCode(), QUV_SKIPPED);
}

}  // namespace
