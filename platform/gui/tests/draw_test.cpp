// Owner drawing: the rules without a display (rectangles, shortening, the palette map, fonts) and
// sampled pixels of what the device context paints.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "plat/gui/draw.h"
#include "plat/gui/testing.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"

namespace {

using namespace plat::gui;
using namespace plat::gui::win;

// Left and top belong to the rectangle, right and bottom do not, so 10 to 30 is 20 wide and x 29
// is the last column inside.
TEST(Rect, FollowsTheWindowsRulesForEdges) {
  const Rect r{10, 20, 30, 25};
  EXPECT_EQ(r.width(), 20);
  EXPECT_EQ(r.height(), 5);
  EXPECT_TRUE(r.contains({10, 20}));
  EXPECT_FALSE(r.contains({30, 24}));  // right and bottom lie outside
  // An intersection takes the larger left and top and the smaller right and bottom: max(10, 25),
  // max(20, 0), min(30, 40), min(25, 22).
  EXPECT_EQ(r.intersected({25, 0, 40, 22}), (Rect{25, 20, 30, 22}));
  // Here the left edge would be 31 and the right 30; edges that cross must count as empty.
  EXPECT_TRUE(r.intersected({31, 0, 40, 50}).isEmpty());
  // QRect's own right() is left + width - 1, 29 here, so the conversion has to go through width
  // and height to bring back 30.
  EXPECT_EQ(toRect(toQRect(r)), r);
}

// Characters measured as 5 pixels each, the dots as three of them.
int fivePixels(std::string_view s) { return static_cast<int>(s.size()) * 5; }

TEST(ShortenWithEllipsis, CutsAtTheEndUntilTheDotsFitAndKeepsOneCharacter) {
  struct Case {
    const char* text;
    int width, margin;
    const char* expected;
    bool shortened;
  } cases[] = {
      {"", 0, 4, "", false},
      {"abcd", 24, 4, "abcd", false},       // 20 + 4 fits exactly
      {"abcdef", 24, 4, "a...", true},      // "ab": 10 + 4 + 15 = 29 > 24; "a": 24 fits
      {"abcdef", 33, 4, "ab...", true},     // "abc": 15 + 4 + 15 = 34 > 33; "ab": 29 fits
      {"abcdef", 1, 12, "a...", true},      // too narrow for one character and the dots: one stays
      {"\xC3\xA9t\xC3\xA9", 10, 0, "\xC3\xA9...", true},  // a UTF-8 sequence is one character
  };
  for (const Case& c : cases) {
    // Starts at the opposite of the expected value, so a call that leaves the flag unwritten
    // fails, also when nothing is shortened.
    bool shortened = !c.shortened;
    // fivePixels counts bytes, so the last row's text measures 25 against 10. The cut must still
    // fall between characters and keep both bytes of the accented letter.
    EXPECT_EQ(shortenWithEllipsis(c.text, c.width, c.margin, fivePixels, &shortened), c.expected) << c.text;
    EXPECT_EQ(shortened, c.shortened) << c.text;
  }
}

TEST(PaletteMap, GivesQtTheSameColoursThatOwnerDrawingUses) {
  const QPalette p = systemPalette();
  EXPECT_EQ(toColorref(p.color(QPalette::Active, QPalette::Base)), sysColor(COLOR_WINDOW));
  EXPECT_EQ(toColorref(p.color(QPalette::Active, QPalette::Text)), sysColor(COLOR_WINDOWTEXT));
  EXPECT_EQ(toColorref(p.color(QPalette::Active, QPalette::Highlight)), sysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(toColorref(p.color(QPalette::Active, QPalette::HighlightedText)), sysColor(COLOR_HIGHLIGHTTEXT));
  EXPECT_EQ(toColorref(p.color(QPalette::Active, QPalette::Button)), sysColor(COLOR_BTNFACE));
  EXPECT_EQ(toColorref(p.color(QPalette::Active, QPalette::Dark)), sysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(toColorref(p.color(QPalette::Disabled, QPalette::Text)), sysColor(COLOR_GRAYTEXT));
  EXPECT_EQ(sysColor(-1), 0u);
  EXPECT_EQ(sysColor(COLOR_COUNT), 0u);
  // Red sits in the lowest byte: 1 + 2 * 256 + 3 * 65536.
  EXPECT_EQ(rgb(1, 2, 3), 0x030201u);
}

TEST(Text, BytesThatAreNotUtf8AreShownAsLatin1) {
  EXPECT_EQ(toQt("Gr\xC3\xBC\xC3\x9F"), QString::fromUtf8("Grüß"));
  EXPECT_EQ(toQt("Gr\xFC\xDF"), QString::fromUtf8("Grüß"));  // Latin-1 bytes
  EXPECT_FALSE(isValidUtf8("\xC0\x80"));                     // overlong
  EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));                 // surrogate
  EXPECT_FALSE(isValidUtf8("abc\xE2\x82"));                  // cut short
  EXPECT_TRUE(isValidUtf8("\xE2\x82\xAC"));
  EXPECT_EQ(fromQt(toQt("a\xE2\x82\xAC")), "a\xE2\x82\xAC");
}

class DrawContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ensureApp();
    // A new QImage holds undefined pixels, so the fill has to come before any comparison with
    // white.
    image_ = QImage(40, 30, QImage::Format_RGB32);
    image_.fill(Qt::white);
  }
  Colorref at(int x, int y) const { return toColorref(image_.pixelColor(x, y)); }
  QImage image_;
};

