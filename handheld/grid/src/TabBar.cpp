/*
 * Lays out, scrolls, hit-tests and draws a strip of tabs that begins to the right of an embedded
 * scroll bar. A strip position counts from the first tab; a bar position is that plus
 * m_scrollBarWidth minus m_offset. Changes to the tabs or the size go through SetSize, which works
 * out the scroll limits again and pulls the offset back inside them. Drawing and hit-testing both
 * start from TabLeft, so they follow the same offset.
 */
#include "cellgrid/TabBar.h"

#include <algorithm>

namespace pw::grid {

namespace {
constexpr int kStep = 5;             // pixels per line of the embedded bar
constexpr int kSpaceBefore = 5;      // kept left of a tab scrolled into view
constexpr int kSpaceAfter = 15;      // and right of it
constexpr Colour kSplitterDark = Rgb(100, 100, 100);
}  // namespace

int TabBar::AddTab(std::string_view name, int id, int width) {
  if (Count() >= kMaxTabs) return -1;
  m_tabs.push_back({std::string(name), id, std::max(width, 0)});
  // The first tab added becomes the selected one, so a bar that has tabs also has a selection.
  if (m_selected < 0) m_selected = 0;
  SetSize(m_size);
  return Count() - 1;
}

void TabBar::RemoveAllTabs() {
  m_tabs.clear();
  m_selected = -1;
  SetSize(m_size);
}

void TabBar::SetSize(Size size) {
  m_size = size;
  int widths = 0;
  for (const Tab& t : m_tabs) widths += t.width;
  m_overflow = widths + m_scrollBarWidth - size.width + kStep;
  m_largestOffset = m_overflow > 0 ? m_overflow + 10 : 0;
  ClampOffset();
}

ScrollRange TabBar::ScrollBarRange() const {
  if (m_overflow <= 0) return {0, 0, 0, 0};
  return {0, m_overflow / kStep + 10, 0, m_offset / kStep};
}

void TabBar::ClampOffset() { m_offset = std::clamp(m_offset, 0, m_largestOffset); }

void TabBar::ScrollStrip(int direction) {
  m_offset += direction < 0 ? -kStep : kStep;
  ClampOffset();
}

int TabBar::TabLeft(int index) const {
  int x = m_scrollBarWidth - m_offset;
  // A tab takes 2 pixels more than its width; an index past the end gives the right end of the
  // strip.
  for (int i = 0; i < index && i < Count(); ++i) x += m_tabs[i].width + 2;
  return x;
}

std::vector<Point> TabBar::TabShape(int index) const {
  int left = TabLeft(index), right = left + m_tabs[index].width;
  int top = 0, bottom = m_size.height - 1;
  return {{left, top}, {left + 7, bottom}, {right + 2, bottom}, {right + 9, top}};
}

int TabBar::TabAt(int x) const {
  if (x < m_scrollBarWidth) return -1;
  for (int i = 0; i < Count(); ++i) {
    int left = TabLeft(i);
    if (x >= left && x < left + m_tabs[i].width + 2) return i;
  }
  return -1;
}

bool TabBar::Select(int index) {
  if (index < 0 || index >= Count()) return false;
  m_selected = index;
  // The strip moves so that the tab shows with some room on both sides.
  int stripLeft = TabLeft(index) - m_scrollBarWidth + m_offset;
  int stripRight = stripLeft + m_tabs[index].width + 2;
  int visible = m_size.width - m_scrollBarWidth;
  // With 140 pixels visible, offset 0 and a tab at 150 to 202, the second case gives 202 + 15 -
  // 140 = 77. For the first tab the first case gives -5, which ClampOffset turns into 0.
  if (stripLeft - m_offset < kSpaceBefore)
    m_offset = stripLeft - kSpaceBefore;
  else if (stripRight - m_offset + kSpaceAfter > visible)
    m_offset = stripRight + kSpaceAfter - visible;
  ClampOffset();
  return true;
}

void TabBar::Paint(Canvas& canvas, const Palette& palette) const {
  canvas.FillRect({0, 0, m_size.width, m_size.height}, palette.buttonFace);
  canvas.SelectFont(m_font);
  auto drawTab = [&](int i) {
    bool selected = i == m_selected;
    std::vector<Point> shape = TabShape(i);
    canvas.Polygon(shape, selected ? kWhite : palette.buttonFace, kBlack);
    int left = shape[0].x;
    Rect clip{left + 7, 1, left + m_tabs[i].width + 2, m_size.height - 1};
    canvas.Text(left + 10, 1, m_tabs[i].name, kBlack, clip, kNoColour);
    // The selected tab joins the grid above it.
    if (selected) canvas.Line(shape[0], {shape[3].x, 0}, kWhite);
  };
  for (int i = 0; i < Count(); ++i)
    if (i != m_selected) drawTab(i);
  // A shape's top is 7 pixels wider than the step to the next tab, so neighbours overlap; the
  // selected tab is drawn last to lie over both.
  if (m_selected >= 0 && m_selected < Count()) drawTab(m_selected);
  const Colour splitter[] = {kSplitterDark, palette.buttonFace, kWhite, kBlack};
  for (int k = 0; k < 4; ++k) {
    int x = m_size.width - 1 - k;
    canvas.FillRect({x, 0, x + 1, m_size.height}, splitter[k]);
  }
}

}  // namespace pw::grid
