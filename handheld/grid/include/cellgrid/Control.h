// The grid control's logic: everything the grid knows and decides, without a window.
//
// It holds the counts, sizes, current cell, top row and left column, the cell formats and heading
// cells, the data sources, the selection, the cell types, the scroll-bar set-up, the tip, the tab
// bar and the in-place edit's logic; it moves and scrolls, assembles cells, tells the owner about
// everything through Notifications and asks the widget for repaints and child windows through View.
//
// How the widget uses it (one Control per grid widget; the widget is usually its Notifications and
// its View, and an owner derives from the widget):
//  - Sizes: SetClientSize on every resize; GetLayout() then gives every section's rectangle in
//    control coordinates (View::LayoutChanged says when they moved). Scroll-bar metrics come in
//    the constructor's Metrics.
//  - Painting: from each section's paint event, PaintArea / PaintColumnHeading / PaintRowHeading /
//    PaintCorner / PaintTabBar / PaintTip with a Canvas over the section's painter and the event's
//    rectangle (section coordinates). After a paint pass, queued requests arrive through FlushLater.
//  - Input: each section's stylus and key events go to the matching call below, in the section's
//    own coordinates, with the modifier bits held; double taps to *DoubleClick (after the press and
//    release Qt sends first). Key repeats are key downs; key-up of a repeat is not sent.
//  - Scroll bars: see ScrollBars.h; actions go to VScroll / HScroll.
//  - Auto-scroll while a drag leaves the area runs on the view's timer: AutoScrollTick.
//  - Editing: see MaskEdit.h; BeginEdit/EndEdit/EditMoveCell are also the owner's.
//  - Drop-down lists: the list window reports DropListChoose / DropListCancel / DropListFocusLost.
// The public operations an owner calls (GotoRow, SetRowCount, SetCell, ...) answer the grid's
// result codes: 0 done, 1 out of range or already there, 2 refused by the owner, 3 unknown kind.
#pragma once

#include <array>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cellgrid/Canvas.h"
#include "cellgrid/Cell.h"
#include "cellgrid/CellTypes.h"
#include "cellgrid/Geometry.h"
#include "cellgrid/MaskEdit.h"
#include "cellgrid/Notifications.h"
#include "cellgrid/ScrollBars.h"
#include "cellgrid/Selection.h"
#include "cellgrid/Store.h"
#include "cellgrid/TabBar.h"
#include "cellgrid/Tip.h"
#include "cellgrid/Types.h"
#include "cellgrid/View.h"

namespace pw::grid {

// The widget's scroll-bar metrics.
struct Metrics {
  int vScrollWidth = 16;
  int hScrollHeight = 16;
  int hScrollArrowWidth = 16;
};

// Where every section goes, in control coordinates; an empty rectangle is not shown.
struct Layout {
  Size client;
  Rect corner;
  Rect columnHeading;
  Rect rowHeading;
  Rect area;
  Rect vScroll;
  Rect hScroll;
  Rect tabBar;
  bool vScrollShown = false;
  bool hScrollShown = false;
};

// How the last move was made.
enum MoveOrigin { kMoveProgram = 0, kMoveKeyboard = 1, kMovePress = 2, kMoveDrag = 3 };

// Kinds of MoveRow, MoveColumn, ScrollRows and ScrollColumns.
enum MoveKind { kPrevious = 0, kNext = 1, kPageBack = 2, kPageForward = 3, kFirst = 4, kLast = 5 };

// Heading resize modes.
constexpr int kResizeNever = 0;
constexpr int kResizeOnRelease = 1;
constexpr int kResizeLive = 2;

// Focus option bits.
constexpr int kFocusRectangle = 1;
constexpr int kFocusSelectedColours = 2;

constexpr int kDataSources = 5;
// At this many rows the grid gives every row one height.
constexpr int kUniformHeightRows = 64000;
// Menu command ids from here on come from the popup menu.
constexpr int kFirstMenuCommand = 1000;
// Distance from a boundary within which the stylus picks it for resizing.
constexpr int kResizeGrip = 10;

// Repeats of a held key move this many cells: 1, or with a divisor d of 1 or more after n key
// downs (n / d)^3 + 1, in 64 bits and never more than the limit (the row or column count).
int KeyRepeatStep(std::uint64_t repeats, int divisor, int limit);

// One round of auto-scroll while the stylus is held outside the cell area at a point (area
// coordinates): how many columns and rows to move (negative: left, up) and whether the round is
// a slow one that waits the auto-scroll delay.
struct AutoScrollStep {
  int columns = 0;
  int rows = 0;
  bool slow = false;
  friend bool operator==(const AutoScrollStep&, const AutoScrollStep&) = default;
};
AutoScrollStep AutoScrollRound(Point point, Size area, int mode, int defaultColumnWidth, int defaultRowHeight,
                               int columnCount, int rowCount);

class Control {
 public:
  Control(Notifications& owner, View& view, const Palette& palette = {}, const Metrics& metrics = {});
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  // ---- Creation and layout
  // The widget's windows exist: tells the owner.
  void Created();
  void SetClientSize(Size client);
  const Layout& GetLayout() const { return m_layout; }
  void SetGridFont(Handle font) { m_font = font; }
  Handle GetGridFont() const { return m_font; }
  const Palette& GetPalette() const { return m_palette; }
  const Metrics& GetMetrics() const { return m_metrics; }

