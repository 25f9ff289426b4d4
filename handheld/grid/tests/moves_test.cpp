/*
 * Pins down how a grid moves its current cell, scrolls its view, notifies its owner and puts cells
 * together from their sources. The move and scroll tests are tables run by RunMoves, which starts
 * each case on a new grid and compares the result code and the cell and view position afterwards.
 * Other tests hook the owner's callbacks to refuse or redirect moves, supply rows or fill in
 * cells, and compare the recorded calls, whose order is part of what is tested. The last tests
 * cover row and column counts, formats, headings and data stores.
 */
#include <gtest/gtest.h>

#include "GridHarness.h"

namespace {

using namespace gridtest;

// The grid: 10 columns of 100 and 100 rows of 20 in an area of 174 x 284 pixels, so one whole
// column and 14 whole rows show; the last possible top row is 86, the last left column 9.

struct Where {
  int column, row, top, left;
  // EXPECT_EQ needs this to compare two positions as a whole, so one check covers both the current
  // cell and the scroll position.
  friend bool operator==(const Where&, const Where&) = default;
};

Where Now(const Grid& g) {
  return {g.control.GetCurrentColumn(), g.control.GetCurrentRow(), g.control.GetTopRow(), g.control.GetLeftColumn()};
}

// GoogleTest prints a failed comparison with this operator, which it finds because it sits in the
// same namespace as Where.
std::ostream& operator<<(std::ostream& o, const Where& w) {
  return o << "cell " << w.column << "," << w.row << " top " << w.top << " left " << w.left;
}

struct MoveCase {
  const char* name;
  // Optional setup; nullptr leaves the new grid at cell 0,0 with top row 0 and left column 0.
  std::function<void(Grid&)> before;
  std::function<int(Control&)> move;
  int result;
  Where after;
};

void RunMoves(const std::vector<MoveCase>& cases) {
  for (const MoveCase& c : cases) {
    Grid g;
    if (c.before) c.before(g);
    // Clear drops the recorded calls but leaves the hooks in place: the cases refused by the owner
    // set theirs in the setup above and still count on it in the move below.
    g.owner.Clear();
    EXPECT_EQ(c.move(g.control), c.result) << c.name;
    EXPECT_EQ(Now(g), c.after) << c.name;
  }
}

// Makes a setup step that puts the current cell at the given place. GotoCell also scrolls, so the
// view is no longer at the origin either: At(5, 0) leaves column 5 as the left column.
auto At(int column, int row) {
  return [=](Grid& g) { g.control.GotoCell(column, row); };
}

TEST(GridMoves, GotoAndMoveOperations) {
  // GotoRow and GotoColumn clamp a target outside the grid and report kDone, while GotoCell
  // refuses it with kOutOfRange and stays put. A row below the view comes in at the bottom, so row
  // 20 gives top row 20 - 14 + 1 = 7. Only one whole column fits, so a page sideways is one column
  // and a move to another column brings that column to the left edge.
  RunMoves({
      {"to a visible row", nullptr, [](Control& c) { return c.GotoRow(5); }, kDone, {0, 5, 0, 0}},
      {"to the current row", nullptr, [](Control& c) { return c.GotoRow(0); }, kDone, {0, 0, 0, 0}},
      {"below the view: the row comes in at the bottom", nullptr, [](Control& c) { return c.GotoRow(20); }, kDone,
       {0, 20, 7, 0}},
      {"before the first row clamps to row 0", At(0, 3), [](Control& c) { return c.GotoRow(-5); }, kDone, {0, 0, 0, 0}},
      {"past the last row clamps to the last", nullptr, [](Control& c) { return c.GotoRow(103); }, kDone, {0, 99, 86, 0}},
      {"to a column out of view", nullptr, [](Control& c) { return c.GotoColumn(3); }, kDone, {3, 0, 0, 3}},
      {"past the last column clamps", nullptr, [](Control& c) { return c.GotoColumn(12); }, kDone, {9, 0, 0, 9}},
      {"back to a column left of the view", At(5, 0), [](Control& c) { return c.GotoColumn(2); }, kDone, {2, 0, 0, 2}},
      {"to a cell", nullptr, [](Control& c) { return c.GotoCell(2, 7); }, kDone, {2, 7, 0, 2}},
      {"to a cell of no column", nullptr, [](Control& c) { return c.GotoCell(10, 0); }, kOutOfRange, {0, 0, 0, 0}},
      {"to a cell of no row", nullptr, [](Control& c) { return c.GotoCell(0, 100); }, kOutOfRange, {0, 0, 0, 0}},
      {"next row", nullptr, [](Control& c) { return c.MoveRow(kNext); }, kDone, {0, 1, 0, 0}},
      {"previous row at the first", nullptr, [](Control& c) { return c.MoveRow(kPrevious); }, kDone, {0, 0, 0, 0}},
      {"page down moves by the rows that fit", nullptr, [](Control& c) { return c.MoveRow(kPageForward); }, kDone,
       {0, 14, 1, 0}},
      {"page up", At(0, 30), [](Control& c) { return c.MoveRow(kPageBack); }, kDone, {0, 16, 16, 0}},
      {"page up near the top stops at row 0", At(0, 5), [](Control& c) { return c.MoveRow(kPageBack); }, kDone,
       {0, 0, 0, 0}},
      {"first row", At(0, 50), [](Control& c) { return c.MoveRow(kFirst); }, kDone, {0, 0, 0, 0}},
      {"last row", nullptr, [](Control& c) { return c.MoveRow(kLast); }, kDone, {0, 99, 86, 0}},
      {"unknown row move", nullptr, [](Control& c) { return c.MoveRow(6); }, kUnknownKind, {0, 0, 0, 0}},
      {"page right", nullptr, [](Control& c) { return c.MoveColumn(kPageForward); }, kDone, {1, 0, 0, 1}},
      {"page left from column 0", nullptr, [](Control& c) { return c.MoveColumn(kPageBack); }, kOutOfRange, {0, 0, 0, 0}},
      {"page right from the last column", At(9, 0), [](Control& c) { return c.MoveColumn(kPageForward); }, kOutOfRange,
       {9, 0, 0, 9}},
      {"last column", nullptr, [](Control& c) { return c.MoveColumn(kLast); }, kDone, {9, 0, 0, 9}},
      {"unknown column move", nullptr, [](Control& c) { return c.MoveColumn(-1); }, kUnknownKind, {0, 0, 0, 0}},
      {"refused by the owner",
       [](Grid& g) { g.owner.canMove = [](int, int, int, int) { return false; }; },
       [](Control& c) { return c.GotoCell(3, 3); }, kRefused, {0, 0, 0, 0}},
  });
}

TEST(GridMoves, RowsBeyondTheCountAreAskedFor) {
  Grid g;
  // The handler grows the grid while the move is still under way, so the control has to look at
  // the row count again after the call. Row 103 is 4 past the last row, 99, and the count becomes
  // 100 + 4 + 6 = 110.
  g.owner.needMoreRows = [&](int count, int missing, int) { g.control.SetRowCount(count + missing + 6, false); };
  EXPECT_EQ(g.control.GotoRow(103), kDone);
  EXPECT_EQ(g.control.GetCurrentRow(), 103);
  EXPECT_EQ(g.control.GetRowCount(), 110);
  EXPECT_EQ(g.owner.calls.front(), "OnNeedMoreRows(100,4,0)");

  g.owner.needMoreRows = nullptr;
  // Row 109 is the last of the 110, so the next step down has to ask for exactly one more row.
  g.control.GotoRow(109);
  g.owner.Clear();
  EXPECT_EQ(g.control.MoveRow(kNext), kDone) << "no row came: the last row stays";
  EXPECT_EQ(g.control.GetCurrentRow(), 109);
  EXPECT_EQ(g.owner.calls.front(), "OnNeedMoreRows(110,1,0)");

  // Going above row 0 has a notification of its own, with the wanted row -1, and is the only call
  // made: no move is offered to the owner.
  g.control.GotoRow(0);
  g.owner.Clear();
  g.control.MoveRow(kPrevious);
  EXPECT_EQ(g.owner.calls, std::vector<std::string>{"OnRowBeforeFirst(110,-1)"});
}

TEST(GridMoves, ScrollOperations) {
  // Scrolling leaves the current cell at 0,0 even when it goes out of view. A page stops at the
  // ends, so from top row 80 the wanted 94 becomes 86, but a scroll that could not move at all
  // gives kOutOfRange. SetLeftColumn differs from SetTopRow in that the present value is accepted
  // with kDone.
  RunMoves({
      {"top row", nullptr, [](Control& c) { return c.SetTopRow(10); }, kDone, {0, 0, 10, 0}},
      {"the present top row", nullptr, [](Control& c) { return c.SetTopRow(0); }, kOutOfRange, {0, 0, 0, 0}},
      {"past the last possible top row", nullptr, [](Control& c) { return c.SetTopRow(87); }, kOutOfRange, {0, 0, 0, 0}},
      {"above the first row", nullptr, [](Control& c) { return c.SetTopRow(-1); }, kOutOfRange, {0, 0, 0, 0}},
      {"left column", nullptr, [](Control& c) { return c.SetLeftColumn(9); }, kDone, {0, 0, 0, 9}},
      {"the present left column", nullptr, [](Control& c) { return c.SetLeftColumn(0); }, kDone, {0, 0, 0, 0}},
      {"past the last left column", nullptr, [](Control& c) { return c.SetLeftColumn(10); }, kOutOfRange, {0, 0, 0, 0}},
      {"one row down", nullptr, [](Control& c) { return c.ScrollRows(kNext); }, kDone, {0, 0, 1, 0}},
      {"one row up at the top", nullptr, [](Control& c) { return c.ScrollRows(kPrevious); }, kOutOfRange, {0, 0, 0, 0}},
      {"a page down", nullptr, [](Control& c) { return c.ScrollRows(kPageForward); }, kDone, {0, 0, 14, 0}},
      {"a page down near the end", [](Grid& g) { g.control.SetTopRow(80); },
       [](Control& c) { return c.ScrollRows(kPageForward); }, kDone, {0, 0, 86, 0}},
      {"a page up", [](Grid& g) { g.control.SetTopRow(20); }, [](Control& c) { return c.ScrollRows(kPageBack); }, kDone,
       {0, 0, 6, 0}},
      {"a page up near the top", [](Grid& g) { g.control.SetTopRow(5); },
       [](Control& c) { return c.ScrollRows(kPageBack); }, kDone, {0, 0, 0, 0}},
      {"to the end", nullptr, [](Control& c) { return c.ScrollRows(kLast); }, kDone, {0, 0, 86, 0}},
      {"to the top at the top", nullptr, [](Control& c) { return c.ScrollRows(kFirst); }, kOutOfRange, {0, 0, 0, 0}},
      {"unknown row scroll", nullptr, [](Control& c) { return c.ScrollRows(9); }, kUnknownKind, {0, 0, 0, 0}},
      {"one column right", nullptr, [](Control& c) { return c.ScrollColumns(kNext); }, kDone, {0, 0, 0, 1}},
      {"one column left at the first", nullptr, [](Control& c) { return c.ScrollColumns(kPrevious); }, kOutOfRange,
       {0, 0, 0, 0}},
      {"a page left at the first", nullptr, [](Control& c) { return c.ScrollColumns(kPageBack); }, kOutOfRange,
       {0, 0, 0, 0}},
      {"to the last left column", nullptr, [](Control& c) { return c.ScrollColumns(kLast); }, kDone, {0, 0, 0, 9}},
      {"right at the last left column", [](Grid& g) { g.control.SetLeftColumn(9); },
       [](Control& c) { return c.ScrollColumns(kNext); }, kOutOfRange, {0, 0, 0, 9}},
      {"a page right", nullptr, [](Control& c) { return c.ScrollColumns(kPageForward); }, kDone, {0, 0, 0, 1}},
      {"a page left", [](Grid& g) { g.control.SetLeftColumn(5); }, [](Control& c) { return c.ScrollColumns(kPageBack); },
       kDone, {0, 0, 0, 4}},
      {"refused by the owner",
       [](Grid& g) { g.owner.canScroll = [](int, int, int, int) { return false; }; },
       [](Control& c) { return c.ScrollRows(kNext); }, kRefused, {0, 0, 0, 0}},
  });
}

TEST(GridMoves, NotificationsComeInAFixedOrder) {
  struct Case {
    const char* name;
    std::function<void(Grid&)> act;
    std::vector<std::string> calls;
  };
  // The target cell is fetched before the owner is asked, and the changes are reported only after
  // its consent: row, column, cell, then the scroll positions. The arguments are ordered
  // differently: OnCanMoveCell(0,0,3,20) gives the old cell and then the new one,
  // OnCellChanged(0,3,0,20) the old and new column and then the old and new row.
  const Case cases[] = {
      {"a move within the view",
       [](Grid& g) { g.control.GotoRow(1); },
       {"OnFetchCell(0,1)", "OnCanMoveCell(0,0,0,1)", "OnRowChanged(0,1)", "OnCellChanged(0,0,0,1)",
        "OnFetchCell(0,1)"}},
      {"a move that scrolls both ways",
       [](Grid& g) { g.control.GotoCell(3, 20); },
       {"OnFetchCell(3,20)", "OnCanMoveCell(0,0,3,20)", "OnRowChanged(0,20)", "OnColumnChanged(0,3)",
        "OnCellChanged(0,3,0,20)", "OnTopRowChanged(0,7)", "OnLeftColumnChanged(0,3)", "OnFetchCell(3,20)"}},
      {"a refused move", [](Grid& g) {
         g.owner.canMove = [](int, int, int, int) { return false; };
         g.control.GotoRow(1);
       },
       {"OnFetchCell(0,1)", "OnCanMoveCell(0,0,0,1)"}},
      {"no move", [](Grid& g) { g.control.GotoCell(0, 0); }, {}},
      {"a scroll", [](Grid& g) { g.control.SetTopRow(5); }, {"OnCanScroll(0,0,0,5)", "OnTopRowChanged(0,5)"}},
      {"a stylus tap on a cell",
       [](Grid& g) {
         // With rows 20 pixels high, y = 45 falls in row 2, which covers 40 to 59. The third
         // argument of OnCellClicked is 1 for the press and 0 for the release.
         g.control.AreaPress({10, 45}, 0);
         g.control.AreaRelease({10, 45}, 0);
       },
       {"OnFetchCell(0,2)", "OnFetchCell(0,2)", "OnCanMoveCell(0,0,0,2)", "OnRowChanged(0,2)",
        "OnCellChanged(0,0,0,2)", "OnFetchCell(0,2)", "OnCellClicked(0,2,1,-1)", "OnFetchCell(0,2)",
        "OnCellClicked(0,2,0,-1)"}},
      {"a double tap",
       [](Grid& g) {
         g.control.AreaPress({10, 45}, 0);
         g.control.AreaRelease({10, 45}, 0);
         // Drops the calls of the first tap, so that the list shows what the double click adds.
         g.owner.Clear();
         g.control.AreaDoubleClick({10, 45}, 0);
         g.control.AreaRelease({10, 45}, 0);
       },
       {"OnFetchCell(0,2)", "OnCellDoubleClicked(0,2,-1)", "OnFetchCell(0,2)", "OnCellClicked(0,2,0,-1)"}},
      {"a tap below the last row", [](Grid& g) {
         // Three rows end at y = 60, so a press at 200 hits no cell and is reported as -1,-1.
         g.control.SetRowCount(3);
         g.owner.Clear();
         g.control.AreaPress({10, 200}, 0);
       },
       {"OnCellClicked(-1,-1,1,0)"}},
  };
  for (const Case& c : cases) {
    Grid g;
    // Fetches are left out of the record unless this is set. It has to be on before the action
    // runs, and Clear does not switch it off.
    g.owner.recordFetches = true;
    g.owner.Clear();
    c.act(g);
    EXPECT_EQ(g.owner.calls, c.calls) << c.name;
  }
}

TEST(GridMoves, AnOwnerMayMoveFromItsNotifications) {
  class Redirect : public Owner {
   public:
    Control* control = nullptr;
    // The base class records the call before the redirect starts a second move inside the first
    // one. That inner move reports row 8, not 5, so it does not redirect again.
    void OnRowChanged(int from, int to) override {
      Owner::OnRowChanged(from, to);
      if (to == 5) control->GotoRow(8);  // row 5 is not to be stayed on
    }
  };
  GridWith<Redirect> g;
  // Must be set before the first move to row 5, as the handler uses the pointer without a check.
  g.owner.control = &g.control;
  EXPECT_EQ(g.control.GotoRow(5), kDone);
  EXPECT_EQ(g.control.GetCurrentRow(), 8);
  g.owner.Clear();
  g.control.GotoRow(9);
  // Entry 0 is the OnCanMoveCell call, since fetches are not recorded here.
  EXPECT_EQ(g.owner.calls[1], "OnRowChanged(8,9)") << "the next move starts from where the owner left it";
}

TEST(GridMoves, MovesOutOfAndIntoJoinedBlocks) {
  Grid g;
  // Rows 2 to 4 of column 0 are one block with its origin at row 2.
  g.owner.fetch = [](int c, int r, CCellGridCell* cell) {
    // Cells outside the block are left as they come. Inside it, the origin names the far end of
    // the block, row 4, and the other cells point back to the origin, row 2.
    if (c != 0 || r < 2 || r > 4) return;
    cell->joined = 1;
    cell->joinOrigin = r == 2;
    cell->joinColumn = 0;
    cell->joinRow = r == 2 ? 4 : 2;
  };
  EXPECT_EQ(g.control.GotoRow(3), kDone);
  EXPECT_EQ(g.control.GetCurrentRow(), 2) << "a move into a block lands on its origin";
  // Stepping from row 2 to row 3 would land inside the block and be sent back to its origin, so
  // the move has to start from the block's last row: 4 + 1 = 5.
  EXPECT_EQ(g.control.MoveRow(kNext), kDone);
  EXPECT_EQ(g.control.GetCurrentRow(), 5) << "down from the block goes to the row after it";
  // The step up from row 5 meets row 4, which belongs to the block, and so ends at row 2.
  EXPECT_EQ(g.control.MoveRow(kPrevious), kDone);
  EXPECT_EQ(g.control.GetCurrentRow(), 2);
  EXPECT_EQ(g.control.GotoCell(0, 4), kDone);
  EXPECT_EQ(g.control.GetCurrentRow(), 2);
}

TEST(GridMoves, RowCountsAndUniformHeights) {
  Grid g;
  g.control.GotoRow(50);
  g.owner.Clear();
  EXPECT_EQ(g.control.SetRowCount(-1), kOutOfRange);
  ASSERT_EQ(g.control.SetRowCount(30), kDone);
  EXPECT_EQ(g.control.GetCurrentRow(), 29) << "the current row comes down to the last";
  // Being the first entry, this also shows that the refused count of -1 notified nobody.
  EXPECT_EQ(g.owner.calls[0], "OnRowChanged(50,29)");
  ASSERT_EQ(g.control.SetRowCount(0), kDone);
  // An empty grid keeps 0 as its current row and column rather than -1.
  EXPECT_EQ(Now(g), (Where{0, 0, 0, 0}));

  EXPECT_FALSE(g.control.HasUniformRowHeight());
  g.control.SetRowCount(63999);
  EXPECT_FALSE(g.control.HasUniformRowHeight());
  g.control.SetRowCount(64000);
  EXPECT_TRUE(g.control.HasUniformRowHeight()) << "64,000 rows or more share one height";
  g.control.SetRowCount(64002);
  // At 64,002 rows the request for separate heights is refused outright. At 64,001 it is accepted,
  // yet the shared height stays in force; only at 100 rows does the request take effect.
  EXPECT_EQ(g.control.SetUniformRowHeight(0), kOutOfRange);
  g.control.SetRowCount(64001);
  EXPECT_EQ(g.control.SetUniformRowHeight(0), kDone);
  EXPECT_TRUE(g.control.HasUniformRowHeight()) << "the row count brings it back to one height";
  g.control.SetRowCount(100);
  EXPECT_EQ(g.control.SetUniformRowHeight(0), kDone);
  EXPECT_FALSE(g.control.HasUniformRowHeight());
  // The last row is back at the usual height of 20 after the count went up and down.
  EXPECT_EQ(g.control.GetRowHeight(99), 20);
}

TEST(GridMoves, ColumnCountsKeepFormatsAndHeadings) {
  Grid g(3, 10);
  g.control.ColumnFormat(1)->textColour = 0xABCDEF;
  // Column -1 is the row heading column. Its heading cell serves as the pattern for the headings
  // of columns added later, while their formats come from the default cell format.
  g.control.HeadingCell(-1)->text = "from the row heading column";
  g.control.GotoColumn(2);
  ASSERT_EQ(g.control.SetColumnCount(5), kDone);
  EXPECT_EQ(g.control.ColumnFormat(1)->textColour, 0xABCDEFu) << "a kept column keeps its format";
  EXPECT_EQ(g.control.ColumnFormat(4)->textColour, g.control.DefaultCellFormat().textColour);
  EXPECT_EQ(g.control.HeadingCell(4)->text, "from the row heading column");
  EXPECT_EQ(g.control.GetColumnWidth(4), 100);
  ASSERT_EQ(g.control.SetColumnCount(2), kDone);
  // The current column was 2, which no longer exists, so it comes down to the last one, 1.
  EXPECT_EQ(g.control.GetCurrentColumn(), 1);
  EXPECT_EQ(g.control.ColumnFormat(2), nullptr);
  EXPECT_EQ(g.control.SetColumnCount(-3), kOutOfRange);
}

TEST(GridCells, AssemblingReadingAndWriting) {
  Grid g(4, 10);
  Control& c = g.control;
  c.ColumnFormat(1)->textColour = 0x111111;
  CCellGridCell stored;
  // Only the text and the back colour are set. The other fields stay unset, which is what lets the
  // column format show through when the cell is read.
  stored.text = "stored";
  stored.backColour = 0x222222;
  ASSERT_EQ(c.SetCell(1, 3, stored), kDone);
  EXPECT_EQ(g.owner.calls.back(), "OnStoreCell(1,3)");

  g.owner.fetch = [](int column, int row, CCellGridCell* cell) {
    // The owner's fetch adds to the record the grid hands it and sets one field of one cell, so
    // each value checked below can be traced to a single source.
    if (column == 1 && row == 3) cell->selTextColour = 0x333333;
  };
  CCellGridCell cell;
  // GetCell returns 0 when the store holds a record for the cell and 1 when it does not; either
  // way a cell inside the counts is filled in from the templates.
  EXPECT_EQ(c.GetCell(1, 3, &cell), 0);
  EXPECT_EQ(cell.text, "stored");
  EXPECT_EQ(cell.textColour, 0x111111u) << "from the column format";
  EXPECT_EQ(cell.backColour, 0x222222u) << "from the store";
  EXPECT_EQ(cell.selTextColour, 0x333333u) << "from the owner";
  EXPECT_EQ(cell.borderStyle, 12) << "from the default format the column was made with";

  EXPECT_EQ(c.GetCell(1, 4, &cell), 1) << "nothing stored";
  // Leaves a mark in the record, to tell a read that does not touch it from one that resets it.
  cell.text = "untouched";
  EXPECT_EQ(c.GetCell(4, 0, &cell), 1);
  EXPECT_EQ(cell.text, "untouched") << "a cell outside the counts leaves the record alone";
  EXPECT_EQ(c.GetStoredCell(4, 0, &cell), 1);
  EXPECT_TRUE(cell.text.empty()) << "while the stored read resets it";
  EXPECT_EQ(c.SetCell(0, 10, stored), kOutOfRange);

  ASSERT_EQ(c.GetStoredCell(1, 3, &cell), 0);
  // kNoColour means unset, so a caller can tell what was stored from what was inherited.
  EXPECT_EQ(cell.textColour, kNoColour) << "the stored record comes without templates";

  // Headings: the default heading format under the column's heading cell.
  CCellGridCell heading;
  heading.text = "Name";
  // Row -1 addresses the column headings, which are written and read through the same calls as
  // data cells.
  ASSERT_EQ(c.SetCell(2, -1, heading), kDone);
  ASSERT_EQ(c.GetCell(2, -1, &cell), 0);
  EXPECT_EQ(cell.text, "Name");
  EXPECT_EQ(cell.borderStyle, border::kRaised);
  EXPECT_EQ(cell.alignment, 0x24);
}

TEST(GridCells, ColumnsReadFromOtherColumnsAndStores) {
  Grid g(4, 10);
  Control& c = g.control;
  pw::CCellGridStore other;
  ASSERT_EQ(c.SetDataSource(2, &other), kDone);
  CCellGridCell record;
  // One record is reused for several writes. The text stored first must survive the later changes,
  // so a store has to keep its own copy.
  record.text = "other store";
  other.SetCell(3, 1, &record);
  record.text = "own column 0";
  c.GetStore().SetCell(0, 1, &record);

  // A column format's source store selects the store for every data cell of the column.
  c.ColumnFormat(3)->sourceStore = 2;
  // And its source column the column of the store.
  c.ColumnFormat(2)->sourceColumn = 0;
  CCellGridCell cell;
  // The format of column 3 changes the store but not the column, so this reads cell 3,1 of the
  // store in slot 2.
  c.GetCell(3, 1, &cell);
  EXPECT_EQ(cell.text, "other store");
  c.GetCell(2, 1, &cell);
  EXPECT_EQ(cell.text, "own column 0");

  // Heading binding redirects stored reads and writes through the heading cells.
  c.HeadingCell(1)->sourceColumn = 3;
  // The two bindings chain: column 1 leads to column 3, and the heading of column 3 leads to store
  // 2. Reading cell 1,1 therefore gives cell 3,1 of the other store.
  c.HeadingCell(3)->sourceStore = 2;
  ASSERT_EQ(c.GetStoredCell(1, 1, &cell), 0);
  EXPECT_EQ(cell.text, "other store");
  record.text = "written through column 1";
  c.SetCell(1, 5, record);
  // The write took the same path as the read, so the text meant for cell 1,5 is found at 3,5 of
  // the other store.
  other.GetCell(3, 5, &cell);
  EXPECT_EQ(cell.text, "written through column 1");
  c.SetHeadingBinding(false);
  // Without the binding the read goes to the grid's own store, where cell 1,1 was never written.
  EXPECT_EQ(c.GetStoredCell(1, 1, &cell), 1);

  EXPECT_EQ(c.SetDataSource(0, &other), kOutOfRange) << "slot 0 is the grid's own store";
  EXPECT_EQ(c.SetCurrentDataSource(3), kOutOfRange) << "an empty slot";
  // The lookup falls back to type 0 for an unknown id, so the result can be used here without a
  // null check.
  EXPECT_EQ(c.FindCellType(77)->GetTypeId(), 0) << "an unknown type is the text type";
  EXPECT_EQ(c.FindCellType(pw::CCellGridCheckType::kTypeId)->GetTypeId(), pw::CCellGridCheckType::kTypeId);
}

}  // namespace
