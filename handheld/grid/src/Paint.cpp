// Geometry of the cell area, what a move repaints, and the paint passes of every section.
#include <algorithm>
#include <cstdlib>

#include "cellgrid/Control.h"

namespace pw::grid {

namespace {

Colour Or(Colour colour, Colour fallback) { return colour == kNoColour ? fallback : colour; }

}  // namespace

// ---- Geometry

int Control::CellAtPoint(Point p, int* column, int* row, Rect* rect) {
  // Both outputs start at -1, so a miss leaves them saying "no cell"; rect is written only on a
  // hit.
  if (column) *column = -1;
  if (row) *row = -1;
  if (p.x < 0 || p.x >= AreaWidth() || p.y < 0 || p.y >= AreaHeight() || m_rows.Count() == 0 ||
      m_columns.Count() == 0)
    return 1;
  std::int64_t x = 0, y = 0;
  // x receives the left edge of the column found, not the distance into it, so it can serve
  // directly as the left side of the cell's rectangle.
  int c = m_columns.IndexAt(m_leftColumn, p.x, &x);
  int r = m_rows.IndexAt(m_topRow, p.y, &y);
  if (c < 0 || r < 0) return 1;
  Rect hit = RectAt(static_cast<int>(x), static_cast<int>(y), m_columns.Size(c), m_rows.Size(r));
  JoinedBlock block;
  // A point anywhere in a joined block reports the block's origin cell. CellRect then replaces the
  // single cell's rectangle with that of the whole block, which may start left of or above the
  // area.
  if (FindJoinedBlock(c, r, &block)) {
    c = block.column;
    r = block.row;
    CellRect(c, r, &hit);
  }
  if (column) *column = c;
  if (row) *row = r;
  if (rect) *rect = hit;
  return 0;
}

// Gives a cell's rectangle in pixels from the top left of the area, with right and bottom
// exclusive. Spans are signed: with columns 20 wide and column 2 leftmost, column 3 covers 20 to
// 40 and column 1 covers -20 to 0. Any cell of a joined block yields the block's rectangle, and an
// index outside the grid returns 1.
int Control::CellRect(int column, int row, Rect* rect) {
  if (column < 0 || row < 0 || column >= m_columns.Count() || row >= m_rows.Count()) return 1;
  int lastColumn = column, lastRow = row;
  JoinedBlock block;
  if (FindJoinedBlock(column, row, &block)) {
    column = block.column;
    row = block.row;
    // The block may claim cells past the edge of the grid; its end is held between its origin and
    // the last existing column.
    lastColumn = std::clamp(block.lastColumn, column, m_columns.Count() - 1);
    lastRow = std::clamp(block.lastRow, row, m_rows.Count() - 1);
  }
  if (rect) {
    auto x0 = m_columns.Span(m_leftColumn, column), x1 = m_columns.Span(m_leftColumn, lastColumn + 1);
    auto y0 = m_rows.Span(m_topRow, row), y1 = m_rows.Span(m_topRow, lastRow + 1);
    // Distances are 64 bits wide because far rows can lie further off than an int holds. Clamping
    // keeps the sign, where a plain cast could wrap a distant cell back into view.
    auto fit = [](std::int64_t v) { return static_cast<int>(std::clamp<std::int64_t>(v, -(1 << 30), 1 << 30)); };
    *rect = {fit(x0), fit(y0), fit(x1), fit(y1)};
  }
  return 0;
}

int Control::LastVisibleRow() const {
  // Looks up the bottom pixel of the area. A negative answer means that the rows end above it, so
  // the last row of the grid is the last visible one.
  int r = m_rows.IndexAt(m_topRow, std::max(AreaHeight() - 1, 0), nullptr);
  return r < 0 ? m_rows.Count() - 1 : r;
}

int Control::LastVisibleColumn() const {
  int c = m_columns.IndexAt(m_leftColumn, std::max(AreaWidth() - 1, 0), nullptr);
  return c < 0 ? m_columns.Count() - 1 : c;
}

// ---- Requests to the view, held back while a paint pass runs

void Control::InvalidateCells(const CellRange& range) {
  if (!m_redraw) return;
  // Clipping to visible cells comes first, so the spans below stay short enough for int. Both ends
  // of the range are inclusive. With columns 50 wide, column 2 leftmost and an area 120 wide,
  // columns 0 to 4 shrink to 2 to 4, and the right edge of 150 is then cut to 120. A row or column
  // of -1 gives an empty range and drops out.
  int firstColumn = std::max(range.firstColumn, m_leftColumn), lastColumn = std::min(range.lastColumn, LastVisibleColumn());
  int firstRow = std::max(range.firstRow, m_topRow), lastRow = std::min(range.lastRow, LastVisibleRow());
  if (firstColumn > lastColumn || firstRow > lastRow) return;
  Rect r{static_cast<int>(m_columns.Span(m_leftColumn, firstColumn)), static_cast<int>(m_rows.Span(m_topRow, firstRow)),
         static_cast<int>(std::min<std::int64_t>(m_columns.Span(m_leftColumn, lastColumn + 1), AreaWidth())),
         static_cast<int>(std::min<std::int64_t>(m_rows.Span(m_topRow, lastRow + 1), AreaHeight()))};
  if (r.IsEmpty()) return;
  // During a paint pass the rectangle is kept in area pixels and handed over by FlushDeferred; the
  // any flag is what makes EndPaint ask for that flush.
  if (Deferring()) {
    m_deferred.any = true;
    m_deferred.areaRects.push_back(r);
    return;
  }
  m_view.InvalidateArea(r);
}

// With row highlighting a change in the current row concerns its whole width, not just the one
// cell.
void Control::InvalidateCell(int column, int row) {
  if (m_rowHighlight && row == m_currentRow)
    InvalidateCells({m_leftColumn, row, m_columns.Count() - 1, row});
  else
    InvalidateCells({column, row, column, row});
}

void Control::InvalidateAreaAll() {
  // With redrawing switched off the request is dropped, not queued; whoever switches it on again
  // has to ask for a repaint.
  if (!m_redraw) return;
  if (Deferring()) {
    m_deferred.any = m_deferred.areaAll = true;
    return;
  }
  m_view.InvalidateArea({0, 0, AreaWidth(), AreaHeight()});
}

void Control::InvalidateSection(int section) {
  if (!m_redraw) return;
  if (Deferring()) {
    m_deferred.any = true;
    m_deferred.sections.insert(section);
    return;
  }
  m_view.InvalidateSection(section);
}

// Unlike the invalidations, this and LayoutChanged do not depend on m_redraw, so the view hears of
// them even while redrawing is off.
void Control::ScrollBarsChanged() {
  if (Deferring()) {
    m_deferred.any = m_deferred.scrollBars = true;
    return;
  }
  m_view.ScrollBarsChanged();
}

void Control::LayoutChanged() {
  if (Deferring()) {
    m_deferred.any = m_deferred.layout = true;
    return;
  }
  m_view.LayoutChanged();
}

// Paint passes may nest, so only the outermost one asks for a flush. Each BeginPaint needs its
// EndPaint on every way out, early returns included, or requests would stay deferred.
void Control::EndPaint() {
  if (--m_paintDepth == 0 && m_deferred.any) m_view.FlushLater();
}

void Control::FlushDeferred() {
  if (Deferring()) return;
  // The record is taken out and reset before the view is called, so a request raised by one of
  // those calls lands in a fresh record instead of changing the lists being walked.
  Deferred d = std::move(m_deferred);
  m_deferred = Deferred();
  if (d.layout) m_view.LayoutChanged();
  // A repaint of the whole area covers the single rectangles, so they are skipped. It goes through
  // InvalidateAreaAll, which reads the area size after the layout change has been announced.
  if (d.areaAll) {
    InvalidateAreaAll();
  } else {
    for (const Rect& r : d.areaRects) m_view.InvalidateArea(r);
  }
  for (int section : d.sections) m_view.InvalidateSection(section);
  if (d.scrollBars) m_view.ScrollBarsChanged();
}

void Control::RedrawCell(int column, int row) { InvalidateCell(column, row); }

void Control::RedrawRow(int row) { InvalidateCells({m_leftColumn, row, m_columns.Count() - 1, row}); }

void Control::RedrawAll() {
  InvalidateAreaAll();
  for (int section : {kSectionColumnHeading, kSectionRowHeading, kSectionCorner, kSectionTabBar})
    InvalidateSection(section);
  ScrollBarsChanged();
}

// ---- What a move repaints

void Control::UpdateAfterMove() {
  // Turns the recorded move into as little repainting as possible: scroll the pixels that stay
  // valid, then invalidate the cells whose current or selected state may have changed. m_lastMove
  // must already hold the old and new positions.
  const MoveRecord& m = m_lastMove;
  // The edit ends when the current cell or the view moves under it.
  if (m_edit.IsActive()) {
    m_view.FocusToArea();
    // Moving the focus may already have ended the edit, so its state is tested again before
    // FocusOut.
    if (m_edit.IsActive()) m_edit.FocusOut();
  }
  bool all = false;
  int dx = 0, dy = 0;
  if (m.newTop != m.oldTop) {
    // The picture shifts against the direction of the move. With rows 20 high, going from top row
    // 3 to 5 gives d = 40 and dy = -40. If the distance exceeds the area height no pixel can be
    // reused and everything is repainted.
    std::int64_t d = m_rows.Span(m.oldTop, m.newTop);
    if (std::llabs(d) > AreaHeight())
      all = true;
    else
      dy = static_cast<int>(-d);
  }
  if (m.newLeft != m.oldLeft) {
    std::int64_t d = m_columns.Span(m.oldLeft, m.newLeft);
    if (std::llabs(d) > AreaWidth())
      all = true;
    else
      dx = static_cast<int>(-d);
  }
  if (all) {
    InvalidateAreaAll();
  } else {
    if ((dx || dy) && m_redraw) {
      if (Deferring()) {
        // Pixels cannot be shifted while a pass is painting them, so a repaint of the whole area
        // stands in for the scroll.
        m_deferred.any = m_deferred.areaAll = true;
      } else {
        m_view.ScrollArea(dx, dy);
      }
    }
    // The old current cell's pixels moved with the rest; both cells are repainted where they are now.
    if (m.newColumn != m.oldColumn || m.newRow != m.oldRow) {
      if (m_rowHighlight) {
        InvalidateCells({m_leftColumn, m.oldRow, m_columns.Count() - 1, m.oldRow});
        InvalidateCells({m_leftColumn, m.newRow, m_columns.Count() - 1, m.newRow});
      } else {
        InvalidateCells({m.oldColumn, m.oldRow, m.oldColumn, m.oldRow});
        InvalidateCells({m.newColumn, m.newRow, m.newColumn, m.newRow});
      }
    } else {
      InvalidateCell(m.newColumn, m.newRow);
    }
    int anchorColumn, anchorRow;
    // While a range is open, the selection changes from the block between anchor and old cell to
    // the one between anchor and new cell. Two strips cover the difference: the columns passed
    // over, across all rows involved, and the rows passed over, across all columns involved. With
    // the anchor at column 1, row 1 and a move from column 3, row 3 to column 5, row 4, these are
    // columns 3 to 5 in rows 1 to 4, and columns 1 to 5 in rows 3 to 4.
    if (m_multiSelection && m_selection.GetAnchor(&anchorColumn, &anchorRow) == 0) {
      // In row mode the stored anchor column does not take part; using the new column keeps it out
      // of the minimum and maximum.
      if (m_selection.GetMode() == CCellGridSelection::kRows) anchorColumn = m.newColumn;
      int rowLow = std::min({anchorRow, m.oldRow, m.newRow}), rowHigh = std::max({anchorRow, m.oldRow, m.newRow});
      int columnLow = std::min({anchorColumn, m.oldColumn, m.newColumn});
      int columnHigh = std::max({anchorColumn, m.oldColumn, m.newColumn});
      int spanLow = std::min(m.oldColumn, m.newColumn), spanHigh = std::max(m.oldColumn, m.newColumn);
      if (m_rowHighlight) {
        spanLow = columnLow = m_leftColumn;
        spanHigh = columnHigh = m_columns.Count() - 1;
      }
      InvalidateCells({spanLow, rowLow, spanHigh, rowHigh});
      InvalidateCells({columnLow, std::min(m.oldRow, m.newRow), columnHigh, std::max(m.oldRow, m.newRow)});
    }
  }
  if (m.newLeft != m.oldLeft) InvalidateSection(kSectionColumnHeading);
  // The row heading also depends on the current row, so it is repainted when that changes without
  // any scrolling.
  if (m.newTop != m.oldTop || m.newRow != m.oldRow) InvalidateSection(kSectionRowHeading);
  if (m.newTop != m.oldTop || m.newLeft != m.oldLeft) ScrollBarsChanged();
}

// ---- Painting

void Control::DrawCell(Canvas& canvas, int column, int row, const Rect& rect, std::set<std::pair<int, int>>& painted,
                       Rect* focus) {
  CCellGridCell cell;
  GetCell(column, row, &cell);
  Rect r = rect;
  if (cell.joined == 1) {
    // The join fields have two meanings: in the origin cell they name the last cell of the block,
    // in every other cell they name the origin.
    int originColumn = cell.joinOrigin ? column : cell.joinColumn, originRow = cell.joinOrigin ? row : cell.joinRow;
    // A block is met once for each of its visible cells but drawn only the first time; the set
    // holds the origins already drawn in this pass.
    if (!painted.insert({originColumn, originRow}).second) return;
    if (!cell.joinOrigin && originColumn >= 0 && originRow >= 0 && originColumn < m_columns.Count() &&
        originRow < m_rows.Count()) {
      column = originColumn;
      row = originRow;
      // From here on the origin stands for the cell that was met, so its content, format and
      // current state apply even when the origin itself is scrolled out of view.
      GetCell(column, row, &cell);
    }
    if (cell.joinOrigin) {
      int lastColumn = std::clamp(cell.joinColumn, column, m_columns.Count() - 1);
      int lastRow = std::clamp(cell.joinRow, row, m_rows.Count() - 1);
      // The rectangle covers the whole block and can have negative edges. With rows 20 high, a
      // block that begins one row above the top row starts at -20.
      r = {static_cast<int>(m_columns.Span(m_leftColumn, column)), static_cast<int>(m_rows.Span(m_topRow, row)),
           static_cast<int>(m_columns.Span(m_leftColumn, lastColumn + 1)),
           static_cast<int>(m_rows.Span(m_topRow, lastRow + 1))};
    }
  }
  const bool current = column == m_currentColumn && row == m_currentRow;
  const bool rowHighlighted = m_rowHighlight && row == m_currentRow;
  // The current cell is never drawn as selected, so it stands out inside a selection or a
  // highlighted row.
  const bool selected = !current && (rowHighlighted || (m_multiSelection && m_selection.IsSelected(column, row)));
  Rect inner = DrawBorder(canvas, r, cell.borderStyle, canvas.PenColour(cell.pen), m_frameWidth, m_palette);
  canvas.SelectFont(cell.font);
  TypeOf(cell)->Draw(canvas, inner, cell, selected, current);
  // The focus rectangle is only reported here. Drawn at once, it could be painted over by the
  // cells that follow in the row.
  if (current && (m_focusOptions & kFocusRectangle) && m_areaFocus)
    *focus = m_rowHighlight ? Rect{0, inner.top, AreaWidth(), inner.bottom} : inner;
}

void Control::PaintArea(Canvas& canvas, const Rect& clipGiven) {
  BeginPaint();
  // The owner is called before m_redraw and the row and column counts are read, so changes it
  // makes to them take effect in this pass.
  m_owner.OnPaintSection(&canvas, kSectionArea);
  const Colour background = Or(m_defaultFormat.backColour, m_palette.window);
  const Rect clip = clipGiven.Intersect({0, 0, AreaWidth(), AreaHeight()});
  if (!m_redraw || clip.IsEmpty()) {
    EndPaint();
    return;
  }
  if (m_rows.Count() == 0 || m_columns.Count() == 0) {
    canvas.FillRect(clip, background);
    EndPaint();
    return;
  }
  if (m_currentColumn >= 0 && m_currentRow >= 0) GetCell(m_currentColumn, m_currentRow, &m_currentCell);

  std::int64_t rowStart = 0, columnStart = 0;
  // The start values are the edges of the first cells touched and may lie before the clip. With
  // rows 20 high and a clip top of 50, painting starts two rows below the top row with rowStart at
  // 40.
  int firstRow = m_rows.IndexAt(m_topRow, clip.top, &rowStart);
  int firstColumn = m_columns.IndexAt(m_leftColumn, clip.left, &columnStart);
  if (firstRow < 0 || firstColumn < 0) {
    // Below the last row or right of the last column there is only background.
    canvas.FillRect(clip, background);
    EndPaint();
    return;
  }
  std::set<std::pair<int, int>> painted;
  std::int64_t y = rowStart;
  int row = firstRow;
  for (; row < m_rows.Count() && y < clip.bottom; ++row) {
    const int height = m_rows.Size(row);
    // A left edge of -1 means that no cell in this row has reported a focus rectangle.
    Rect focus{-1, 0, 0, 0};
    std::int64_t x = columnStart;
    int column = firstColumn;
    for (; column < m_columns.Count() && x < clip.right; ++column) {
      const int width = m_columns.Size(column);
      if (width == 0) continue;
      DrawCell(canvas, column, row, RectAt(static_cast<int>(x), static_cast<int>(y), width, height), painted, &focus);
      x += width;
    }
    if (focus.left != -1) {
      canvas.FocusRect(focus);
      canvas.FocusRect(focus.Inset(1, 1, 1, 1));
    }
    // Only when the columns have run out before the clip's right edge is there a gap beside the
    // row to fill.
    if (column >= m_columns.Count() && x < clip.right)
      canvas.FillRect({static_cast<int>(x), static_cast<int>(y), clip.right, static_cast<int>(y + height)}, background);
    y += height;
    // An owner that fetches lazily is asked for more rows as soon as the last one shows; rows it
    // adds are painted in this pass.
    if (row == m_rows.Count() - 1) ValidateRow(row + 1);
  }
  if (y < clip.bottom) canvas.FillRect({clip.left, static_cast<int>(y), clip.right, clip.bottom}, background);
  EndPaint();
}

// An index of -1 selects a heading: row -1 is a column's heading, column -1 a row's heading, and
// both together the corner cell.
void Control::DrawHeadingCell(Canvas& canvas, int column, int row, const Rect& rect) {
  CCellGridCell cell;
  GetCell(column, row, &cell);
  Rect inner = DrawBorder(canvas, rect, cell.borderStyle, canvas.PenColour(cell.pen), m_frameWidth, m_palette);
  canvas.SelectFont(cell.font);
  TypeOf(cell)->Draw(canvas, inner, cell, false, false);
}

void Control::PaintColumnHeading(Canvas& canvas, const Rect& clip) {
  BeginPaint();
  m_owner.OnPaintSection(&canvas, kSectionColumnHeading);
  const Colour background = Or(m_defaultHeading.backColour, m_palette.buttonFace);
  const int width = m_layout.columnHeading.Width(), height = m_layout.columnHeading.Height();
  std::int64_t x = 0;
  for (int column = m_leftColumn; column < m_columns.Count() && x < std::min(clip.right, width); ++column) {
    const int w = m_columns.Size(column);
    if (w == 0) continue;
    Rect r = RectAt(static_cast<int>(x), 0, w, height);
    // Columns left of the clip are not drawn, but x still advances past them to keep the later
    // ones in place.
    if (r.Intersects(clip)) DrawHeadingCell(canvas, column, -1, r);
    x += w;
  }
  if (x < width) canvas.FillRect({static_cast<int>(x), 0, width, height}, background);
  // The dividing line comes last because cells and background cover the same pixels.
  canvas.FillRect({0, height - 1, width, height}, kBlack);
  EndPaint();
}

void Control::PaintRowHeading(Canvas& canvas, const Rect& clip) {
  BeginPaint();
  m_owner.OnPaintSection(&canvas, kSectionRowHeading);
  const Colour background = Or(m_defaultHeading.backColour, m_palette.buttonFace);
  const int width = m_layout.rowHeading.Width(), height = m_layout.rowHeading.Height();
  // The first columns of the grid can be shown again inside the row heading; their number is
  // capped at the columns that exist.
  const int extra = std::min(m_extraHeadingColumns, m_columns.Count());
  std::int64_t y = 0;
  for (int row = m_topRow; row < m_rows.Count() && y < std::min(clip.bottom, height); ++row) {
    const int h = m_rows.Size(row);
    if (h == 0) continue;
    int x = width;
    // The extra columns are laid out from the right edge inwards, and the row's own heading gets
    // what is left. In a section 100 wide with columns 0 and 1 of 30 and 20, column 1 takes 80 to
    // 100, column 0 takes 50 to 80 and the heading 0 to 50.
    for (int column = extra - 1; column >= 0; --column) {
      int w = m_columns.Size(column);
      x -= w;
      Rect r = RectAt(x, static_cast<int>(y), w, h);
      if (r.Intersects(clip)) DrawHeadingCell(canvas, column, row, r);
    }
    Rect r{0, static_cast<int>(y), std::max(x, 0), static_cast<int>(y + h)};
    if (r.Intersects(clip)) DrawHeadingCell(canvas, -1, row, r);
    y += h;
  }
  if (y < height) canvas.FillRect({0, static_cast<int>(y), width, height}, background);
  canvas.FillRect({width - 1, 0, width, height}, kBlack);
  EndPaint();
}

void Control::PaintCorner(Canvas& canvas, const Rect& clip) {
  BeginPaint();
  m_owner.OnPaintSection(&canvas, kSectionCorner);
  const int width = m_layout.corner.Width(), height = m_layout.corner.Height();
  int x = width;
  // Uses the same right-to-left layout as PaintRowHeading so that the edges line up. Here column
  // -1 is part of the loop and takes the remaining width.
  for (int column = std::min(m_extraHeadingColumns, m_columns.Count()) - 1; column >= -1; --column) {
    int w = column >= 0 ? m_columns.Size(column) : std::max(x, 0);
    x -= w;
    Rect r = RectAt(x, 0, w, height);
    if (w > 0 && r.Intersects(clip)) DrawHeadingCell(canvas, column, -1, r);
  }
  canvas.FillRect({0, height - 1, width, height}, kBlack);
  canvas.FillRect({width - 1, 0, width, height}, kBlack);
  EndPaint();
}

void Control::PaintTabBar(Canvas& canvas) { m_tabBar.Paint(canvas, m_palette); }

void Control::PaintTip(Canvas& canvas) { m_tip.Paint(canvas); }

}  // namespace pw::grid
