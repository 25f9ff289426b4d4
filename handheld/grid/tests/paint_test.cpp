/*
 * Paints the grid control onto recording canvases and checks the texts, colours and rectangles
 * that come out, along with what the control asks its view to repaint. A test builds a Grid,
 * changes it through the control or its owner callbacks, then calls a Paint method or reads the
 * view's records. Both the canvas and the view accumulate, so a test takes a new canvas for a new
 * pass and resets the view before a step it wants to see alone. Expected coordinates follow from
 * cells 100 wide and 20 high, unless a test sets other column widths.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "GridHarness.h"

namespace {

using namespace gridtest;

// Left, top, right and bottom of the cell area, with right and bottom exclusive. Rows of 20 fit 14
// times into 284 and a fifteenth shows its top 4 pixels; of column 1, pixels 100 to 173 show. Many
// expected values below depend on these two cut cells.
const Rect kWholeArea{0, 0, 174, 284};

// Compares whole strings, so a count of "0,1" is not raised by "0,14". The cast lets the result be
// compared with plain int literals.
int Count(const std::vector<std::string>& strings, const std::string& s) {
  return static_cast<int>(std::count(strings.begin(), strings.end(), s));
}

TEST(GridPainting, APassDrawsTheCellsUnderTheClip) {
  Grid g;
  // Cell texts become "column,row", so a drawn string tells which cell it came from.
  g.NameCells();
  RecordingCanvas canvas;
  g.control.PaintArea(canvas, kWholeArea);
  auto strings = canvas.Strings();
  // Columns 0 and 1 (cut at 174) of rows 0 to 14 (the last cut at 284).
  EXPECT_EQ(strings.size(), 30u);
  EXPECT_EQ(strings.front(), "0,0");
  EXPECT_EQ(strings.back(), "1,14");

  RecordingCanvas part;
  // A clip that starts and ends inside cells: x 120 to 150 lies in column 1, and y 45 to 65
  // touches row 2 (40 to 60) and row 3 (60 to 80). Both are drawn though neither is wholly inside.
  g.control.PaintArea(part, {120, 45, 150, 65});
  EXPECT_EQ(part.Strings(), (std::vector<std::string>{"1,2", "1,3"}));

  // Past the last row and column there is the default background.
  Grid few(1, 3);
  RecordingCanvas blank;
  few.control.PaintArea(blank, {0, 0, 190, 304});
  // One column ends at x = 100 and three rows end at y = 60, so these points lie right of the
  // cells and below them.
  EXPECT_EQ(blank.At({150, 10}), few.control.DefaultCellFormat().backColour);
  EXPECT_EQ(blank.At({50, 200}), few.control.DefaultCellFormat().backColour);
  Grid none(0, 0);
  RecordingCanvas empty;
  none.control.PaintArea(empty, {0, 0, 190, 304});
  EXPECT_TRUE(empty.texts.empty());
  // Without any cells the area must still be painted, here by a single fill.
  ASSERT_EQ(empty.fills.size(), 1u);
}

TEST(GridPainting, RowsAnOwnerAddsWhenTheLastShowsAreDrawnInTheSamePass) {
  Grid g(3, 5);
  g.NameCells();
  // The owner grows the grid by 10 rows whenever it is asked. Row 4 is the last of 5 and shows, so
  // the count becomes 15; then row 14 is the last and shows, so it becomes 25. Row 24 lies far
  // below the area, which ends the asking.
  g.owner.needMoreRows = [&](int count, int, int) { g.control.SetRowCount(count + 10, true); };
  // Drops what the setup recorded, so the view's counts below belong to this pass alone.
  g.view.Reset();
  RecordingCanvas canvas;
  g.control.PaintArea(canvas, kWholeArea);
  auto strings = canvas.Strings();
  EXPECT_EQ(Count(strings, "0,4"), 1);
  EXPECT_EQ(Count(strings, "0,14"), 1) << "rows 5 to 14 came during the pass and show in it";
  EXPECT_EQ(g.control.GetRowCount(), 25) << "the last shown row asked once more";
  // The owner's redraw waited for the pass to end.
  EXPECT_TRUE(g.view.invalidated.empty());
  EXPECT_EQ(g.view.layouts, 0);
  // The pass only requests a flush. The harness does not run it by itself, so the test calls
  // FlushDeferred to see the postponed redraw and layout arrive.
  EXPECT_EQ(g.view.flushes, 1);
  g.control.FlushDeferred();
  EXPECT_FALSE(g.view.invalidated.empty());
  EXPECT_EQ(g.view.layouts, 1) << "the vertical bar became needed";
}

TEST(GridPainting, AJoinedBlockIsDrawnOnce) {
  Grid g;
  g.NameCells();
  g.owner.fetch = [](int c, int r, CCellGridCell* cell) {
    cell->text = std::to_string(c) + "," + std::to_string(r);
    // Cells outside columns 0 to 1 and rows 1 to 3 return early and stay ordinary cells.
    if (c > 1 || r < 1 || r > 3) return;
    cell->joined = 1;
    // The top left cell (0,1) is the origin of the block. Its join fields name the last cell,
    // (1,3), while those of the other five cells point back to the origin, (0,1). This is how
    // painting can reach the origin from any cell of the block.
    cell->joinOrigin = c == 0 && r == 1;
    cell->joinColumn = cell->joinOrigin ? 1 : 0;
    cell->joinRow = cell->joinOrigin ? 3 : 1;
  };
  RecordingCanvas canvas;
  g.control.PaintArea(canvas, kWholeArea);
  auto strings = canvas.Strings();
  EXPECT_EQ(Count(strings, "0,1"), 1);
  EXPECT_EQ(Count(strings, "1,2"), 0);
  EXPECT_EQ(Count(strings, "0,3"), 0);
  EXPECT_EQ(Count(strings, "0,4"), 1);
  // Drawn over the whole block: columns 0 and 1 of rows 1 to 3.
  auto origin = std::find_if(canvas.texts.begin(), canvas.texts.end(), [](auto& t) { return t.text == "0,1"; });
  // The block spans x 0 to 200 and y 20 to 80; the text's clip stops one pixel short on the right
  // and at the bottom.
  EXPECT_EQ(origin->clip, (Rect{0, 20, 199, 79}));

  RecordingCanvas part;
  // The clip lies wholly in cell (1,2), away from the origin's own cell, yet the origin's text has
  // to be drawn.
  g.control.PaintArea(part, {150, 50, 160, 60});
  EXPECT_EQ(part.Strings(), std::vector<std::string>{"0,1"}) << "a part of a block draws the block";
}

TEST(GridPainting, CurrentFocusedAndSelectedCells) {
  struct Case {
    const char* name;
    std::function<void(Grid&)> set;
    // Colours expected at the centre of the current cell, of the other column's cell in the same
    // row, and of that column's cell in another row.
    Colour current, sameRow, otherRow;
    int focusRects;
  };
  const Palette p;
  const Case cases[] = {
      {"plain", nullptr, p.window, p.window, p.window, 0},
      {"focused", [](Grid& g) { g.control.AreaFocusIn(); }, p.window, p.window, p.window, 2},
      {"focused without the rectangle",
       [](Grid& g) {
         g.control.AreaFocusIn();
         g.control.SetFocusOptions(0);
       },
       p.window, p.window, p.window, 0},
      {"current in the selected colours", [](Grid& g) { g.control.SetFocusOptions(kFocusRectangle | kFocusSelectedColours); },
       p.highlight, p.window, p.window, 0},
      {"row highlight", [](Grid& g) { g.control.SetRowHighlight(1); }, p.window, p.highlight, p.window, 0},
      {"multi-selection",
       [](Grid& g) {
         // Shift+Down extends a selection from row 1 to row 2, and the Up without Shift goes back
         // to row 1 and gives it up, so no highlight may remain.
         g.control.SetMultiSelection(true);
         g.control.AreaKeyDown(vk::kDown, kShift);
         g.control.AreaKeyDown(vk::kUp, 0);
       },
       p.window, p.window, p.window, 0},
      {"a selected range",
       [](Grid& g) {
         g.control.SetMultiSelection(true);
         // Up goes to row 0 and sets the anchor there; the two Shift moves extend to column 1, row
         // 1. All four cells are then selected, but the current one keeps the window colour and so
         // stands out from the rest.
         g.control.AreaKeyDown(vk::kUp, 0);
         g.control.AreaKeyDown(vk::kDown, kShift);
         g.control.AreaKeyDown(vk::kRight, kShift);
       },
       p.window, p.highlight, p.highlight, 0},
  };
  for (const Case& c : cases) {
    Grid g;
    // Two columns of 80 both show.
    g.control.SetColumnWidth(0, 80);
    g.control.SetColumnWidth(1, 80);
    g.control.GotoRow(1);
    // The plain case has no function, and calling an empty std::function would throw.
    if (c.set) c.set(g);
    RecordingCanvas canvas;
    g.control.PaintArea(canvas, kWholeArea);
    // Read after the case's steps because keys may have moved the current cell. The sample points
    // use 1 - column for the other column, which works only while the current column is 0 or 1.
    const int row = g.control.GetCurrentRow(), column = g.control.GetCurrentColumn();
    // The sample points are computed from column 0 at x = 0, so a scrolled grid would make them
    // meaningless.
    ASSERT_EQ(g.control.GetLeftColumn(), 0);
    Point current{column * 80 + 40, row * 20 + 10};
    Point sameRow{(1 - column) * 80 + 40, row * 20 + 10};
    Point otherRow{(1 - column) * 80 + 40, (row == 1 ? 0 : 1) * 20 + 10};
    EXPECT_EQ(canvas.At(current), c.current) << c.name;
    EXPECT_EQ(canvas.At(sameRow), c.sameRow) << c.name;
    EXPECT_EQ(canvas.At(otherRow), c.otherRow) << c.name;
    EXPECT_EQ(static_cast<int>(canvas.focusRects.size()), c.focusRects) << c.name;
  }
  Grid g;
  g.control.AreaFocusIn();
  RecordingCanvas canvas;
  g.control.PaintArea(canvas, kWholeArea);
  ASSERT_EQ(canvas.focusRects.size(), 2u);
  // The focus is two nested rectangles, the second one pixel further in on each side. The outer
  // one ends at 99 and 19, one pixel short of the cell's 100 by 20.
  EXPECT_EQ(canvas.focusRects[0], (Rect{0, 0, 99, 19}));
  EXPECT_EQ(canvas.focusRects[1], (Rect{1, 1, 98, 18}));
  g.control.SetRowHighlight(1);
  RecordingCanvas row;
  g.control.PaintArea(row, kWholeArea);
  EXPECT_EQ(row.focusRects[0], (Rect{0, 0, 174, 19})) << "with row highlight across the area";
}

TEST(GridPainting, WhatAMoveRepaints) {
  struct Case {
    const char* name;
    std::function<void(Control&)> move;
    // Pixel offsets the view was told to scroll by; negative y moves the picture up, negative x to
    // the left.
    std::vector<Point> scrolled;
    std::vector<Rect> invalidated;
  };
  // Going to row 14, which shows only 4 pixels, scrolls by one row: the old current cell lands at
  // y -20 to 0 and the new one at 260 to 280. Row 60 would need 47 rows of scrolling, more than
  // the area holds, so no pixels are reused.
  const Case cases[] = {
      {"a move in view repaints the two cells", [](Control& c) { c.GotoRow(3); }, {},
       {{0, 0, 100, 20}, {0, 60, 100, 80}}},
      {"one row down past the bottom scrolls the pixels up",
       [](Control& c) { c.GotoRow(14); }, {{0, -20}}, {{0, -20, 100, 0}, {0, 260, 100, 280}}},
      {"a jump farther than the area repaints it all", [](Control& c) { c.GotoRow(60); }, {}, {kWholeArea}},
      {"a scroll without a move repaints the current cell", [](Control& c) { c.SetTopRow(1); }, {{0, -20}},
       {{0, -20, 100, 0}}},
      {"a column scroll moves the pixels sideways", [](Control& c) { c.SetLeftColumn(1); }, {{-100, 0}}, {}},
  };
  for (const Case& c : cases) {
    Grid g;
    c.move(g.control);
    EXPECT_EQ(g.view.scrolled, c.scrolled) << c.name;
    // Rectangles of cells out of view are not asked for.
    std::vector<Rect> visible;
    for (const Rect& r : g.view.invalidated)
      if (r.Intersects(kWholeArea) || r == kWholeArea) visible.push_back(r);
    // The expected list is filtered like the recorded one, which lets the table name a rectangle
    // such as {0, -20, 100, 0} that has left the area.
    std::vector<Rect> expected;
    for (const Rect& r : c.invalidated)
      if (r.Intersects(kWholeArea)) expected.push_back(r);
    EXPECT_EQ(visible, expected) << c.name;
  }
  Grid g;
  g.control.GotoRow(3);
  EXPECT_EQ(g.view.sections, std::vector<int>{kSectionRowHeading}) << "the row heading follows the current row";
  g.view.Reset();
  g.control.SetLeftColumn(2);
  EXPECT_EQ(g.view.sections, std::vector<int>{kSectionColumnHeading});
  EXPECT_GE(g.view.scrollBarChanges, 1);

  g.view.Reset();
  g.control.SetRowHighlight(1);
  g.control.GotoRow(4);
  // The current row was 3, so rows 3 and 4 are repainted over the full 174 pixels instead of one
  // cell's 100.
  EXPECT_EQ(g.view.invalidated, (std::vector<Rect>{{0, 60, 174, 80}, {0, 80, 174, 100}})) << "whole rows";
}

TEST(GridPainting, NothingIsDrawnWhileRedrawIsOff) {
  Grid g;
  g.NameCells();
  g.control.EnableRedraw(0);
  // Both changes happen while redraw is off and must leave no trace in the view, yet they take
  // effect: turning redraw on yields one invalidation of the whole area.
  g.control.GotoRow(50);
  g.control.SetRowCount(200);
  EXPECT_TRUE(g.view.invalidated.empty());
  EXPECT_TRUE(g.view.scrolled.empty());
  RecordingCanvas canvas;
  g.control.PaintArea(canvas, kWholeArea);
  EXPECT_TRUE(canvas.texts.empty());
  EXPECT_TRUE(canvas.fills.empty());
  g.control.EnableRedraw(1);
  EXPECT_EQ(g.view.invalidated, std::vector<Rect>{kWholeArea});
  RecordingCanvas again;
  g.control.PaintArea(again, kWholeArea);
  // Row 50 was brought into view as the last of the 14 rows that fit, so the top row is 50 - 14 +
  // 1 = 37.
  EXPECT_EQ(again.texts.front().text, "0,37");
}

TEST(GridPainting, HeadingsAndCorner) {
  Grid g;
  g.NameCells();
  g.owner.fetch = [](int c, int r, CCellGridCell* cell) {
    // Row -1 asks for column headings and column -1 for row headings. The row is tested first, so
    // the corner cell, where both are -1, gets "C-1".
    cell->text = r == -1 ? "C" + std::to_string(c) : (c == -1 ? std::to_string(r + 1) : "x");
  };
  RecordingCanvas columns;
  g.control.PaintColumnHeading(columns, {0, 0, 174, 20});
  EXPECT_EQ(columns.Strings(), (std::vector<std::string>{"C0", "C1"}));
  EXPECT_EQ(columns.At({50, 19}), kBlack) << "a black line along the bottom";
  EXPECT_EQ(columns.At({50, 0}), kWhite) << "the raised frame's light edge";
  EXPECT_EQ(columns.At({50, 10}), g.control.GetPalette().buttonFace);

  RecordingCanvas rows;
  g.control.PaintRowHeading(rows, {0, 0, 50, 284});
  ASSERT_EQ(rows.Strings().size(), 15u);
  EXPECT_EQ(rows.Strings().front(), "1");
  EXPECT_EQ(rows.At({49, 100}), kBlack) << "a black line along the right edge";

  // Extra heading columns: data column 0 shown right-aligned in the row heading, its heading in
  // the corner beside the row heading column's.
  g.control.SetExtraHeadingColumns(1);
  g.control.SetColumnWidth(0, 30);
  RecordingCanvas extra;
  g.control.PaintRowHeading(extra, {0, 0, 50, 20});
  ASSERT_EQ(extra.Strings(), (std::vector<std::string>{"x", "1"}));
  // Column 0 is 30 wide and sits against the right edge of the 50 pixel row heading, so it starts
  // at 20.
  EXPECT_EQ(extra.texts[0].clip.left, 20);
  RecordingCanvas corner;
  g.control.PaintCorner(corner, {0, 0, 50, 20});
  EXPECT_EQ(corner.Strings(), (std::vector<std::string>{"C0", "C-1"}));
  EXPECT_EQ(corner.At({49, 5}), kBlack);

  // The tab bar and the tip paint themselves.
  g.control.SetTabBarWidth(120);
  g.control.GetTabBar().AddTab("Sheet", 1, 50);
  RecordingCanvas tabs;
  g.control.PaintTabBar(tabs);
  EXPECT_EQ(tabs.Strings(), std::vector<std::string>{"Sheet"});
  EXPECT_EQ(tabs.polygons.size(), 1u);
  EXPECT_EQ(tabs.At({119, 5}), Rgb(100, 100, 100)) << "the splitter's outer line";
}

TEST(GridPainting, Borders) {
  struct Case {
    int style;
    Insets insets;
  };
  // Styles 0 and -1 both take no room. The insets are in the order left, top, right, bottom: 12
  // gives one pixel on the right and one at the bottom.
  for (const Case& c : {Case{0, {}}, Case{-1, {}}, Case{12, {0, 0, 1, 1}}, Case{0x1 | 0x10, {2, 0, 0, 0}},
                        Case{0x800 | 0x8, {0, 0, 0, 3}}, Case{0x2000, {2, 2, 2, 2}}, Case{0x1000 | 0x40, {2, 2, 2, 2}},
                        Case{0x1000 | 0x400, {2, 2, 3, 2}}})
    EXPECT_EQ(BorderInsets(c.style, 2), c.insets) << c.style;

  const Palette p;
  RecordingCanvas canvas;
  // The returned rectangle is what remains inside the frame, one pixel less on each side of the 10
  // by 10 square.
  Rect inner = DrawBorder(canvas, {0, 0, 10, 10}, border::kRaised, kBlack, 1, p);
  EXPECT_EQ(inner, (Rect{1, 1, 9, 9}));
  EXPECT_EQ(canvas.At({0, 5}), kWhite);
  EXPECT_EQ(canvas.At({9, 5}), p.buttonShadow);
  RecordingCanvas sunken;
  DrawBorder(sunken, {0, 0, 10, 10}, border::kSunken, kBlack, 1, p);
  // A sunken frame swaps the two colours of the raised one: shadow on the left, white at the
  // bottom.
  EXPECT_EQ(sunken.At({0, 5}), p.buttonShadow);
  EXPECT_EQ(sunken.At({5, 9}), kWhite);
  RecordingCanvas lines;
  DrawBorder(lines, {0, 0, 10, 10}, border::kRight1 | border::kBottom2, Rgb(1, 2, 3), 1, p);
  EXPECT_EQ(lines.At({9, 0}), Rgb(1, 2, 3));
  EXPECT_EQ(lines.At({0, 8}), Rgb(1, 2, 3));
  // A bottom line two pixels thick covers y = 8 and 9, so y = 7 stays unpainted, which the canvas
  // reports as kNoColour.
  EXPECT_EQ(lines.At({0, 7}), kNoColour);
}

}  // namespace
