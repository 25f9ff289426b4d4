/*
 * Keeps the selection as a list of ranges in the order they were made, each of which either
 * selects or deselects its cells. The last range holding a cell decides its state, so a later
 * range overrides earlier ones without splitting them. m_open is the index of the range that
 * ExtendRange and GetAnchor work on, or -1 when there is none.
 */
#include "cellgrid/Selection.h"

#include <algorithm>

namespace pw {

void CCellGridSelection::Normalise(Range& r) {
  r.cells = {std::min(r.anchorColumn, r.endColumn), std::min(r.anchorRow, r.endRow),
             std::max(r.anchorColumn, r.endColumn), std::max(r.anchorRow, r.endRow)};
}

void CCellGridSelection::SetMode(int mode) {
  // Columns are stored according to the mode, so ranges made under the old one cannot be kept.
  Clear();
  m_mode = mode;
}

void CCellGridSelection::StartRange(int column, int row) {
  if (m_mode == kOff) return;
  Range r;
  r.anchorColumn = r.endColumn = StoredColumn(column);
  r.anchorRow = r.endRow = row;
  Normalise(r);
  m_ranges.push_back(r);
  m_open = static_cast<int>(m_ranges.size()) - 1;
}

int CCellGridSelection::ExtendRange(int column, int row) {
  if (m_open < 0) return 1;
  Range& r = m_ranges[m_open];
  r.endColumn = StoredColumn(column);
  r.endRow = row;
  Normalise(r);
  // Extending always selects, even when the range began as a toggle that deselected its cell.
  r.selected = true;
  return 0;
}

void CCellGridSelection::ToggleCell(int column, int row) {
  if (m_mode == kOff) return;
  int c = StoredColumn(column);
  // The range that decides the cell's state is the last one holding it; when that range is the
  // cell alone it flips, so that a toggle always changes what the cell shows.
  for (auto r = m_ranges.rbegin(); r != m_ranges.rend(); ++r) {
    if (!r->cells.Contains(c, row)) continue;
    if (r->cells == grid::CellRange{c, row, c, row}) {
      r->selected = !r->selected;
      return;
    }
    break;
  }
  // The state is read before StartRange adds a range, since that range would then be the one to
  // answer.
  bool was = IsSelected(column, row);
  StartRange(column, row);
  m_ranges.back().selected = !was;
}

bool CCellGridSelection::IsSelected(int column, int row) const {
  if (m_mode == kOff) return false;
  int c = StoredColumn(column);
  for (auto r = m_ranges.rbegin(); r != m_ranges.rend(); ++r)
    if (r->cells.Contains(c, row)) return r->selected;
  return false;
}

int CCellGridSelection::GetAnchor(int* column, int* row) const {
  if (m_open < 0) return 1;
  if (column) *column = m_ranges[m_open].anchorColumn;
  if (row) *row = m_ranges[m_open].anchorRow;
  return 0;
}

void CCellGridSelection::Clear() {
  m_ranges.clear();
  m_open = -1;
}

std::vector<grid::CellRange> CCellGridSelection::RepaintRanges(int firstColumn, int lastColumn) const {
  std::vector<grid::CellRange> out;
  out.reserve(m_ranges.size());
  for (const Range& r : m_ranges) {
    grid::CellRange c = r.cells;
    // In row mode the stored columns do not describe what is shown, so the caller's columns are
    // used.
    if (m_mode == kRows) {
      c.firstColumn = firstColumn;
      c.lastColumn = lastColumn;
    }
    out.push_back(c);
  }
  return out;
}

}  // namespace pw