  // ---- Counts and sizes
  int SetRowCount(int count, bool redraw = true);
  int GetRowCount() const { return m_rows.Count(); }
  int SetColumnCount(int count, bool redraw = true);
  int GetColumnCount() const { return m_columns.Count(); }
  int GetCurrentColumn() const { return m_currentColumn; }
  int GetCurrentRow() const { return m_currentRow; }
  int GetTopRow() const { return m_topRow; }
  int GetLeftColumn() const { return m_leftColumn; }
  int GetLastTopRow() const { return m_lastTopRow; }
  int GetLastLeftColumn() const { return m_lastLeftColumn; }
  // 1: one height for all rows; 0 one height per row (refused with 1 above 64,001 rows).
  int SetUniformRowHeight(int on);
  bool HasUniformRowHeight() const { return m_rows.Uniform(); }
  int SetColumnHeadingHeight(int height);
  int GetColumnHeadingHeight() const { return m_columnHeadingHeight; }
  int SetRowHeadingWidth(int width);
  int GetRowHeadingWidth() const { return m_rowHeadingWidth; }
  int SetColumnWidth(int column, int width);
  int GetColumnWidth(int column) const;
  // With uniform heights this sets the height of every row.
  int SetRowHeight(int row, int height);
  int GetRowHeight(int row) const;
  void SetDefaultColumnWidth(int width) { m_columns.SetDefaultSize(width); }
  int GetDefaultColumnWidth() const { return m_columns.DefaultSize(); }
  void SetDefaultRowHeight(int height);
  int GetDefaultRowHeight() const { return m_rows.DefaultSize(); }
  void SetRowHighlight(int on);
  bool GetRowHighlight() const { return m_rowHighlight; }
  void EnableRedraw(int on);
  bool IsRedrawEnabled() const { return m_redraw; }
  // 0 or 1 (the widget paints double-buffered either way); 1 for any other mode.
  int SetDoubleBuffering(int mode);
  int GetDoubleBuffering() const { return m_doubleBuffering; }

  // ---- Options the owner may set
  void SetMultiSelection(bool on);
  bool GetMultiSelection() const { return m_multiSelection; }
  void SetFocusOptions(int options) { m_focusOptions = options; }
  int GetFocusOptions() const { return m_focusOptions; }
  void SetHeadingResizeMode(int mode) { m_headingResizeMode = mode; }
  int GetHeadingResizeMode() const { return m_headingResizeMode; }
  void EnablePopupMenu(bool on) { m_popupMenu = on; }
  void EnableScrollTips(bool vertical, bool horizontal) {
    m_vTips = vertical;
    m_hTips = horizontal;
  }
  void SetThumbTrackModes(int vertical, int horizontal);
  void SetAutoScroll(int acceleration, int delayMs) {
    m_autoScrollMode = acceleration;
    m_autoScrollDelay = delayMs < 0 ? 0 : delayMs;
  }
  void SetKeyAcceleration(int divisor) { m_keyDivisor = divisor; }
  void SetExtraHeadingColumns(int count) { m_extraHeadingColumns = count < 0 ? 0 : count; }
  int GetExtraHeadingColumns() const { return m_extraHeadingColumns; }
  void SetTabBarWidth(int width);
  int GetTabBarWidth() const { return m_tabBarWidth; }
  void SetHeadingBinding(bool on) { m_headingBinding = on; }
  void Set3DBorderWidth(int width) { m_frameWidth = width < 0 ? 0 : width; }
  int Get3DBorderWidth() const { return m_frameWidth; }
  int GetMoveOrigin() const { return m_moveOrigin; }

  // ---- Moving the current cell
  int GotoRow(int row);
  int GotoColumn(int column);
  int GotoCell(int column, int row);
  int MoveRow(int kind);
  int MoveColumn(int kind);
  // Current and previous cell become -1/-1 and the selection is cleared.
  void ClearCurrentCell();

