// Data sources of the grid and the grid's own row store.
//
// The control keeps five data-source slots; slot 0 holds its own CCellGridStore, which keeps the
// cells written with SetCell. Owners may put sources of their own into the other slots and point
// columns at them (a column format's source store, or a heading cell's when heading binding is on).
// The control calls GetCell, SetCell and CanAddRows; the other operations are for owners.
//
// The widget never touches a data source; it reaches cells only through the control.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "cellgrid/Cell.h"

namespace pw {

namespace grid {
class Notifications;
}

// Every operation answers -1 (not supported) unless a source overrides it.
class CCellGridDataSource {
 public:
  CCellGridDataSource() = default;
  CCellGridDataSource(const CCellGridDataSource&) = delete;
  CCellGridDataSource& operator=(const CCellGridDataSource&) = delete;
  virtual ~CCellGridDataSource() = default;

  virtual int InsertRow(int row);
  virtual int InsertColumn(int column);
  virtual int DeleteRow(int row);
  virtual int DeleteCell(int column, int row);
  virtual int Clear();
  // 0 when a record is stored at the cell: it is merged into *cell; 1 when there is none.
  virtual int GetCell(int column, int row, CCellGridCell* cell);
  virtual int SetCell(int column, int row, const CCellGridCell* cell);
  virtual int FindFirst(int column, std::string_view text, int* row);
  virtual int FindNext(int column, std::string_view text, int* row);
  virtual int SortRows(const int* columns, int count);
  virtual int SortRowsBy(int column);
  // How many of rowsWanted rows beyond rowCount the source could add; the answer goes on to
  // the owner's OnNeedMoreRows.
  virtual int CanAddRows(int rowCount, int rowsWanted, int* answer);

  // The control whose OnCompareCells orders the rows of a sort.
  void SetOwner(grid::Notifications* owner) { m_owner = owner; }

 protected:
  grid::Notifications* m_owner = nullptr;
};

// The cells written into the grid. Rows and their cells are kept in order; a row or cell that was
// never written may exist empty, made to reach a later one. Column -1 holds a row's heading cell.
class CCellGridStore : public CCellGridDataSource {
 public:
  CCellGridStore();
  ~CCellGridStore() override;

  // Inserts an empty row before the existing row (nothing when it does not exist); 0.
  int InsertRow(int row) override;
  // In every row that has a cell at the column an empty cell is inserted before it; 1 with no rows.
  int InsertColumn(int column) override;
  // Removes the row with its records; 0 whether or not it existed.
  int DeleteRow(int row) override;
  // Removes the cell; the row's later cells move one column left. 1 when there is no such cell.
  int DeleteCell(int column, int row) override;
  // In every row the cell at the column is removed (the row's final cell only loses its record);
  // 1 with no rows.
  int DeleteColumn(int column);
  // Removes everything; answers -1.
  int Clear() override;
  int GetCell(int column, int row, CCellGridCell* cell) override;
  // Copies the record into the cell (the record's copy rule), making rows and cells as needed;
  // 1 for a row below 0 or a column below -1.
  int SetCell(int column, int row, const CCellGridCell* cell) override;
  // The first row, from row 0, whose cell in the column has the text, ignoring the case of ASCII
  // letters; FindNext goes on after the row found last. 1 when there is none.
  int FindFirst(int column, std::string_view text, int* row) override;
  int FindNext(int column, std::string_view text, int* row) override;
  // A stable sort of the rows by the listed columns through the owner's OnCompareCells; a row
  // without a cell at a sort column sorts after one that has it. 1 with no rows.
  int SortRows(const int* columns, int count) override;
  int SortRowsBy(int column) override;
  int CanAddRows(int rowCount, int rowsWanted, int* answer) override;

  // Rows that exist, written or made on the way.
  int RowCount() const { return static_cast<int>(m_rows.size()); }
  // Cells that exist in the row (0 when the row does not).
  int CellCount(int row) const;

 private:
  struct Row {
    std::unique_ptr<CCellGridCell> heading;
    std::vector<std::unique_ptr<CCellGridCell>> cells;  // null: a cell made only to reach a later one
  };
  const CCellGridCell* Record(int column, int row) const;
  int Find(int column, std::string_view text, int from, int* row);

  std::vector<Row> m_rows;
  int m_lastFound = -1;
};

}  // namespace pw
