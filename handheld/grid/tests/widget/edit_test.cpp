// The in-place edit window: starting on a double tap, typing through the mask, moving on with
// Tab, Return and the arrows, ending, escaping, and the clipboard commands.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QLineEdit>

#include "WidgetHarness.h"

namespace {

using namespace gridwidgettest;
using Strings = std::vector<std::string>;

// Begins editing on a double tap, as the query client does.
class EditingOwner : public GridOwner {
 public:
  // The base class goes first so that its handling of the notification is kept. BeginEdit names no
  // cell: it works on the current one, which the first tap of the double tap has already moved
  // here.
  void OnCellDoubleClicked(int column, int row, const Rect& cell, const Point& point, int typeResult) override {
    GridOwner::OnCellDoubleClicked(column, row, cell, point, typeResult);
    BeginEdit();
  }
};

// Four columns of 40 and the heading of 50 take 210 of the 240 pixels, and ten rows with their
// heading 220 of 320. Default columns would need 450, and bringing one into view would shift the
// points that At computes.
struct EditWindow : WindowWith<EditingOwner> {
  EditWindow() : WindowWith<EditingOwner>(4, 10) {
    // Narrow columns, so that every column shows and nothing scrolls.
    for (int c = 0; c < 4; ++c) grid.SetColumnWidth(c, 40);
  }
  // Stands in for CellPoint, which counts on columns of 100. Cell (1,2) gives (60, 50).
  static QPoint At(int column, int row) { return {column * 40 + 20, row * kRowHeight + 10}; }
  void Store(int column, int row, const std::string& text, const std::string& mask = {}) {
    CCellGridCell cell;
    cell.text = text;
    cell.mask = mask;
    grid.SetCell(column, row, cell);
  }
  std::string Stored(int column, int row) {
    CCellGridCell cell;
    grid.GetStoredCell(column, row, &cell);
    return cell.text;
  }
  // Returns null when the double tap opened no edit. The pointer is good only until that edit
  // ends; tests that go on to another cell ask EditWindow again.
  QLineEdit* Open(int column, int row) {
    DoubleTap(Area(), At(column, row));
    Settle();
    return grid.EditWindow();
  }
};

TEST(GridWidgetEdit, ADoubleTapOpensTheEditOverTheCellWithItsTextSelected) {
  EditWindow w;
  w.Store(1, 2, "old");
  QLineEdit* edit = w.Open(1, 2);
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->objectName(), "id237");
  // With the area as its parent, the edit's geometry counts from the area's corner, as the
  // rectangle below assumes.
  EXPECT_EQ(edit->parentWidget(), w.Area());
  // Inside the cell's right and bottom grid lines.
  EXPECT_EQ(edit->geometry(), QRect(40, 40, 39, 19));
  EXPECT_TRUE(edit->isVisible());
  EXPECT_TRUE(edit->hasFocus());
  EXPECT_EQ(edit->text(), "old");
  EXPECT_EQ(edit->selectedText(), "old");
  EXPECT_TRUE(w.grid.GetEdit().IsActive());
  EXPECT_EQ(w.grid.GetEditColumn(), 1);
  EXPECT_EQ(w.grid.GetEditRow(), 2);
}

