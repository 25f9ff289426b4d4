/*
 * Turns a cell's border style bits into geometry and paint: how much room the border takes on each
 * side, and the drawing of its lines and three-dimensional frame. BorderInsets and DrawBorder read
 * the line bits through the same helper, so the content rectangle agrees with what is painted. A
 * style of zero or below, which includes a negative "unset" one, means no border.
 */
#include "cellgrid/Canvas.h"

#include <algorithm>

namespace pw::grid {

namespace {

// The thickness of the thickest line the style draws on one side (bit of the one-pixel line
// given; the two- and three-pixel bits lie 4 and 8 places higher).
int SideThickness(int style, int onePixelBit) {
  if (style & (onePixelBit << 8)) return 3;
  if (style & (onePixelBit << 4)) return 2;
  if (style & onePixelBit) return 1;
  return 0;
}

}  // namespace

Insets BorderInsets(int style, int frameWidth) {
  if (style <= 0) return {};
  Insets in{SideThickness(style, border::kLeft1), SideThickness(style, border::kTop1),
            SideThickness(style, border::kRight1), SideThickness(style, border::kBottom1)};
  // Frame and lines start from the same outer edge instead of adding up, so a side takes the
  // larger of the two: a 3-pixel left line with a frame width of 2 gives 3, not 5.
  if (style & (border::kSunken | border::kRaised)) {
    int w = std::max(frameWidth, 0);
    in = {std::max(in.left, w), std::max(in.top, w), std::max(in.right, w), std::max(in.bottom, w)};
  }
  return in;
}

void Draw3DFrame(Canvas& canvas, const Rect& rect, bool raised, int width, Colour light, Colour shadow) {
  Colour topLeft = raised ? light : shadow, bottomRight = raised ? shadow : light;
  Rect r = rect;
  // One ring per pass, stopping when the rectangle is used up, so a large width cannot draw
  // outside it.
  for (int i = 0; i < width && r.Width() > 0 && r.Height() > 0; ++i) {
    canvas.FillRect({r.left, r.top, r.right, r.top + 1}, topLeft);
    canvas.FillRect({r.left, r.top, r.left + 1, r.bottom}, topLeft);
    canvas.FillRect({r.left, r.bottom - 1, r.right, r.bottom}, bottomRight);
    canvas.FillRect({r.right - 1, r.top, r.right, r.bottom}, bottomRight);
    r = r.Inset(1, 1, 1, 1);
  }
}

Rect DrawBorder(Canvas& canvas, const Rect& rect, int style, Colour pen, int frameWidth, const Palette& palette) {
  if (style <= 0) return rect;
  // The frame goes first, so pen lines cover it where both are set. With both bits set, raised
  // wins.
  if (style & (border::kSunken | border::kRaised))
    Draw3DFrame(canvas, rect, (style & border::kRaised) != 0, frameWidth, kWhite, palette.buttonShadow);
  int left = SideThickness(style, border::kLeft1), top = SideThickness(style, border::kTop1);
  int right = SideThickness(style, border::kRight1), bottom = SideThickness(style, border::kBottom1);
  if (left) canvas.FillRect({rect.left, rect.top, rect.left + left, rect.bottom}, pen);
  if (top) canvas.FillRect({rect.left, rect.top, rect.right, rect.top + top}, pen);
  if (right) canvas.FillRect({rect.right - right, rect.top, rect.right, rect.bottom}, pen);
  if (bottom) canvas.FillRect({rect.left, rect.bottom - bottom, rect.right, rect.bottom}, pen);
  Insets in = BorderInsets(style, frameWidth);
  return rect.Inset(in.left, in.top, in.right, in.bottom);
}

}  // namespace pw::grid
