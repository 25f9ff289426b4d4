// Input of the headings, the corner, the tab bar and the scroll bars: resizing by dragging, taps,
// scroll actions and the tips beside a dragged thumb.
#include <algorithm>
#include <cstdlib>

#include "cellgrid/Control.h"

namespace pw::grid {

namespace {

// Boundaries of items narrower than this are taken as the boundary before them, so that hidden
// items can be pulled open again.
constexpr int kNarrow = 3;
constexpr int kTipMinWidth = 80;
constexpr int kSmallestUniformHeight = 4;

}  // namespace

// ---- Column heading

void Control::ResizeWhileDragging(Axis& axis, int index, int size, int section) {
  if (size == axis.Size(index)) return;
  // On a uniform axis SetSize changes the default size, so dragging one boundary resizes all items
  // and the index plays no part.
  axis.SetSize(index, size);
  InvalidateSection(section);
  // In the other modes the cells keep their old picture until the release redraws everything.
  if (m_headingResizeMode == kResizeLive) InvalidateAreaAll();
}

// Turns an armed drag into a running one. The move handlers arm it while the stylus hovers over a
// boundary; when none was armed, the caller goes on and treats the press as a click.
bool Control::StartHeadingDrag(HeadingDrag& drag) {
  if (!drag.armed) return false;
  drag.dragging = true;
  // The release handlers give the capture back once the final size is settled.
  m_view.CaptureStylus(true);
  m_view.FocusToArea();
  return true;
}

// Walks the right edges of the columns from the leftmost visible one and gives the column whose
// edge lies closer than kResizeGrip to x, or -1.
int Control::ColumnBoundaryAt(int x) {
  std::int64_t position = 0;
  for (int column = m_leftColumn; column < m_columns.Count(); ++column) {
    position += m_columns.Size(column);
    if (std::llabs(x - position) < kResizeGrip) {
      while (column + 1 < m_columns.Count() && m_columns.Size(column + 1) < kNarrow) ++column;
      // With widths 50, 0, 0 and 40 and the stylus at x 50, this gives column 2, so the last of
      // the hidden columns is the one pulled open.
      return column;
    }
    if (position > x + kResizeGrip) break;
  }
  return -1;
}

// During a drag this turns the stylus position into a width. With the button up it decides anew at
// each move whether the next press would start a drag.
void Control::ColumnHeadingMove(Point p, bool buttonDown) {
  HeadingDrag& d = m_columnDrag;
  if (d.dragging) {
    // Measured from the size and coordinate noted when the drag was armed: a column of 60 armed at
    // x 200 becomes 75 wide with the stylus at 215.
    int width = std::max(0, d.startSize + p.x - d.startCoordinate);
    // The owner may replace the width, even by a negative one, hence the second max below.
    m_owner.OnColumnResizing(d.index, &width);
    ResizeWhileDragging(m_columns, d.index, std::max(width, 0), kSectionColumnHeading);
    return;
  }
  // A press that began elsewhere must not arm a boundary it is merely drawn across, so the state
  // stays as it was.
  if (buttonDown) return;
  d.armed = false;
  if (m_headingResizeMode == kResizeNever) return;
  int column = ColumnBoundaryAt(p.x);
  if (column >= 0 && m_owner.OnCanResizeColumn(column)) d = {true, false, column, m_columns.Size(column), p.x};
}

void Control::ColumnHeadingPress(Point p, unsigned modifiers) {
  if (StartHeadingDrag(m_columnDrag)) return;
  // Past the last column this is -1, and the click is reported with that column.
  int column = m_columns.IndexAt(m_leftColumn, p.x, nullptr);
  MaybeShowMenu(kSectionColumnHeading, column, -1, p, modifiers);
  m_owner.OnColumnHeadingClicked(column, 1);
}

void Control::ColumnHeadingRelease(Point p) {
  HeadingDrag& d = m_columnDrag;
  if (d.dragging) {
    // Cleared before the owner is told, so that a move arriving during the notification is no
    // longer taken for dragging.
    d.dragging = d.armed = false;
    // The moves changed sizes without touching the scroll limit, so it is worked out here, before
    // the owner hears of the final width.
    RecomputeLastLeftColumn();
    RedrawAll();
    int width = m_columns.Size(d.index);
    m_owner.OnColumnResized(d.index, &width);
    // A different width left by the owner is applied now, and the scroll limit then has to be
    // worked out a second time.
    if (width != m_columns.Size(d.index)) {
      m_columns.SetSize(d.index, std::max(width, 0));
      RecomputeLastLeftColumn();
      RedrawAll();
    }
    m_view.CaptureStylus(false);
    return;
  }
  m_owner.OnColumnHeadingClicked(m_columns.IndexAt(m_leftColumn, p.x, nullptr), 0);
}

void Control::ColumnHeadingDoubleClick(Point p) {
  if (m_columnDrag.armed || m_columnDrag.dragging) return;
  m_owner.OnColumnHeadingDoubleClicked(m_columns.IndexAt(m_leftColumn, p.x, nullptr));
}

// ---- Row heading

int Control::RowBoundaryAt(int y) {
  std::int64_t position = 0;
  for (int row = m_topRow; row < m_rows.Count(); ++row) {
    position += m_rows.Size(row);
    // Leaving before the grip test loses nothing, since an edge this far below y is outside the
    // grip anyway.
    if (position >= y + kResizeGrip) break;
    if (std::llabs(y - position) < kResizeGrip) {
      while (row + 1 < m_rows.Count() && m_rows.Size(row + 1) < kNarrow) ++row;
      return row;
    }
  }
  return -1;
}

void Control::RowHeadingMove(Point p, bool buttonDown) {
  HeadingDrag& d = m_rowDrag;
  if (d.dragging) {
    // With uniform rows, top row 10, dragged row 14 and the stylus at y 100, the height is 100 / 5
    // = 20. Rows with heights of their own follow the travel since arming instead, as columns do.
    const bool uniform = m_rows.Uniform();
    // One height for all: the stylus height over the rows down to the dragged one (the view may
    // have scrolled past it meanwhile).
    int height = uniform ? p.y / std::max(d.index - m_topRow + 1, 1) : d.startSize + p.y - d.startCoordinate;
    // A uniform height applies to all rows and is therefore held at kSmallestUniformHeight, while
    // a single row may be dragged down to 0 and so be hidden.
    height = std::max(height, uniform ? kSmallestUniformHeight : 0);
    m_owner.OnRowResizing(d.index, &height);
    ResizeWhileDragging(m_rows, d.index, std::max(height, uniform ? kSmallestUniformHeight : 0), kSectionRowHeading);
    return;
  }
  if (buttonDown) return;
  d.armed = false;
  if (m_headingResizeMode == kResizeNever) return;
  int row = RowBoundaryAt(p.y);
  if (row >= 0 && m_owner.OnCanResizeRow(row)) d = {true, false, row, m_rows.Size(row), p.y};
}

void Control::RowHeadingPress(Point p, unsigned modifiers) {
  if (StartHeadingDrag(m_rowDrag)) return;
  int row = m_rows.IndexAt(m_topRow, p.y, nullptr);
  MaybeShowMenu(kSectionRowHeading, -1, row, p, modifiers);
  m_owner.OnRowHeadingClicked(row, 1);
}

void Control::RowHeadingRelease(Point p) {
  HeadingDrag& d = m_rowDrag;
  if (d.dragging) {
    d.dragging = d.armed = false;
    RecomputeLastTopRow();
    RedrawAll();
    int height = m_rows.Size(d.index);
    m_owner.OnRowResized(d.index, &height);
    // The owner's answer is held to the same smallest height as the drag itself.
    height = std::max(height, m_rows.Uniform() ? kSmallestUniformHeight : 0);
    if (height != m_rows.Size(d.index)) {
      m_rows.SetSize(d.index, height);
      RecomputeLastTopRow();
      RedrawAll();
    }
    m_view.CaptureStylus(false);
    return;
  }
  m_owner.OnRowHeadingClicked(m_rows.IndexAt(m_topRow, p.y, nullptr), 0);
}

void Control::RowHeadingDoubleClick(Point p) {
  if (m_rowDrag.armed || m_rowDrag.dragging) return;
  m_owner.OnRowHeadingDoubleClicked(m_rows.IndexAt(m_topRow, p.y, nullptr));
}

// ---- Corner

void Control::CornerMove(Point p, bool buttonDown) {
  CornerDrag& d = m_cornerDrag;
  if (d.dragging) {
    // m_redraw is off while both setters run and is put back before RedrawAll, which then serves
    // both changes. The old value is saved because it may have been off already.
    const bool redraw = m_redraw;
    m_redraw = false;
    const Size client = m_layout.client;
    if (d.height && p.y != m_columnHeadingHeight) {
      int height = std::clamp(p.y, 0, std::max(client.height, 0));
      m_owner.OnColumnHeadingResized(&height);
      // The stylus is clamped to the client area, but the owner's answer is only kept from going
      // below 0.
      SetColumnHeadingHeight(std::max(height, 0));
    }
    if (d.width && p.x != m_rowHeadingWidth) {
      int width = std::clamp(p.x, 0, std::max(client.width, 0));
      m_owner.OnRowHeadingResized(&width);
      SetRowHeadingWidth(std::max(width, 0));
    }
    m_redraw = redraw;
    RedrawAll();
    return;
  }
  if (buttonDown) return;
  // Forgets what the previous hover found; otherwise a press away from the edges could still start
  // a drag.
  d = CornerDrag();
  if (m_headingResizeMode == kResizeNever) return;
  bool nearBottom = std::abs(p.y - m_columnHeadingHeight) < kResizeGrip;
  bool nearRight = std::abs(p.x - m_rowHeadingWidth) < kResizeGrip;
  // The two flags are independent, so a drag begun where both edges meet changes height and width
  // together. The owner is asked only about an edge the stylus is near.
  d.height = nearBottom && m_owner.OnCanResizeColumnHeading();
  d.width = nearRight && m_owner.OnCanResizeRowHeading();
  d.armed = d.height || d.width;
}

void Control::CornerPress(Point p, unsigned modifiers) {
  if (m_cornerDrag.armed) {
    m_cornerDrag.dragging = true;
    m_view.CaptureStylus(true);
    return;
  }
  MaybeShowMenu(kSectionCorner, -1, -1, p, modifiers);
  m_owner.OnCornerClicked(1);
}

void Control::CornerRelease(Point) {
  if (m_cornerDrag.dragging) {
    // The sizes were set during the moves already, so nothing is left to apply here.
    m_cornerDrag = CornerDrag();
    m_view.CaptureStylus(false);
    RedrawAll();
    return;
  }
  m_owner.OnCornerClicked(0);
}

void Control::CornerDoubleClick(Point) {
  if (m_cornerDrag.armed || m_cornerDrag.dragging) return;
  m_owner.OnCornerDoubleClicked();
}

// ---- Tab bar

void Control::TabBarMove(Point p, bool buttonDown) {
  if (m_tabResize.dragging) {
    SetTabBarWidth(std::clamp(p.x, 0, m_layout.client.width));
    return;
  }
  // Not tested with the button down, so the press acts on what the last hover found.
  if (!buttonDown) m_tabResize.armed = m_tabBar.OnSplitter(p.x);
}

void Control::TabBarPress(Point p) {
  if (m_tabResize.armed) {
    m_tabResize.dragging = true;
    m_view.CaptureStylus(true);
    return;
  }
  int index = m_tabBar.TabAt(p.x);
  // A press beside the tabs selects nothing and is not reported.
  if (index < 0) return;
  m_tabBar.Select(index);
  InvalidateSection(kSectionTabBar);
  m_owner.OnTabSelected(m_tabBar.GetTab(index).id);
}

void Control::TabBarRelease(Point) {
  // Tabs are selected by the press, so a release matters only to the resizing of the bar.
  if (!m_tabResize.dragging) return;
  m_tabResize = TabResize();
  m_view.CaptureStylus(false);
}

void Control::TabBarScroll(int direction) {
  m_tabBar.ScrollStrip(direction);
  InvalidateSection(kSectionTabBar);
}

// ---- Scroll bars

void Control::ShowTip(Point at) {
  // Flags, font and text are read from m_tip, so they must be set before this is called; the
  // rectangle depends on all three.
  Rect rect = Tip::Place(at, m_tip.GetFlags(), kTipMinWidth, m_view.TextWidth(m_tip.GetFont(), m_tip.GetText()),
                         m_view.FontHeight(m_tip.GetFont()), m_layout.client);
  m_tip.SetRect(rect);
  m_tip.SetVisible(true);
  m_view.ShowTip(rect);
}

void Control::HideTip() {
  // A thumb release comes here whether or not a tip was up, and the view is told only in the first
  // case.
  if (!m_tip.IsVisible()) return;
  m_tip.SetVisible(false);
  m_view.HideTip();
}

VScrollSetup Control::VScrollBar() const {
  VScrollSetup s = SetUpVScroll(m_lastTopRow, m_vThumbMode, AreaHeight(), m_rows.DefaultSize());
  // The thumb position depends on the units worked out by SetUpVScroll, so it is filled in last.
  s.range.position = VThumbPosition(s, m_vThumbMode, m_topRow);
  return s;
}

ScrollRange Control::HScrollBar() const {
  ScrollRange r = SetUpHScroll(m_lastLeftColumn, AreaWidth(), m_columns.DefaultSize());
  r.position = m_leftColumn;
  return r;
}

namespace {

// The move kind of a line, page or end action; -1 for the thumb's actions.
int ScrollKind(ScrollAction action) {
  switch (action) {
    case ScrollAction::kLineUp: return kPrevious;
    case ScrollAction::kLineDown: return kNext;
    case ScrollAction::kPageUp: return kPageBack;
    case ScrollAction::kPageDown: return kPageForward;
    case ScrollAction::kTop: return kFirst;
    case ScrollAction::kBottom: return kLast;
    default: return -1;
  }
}

}  // namespace

void Control::VScroll(ScrollAction action, int position, Point stylus) {
  m_view.FocusToArea();
  const VScrollSetup s = VScrollBar();
  // A thumb unit may stand for several rows: with rowsPerUnit 3, position 7 means row 21.
  const int row = static_cast<int>(position * s.rowsPerUnit);
  const int kind = ScrollKind(action);
  // Line, page and end actions have no use for the thumb position and are done here.
  if (kind >= 0) {
    ScrollRows(kind);
    return;
  }
  switch (action) {
    case ScrollAction::kThumbPosition:
      // Comes first so that the tip goes away even if the scroll is refused.
      HideTip();
      SetTopRow(row);
      break;
    case ScrollAction::kThumbTrack:
      if (m_vTips) {
        // Both scroll bars share m_tip, so the flags are set for each thumb move. The owner then
        // gets the tip, and its answer decides whether the tip is shown.
        m_tip.SetFlags(Tip::kRightAtX | Tip::kCentreY);
        if (m_owner.OnVScrollTip(row, TipPercent(position, m_lastTopRow * s.unitsPerRow), &m_tip))
          ShowTip({m_layout.vScroll.left - 1, stylus.y});
      }
      // In the other thumb modes the rows stay put until kThumbPosition arrives.
      if (m_vThumbMode == kThumbLive) SetTopRow(row);
      break;
    default: break;
  }
}

void Control::HScroll(ScrollAction action, int position, Point stylus) {
  m_view.FocusToArea();
  const int kind = ScrollKind(action);
  if (kind >= 0) {
    ScrollColumns(kind);
    return;
  }
  switch (action) {
    case ScrollAction::kThumbPosition:
      HideTip();
      // One unit of this bar is one column, so the position needs no conversion.
      SetLeftColumn(position);
      break;
    case ScrollAction::kThumbTrack:
      if (m_hTips) {
        m_tip.SetFlags(Tip::kCentreX | Tip::kBottomAtY);
        if (m_owner.OnHScrollTip(position, TipPercent(position, m_lastLeftColumn), &m_tip))
          ShowTip({stylus.x, m_layout.hScroll.top - 1});
      }
      if (m_hThumbMode == kThumbLive) SetLeftColumn(position);
      break;
    default: break;
  }
}

}  // namespace pw::grid