TEST_F(DrawContextTest, FramesFillsAndLinesLandOnTheirPixels) {
  {
    // The block ends the painter before the pixels are read; dc goes first, being declared after
    // the painter it draws through.
    QPainter painter(&image_);
    DrawContext dc(painter);
    dc.fillRect({0, 0, 20, 10}, rgb(255, 0, 0));
    dc.frame3d({20, 0, 40, 10}, /*raised=*/true, 2, rgb(0, 255, 0), rgb(0, 0, 255));
    dc.line({0, 20}, {10, 20}, rgb(0, 0, 0));
  }
  EXPECT_EQ(at(19, 9), rgb(255, 0, 0));
  EXPECT_EQ(at(20, 10), rgb(255, 255, 255));  // the fill stops before right and bottom
  EXPECT_EQ(at(20, 0), rgb(0, 255, 0));       // raised: light on the top and left
  EXPECT_EQ(at(21, 1), rgb(0, 255, 0));       // second nested line
  EXPECT_EQ(at(39, 9), rgb(0, 0, 255));       // shadow on the bottom and right
  EXPECT_EQ(at(38, 8), rgb(0, 0, 255));
  EXPECT_EQ(at(22, 2), rgb(255, 255, 255));   // inside the frame untouched
  EXPECT_EQ(at(0, 20), rgb(0, 0, 0));
  EXPECT_EQ(at(9, 20), rgb(0, 0, 0));
  EXPECT_EQ(at(10, 20), rgb(255, 255, 255));  // LineTo leaves out its end point
}

TEST_F(DrawContextTest, AFocusRectangleDrawnTwiceLeavesNoTrace) {
  image_.fill(QColor(0x30, 0x8C, 0xC6));
  // Copies of a QImage share their pixels until one is written. Painting into image_ detaches it,
  // so before keeps the untouched picture.
  const QImage before = image_;
  QPainter painter(&image_);
  DrawContext dc(painter);
  dc.focusRect({2, 2, 20, 12});
  painter.end();
  EXPECT_NE(image_, before);
  // A drawn dot becomes 255 minus its value, 0x30 to 0xCF, and inverting it again gives 0x30. That
  // is why the second drawing must use the same rectangle to remove the first.
  EXPECT_EQ(at(2, 2), rgb(0xFF - 0x30, 0xFF - 0x8C, 0xFF - 0xC6));  // inverted
  EXPECT_EQ(at(3, 2), rgb(0x30, 0x8C, 0xC6));                       // dotted
  QPainter again(&image_);
  DrawContext dc2(again);
  dc2.focusRect({2, 2, 20, 12});
  again.end();
  EXPECT_EQ(image_, before);
}

