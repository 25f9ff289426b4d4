/*
 * Runs the selection class through sequences of range and toggle steps and compares the outcome
 * with small pictures of the selected cells. The mode has to be set first, as nothing can be
 * selected while it is off and changing it clears what was selected. A range starts at an anchor
 * and is extended from there, toggles flip single cells, and where steps overlap the latest one
 * decides. Failing calls return 1 and successful ones 0.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "cellgrid/Selection.h"

namespace {

using pw::CCellGridSelection;

// The selected cells of a 5 x 4 block as rows of '#' and '.'.
std::string Picture(const CCellGridSelection& s) {
  std::string out;
  for (int row = 0; row < 4; ++row) {
    if (row) out += '|';
    for (int column = 0; column < 5; ++column) out += s.IsSelected(column, row) ? '#' : '.';
  }
  return out;
}

TEST(CellSelection, RangesTogglesAndTheLastRangeWins) {
  struct Case {
    const char* name;
    int mode;
    std::function<void(CCellGridSelection&)> steps;
    const char* picture;
  };
  const Case cases[] = {
      {"a started range is its cell", CCellGridSelection::kCells, [](auto& s) { s.StartRange(1, 1); },
       ".....|.#...|.....|....."},
      {"extending spans anchor to end, whichever way",
       CCellGridSelection::kCells,
       [](auto& s) {
         // The end lies left of and above the anchor, so the corners have to be sorted: columns 1
         // to 3, rows 0 to 2.
         s.StartRange(3, 2);
         s.ExtendRange(1, 0);
       },
       ".###.|.###.|.###.|....."},
      {"extending again moves the end, not the anchor",
       CCellGridSelection::kCells,
       [](auto& s) {
         s.StartRange(1, 1);
         s.ExtendRange(3, 3);
         s.ExtendRange(2, 1);
       },
       ".....|.##..|.....|....."},
      {"a deselected cell over a selected range",
       CCellGridSelection::kCells,
       [](auto& s) {
         // The toggle finds the cell selected and deselects it alone; the range around it stays.
         s.StartRange(0, 0);
         s.ExtendRange(2, 1);
         s.ToggleCell(1, 1);
       },
       "###..|#.#..|.....|....."},
      {"toggling twice selects the cell again",
       CCellGridSelection::kCells,
       [](auto& s) {
         s.StartRange(0, 0);
         s.ExtendRange(2, 1);
         s.ToggleCell(1, 1);
         s.ToggleCell(1, 1);
       },
       "###..|###..|.....|....."},
      {"a toggled cell outside every range is selected",
       CCellGridSelection::kCells, [](auto& s) { s.ToggleCell(4, 3); }, ".....|.....|.....|....#"},
      {"a later range covers an earlier deselection",
       CCellGridSelection::kCells,
       [](auto& s) {
         // The cell is selected, toggled off, then covered by a new range. The last step counts,
         // so it is selected again.
         s.StartRange(0, 0);
         s.ToggleCell(0, 0);
         s.StartRange(0, 0);
         s.ExtendRange(1, 0);
       },
       "##...|.....|.....|....."},
      {"row mode selects whole rows from any column",
       CCellGridSelection::kRows,
       [](auto& s) {
         // The columns 3 and 0 play no part in row mode; rows 1 and 2 are selected across their
         // width.
         s.StartRange(3, 1);
         s.ExtendRange(0, 2);
       },
       ".....|#####|#####|....."},
      {"nothing while the mode is off",
       CCellGridSelection::kOff,
       [](auto& s) {
         s.StartRange(0, 0);
         s.ToggleCell(1, 1);
       },
       ".....|.....|.....|....."},
      {"clear", CCellGridSelection::kCells,
       [](auto& s) {
         s.StartRange(0, 0);
         s.Clear();
       },
       ".....|.....|.....|....."},
      {"a new mode clears", CCellGridSelection::kCells,
       [](auto& s) {
         // The switch from cells to rows drops the existing range instead of widening it to row 0.
         s.StartRange(0, 0);
         s.SetMode(CCellGridSelection::kRows);
       },
       ".....|.....|.....|....."},
  };
  for (const Case& c : cases) {
    CCellGridSelection s;
    s.SetMode(c.mode);
    c.steps(s);
    EXPECT_EQ(Picture(s), c.picture) << c.name;
  }
}

TEST(CellSelection, AnchorAndOpenRange) {
  CCellGridSelection s;
  s.SetMode(CCellGridSelection::kCells);
  int column = -1, row = -1;
  EXPECT_EQ(s.GetAnchor(&column, &row), 1);
  // Without a started range, ExtendRange does not start one itself but returns 1.
  EXPECT_EQ(s.ExtendRange(2, 2), 1) << "nothing to extend";
  s.StartRange(3, 1);
  s.ExtendRange(0, 2);
  ASSERT_EQ(s.GetAnchor(&column, &row), 0);
  // Extending to column 0, row 2 has moved only the end; the anchor is reported as given to
  // StartRange.
  EXPECT_EQ(column, 3);
  EXPECT_EQ(row, 1);
  s.Clear();
  EXPECT_EQ(s.GetAnchor(&column, &row), 1);

  s.SetMode(CCellGridSelection::kRows);
  s.StartRange(2, 5);
  // The arguments are the first and last visible column. The range started in column 2, outside 4
  // to 9, yet those columns of row 5 need repainting because the whole row is selected.
  auto ranges = s.RepaintRanges(4, 9);
  ASSERT_EQ(ranges.size(), 1u);
  EXPECT_EQ(ranges[0], (pw::grid::CellRange{4, 5, 9, 5})) << "a row range repaints the visible columns";
}

}  // namespace
