// The cell types in the widget: check boxes and drop-down lists under the stylus and keys, spin
// buttons, and sampled pixels of how each type, the headings, the tab bar and the tip are drawn.
#include <gtest/gtest.h>

#include <QListWidget>

#include "WidgetHarness.h"
#include "plat/gui/draw.h"
#include "plat/gui/win.h"

namespace {

using namespace gridwidgettest;
using pw::CCellGridArrowType;
using pw::CCellGridCheckType;
using pw::CCellGridDropListType;
using pw::CCellGridProgressType;
using pw::CCellGridSpinType;
using Strings = std::vector<std::string>;

// Expected colours are looked up when the test runs, so the samples follow the system colours in
// force instead of fixed values.
Colour Sys(int index) { return plat::gui::sysColor(index); }

// Reads the cell the grid has stored, not the one it paints. The list tests count on an empty text
// when nothing was chosen.
std::string Stored(CCellGrid& grid, int column, int row) {
  CCellGridCell cell;
  grid.GetStoredCell(column, row, &cell);
  return cell.text;
}

TEST(GridWidgetCheckBox, ATapInTheBoxAndTheSpaceBarFlipItATapBesideItDoesNot) {
  Window w(3, 10);
  w.grid.ColumnFormat(0)->typeId = CCellGridCheckType::kTypeId;
  CCellGridCell cell;
  cell.text = "0";
  // Stored as "0" first, so that the flips below run from a known state: 1, 0, then 1 again from
  // the space bar.
  w.grid.SetCell(0, 2, cell);
  // The box is 12 pixels square, 3 in from the cell's left, in the middle of the row.
  const QPoint box(3 + 6, 2 * kRowHeight + 10), beside(60, 2 * kRowHeight + 10);
  Tap(w.Area(), box);
  EXPECT_EQ(Stored(w.grid, 0, 2), "1");
  Tap(w.Area(), box);
  EXPECT_EQ(Stored(w.grid, 0, 2), "0");
  // The box covers x 3 to 14, so x 60 is in the same cell but clear of it. This tap also leaves
  // (0,2) current for the space bar.
  Tap(w.Area(), beside);
  EXPECT_EQ(Stored(w.grid, 0, 2), "0");
  Key(w.Area(), Qt::Key_Space);
  EXPECT_EQ(Stored(w.grid, 0, 2), "1");
  EXPECT_EQ(w.Current(), (std::pair{0, 2})) << "the space bar only flips";
}

// A list cell in column 0, row 2: its button is the right 16 pixels inside the cell's border.
struct ListWindow : Window {
  // The type and the choices are set on the column and no cell is stored, so a text found later in
  // row 2 can only come from a choice.
  ListWindow() : Window(3, 10) {
    grid.ColumnFormat(0)->typeId = CCellGridDropListType::kTypeId;
    grid.ColumnFormat(0)->altText = "Red\nGreen\nBlue\n";
  }
  // The cell spans x 0 to 99 with its grid line at 99, so the button covers 83 to 98 and x 91 is
  // near its middle.
  static QPoint Button() { return {kColumnWidth - 9, 2 * kRowHeight + 10}; }
  QListWidget* List() { return grid.DropListWindow(); }
};

TEST(GridWidgetDropList, TheButtonOpensTheListBelowTheCellWithTheLines) {
  ListWindow w;
  Tap(w.Area(), ListWindow::Button());
  QListWidget* list = w.List();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->objectName(), "id123");
  EXPECT_TRUE(list->hasFocus());
  ASSERT_EQ(list->count(), 3);
  EXPECT_EQ(list->item(1)->text(), "Green");
  // 10 pixels right of the cell's left edge, under the cell inside its border (over its bottom
  // grid line), as wide as that.
  EXPECT_EQ(list->geometry().topLeft(), QPoint(10, 3 * kRowHeight - 1));
  EXPECT_EQ(list->width(), kColumnWidth - 1);
  // The whole list of events is compared, so opening must report exactly once, for column 0, row
  // 2.
  EXPECT_EQ(w.Calls("OnCellTypeEvent"), Strings{"OnCellTypeEvent(2,0,2,100)"});
}

TEST(GridWidgetDropList, ReturnOnTheCurrentCellOpensTheList) {
  ListWindow w;
  // The window starts with (0,0) current. The key has no position of its own, so the current cell
  // decides which list opens.
  w.grid.GotoCell(0, 2);
  Key(w.Area(), Qt::Key_Return);
  ASSERT_NE(w.List(), nullptr);
  EXPECT_TRUE(w.List()->hasFocus());
  EXPECT_EQ(w.Current(), (std::pair{0, 2})) << "the list took the key";
}

