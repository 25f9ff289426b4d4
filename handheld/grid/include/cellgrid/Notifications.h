// What the grid tells its owner and asks it, one virtual operation per event, in a fixed order.
//
// The owner of a grid (the query client's grid, a test) derives from this class and overrides the
// operations it cares about; the defaults do nothing or allow. The widget derives from it too, so
// that an owner deriving from the widget overrides these operations as it would on the control.
// Columns and rows are indices counted from 0; -1 names the row heading column and the column
// heading row. Operations ending in *ed report; OnCan* ask and may refuse.
//
// The order of one move of the current cell, as the owner sees it: OnCanMoveCell, the move,
// OnRowChanged, OnColumnChanged, OnCellChanged, OnTopRowChanged, OnLeftColumnChanged, the
// selection update, OnFetchCell for the new current cell, then the repaints.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cellgrid/Cell.h"
#include "cellgrid/Types.h"

namespace pw {
class CCellGridMaskEdit;
}

namespace pw::grid {

class Canvas;
class Tip;

// The data of a cell type's event: a drop-down list's items before it opens (event 100), the
// chosen text (event 101); none for the spin buttons.
struct CellTypeEventData {
  std::vector<std::string>* items = nullptr;
  std::string* text = nullptr;
};

class Notifications {
 public:
  virtual ~Notifications() = default;

  virtual void OnGridCreated() {}
  virtual bool OnCanMoveCell(int oldColumn, int oldRow, int newColumn, int newRow) { return true; }
  virtual bool OnCanScroll(int oldLeftColumn, int oldTopRow, int newLeftColumn, int newTopRow) { return true; }
  // A row at or beyond the row count was asked for; the owner may raise the count.
  virtual void OnNeedMoreRows(int rowCount, int rowsMissing, int storeAnswer) {}
  virtual void OnRowBeforeFirst(int rowCount, int row) {}
  virtual bool OnCanResizeColumn(int column) { return true; }
  virtual void OnColumnResizing(int column, int* width) {}
  virtual void OnColumnResized(int column, int* width) {}
  virtual bool OnCanResizeRow(int row) { return true; }
  virtual void OnRowResizing(int row, int* height) {}
  virtual void OnRowResized(int row, int* height) {}
  virtual bool OnCanResizeColumnHeading() { return true; }
  virtual bool OnCanResizeRowHeading() { return true; }
  virtual bool OnColumnHeadingResized(int* height) { return true; }
  virtual bool OnRowHeadingResized(int* width) { return true; }
  virtual void OnColumnChanged(int oldColumn, int newColumn) {}
  virtual void OnRowChanged(int oldRow, int newRow) {}
  virtual void OnCellChanged(int oldColumn, int newColumn, int oldRow, int newRow) {}
  virtual void OnLeftColumnChanged(int oldColumn, int newColumn) {}
  virtual void OnTopRowChanged(int oldRow, int newRow) {}
  // buttonDown: 1 on the press, 0 on the release; -1/-1 when no cell was hit.
  virtual void OnCellClicked(int column, int row, int buttonDown, const Rect& cell, const Point& point,
                             int typeResult) {}
  virtual void OnCellDoubleClicked(int column, int row, const Rect& cell, const Point& point, int typeResult) {}
  virtual void OnColumnHeadingClicked(int column, int buttonDown) {}
  virtual void OnColumnHeadingDoubleClicked(int column) {}
  virtual void OnRowHeadingClicked(int row, int buttonDown) {}
  virtual void OnRowHeadingDoubleClicked(int row) {}
  virtual void OnCornerClicked(int buttonDown) {}
  virtual void OnCornerDoubleClicked() {}
  // May change the key or clear it (0) before the grid navigates.
  virtual void OnGridKeyDown(int* key, int typeResult) {}
  virtual void OnGridChar(char32_t* character, int typeResult) {}
  // The assembled record of a cell the grid is about to use; the owner fills or changes it.
  virtual void OnFetchCell(int column, int row, CCellGridCell* cell) {}
  virtual void OnStoreCell(int column, int row, CCellGridCell* cell) {}
  virtual void OnCellTypeEvent(int typeId, int column, int row, int event, CellTypeEventData* data) {}
  virtual bool OnCanBeginEdit(int column, int row, CCellGridMaskEdit* edit) { return true; }
  virtual bool OnEditChar(int column, int row, CCellGridMaskEdit* edit, char16_t* character) { return true; }
  // FALSE keeps the edit open and its text unwritten.
  virtual bool OnEditEnd(int column, int row, CCellGridMaskEdit* edit) { return true; }
  virtual bool OnEditMoveCell(int column, int row, int* newColumn, int* newRow) { return true; }
  virtual void OnMenuCommand(int column, int row, int section, int commandId) {}
  // Only 1 shows the menu.
  virtual int OnCanShowMenu(int column, int row, int section) { return 1; }
  virtual bool OnVScrollTip(int row, int percent, Tip* tip) { return true; }
  virtual bool OnHScrollTip(int column, int percent, Tip* tip) { return true; }
  virtual void OnPaintSection(Canvas* canvas, int section) {}
  // Negative, 0 or positive; the default compares the texts, a missing record first.
  virtual int OnCompareCells(const CCellGridCell* a, const CCellGridCell* b) { return CompareCellTexts(a, b); }
  // style starts as child window with automatic horizontal scrolling.
  virtual int OnGetEditStyle(int column, int row, Rect* editRect, CCellGridCell* cell, std::uint32_t* style,
                             int reserved) {
    return 0;
  }
  virtual void OnTabSelected(int tabId) {}

  // The texts compared by code point (UTF-8 byte order is code point order).
  static int CompareCellTexts(const CCellGridCell* a, const CCellGridCell* b) {
    if (!a) return -1;
    if (!b) return 1;
    int c = a->text.compare(b->text);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
};

}  // namespace pw::grid
