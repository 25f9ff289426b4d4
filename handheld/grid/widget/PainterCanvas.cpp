/*
 * Carries out the grid logic's drawing requests on a QPainter, turning its rectangles, colours and
 * handles into Qt's. Handles are looked up in the CCellGrid, which supplies the defaults for
 * unknown ones. Pen, font and clip are remembered to spare repeated painter calls, so whatever
 * changes them on the painter directly must keep those copies in step. Text narrows the clip to
 * its rectangle and then returns it to the bounds set by SetBounds. Painter and grid must outlive
 * the canvas.
 */
#include "PainterCanvas.h"

#include <algorithm>

#include <QPolygon>

#include "cellgrid/CellGrid.h"
#include "plat/gui/draw.h"
#include "plat/gui/text.h"

namespace pw::gridwidget {

namespace {

QRect ToQt(const grid::Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }
QColor ToQt(grid::Colour c) { return QColor(grid::RedOf(c), grid::GreenOf(c), grid::BlueOf(c)); }

}  // namespace

PainterCanvas::PainterCanvas(QPainter& painter, const CCellGrid& grid)
    : m_painter(painter), m_grid(grid), m_font(grid.GridFont()), m_metrics(m_font) {
  m_painter.setFont(m_font);
  m_painter.setRenderHint(QPainter::Antialiasing, false);
}

void PainterCanvas::SetBounds(const QRect& bounds) {
  m_bounds = bounds;
  m_painter.setClipRect(bounds);
  m_clipped = false;
}

bool PainterCanvas::ClipTo(const QRect& rect) {
  // Null bounds mean that SetBounds has set no limit, so the rectangle is used whole.
  const QRect r = m_bounds.isNull() ? rect : rect.intersected(m_bounds);
  // False means nothing would show. The clip is then untouched, so the caller skips both the
  // drawing and Unclip.
  if (r.isEmpty()) return false;
  m_painter.setClipRect(r);
  m_clipped = true;
  return true;
}

// Goes back to the bounds, not to the clip before ClipTo, so clips do not nest.
void PainterCanvas::Unclip() {
  if (!m_clipped) return;
  if (m_bounds.isNull())
    m_painter.setClipping(false);
  else
    m_painter.setClipRect(m_bounds);
  m_clipped = false;
}

void PainterCanvas::SetPenColour(grid::Colour colour) {
  if (colour == m_pen) return;
  m_pen = colour;
  m_painter.setPen(ToQt(colour));
}

void PainterCanvas::FillRect(const grid::Rect& rect, grid::Colour colour) {
  if (rect.IsEmpty() || colour == grid::kNoColour) return;
  m_painter.fillRect(ToQt(rect), ToQt(colour));
}

void PainterCanvas::Line(grid::Point from, grid::Point to, grid::Colour colour) {
  // Lines along an axis are filled exactly, both end points included.
  if (from.y == to.y || from.x == to.x) {
    // The 1 is added because right and bottom are exclusive: (2, 5) to (9, 5) fills {2, 5, 10, 6},
    // 8 pixels by 1. Equal points fill one pixel.
    FillRect({std::min(from.x, to.x), std::min(from.y, to.y), std::max(from.x, to.x) + 1, std::max(from.y, to.y) + 1},
             colour);
    return;
  }
  SetPenColour(colour);
  m_painter.drawLine(from.x, from.y, to.x, to.y);
}

void PainterCanvas::Polygon(const std::vector<grid::Point>& points, grid::Colour fill, grid::Colour outline) {
  if (points.size() < 2) return;
  QPolygon polygon;
  polygon.reserve(static_cast<int>(points.size()));
  for (const grid::Point& p : points) polygon << QPoint(p.x, p.y);
  if (outline == grid::kNoColour) {
    m_painter.setPen(Qt::NoPen);
  } else {
    m_painter.setPen(ToQt(outline));
  }
  // The pen was changed without SetPenColour. Forgetting the remembered colour makes the next real
  // colour reach the painter; otherwise text could be drawn with this outline or with no pen.
  m_pen = grid::kNoColour;
  m_painter.setBrush(fill == grid::kNoColour ? QBrush(Qt::NoBrush) : QBrush(ToQt(fill)));
  m_painter.drawPolygon(polygon);
  m_painter.setBrush(Qt::NoBrush);
}

void PainterCanvas::FocusRect(const grid::Rect& rect) {
  plat::gui::DrawContext dc(m_painter);
  dc.focusRect({rect.left, rect.top, rect.right, rect.bottom});
}

void PainterCanvas::SelectFont(grid::Handle font) {
  const QFont& f = m_grid.FontOf(font);
  // The handle alone is not enough, as the grid's font behind a default handle can change.
  if (font == m_fontHandle && f == m_font) return;
  m_fontHandle = font;
  m_font = f;
  m_metrics = QFontMetrics(m_font);
  m_painter.setFont(m_font);
}

int PainterCanvas::TextWidth(std::string_view text) { return m_metrics.horizontalAdvance(plat::gui::toQt(text)); }

int PainterCanvas::TextHeight() { return m_metrics.height(); }

void PainterCanvas::Text(int x, int y, std::string_view text, grid::Colour colour, const grid::Rect& clip,
                         grid::Colour background) {
  // The background covers the whole clip rectangle, even when the text is empty.
  if (background != grid::kNoColour) FillRect(clip, background);
  if (text.empty() || colour == grid::kNoColour || !ClipTo(ToQt(clip))) return;
  SetPenColour(colour);
  // y is the top of the text, while drawText wants the baseline: y 10 with an ascent of 11 draws
  // at 21.
  m_painter.drawText(x, y + m_metrics.ascent(), plat::gui::toQt(text));
  Unclip();
}

void PainterCanvas::TextWrapped(const grid::Rect& rect, std::string_view text, grid::Colour colour) {
  if (text.empty() || colour == grid::kNoColour || !ClipTo(ToQt(rect))) return;
  SetPenColour(colour);
  m_painter.drawText(ToQt(rect), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, plat::gui::toQt(text));
  Unclip();
}

grid::Size PainterCanvas::BitmapSize(grid::Handle bitmap) {
  const QImage* image = m_grid.BitmapOf(bitmap);
  return image ? grid::Size{image->width(), image->height()} : grid::Size{};
}

void PainterCanvas::Bitmap(grid::Handle bitmap, const grid::Rect& target, const grid::Rect& source) {
  const QImage* image = m_grid.BitmapOf(bitmap);
  if (!image || target.IsEmpty() || source.IsEmpty()) return;
  // The source part is stretched or shrunk when its size differs from the target's.
  m_painter.drawImage(ToQt(target), *image, ToQt(source));
}

grid::Colour PainterCanvas::PenColour(grid::Handle pen) {
  const QColor c = m_grid.PenOf(pen);
  return grid::Rgb(c.red(), c.green(), c.blue());
}

}  // namespace pw::gridwidget