  // ---- Scrolling
  int SetTopRow(int row);
  int SetLeftColumn(int column);
  int ScrollRows(int kind);
  int ScrollColumns(int kind);

  // ---- Cells
  // The assembled cell: templates, stored record, then the owner's OnFetchCell; 1 outside the counts.
  int GetCell(int column, int row, CCellGridCell* cell);
  // The record as stored, without templates and notification.
  int GetStoredCell(int column, int row, CCellGridCell* cell);
  int SetCell(int column, int row, const CCellGridCell& cell);
  void RedrawCell(int column, int row);
  void RedrawRow(int row);
  void RedrawAll();
  // The current cell as assembled after the last move.
  const CCellGridCell& GetCurrentCellRecord() const { return m_currentCell; }
  CCellGridCell& DefaultCellFormat() { return m_defaultFormat; }
  CCellGridCell& DefaultHeadingFormat() { return m_defaultHeading; }
  // Column -1: the row heading column's heading cell. Null outside the columns.
  CCellGridCell* ColumnFormat(int column);
  CCellGridCell* HeadingCell(int column);

  // ---- Data sources, cell types, selection
  CCellGridStore& GetStore() { return *m_store; }
  // Slots 1 .. 4; the source stays the owner's.
  int SetDataSource(int slot, CCellGridDataSource* source);
  CCellGridDataSource* GetDataSource(int slot) const;
  int SetCurrentDataSource(int slot);
  int GetCurrentDataSource() const { return m_currentSource; }
  // Appends the type to the table; the type stays the owner's.
  void RegisterCellType(CCellGridCellType* type);
  CCellGridCellType* FindCellType(int typeId);
  CCellGridSelection& GetSelection() { return m_selection; }

  // ---- Geometry of the cell area (area coordinates)
  // 0 with the cell under the point and its rectangle (a joined block's origin and whole block);
  // 1 outside the area, past the last row or column, or with no cells (column and row then -1).
  int CellAtPoint(Point point, int* column, int* row, Rect* rect);
  // The cell's rectangle relative to the top row and left column; 1 outside the counts.
  int CellRect(int column, int row, Rect* rect);

  // ---- Cell area input (area coordinates)
  void AreaPress(Point point, unsigned modifiers);
  void AreaRelease(Point point, unsigned modifiers);
  void AreaDoubleClick(Point point, unsigned modifiers);
  void AreaMove(Point point, bool buttonDown, unsigned modifiers);
  void AreaKeyDown(int key, unsigned modifiers);
  void AreaKeyUp();
  void AreaChar(char32_t character);
  void AreaFocusIn();
  void AreaFocusOut();
  bool AreaHasFocus() const { return m_areaFocus; }
  // Whether the area takes the key itself rather than leaving it to focus handling.
  bool AreaWantsKey(int key) const;
  void AutoScrollTick();
  // The control itself got the focus: it goes on to the area.
  void FocusIn();
  // A popup menu command of the section that opened the menu.
  void MenuCommand(int section, int commandId);

  // ---- Headings and corner (section coordinates)
  void ColumnHeadingMove(Point point, bool buttonDown);
  void ColumnHeadingPress(Point point, unsigned modifiers);
  void ColumnHeadingRelease(Point point);
  void ColumnHeadingDoubleClick(Point point);
  void RowHeadingMove(Point point, bool buttonDown);
  void RowHeadingPress(Point point, unsigned modifiers);
  void RowHeadingRelease(Point point);
  void RowHeadingDoubleClick(Point point);
  void CornerMove(Point point, bool buttonDown);
  void CornerPress(Point point, unsigned modifiers);
  void CornerRelease(Point point);
  void CornerDoubleClick(Point point);
  // Whether the stylus rests where a press would start a resize (for the cursor).
  bool ColumnHeadingArmed() const { return m_columnDrag.armed || m_columnDrag.dragging; }
  bool RowHeadingArmed() const { return m_rowDrag.armed || m_rowDrag.dragging; }
  bool CornerArmed() const { return m_cornerDrag.armed || m_cornerDrag.dragging; }

  // ---- Scroll bars
  VScrollSetup VScrollBar() const;
  ScrollRange HScrollBar() const;
  // stylus: where the stylus is, in control coordinates (for the tip).
  void VScroll(ScrollAction action, int position, Point stylus);
  void HScroll(ScrollAction action, int position, Point stylus);

