// Sizes along one axis of the grid (column widths or row heights) and the pixel arithmetic over
// them: spans, what fits into an extent, which index lies under an offset.
//
// The control keeps one Axis for the columns and one for the rows; the widget reads sizes through
// the control (ColumnWidth, RowHeight, CellRect, CellAtPoint) and never keeps its own.
#pragma once

#include <cstdint>
#include <vector>

namespace pw::grid {

class Axis {
 public:
  explicit Axis(int defaultSize) : m_default(defaultSize) {}

  int Count() const { return m_count; }
  // Kept items keep their sizes; new ones get the default size.
  void SetCount(int count);
  // Uniform: one size for every item (the default size) and no table.
  bool Uniform() const { return m_uniform; }
  void SetUniform(bool uniform);
  int DefaultSize() const { return m_default; }
  void SetDefaultSize(int size) { m_default = size < 0 ? 0 : size; }
  // Below 0 or at the count and beyond: the default size.
  int Size(int index) const;
  // With uniform sizes this sets the one size of all.
  void SetSize(int index, int size);

  // Sum of the sizes of items first .. end - 1 (items beyond the count at the default size);
  // negative when end < first.
  std::int64_t Span(int first, int end) const;
  // The smallest first index from which the items up to the last fit entirely into the extent;
  // the last index when not even it fits; 0 with no items.
  int LastFirst(std::int64_t extent) const;
  // How many items from `from` onwards fit entirely into the extent (past the count at the
  // default size, at most `limit` items).
  int FitForward(int from, std::int64_t extent, int limit) const;
  // How many items from `from` down to 0 fit entirely into the extent.
  int FitBackward(int from, std::int64_t extent) const;
  // The item under the offset counted in pixels from the start of item `first`, with the offset
  // at which it starts; -1 past the last item.
  int IndexAt(int first, std::int64_t offset, std::int64_t* start = nullptr) const;

 private:
  int m_count = 0;
  int m_default;
  bool m_uniform = false;
  std::vector<int> m_sizes;
};

}  // namespace pw::grid