// Each case opens the list afresh, acts on it and then checks three things: the list is gone, the
// stored text is the expected one and the area has the keyboard again. An empty expected text
// means that the cell was left untouched.
TEST(GridWidgetDropList, ChoosingTakesTheLineClosingWithoutAChoiceChangesNothing) {
  struct Case {
    const char* name;
    std::function<void(ListWindow&, QListWidget*)> act;
    const char* stored;
  };
  const Case cases[] = {
      {"a tap on a line",
       [](ListWindow&, QListWidget* list) {
         // Item views take the mouse on their viewport, and visualItemRect answers in the
         // viewport's coordinates, so the click has to go there and not to the list itself.
         QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(1)).center());
       },
       "Green"},
      {"Return on the selected line",
       [](ListWindow&, QListWidget* list) {
         list->setCurrentRow(2);
         QTest::keyClick(list, Qt::Key_Return);
       },
       "Blue"},
      {"Return without a selection", [](ListWindow&, QListWidget* list) { QTest::keyClick(list, Qt::Key_Return); }, ""},
      {"Escape", [](ListWindow&, QListWidget* list) { QTest::keyClick(list, Qt::Key_Escape); }, ""},
      {"a tap on another cell",
       [](ListWindow& w, QListWidget*) { Tap(w.Area(), Window::CellPoint(1, 5)); }, ""},
      {"a tap on the button again",
       [](ListWindow& w, QListWidget*) { Tap(w.Area(), ListWindow::Button()); }, ""},
  };
  for (const Case& c : cases) {
    ListWindow w;
    Tap(w.Area(), ListWindow::Button());
    QListWidget* list = w.List();
    ASSERT_NE(list, nullptr) << c.name;
    // Clearing the selection alone would leave a current item. Both are dropped so that Return
    // without a selection really finds nothing to take; the choosing cases pick their own line
    // afterwards.
    list->clearSelection();
    list->setCurrentItem(nullptr);
    c.act(w, list);
    // Closing may leave the list to a deferred delete, which is served here. The list pointer must
    // not be used from here on.
    w.Settle();
    // For the second tap on the button this also shows that the tap which closes the list does not
    // open a new one.
    EXPECT_EQ(w.List(), nullptr) << c.name << ": the list is closed";
    EXPECT_EQ(Stored(w.grid, 0, 2), c.stored) << c.name;
    EXPECT_TRUE(w.Area()->hasFocus()) << c.name;
  }
}

TEST(GridWidgetSpin, TheHalvesOfTheButtonsTellTheOwner) {
  Window w(3, 10);
  w.grid.ColumnFormat(0)->typeId = CCellGridSpinType::kTypeId;
  // Row 2 spans y 40 to 59, so y 44 is in the upper half and the next tap's y 55 in the lower. The
  // last number of the event tells them apart: 16 for the upper, 17 for the lower.
  Tap(w.Area(), {kColumnWidth - 9, 2 * kRowHeight + 4});
  Tap(w.Area(), {kColumnWidth - 9, 2 * kRowHeight + 15});
  EXPECT_EQ(w.Calls("OnCellTypeEvent"), (Strings{"OnCellTypeEvent(6,0,2,16)", "OnCellTypeEvent(6,0,2,17)"}));
}

// One column of 60 pixels per cell type; the cells of row 1 are sampled, away from any text.
struct TypesWindow : WindowWith<> {
  // Six columns of 60 and the row heading of 50 take 410 of the 480 pixels, so every type is in
  // view without scrolling. Both drawing tests build on this window, and their sample points
  // depend on the order of the types and on these sizes.
  TypesWindow() : WindowWith<>(6, 10, {480, 240}) {
    const int types[] = {0, CCellGridCheckType::kTypeId, CCellGridDropListType::kTypeId, CCellGridSpinType::kTypeId,
                         CCellGridArrowType::kTypeId, CCellGridProgressType::kTypeId};
    for (int c = 0; c < 6; ++c) {
      grid.SetColumnWidth(c, 60);
      grid.ColumnFormat(c)->typeId = types[c];
    }
    CCellGridCell checked;
    checked.text = "1";
    grid.SetCell(1, 1, checked);
    CCellGridCell progress;
    // Half done: the bar's cell spans x 300 to 359, so the samples at 310 and 350 fall on either
    // side of its middle.
    progress.text = "50";
    progress.typeOptions = 1;  // labelled with the (empty) alternate text
    grid.SetCell(5, 1, progress);
    // The argument switches highlighting on and is no row number: the highlighted row is the
    // current one, row 5, while row 1 is sampled in its plain colours.
    grid.SetRowHighlight(1);
    // Row 5 keeps the highlight away from the sampled row 1, and column 4 keeps the current cell
    // itself away from the highlight sample in column 0.
    grid.GotoCell(4, 5);
    grid.SetTabBarWidth(200);
    grid.GetTabBar().AddTab("One", 1, 40);
    grid.GetTabBar().AddTab("Two", 2, 40);
    grid.GetTabBar().Select(1);
    // The formats, cells and tabs are complete by now; the redraw and the served paints bring them
    // to the screen before a pixel is read.
    grid.RedrawAll();
    Settle();
  }
  // A pixel of the area, in area coordinates.
  Colour AreaPixel(QPoint p) { return PixelAt(Area()->geometry().topLeft() + p); }
};