  // ---- Tip and tab bar
  Tip& GetTip() { return m_tip; }
  TabBar& GetTabBar() { return m_tabBar; }
  // Tab bar input, in the bar's coordinates.
  void TabBarMove(Point point, bool buttonDown);
  void TabBarPress(Point point);
  void TabBarRelease(Point point);
  void TabBarScroll(int direction);
  bool TabBarArmed() const { return m_tabResize.armed || m_tabResize.dragging; }

  // ---- In-place editing
  // 0 editing started, 1 not (read-only, type not editable, refused, or no edit window).
  int BeginEdit(char16_t firstCharacter = 0);
  // 1 done or nothing pending, 0 refused by the owner.
  int EndEdit();
  int EditMoveCell(int columnStep, int rowStep);
  CCellGridMaskEdit& GetEdit() { return m_edit; }
  int GetEditColumn() const { return m_editColumn; }
  int GetEditRow() const { return m_editRow; }
  // Drops the edit window and its text.
  void CancelEdit();
  // The open edit gets the keyboard focus back (after a box took it), nothing else changes.
  void FocusEdit();

  // ---- Drop-down list window
  void DropListChoose(const std::string& text);
  void DropListCancel();
  void DropListFocusLost();

  // ---- Painting (section coordinates)
  void PaintArea(Canvas& canvas, const Rect& clip);
  void PaintColumnHeading(Canvas& canvas, const Rect& clip);
  void PaintRowHeading(Canvas& canvas, const Rect& clip);
  void PaintCorner(Canvas& canvas, const Rect& clip);
  void PaintTabBar(Canvas& canvas);
  void PaintTip(Canvas& canvas);
  // Replays the view requests held back during a paint pass.
  void FlushDeferred();

  // ---- For the cell types
  Notifications& Owner() { return m_owner; }
  View& GetView() { return m_view; }
  unsigned GetModifiers() const { return m_modifiers; }
  Size AreaSize() const { return {m_layout.area.Width(), m_layout.area.Height()}; }
  int ButtonWidth() const { return m_metrics.vScrollWidth; }

 private:
  struct HeadingDrag {
    bool armed = false;
    bool dragging = false;
    int index = -1;
    int startSize = 0;
    int startCoordinate = 0;
  };
  struct CornerDrag {
    bool armed = false;
    bool dragging = false;
    bool height = false;  // the column heading's height
    bool width = false;   // the row heading's width
  };
  struct TabResize {
    bool armed = false;
    bool dragging = false;
  };
  // Requests held back while a paint pass runs.
  struct Deferred {
    bool any = false;
    bool layout = false;
    bool areaAll = false;
    bool scrollBars = false;
    std::vector<Rect> areaRects;
    std::set<int> sections;
  };
  // The positions before and after the last move, for its repaints.
  struct MoveRecord {
    int oldColumn = 0, oldRow = 0, oldTop = 0, oldLeft = 0;
    int newColumn = 0, newRow = 0, newTop = 0, newLeft = 0;
  };
  struct JoinedBlock {
    int column = 0;
    int row = 0;
    int lastColumn = 0;
    int lastRow = 0;
  };

  // Layout and visibility.
  void Relayout();
  void RecomputeLast(const Axis& axis, int extent, int* last, int* first, bool barShown);
  void RecomputeLastTopRow();
  void RecomputeLastLeftColumn();
  bool KeepCurrentRowVisible();
  bool KeepCurrentColumnVisible();
  int AreaHeight() const { return m_layout.area.Height(); }
  int AreaWidth() const { return m_layout.area.Width(); }

  // Moves and their notifications.
  int ValidateRow(int row);
  int ValidateTopRow(int row);
  int AskForRows(int rowsMissing);
  int MoveTo(int column, int row);
  int ScrollTo(int leftColumn, int topRow);
  void NotifyMoves();
  void UpdateSelectionAfterMove();
  void UpdateAfterMove();
  bool FindJoinedBlock(int column, int row, JoinedBlock* block);
  int PageRows(bool down) const;
  int PageColumns(bool right) const;

  // Cells.
  CCellGridDataSource* SourceForBinding(int* column);
  CCellGridCellType* TypeOf(const CCellGridCell& cell) { return FindCellType(cell.typeId); }
  CCellGridCellType* CurrentType();

  // Repaints through the view.
  void InvalidateCells(const CellRange& range);
  void InvalidateCell(int column, int row);
  void InvalidateAreaAll();
  void InvalidateSection(int section);
  void ScrollBarsChanged();
  void LayoutChanged();
  bool Deferring() const { return m_paintDepth > 0; }
  int LastVisibleRow() const;
  int LastVisibleColumn() const;

