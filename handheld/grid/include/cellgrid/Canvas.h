// The drawing surface the grid paints on, and the cell borders drawn on it.
//
// The widget implements Canvas over a QPainter (one per paint event, for one section) and hands it
// to the control's Paint* operations; everything the grid draws goes through these few calls, so
// the widget has no drawing rules of its own. Coordinates are those of the section being painted.
// Colours are Colour values; pens, fonts and bitmaps are the widget's handles (0 = none: the black
// pen, the grid's font).
#pragma once

#include <string_view>
#include <vector>

#include "cellgrid/Types.h"

namespace pw::grid {

class Canvas {
 public:
  virtual ~Canvas() = default;

  virtual void FillRect(const Rect& rect, Colour colour) = 0;
  // A one-pixel line with both end points drawn.
  virtual void Line(Point from, Point to, Colour colour) = 0;
  // A filled polygon; outline kNoColour draws none.
  virtual void Polygon(const std::vector<Point>& points, Colour fill, Colour outline) = 0;
  // The dotted rectangle that marks the focus.
  virtual void FocusRect(const Rect& rect) = 0;

  // 0 selects the grid's font.
  virtual void SelectFont(Handle font) = 0;
  virtual int TextWidth(std::string_view text) = 0;
  virtual int TextHeight() = 0;
  // One line whose top-left corner is at (x, y), clipped to the clip rectangle; a background other
  // than kNoColour fills the clip rectangle first.
  virtual void Text(int x, int y, std::string_view text, Colour colour, const Rect& clip, Colour background) = 0;
  // Text broken at word boundaries into the rectangle, from its top-left corner.
  virtual void TextWrapped(const Rect& rect, std::string_view text, Colour colour) = 0;

  virtual Size BitmapSize(Handle bitmap) = 0;
  // The part `source` of the bitmap, scaled into `target`.
  virtual void Bitmap(Handle bitmap, const Rect& target, const Rect& source) = 0;
  // The colour of a cell's border pen (0: black).
  virtual Colour PenColour(Handle pen) { return kBlack; }
};

// Border style bits of a cell.
namespace border {
constexpr int kLeft1 = 0x1, kTop1 = 0x2, kRight1 = 0x4, kBottom1 = 0x8;
constexpr int kLeft2 = 0x10, kTop2 = 0x20, kRight2 = 0x40, kBottom2 = 0x80;
constexpr int kLeft3 = 0x100, kTop3 = 0x200, kRight3 = 0x400, kBottom3 = 0x800;
constexpr int kSunken = 0x1000;
constexpr int kRaised = 0x2000;
}  // namespace border

struct Insets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  friend bool operator==(const Insets&, const Insets&) = default;
};

// What the border style takes from each side of a cell (the thickest line of a side; a 3D frame
// takes its width from every side). Unset or 0 styles take nothing.
Insets BorderInsets(int borderStyle, int frameWidth);
// Draws the border inside the rectangle and answers the rectangle left for the content.
Rect DrawBorder(Canvas& canvas, const Rect& rect, int borderStyle, Colour penColour, int frameWidth,
                const Palette& palette);
// Nested 3D lines: raised is light on the top and left, shadow on the bottom and right.
void Draw3DFrame(Canvas& canvas, const Rect& rect, bool raised, int width, Colour light, Colour shadow);

}  // namespace pw::grid
