/*
 * Exercises the cell store by building it from a one-line layout string, applying an operation and
 * writing it back as such a string. Fill and Dump share this notation, so a table row can show
 * contents before and after. The store keeps rows of different lengths, and a cell may exist
 * without a record, shown as "_". The later tests cover reading, case-insensitive searching and
 * sorting, the last also with an owner that supplies the comparison.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "cellgrid/Notifications.h"
#include "cellgrid/Store.h"

namespace {

using pw::CCellGridCell;
using pw::CCellGridStore;

CCellGridCell Text(const std::string& text) {
  CCellGridCell c;
  c.text = text;
  return c;
}

// Rows separated by "|", cells by ","; "_" is a cell that exists without a record.
void Fill(CCellGridStore& store, const std::string& layout) {
  std::stringstream rows(layout);
  std::string row;
  for (int r = 0; std::getline(rows, row, '|'); ++r) {
    std::stringstream cells(row);
    std::string cell;
    bool any = false;
    for (int c = 0; std::getline(cells, cell, ','); ++c) {
      if (cell == "_") continue;
      CCellGridCell record = Text(cell);
      store.SetCell(c, r, &record);
      any = true;
    }
    if (!any) {
      // An empty row: made by writing below it.
      CCellGridCell scratch;
      // Writing to row r + 1 creates row r as an empty one on the way, and deleting the helper row
      // leaves row r as the last. This works because rows are filled from the top, so r + 1 holds
      // nothing yet.
      store.SetCell(0, r + 1, &scratch);
      store.DeleteRow(r + 1);
    }
  }
}

// CellCount differs from row to row and leaves out the heading cell. A cell whose GetCell fails is
// written as "_".
std::string Dump(CCellGridStore& store) {
  std::string out;
  for (int r = 0; r < store.RowCount(); ++r) {
    if (r) out += '|';
    for (int c = 0; c < store.CellCount(r); ++c) {
      if (c) out += ',';
      CCellGridCell cell;
      out += store.GetCell(c, r, &cell) == 0 ? cell.text : "_";
    }
  }
  return out;
}

TEST(CellStore, RowAndCellOperations) {
  struct Case {
    const char* name;
    std::function<int(CCellGridStore&)> operation;
    int result;
    const char* after;
  };
  // The middle row is shorter than the others, so column operations meet a row that lacks column
  // 2.
  const char* fixture = "a0,b0,c0|a1,b1|a2,b2,c2";
  // Inserting or deleting a row past the end changes nothing but still returns 0, whereas deleting
  // a missing cell returns 1. Deleting column 1 turns "a1,b1" into "a1,_", since b1 is the row's
  // final cell, while c0 moves left in "a0,b0,c0". Clear returns -1.
  const Case cases[] = {
      {"insert a row before row 1", [](auto& s) { return s.InsertRow(1); }, 0, "a0,b0,c0||a1,b1|a2,b2,c2"},
      {"insert a row before one that does not exist", [](auto& s) { return s.InsertRow(3); }, 0, fixture},
      {"insert a column where every row has a cell", [](auto& s) { return s.InsertColumn(1); }, 0,
       "a0,_,b0,c0|a1,_,b1|a2,_,b2,c2"},
      {"insert a column only some rows reach", [](auto& s) { return s.InsertColumn(2); }, 0, "a0,b0,_,c0|a1,b1|a2,b2,_,c2"},
      {"delete a row", [](auto& s) { return s.DeleteRow(0); }, 0, "a1,b1|a2,b2,c2"},
      {"delete a row that does not exist", [](auto& s) { return s.DeleteRow(5); }, 0, fixture},
      {"delete a cell: the later cells move left", [](auto& s) { return s.DeleteCell(0, 0); }, 0, "b0,c0|a1,b1|a2,b2,c2"},
      {"delete a cell that does not exist", [](auto& s) { return s.DeleteCell(2, 1); }, 1, fixture},
      {"delete a column: a row's final cell only loses its record", [](auto& s) { return s.DeleteColumn(1); }, 0,
       "a0,c0|a1,_|a2,c2"},
      {"delete the last column", [](auto& s) { return s.DeleteColumn(2); }, 0, "a0,b0,_|a1,b1|a2,b2,_"},
      {"overwrite a cell", [](auto& s) { auto c = Text("x"); return s.SetCell(1, 1, &c); }, 0, "a0,b0,c0|a1,x|a2,b2,c2"},
      {"write beyond a row's cells", [](auto& s) { auto c = Text("x"); return s.SetCell(3, 1, &c); }, 0,
       "a0,b0,c0|a1,b1,_,x|a2,b2,c2"},
      {"write a row below the others", [](auto& s) { auto c = Text("x"); return s.SetCell(1, 4, &c); }, 0,
       "a0,b0,c0|a1,b1|a2,b2,c2||_,x"},
      {"write above the first row", [](auto& s) { auto c = Text("x"); return s.SetCell(0, -1, &c); }, 1, fixture},
      {"clear", [](auto& s) { return s.Clear(); }, -1, ""},
  };
  for (const Case& c : cases) {
    CCellGridStore store;
    Fill(store, fixture);
    // Proves that Fill built the fixture, so a mismatch further down is due to the operation.
    ASSERT_EQ(Dump(store), fixture);
    EXPECT_EQ(c.operation(store), c.result) << c.name;
    EXPECT_EQ(Dump(store), c.after) << c.name;
  }
  CCellGridStore empty;
  // With no rows at all, column operations and sorting report 1.
  EXPECT_EQ(empty.InsertColumn(0), 1);
  EXPECT_EQ(empty.DeleteColumn(0), 1);
  EXPECT_EQ(empty.SortRowsBy(0), 1);
}

TEST(CellStore, WritingALaterRowMakesTheRowsBeforeItEmpty) {
  CCellGridStore store;
  CCellGridCell cell = Text("five");
  cell.textColour = 0xFF;
  ASSERT_EQ(store.SetCell(2, 5, &cell), 0);
  EXPECT_EQ(store.RowCount(), 6);
  CCellGridCell read;
  // Row 3 was created only to reach row 5 and has no cells, so reading it fails.
  EXPECT_EQ(store.GetCell(2, 3, &read), 1);
  EXPECT_EQ(store.GetCell(1, 5, &read), 1) << "the cells before column 2 exist but hold nothing";
  // Presets a text and a colour to see that the stored record, which has both, replaces them.
  read.textColour = 0x1;
  read.text = "template";
  ASSERT_EQ(store.GetCell(2, 5, &read), 0);
  EXPECT_EQ(read.text, "five") << "the stored record is merged into the one given";
  EXPECT_EQ(read.textColour, 0xFFu);

  // A row's heading cell lives apart from its data cells.
  CCellGridCell heading = Text("h");
  ASSERT_EQ(store.SetCell(-1, 5, &heading), 0);
  EXPECT_EQ(store.GetCell(-1, 5, &read), 0);
  EXPECT_EQ(read.text, "h");
  // Writing the heading, column -1, has not given data cell 0 a record. Columns below -1 are
  // refused.
  EXPECT_EQ(store.GetCell(0, 5, &read), 1);
  EXPECT_EQ(store.SetCell(-2, 5, &heading), 1);
}

TEST(CellStore, FindsTextsIgnoringCase) {
  CCellGridStore store;
  Fill(store, "x,Apple|y|z,APPLE|w,pear|v,apple");
  int row = -1;
  // Row 1 has no column 1 and row 3 holds another text, so the hits are rows 0, 2 and 4. FindNext
  // takes no start row: the store itself remembers where the last search stopped.
  ASSERT_EQ(store.FindFirst(1, "apple", &row), 0);
  EXPECT_EQ(row, 0);
  ASSERT_EQ(store.FindNext(1, "apple", &row), 0);
  EXPECT_EQ(row, 2);
  ASSERT_EQ(store.FindNext(1, "apple", &row), 0);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(store.FindNext(1, "apple", &row), 1);
  EXPECT_EQ(store.FindFirst(1, "appl", &row), 1) << "the whole text must match";
  ASSERT_EQ(store.FindFirst(1, "Apple", &row), 0) << "FindFirst starts again from row 0";
  EXPECT_EQ(row, 0);
}

// Sorts the other way round, as an owner may.
class Descending : public pw::grid::Notifications {
 public:
  // Negating the normal text comparison reverses the order and keeps equal cells equal. The
  // counter shows that the store really asked the owner.
  int OnCompareCells(const CCellGridCell* a, const CCellGridCell* b) override {
    ++calls;
    return -CompareCellTexts(a, b);
  }
  int calls = 0;
};

TEST(CellStore, SortsRowsStablyByTheListedColumns) {
  struct Case {
    const char* rows;
    std::vector<int> columns;
    const char* sorted;
  };
  // The first listed column decides and later ones break ties: {1, 0} puts "c,1" first and then
  // orders the two rows with 2 by column 0. Rows equal in all listed columns keep their order, as
  // "a,2" and "a,4" do. A missing cell sorts last, but an existing cell without a record sorts
  // first.
  const Case cases[] = {
      {"c|a|b", {0}, "a|b|c"},
      {"b,1|a,2|b,3|a,4", {0}, "a,2|a,4|b,1|b,3"},
      {"x,b|y|z,a|w", {1}, "z,a|x,b|y|w"},  // rows without the column go last, in their order
      {"a,2|b,1|a,1", {0, 1}, "a,1|a,2|b,1"},
      {"b|_,x|a", {0}, "_,x|a|b"},  // a cell without a record sorts first
      {"b,2|a,2|c,1", {1, 0}, "c,1|a,2|b,2"},
      {"d|c|b|a|e|f|a|b", {0}, "a|a|b|b|c|d|e|f"},
  };
  for (const Case& c : cases) {
    CCellGridStore store;
    Fill(store, c.rows);
    ASSERT_EQ(store.SortRows(c.columns.data(), static_cast<int>(c.columns.size())), 0);
    EXPECT_EQ(Dump(store), c.sorted) << c.rows;
  }

  CCellGridStore store;
  Descending owner;
  // The owner has to be set before sorting, since SortRowsBy takes its comparison from there.
  store.SetOwner(&owner);
  Fill(store, "b|c|a");
  ASSERT_EQ(store.SortRowsBy(0), 0);
  EXPECT_EQ(Dump(store), "c|b|a") << "the owner's comparison orders the rows";
  EXPECT_GT(owner.calls, 0);
}

}  // namespace
