/*
 * Checks the arithmetic that turns sizes into positions, from a single axis up to the whole grid.
 * An axis holds the sizes of columns or rows and answers spans, how many items fit and which item
 * lies under an offset. The layout tests use such sizes to decide on scroll bars, sections and the
 * last possible scroll position. The hit tests go both ways between points and cells, counting
 * from the current top row and left column.
 */
#include <gtest/gtest.h>

#include "GridHarness.h"
#include "cellgrid/Geometry.h"

namespace {

using namespace gridtest;

// Sizes 10, 20, 0, 30, 40 (individual) and the same axis uniform at 20.
Axis Individual() {
  // 25 is the default size, used for items that get none of their own or lie past the count.
  Axis a(25);
  a.SetCount(5);
  const int sizes[] = {10, 20, 0, 30, 40};
  for (int i = 0; i < 5; ++i) a.SetSize(i, sizes[i]);
  return a;
}

Axis Uniform() {
  Axis a(20);
  a.SetUniform(true);
  a.SetCount(5);
  return a;
}

// Running sums of the sizes are 10, 30, 30, 60 and 100. An item of size 0 takes no space but still
// counts as one that fits: going back from item 3 within 55, 30 + 0 + 20 = 50 makes three items,
// and the 10 of item 0 would go over.
TEST(GridAxis, SpansFitsAndIndices) {
  struct Case {
    const char* name;
    bool uniform;
    // 64 bits wide so that one signature serves both spans and indices.
    std::function<std::int64_t(const Axis&)> ask;
    std::int64_t answer;
  };
  const Case cases[] = {
      {"span of all", false, [](auto& a) { return a.Span(0, 5); }, 100},
      {"span from the middle", false, [](auto& a) { return a.Span(1, 4); }, 50},
      {"span backwards is negative", false, [](auto& a) { return a.Span(4, 1); }, -50},
      {"items past the count have the default size", false, [](auto& a) { return a.Span(3, 7); }, 120},
      {"uniform span", true, [](auto& a) { return a.Span(1, 4); }, 60},
      {"last first item: 40 + 30 + 0 fit into 70", false, [](auto& a) { return a.LastFirst(70); }, 2},
      {"last first item: 40 fits into 69, not 30 more", false, [](auto& a) { return a.LastFirst(69); }, 4},
      {"last first item when even the last does not fit", false, [](auto& a) { return a.LastFirst(39); }, 4},
      {"last first item when everything fits", false, [](auto& a) { return a.LastFirst(1000); }, 0},
      {"uniform last first item", true, [](auto& a) { return a.LastFirst(45); }, 3},
      {"uniform, nothing fits", true, [](auto& a) { return a.LastFirst(10); }, 4},
      {"fit forward from 1: 20, 0, 30", false, [](auto& a) { return a.FitForward(1, 55, 100); }, 3},
      {"fit forward runs past the count at the default size", false, [](auto& a) { return a.FitForward(4, 90, 100); }, 3},
      {"fit forward stops at the limit", false, [](auto& a) { return a.FitForward(0, 1000, 2); }, 2},
      {"fit backward from 3: 30, 0, 20", false, [](auto& a) { return a.FitBackward(3, 55); }, 3},
      {"fit backward stops at item 0", false, [](auto& a) { return a.FitBackward(1, 1000); }, 2},
      {"index under an offset", false, [](auto& a) { return a.IndexAt(0, 35); }, 3},
      {"a zero-sized item is never under an offset", false, [](auto& a) { return a.IndexAt(0, 30); }, 3},
      {"index counted from a later first item", false, [](auto& a) { return a.IndexAt(3, 31); }, 4},
      {"past the last item", false, [](auto& a) { return a.IndexAt(0, 100); }, -1},
      {"uniform index", true, [](auto& a) { return a.IndexAt(1, 45); }, 3},
      {"uniform past the last item", true, [](auto& a) { return a.IndexAt(1, 80); }, -1},
  };
  for (const Case& c : cases) {
    // Both kinds of axis have five items, and the uniform one also sums to 100, so a case shows
    // the difference in the method and not in the total.
    Axis a = c.uniform ? Uniform() : Individual();
    EXPECT_EQ(c.ask(a), c.answer) << c.name;
  }
  Axis a = Individual();
  // Starts at -1, which is no valid answer here, so the check shows that IndexAt wrote it.
  std::int64_t start = -1;
  ASSERT_EQ(a.IndexAt(1, 25, &start), 3);
  EXPECT_EQ(start, 20) << "item 3 starts after 20 + 0 pixels counted from item 1";
}

TEST(GridAxis, CountsKeepSizesAndUniformSizesDropTheTable) {
  Axis a = Individual();
  a.SetCount(7);
  EXPECT_EQ(a.Size(3), 30);
  EXPECT_EQ(a.Size(6), 25) << "new items get the default size";
  a.SetUniform(true);
  // The individual 30 is gone and the default 25 applies.
  EXPECT_EQ(a.Size(3), 25);
  a.SetSize(0, 12);
  EXPECT_EQ(a.Size(5), 12) << "with uniform sizes one size is every size";
  // The old table does not come back: each item keeps the uniform 12 until it is given its own
  // size.
  a.SetUniform(false);
  EXPECT_EQ(a.Size(5), 12);
  // Negative sizes are raised to 0, so sums along the axis cannot run backwards.
  a.SetSize(5, -3);
  EXPECT_EQ(a.Size(5), 0);
}

// A bar takes 16 pixels from the area, and that can make the other direction overflow, so the two
// have to be settled together. For 2 columns and 15 rows: 200 exceeds the width of 190, the
// horizontal bar cuts the height from 300 to 284, and the 300 pixels of rows no longer fit.
TEST(GridLayout, SectionsAndScrollBarsFollowTheContent) {
  struct Case {
    const char* name;
    int columns, rows;
    Size client;
    bool vBar, hBar;
    Rect area;
  };
  const Case cases[] = {
      {"everything fits: no bars", 1, 5, {240, 320}, false, false, {50, 20, 240, 320}},
      {"rows overflow: a vertical bar", 1, 100, {240, 320}, true, false, {50, 20, 224, 320}},
      {"columns overflow: a horizontal bar", 5, 5, {240, 320}, false, true, {50, 20, 240, 304}},
      {"both", 10, 100, {240, 320}, true, true, {50, 20, 224, 304}},
      // 15 rows fill 300 pixels exactly, but the horizontal bar the 2 columns need takes 16.
      {"one bar brings the other", 2, 15, {240, 320}, true, true, {50, 20, 224, 304}},
  };
  for (const Case& c : cases) {
    Grid g(c.columns, c.rows, c.client);
    const Layout& l = g.control.GetLayout();
    EXPECT_EQ(l.vScrollShown, c.vBar) << c.name;
    EXPECT_EQ(l.hScrollShown, c.hBar) << c.name;
    EXPECT_EQ(l.area, c.area) << c.name;
    EXPECT_EQ(l.vScroll.IsEmpty(), !c.vBar) << c.name;
    EXPECT_EQ(l.hScroll.IsEmpty(), !c.hBar) << c.name;
    if (c.vBar) {
      EXPECT_EQ(l.vScroll.right, c.client.width) << c.name;
    }
  }
  Grid g(10, 100);
  // A reference to the grid's current layout, which is why the tab bar width set further down
  // shows up in it without asking again.
  const Layout& l = g.control.GetLayout();
  EXPECT_EQ(l.corner, (Rect{0, 0, 50, 20}));
  EXPECT_EQ(l.columnHeading, (Rect{50, 0, 224, 20}));
  EXPECT_EQ(l.rowHeading, (Rect{0, 20, 50, 304}));
  EXPECT_EQ(l.vScroll, (Rect{224, 0, 240, 304}));
  EXPECT_EQ(l.hScroll, (Rect{0, 304, 224, 320}));
  // The tab bar takes its 90 pixels from the left end of the strip that holds the horizontal bar,
  // so the bar starts at 90 and the cell area is untouched.
  g.control.SetTabBarWidth(90);
  EXPECT_EQ(l.tabBar, (Rect{0, 304, 90, 320}));
  EXPECT_EQ(l.hScroll, (Rect{90, 304, 224, 320}));
  EXPECT_EQ(g.control.GetTabBar().GetSize(), (Size{90, 16}));
}

TEST(GridLayout, LastPossibleTopRowAndLeftColumn) {
  Grid g(10, 100);
  // 284 pixels show 14 whole rows of 20; 174 pixels one whole column of 100.
  EXPECT_EQ(g.control.GetLastTopRow(), 86);
  EXPECT_EQ(g.control.GetLastLeftColumn(), 9);
  g.control.SetTopRow(86);
  // The view stood at the last possible top row, 86, which no longer exists with 50 rows. 50 - 14
  // = 36 is the new limit.
  g.control.SetRowCount(50);
  EXPECT_EQ(g.control.GetLastTopRow(), 36);
  EXPECT_EQ(g.control.GetTopRow(), 36) << "the top row comes down with the last possible one";
  // 200 + 4 * 20 = 280 fits into 284 and a fifth row of 20 would not, so rows 45 to 49 make the
  // last view.
  g.control.SetRowHeight(49, 200);
  EXPECT_EQ(g.control.GetLastTopRow(), 45) << "the tall last row and four more fill 284 pixels";
}

TEST(GridHitTest, CellsUnderPoints) {
  struct Case {
    const char* name;
    Point point;
    int result, column, row;
    Rect rect;
  };
  // Columns 100, 0, 40, 100...; the grid scrolled to row 2 and column 0.
  const Case cases[] = {
      {"first visible cell", {5, 5}, 0, 0, 2, {0, 0, 100, 20}},
      {"second row", {99, 20}, 0, 0, 3, {0, 20, 100, 40}},
      {"a column of width 0 is skipped", {100, 10}, 0, 2, 2, {100, 0, 140, 20}},
      {"last visible column", {173, 283}, 0, 3, 16, {140, 280, 240, 300}},
      {"left of the area", {-1, 5}, 1, -1, -1, {}},
      {"right of the area", {174, 5}, 1, -1, -1, {}},
      {"below the area", {5, 284}, 1, -1, -1, {}},
  };
  for (const Case& c : cases) {
    Grid g(10, 100);
    g.control.SetColumnWidth(1, 0);
    g.control.SetColumnWidth(2, 40);
    g.control.SetTopRow(2);
    // Set to 9 so that the -1 expected for a miss has to be written by the call.
    int column = 9, row = 9;
    Rect rect;
    // The right and bottom edges do not belong to the area, so 174 and 284 miss while 173 and 283
    // hit. The rectangle of a hit is not cut to the area: column 3 reaches 240 although the area
    // ends at 174.
    EXPECT_EQ(g.control.CellAtPoint(c.point, &column, &row, &rect), c.result) << c.name;
    EXPECT_EQ(column, c.column) << c.name;
    EXPECT_EQ(row, c.row) << c.name;
    if (c.result == 0) {
      EXPECT_EQ(rect, c.rect) << c.name;
    }
  }
  Grid few(1, 3);
  int column, row;
  EXPECT_EQ(few.control.CellAtPoint({5, 70}, &column, &row, nullptr), 1) << "below the last row";
  EXPECT_EQ(row, -1);
  EXPECT_EQ(few.control.CellAtPoint({150, 5}, &column, &row, nullptr), 1) << "right of the last column";
  Grid none(0, 0);
  EXPECT_EQ(none.control.CellAtPoint({5, 5}, &column, &row, nullptr), 1) << "no cells";

  // Cell rectangles count from the top row and left column, also for cells out of view.
  Grid g(10, 100);
  g.control.SetTopRow(5);
  Rect r;
  ASSERT_EQ(g.control.CellRect(1, 4, &r), 0);
  // Row 4 is one row above top row 5, so its y runs from -20 to 0. A position past the last column
  // or row gives 1 instead.
  EXPECT_EQ(r, (Rect{100, -20, 200, 0}));
  EXPECT_EQ(g.control.CellRect(10, 0, &r), 1);
  EXPECT_EQ(g.control.CellRect(0, 100, &r), 1);
}

TEST(GridHitTest, JoinedBlocksAnswerTheirOrigin) {
  Grid g(10, 100);
  // Cells (1,1) .. (2,3) form a block with its origin at (1,1).
  g.owner.fetch = [](int c, int r, CCellGridCell* cell) {
    if (c < 1 || c > 2 || r < 1 || r > 3) return;
    cell->joined = 1;
    cell->joinOrigin = c == 1 && r == 1;
    cell->joinColumn = cell->joinOrigin ? 2 : 1;
    cell->joinRow = cell->joinOrigin ? 3 : 1;
  };
  g.control.SetColumnWidth(1, 30);
  g.control.SetColumnWidth(2, 30);
  int column, row;
  Rect rect;
  // The point is in cell 2,3, at the far corner of the block. The answer is the origin and the
  // rectangle of the whole block: x from 100 to 100 + 30 + 30, y from 20 to 20 + 3 * 20.
  ASSERT_EQ(g.control.CellAtPoint({150, 65}, &column, &row, &rect), 0);
  EXPECT_EQ(column, 1);
  EXPECT_EQ(row, 1);
  EXPECT_EQ(rect, (Rect{100, 20, 160, 80}));
  ASSERT_EQ(g.control.CellRect(2, 2, &rect), 0);
  EXPECT_EQ(rect, (Rect{100, 20, 160, 80}));
}

}  // namespace