TEST(GridWidgetEdit, KeysEndTheEditAndContinueInTheNextCell) {
  struct Case {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    std::pair<int, int> from, to;  // to {-1, -1}: the edit closes
    bool written;
  };
  // With 4 columns and 10 rows, column 3 and row 9 are the last. Return moves to the right just as
  // Tab does. Qt reports Shift+Tab as the key Backtab, so that is what is sent. Page Down does not
  // end the edit, so nothing has been written yet although "new" was typed.
  const Case cases[] = {
      {"Tab", Qt::Key_Tab, {}, {1, 2}, {2, 2}, true},
      {"Tab in the last column wraps", Qt::Key_Tab, {}, {3, 2}, {0, 3}, true},
      {"Shift+Tab in the first column goes back a row", Qt::Key_Backtab, Qt::ShiftModifier, {0, 3}, {3, 2}, true},
      {"Return", Qt::Key_Return, {}, {1, 2}, {2, 2}, true},
      {"Down", Qt::Key_Down, {}, {1, 2}, {1, 3}, true},
      {"Down in the last row stays there", Qt::Key_Down, {}, {1, 9}, {1, 9}, true},
      {"Up", Qt::Key_Up, {}, {1, 2}, {1, 1}, true},
      {"Escape drops the text", Qt::Key_Escape, {}, {1, 2}, {-1, -1}, false},
      {"Page Down stays with the edit", Qt::Key_PageDown, {}, {1, 2}, {1, 2}, false},
  };
  for (const Case& c : cases) {
    EditWindow w;
    w.Store(c.from.first, c.from.second, "old");
    QLineEdit* edit = w.Open(c.from.first, c.from.second);
    ASSERT_NE(edit, nullptr) << c.name;
    // The edit opens with its text selected, so typing replaces "old" instead of adding to it.
    QTest::keyClicks(edit, "new");
    QTest::keyClick(edit, static_cast<Qt::Key>(c.key), c.modifiers);
    w.Settle();
    EXPECT_EQ(w.Stored(c.from.first, c.from.second), c.written ? "new" : "old") << c.name;
    // The owner has seen no ended text both after Escape, which drops it, and after Page Down,
    // where the edit is still open.
    EXPECT_EQ(w.grid.endedText, c.written ? "new" : "") << c.name;
    if (c.to.first < 0) {
      EXPECT_EQ(w.grid.EditWindow(), nullptr) << c.name;
      EXPECT_TRUE(w.Area()->hasFocus()) << c.name << ": the area keeps the keyboard";
      EXPECT_EQ(w.Current(), c.from) << c.name;
      continue;
    }
    EXPECT_EQ(w.Current(), c.to) << c.name;
    // Fetched again because the edit that took the key may be gone. In the last-row case the cell
    // is the same, but the text was still written and editing goes on.
    QLineEdit* next = w.grid.EditWindow();
    ASSERT_NE(next, nullptr) << c.name << ": editing goes on";
    EXPECT_TRUE(next->hasFocus()) << c.name;
    EXPECT_EQ(w.grid.GetEditColumn(), c.to.first) << c.name;
    EXPECT_EQ(w.grid.GetEditRow(), c.to.second) << c.name;
    EXPECT_EQ(next->geometry().topLeft(), QPoint(c.to.first * 40, c.to.second * kRowHeight)) << c.name;
  }
}

TEST(GridWidgetEdit, TappingAnotherCellEndsTheEditAndWritesItsText) {
  EditWindow w;
  QLineEdit* edit = w.Open(0, 1);
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "typed");
  Tap(w.Area(), EditWindow::At(2, 4));
  w.Settle();
  EXPECT_EQ(w.Stored(0, 1), "typed");
  EXPECT_EQ(w.grid.EditWindow(), nullptr);
  EXPECT_EQ(w.Current(), (std::pair{2, 4}));
  EXPECT_TRUE(w.Area()->hasFocus());
  EXPECT_EQ(w.grid.endedText, "typed");
  // The owner learns that the text was changed as well as what it is.
  EXPECT_TRUE(w.grid.endedModified);
}

TEST(GridWidgetEdit, AnOwnerThatRefusesTheEndKeepsTheEditOpen) {
  EditWindow w;
  // Set before the edit opens, so that the first attempt to end it is already refused.
  w.grid.editEnd = [] { return false; };
  QLineEdit* edit = w.Open(1, 1);
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "kept");
  QTest::keyClick(edit, Qt::Key_Tab);
  w.Settle();
  // The same pointer shows that the edit was never closed, rather than closed and opened again.
  EXPECT_EQ(w.grid.EditWindow(), edit);
  EXPECT_TRUE(edit->hasFocus()) << "Tab moved neither the cell nor the focus";
  EXPECT_EQ(w.Current(), (std::pair{1, 1}));
  EXPECT_EQ(w.Stored(1, 1), "");
}