  // Painting.
  void DrawCell(Canvas& canvas, int column, int row, const Rect& rect, std::set<std::pair<int, int>>& painted,
                Rect* focus);
  void DrawHeadingCell(Canvas& canvas, int column, int row, const Rect& rect);
  void BeginPaint() { ++m_paintDepth; }
  void EndPaint();

  // Input helpers.
  void MaybeShowMenu(int section, int column, int row, Point point, unsigned modifiers);
  int ColumnBoundaryAt(int x);
  void ResizeWhileDragging(Axis& axis, int index, int size, int section);
  bool StartHeadingDrag(HeadingDrag& drag);
  int RowBoundaryAt(int y);
  void AutoScrollRound();
  void StopAutoScroll();
  // The cell the last tap was released on is still the current cell.
  bool TapCellIsCurrent() const;
  void ShowTip(Point at);
  void HideTip();
  void DestroyEditWindow();

  Notifications& m_owner;
  View& m_view;
  Palette m_palette;
  Metrics m_metrics;

  Axis m_columns{100};
  Axis m_rows{20};
  int m_currentColumn = 0, m_previousColumn = 0, m_leftColumn = 0, m_previousLeftColumn = 0, m_lastLeftColumn = 0;
  int m_currentRow = 0, m_previousRow = 0, m_topRow = 0, m_previousTopRow = 0, m_lastTopRow = 0;
  int m_headingResizeMode = kResizeLive;

  CCellGridCell m_defaultFormat;
  std::vector<CCellGridCell> m_columnFormats;
  CCellGridCell m_defaultHeading;
  std::vector<CCellGridCell> m_headingCells;
  CCellGridCell m_rowHeadingCell;
  CCellGridCell m_currentCell;

  int m_columnHeadingHeight = 20;
  int m_rowHeadingWidth = 50;
  Layout m_layout;

  bool m_rowHighlight = false;
  bool m_multiSelection = false;
  int m_focusOptions = kFocusRectangle;
  int m_moveOrigin = kMoveProgram;
  unsigned m_modifiers = 0;
  int m_frameWidth = 1;
  Handle m_font = 0;
  bool m_redraw = true;
  bool m_popupMenu = false;
  bool m_vTips = false;
  bool m_hTips = false;
  int m_vThumbMode = kThumbOnRelease;
  int m_hThumbMode = kThumbOnRelease;
  int m_editRow = -1;
  int m_editColumn = -1;
  bool m_headingBinding = true;
  int m_autoScrollMode = 0;
  int m_autoScrollDelay = 0;
  int m_keyDivisor = 0;
  int m_doubleBuffering = 0;
  int m_extraHeadingColumns = 0;
  int m_tabBarWidth = 0;

  std::unique_ptr<CCellGridStore> m_store;
  std::array<CCellGridDataSource*, kDataSources> m_sources{};
  int m_currentSource = 0;
  CCellGridSelection m_selection;

  CCellGridCellType m_textType;
  CCellGridCheckType m_checkType;
  CCellGridDropListType m_dropListType;
  CCellGridSpinType m_spinType;
  CCellGridArrowType m_arrowType;
  CCellGridProgressType m_progressType;
  std::vector<CCellGridCellType*> m_types;

  int m_menuColumn = -1, m_menuRow = -1, m_menuSection = 0;
  int m_scrollMargin = 1;
  bool m_inLayout = false;
  bool m_captureSuppressed = false;

  // Cell area state.
  bool m_areaFocus = false;
  CCellGridCellType* m_dragType = nullptr;
  std::uint64_t m_keyRepeat = 0;
  bool m_autoScrolling = false;
  Point m_autoScrollPoint;
  // The cell the last tap ended on (-1 once another press came), and whether a double tap on it
  // waits for its release.
  int m_tapColumn = -1, m_tapRow = -1;
  bool m_doubleTap = false;

  HeadingDrag m_columnDrag;
  HeadingDrag m_rowDrag;
  CornerDrag m_cornerDrag;
  TabResize m_tabResize;

  Tip m_tip;
  TabBar m_tabBar;
  CCellGridMaskEdit m_edit{*this};

  MoveRecord m_lastMove;
  int m_paintDepth = 0;
  Deferred m_deferred;

 public:
  // The capture-suppress flag: an OnCellClicked override may set it to keep the area from
  // capturing the stylus after a press.
  void SuppressCapture() { m_captureSuppressed = true; }
  bool IsCaptureSuppressed() const { return m_captureSuppressed; }
};

}  // namespace pw::grid