TEST_F(DrawContextTest, TextIsClippedToItsRectangleAndEndsInAnEllipsisWhenAsked) {
  QPainter painter(&image_);
  DrawContext dc(painter);
  dc.setTextColor(rgb(0, 0, 0));
  Rect clipped{0, 0, 20, 15};
  dc.drawText("WWWWWWWWWW", clipped, DT_SINGLELINE | DT_NOPREFIX);
  painter.end();
  // Without ink inside, the check that the columns from 20 on stay white would also pass for a
  // call that draws nothing.
  bool inkInside = false;
  for (int x = 0; x < 20; ++x)
    for (int y = 0; y < 15; ++y) inkInside |= at(x, y) != rgb(255, 255, 255);
  EXPECT_TRUE(inkInside);
  for (int x = 20; x < 40; ++x)
    for (int y = 0; y < 30; ++y) ASSERT_EQ(at(x, y), rgb(255, 255, 255)) << x << "," << y;

  // DT_CALCRECT measures without drawing; a wrapped text is taller than one line.
  QImage blank(10, 10, QImage::Format_RGB32);
  QPainter measure(&blank);
  DrawContext m(measure);
  // The rectangle is input and output: its width of 60 limits the wrapping, and the measured
  // height replaces the 0.
  Rect one{0, 0, 60, 0}, wrapped{0, 0, 60, 0};
  m.drawText("aaa bbb", one, DT_CALCRECT | DT_SINGLELINE);
  m.drawText("aaa bbb ccc ddd eee fff", wrapped, DT_CALCRECT | DT_WORDBREAK);
  EXPECT_EQ(one.height(), m.lineHeight());
  EXPECT_GE(wrapped.height(), 2 * m.lineHeight());
  EXPECT_LE(wrapped.width(), 60);
}

TEST_F(DrawContextTest, ImageListsKeepTheirMaskAndBlendWithTheHighlight) {
  // Cells are 2 by 1 pixels. A true in the mask marks a transparent pixel, so the red one shows
  // and the green one does not.
  ImageList list(2, 1);
  EXPECT_EQ(list.add(2, 1, {rgb(255, 0, 0), rgb(0, 255, 0)}, {false, true}), 0);
  EXPECT_EQ(list.add(3, 1, {0, 0, 0}, {}), -1);  // another size
  QPainter painter(&image_);
  DrawContext dc(painter);
  // The draws go to rows 0, 1 and 2. With kClrNone a masked pixel keeps what lies below it; a
  // given background colour fills it.
  list.draw(dc, 0, 0, 0, 0, 0, kClrNone, kClrDefault, ILD_TRANSPARENT);
  list.draw(dc, 0, 0, 1, 0, 0, rgb(0, 0, 0), kClrDefault, ILD_NORMAL);
  list.draw(dc, 0, 0, 2, 0, 0, kClrNone, rgb(0, 0, 255), ILD_TRANSPARENT | ILD_BLEND50);
  painter.end();
  EXPECT_EQ(at(0, 0), rgb(255, 0, 0));
  EXPECT_EQ(at(1, 0), rgb(255, 255, 255));  // masked pixel left alone
  EXPECT_EQ(at(1, 1), rgb(0, 0, 0));        // masked pixel in the background colour
  const Colorref blended = at(0, 2);
  // Half red and half blue: 255 / 2 is 127.5, so the tolerance covers either rounding.
  EXPECT_NEAR(redOf(blended), 127, 2);
  EXPECT_NEAR(blueOf(blended), 128, 2);
}

TEST(LogFontTest, RoundTripsThroughQtFonts) {
  testkit::ensureApp();
  LogFont lf;
  // In Windows a negative height means the character height and a positive one the cell height, so
  // the sign has to survive the trip too.
  lf.height = -14;
  lf.weight = 700;
  lf.italic = 1;
  lf.faceName = "DejaVu Sans";
  const LogFont back = toLogFont(toQFont(lf));
  EXPECT_EQ(back.height, -14);
  EXPECT_EQ(back.weight, 700);
  EXPECT_EQ(back.italic, 1);
  EXPECT_EQ(back.underline, 0);
  EXPECT_EQ(back.faceName, "DejaVu Sans");
}

}  // namespace
