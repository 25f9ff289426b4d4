// The control's state: construction, layout, counts and sizes, options, and reading and writing
// cells.
#include <algorithm>

#include "cellgrid/Control.h"

namespace pw::grid {

// Keeps the grid's geometry and its cell contents in step as counts, sizes and data sources
// change. Count and size setters check their argument, update an axis and go through
// RecomputeLast, which pulls the scroll position back into range and calls Relayout when a scroll
// bar has to come or go. Reads start from a default or column format, let a data source fill it in
// and give the owner the last word; writes show the owner a copy first. The constructor puts its
// own store in source slot 0 and the text type at index 0, the fallbacks that later lookups rely
// on.
Control::Control(Notifications& owner, View& view, const Palette& palette, const Metrics& metrics)
    : m_owner(owner), m_view(view), m_palette(palette), m_metrics(metrics) {
  m_defaultFormat.kind = CCellGridCell::kKindText;
  m_defaultFormat.alignment = CCellGridCell::kAlignLeft;
  m_defaultFormat.textColour = palette.windowText;
  m_defaultFormat.backColour = palette.window;
  m_defaultFormat.selTextColour = palette.highlightText;
  m_defaultFormat.selBackColour = palette.highlight;
  m_defaultFormat.borderStyle = border::kRight1 | border::kBottom1;
  m_defaultFormat.readOnly = 0;

  m_defaultHeading.borderStyle = border::kRaised;
  m_defaultHeading.textColour = kBlack;
  m_defaultHeading.backColour = palette.buttonFace;
  m_defaultHeading.alignment = CCellGridCell::kAlignCentre | CCellGridCell::kAlignMiddle;

  m_store = std::make_unique<CCellGridStore>();
  m_store->SetOwner(&m_owner);
  m_sources[0] = m_store.get();

  m_types.push_back(&m_textType);
  m_textType.Attach(this);
  for (CCellGridCellType* type : std::initializer_list<CCellGridCellType*>{
           &m_checkType, &m_dropListType, &m_spinType, &m_arrowType, &m_progressType})
    RegisterCellType(type);

  m_tabBar.SetArrowWidth(metrics.hScrollArrowWidth);
}

Control::~Control() = default;

void Control::Created() { m_owner.OnGridCreated(); }

// ---- Layout

void Control::SetClientSize(Size client) {
  m_layout.client = {std::max(client.width, 0), std::max(client.height, 0)};
  Relayout();
}

// Works out which scroll bars are needed, then places the parts of the window from that answer.
// The scroll limits are recomputed only after m_layout is filled, because they depend on the new
// area.
void Control::Relayout() {
  // While this is set, RecomputeLast does not call back into Relayout; without it the two would
  // recurse whenever a bar changes.
  m_inLayout = true;
  const Size client = m_layout.client;
  const bool tabs = m_tabBarWidth > 0;
  // A bar that is needed makes the area smaller, which can only make the other bar more needed;
  // starting with none and adding what is needed settles in a few rounds.
  bool v = false, h = false;
  int areaWidth = 0, areaHeight = 0;
  // Flags are only ever switched on, so two rounds can change something and the third finds the
  // area already measured with both bars. For example, too many rows turn v on, the narrower area
  // then turns h on, and the last round confirms both.
  for (int round = 0; round < 3; ++round) {
    areaHeight = std::max(0, client.height - m_columnHeadingHeight - (h || tabs ? m_metrics.hScrollHeight : 0));
    areaWidth = std::max(0, client.width - m_rowHeadingWidth - (v ? m_metrics.vScrollWidth : 0));
    bool needV = m_rows.LastFirst(areaHeight) > 0, needH = m_columns.LastFirst(areaWidth) > 0;
    if (needV == v && needH == h) break;
    v = v || needV;
    h = h || needH;
  }
  Layout& l = m_layout;
  l.vScrollShown = v;
  l.hScrollShown = h;
  // The headings give way to a small window: a heading of 20 in a client 12 high is cut to 12, and
  // the area height was already held at 0.
  int headingHeight = std::min(m_columnHeadingHeight, client.height);
  int headingWidth = std::min(m_rowHeadingWidth, client.width);
  l.corner = RectAt(0, 0, headingWidth, headingHeight);
  l.columnHeading = RectAt(headingWidth, 0, areaWidth, headingHeight);
  l.rowHeading = RectAt(0, headingHeight, headingWidth, areaHeight);
  l.area = RectAt(headingWidth, headingHeight, areaWidth, areaHeight);
  // The bottom strip is reserved for the tab bar even when no horizontal scroll bar is shown,
  // matching the height taken off in the loop above.
  int bottom = h || tabs ? m_metrics.hScrollHeight : 0;
  int right = v ? m_metrics.vScrollWidth : 0;
  l.vScroll = v ? RectAt(client.width - right, 0, right, std::max(0, client.height - bottom)) : Rect{};
  // The tab bar takes its width first and the horizontal scroll bar gets what is left. With a
  // client 240 wide, a vertical bar of 13 and a tab bar set to 300, the tabs get 227 and the
  // scroll bar 0.
  int tabWidth = tabs ? std::clamp(m_tabBarWidth, 0, std::max(0, client.width - right)) : 0;
  l.tabBar = tabs ? RectAt(0, client.height - bottom, tabWidth, bottom) : Rect{};
  l.hScroll = h ? RectAt(tabWidth, client.height - bottom, std::max(0, client.width - tabWidth - right), bottom)
                : Rect{};
  m_tabBar.SetSize({l.tabBar.Width(), l.tabBar.Height()});

  RecomputeLastTopRow();
  RecomputeLastLeftColumn();
  // Everything is repainted below, so the previous positions are brought level with the present
  // ones and no scroll distance is left over from the old layout.
  m_previousTopRow = m_topRow;
  m_previousLeftColumn = m_leftColumn;
  m_inLayout = false;
  LayoutChanged();
  RedrawAll();
}

// Stores the furthest first row or column for this extent and pulls the present one back to it:
// with first at 8 and a new last of 5, first becomes 5. A last above 0 means the content does not
// fit, so comparing that with barShown tells whether the layout is out of date.
void Control::RecomputeLast(const Axis& axis, int extent, int* last, int* first, bool barShown) {
  *last = axis.LastFirst(extent);
  if (*first > *last) *first = *last;
  // A bar that comes or goes changes the room of the other axis too.
  if ((*last > 0) != barShown && !m_inLayout) Relayout();
  ScrollBarsChanged();
}

void Control::RecomputeLastTopRow() {
  RecomputeLast(m_rows, AreaHeight(), &m_lastTopRow, &m_topRow, m_layout.vScrollShown);
}

void Control::RecomputeLastLeftColumn() {
  RecomputeLast(m_columns, AreaWidth(), &m_lastLeftColumn, &m_leftColumn, m_layout.hScrollShown);
}

// ---- Counts and sizes

int Control::SetRowCount(int count, bool redraw) {
  if (count < 0) return kOutOfRange;
  // From this many rows on, the axis is switched to one shared height before the count is applied.
  if (!m_rows.Uniform() && count >= kUniformHeightRows) m_rows.SetUniform(true);
  m_rows.SetCount(count);
  if (count > 0) {
    m_topRow = std::min(m_topRow, count - 1);
    if (m_currentRow >= count) m_currentRow = count - 1;
    if (m_currentRow < 0) m_currentRow = 0;
  } else {
    m_currentRow = m_previousRow = m_topRow = m_previousTopRow = 0;
  }
  RecomputeLastTopRow();
  if (count > 0) NotifyMoves();
  if (redraw) RedrawAll();
  return kDone;
}

int Control::SetColumnCount(int count, bool redraw) {
  if (count < 0) return kOutOfRange;
  int old = m_columns.Count();
  m_columns.SetCount(count);
  // Formats and headings stay exactly as long as the column count, which is what lets the range
  // checks elsewhere guard their indexing. Going from 5 columns to 3 and back to 5 gives columns 3
  // and 4 fresh defaults, not their old formats. Resizing can also invalidate pointers handed out
  // by ColumnFormat and HeadingCell.
  m_columnFormats.resize(static_cast<std::size_t>(count), m_defaultFormat);
  m_headingCells.resize(static_cast<std::size_t>(count), m_rowHeadingCell);
  if (count > 0) {
    if (m_currentColumn >= count) m_currentColumn = count - 1;
    if (m_currentColumn < 0) m_currentColumn = 0;
  } else {
    m_currentColumn = m_previousColumn = m_leftColumn = m_previousLeftColumn = 0;
  }
  RecomputeLastLeftColumn();
  if (count > 0) NotifyMoves();
  if (redraw) {
    if (count > old) InvalidateCells({old, m_topRow, count - 1, std::max(m_rows.Count() - 1, m_topRow)});
    RedrawAll();
  }
  return kDone;
}

int Control::SetUniformRowHeight(int on) {
  if (on) {
    m_rows.SetUniform(true);
  } else {
    if (m_rows.Count() > kUniformHeightRows + 1) return kOutOfRange;
    m_rows.SetUniform(false);
    SetRowCount(m_rows.Count(), false);
  }
  RecomputeLastTopRow();
  RedrawAll();
  return kDone;
}

int Control::SetColumnHeadingHeight(int height) {
  if (height < 0) return kOutOfRange;
  m_columnHeadingHeight = height;
  Relayout();
  return kDone;
}

int Control::SetRowHeadingWidth(int width) {
  if (width < 0) return kOutOfRange;
  m_rowHeadingWidth = width;
  Relayout();
  return kDone;
}

int Control::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= m_columns.Count()) return kOutOfRange;
  m_columns.SetSize(column, width);
  RecomputeLastLeftColumn();
  RedrawAll();
  return kDone;
}

