// The grid's drawing surface over a QPainter, for one paint event of one section.
#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>

#include "cellgrid/Canvas.h"

namespace pw {
class CCellGrid;
}

namespace pw::gridwidget {

class PainterCanvas : public grid::Canvas {
 public:
  PainterCanvas(QPainter& painter, const CCellGrid& grid);

  // Everything drawn stays inside this rectangle of the paint event.
  void SetBounds(const QRect& bounds);

  void FillRect(const grid::Rect& rect, grid::Colour colour) override;
  void Line(grid::Point from, grid::Point to, grid::Colour colour) override;
  void Polygon(const std::vector<grid::Point>& points, grid::Colour fill, grid::Colour outline) override;
  void FocusRect(const grid::Rect& rect) override;
  void SelectFont(grid::Handle font) override;
  int TextWidth(std::string_view text) override;
  int TextHeight() override;
  void Text(int x, int y, std::string_view text, grid::Colour colour, const grid::Rect& clip,
            grid::Colour background) override;
  void TextWrapped(const grid::Rect& rect, std::string_view text, grid::Colour colour) override;
  grid::Size BitmapSize(grid::Handle bitmap) override;
  void Bitmap(grid::Handle bitmap, const grid::Rect& target, const grid::Rect& source) override;
  grid::Colour PenColour(grid::Handle pen) override;

 private:
  // Draws with the painter clipped to the rectangle (within the bounds); false when nothing of
  // it shows.
  bool ClipTo(const QRect& rect);
  void Unclip();
  void SetPenColour(grid::Colour colour);

  QPainter& m_painter;
  const CCellGrid& m_grid;
  QRect m_bounds;
  bool m_clipped = false;
  grid::Handle m_fontHandle = 0;
  QFont m_font;
  QFontMetrics m_metrics;
  grid::Colour m_pen = grid::kNoColour;
};

}  // namespace pw::gridwidget
