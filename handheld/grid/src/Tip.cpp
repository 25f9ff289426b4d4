#include "cellgrid/Tip.h"

#include <algorithm>

namespace pw::grid {

Rect Tip::Place(Point at, int flags, int minWidth, int textWidth, int lineHeight, Size client) {
  // The text sits 3 pixels from the left and 2 from the top; the same on the far sides.
  int width = std::max(textWidth + 6, minWidth);
  int height = lineHeight + 4;
  // A tip wider or taller than the client is cut to it.
  width = std::min(width, std::max(client.width, 0));
  height = std::min(height, std::max(client.height, 0));
  int x = at.x, y = at.y;
  if (flags & kCentreX)
    x -= width / 2;
  else if (flags & kRightAtX)
    x -= width;
  if (flags & kCentreY)
    y -= height / 2;
  else if (flags & kBottomAtY)
    y -= height;
  x = std::max(0, std::min(x, client.width - width));
  y = std::max(0, std::min(y, client.height - height));
  return RectAt(x, y, width, height);
}

void Tip::Paint(Canvas& canvas) const {
  Rect all{0, 0, m_rect.Width(), m_rect.Height()};
  canvas.FillRect(all, kBlack);
  Rect inside = all.Inset(1, 1, 1, 1);
  canvas.FillRect(inside, m_background);
  canvas.SelectFont(m_font);
  canvas.Text(3, 2, m_text, m_textColour, inside, kNoColour);
}

}  // namespace pw::grid