int Control::GetColumnWidth(int column) const {
  return column >= 0 && column < m_columns.Count() ? m_columns.Size(column) : 0;
}

int Control::SetRowHeight(int row, int height) {
  if (row < 0 || row >= m_rows.Count()) return kOutOfRange;
  m_rows.SetSize(row, height);
  RecomputeLastTopRow();
  RedrawAll();
  return kDone;
}

int Control::GetRowHeight(int row) const { return row >= 0 && row < m_rows.Count() ? m_rows.Size(row) : 0; }

void Control::SetDefaultRowHeight(int height) {
  m_rows.SetDefaultSize(height);
  if (m_rows.Uniform()) {
    RecomputeLastTopRow();
    RedrawAll();
  }
}

// The choice is remembered even while multiple selection is off; SetMultiSelection reads it when
// selection is switched on later.
void Control::SetRowHighlight(int on) {
  m_rowHighlight = on != 0;
  if (m_multiSelection) m_selection.SetMode(m_rowHighlight ? CCellGridSelection::kRows : CCellGridSelection::kCells);
}

void Control::SetMultiSelection(bool on) {
  m_multiSelection = on;
  m_selection.SetMode(!on ? CCellGridSelection::kOff
                          : (m_rowHighlight ? CCellGridSelection::kRows : CCellGridSelection::kCells));
}

