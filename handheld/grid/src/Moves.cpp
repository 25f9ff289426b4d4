// Moving the current cell, scrolling, and the notifications that follow every move.
#include <algorithm>
#include <climits>

#include "cellgrid/Control.h"

namespace pw::grid {

namespace {

// Callers may pass row numbers from the whole range of int, so differences and steps are worked
// out in 64 bits first.
int ClampToInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

}  // namespace

// ---- Validation

int Control::AskForRows(int rowsMissing) {
  int answer = 0;
  if (CCellGridDataSource* source = m_sources[m_currentSource])
    source->CanAddRows(m_rows.Count(), rowsMissing, &answer);
  // The owner is told after the data source and gets its answer, so it can see whether rows were
  // promised.
  m_owner.OnNeedMoreRows(m_rows.Count(), rowsMissing, answer);
  return answer;
}

// Gives 0 if the row can be moved to, and 1 if it is out of range or already current. Callers that
// must tell these two apart compare the row themselves.
int Control::ValidateRow(int row) {
  if (row == m_currentRow) return 1;
  if (row >= m_rows.Count()) {
    // With 100 rows, row 104 asks for 5. Whether rows were added is then read from the count,
    // which the calls may have changed, and not from the answer.
    AskForRows(ClampToInt(static_cast<std::int64_t>(row) - m_rows.Count() + 1));
    return row >= m_rows.Count() ? 1 : 0;
  }
  if (row < 0) {
    m_owner.OnRowBeforeFirst(m_rows.Count(), row);
    return 1;
  }
  return 0;
}

int Control::ValidateTopRow(int row) {
  if (row == m_topRow) return 1;
  if (row > m_lastTopRow) {
    // The limit is the last top row, not the last row: if that is 80, top row 83 asks for 3 rows
    // although row 83 may exist.
    AskForRows(ClampToInt(static_cast<std::int64_t>(row) - m_lastTopRow));
    return row > m_lastTopRow ? 1 : 0;
  }
  if (row < 0) {
    m_owner.OnRowBeforeFirst(m_rows.Count(), row);
    return 1;
  }
  return 0;
}

bool Control::FindJoinedBlock(int column, int row, JoinedBlock* block) {
  CCellGridCell cell;
  if (column < 0 || row < 0 || column >= m_columns.Count() || row >= m_rows.Count()) return false;
  GetCell(column, row, &cell);
  if (cell.joined != 1) return false;
  // joinColumn and joinRow have two meanings. In the origin cell they name the last column and row
  // of the block; in its other cells they point to the origin.
  if (cell.joinOrigin) {
    *block = {column, row, cell.joinColumn, cell.joinRow};
    return true;
  }
  int originColumn = cell.joinColumn, originRow = cell.joinRow;
  if (originColumn < 0 || originRow < 0 || originColumn >= m_columns.Count() || originRow >= m_rows.Count())
    return false;
  CCellGridCell origin;
  GetCell(originColumn, originRow, &origin);
  // A cell whose link does not lead to an origin is treated as not joined.
  if (origin.joined != 1 || !origin.joinOrigin) return false;
  *block = {originColumn, originRow, origin.joinColumn, origin.joinRow};
  return true;
}

// ---- Moving

int Control::MoveTo(int column, int row) {
  if (column == m_currentColumn && row == m_currentRow) return kDone;
  // The owner is asked before anything changes, so a refusal leaves the cell, the selection and
  // the scroll position as they were.
  if (!m_owner.OnCanMoveCell(m_currentColumn, m_currentRow, column, row)) return kRefused;
  m_currentColumn = column;
  m_currentRow = row;
  NotifyMoves();
  return kDone;
}

int Control::GotoRow(int row) {
  // A row that is still out of range goes to the nearest end: with 100 rows and none added, row
  // 104 becomes 99. For the current row the clamp changes nothing as long as that row exists.
  if (ValidateRow(row) != 0) row = std::clamp(row, 0, std::max(m_rows.Count() - 1, 0));
  if (row == m_currentRow) return kDone;
  if (m_rows.Count() == 0) return kOutOfRange;
  int column = m_currentColumn;
  JoinedBlock block;
  if (FindJoinedBlock(column, row, &block)) {
    // The current cell is the origin of this block, and going to the origin again would never get
    // out. With a block over rows 3 to 5 and row 3 current, a step to row 4 goes on to row 6.
    if (block.row == m_currentRow) {
      // Down out of the block the current cell is in.
      row = block.lastRow + 1;
      if (ValidateRow(row) != 0) return kOutOfRange;
    } else {
      // From outside, a cell of the block stands for its origin, which may lie in another column.
      row = block.row;
      column = block.column;
    }
  }
  return MoveTo(column, row);
}

int Control::GotoColumn(int column) {
  const int count = m_columns.Count();
  if (count == 0) return column == m_currentColumn ? kDone : kOutOfRange;
  // Nobody is asked for more columns; a column outside the range simply ends at the first or last
  // one.
  column = std::clamp(column, 0, count - 1);
  if (column == m_currentColumn) return kDone;
  int row = m_currentRow;
  JoinedBlock block;
  if (FindJoinedBlock(column, row, &block)) {
    if (block.column == m_currentColumn) {
      column = block.lastColumn + 1;
      if (column >= count) return kOutOfRange;
    } else {
      column = block.column;
      row = block.row;
    }
  }
  return MoveTo(column, row);
}

int Control::GotoCell(int column, int row) {
  if (column < 0 || column >= m_columns.Count()) return kOutOfRange;
  // ValidateRow gives 1 for the current row too, but that is no reason to refuse, as the move may
  // be to another column of that row.
  if (ValidateRow(row) != 0 && row != m_currentRow) return kOutOfRange;
  if (column == m_currentColumn && row == m_currentRow) return kDone;
  JoinedBlock block;
  if (FindJoinedBlock(column, row, &block)) {
    column = block.column;
    row = block.row;
  }
  return MoveTo(column, row);
}

int Control::PageRows(bool down) const {
  // Forward there is no limit at the last row, as rows past it count with the default height. The
  // page can thus lead beyond the end and make GotoRow ask for more rows.
  int n = down ? m_rows.FitForward(m_currentRow, AreaHeight(), INT_MAX) : m_rows.FitBackward(m_currentRow, AreaHeight());
  // A row taller than the area still moves the page by one row.
  return std::max(n, 1);
}

int Control::PageColumns(bool right) const {
  int n = right ? m_columns.FitForward(m_currentColumn, AreaWidth(), m_columns.Count() - m_currentColumn)
                : m_columns.FitBackward(m_currentColumn, AreaWidth());
  return std::max(n, 1);
}

int Control::MoveRow(int kind) {
  switch (kind) {
    case kPrevious: return GotoRow(ClampToInt(static_cast<std::int64_t>(m_currentRow) - 1));
    case kNext: return GotoRow(ClampToInt(static_cast<std::int64_t>(m_currentRow) + 1));
    case kPageBack: return GotoRow(ClampToInt(static_cast<std::int64_t>(m_currentRow) - PageRows(false)));
    case kPageForward: return GotoRow(ClampToInt(static_cast<std::int64_t>(m_currentRow) + PageRows(true)));
    case kFirst: return GotoRow(0);
    case kLast: return GotoRow(m_rows.Count() - 1);
    default: return kUnknownKind;
  }
}

int Control::MoveColumn(int kind) {
  const int last = m_columns.Count() - 1;
  switch (kind) {
    case kPrevious: return GotoColumn(m_currentColumn - 1);
    case kNext: return GotoColumn(m_currentColumn + 1);
    case kPageBack:
      if (m_currentColumn <= 0) return kOutOfRange;
      return GotoColumn(std::max(0, m_currentColumn - PageColumns(false)));
    case kPageForward:
      // Already at the end, this reports kOutOfRange, where the clamped move would have reported
      // kDone.
      if (m_currentColumn >= last) return kOutOfRange;
      return GotoColumn(std::min(last, m_currentColumn + PageColumns(true)));
    case kFirst: return GotoColumn(0);
    case kLast: return GotoColumn(last);
    default: return kUnknownKind;
  }
}

void Control::ClearCurrentCell() {
  // The previous cell is cleared along with the current one, so the next NotifyMoves finds no
  // change and does not report the clearing as a move.
  m_currentColumn = m_previousColumn = -1;
  m_currentRow = m_previousRow = -1;
  m_currentCell.Reset();
  InvalidateAreaAll();
  // The ranges have to be read for repainting before Clear forgets them.
  for (const CellRange& r : m_selection.RepaintRanges(m_leftColumn, m_columns.Count() - 1)) InvalidateCells(r);
  m_selection.Clear();
}

// ---- Scrolling

int Control::ScrollTo(int leftColumn, int topRow) {
  // Asked before the change, like a move of the cell. Scrolls made to keep the current cell in
  // view do not pass through here and can't be refused.
  if (!m_owner.OnCanScroll(m_leftColumn, m_topRow, leftColumn, topRow)) return kRefused;
  m_leftColumn = leftColumn;
  m_topRow = topRow;
  NotifyMoves();
  return kDone;
}

int Control::SetTopRow(int row) {
  // Being at that row already gives kOutOfRange here, while SetLeftColumn answers kDone.
  if (ValidateTopRow(row) != 0) return kOutOfRange;
  return ScrollTo(m_leftColumn, row);
}

int Control::SetLeftColumn(int column) {
  if (column < 0 || column > m_lastLeftColumn) return kOutOfRange;
  if (column == m_leftColumn) return kDone;
  return ScrollTo(column, m_topRow);
}

int Control::ScrollRows(int kind) {
  int target;
  switch (kind) {
    case kPrevious: target = m_topRow - 1; break;
    case kNext: target = m_topRow + 1; break;
    case kPageBack: {
      int n = std::max(1, m_rows.FitBackward(m_topRow, AreaHeight()));
      target = m_topRow - n;
      // A page that starts below row 0 of the grid stops at row 0. From row 0 itself the target
      // stays negative, so ValidateTopRow tells the owner of the attempt.
      if (target < 0 && m_topRow > 0) target = 0;
      break;
    }
    case kPageForward: {
      // The first row below the old top row that does not fit entirely.
      int fit = m_rows.FitForward(m_topRow, AreaHeight(), std::max(m_lastTopRow - m_topRow + 1, 1));
      // Goes at least one row on, even past the last top row. From top row 10 with 6 rows fitting
      // and a last top row of 12 the target is 12; from 12 it is 13, which makes ValidateTopRow
      // ask for more rows.
      target = std::max(std::min(m_topRow + fit, m_lastTopRow), m_topRow + 1);
      break;
    }
    case kFirst: target = 0; break;
    case kLast: target = m_lastTopRow; break;
    default: return kUnknownKind;
  }
  return SetTopRow(target);
}

int Control::ScrollColumns(int kind) {
  if (kind < kPrevious || kind > kLast) return kUnknownKind;
  bool back = kind == kPrevious || kind == kPageBack || kind == kFirst;
  // At the end towards which the scroll goes, it stops here without asking the owner.
  if (back && m_leftColumn == 0) return kOutOfRange;
  if (!back && m_leftColumn == m_lastLeftColumn) return kOutOfRange;
  int target = 0;
  switch (kind) {
    case kPrevious: target = m_leftColumn - 1; break;
    case kNext: target = m_leftColumn + 1; break;
    case kPageBack: target = std::max(0, m_leftColumn - std::max(1, m_columns.FitBackward(m_leftColumn, AreaWidth()))); break;
    case kPageForward:
      target = std::min(m_lastLeftColumn,
                        m_leftColumn + m_columns.FitForward(m_leftColumn, AreaWidth(), m_columns.Count() - m_leftColumn));
      break;
    case kFirst: target = 0; break;
    case kLast: target = m_lastLeftColumn; break;
  }
  return SetLeftColumn(target);
}

// ---- Keeping the current cell in view

namespace {

// The first visible index that keeps `current` in view: entirely with a margin of 1, at least its
// first pixel with 0. The first index changes only as far as needed.
int FirstKeeping(const Axis& axis, int current, int first, int lastFirst, int extent, int margin) {
  // An item before the first visible one becomes the first itself, whatever the margin.
  if (current < first) return current;
  std::int64_t offset = axis.Span(first, current);
  bool visible = margin ? (current == first || offset + axis.Size(current) <= extent) : offset < extent;
  if (visible) return first;
  // With sizes of 20, extent 110 and item 10 wanted, margin 1 gives 6, so that items 6 to 10 fit
  // entirely. Margin 0 gives 5, which leaves 10 pixels of item 10 in view. With margin 1, an item
  // larger than the extent becomes the first one.
  int next = margin ? current - std::max(axis.FitBackward(current, extent), 1) + 1
                    : current - axis.FitBackward(current - 1, extent - 1);
  return std::min(std::clamp(next, 0, std::max(lastFirst, 0)), current);
}

}  // namespace

// Changes m_topRow without telling anyone, so a caller has to see to it that NotifyMoves reports
// the scroll.
bool Control::KeepCurrentRowVisible() {
  if (m_currentRow < 0 || m_currentRow >= m_rows.Count()) return false;
  int top = FirstKeeping(m_rows, m_currentRow, m_topRow, m_lastTopRow, AreaHeight(), m_scrollMargin);
  if (top == m_topRow) return false;
  m_topRow = top;
  return true;
}

bool Control::KeepCurrentColumnVisible() {
  if (m_currentColumn < 0 || m_currentColumn >= m_columns.Count()) return false;
  int left = FirstKeeping(m_columns, m_currentColumn, m_leftColumn, m_lastLeftColumn, AreaWidth(), m_scrollMargin);
  if (left == m_leftColumn) return false;
  m_leftColumn = left;
  return true;
}

// ---- After every move

void Control::NotifyMoves() {
  // The m_previous values hold the state last reported. Comparing with them lets one run report a
  // move of the cell and the scroll it causes together.
  const int oldRow = m_previousRow, oldColumn = m_previousColumn;
  const int oldTop = m_previousTopRow, oldLeft = m_previousLeftColumn;
  const bool rowChanged = m_currentRow != oldRow, columnChanged = m_currentColumn != oldColumn;
  // Must come before the new state is copied, so that this scroll counts as part of the move.
  if (rowChanged) KeepCurrentRowVisible();
  if (columnChanged) KeepCurrentColumnVisible();
  // Copies are used from here on, because the owner may move the cell again while it is notified.
  // Such a nested run finds the m_previous values already updated and reports just its own step.
  const int newRow = m_currentRow, newColumn = m_currentColumn, newTop = m_topRow, newLeft = m_leftColumn;
  // What the owner does in a notification is measured from here on.
  m_previousRow = newRow;
  m_previousColumn = newColumn;
  m_previousTopRow = newTop;
  m_previousLeftColumn = newLeft;

  if (rowChanged) m_owner.OnRowChanged(oldRow, newRow);
  if (columnChanged) m_owner.OnColumnChanged(oldColumn, newColumn);
  if (rowChanged || columnChanged) m_owner.OnCellChanged(oldColumn, newColumn, oldRow, newRow);
  if (newTop != oldTop) m_owner.OnTopRowChanged(oldTop, newTop);
  if (newLeft != oldLeft) m_owner.OnLeftColumnChanged(oldLeft, newLeft);

  if (m_multiSelection && (rowChanged || columnChanged)) UpdateSelectionAfterMove();
  if (rowChanged || columnChanged) {
    // m_currentCell still holds the data of the old cell, so the old type takes its leave before
    // the new cell is loaded.
    TypeOf(m_currentCell)->OnLeaveCell(oldColumn, oldRow, m_currentCell);
    if (newColumn >= 0 && newRow >= 0)
      GetCell(newColumn, newRow, &m_currentCell);
    else
      m_currentCell.Reset();
    TypeOf(m_currentCell)->OnEnterCell(newColumn, newRow, m_currentCell);
  }
  m_lastMove = {oldColumn, oldRow, oldTop, oldLeft, newColumn, newRow, newTop, newLeft};
  UpdateAfterMove();
}

void Control::UpdateSelectionAfterMove() {
  const int column = m_currentColumn, row = m_currentRow;
  bool shift = (m_modifiers & kShift) != 0, control = (m_modifiers & kControl) != 0;
  auto startNew = [&] {
    // The old ranges are repainted first, since they are unknown once the selection is cleared.
    for (const CellRange& r : m_selection.RepaintRanges(m_leftColumn, m_columns.Count() - 1)) InvalidateCells(r);
    m_selection.Clear();
    m_selection.StartRange(column, row);
  };
  // Control has no part in the selection by keyboard, where AreaKeyDown uses it to jump to the
  // first or last row. With a press it toggles the cell, unless Shift is held too.
  switch (m_moveOrigin) {
    case kMoveKeyboard:
      if (shift)
        m_selection.ExtendRange(column, row);
      else
        startNew();
      break;
    case kMovePress:
      if (shift)
        m_selection.ExtendRange(column, row);
      else if (control)
        m_selection.ToggleCell(column, row);
      else
        startNew();
      break;
    // A drag extends the range that the press began, whatever keys are held.
    case kMoveDrag: m_selection.ExtendRange(column, row); break;
    default: startNew(); break;
  }
}

}  // namespace pw::grid
