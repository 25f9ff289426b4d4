/*
 * Exercises in-place editing from opening a cell's edit window to storing or dropping its text.
 * BeginEdit creates the window through the view and asks the owner, characters and keys then go to
 * the object GetEdit returns, and a key that ends the edit asks the owner before it stores the
 * text, moves the current cell and opens the next edit. The tests read the outcome in three
 * places: the box with the text being typed, the stored cell, and the calls and flags the owner
 * recorded. A fresh grid starts with cell 0,0 as the current one, which is why column 0's format
 * and cell 0,0 are prepared so often.
 */
#include <gtest/gtest.h>

#include "GridHarness.h"

namespace {

using namespace gridtest;
using pw::CCellGridCheckType;
using pw::CCellGridDropListType;
using pw::CCellGridProgressType;

std::string StoredText(Grid& g, int column, int row) {
  CCellGridCell cell;
  g.control.GetStoredCell(column, row, &cell);
  return cell.text;
}

// Feeds the characters one by one through the edit rather than into the box, so that the mask and
// the owner's refusal act on each of them.
void Type(Grid& g, const std::u16string& text) {
  for (char16_t c : text) g.control.GetEdit().Char(c);
}

std::u16string BoxText(Grid& g) { return g.view.box ? g.view.box->text : u"(none)"; }

TEST(GridEdit, WhichCellsCanBeEditedInPlace) {
  struct Case {
    const char* name;
    std::function<void(Grid&)> setUp;
    int result;
  };
  // Returns a setup function for one case. The inner lambda copies type, as it runs long after the
  // outer call has returned.
  auto columnType = [](int type) { return [=](Grid& g) { g.control.ColumnFormat(0)->typeId = type; }; };
  const Case cases[] = {
      {"a text cell", nullptr, 0},
      {"a read-only cell", [](Grid& g) { g.control.ColumnFormat(0)->readOnly = 1; }, 1},
      {"a check box", columnType(CCellGridCheckType::kTypeId), 1},
      {"a progress bar", columnType(CCellGridProgressType::kTypeId), 1},
      {"an arrow marker", columnType(8), 1},
      {"a drop-down list", columnType(CCellGridDropListType::kTypeId), 0},
      {"spin buttons", columnType(6), 0},
      {"an unknown type edits as text", columnType(55), 0},
      {"the owner refuses", [](Grid& g) { g.owner.canBeginEdit = false; }, 1},
      {"no current cell", [](Grid& g) { g.control.ClearCurrentCell(); }, 1},
  };
  for (const Case& c : cases) {
    // A new grid for each case, so no column format or owner setting carries over to the next one.
    // The plain text case has an empty function, which must not be called.
    Grid g;
    if (c.setUp) c.setUp(g);
    EXPECT_EQ(g.control.BeginEdit(), c.result) << c.name;
    EXPECT_EQ(g.view.editorOpen, c.result == 0) << c.name;
    EXPECT_EQ(g.control.GetEdit().IsOpen(), c.result == 0) << c.name;
  }
  Grid g;
  // The window exists before the owner is asked, so a refusal has to take it down again: one
  // created, one destroyed.
  g.owner.canBeginEdit = false;
  g.control.BeginEdit();
  EXPECT_EQ(g.view.editorsCreated, 1);
  EXPECT_EQ(g.view.editorsDestroyed, 1) << "a refused edit's window is destroyed";
}

TEST(GridEdit, TheEditWindowSitsInsideTheCellBorder) {
  class Styling : public Owner {
   public:
    int OnGetEditStyle(int, int, Rect*, CCellGridCell*, std::uint32_t* s, int) override {
      *s |= style::kMultiline | style::kAutoVScroll | style::kWantReturn;
      return 0;
    }
  };
  GridWith<Styling> g(3, 10);
  g.control.GotoCell(1, 2);
  CCellGridCell cell;
  cell.text = "limited";
  // With this kind of limit, upperBound is the greatest text length and is passed on to the box.
  cell.limitKind = 1;
  cell.upperBound = 12;
  g.control.SetCell(1, 2, cell);
  ASSERT_EQ(g.control.BeginEdit(), 0);
  // Cell 1,2 is (100, 40) .. (200, 60) relative to column 1 scrolled to the left edge; the default
  // border takes a pixel at the right and the bottom.
  EXPECT_EQ(g.view.lastSpec.rect, (Rect{0, 40, 99, 59}));
  EXPECT_EQ(g.view.lastSpec.style, style::kChild | style::kAutoHScroll | 0x1044u);
  EXPECT_EQ(g.view.lastSpec.limit, 12);
  EXPECT_EQ(g.view.box->text, u"limited");
  EXPECT_EQ(g.view.box->start, 0);
  EXPECT_EQ(g.view.box->end, 7) << "all text selected";
  EXPECT_TRUE(g.view.editorShown);
  EXPECT_EQ(g.control.GetEditColumn(), 1);
  EXPECT_EQ(g.control.GetEditRow(), 2);

  // The column has another type now, and moving to cell 0,0 scrolls back to the left edge. The
  // button takes 17 pixels off the right, so the box ends at 82 instead of 99.
  g.control.ColumnFormat(0)->typeId = CCellGridDropListType::kTypeId;
  g.control.GotoCell(0, 0);
  ASSERT_EQ(g.control.BeginEdit(), 0);
  EXPECT_EQ(g.view.lastSpec.rect, (Rect{0, 0, 99 - 17, 19})) << "the list button keeps its place";
}

TEST(GridEdit, TypingUnderAMask) {
  Grid g;
  // Each 0 takes a digit and the slashes are literals. The mask is 8 characters long, which also
  // becomes the limit of the box.
  g.control.ColumnFormat(0)->mask = "00/00/00";
  ASSERT_EQ(g.control.BeginEdit(), 0);
  EXPECT_EQ(g.view.box->limit, 8);
  Type(g, u"123199");
  EXPECT_EQ(BoxText(g), u"12/31/99") << "the slashes come by themselves";
  Type(g, u"7");
  EXPECT_EQ(BoxText(g), u"12/31/99") << "the mask is full";

  // The text is set directly with the caret behind the first group, where the next mask position
  // is a literal. The slash goes in before the typed character is tested, so it stays when the
  // letter is refused.
  g.view.box->SetText(u"12");
  g.view.box->SetSelection(2, 2);
  Type(g, u"x");
  EXPECT_EQ(BoxText(g), u"12/") << "a letter is refused after the literal went in";
  Type(g, u"4");
  EXPECT_EQ(BoxText(g), u"12/4");

  // A paste is laid over the mask.
  g.view.box->UserEdit(u"12-31-99", 8);
  g.control.GetEdit().TextEdited();
  EXPECT_EQ(BoxText(g), u"12/31/99");
  EXPECT_EQ(g.view.box->end, 8);

  // Typing over a selection replaces it even when the character is refused.
  g.view.box->SetSelection(3, 5);
  Type(g, u"a");
  EXPECT_EQ(BoxText(g), u"12/99") << "the selection went and the rest moved up; the letter did not come";
}

TEST(GridEdit, TheEditKeepsItsOwnModifiedFlag) {
  Grid g;
  g.control.ColumnFormat(0)->mask = "00/00/00";
  CCellGridCell cell;
  cell.text = "123199";
  g.control.SetCell(0, 0, cell);
  // Opening the edit rewrites the box, from 123199 to 12/31/99. That change must not raise the
  // modified flag, or walking through cells would report edits nobody made.
  ASSERT_EQ(g.control.BeginEdit(), 0);
  EXPECT_EQ(BoxText(g), u"12/31/99") << "the stored text is laid over the mask";
  EXPECT_FALSE(g.control.GetEdit().GetModify()) << "neither the start nor the mask count as edits";
  g.control.GetEdit().KeyDown(vk::kDown, 0);
  EXPECT_FALSE(g.owner.endedModified);
  EXPECT_EQ(g.owner.endedText, "12/31/99");

  ASSERT_EQ(g.control.GetCurrentRow(), 1);
  // The Down key has already opened an edit in row 1, under the same column mask. Its flag is
  // raised by typing and handed to the owner when Up ends this second edit.
  Type(g, u"0");
  EXPECT_TRUE(g.control.GetEdit().GetModify());
  g.control.GetEdit().KeyDown(vk::kUp, 0);
  EXPECT_TRUE(g.owner.endedModified);
  EXPECT_EQ(StoredText(g, 0, 1), "0");

  // Editing in the box's own ways counts too.
  g.view.box->UserEdit(u"1", 1);
  // The text did not come through Char here, so this notification is what raises the flag.
  g.control.GetEdit().TextEdited();
  EXPECT_TRUE(g.control.GetEdit().GetModify());
}

TEST(GridEdit, KeysEndTheEditAndMoveOn) {
  struct Case {
    const char* name;
    std::pair<int, int> from;
    int key;
    unsigned modifiers;
    std::pair<int, int> to;
  };
  const Case cases[] = {
      {"Tab", {3, 4}, vk::kTab, 0, {4, 4}},
      {"Shift+Tab", {3, 4}, vk::kTab, kShift, {2, 4}},
      {"Return goes right", {3, 4}, vk::kReturn, 0, {4, 4}},
      {"Down", {3, 4}, vk::kDown, 0, {3, 5}},
      {"Up", {3, 4}, vk::kUp, 0, {3, 3}},
      {"Tab in the last column wraps to the next row", {9, 4}, vk::kTab, 0, {0, 5}},
      {"Shift+Tab in the first column wraps back", {0, 3}, vk::kTab, kShift, {9, 2}},
      {"Down on the last row stays there", {3, 99}, vk::kDown, 0, {3, 99}},
      {"Up on the first row stays there", {3, 0}, vk::kUp, 0, {3, 0}},
  };
  // Each case types a character first, to show that the text lands in the cell the edit began in,
  // even where the current cell moves on. On the first and last row the cell stays the same, yet
  // the edit is closed, stored and opened again.
  for (const Case& c : cases) {
    Grid g;
    g.control.GotoCell(c.from.first, c.from.second);
    ASSERT_EQ(g.control.BeginEdit(), 0) << c.name;
    Type(g, u"v");
    EXPECT_TRUE(g.control.GetEdit().KeyDown(c.key, c.modifiers)) << c.name;
    EXPECT_EQ(StoredText(g, c.from.first, c.from.second), "v") << c.name;
    EXPECT_EQ(g.Current(), c.to) << c.name;
    EXPECT_TRUE(g.view.editorOpen) << c.name << ": editing goes on in the next cell";
    EXPECT_EQ(g.control.GetEditColumn(), c.to.first) << c.name;
    EXPECT_EQ(g.control.GetEditRow(), c.to.second) << c.name;
  }
  Grid g;
  ASSERT_EQ(g.control.BeginEdit(), 0);
  // False means the key was not used and is left to the box. WantsKey answers beforehand which
  // keys the edit claims for itself.
  EXPECT_FALSE(g.control.GetEdit().KeyDown(vk::kLeft, 0)) << "the box moves its caret itself";
  EXPECT_TRUE(g.control.GetEdit().WantsKey(vk::kTab));
  EXPECT_TRUE(g.control.GetEdit().WantsKey(vk::kEscape));
  EXPECT_FALSE(g.control.GetEdit().WantsKey(vk::kLeft));
}

TEST(GridEdit, EscapeDropsTheText) {
  Grid g;
  CCellGridCell cell;
  cell.text = "kept";
  g.control.SetCell(0, 0, cell);
  // The character given to BeginEdit is typed into the freshly opened box, where all of the old
  // text is selected.
  ASSERT_EQ(g.control.BeginEdit('n'), 0);
  EXPECT_EQ(BoxText(g), u"n") << "the first character replaces the selected text";
  EXPECT_TRUE(g.control.GetEdit().KeyDown(vk::kEscape, 0));
  EXPECT_FALSE(g.view.editorOpen);
  EXPECT_EQ(StoredText(g, 0, 0), "kept");
  // Escape must bypass the owner's question about ending as well, since there is no text to
  // accept.
  for (const std::string& call : g.owner.calls) EXPECT_NE(call, "OnEditEnd(0,0)");
}

TEST(GridEdit, ARefusedEndKeepsTheEditOpenAndAsksAgain) {
  Grid g;
  int asked = 0;
  bool allow = false;
  // Captures by reference, so the test can count the questions and change the answer halfway
  // through.
  g.owner.editEnd = [&] {
    ++asked;
    return allow;
  };
  ASSERT_EQ(g.control.BeginEdit(), 0);
  Type(g, u"draft");
  g.control.GetEdit().KeyDown(vk::kTab, 0);
  EXPECT_EQ(g.Current(), std::make_pair(0, 0)) << "Tab does not move";
  EXPECT_TRUE(g.view.editorOpen);
  g.control.GetEdit().KeyDown(vk::kTab, 0);
  EXPECT_EQ(asked, 2) << "the second Tab asks again rather than moving without the text";
  EXPECT_EQ(g.Current(), std::make_pair(0, 0));
  EXPECT_TRUE(StoredText(g, 0, 0).empty());
  // Losing the focus would normally store the text and close the window. While the owner refuses
  // the end, the draft has to survive and be there when the focus returns.
  g.control.GetEdit().FocusOut();
  EXPECT_TRUE(g.view.editorOpen) << "after a focus loss the window stays";
  allow = true;
  g.control.GetEdit().FocusIn();
  g.control.GetEdit().KeyDown(vk::kTab, 0);
  EXPECT_EQ(StoredText(g, 0, 0), "draft");
  EXPECT_EQ(g.Current(), std::make_pair(1, 0));
}

TEST(GridEdit, TheOwnerSteersMovesAndCharacters) {
  Grid g;
  // The owner overwrites the target of the Tab. Column 12 of 10 wraps like a Tab past the end, to
  // column 0 of the next row, so 12,6 becomes 0,7.
  g.owner.editMove = [](int* column, int* row) {
    *column = 12;  // past the last column: wrapped again
    *row = 6;
    return true;
  };
  ASSERT_EQ(g.control.BeginEdit(), 0);
  g.control.GetEdit().KeyDown(vk::kTab, 0);
  // The last recorded call names the new cell, which shows that the owner is asked about the
  // wrapped position and not the one it returned.
  EXPECT_EQ(g.owner.calls[g.owner.calls.size() - 1], "OnCanBeginEdit(0,7)");
  EXPECT_EQ(g.Current(), std::make_pair(0, 7));

  // Refusing the move differs from refusing the end: the edit closes and the current cell stays
  // where it was.
  g.owner.editMove = [](int*, int*) { return false; };
  g.control.GetEdit().KeyDown(vk::kDown, 0);
  EXPECT_FALSE(g.view.editorOpen) << "a refused move stops editing";
  EXPECT_EQ(g.Current(), std::make_pair(0, 7));

  g.owner.refusedChar = u'q';
  ASSERT_EQ(g.control.BeginEdit(), 0);
  Type(g, u"aqb");
  EXPECT_EQ(BoxText(g), u"ab");
  Type(g, u"\t\r");
  EXPECT_EQ(BoxText(g), u"ab") << "Tab and Return are no characters of the text";
}

TEST(GridEdit, LeavingTheCellEndsTheEdit) {
  Grid g;
  ASSERT_EQ(g.control.BeginEdit(), 0);
  Type(g, u"moved away");
  // Moving the current cell by code ends the edit as a key would, and the text goes to the old
  // cell 0,0, not to row 5.
  g.control.GotoRow(5);
  EXPECT_FALSE(g.view.editorOpen);
  EXPECT_EQ(StoredText(g, 0, 0), "moved away");

  ASSERT_EQ(g.control.BeginEdit(), 0);
  Type(g, u"lost focus");
  g.control.GetEdit().FocusOut();
  EXPECT_FALSE(g.view.editorOpen);
  EXPECT_EQ(StoredText(g, 0, 5), "lost focus");

  ASSERT_EQ(g.control.BeginEdit(), 0);
  ASSERT_EQ(g.control.BeginEdit(), 0);
  // One window is open at this point, so every earlier one must have been destroyed: created
  // exceeds destroyed by exactly one.
  EXPECT_EQ(g.view.editorsCreated, g.view.editorsDestroyed + 1) << "a new edit replaces the old window";
}

}  // namespace