// Only the value 1 turns drawing on; any other number turns it off. The flag is set before
// RedrawAll so that changes made in the meantime reach the screen.
void Control::EnableRedraw(int on) {
  if (on == 1) {
    m_redraw = true;
    RedrawAll();
  } else {
    m_redraw = false;
  }
}

int Control::SetDoubleBuffering(int mode) {
  if (mode != 0 && mode != 1) return kOutOfRange;
  m_doubleBuffering = mode;
  return kDone;
}

void Control::SetThumbTrackModes(int vertical, int horizontal) {
  m_vThumbMode = vertical;
  m_hThumbMode = horizontal;
  ScrollBarsChanged();
}

void Control::SetTabBarWidth(int width) {
  m_tabBarWidth = std::max(width, 0);
  Relayout();
}

// ---- Cells

CCellGridCell* Control::ColumnFormat(int column) {
  return column >= 0 && column < m_columns.Count() ? &m_columnFormats[column] : nullptr;
}

CCellGridCell* Control::HeadingCell(int column) {
  if (column == -1) return &m_rowHeadingCell;
  return column >= 0 && column < m_columns.Count() ? &m_headingCells[column] : nullptr;
}

// Slot 0 is refused because it belongs to the control's own store. Passing null empties a slot,
// and if that slot was current the control goes back to slot 0, so the current slot does not point
// at nothing.
int Control::SetDataSource(int slot, CCellGridDataSource* source) {
  if (slot < 1 || slot >= kDataSources) return kOutOfRange;
  m_sources[slot] = source;
  if (source) source->SetOwner(&m_owner);
  if (!source && m_currentSource == slot) m_currentSource = 0;
  return kDone;
}

CCellGridDataSource* Control::GetDataSource(int slot) const {
  return slot >= 0 && slot < kDataSources ? m_sources[slot] : nullptr;
}

int Control::SetCurrentDataSource(int slot) {
  if (slot < 0 || slot >= kDataSources || !m_sources[slot]) return kOutOfRange;
  m_currentSource = slot;
  return kDone;
}

