// The ranges of a multi-cell or multi-row selection.
//
// The control drives it from its moves (a plain move starts a new range, Shift extends it,
// Control with the stylus toggles a cell) and asks it while painting whether a cell is selected.
// The widget does not call it; it only paints what the control's paint pass says is selected.
#pragma once

#include <vector>

#include "cellgrid/Types.h"

namespace pw {

class CCellGridSelection {
 public:
  enum Mode { kOff = 0, kCells = 1, kRows = 2 };

  struct Range {
    int anchorColumn = 0;
    int endColumn = 0;
    int anchorRow = 0;
    int endRow = 0;
    grid::CellRange cells;  // the normalised first and last column and row
    bool selected = true;
  };

  // Clears every range.
  void SetMode(int mode);
  int GetMode() const { return m_mode; }
  // A new selected range of one cell, which becomes the open range (nothing while the mode is off).
  void StartRange(int column, int row);
  // The open range now ends at the cell; 1 when no range is open.
  int ExtendRange(int column, int row);
  // A range of exactly this cell flips; otherwise a new one-cell range gets the opposite of the
  // cell's present state.
  void ToggleCell(int column, int row);
  // The state of the last range that holds the cell; false with the mode off or no ranges.
  bool IsSelected(int column, int row) const;
  // 0 with the open range's anchor, 1 with none.
  int GetAnchor(int* column, int* row) const;
  bool HasOpenRange() const { return m_open >= 0; }
  void Clear();

  const std::vector<Range>& Ranges() const { return m_ranges; }
  // The cells each range covers; in row mode every range spans firstColumn .. lastColumn.
  std::vector<grid::CellRange> RepaintRanges(int firstColumn, int lastColumn) const;

 private:
  int StoredColumn(int column) const { return m_mode == kRows ? 1 : column; }
  static void Normalise(Range& r);

  std::vector<Range> m_ranges;
  int m_open = -1;  // index of the open range
  int m_mode = kOff;
};

}  // namespace pw
