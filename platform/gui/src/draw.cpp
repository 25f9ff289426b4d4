/*
 * Draws in the manner of a Windows device context on top of QPainter, and converts rectangles,
 * colours and fonts between the two worlds. A fixed colour table feeds both sysColor() and the Qt
 * palette, so custom-drawn controls and Qt's own widgets match. DrawContext keeps its own text
 * colour, background colour and font beside the painter; measuring and text drawing read those
 * fields. Image lists hold pictures of one size and paint them through a DrawContext, whose
 * background colour they can borrow.
 */
#include "plat/gui/draw.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <utility>

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>
#include <QTextOption>

#include "plat/gui/text.h"
#include "plat/gui/win.h"

namespace plat::gui {

using namespace win;

Rect Rect::intersected(const Rect& o) const {
  // {0,0,10,10} with {5,5,20,20} gives {5,5,10,10}; rectangles that do not overlap give a default
  // Rect rather than one with crossed edges.
  Rect r{std::max(left, o.left), std::max(top, o.top), std::min(right, o.right), std::min(bottom, o.bottom)};
  return r.isEmpty() ? Rect{} : r;
}

QRect toQRect(const Rect& r) { return QRect(r.left, r.top, r.width(), r.height()); }
// Our right and bottom lie one past the last pixel, while QRect::right() is the last pixel itself.
// Adding the width to the left makes {0,0,10,10} survive the round trip; using r.right() would
// lose a pixel.
Rect toRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

QColor toQColor(Colorref c) {
  return QColor(static_cast<int>(redOf(c)), static_cast<int>(greenOf(c)), static_cast<int>(blueOf(c)));
}
Colorref toColorref(const QColor& c) {
  return rgb(static_cast<unsigned>(c.red()), static_cast<unsigned>(c.green()), static_cast<unsigned>(c.blue()));
}

namespace {

// The palette map: one colour per system colour index, the light Fusion look.
constexpr std::array<Colorref, COLOR_COUNT> kSysColors = {
    rgb(0xC8, 0xC8, 0xC8),  // COLOR_SCROLLBAR
    rgb(0x3A, 0x6E, 0xA5),  // COLOR_BACKGROUND
    rgb(0x30, 0x8C, 0xC6),  // COLOR_ACTIVECAPTION
    rgb(0xBF, 0xCD, 0xDB),  // COLOR_INACTIVECAPTION
    rgb(0xEF, 0xEF, 0xEF),  // COLOR_MENU
    rgb(0xFF, 0xFF, 0xFF),  // COLOR_WINDOW
    rgb(0x00, 0x00, 0x00),  // COLOR_WINDOWFRAME
    rgb(0x00, 0x00, 0x00),  // COLOR_MENUTEXT
    rgb(0x00, 0x00, 0x00),  // COLOR_WINDOWTEXT
    rgb(0xFF, 0xFF, 0xFF),  // COLOR_CAPTIONTEXT
    rgb(0xEF, 0xEF, 0xEF),  // COLOR_ACTIVEBORDER
    rgb(0xEF, 0xEF, 0xEF),  // COLOR_INACTIVEBORDER
    rgb(0xA0, 0xA0, 0xA0),  // COLOR_APPWORKSPACE
    rgb(0x30, 0x8C, 0xC6),  // COLOR_HIGHLIGHT
    rgb(0xFF, 0xFF, 0xFF),  // COLOR_HIGHLIGHTTEXT
    rgb(0xEF, 0xEF, 0xEF),  // COLOR_BTNFACE
    rgb(0x9F, 0x9F, 0x9F),  // COLOR_BTNSHADOW
    rgb(0xBE, 0xBE, 0xBE),  // COLOR_GRAYTEXT
    rgb(0x00, 0x00, 0x00),  // COLOR_BTNTEXT
    rgb(0x40, 0x40, 0x40),  // COLOR_INACTIVECAPTIONTEXT
    rgb(0xFF, 0xFF, 0xFF),  // COLOR_BTNHIGHLIGHT
    rgb(0x76, 0x76, 0x76),  // COLOR_3DDKSHADOW
    rgb(0xE3, 0xE3, 0xE3),  // COLOR_3DLIGHT
    rgb(0x00, 0x00, 0x00),  // COLOR_INFOTEXT
    rgb(0xFF, 0xFF, 0xDC),  // COLOR_INFOBK
};

}  // namespace

Colorref sysColor(int index) {
  // An index outside the table yields 0 instead of reading past its end.
  if (index < 0 || index >= COLOR_COUNT) return 0;
  return kSysColors[static_cast<std::size_t>(index)];
}

QPalette systemPalette() {
  auto c = [](int index) { return toQColor(sysColor(index)); };
  const std::pair<QPalette::ColorRole, QColor> everyGroup[] = {
      {QPalette::Window, c(COLOR_BTNFACE)},
      {QPalette::WindowText, c(COLOR_WINDOWTEXT)},
      {QPalette::Base, c(COLOR_WINDOW)},
      {QPalette::AlternateBase, QColor(0xF7, 0xF7, 0xF7)},
      {QPalette::Text, c(COLOR_WINDOWTEXT)},
      {QPalette::Button, c(COLOR_BTNFACE)},
      {QPalette::ButtonText, c(COLOR_BTNTEXT)},
      {QPalette::BrightText, c(COLOR_HIGHLIGHTTEXT)},
      {QPalette::Light, c(COLOR_BTNHIGHLIGHT)},
      {QPalette::Midlight, c(COLOR_3DLIGHT)},
      {QPalette::Mid, QColor(0xB8, 0xB8, 0xB8)},
      {QPalette::Dark, c(COLOR_BTNSHADOW)},
      {QPalette::Shadow, c(COLOR_3DDKSHADOW)},
      {QPalette::Highlight, c(COLOR_HIGHLIGHT)},
      {QPalette::HighlightedText, c(COLOR_HIGHLIGHTTEXT)},
      {QPalette::ToolTipBase, c(COLOR_INFOBK)},
      {QPalette::ToolTipText, c(COLOR_INFOTEXT)},
      {QPalette::Link, QColor(0x00, 0x00, 0xFF)},
      {QPalette::PlaceholderText, c(COLOR_GRAYTEXT)},
  };
  // Where a group differs from the others.
  const std::tuple<QPalette::ColorGroup, QPalette::ColorRole, QColor> oneGroup[] = {
      {QPalette::Disabled, QPalette::WindowText, c(COLOR_GRAYTEXT)},
      {QPalette::Disabled, QPalette::Text, c(COLOR_GRAYTEXT)},
      {QPalette::Disabled, QPalette::ButtonText, c(COLOR_GRAYTEXT)},
      {QPalette::Inactive, QPalette::Highlight, c(COLOR_HIGHLIGHT)},
  };
  QPalette p;
  // The shared colours go into all three groups first; the exceptions must follow, or this loop
  // would overwrite the grey of disabled text.
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    for (const auto& [role, color] : everyGroup) p.setColor(g, role, color);
  for (const auto& [group, role, color] : oneGroup) p.setColor(group, role, color);
  return p;
}

int systemMetric(int index) {
  switch (index) {
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 16;
    case SM_CXDRAG:
    case SM_CYDRAG:
      return 4;
    default:
      return 0;
  }
}

QFont uiFont() {
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setPointSize(9);
  f.setStyleHint(QFont::SansSerif);
  return f;
}

// Starts from uiFont(), so an empty face name, a zero height or a zero weight keeps that font's
// value.
QFont toQFont(const LogFont& lf) {
  QFont f = uiFont();
  if (!lf.faceName.empty()) f.setFamily(toQt(lf.faceName));
  // The sign of the height is dropped: -13 and 13 both give 13 pixels.
  if (lf.height != 0) f.setPixelSize(std::max(1, std::abs(lf.height)));
  // Qt 6 takes weights from 1 to 1000, hence the clamp.
  if (lf.weight > 0) f.setWeight(static_cast<QFont::Weight>(std::clamp(static_cast<int>(lf.weight), 1, 1000)));
  f.setItalic(lf.italic != 0);
  f.setUnderline(lf.underline != 0);
  f.setStrikeOut(lf.strikeOut != 0);
  return f;
}

LogFont toLogFont(const QFont& f) {
  LogFont lf;
  // pixelSize() is -1 for a font sized in points, as uiFont() is; its pixel height is then taken
  // from the metrics as ascent plus descent.
  const int px = f.pixelSize() > 0 ? f.pixelSize() : QFontMetrics(f).ascent() + QFontMetrics(f).descent();
  lf.height = -px;
  // Qt 6 weights are 100..900 like LOGFONT's.
  lf.weight = static_cast<std::int32_t>(f.weight());
  lf.italic = f.italic() ? 1 : 0;
  lf.underline = f.underline() ? 1 : 0;
  lf.strikeOut = f.strikeOut() ? 1 : 0;
  lf.faceName = fromQt(f.family());
  return lf;
}

// Takes characters off the end until the rest, the margin and the dots fit. With 6 pixels a
// character, width 40 and margin 4, "abcdefgh" needs 52, so it is cut down to "abc" (18 + 4 + 18 =
// 40) and returned as "abc...".
std::string shortenWithEllipsis(std::string_view text, int width, int margin,
                                const std::function<int(std::string_view)>& measure, bool* shortened) {
  if (shortened) *shortened = false;
  if (text.empty() || measure(text) + margin <= width) return std::string(text);
  if (shortened) *shortened = true;
  const int dots = measure("...");
  std::string_view rest = text;
  // Characters come off whole: a UTF-8 sequence is one character.
  auto dropLast = [](std::string_view s) {
    // Needs a non-empty string, which the loop below guarantees. Continuation bytes (10xxxxxx) are
    // stepped over: for C3 A9 the index moves from A9 back to C3 and both go.
    std::size_t n = s.size() - 1;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return s.substr(0, n);
  };
  while (true) {
    std::string_view shorter = dropLast(rest);
    // The first character is kept even when it does not fit, so the result can be wider than
    // asked.
    if (shorter.empty()) break;
    if (measure(rest) + margin + dots <= width) break;
    rest = shorter;
  }
  return std::string(rest) + "...";
}

// ---- the device context ------------------------------------------------------------------------------

DrawContext::DrawContext(QPainter& painter)
    : painter_(painter), text_(sysColor(COLOR_WINDOWTEXT)), bk_(sysColor(COLOR_WINDOW)), font_(painter.font()) {}

// Hands back the previous colour so that the caller can restore it afterwards.
Colorref DrawContext::setTextColor(Colorref c) {
  Colorref old = text_;
  text_ = c;
  return old;
}

Colorref DrawContext::setBkColor(Colorref c) {
  Colorref old = bk_;
  bk_ = c;
  return old;
}

void DrawContext::setFont(const QFont& font) {
  font_ = font;
  // The painter gets the font as well, for callers that draw through painter() directly.
  painter_.setFont(font);
}

void DrawContext::fillRect(const Rect& r, Colorref c) {
  if (!r.isEmpty()) painter_.fillRect(toQRect(r), toQColor(c));
}

void DrawContext::line(Point from, Point to, Colorref c, int width) {
  // Axis-parallel lines are what the controls draw; they are filled exactly, without the pen's
  // anti-aliasing or end caps.
  const int w = std::max(1, width);
  if (from.y == to.y) {
    // The start pixel is painted and the end pixel is not, in both directions: from x 2 to 5 fills
    // 2, 3, 4, and from 5 to 2 fills 5, 4, 3. Equal points paint nothing. Extra width grows
    // downwards here, and to the right for vertical lines.
    if (to.x >= from.x) fillRect({from.x, from.y, to.x, from.y + w}, c);
    else fillRect({to.x + 1, from.y, from.x + 1, from.y + w}, c);
    return;
  }
  if (from.x == to.x) {
    if (to.y >= from.y) fillRect({from.x, from.y, from.x + w, to.y}, c);
    else fillRect({from.x, to.y + 1, from.x + w, from.y + 1}, c);
    return;
  }
  // A slanted line does need a pen; save and restore keep the caller's pen and render hint as they
  // were.
  painter_.save();
  painter_.setRenderHint(QPainter::Antialiasing, false);
  painter_.setPen(QPen(toQColor(c), w));
  painter_.drawLine(from.x, from.y, to.x, to.y);
  painter_.restore();
}

void DrawContext::draw3dRect(const Rect& r, Colorref topLeft, Colorref bottomRight) {
  if (r.isEmpty()) return;
  // The top and left edges stop one pixel short, which leaves the top-right and bottom-left
  // corners to the bottomRight colour. In {0,0,4,4} the top edge covers x 0 to 2 and the right
  // edge is the whole column x 3.
  fillRect({r.left, r.top, r.right - 1, r.top + 1}, topLeft);
  fillRect({r.left, r.top, r.left + 1, r.bottom - 1}, topLeft);
  fillRect({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
  fillRect({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
}

void DrawContext::frame3d(const Rect& r, bool raised, int width, Colorref light, Colorref shadow) {
  if (light == kClrDefault) light = sysColor(COLOR_BTNHIGHLIGHT);
  if (shadow == kClrDefault) shadow = sysColor(COLOR_BTNSHADOW);
  Rect x = r;
  // One ring per step, each a pixel further in; a width too large for the rectangle ends when
  // nothing is left inside.
  for (int i = 0; i < width && !x.isEmpty(); ++i) {
    draw3dRect(x, raised ? light : shadow, raised ? shadow : light);
    x = x.inflated(-1, -1);
  }
}

void DrawContext::focusRect(const Rect& r) {
  if (r.isEmpty()) return;
  painter_.save();
  // XOR with white inverts the pixels beneath, so drawing the same rectangle a second time removes
  // it.
  painter_.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  const QColor white(0xFF, 0xFF, 0xFF);
  // Every other pixel of the frame, counted from the top-left corner; each pixel once.
  auto dot = [&](int x, int y) {
    if (((x - r.left) + (y - r.top)) % 2 == 0) painter_.fillRect(x, y, 1, 1, white);
  };
  for (int x = r.left; x < r.right; ++x) {
    dot(x, r.top);
    // In a frame one pixel high the top and bottom rows are the same; a second XOR there would
    // undo the first. The width test below does the same for columns.
    if (r.height() > 1) dot(x, r.bottom - 1);
  }
  // Begins and ends one row in because the corners were done with the rows.
  for (int y = r.top + 1; y < r.bottom - 1; ++y) {
    dot(r.left, y);
    if (r.width() > 1) dot(r.right - 1, y);
  }
  painter_.restore();
}

Size DrawContext::textExtent(std::string_view text) const {
  QFontMetrics fm(font_);
  // The height is that of one line of the font, whatever the text holds.
  return {fm.horizontalAdvance(toQt(text)), fm.height()};
}

int DrawContext::lineHeight() const { return QFontMetrics(font_).height(); }

// Maps DT flags onto Qt's alignment flags and returns the height of the laid-out text. r changes
// only under DT_CALCRECT.
int DrawContext::drawText(std::string_view text, Rect& r, unsigned flags) {
  QFontMetrics fm(font_);
  QString s = toQt(text);
  int align = 0;
  align |= (flags & DT_CENTER) ? Qt::AlignHCenter : (flags & DT_RIGHT) ? Qt::AlignRight : Qt::AlignLeft;
  const bool single = flags & DT_SINGLELINE;
  // Vertical placement counts only together with DT_SINGLELINE, as in Windows; other text starts
  // at the top.
  if (single) align |= (flags & DT_VCENTER) ? Qt::AlignVCenter : (flags & DT_BOTTOM) ? Qt::AlignBottom : Qt::AlignTop;
  else align |= Qt::AlignTop;
  if ((flags & DT_WORDBREAK) && !single) align |= Qt::TextWordWrap;
  if (flags & DT_EXPANDTABS) align |= Qt::TextExpandTabs;
  // Unless DT_NOPREFIX is given, "&" is not shown but underlines the character after it.
  if (!(flags & DT_NOPREFIX)) align |= Qt::TextShowMnemonic;
  // Line breaks must not start a new line here: "a\r\nb" becomes "a b".
  if (single) s.replace(QLatin1Char('\n'), QLatin1Char(' ')).remove(QLatin1Char('\r'));
  if (flags & DT_END_ELLIPSIS) {
    // Done before measuring, so the bounds are those of the shortened text. Wrapped text is left
    // whole.
    if (single || !(flags & DT_WORDBREAK)) s = fm.elidedText(s, Qt::ElideRight, std::max(0, r.width()));
  }
  const QRect box = toQRect(r);
  QRect bounds = fm.boundingRect(box, align, s);
  // Measures without painting; the top-left corner stays and the other two edges move to fit the
  // text.
  if (flags & DT_CALCRECT) {
    r.right = r.left + bounds.width();
    r.bottom = r.top + bounds.height();
    return bounds.height();
  }
  painter_.save();
  // Intersecting narrows the clip the caller already set instead of replacing it.
  if (!(flags & DT_NOCLIP)) painter_.setClipRect(box, Qt::IntersectClip);
  painter_.setFont(font_);
  painter_.setPen(toQColor(text_));
  painter_.drawText(box, align, s);
  painter_.restore();
  return bounds.height();
}

// ---- image lists -------------------------------------------------------------------------------------

int ImageList::add(const QImage& image) {
  // Returns the new picture's index, or -1 if its size is not exactly the list's; nothing is
  // scaled.
  if (cx_ <= 0 || cy_ <= 0 || image.width() != cx_ || image.height() != cy_) return -1;
  images_.push_back(image.convertToFormat(QImage::Format_ARGB32));
  return count() - 1;
}

// Pixels come row by row from the top, width * height of them. A transparent list that is shorter,
// or empty, leaves the remaining pixels opaque.
int ImageList::add(int width, int height, const std::vector<Colorref>& pixels, const std::vector<bool>& transparent) {
  if (width <= 0 || height <= 0 || pixels.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height))
    return -1;
  QImage image(width, height, QImage::Format_ARGB32);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      const Colorref c = pixels[i];
      const bool clear = i < transparent.size() && transparent[i];
      image.setPixel(x, y, qRgba(static_cast<int>(redOf(c)), static_cast<int>(greenOf(c)), static_cast<int>(blueOf(c)),
                                 clear ? 0 : 255));
    }
  }
  return add(image);
}

void ImageList::draw(DrawContext& dc, int index, int x, int y, int cx, int cy, Colorref background,
                     Colorref foreground, unsigned style) const {
  if (index < 0 || index >= count()) return;
  QImage picture = images_[static_cast<std::size_t>(index)];
  // cx and cy can only crop the picture from its top-left corner, not stretch it; zero or less
  // means the full size.
  const int w = cx > 0 ? std::min(cx, picture.width()) : picture.width();
  const int h = cy > 0 ? std::min(cy, picture.height()) : picture.height();
  if (w <= 0 || h <= 0) return;
  if (w != picture.width() || h != picture.height()) picture = picture.copy(0, 0, w, h);
  if (style & (ILD_BLEND50 | ILD_BLEND25)) {
    const QColor mix = toQColor(foreground == kClrDefault ? sysColor(COLOR_HIGHLIGHT) : foreground);
    // The foreground's share out of 256: a half or a quarter. At 64, a channel of 200 mixed with 0
    // becomes 200 * 192 / 256 = 150.
    const int share = (style & ILD_BLEND50) ? 128 : 64;
    for (int py = 0; py < h; ++py) {
      for (int px = 0; px < w; ++px) {
        QRgb p = picture.pixel(px, py);
        if (qAlpha(p) == 0) continue;
        auto blend = [&](int a, int b) { return (a * (256 - share) + b * share) / 256; };
        // Writing detaches this QImage from the one in the list, so the stored picture stays
        // unblended. Alpha is carried over unchanged.
        picture.setPixel(px, py, qRgba(blend(qRed(p), mix.red()), blend(qGreen(p), mix.green()),
                                       blend(qBlue(p), mix.blue()), qAlpha(p)));
      }
    }
  }
  // The background goes down before the picture so that it shows through the transparent pixels.
  // kClrDefault stands for the context's own background colour.
  if (!(style & ILD_TRANSPARENT) && background != kClrNone) {
    const Colorref bk = background == kClrDefault ? dc.bkColor() : background;
    dc.fillRect({x, y, x + w, y + h}, bk);
  }
  dc.painter().drawImage(x, y, picture);
}

}  // namespace plat::gui
