/*
 * Drives a grid control with stylus events and checks the outcome through a view and an owner that
 * record what they are told. A heading drag has a fixed order: a move with the stylus up arms a
 * boundary, a press takes hold of it, moves with the stylus down resize, and the release reports
 * the final size. The cell area takes the same press, move and release path for timed scrolling
 * and range selection. Points count from the top left of the section they are sent to. Within a
 * test, later steps build on the sizes and scroll position left by earlier ones.
 */
#include <gtest/gtest.h>

#include "GridHarness.h"

namespace {

using namespace gridtest;

TEST(GridDrags, ColumnBoundariesAreDraggedToNewWidths) {
  Grid g;
  // Hovering 5 pixels left of column 0's right edge arms a resize of column 0.
  g.control.ColumnHeadingMove({95, 10}, false);
  // An assertion that ends the test, because a press on an unarmed heading counts as a tap and the
  // drag checks below would mean nothing.
  ASSERT_TRUE(g.control.ColumnHeadingArmed());
  g.control.ColumnHeadingPress({95, 10}, 0);
  EXPECT_TRUE(g.view.captured);
  g.view.Reset();
  // The width grows by the distance from the press, 100 + (130 - 95) = 135, so the 5 pixels
  // between the stylus and the edge are kept.
  g.control.ColumnHeadingMove({130, 10}, true);
  EXPECT_EQ(g.control.GetColumnWidth(0), 135);
  EXPECT_EQ(g.owner.calls.back(), "OnColumnResizing(0,135)");
  EXPECT_FALSE(g.view.invalidated.empty()) << "resize mode 2 repaints the area while dragging";
  g.control.ColumnHeadingRelease({130, 10});
  EXPECT_EQ(g.owner.calls.back(), "OnColumnResized(0,135)");
  EXPECT_FALSE(g.view.captured);
  EXPECT_FALSE(g.control.ColumnHeadingArmed());

  // Left of the column's start the width is 0; the column no longer shows, and its boundary
  // (now at its left edge) picks it again.
  g.control.ColumnHeadingMove({134, 10}, false);
  g.control.ColumnHeadingPress({134, 10}, 0);
  // 135 + (-20 - 134) would be -19; the width stops at 0.
  g.control.ColumnHeadingMove({-20, 10}, true);
  g.control.ColumnHeadingRelease({-20, 10});
  EXPECT_EQ(g.control.GetColumnWidth(0), 0);
  int column, row;
  g.control.CellAtPoint({5, 5}, &column, &row, nullptr);
  EXPECT_EQ(column, 1);
  // Column 0 now ends at x = 0, so 3 is near its boundary even though column 1 lies under the
  // stylus. The drag then gives 0 + (60 - 3) = 57.
  g.control.ColumnHeadingMove({3, 10}, false);
  g.control.ColumnHeadingPress({3, 10}, 0);
  g.control.ColumnHeadingMove({60, 10}, true);
  g.control.ColumnHeadingRelease({60, 10});
  EXPECT_EQ(g.control.GetColumnWidth(0), 57);
}

TEST(GridDrags, HiddenColumnsArePulledOpenAndOwnersHaveTheLastWord) {
  Grid g;
  g.control.SetColumnWidth(1, 0);
  g.control.SetColumnWidth(2, 1);
  // Column 0 ends where the two narrow columns do; the last of them is the one pulled open.
  g.control.ColumnHeadingMove({101, 10}, false);
  g.control.ColumnHeadingPress({101, 10}, 0);
  // The hook may rewrite the width through the pointer. It does so when done is set, so the drag
  // below still shows the width the stylus asks for and the release shows the owner's.
  g.owner.resizeColumn = [](int, int done, int* width) {
    if (done) *width = 40;
  };
  // Column 2 starts at 1 pixel and gains 150 - 101 = 49, which makes 50.
  g.control.ColumnHeadingMove({150, 10}, true);
  EXPECT_EQ(g.control.GetColumnWidth(2), 50);
  g.control.ColumnHeadingRelease({150, 10});
  EXPECT_EQ(g.control.GetColumnWidth(2), 40) << "the owner changed the final width";
  EXPECT_EQ(g.control.GetColumnWidth(1), 0);

  g.owner.allowResize = false;
  // Column 0 is still 100 wide, so 95 is a point that would arm it. The two refusals therefore
  // come from the owner and from the mode, each tried with the other one permitting.
  g.control.ColumnHeadingMove({95, 10}, false);
  EXPECT_FALSE(g.control.ColumnHeadingArmed()) << "refused by the owner";
  g.owner.allowResize = true;
  g.control.SetHeadingResizeMode(kResizeNever);
  g.control.ColumnHeadingMove({95, 10}, false);
  EXPECT_FALSE(g.control.ColumnHeadingArmed()) << "resizing is off";

  // Away from a boundary a press and release are a tap on the column heading.
  g.owner.Clear();
  g.control.ColumnHeadingPress({50, 10}, 0);
  g.control.ColumnHeadingRelease({50, 10});
  g.control.ColumnHeadingDoubleClick({50, 10});
  // The last argument tells the press (1) from the release (0). The whole list is compared, so a
  // stray extra call fails the test as well.
  EXPECT_EQ(g.owner.calls, (std::vector<std::string>{"OnColumnHeadingClicked(0,1)", "OnColumnHeadingClicked(0,0)",
                                                     "OnColumnHeadingDoubleClicked(0)"}));
  // The single column ends at 100, which leaves bare heading under x = 150. The press is still
  // reported there, with -1 for the column.
  Grid few(1, 5);
  few.control.ColumnHeadingPress({150, 10}, 0);
  EXPECT_EQ(few.owner.calls.back(), "OnColumnHeadingClicked(-1,1)") << "right of the last column";
}

TEST(GridDrags, RowBoundariesWithIndividualAndUniformHeights) {
  Grid g;
  // Row 0 ends at 20, so this point lies 2 pixels inside row 1. The boundary still belongs to the
  // row above it, and the drag gives that row 20 + (37 - 22) = 35.
  g.control.RowHeadingMove({20, 22}, false);
  ASSERT_TRUE(g.control.RowHeadingArmed());
  g.control.RowHeadingPress({20, 22}, 0);
  g.control.RowHeadingMove({20, 37}, true);
  g.control.RowHeadingRelease({20, 37});
  EXPECT_EQ(g.control.GetRowHeight(0), 35);
  EXPECT_EQ(g.control.GetRowHeight(1), 20);
  EXPECT_EQ(g.owner.calls.back(), "OnRowResized(0,35)");

  // With one height for all rows the drag sets that height: the stylus y over the rows above it.
  g.control.SetUniformRowHeight(1);
  g.control.RowHeadingMove({20, 41}, false);  // the bottom of row 1
  g.control.RowHeadingPress({20, 41}, 0);
  // Rows 0 and 1 lie above the dragged boundary, so the height is 90 / 2 = 45. Row 57 is asked to
  // show that rows far from the drag follow.
  g.control.RowHeadingMove({20, 90}, true);
  EXPECT_EQ(g.control.GetRowHeight(57), 45);
  // 2 / 2 would be 1, so the lower limit decides.
  g.control.RowHeadingMove({20, 2}, true);
  EXPECT_EQ(g.control.GetRowHeight(0), 4) << "never below 4 pixels";
  g.control.RowHeadingRelease({20, 2});
  // 284 / 4 = 71 rows fit, which makes row 29 the last top row: the scroll limit has followed the
  // new height.
  EXPECT_EQ(g.control.GetLastTopRow(), 100 - 284 / 4);

  // The view scrolled past the dragged row while the stylus is held: no division by nothing.
  g.control.RowHeadingMove({20, 8}, false);
  g.control.RowHeadingPress({20, 8}, 0);
  g.control.SetTopRow(1);
  // The scroll after the press changed the number of rows the stylus y is divided by. The divisor
  // comes out as 1 here, so y = 30 becomes the height.
  g.control.RowHeadingMove({20, 30}, true);
  EXPECT_EQ(g.control.GetRowHeight(0), 30);
  g.control.RowHeadingRelease({20, 30});
  g.control.SetTopRow(0);

  g.owner.allowResize = false;
  g.control.RowHeadingMove({20, 28}, false);
  EXPECT_FALSE(g.control.RowHeadingArmed());
  g.owner.Clear();
  // Rows are 30 high by now, so y = 70 is in row 2 (60 to 90) and well away from its boundaries.
  g.control.RowHeadingPress({20, 70}, 0);
  g.control.RowHeadingRelease({20, 70});
  EXPECT_EQ(g.owner.calls, (std::vector<std::string>{"OnRowHeadingClicked(2,1)", "OnRowHeadingClicked(2,0)"}));
}

TEST(GridDrags, TheCornerResizesTheHeadings) {
  Grid g;
  // The corner is 50 x 20: this point is 5 pixels from the bottom edge but 25 from the right one,
  // so the bottom edge alone is taken.
  g.control.CornerMove({25, 15}, false);
  ASSERT_TRUE(g.control.CornerArmed());
  g.control.CornerPress({25, 15}, 0);
  // The edge goes to the stylus position itself, y = 40. Adding the distance as a column drag does
  // would give 20 + 25 = 45.
  g.control.CornerMove({70, 40}, true);
  EXPECT_EQ(g.control.GetColumnHeadingHeight(), 40);
  EXPECT_EQ(g.control.GetRowHeadingWidth(), 50) << "only the edge that was near changes";
  // Checked before the release, because the layout has to follow while the drag is still going on.
  EXPECT_EQ(g.control.GetLayout().area.top, 40);
  EXPECT_EQ(g.owner.calls.back(), "OnColumnHeadingResized(40)");
  g.control.CornerRelease({70, 40});

  g.control.CornerMove({45, 35}, false);  // near both edges now
  g.control.CornerPress({45, 35}, 0);
  g.control.CornerMove({80, 30}, true);
  EXPECT_EQ(g.control.GetColumnHeadingHeight(), 30);
  EXPECT_EQ(g.control.GetRowHeadingWidth(), 80);
  g.control.CornerRelease({80, 30});

  g.owner.Clear();
  g.control.CornerMove({5, 5}, false);
  g.control.CornerPress({5, 5}, 0);
  g.control.CornerRelease({5, 5});
  EXPECT_EQ(g.owner.calls, (std::vector<std::string>{"OnCornerClicked(1)", "OnCornerClicked(0)"}));
}

// The distance outside the area is divided by the unit and rounded down, with 1 as the least, then
// raised to the power of the mode and capped at the number of columns or rows. For y = 349 in mode
// 3: 349 - 284 = 65, 65 / 20 = 3, and 3 cubed is 27.
TEST(GridDrags, AutoScrollRounds) {
  struct Case {
    const char* name;
    Point point;
    int mode;
    // Columns and rows to move, negative for left and up, then whether the round is a slow one
    // that waits the delay.
    AutoScrollStep step;
  };
  // An area of 174 x 284, columns of 100 (a unit of 50) and rows of 20; 10 columns, 100 rows.
  const Case cases[] = {
      {"just left: one column, slowly", {-10, 50}, 0, {-1, 0, true}},
      {"far left without acceleration", {-120, 50}, 0, {-1, 0, true}},
      {"far left, mode 1", {-120, 50}, 1, {-2, 0, false}},
      {"far left, mode 2 squares", {-120, 50}, 2, {-4, 0, false}},
      {"near left in mode 2 is still one", {-30, 50}, 2, {-1, 0, true}},
      {"right, mode 1", {334, 50}, 1, {3, 0, false}},
      {"just right", {204, 50}, 2, {1, 0, true}},
      {"above, mode 3 cubes", {100, -45}, 3, {0, -8, false}},
      {"above, mode 2", {100, -45}, 2, {0, -4, false}},
      {"below, mode 3", {100, 349}, 3, {0, 27, false}},
      {"just below", {100, 289}, 3, {0, 1, true}},
      {"both ways, never more than there are", {-500, -500}, 2, {-10, -100, false}},
      {"inside the area", {100, 100}, 2, {0, 0, false}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AutoScrollRound(c.point, {174, 284}, c.mode, 100, 20, 10, 100), c.step) << c.name;
  // A size of 0 acts as a unit of one pixel, so 10 pixels outside make 10 steps each way.
  EXPECT_EQ(AutoScrollRound({-10, -10}, {174, 284}, 1, 0, 0, 10, 100), (AutoScrollStep{-10, -10, false}))
      << "sizes of 0 divide by nothing";
}

TEST(GridDrags, HoldingTheStylusBelowTheAreaScrollsOnATimer) {
  Grid g;
  g.control.SetAutoScroll(0, 250);
  g.control.AreaPress({10, 270}, 0);  // row 13, the last whole row
  ASSERT_EQ(g.control.GetCurrentRow(), 13);
  // y = 300 is 16 pixels below the area, less than a row, and still moves one row.
  g.control.AreaMove({10, 300}, true, 0);
  EXPECT_EQ(g.control.GetCurrentRow(), 14) << "the first round comes with the move";
  EXPECT_EQ(g.view.timerInterval, 250) << "one row a round waits the delay";
  for (int i = 0; i < 5; ++i) g.control.AutoScrollTick();
  EXPECT_EQ(g.control.GetCurrentRow(), 19);
  // Rows 6 to 19 are the 14 whole rows that fit, so the view scrolled just far enough to keep the
  // current row at the bottom.
  EXPECT_EQ(g.control.GetTopRow(), 6);
  g.control.AreaMove({10, 100}, true, 0);
  EXPECT_EQ(g.view.timerInterval, -1) << "back over a cell: the rounds stop";
  // Top row 6 plus 100 / 20 = 5 rows gives 11. The tick after it stands for one that arrives late
  // and must not move the cell again.
  EXPECT_EQ(g.control.GetCurrentRow(), 11);
  g.control.AutoScrollTick();
  EXPECT_EQ(g.control.GetCurrentRow(), 11);

  g.control.SetAutoScroll(2, 250);
  // 60 pixels are 3 rows, squared 9, and 11 + 9 = 20.
  g.control.AreaMove({10, 284 + 60}, true, 0);
  EXPECT_EQ(g.control.GetCurrentRow(), 20);
  EXPECT_EQ(g.view.timerInterval, 16) << "accelerated rounds come every frame";
  g.control.AreaRelease({10, 284 + 60}, 0);
  EXPECT_EQ(g.view.timerInterval, -1) << "lifting the stylus stops it";
  g.control.AutoScrollTick();
  EXPECT_EQ(g.control.GetCurrentRow(), 20);
}

TEST(GridDrags, StylusAndKeysSelectRanges) {
  Grid g;
  g.control.SetMultiSelection(true);
  // A reference to the grid's own selection, so each check below sees its state at that moment.
  auto& s = g.control.GetSelection();
  g.control.AreaPress({10, 25}, 0);  // cell 0,1
  g.control.AreaMove({10, 85}, true, 0);
  g.control.AreaRelease({10, 85}, 0);
  EXPECT_TRUE(s.IsSelected(0, 1) && s.IsSelected(0, 3) && s.IsSelected(0, 4)) << "a drag extends the range";
  EXPECT_FALSE(s.IsSelected(0, 5));

  g.control.AreaPress({10, 125}, kControl);  // cell 0,6
  EXPECT_TRUE(s.IsSelected(0, 6)) << "Control adds a cell";
  EXPECT_TRUE(s.IsSelected(0, 2));
  g.control.AreaRelease({10, 125}, kControl);
  g.control.AreaKeyDown(vk::kDown, kShift);
  EXPECT_TRUE(s.IsSelected(0, 7)) << "Shift extends from the toggled cell";
  g.control.AreaKeyDown(vk::kDown, 0);
  EXPECT_FALSE(s.IsSelected(0, 2)) << "a plain move starts over";
  EXPECT_TRUE(s.IsSelected(0, 8));

  // The plain move left row 8 as the start of the range. Extending it to row 1 takes in row 5,
  // which no earlier step had selected.
  g.control.AreaPress({10, 25}, kShift);
  EXPECT_TRUE(s.IsSelected(0, 5)) << "Shift with the stylus extends";

  // Row highlight selects whole rows.
  g.control.SetRowHighlight(1);
  g.control.GotoRow(3);
  g.control.AreaKeyDown(vk::kDown, kShift);
  EXPECT_TRUE(s.IsSelected(7, 4));
  EXPECT_TRUE(s.IsSelected(2, 3));
}

TEST(GridDrags, PopupMenuAndCapture) {
  Grid g;
  g.control.AreaPress({10, 25}, kAlt);
  EXPECT_TRUE(g.view.menus.empty()) << "the menu is off by default";
  g.control.EnablePopupMenu(true);
  g.control.AreaPress({10, 45}, kAlt);
  EXPECT_EQ(g.view.menus, std::vector<int>{kSectionArea});
  EXPECT_EQ(g.owner.calls.back(), "OnCanShowMenu(0,2,1)");
  g.control.MenuCommand(kSectionArea, 999);
  g.control.MenuCommand(kSectionArea, 1005);
  EXPECT_EQ(g.owner.calls.back(), "OnMenuCommand(0,2,1,1005)");
  // The count of menus stays at the one the area opened, so this refusal is seen as no second
  // entry.
  g.owner.canShowMenu = [](int, int, int) { return 2; };
  g.control.RowHeadingPress({10, 45}, kAlt);
  EXPECT_EQ(g.view.menus.size(), 1u) << "only 1 shows the menu";
  g.owner.canShowMenu = nullptr;
  g.control.CornerPress({5, 5}, kAlt);
  EXPECT_EQ(g.view.menus.back(), kSectionCorner);

  g.control.AreaPress({10, 45}, 0);
  EXPECT_TRUE(g.view.captured);
  g.control.AreaRelease({10, 45}, 0);
  // The hook runs while the press is still being handled, so the request has to take effect within
  // that same press.
  g.owner.cellClicked = [&](int, int) { g.control.SuppressCapture(); };
  g.control.AreaPress({10, 65}, 0);
  EXPECT_FALSE(g.view.captured) << "the owner kept the area from capturing the stylus";
}

}  // namespace
