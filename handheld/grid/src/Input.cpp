// Stylus and key input of the cell area, auto-scroll, and the popup menu.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "cellgrid/Control.h"

namespace pw::grid {

namespace {

// The shortest wait between two auto-scroll rounds: one painted frame, so that every round shows.
constexpr int kAutoScrollFrameMs = 16;

// Sums of an index and a step are formed in 64 bits and come back through here, so a step near the
// ends of int stops there instead of overflowing.
int ClampToInt(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

// A power of a count of steps, never beyond the limit.
std::int64_t PowerUpTo(std::int64_t base, int exponent, std::int64_t limit) {
  std::int64_t magnitude = std::llabs(base), result = 1;
  for (int i = 0; i < exponent; ++i) {
    // Tested by division before multiplying, so the product can't overflow. With base 20, exponent
    // 3 and limit 1000, the result goes 20, 400, and then 400 > 1000 / 20 gives the limit.
    if (magnitude != 0 && result > limit / magnitude) return limit;
    result *= magnitude;
  }
  return std::min(result, limit);
}

}  // namespace

// The step grows with the cube of the repeats. With divisor 10 it is 1 up to 9 repeats, 2 from 10,
// 9 from 20 and 28 from 30, until the limit holds it. A divisor below 1 turns the growth off.
int KeyRepeatStep(std::uint64_t repeats, int divisor, int limit) {
  if (divisor < 1) return 1;
  // A limit below 1, as with an empty axis, counts as 1, so the step is never 0.
  const std::uint64_t most = static_cast<std::uint64_t>(std::max(limit, 1));
  std::uint64_t q = repeats / static_cast<std::uint64_t>(divisor);
  // q^3 + 1 fits 64 bits for q below 2^21; beyond that the limit holds anyway.
  if (q >= (1u << 21)) return static_cast<int>(most);
  return static_cast<int>(std::min(q * q * q + 1, most));
}

namespace {

// Cells to move along one axis for a coordinate outside 0 .. extent: one, in a slow round, near
// the edge or without acceleration; otherwise the distance in units raised to the power.
int AxisSteps(int coordinate, int extent, std::int64_t unit, int power, std::int64_t limit, bool* slow) {
  if (coordinate >= 0 && coordinate < extent) return 0;
  const bool before = coordinate < 0;
  // With extent 200, unit 20 and coordinate 245, the distance is 45 / 20 = 2, and power 2 gives
  // four cells. At coordinate 205 the distance is 0, which makes a slow round of one cell.
  std::int64_t distance =
      (before ? -static_cast<std::int64_t>(coordinate) : static_cast<std::int64_t>(coordinate) - extent) / unit;
  std::int64_t n = 1;
  if (distance == 0 || power == 0)
    *slow = true;
  else
    n = PowerUpTo(distance, power, limit);
  return static_cast<int>(before ? -n : n);
}

}  // namespace

AutoScrollStep AutoScrollRound(Point p, Size area, int mode, int defaultColumnWidth, int defaultRowHeight,
                               int columnCount, int rowCount) {
  // Both axes share step.slow and AxisSteps can only set it, so one slow axis slows the whole
  // round. An axis on which the stylus is inside leaves it alone.
  AutoScrollStep step;
  // Columns go by halves of the default width and at most squared; rows by the default height
  // and at most cubed.
  step.columns = AxisSteps(p.x, area.width, std::max(defaultColumnWidth / 2, 1), std::clamp(mode, 0, 2),
                           std::max(columnCount, 1), &step.slow);
  step.rows = AxisSteps(p.y, area.height, std::max(defaultRowHeight, 1), std::clamp(mode, 0, 3),
                        std::max(rowCount, 1), &step.slow);
  return step;
}

// ---- Stylus

void Control::MaybeShowMenu(int section, int column, int row, Point point, unsigned modifiers) {
  // The menu needs Alt held during the press and then an answer of exactly 1 from the owner.
  if (!m_popupMenu || !(modifiers & kAlt)) return;
  if (m_owner.OnCanShowMenu(column, row, section) != 1) return;
  // MenuCommand gets no cell, so the cell is kept for it. This comes before the menu is shown, so
  // that a command sent from within that call finds it.
  m_menuColumn = column;
  m_menuRow = row;
  m_menuSection = section;
  m_view.ShowPopupMenu(section, point);
}

void Control::MenuCommand(int section, int commandId) {
  if (commandId >= kFirstMenuCommand) m_owner.OnMenuCommand(m_menuColumn, m_menuRow, section, commandId);
}

void Control::AreaPress(Point point, unsigned modifiers) {
  // Stored before the move, because UpdateSelectionAfterMove reads it while GotoCell is running.
  m_modifiers = modifiers;
  StopAutoScroll();
  m_doubleTap = false;
  // A new press begins a new gesture, so the cell of an earlier tap no longer counts for a double
  // tap.
  m_tapColumn = m_tapRow = -1;
  if (!m_areaFocus) {
    m_view.FocusToArea();
    // The view may not have reported the focus by the time its call returns; the state has to be
    // set before the cell moves.
    if (!m_areaFocus) AreaFocusIn();
  }
  // Tested again before the capture below, so that code run by the move or by the notifications
  // can keep the stylus from being captured.
  m_captureSuppressed = false;
  // UpdateSelectionAfterMove goes by this origin: a press can extend the selection or toggle a
  // cell, where a move by program starts a new one.
  m_moveOrigin = kMovePress;
  int column, row;
  Rect rect;
  if (CellAtPoint(point, &column, &row, &rect) == 0) {
    const int top = m_topRow, left = m_leftColumn;
    // With margin 0 a cell that is partly in view counts as visible, so a tapped cell at the edge
    // does not shift away under the stylus. The release scrolls it fully into view.
    m_scrollMargin = 0;
    GotoCell(column, row);
    m_scrollMargin = 1;
    int answer = 0;
    // The move may have been refused or led to the origin of a joined block. The cell type gets
    // the press only if the tapped cell has become the current one.
    if (column == m_currentColumn && row == m_currentRow) {
      // The move has scrolled, so the rectangle found before it is out of date.
      if (top != m_topRow || left != m_leftColumn) CellRect(column, row, &rect);
      CCellGridCellType* type = CurrentType();
      answer = type->OnPress(column, row, 1, rect, point);
      // Until the release, moves with the button down go to this type instead of moving the
      // current cell.
      if (answer == CCellGridCellType::kWantsDrag) m_dragType = type;
    }
    m_owner.OnCellClicked(column, row, 1, rect, point, answer);
  } else {
    m_owner.OnCellClicked(-1, -1, 1, rect, point, 0);
  }
  if (!m_captureSuppressed) m_view.CaptureStylus(true);
  m_moveOrigin = kMoveProgram;
  MaybeShowMenu(kSectionArea, column, row, point, modifiers);
}

void Control::AreaRelease(Point point, unsigned modifiers) {
  m_modifiers = modifiers;
  StopAutoScroll();
  int column, row;
  Rect rect;
  CCellGridCellType* dragType = m_dragType;
  // Taken out of the member first, so the drag is over before the type or the owner is called.
  m_dragType = nullptr;
  // The release of a double tap ends it on the cell it began on.
  const bool secondTap = m_doubleTap;
  m_doubleTap = false;
  bool hit;
  if (secondTap && TapCellIsCurrent()) {
    column = m_tapColumn;
    row = m_tapRow;
    hit = CellRect(column, row, &rect) == 0;
  } else {
    hit = CellAtPoint(point, &column, &row, &rect) == 0;
  }
  m_tapColumn = m_tapRow = -1;
  if (!hit) {
    m_view.CaptureStylus(false);
    // Even a release outside the cells reaches the dragging type, so it can finish what the press
    // began; it gets the current cell, as none was hit.
    if (dragType) dragType->OnPress(m_currentColumn, m_currentRow, 0, rect, point);
    m_owner.OnCellClicked(-1, -1, 0, rect, point, 0);
    return;
  }
  // A release on another cell than the last one dragged over ends the drag there.
  const int top = m_topRow, left = m_leftColumn;
  // As a drag, a last step to another cell extends the selection instead of starting a new one.
  m_moveOrigin = kMoveDrag;
  GotoCell(column, row);
  m_moveOrigin = kMoveProgram;
  bool scrolled = KeepCurrentRowVisible();
  // The call stands left of the operator so that it runs even if the rows have scrolled already.
  scrolled = KeepCurrentColumnVisible() || scrolled;
  // GotoCell notifies nobody when the cell stays the same, and the two calls above change the
  // scroll position silently, so the scroll is reported here.
  if (scrolled) NotifyMoves();
  if (top != m_topRow || left != m_leftColumn) CellRect(column, row, &rect);
  CCellGridCellType* type = dragType ? dragType : CurrentType();
  int answer = type->OnPress(m_currentColumn, m_currentRow, 0, rect, point);
  m_view.CaptureStylus(false);
  // Remembered for AreaDoubleClick, which treats the next tap as the second half of a gesture on
  // this cell.
  if (column == m_currentColumn && row == m_currentRow) {
    m_tapColumn = column;
    m_tapRow = row;
  }
  m_owner.OnCellClicked(column, row, 0, rect, point, answer);
}

bool Control::TapCellIsCurrent() const {
  // The test for a negative column matters after ClearCurrentCell, when -1 would otherwise equal
  // -1.
  return m_tapColumn >= 0 && m_tapColumn == m_currentColumn && m_tapRow == m_currentRow;
}

void Control::AreaDoubleClick(Point point, unsigned modifiers) {
  m_modifiers = modifiers;
  int column, row;
  Rect rect;
  // The two taps are one gesture on one cell: the first tap's release may have scrolled that cell
  // into view, and another cell now lies under the stylus.
  if (TapCellIsCurrent()) {
    column = m_tapColumn;
    row = m_tapRow;
    CellRect(column, row, &rect);
    // Tells the coming release to stay on this cell, whatever lies under the stylus by then.
    m_doubleTap = true;
  } else if (CellAtPoint(point, &column, &row, &rect) != 0) {
    m_owner.OnCellDoubleClicked(-1, -1, rect, point, 0);
    return;
  }
  int answer = 0;
  if (column == m_currentColumn && row == m_currentRow) answer = CurrentType()->OnDoubleClick(column, row, rect, point);
  m_owner.OnCellDoubleClicked(column, row, rect, point, answer);
}

void Control::AreaMove(Point point, bool buttonDown, unsigned modifiers) {
  if (m_rows.Count() == 0 || m_columns.Count() == 0) return;
  m_modifiers = modifiers;
  // Put back at the end, since a move can arrive while another operation has set its own origin.
  const int origin = m_moveOrigin;
  m_moveOrigin = kMoveDrag;
  int column, row;
  Rect rect;
  bool hit = CellAtPoint(point, &column, &row, &rect) == 0;
  if (!buttonDown) {
    if (hit) {
      CCellGridCell cell;
      GetCell(column, row, &cell);
      TypeOf(cell)->OnMouseMove(point, 0);
    }
  } else if (m_dragType) {
    m_dragType->OnMouseMove(point, 1);
  } else if (hit) {
    // The stylus is back over a cell, so the selection follows it directly again.
    StopAutoScroll();
    m_scrollMargin = 0;
    GotoCell(column, row);
    m_scrollMargin = 1;
  } else {
    // A tick brings no coordinates, so the point is kept for the rounds to come. The first round
    // runs at once.
    m_autoScrollPoint = point;
    m_autoScrolling = true;
    AutoScrollRound();
  }
  m_moveOrigin = origin;
}

void Control::AutoScrollRound() {
  AutoScrollStep step = grid::AutoScrollRound(m_autoScrollPoint, AreaSize(), m_autoScrollMode, m_columns.DefaultSize(),
                                              m_rows.DefaultSize(), m_columns.Count(), m_rows.Count());
  // Happens when the point is inside the area but on no cell, for instance past the last column.
  if (step.columns == 0 && step.rows == 0) {
    StopAutoScroll();
    return;
  }
  const int origin = m_moveOrigin;
  m_moveOrigin = kMoveDrag;
  if (step.columns) GotoColumn(ClampToInt(static_cast<std::int64_t>(m_currentColumn) + step.columns));
  // The row may lie past the end; GotoRow then asks for more rows before it settles for the last
  // one.
  if (step.rows) GotoRow(ClampToInt(static_cast<std::int64_t>(m_currentRow) + step.rows));
  m_moveOrigin = origin;
  // The moves above may have ended the auto-scroll through a notification, so the flag is tested
  // again. The set delay applies to slow rounds; the others wait just one frame.
  if (m_autoScrolling) m_view.StartAutoScroll(step.slow ? std::max(m_autoScrollDelay, kAutoScrollFrameMs) : kAutoScrollFrameMs);
}

void Control::AutoScrollTick() {
  if (m_autoScrolling) AutoScrollRound();
}

void Control::StopAutoScroll() {
  if (!m_autoScrolling) return;
  m_autoScrolling = false;
  m_view.StopAutoScroll();
}

// ---- Keys and focus

void Control::AreaKeyDown(int key, unsigned modifiers) {
  m_modifiers = modifiers;
  // Counts key presses until AreaKeyUp or a new focus sets it back; the step sizes below grow with
  // it.
  ++m_keyRepeat;
  // The cell type sees the key first and the owner second. Either can replace it, and a key of 0
  // ends the handling here.
  int answer = CurrentType()->OnKeyDown(&key);
  m_owner.OnGridKeyDown(&key, answer);
  if (key == 0) return;
  const int origin = m_moveOrigin;
  m_moveOrigin = kMoveKeyboard;
  const bool control = (modifiers & kControl) != 0;
  auto rowStep = [&] { return KeyRepeatStep(m_keyRepeat, m_keyDivisor, m_rows.Count()); };
  auto columnStep = [&] { return KeyRepeatStep(m_keyRepeat, m_keyDivisor, m_columns.Count()); };
  auto byRows = [&](int direction) {
    int step = rowStep();
    if (step >= 2)
      GotoRow(ClampToInt(static_cast<std::int64_t>(m_currentRow) + static_cast<std::int64_t>(direction) * step));
    else
      MoveRow(direction < 0 ? kPrevious : kNext);
  };
  auto byColumns = [&](int direction) {
    int step = columnStep();
    if (step >= 2)
      GotoColumn(ClampToInt(static_cast<std::int64_t>(m_currentColumn) + static_cast<std::int64_t>(direction) * step));
    else
      MoveColumn(direction < 0 ? kPrevious : kNext);
  };
  switch (key) {
    case vk::kPrior: MoveRow(kPageBack); break;
    case vk::kNext: MoveRow(kPageForward); break;
    case vk::kHome: control ? MoveRow(kFirst) : MoveColumn(kFirst); break;
    case vk::kEnd: control ? MoveRow(kLast) : MoveColumn(kLast); break;
    case vk::kLeft: byColumns(-1); break;
    case vk::kRight: byColumns(1); break;
    case vk::kUp: byRows(-1); break;
    case vk::kDown: byRows(1); break;
    default: break;
  }
  m_moveOrigin = origin;
}

void Control::AreaKeyUp() { m_keyRepeat = 0; }

void Control::AreaChar(char32_t character) {
  int answer = CurrentType()->OnChar(&character);
  m_owner.OnGridChar(&character, answer);
}

void Control::AreaFocusIn() {
  m_areaFocus = true;
  // The release of a key held while the focus was elsewhere may not have arrived here, so the
  // count starts afresh.
  m_keyRepeat = 0;
  InvalidateCell(m_currentColumn, m_currentRow);
}

void Control::AreaFocusOut() {
  m_areaFocus = false;
  InvalidateCell(m_currentColumn, m_currentRow);
}

bool Control::AreaWantsKey(int key) const {
  // While the edit field is open the area claims just the two keys that it otherwise leaves alone.
  if (m_edit.IsOpen()) return key == vk::kTab || key == vk::kReturn;
  return key != vk::kTab && key != vk::kReturn;
}

void Control::FocusIn() {
  m_view.FocusToArea();
  // Reports changes of the current cell or scroll position that have not been told yet.
  NotifyMoves();
}

}  // namespace pw::grid