void Control::RegisterCellType(CCellGridCellType* type) {
  if (!type) return;
  m_types.push_back(type);
  type->Attach(this);
}

// The search starts at index 1 because index 0 is the text type, which is returned for ids of 0 or
// less and for ids nobody registered. With a duplicate id the type registered first wins.
CCellGridCellType* Control::FindCellType(int typeId) {
  if (typeId > 0)
    for (std::size_t i = 1; i < m_types.size(); ++i)
      if (m_types[i]->GetTypeId() == typeId) return m_types[i];
  return m_types[0];
}

CCellGridCellType* Control::CurrentType() { return TypeOf(m_currentCell); }

// Builds the cell as it is to be shown, in layers: the default heading or column format first,
// then what the source writes over it, then the owner's changes. Returns 0 when the heading or
// source supplied the cell, 1 when it did not, and kOutOfRange for a bad position. Index -1 stands
// for the heading row or column.
int Control::GetCell(int column, int row, CCellGridCell* cell) {
  if (!cell || column < -1 || row < -1 || column >= m_columns.Count() || row >= m_rows.Count()) return kOutOfRange;
  int result = 1;
  if (row == -1) {
    *cell = m_defaultHeading;
    cell->Merge(column == -1 ? m_rowHeadingCell : m_headingCells[column]);
    result = 0;
  } else if (column == -1) {
    *cell = m_defaultHeading;
    if (CCellGridDataSource* source = m_sources[m_currentSource]) result = source->GetCell(-1, row, cell);
  } else {
    const CCellGridCell& format = m_columnFormats[column];
    *cell = format;
    // A negative sourceColumn means the column reads from its own index, and a sourceStore outside
    // the slots means the current source.
    int sourceColumn = format.sourceColumn >= 0 ? format.sourceColumn : column;
    int slot = format.sourceStore >= 0 && format.sourceStore < kDataSources ? format.sourceStore : m_currentSource;
    if (CCellGridDataSource* source = m_sources[slot]) result = source->GetCell(sourceColumn, row, cell) == 0 ? 0 : 1;
  }
  m_owner.OnFetchCell(column, row, cell);
  return result == 0 ? 0 : 1;
}

// Redirects a column through its heading cell and returns the source to use, changing the caller's
// column on the way. Column 0 and the row heading are never redirected, and a sourceColumn of 0
// counts as unbound. The store is taken from the heading of the column arrived at: if heading 3
// names column 5, heading 5 decides the slot.
CCellGridDataSource* Control::SourceForBinding(int* column) {
  int slot = m_currentSource;
  if (m_headingBinding && *column > 0) {
    const CCellGridCell& heading = m_headingCells[*column];
    if (heading.sourceColumn > 0 && heading.sourceColumn < m_columns.Count()) *column = heading.sourceColumn;
    const CCellGridCell& bound = m_headingCells[*column];
    if (bound.sourceStore > 0 && bound.sourceStore < kDataSources && m_sources[bound.sourceStore])
      slot = bound.sourceStore;
  }
  return m_sources[slot];
}

// Reads the cell without the column format or OnFetchCell, so that it can be changed and written
// back without display defaults being stored with it. It uses the same binding as SetCell, whereas
// GetCell follows the column format.
int Control::GetStoredCell(int column, int row, CCellGridCell* cell) {
  if (!cell) return kOutOfRange;
  cell->Reset();
  if (column < -1 || row < -1 || column >= m_columns.Count() || row >= m_rows.Count()) return kOutOfRange;
  if (row == -1) {
    *cell = column == -1 ? m_rowHeadingCell : m_headingCells[column];
    return 0;
  }
  CCellGridDataSource* source = SourceForBinding(&column);
  return source && source->GetCell(column, row, cell) == 0 ? 0 : 1;
}

int Control::SetCell(int column, int row, const CCellGridCell& given) {
  if (column < -1 || row < -1 || column >= m_columns.Count() || row >= m_rows.Count()) return kOutOfRange;
  // The owner may alter the cell before it is stored, so it gets a copy and the caller's cell
  // stays as it was.
  CCellGridCell cell = given;
  m_owner.OnStoreCell(column, row, &cell);
  if (row == -1) {
    (column == -1 ? m_rowHeadingCell : m_headingCells[column]).Copy(cell);
    return kDone;
  }
  CCellGridDataSource* source = SourceForBinding(&column);
  if (source) source->SetCell(column, row, &cell);
  return kDone;
}

}  // namespace pw::grid
