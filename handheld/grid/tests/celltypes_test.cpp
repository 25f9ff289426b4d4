/*
 * Drives the special cell types through a whole grid: a column is given a type, then taps and keys
 * are sent to the control, and the tests look at the stored cells, the owner's list of calls and
 * the requests to the view. Drawing is tested apart from that, by giving a cell straight to its
 * type and reading what the recording canvas holds. The pixel numbers rest on the harness's fixed
 * text size, 6 pixels a character and 12 high.
 */
#include <gtest/gtest.h>

#include "GridHarness.h"

namespace {

using namespace gridtest;
using pw::CCellGridCellType;
using pw::CCellGridCheckType;
using pw::CCellGridDropListType;
using pw::CCellGridProgressType;
using pw::CCellGridSpinType;

// Column 0 of the grid gets the type; its cells are 100 x 20 with a border on the right and bottom.
void TypeColumn(Grid& g, int type, int options = -1) {
  g.control.ColumnFormat(0)->typeId = type;
  g.control.ColumnFormat(0)->typeOptions = options;
  // The grid already stands on cell 0,0, so it has to leave and return for the cell to be entered
  // with its new type.
  g.control.GotoCell(1, 0);
  g.control.GotoCell(0, 0);
}

CCellGridCell Stored(Grid& g, int column, int row) {
  CCellGridCell cell;
  g.control.GetStoredCell(column, row, &cell);
  return cell;
}

TEST(GridCellTypes, CheckBoxesFlipOnATapInTheBoxOrTheSpaceBar) {
  Grid g;
  TypeColumn(g, CCellGridCheckType::kTypeId);
  CCellGridCell zero;
  zero.text = "0";
  g.control.SetCell(0, 0, zero);
  // The box is 12 pixels square, 3 pixels in, centred in the 19 pixels inside the border.
  g.owner.Clear();
  // The box covers 3 to 14 in both directions, as (19 - 12) / 2 is 3; the tap at 14,14 below hits
  // its last pixel.
  g.control.AreaPress({8, 8}, 0);
  // The last number is the cell type's answer: -2 for a press on the box, 0 for one beside it.
  EXPECT_EQ(g.owner.calls.back(), "OnCellClicked(0,0,1,-2)");
  g.control.AreaRelease({8, 8}, 0);
  EXPECT_EQ(Stored(g, 0, 0).text, "1");
  EXPECT_EQ(Stored(g, 0, 0).number, 1);
  g.control.AreaPress({14, 14}, 0);
  g.control.AreaRelease({14, 14}, 0);
  EXPECT_EQ(Stored(g, 0, 0).text, "0");
  g.control.AreaPress({40, 8}, 0);
  EXPECT_EQ(g.owner.calls.back(), "OnCellClicked(0,0,1,0)") << "beside the box";
  g.control.AreaRelease({40, 8}, 0);
  EXPECT_EQ(Stored(g, 0, 0).text, "0");
  g.control.AreaKeyDown(vk::kSpace, 0);
  EXPECT_EQ(Stored(g, 0, 0).text, "1");
  g.control.AreaDoubleClick({8, 8}, 0);
  EXPECT_EQ(Stored(g, 0, 0).text, "0") << "a double tap is a tap";

  // The first tap on a cell that is not current moves there and flips it at once.
  g.control.AreaPress({8, 28}, 0);
  EXPECT_EQ(Stored(g, 0, 1).text, "1");
}

TEST(GridCellTypes, DropDownListsOfferTheLinesOfTheAlternateText) {
  // An item is a line closed by a line feed, so "blue" without one is not offered, while an empty
  // line is an item of its own.
  EXPECT_EQ(CCellGridDropListType::Items("red\ngreen\nblue"), (std::vector<std::string>{"red", "green"}));
  EXPECT_EQ(CCellGridDropListType::Items("a\n\nb\n"), (std::vector<std::string>{"a", "", "b"}));
  EXPECT_TRUE(CCellGridDropListType::Items("no line feed").empty());
  struct Place {
    Rect cell;
    int items;
    Rect list;
  };
  // The list starts 10 pixels right of the cell and is 12 pixels a line high, plus one line and 2
  // pixels: two items give 3 * 12 + 2 = 38. The height stops at 16 * 12 + 2 = 194. The client is
  // 174 x 284, and a list reaching past it is moved back, not cut.
  for (const Place& p : {Place{{0, 0, 99, 19}, 2, {10, 19, 109, 57}},
                         Place{{0, 260, 99, 279}, 2, {10, 246, 109, 284}},   // pushed up
                         Place{{100, 0, 174, 19}, 2, {100, 19, 174, 57}},    // pushed left
                         Place{{0, 0, 99, 19}, 40, {10, 19, 109, 213}}})     // 16 lines at most
    EXPECT_EQ(CCellGridDropListType::ListRect(p.cell, p.items, 12, {174, 284}), p.list) << p.items;

  Grid g;
  TypeColumn(g, CCellGridDropListType::kTypeId);
  CCellGridCell cell;
  cell.altText = "red\ngreen\nblue\n";
  g.control.SetCell(0, 0, cell);
  g.owner.Clear();
  // The button is the 16 pixels at the right of the 99 inside the border.
  g.control.AreaPress({90, 5}, 0);
  EXPECT_TRUE(g.view.dropListOpen);
  EXPECT_EQ(g.view.dropListItems, (std::vector<std::string>{"red", "green", "blue"}));
  EXPECT_EQ(g.view.dropListRect, (Rect{10, 19, 109, 69}));
  // The type's event is the last call but one, because the click on the cell is written after it.
  EXPECT_EQ(g.owner.calls[g.owner.calls.size() - 2], "OnCellTypeEvent(2,0,0,100)");
  g.control.AreaRelease({90, 5}, 0);
  // The view passes "green", but the owner replaces the text while it handles the event, and the
  // replacement is what gets stored.
  g.owner.choose = "GREEN";
  g.control.DropListChoose("green");
  EXPECT_EQ(Stored(g, 0, 0).text, "GREEN") << "the owner may change the chosen text";
  EXPECT_FALSE(g.view.dropListOpen);

  // A press on the button while the list is open closes it.
  g.control.AreaPress({90, 5}, 0);
  g.control.AreaRelease({90, 5}, 0);
  ASSERT_TRUE(g.view.dropListOpen);
  g.control.AreaPress({90, 5}, 0);
  EXPECT_FALSE(g.view.dropListOpen);
  g.control.AreaRelease({90, 5}, 0);

  // The press that took the focus from the open list closed it; it does not open it again.
  g.control.AreaPress({90, 5}, 0);
  g.control.AreaRelease({90, 5}, 0);
  // In a widget the list loses the focus before the press arrives. Without remembering this, the
  // grid would see a closed list and the tap meant to close it would open it again. Only one press
  // is swallowed: the next one opens the list.
  g.control.DropListFocusLost();
  EXPECT_FALSE(g.view.dropListOpen);
  g.control.AreaPress({90, 5}, 0);
  EXPECT_FALSE(g.view.dropListOpen);
  g.control.AreaRelease({90, 5}, 0);
  g.control.AreaPress({90, 5}, 0);
  EXPECT_TRUE(g.view.dropListOpen);
  g.control.AreaRelease({90, 5}, 0);
  g.control.DropListCancel();
  EXPECT_FALSE(g.view.dropListOpen);

  g.control.AreaPress({30, 5}, 0);
  EXPECT_FALSE(g.view.dropListOpen) << "beside the button";
  g.control.AreaKeyDown(vk::kReturn, 0);
  EXPECT_TRUE(g.view.dropListOpen) << "Return opens it";
  g.control.DropListCancel();
  g.control.AreaKeyDown(vk::kDown, kControl);
  EXPECT_TRUE(g.view.dropListOpen) << "and Control+Down";
  // Down would otherwise move to row 1.
  EXPECT_EQ(g.control.GetCurrentRow(), 0) << "the key went to the list, not to the grid";
  g.control.GotoRow(3);
  EXPECT_FALSE(g.view.dropListOpen) << "leaving the cell closes it";
}

TEST(GridCellTypes, SpinButtonsTellTheOwner) {
  Grid g;
  TypeColumn(g, CCellGridSpinType::kTypeId);
  g.owner.Clear();
  // The buttons share the right side of the cell, one above the other: y 3 hits the upper one,
  // event 16, and y 15 the lower one, event 17.
  g.control.AreaPress({90, 3}, 0);
  EXPECT_EQ(g.owner.calls[g.owner.calls.size() - 2], "OnCellTypeEvent(6,0,0,16)");
  g.control.AreaRelease({90, 3}, 0);
  // The release gives the same -2 as a press on a button, so the owner can tell that it ends one.
  EXPECT_EQ(g.owner.calls.back(), "OnCellClicked(0,0,0,-2)");
  g.control.AreaPress({90, 15}, 0);
  EXPECT_EQ(g.owner.calls[g.owner.calls.size() - 2], "OnCellTypeEvent(6,0,0,17)");
  g.control.AreaRelease({90, 15}, 0);
  g.control.AreaPress({30, 5}, 0);
  g.control.AreaRelease({30, 5}, 0);
  EXPECT_EQ(g.owner.calls.back(), "OnCellClicked(0,0,0,0)") << "no button was pressed";
  Rect edit{0, 0, 99, 19};
  g.control.FindCellType(CCellGridSpinType::kTypeId)->AdjustEditRect(&edit);
  // The edit box leaves 17 pixels free at the right for the buttons: 99 - 17 = 82.
  EXPECT_EQ(edit.right, 82);
}

TEST(GridCellTypes, ProgressValuesAndLabels) {
  struct Case {
    const char* text;
    int value;
    const char* label;
  };
  // The value is the whole number at the start of the text, held between 0 and 100; the label
  // shows the held value, so "150" reads "% 100".
  for (const Case& c : {Case{"150", 100, "% 100"}, Case{"-3", 0, "% 0"}, Case{"42abc", 42, "% 42"},
                        Case{"", 0, "% 0"}, Case{" 7", 7, "% 7"}}) {
    CCellGridCell cell;
    cell.text = c.text;
    EXPECT_EQ(CCellGridProgressType::Value(cell), c.value) << c.text;
    EXPECT_EQ(CCellGridProgressType::Label(cell), c.label) << c.text;
  }
  CCellGridCell labelled;
  labelled.text = "30";
  labelled.altText = "thirty";
  // With option 1 the alternate text takes the place of the percentage.
  labelled.typeOptions = 1;
  EXPECT_EQ(CCellGridProgressType::Label(labelled), "thirty");
}

TEST(GridCellTypes, TextDrawing) {
  Grid g;
  pw::CCellGridCellType* text = g.control.FindCellType(0);
  const Rect rect{0, 0, 99, 19};
  struct Case {
    const char* name;
    std::function<void(CCellGridCell&)> set;
    bool selected, current;
    std::vector<std::string> strings;
    Point at;
  };
  // The positions follow from "abc" being 18 x 12 in a 99 x 19 cell: right is 99 - 3 - 18 = 78,
  // centred is (99 - 18) / 2 = 40 across and (19 - 12) / 2 = 3 down, and bottom is 19 - 1 - 12 =
  // 6.
  const Case cases[] = {
      {"left and top", [](auto& c) { c.alignment = 1; }, false, false, {"abc"}, {3, 1}},
      {"unset alignment is left and top", [](auto& c) { c.alignment = -1; }, false, false, {"abc"}, {3, 1}},
      {"right", [](auto& c) { c.alignment = 2; }, false, false, {"abc"}, {78, 1}},
      {"centred both ways", [](auto& c) { c.alignment = 0x24; }, false, false, {"abc"}, {40, 3}},
      {"bottom", [](auto& c) { c.alignment = 0x10; }, false, false, {"abc"}, {3, 6}},
      {"the alternate text on request", [](auto& c) { c.typeOptions = 8; }, false, false, {"alt"}, {3, 1}},
      {"too wide: cut before an ellipsis 3 pixels from the right",
       [](auto& c) {
         c.text = "a text much wider than the cell";
         c.typeOptions = 4;
       },
       false, false, {"a text much wider than the cell", "..."}, {3, 1}},
      {"narrow enough for no ellipsis", [](auto& c) { c.typeOptions = 4; }, false, false, {"abc"}, {3, 1}},
  };
  for (const Case& c : cases) {
    // Each case starts from the grid's default format, so only the fields it sets differ.
    CCellGridCell cell = g.control.DefaultCellFormat();
    cell.text = "abc";
    cell.altText = "alt";
    c.set(cell);
    RecordingCanvas canvas;
    text->Draw(canvas, rect, cell, c.selected, c.current);
    EXPECT_EQ(canvas.Strings(), c.strings) << c.name;
    // Stops the test here if nothing was drawn, since the next line reads the first text.
    ASSERT_FALSE(canvas.texts.empty()) << c.name;
    EXPECT_EQ((Point{canvas.texts[0].x, canvas.texts[0].y}), c.at) << c.name;
  }
  // The ellipsis: the text is clipped where "..." begins, 3 + 18 pixels before the right edge.
  CCellGridCell wide = g.control.DefaultCellFormat();
  wide.text = "a text much wider than the cell";
  wide.typeOptions = 4;
  RecordingCanvas canvas;
  text->Draw(canvas, rect, wide, false, false);
  EXPECT_EQ(canvas.texts[0].clip.right, 78);
  // The dots begin exactly where the clipped text ends, so the two never overlap.
  EXPECT_EQ(canvas.texts[1].x, 78);

  // Colours: selected and, with focus option 2, current cells take the selected colours.
  struct Colours {
    bool selected, current;
    int focusOptions;
    Colour text, background;
  };
  const Palette p;
  // Focus options 3 contain the 2 that colours the current cell as selected; with 1 alone it keeps
  // the window colours.
  for (const Colours& c : {Colours{false, false, 1, p.windowText, p.window},
                           Colours{true, false, 1, p.highlightText, p.highlight},
                           Colours{false, true, 1, p.windowText, p.window},
                           Colours{false, true, 3, p.highlightText, p.highlight}}) {
    g.control.SetFocusOptions(c.focusOptions);
    CCellGridCell cell = g.control.DefaultCellFormat();
    cell.text = "x";
    RecordingCanvas colours;
    text->Draw(colours, rect, cell, c.selected, c.current);
    EXPECT_EQ(colours.texts[0].colour, c.text);
    EXPECT_EQ(colours.texts[0].background, c.background);
  }
}

TEST(GridCellTypes, ArrowsAndCheckMarksByOptions) {
  Grid g;
  struct Case {
    int options;
    int triangles;
    int direction;  // 1 right, -1 left
  };
  // The options do not add up bit by bit: 32 alone points left, yet 40, which contains it, draws
  // two triangles to the right, and 100 draws none although it contains 64. Unset options, -1,
  // draw the same as 0.
  for (const Case& c : {Case{0, 1, 1}, Case{16, 1, 1}, Case{32, 1, -1}, Case{40, 2, 1}, Case{64, 2, 1},
                        Case{128, 2, -1}, Case{100, 0, 0}, Case{-1, 1, 1}}) {
    CCellGridCell cell = g.control.DefaultCellFormat();
    cell.typeOptions = c.options;
    RecordingCanvas canvas;
    g.control.FindCellType(8)->Draw(canvas, {0, 0, 99, 19}, cell, false, false);
    ASSERT_EQ(static_cast<int>(canvas.polygons.size()), c.triangles) << c.options;
    EXPECT_TRUE(canvas.texts.empty());
    if (c.triangles) {
      const auto& t = canvas.polygons[0];
      // The third corner is the tip, so its side of the first corner tells which way the triangle
      // points.
      EXPECT_EQ(t[2].x > t[0].x ? 1 : -1, c.direction) << c.options;
    }
  }
  RecordingCanvas narrow;
  g.control.FindCellType(8)->Draw(narrow, {0, 0, 3, 19}, g.control.DefaultCellFormat(), false, false);
  EXPECT_TRUE(narrow.polygons.empty()) << "no room for a triangle";

  // A check box draws a mark only when checked, and its label after the box.
  CCellGridCell box = g.control.DefaultCellFormat();
  box.altText = "label";
  RecordingCanvas unchecked, checked;
  pw::CCellGridCellType* check = g.control.FindCellType(CCellGridCheckType::kTypeId);
  check->Draw(unchecked, {0, 0, 99, 19}, box, false, false);
  // SetNumber also writes the text "1", the same text a tap on the box stores.
  box.SetNumber(1);
  check->Draw(checked, {0, 0, 99, 19}, box, false, false);
  EXPECT_EQ(unchecked.lines, 0);
  EXPECT_GT(checked.lines, 0);
  ASSERT_EQ(checked.Strings(), std::vector<std::string>{"label"});
  EXPECT_EQ(checked.texts[0].x, 12 + 6 + 3) << "3 pixels after the label's left edge, box + 6 in";
}

}  // namespace