TEST(GridWidgetEdit, TypingAndPastingFollowTheMask) {
  struct Case {
    const char* name;
    const char* typed;
    const char* pasted;  // replaces everything when set
    const char* text;
  };
  // The slashes come from the mask and take no typed key. A refused letter uses up no place: in
  // "12a3" the 3 still lands after the slash.
  const Case cases[] = {
      {"digits get their slashes", "123199", nullptr, "12/31/99"},
      {"a letter is refused", "12a3", nullptr, "12/3"},
      {"a seventh digit is refused", "1231999", nullptr, "12/31/99"},
      {"pasted text is laid over the mask", "", "12-31-99", "12/31/99"},
  };
  for (const Case& c : cases) {
    EditWindow w;
    w.Store(1, 1, "", "00/00/00");
    QLineEdit* edit = w.Open(1, 1);
    ASSERT_NE(edit, nullptr) << c.name;
    QTest::keyClicks(edit, c.typed);
    // A null pasted text leaves the typed one standing for the check.
    if (c.pasted) {
      QApplication::clipboard()->setText(c.pasted);
      // Selecting everything makes the paste replace the content, so the result depends on the
      // pasted text alone.
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    }
    EXPECT_EQ(edit->text().toStdString(), c.text) << c.name;
    EXPECT_TRUE(w.grid.GetEdit().GetModify()) << c.name;
  }
}

TEST(GridWidgetEdit, AnUpperBoundLimitsTheEditedText) {
  EditWindow w;
  CCellGridCell cell;
  cell.limitKind = 1;
  // With limitKind 1 the bound acts as a length: of the six letters typed, the first four stay.
  cell.upperBound = 4;
  w.grid.SetCell(0, 0, cell);
  QLineEdit* edit = w.Open(0, 0);
  ASSERT_NE(edit, nullptr);
  QTest::keyClicks(edit, "abcdef");
  EXPECT_EQ(edit->text(), "abcd");
}

TEST(GridWidgetEdit, ClipboardAndUndoCommandsReachTheOpenEdit) {
  EditWindow w;
  EXPECT_EQ(w.grid.EditCopy(), 0) << "nothing is edited";
  w.Store(2, 2, "abc");
  QLineEdit* edit = w.Open(2, 2);
  ASSERT_NE(edit, nullptr);
  // Emptied first, so that "abc" on the clipboard can only come from the copy.
  QApplication::clipboard()->clear();
  // No selection is made here: the copy takes the whole text because opening the edit selected it,
  // and the cut after it relies on the same selection.
  EXPECT_EQ(w.grid.EditCopy(), 1);
  EXPECT_EQ(QApplication::clipboard()->text(), "abc");
  EXPECT_FALSE(w.grid.GetEdit().GetModify()) << "copying changes nothing";
  EXPECT_EQ(w.grid.EditCut(), 1);
  EXPECT_EQ(edit->text(), "");
  EXPECT_TRUE(w.grid.GetEdit().GetModify());
  EXPECT_EQ(w.grid.EditUndo(), 1);
  EXPECT_EQ(edit->text(), "abc");
  // Puts the cursor at the end with nothing selected. If the undo left "abc" selected, the paste
  // would replace it and the result would not double.
  edit->end(false);
  EXPECT_EQ(w.grid.EditPaste(), 1);
  EXPECT_EQ(edit->text(), "abcabc");
}

TEST(GridWidgetEdit, ReadOnlyCellsAndCheckBoxesDoNotOpenAnEdit) {
  EditWindow w;
  w.grid.ColumnFormat(1)->readOnly = 1;
  w.grid.ColumnFormat(2)->typeId = pw::CCellGridCheckType::kTypeId;
  EXPECT_EQ(w.Open(1, 1), nullptr);
  EXPECT_EQ(w.Open(2, 1), nullptr);
  // Searches the area's children directly, so an edit that was created but is not reported by
  // EditWindow would be found too.
  EXPECT_EQ(w.Area()->findChildren<QLineEdit*>().size(), 0) << "no window was left behind";
  // A plain cell in the same row does open, which shows that the two nulls above come from the
  // column formats and not from the double tap.
  EXPECT_NE(w.Open(0, 1), nullptr);
}

}  // namespace
