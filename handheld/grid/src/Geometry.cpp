/*
 * Keeps the sizes of the items along one axis of a grid and answers questions of distance over
 * them. An axis is either uniform, where one default size stands for each item and answers come
 * from a division, or it holds a vector with a size per item and walks it. SetCount and SetUniform
 * keep that vector as long as the count, and the walks rely on this when they index it directly.
 */
#include "cellgrid/Geometry.h"

#include <algorithm>

namespace pw::grid {

void Axis::SetCount(int count) {
  if (count < 0) count = 0;
  m_count = count;
  if (!m_uniform) m_sizes.resize(static_cast<std::size_t>(count), m_default);
}

void Axis::SetUniform(bool uniform) {
  m_uniform = uniform;
  if (uniform) {
    m_sizes.clear();
    m_sizes.shrink_to_fit();
  } else {
    // On an axis that already has sizes of its own, this puts them back to the default.
    m_sizes.assign(static_cast<std::size_t>(m_count), m_default);
  }
}

int Axis::Size(int index) const {
  if (m_uniform || index < 0 || index >= m_count) return m_default;
  return m_sizes[index];
}

void Axis::SetSize(int index, int size) {
  if (size < 0) size = 0;
  if (m_uniform) {
    m_default = size;
  } else if (index >= 0 && index < m_count) {
    m_sizes[index] = size;
  }
}

std::int64_t Axis::Span(int first, int end) const {
  // A reversed span is negative: with a uniform size of 20, Span(5, 2) is -60.
  if (end < first) return -Span(end, first);
  if (m_uniform) return static_cast<std::int64_t>(end - first) * m_default;
  // Items before 0 and from the count on have the default size.
  std::int64_t sum = 0;
  int beforeZero = std::min(end, 0);
  if (first < beforeZero) sum += static_cast<std::int64_t>(beforeZero - first) * m_default;
  for (int i = std::max(first, 0), last = std::min(end, m_count); i < last; ++i) sum += m_sizes[i];
  int pastCount = std::max(first, m_count);
  if (pastCount < end) sum += static_cast<std::int64_t>(end - pastCount) * m_default;
  return sum;
}

int Axis::LastFirst(std::int64_t extent) const {
  if (m_count == 0) return 0;
  if (m_uniform) {
    if (m_default == 0) return 0;
    std::int64_t fit = extent / m_default;
    if (fit <= 0) return m_count - 1;
    // With extent 100, size 30 and 10 items, fit is 3 and the answer is 7, so that items 7 to 9
    // close the view.
    return static_cast<int>(std::max<std::int64_t>(0, m_count - fit));
  }
  std::int64_t sum = 0;
  int first = m_count;
  while (first > 0 && sum + m_sizes[first - 1] <= extent) sum += m_sizes[--first];
  // If even the last item is larger than the extent, first is still m_count here and the last
  // index is given instead.
  return std::min(first, m_count - 1);
}

int Axis::FitForward(int from, std::int64_t extent, int limit) const {
  if (m_uniform && m_default > 0) {
    return static_cast<int>(std::clamp<std::int64_t>(extent / m_default, 0, std::max(limit, 0)));
  }
  std::int64_t sum = 0;
  int n = 0;
  while (n < limit) {
    int size = Size(from + n);
    if (sum + size > extent) break;
    sum += size;
    ++n;
  }
  return n;
}

int Axis::FitBackward(int from, std::int64_t extent) const {
  if (from < 0) return 0;
  if (m_uniform && m_default > 0) {
    return static_cast<int>(std::clamp<std::int64_t>(extent / m_default, 0, static_cast<std::int64_t>(from) + 1));
  }
  std::int64_t sum = 0;
  int n = 0;
  for (int i = from; i >= 0; --i) {
    int size = Size(i);
    if (sum + size > extent) break;
    sum += size;
    ++n;
  }
  return n;
}

int Axis::IndexAt(int first, std::int64_t offset, std::int64_t* start) const {
  if (offset < 0 || first < 0 || first >= m_count) return -1;
  if (m_uniform) {
    if (m_default <= 0) return -1;
    std::int64_t index = first + offset / m_default;
    if (index >= m_count) return -1;
    if (start) *start = (index - first) * m_default;
    return static_cast<int>(index);
  }
  std::int64_t position = 0;
  for (int i = first; i < m_count; ++i) {
    int size = m_sizes[i];
    // The offset is never below position at this point, so an item of size 0 can't be hit.
    if (offset < position + size) {
      if (start) *start = position;
      return i;
    }
    position += size;
  }
  return -1;
}

}  // namespace pw::grid
