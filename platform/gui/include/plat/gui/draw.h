// Owner drawing the way the system code draws: rectangles with Windows' rules, COLORREF colours,
// the system colours from one palette map, fonts described as LOGFONT, and a device context over a
// QPainter with fills, pens, 3D frames, focus rectangles, clipped and wrapped text with an ellipsis,
// stretched bitmaps and image lists.
//
// How to use
// ----------
//   void MyControl::paintEvent(QPaintEvent*) {
//     QPainter painter(this);
//     plat::gui::DrawContext dc(painter);
//     dc.fillRect(cell, plat::gui::sysColor(win::COLOR_WINDOW));
//     dc.frame3d(cell, /*raised=*/true, 1);
//     dc.setTextColor(plat::gui::sysColor(win::COLOR_WINDOWTEXT));
//     dc.drawText(text, cell, win::DT_SINGLELINE | win::DT_VCENTER | win::DT_END_ELLIPSIS);
//   }
//
// A Rect holds left, top, right and bottom; right and bottom lie just outside it, as in Windows, so
// width() is right - left. Colours are 0x00BBGGRR. The palette map is fixed (the Fusion look): the
// same colours with and without a display, and the Application gives Qt the same palette, so
// widgets Qt draws and cells a control draws itself match.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPalette>
#include <QRect>

class QPainter;

namespace plat::gui {

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
};

struct Size {
  int cx = 0, cy = 0;
  bool operator==(const Size&) const = default;
};

struct Rect {
  int left = 0, top = 0, right = 0, bottom = 0;

  int width() const { return right - left; }
  int height() const { return bottom - top; }
  bool isEmpty() const { return right <= left || bottom <= top; }
  bool contains(Point p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  Rect inflated(int dx, int dy) const { return {left - dx, top - dy, right + dx, bottom + dy}; }
  // The common part; an empty Rect when there is none.
  Rect intersected(const Rect& other) const;
  bool operator==(const Rect&) const = default;
};

QRect toQRect(const Rect& r);
Rect toRect(const QRect& r);

using Colorref = std::uint32_t;
constexpr Colorref rgb(unsigned r, unsigned g, unsigned b) { return (r & 0xFF) | (g & 0xFF) << 8 | (b & 0xFF) << 16; }
constexpr unsigned redOf(Colorref c) { return c & 0xFF; }
constexpr unsigned greenOf(Colorref c) { return (c >> 8) & 0xFF; }
constexpr unsigned blueOf(Colorref c) { return (c >> 16) & 0xFF; }
// "No colour" (CLR_NONE) and "the default" (CLR_DEFAULT) of the image-list calls.
inline constexpr Colorref kClrNone = 0xFFFFFFFF;
inline constexpr Colorref kClrDefault = 0xFF000000;

QColor toQColor(Colorref c);
Colorref toColorref(const QColor& c);

// The system colour of a COLOR_* index (black for an unknown index).
Colorref sysColor(int index);
// The Qt palette made from the same map.
QPalette systemPalette();
// SM_CXVSCROLL, SM_CYHSCROLL, SM_CXDRAG, SM_CYDRAG; 0 for others.
int systemMetric(int index);

// A font as the Windows calls describe it. height < 0 is a character height in pixels, > 0 a cell
// height, 0 the default size; weight 400 is normal, 700 bold.
struct LogFont {
  std::int32_t height = 0;
  std::int32_t width = 0;
  std::int32_t escapement = 0;
  std::int32_t orientation = 0;
  std::int32_t weight = 0;
  std::uint8_t italic = 0;
  std::uint8_t underline = 0;
  std::uint8_t strikeOut = 0;
  std::uint8_t charSet = 0;
  std::uint8_t outPrecision = 0;
  std::uint8_t clipPrecision = 0;
  std::uint8_t quality = 0;
  std::uint8_t pitchAndFamily = 0;
  std::string faceName;
  bool operator==(const LogFont&) const = default;
};

QFont toQFont(const LogFont& font);
LogFont toLogFont(const QFont& font);

// The layer's user-interface font (DejaVu Sans, 9 points).
QFont uiFont();

// The text shortened at its end so that its width plus margin fits: characters come off one at a
// time (at least one stays) until the rest plus "..." fits, then "..." is appended. A text that
// fits, and the empty text, come back unchanged (shortened false).
std::string shortenWithEllipsis(std::string_view text, int width, int margin,
                                const std::function<int(std::string_view)>& measure, bool* shortened = nullptr);

// A device context: the painter plus the text colour, background colour and mode, and font that
// the Windows calls keep between calls.
class DrawContext {
 public:
  explicit DrawContext(QPainter& painter);
  QPainter& painter() { return painter_; }

  Colorref setTextColor(Colorref c);
  Colorref textColor() const { return text_; }
  Colorref setBkColor(Colorref c);
  Colorref bkColor() const { return bk_; }
  void setFont(const QFont& font);

  void fillRect(const Rect& r, Colorref c);
  // A line from `from` up to, not including, `to` (LineTo).
  void line(Point from, Point to, Colorref c, int width = 1);
  // The top and left edges in one colour, the bottom and right in another (Draw3dRect).
  void draw3dRect(const Rect& r, Colorref topLeft, Colorref bottomRight);
  // `width` nested 3D lines: raised has the light colour on the top and left, sunken on the bottom
  // and right. light and shadow default to COLOR_BTNHIGHLIGHT and COLOR_BTNSHADOW.
  void frame3d(const Rect& r, bool raised, int width, Colorref light = kClrDefault, Colorref shadow = kClrDefault);
  // The dotted rectangle of the focus, drawn by inverting: drawing it twice removes it.
  void focusRect(const Rect& r);

  Size textExtent(std::string_view text) const;
  int lineHeight() const;
  // DrawText with DT_* flags (alignment, DT_SINGLELINE, DT_WORDBREAK, DT_END_ELLIPSIS, DT_NOCLIP,
  // DT_CALCRECT). Clips to the rectangle unless DT_NOCLIP; the height of the text drawn.
  int drawText(std::string_view text, Rect& r, unsigned flags);

 private:
  QPainter& painter_;
  Colorref text_;
  Colorref bk_;
  QFont font_;
};

// Pictures of one size with transparent pixels, drawn the way ImageList_DrawEx draws them.
class ImageList {
 public:
  ImageList() = default;
  ImageList(int cx, int cy) : cx_(cx), cy_(cy) {}

  int imageWidth() const { return cx_; }
  int imageHeight() const { return cy_; }
  int count() const { return static_cast<int>(images_.size()); }
  bool empty() const { return images_.empty(); }

  // Adds a picture of the list's size (its alpha channel is the mask); -1 for another size.
  int add(const QImage& image);
  // Adds width x height COLORREF pixels, row by row; transparent (may be empty) marks the mask.
  int add(int width, int height, const std::vector<Colorref>& pixels, const std::vector<bool>& transparent);
  const QImage& image(int index) const { return images_.at(static_cast<std::size_t>(index)); }

  // Draws picture index at (x, y), cut to cx by cy (0: the picture's size). With ILD_TRANSPARENT
  // masked pixels stay as they are, otherwise they get background (kClrNone: stay as well).
  // ILD_BLEND50 / ILD_BLEND25 mix the picture with foreground (kClrDefault: COLOR_HIGHLIGHT).
  void draw(DrawContext& dc, int index, int x, int y, int cx = 0, int cy = 0, Colorref background = kClrNone,
            Colorref foreground = kClrDefault, unsigned style = 0) const;

 private:
  int cx_ = 0, cy_ = 0;
  std::vector<QImage> images_;
};

}  // namespace plat::gui