TEST(GridWidgetDrawing, EachCellTypePaintsItsColours) {
  using namespace plat::gui::win;
  struct Sample {
    const char* what;
    QPoint at;  // in the area; row 1 is y 20 .. 39, column c is x 60c .. 60c + 59
    Colour colour;
  };
  const Colour window = Sys(COLOR_WINDOW), face = Sys(COLOR_BTNFACE), highlight = Sys(COLOR_HIGHLIGHT);
  // Points follow from the column's left edge. The drop-down cell starts at x 120 and has its grid
  // line at 179, so the button runs from 163 to 178: 162 is the separator beside it and 178 its
  // shadow edge.
  const Sample samples[] = {
      {"text: background", {30, 30}, window},
      {"text: the right grid line", {59, 30}, kBlack},
      {"text: the bottom grid line", {30, 39}, kBlack},
      {"text: a cell of the highlighted row", {30, 110}, highlight},
      {"check box: the frame", {63, 30}, kBlack},
      {"check box: inside the box", {64, 33}, window},
      {"check box: the cross", {68, 28}, kBlack},
      {"check box: beside the box", {100, 30}, window},
      {"drop-down: the button's face", {166, 35}, face},
      {"drop-down: the button's light edge", {165, 20}, kWhite},
      {"drop-down: the button's shadow", {178, 30}, Sys(COLOR_BTNSHADOW)},
      {"drop-down: the triangle", {171, 29}, kBlack},
      {"drop-down: the separator", {162, 30}, face},
      {"spin: the upper button's face", {226, 25}, face},
      {"spin: the upper triangle", {231, 24}, kBlack},
      {"spin: the lower triangle", {231, 34}, kBlack},
      {"arrow: background", {245, 30}, window},
      {"arrow: the triangle", {268, 29}, kBlack},
      {"progress: the done part", {310, 30}, highlight},
      {"progress: the rest", {350, 30}, window},
      {"progress: the line above the bar", {310, 20}, window},
  };
  // The samples only read pixels, so one window serves them all, and a wrong colour does not stop
  // the remaining checks.
  TypesWindow w;
  for (const Sample& s : samples) EXPECT_EQ(w.AreaPixel(s.at), s.colour) << s.what;
}

TEST(GridWidgetDrawing, HeadingsTheCornerTheTabBarAndTheTipPaintTheirColours) {
  using namespace plat::gui::win;
  TypesWindow w;
  const Rect tipRect{300, 100, 380, 116};
  // An empty text leaves the middle of the tip plain, so the background sample cannot land on a
  // letter.
  w.grid.GetTip().SetText("");
  w.grid.GetTip().SetRect(tipRect);
  w.grid.ShowTip(tipRect);
  w.Settle();
  struct Sample {
    const char* what;
    QPoint at;  // in the grid
    Colour colour;
  };
  // Read after the constructor has set up the tab bar, so the tab and splitter samples follow the
  // real layout. TabLeft counts from the bar's own left edge, hence the sum with tab.left below.
  const Rect tab = w.grid.GetLayout().tabBar;
  const int tabLeft = w.grid.GetTabBar().TabLeft(1);
  const Sample samples[] = {
      {"column heading: the raised light edge", {kHeadingWidth + 5, 0}, kWhite},
      {"column heading: the face", {kHeadingWidth + 30, 10}, Sys(COLOR_BTNFACE)},
      {"column heading: the line under it", {kHeadingWidth + 30, kHeadingHeight - 1}, kBlack},
      {"row heading: the line right of it", {kHeadingWidth - 1, 100}, kBlack},
      {"corner: the face", {10, 10}, Sys(COLOR_BTNFACE)},
      {"corner: the bottom line", {10, kHeadingHeight - 1}, kBlack},
      {"tab bar: the selected tab", {tab.left + tabLeft + 6, tab.top + 8}, kWhite},
      {"tab bar: the splitter's outer line", {tab.right - 1, tab.top + 8}, Rgb(100, 100, 100)},
      {"tab bar: the splitter's dark line", {tab.right - 4, tab.top + 8}, kBlack},
      {"tip: its frame", {300, 108}, kBlack},
      {"tip: its background", {340, 108}, Rgb(255, 255, 0)},
  };
  for (const Sample& s : samples) EXPECT_EQ(w.PixelAt(s.at), s.colour) << s.what;
}

}  // namespace
