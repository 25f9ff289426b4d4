/*
 * Holds the cells in memory as a list of rows, each with an optional heading record and its own
 * number of cell slots. A slot may be null, and rows differ in length, so reads go through Record,
 * which answers null for whatever does not exist. SetCell creates rows, slots and records on
 * demand. m_lastFound carries the position from one search to the next and is reset by Clear and
 * SortRows.
 */
#include "cellgrid/Store.h"

#include <algorithm>

#include "cellgrid/Notifications.h"
#include "plat/text.h"

namespace pw {

// The base class answers -1 to all of these calls and does nothing, so a source overrides just the
// ones it supports.
int CCellGridDataSource::InsertRow(int) { return -1; }
int CCellGridDataSource::InsertColumn(int) { return -1; }
int CCellGridDataSource::DeleteRow(int) { return -1; }
int CCellGridDataSource::DeleteCell(int, int) { return -1; }
int CCellGridDataSource::Clear() { return -1; }
int CCellGridDataSource::GetCell(int, int, CCellGridCell*) { return -1; }
int CCellGridDataSource::SetCell(int, int, const CCellGridCell*) { return -1; }
int CCellGridDataSource::FindFirst(int, std::string_view, int*) { return -1; }
int CCellGridDataSource::FindNext(int, std::string_view, int*) { return -1; }
int CCellGridDataSource::SortRows(const int*, int) { return -1; }
int CCellGridDataSource::SortRowsBy(int) { return -1; }
int CCellGridDataSource::CanAddRows(int, int, int*) { return -1; }

CCellGridStore::CCellGridStore() = default;
CCellGridStore::~CCellGridStore() = default;

int CCellGridStore::CellCount(int row) const {
  if (row < 0 || row >= RowCount()) return 0;
  return static_cast<int>(m_rows[row].cells.size());
}

const CCellGridCell* CCellGridStore::Record(int column, int row) const {
  if (row < 0 || row >= RowCount() || column < -1) return nullptr;
  const Row& r = m_rows[row];
  if (column == -1) return r.heading.get();
  if (column >= static_cast<int>(r.cells.size())) return nullptr;
  return r.cells[column].get();
}

int CCellGridStore::InsertRow(int row) {
  // A position at or past the end adds no row and still returns 0; rows there come into being when
  // SetCell writes to them.
  if (row >= 0 && row < RowCount()) m_rows.insert(m_rows.begin() + row, Row());
  return 0;
}

int CCellGridStore::InsertColumn(int column) {
  if (m_rows.empty() || column < 0) return 1;
  // Rows too short to reach the column are left alone, as their missing cells already read as
  // absent. The others get a null slot.
  for (Row& r : m_rows)
    if (column < static_cast<int>(r.cells.size())) r.cells.insert(r.cells.begin() + column, nullptr);
  return 0;
}

int CCellGridStore::DeleteRow(int row) {
  if (row >= 0 && row < RowCount()) m_rows.erase(m_rows.begin() + row);
  return 0;
}

int CCellGridStore::DeleteCell(int column, int row) {
  if (row < 0 || row >= RowCount()) return 1;
  Row& r = m_rows[row];
  if (column == -1) {
    if (!r.heading) return 1;
    r.heading.reset();
    return 0;
  }
  if (column < 0 || column >= static_cast<int>(r.cells.size())) return 1;
  // Later cells of this row move one column to the left; other rows are not touched.
  r.cells.erase(r.cells.begin() + column);
  return 0;
}

int CCellGridStore::DeleteColumn(int column) {
  if (m_rows.empty() || column < 0) return 1;
  for (Row& r : m_rows) {
    int size = static_cast<int>(r.cells.size());
    // In a row where the column is the last slot, only the record is released and the cell count
    // stays as it was. In longer rows the later cells move left.
    if (column == size - 1)
      r.cells[column].reset();
    else if (column < size)
      r.cells.erase(r.cells.begin() + column);
  }
  return 0;
}

int CCellGridStore::Clear() {
  m_rows.clear();
  m_lastFound = -1;
  return -1;
}

int CCellGridStore::GetCell(int column, int row, CCellGridCell* cell) {
  const CCellGridCell* record = Record(column, row);
  if (!record) return 1;
  // The record is merged into the caller's cell rather than assigned. With a null cell the call
  // only tells whether a record exists.
  if (cell) cell->Merge(*record);
  return 0;
}

int CCellGridStore::SetCell(int column, int row, const CCellGridCell* cell) {
  if (row < 0 || column < -1 || !cell) return 1;
  // Gaps are filled with empty rows and null slots: writing column 3, row 5 into an empty store
  // makes six rows, the last with four slots of which the first three are null.
  if (row >= RowCount()) m_rows.resize(static_cast<std::size_t>(row) + 1);
  Row& r = m_rows[row];
  // The slot's address is taken only after the vectors have grown, because resizing can move their
  // elements.
  std::unique_ptr<CCellGridCell>* slot;
  if (column == -1) {
    slot = &r.heading;
  } else {
    if (column >= static_cast<int>(r.cells.size())) r.cells.resize(static_cast<std::size_t>(column) + 1);
    slot = &r.cells[column];
  }
  if (!*slot) *slot = std::make_unique<CCellGridCell>();
  (*slot)->Copy(*cell);
  return 0;
}

int CCellGridStore::Find(int column, std::string_view text, int from, int* row) {
  for (int r = std::max(from, 0); r < RowCount(); ++r) {
    const CCellGridCell* record = Record(column, r);
    // The whole text has to match, apart from case; a part of it is not enough.
    if (record && plat::equalsIgnoreCase(record->text, text)) {
      m_lastFound = r;
      if (row) *row = r;
      return 0;
    }
  }
  return 1;
}

int CCellGridStore::FindFirst(int column, std::string_view text, int* row) {
  m_lastFound = -1;
  return Find(column, text, 0, row);
}

int CCellGridStore::FindNext(int column, std::string_view text, int* row) {
  // Continues after the last hit. After a failed FindFirst, a sort or a clear, m_lastFound is -1
  // and the search starts at row 0. A failed FindNext leaves the position unchanged.
  return Find(column, text, m_lastFound + 1, row);
}

int CCellGridStore::SortRows(const int* columns, int count) {
  if (m_rows.empty()) return 1;
  // Compares the row being placed with a row already placed, one sort column after the other.
  auto compare = [&](const Row& placing, const Row& placed) {
    for (int k = 0; k < count; ++k) {
      int c = columns[k];
      bool hasPlacing = c >= 0 && c < static_cast<int>(placing.cells.size());
      bool hasPlaced = c >= 0 && c < static_cast<int>(placed.cells.size());
      int order;
      if (hasPlacing && hasPlaced) {
        const CCellGridCell* a = placing.cells[c].get();
        const CCellGridCell* b = placed.cells[c].get();
        order = m_owner ? m_owner->OnCompareCells(a, b) : grid::Notifications::CompareCellTexts(a, b);
      } else if (hasPlaced) {
        // A row too short to have the sort column goes after the rows that have it. A null slot
        // within the row's length counts as present and reaches the comparison as a null pointer.
        order = 1;
      } else if (hasPlacing) {
        order = -1;
      } else {
        order = 0;
      }
      if (order != 0) return order;
    }
    return 0;
  };
  // A merge sort that takes a row of the later run first only when it compares less than the
  // row of the earlier run: each row lands before the first placed row it is less than, which is
  // the order an insertion sort of the row list gives, in n log n comparisons. It stays in bounds
  // whatever the owner's comparison answers.
  std::vector<Row> buffer(m_rows.size());
  const std::size_t n = m_rows.size();
  for (std::size_t width = 1; width < n; width *= 2) {
    for (std::size_t lo = 0; lo < n; lo += 2 * width) {
      // The bounds are cut to the row count, so a run without a partner is simply copied. With 5
      // rows and width 2, rows 0 to 3 are merged and row 4 is carried over.
      std::size_t mid = std::min(lo + width, n), hi = std::min(lo + 2 * width, n);
      std::size_t i = lo, j = mid, out = lo;
      while (i < mid && j < hi) {
        if (compare(m_rows[j], m_rows[i]) < 0)
          buffer[out++] = std::move(m_rows[j++]);
        else
          buffer[out++] = std::move(m_rows[i++]);
      }
      while (i < mid) buffer[out++] = std::move(m_rows[i++]);
      while (j < hi) buffer[out++] = std::move(m_rows[j++]);
    }
    // Each pass has moved every row into the buffer, so the swap makes it the complete list and
    // leaves the emptied rows as space for the next pass.
    m_rows.swap(buffer);
  }
  // The rows have changed places, so the remembered index no longer marks where the search
  // stopped.
  m_lastFound = -1;
  return 0;
}

int CCellGridStore::SortRowsBy(int column) { return SortRows(&column, 1); }

int CCellGridStore::CanAddRows(int, int, int*) { return -1; }

}  // namespace pw
