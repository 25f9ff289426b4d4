// Auto arrangement and output text.
#include "zarv10/ZarvLayout.h"

// Returns one rectangle per view, at the view's own index, by cutting strips off a working
// rectangle: outputs along the bottom, workspaces down the left, the other groups stacked in what
// remains. For a 1004 by 804 client area with one Output, one Workspace and one Gallery view, the
// output gets y 600 to 800 at full width, the workspace x 0 to 400 above it, and the gallery the
// remaining 600 by 600.
std::vector<plat::gui::Rect> ZarvAutoArrange(const std::vector<ZarvViewGroup>& views, int clientWidth,
                                             int clientHeight) {
  std::vector<plat::gui::Rect> placed(views.size());
  // The working rectangle: the client area less 4 pixels on the right and at the bottom.
  int left = 0, top = 0, right = clientWidth - 4, bottom = clientHeight - 4;
  auto count = [&](ZarvViewGroup group) {
    int n = 0;
    for (ZarvViewGroup g : views) n += g == group;
    return n;
  };
  const int outputs = count(ZarvViewGroup::Output);
  if (outputs > 0) {
    // The outputs share a quarter of the height whatever their number. The division rounds down,
    // so y starts from the bottom to keep the last one flush with the edge.
    const int c = (bottom - top) / (4 * outputs);
    int y = bottom - outputs * c;
    for (std::size_t i = 0; i < views.size(); ++i)
      if (views[i] == ZarvViewGroup::Output) {
        placed[i] = {left, y, right, y + c};
        y += c;
      }
    bottom -= outputs * c;
  }
  const int workspaces = count(ZarvViewGroup::Workspace);
  if (workspaces > 0) {
    const int w = 2 * (right - left) / (5 * workspaces);
    int x = left;
    for (std::size_t i = 0; i < views.size(); ++i)
      if (views[i] == ZarvViewGroup::Workspace) {
        placed[i] = {x, top, x + w, bottom};
        x += w;
      }
    left += workspaces * w;
  }
  const int rest = static_cast<int>(views.size()) - outputs - workspaces;
  if (rest > 0) {
    const int h = (bottom - top) / rest;
    int y = top;
    for (ZarvViewGroup group :
         {ZarvViewGroup::Gallery, ZarvViewGroup::FileSystem, ZarvViewGroup::Registry, ZarvViewGroup::Other})
      for (std::size_t i = 0; i < views.size(); ++i)
        if (views[i] == group) {
          placed[i] = {left, y, right, y + h};
          y += h;
        }
  }
  return placed;
}

void CZarvOutputText::Append(const std::string& text) {
  for (char c : text) {
    if (c == '\r' || static_cast<unsigned char>(c) == 0xFF) continue;
    if (c == '\n') {
      m_lines.emplace_back();
      continue;
    }
    // A text need not end in a newline: the next call goes on with the last line, so the list must
    // hold at least one.
    m_lines.back() += c;
  }
  while (m_lines.size() > m_maxLines) {
    m_lines.pop_front();
    ++m_dropped;
  }
}

void CZarvOutputText::Clear() {
  // One empty line, not none, because Append writes to the last line.
  m_lines.assign(1, std::string());
  m_dropped = 0;
}

std::string CZarvOutputText::Text() const {
  std::string all;
  for (std::size_t i = 0; i < m_lines.size(); ++i) {
    if (i) all += '\n';
    all += m_lines[i];
  }
  return all;
}

std::size_t CZarvOutputText::TakeDropped() {
  const std::size_t n = m_dropped;
  m_dropped = 0;
  return n;
}
