// The sheet-tab bar at the bottom left of the grid: up to 32 named tabs drawn as trapezoids,
// an embedded scroll bar at its left that moves the strip, and a splitter at its right edge that
// the user drags to give the bar more or less of the bottom edge.
//
// The control owns one TabBar and routes the bar's stylus input to it (Control::TabBar* calls);
// the widget paints it with Paint, places the embedded scroll bar (ScrollBarWidth() wide, at the
// bar's left) with ScrollBarRange(), and sends its line actions to Control::TabBarScroll.
// Tab widths are given by whoever adds the tabs, so that nothing depends on text widths.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "cellgrid/Canvas.h"
#include "cellgrid/ScrollBars.h"
#include "cellgrid/Types.h"

namespace pw::grid {

class TabBar {
 public:
  static constexpr int kMaxTabs = 32;
  struct Tab {
    std::string name;
    int id = 0;
    int width = 0;
  };

  // The index of the new tab, or -1 when the bar is full.
  int AddTab(std::string_view name, int id, int width);
  void RemoveAllTabs();
  int Count() const { return static_cast<int>(m_tabs.size()); }
  const Tab& GetTab(int index) const { return m_tabs[index]; }
  int GetSelected() const { return m_selected; }
  // Selects and scrolls the tab into view (no notification); false for an index out of range.
  bool Select(int index);

  void SetFont(Handle font) { m_font = font; }
  Handle GetFont() const { return m_font; }
  // The embedded scroll bar's width: three arrow widths less one.
  void SetArrowWidth(int arrowWidth) { m_scrollBarWidth = std::max(0, 3 * arrowWidth - 1); }
  int ScrollBarWidth() const { return m_scrollBarWidth; }
  // The bar's own size; the strip's scroll range follows from it.
  void SetSize(Size size);
  Size GetSize() const { return m_size; }

  int Offset() const { return m_offset; }
  int LargestOffset() const { return m_largestOffset; }
  // The embedded bar: one position per 5 pixels of the strip.
  ScrollRange ScrollBarRange() const;
  // Line left (-1) or right (+1): 5 pixels within 0 .. the largest offset.
  void ScrollStrip(int direction);

  // The left edge of a tab in bar coordinates, and its outline.
  int TabLeft(int index) const;
  std::vector<Point> TabShape(int index) const;
  // The tab a tap at x selects (between its left edge and its right edge + 2), or -1.
  int TabAt(int x) const;
  // Whether x lies on the splitter at the bar's right edge.
  bool OnSplitter(int x) const { return x >= m_size.width - 10 && x < m_size.width + 10; }

  void Paint(Canvas& canvas, const Palette& palette) const;

 private:
  void ClampOffset();
  std::vector<Tab> m_tabs;
  int m_selected = -1;
  Handle m_font = 0;
  int m_scrollBarWidth = 47;
  Size m_size;
  int m_offset = 0;
  int m_largestOffset = 0;
  int m_overflow = 0;
};

}  // namespace pw::grid
