// The widget's stylus, key, focus and scroll-bar input reaching the grid's logic.
#include <gtest/gtest.h>

#include <QCursor>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>

#include "WidgetHarness.h"

namespace {

using namespace gridwidgettest;
using Strings = std::vector<std::string>;

// The third number of OnCellClicked is 1 for the press and 0 for the release. In a double tap the
// second press arrives as the double click, so the log reads press, release, double click,
// release. A tap outside the cells is reported as (-1,-1) and leaves the current cell alone.
TEST(GridWidgetStylus, TapsAndDoubleTapsOnCellsMoveTheCurrentCellAndReportEachStep) {
  struct Case {
    const char* name;
    bool doubleTap;
    QPoint at;  // area coordinates
    std::pair<int, int> current;
    Strings calls;
  };
  const Case cases[] = {
      {"a tap", false, Window::CellPoint(1, 3), {1, 3}, {"OnCellClicked(1,3,1,-1)", "OnCellClicked(1,3,0,-1)"}},
      {"a double tap",
       true,
       Window::CellPoint(0, 4),
       {0, 4},
       {"OnCellClicked(0,4,1,-1)", "OnCellClicked(0,4,0,-1)", "OnCellDoubleClicked(0,4,-1)", "OnCellClicked(0,4,0,-1)"}},
      {"a tap below the last row", false, {30, 150}, {0, 0}, {"OnCellClicked(-1,-1,1,0)", "OnCellClicked(-1,-1,0,0)"}},
      // The first tap's release brings the cell into view, which puts another cell under the
      // stylus; the second tap is still on the first tap's cell.
      {"a double tap on a column shown in part",
       true,
       Window::CellPoint(1, 2),
       {1, 2},
       {"OnCellClicked(1,2,1,-1)", "OnCellClicked(1,2,0,-1)", "OnCellDoubleClicked(1,2,-1)", "OnCellClicked(1,2,0,-1)"}},
      {"a double tap on the bottom row shown in part",
       true,
       {30, 282},
       {0, 14},
       {"OnCellClicked(0,14,1,-1)", "OnCellClicked(0,14,0,-1)", "OnCellDoubleClicked(0,14,-1)",
        "OnCellClicked(0,14,0,-1)"}},
  };
  for (const Case& c : cases) {
    // Six rows end at y 120, which leaves y 150 below the last one. The case at y 282 needs row 14
    // to exist, as 282 / 20 = 14, and so gets 100 rows.
    Window w(5, c.at.y() > 200 ? 100 : 6);
    c.doubleTap ? DoubleTap(w.Area(), c.at) : Tap(w.Area(), c.at);
    EXPECT_EQ(w.Current(), c.current) << c.name;
    // Matching looks inside the name, so single and double clicks come back in one list in the
    // order they happened.
    EXPECT_EQ(w.Matching("Clicked"), c.calls) << c.name;
  }
}

TEST(GridWidgetStylus, APressMovesTheCellBeforeTheClickIsReported) {
  Window w;
  // Column 1 shows only in part: the press accepts it so, the release brings it into view.
  Tap(w.Area(), Window::CellPoint(1, 2));
  // The owner is asked first, then told of the new row, column and cell, and only then of the
  // click. A handler of the click therefore finds the new cell already current. OnCellChanged
  // gives the old and new column, then the old and new row.
  const Strings expected = {"OnCanMoveCell(0,0,1,2)", "OnRowChanged(0,2)",        "OnColumnChanged(0,1)",
                            "OnCellChanged(0,1,0,2)", "OnCellClicked(1,2,1,-1)", "OnLeftColumnChanged(0,1)",
                            "OnCellClicked(1,2,0,-1)"};
  // The whole log is compared, so an extra notification fails as much as a missing one.
  EXPECT_EQ(w.grid.calls, expected);
}

// The drag spans columns 0 to 1 and rows 1 to 3. The checks take both ends and a cell between,
// then one cell just below and one just right of that block. The current cell follows the stylus
// to the end of the drag.
TEST(GridWidgetStylus, ADragOverCellsExtendsTheSelection) {
  Window w;
  w.grid.SetMultiSelection(true);
  Drag(w.Area(), Window::CellPoint(0, 1), Window::CellPoint(1, 3));
  EXPECT_EQ(w.Current(), (std::pair{1, 3}));
  auto& selection = w.grid.GetSelection();
  EXPECT_TRUE(selection.IsSelected(0, 1));
  EXPECT_TRUE(selection.IsSelected(0, 2));
  EXPECT_TRUE(selection.IsSelected(1, 3));
  EXPECT_FALSE(selection.IsSelected(0, 4));
  EXPECT_FALSE(selection.IsSelected(2, 1));
}

TEST(GridWidgetStylus, TapsAndDoubleTapsOnHeadingsAndTheCornerAreReported) {
  struct Case {
    const char* name;
    int section;
    QPoint at;  // clear of every boundary a drag could pick
    bool doubleTap;
    Strings calls;
  };
  // The first two cases tap the same point. With 5 columns, x 150 is in column 1; with a single
  // one it is past the last, which is reported as -1.
  const Case cases[] = {
      {"column heading", kSectionColumnHeading, {150, 5}, false,
       {"OnColumnHeadingClicked(1,1)", "OnColumnHeadingClicked(1,0)"}},
      {"right of the last column", kSectionColumnHeading, {150, 5}, false,
       {"OnColumnHeadingClicked(-1,1)", "OnColumnHeadingClicked(-1,0)"}},
      {"column heading, double", kSectionColumnHeading, {50, 5}, true,
       {"OnColumnHeadingClicked(0,1)", "OnColumnHeadingClicked(0,0)", "OnColumnHeadingDoubleClicked(0)",
        "OnColumnHeadingClicked(0,0)"}},
      {"row heading", kSectionRowHeading, {25, 50}, false, {"OnRowHeadingClicked(2,1)", "OnRowHeadingClicked(2,0)"}},
      {"row heading, double", kSectionRowHeading, {25, 30}, true,
       {"OnRowHeadingClicked(1,1)", "OnRowHeadingClicked(1,0)", "OnRowHeadingDoubleClicked(1)",
        "OnRowHeadingClicked(1,0)"}},
      {"corner", kSectionCorner, {20, 5}, false, {"OnCornerClicked(1)", "OnCornerClicked(0)"}},
  };
  for (const Case& c : cases) {
    // One column only for the case right of it.
    Window w(std::string(c.name) == "right of the last column" ? 1 : 5, 10);
    QWidget* section = w.Section(c.section);
    Hover(section, c.at);
    c.doubleTap ? DoubleTap(section, c.at) : Tap(section, c.at);
    // Equality also shows that a heading tap is not reported as a tap on a cell.
    EXPECT_EQ(w.Matching("Clicked"), c.calls) << c.name;
  }
}

TEST(GridWidgetStylus, DraggingABoundaryResizesColumnsAndRows) {
  struct Case {
    const char* name;
    int section;
    bool uniform;
    QPoint from, to;
    int column, row, size;  // the column or row (-1: not this one) and its size afterwards
  };
  // Column 0 ends at x 100 and row 1 at y 40, so the drags start on those boundaries. Dragging row
  // 1's edge to y 52 gives 52 - 20 = 32. With uniform rows, y 60 is shared by rows 0 and 1, giving
  // 30.
  const Case cases[] = {
      {"a column", kSectionColumnHeading, false, {100, 10}, {130, 12}, 0, -1, 130},
      {"a column narrower", kSectionColumnHeading, false, {100, 10}, {40, 12}, 0, -1, 40},
      {"a row", kSectionRowHeading, false, {25, 40}, {25, 52}, -1, 1, 32},
      // With one height for all rows the stylus height is shared by the rows down to the dragged one.
      {"uniform rows", kSectionRowHeading, true, {25, 40}, {25, 60}, -1, 1, 30},
  };
  for (const Case& c : cases) {
    Window w;
    if (c.uniform) w.grid.SetUniformRowHeight(1);
    QWidget* section = w.Section(c.section);
    // The hover comes before the press so that the cursor can be checked while no button is down.
    Hover(section, c.from);
    EXPECT_EQ(section->cursor().shape(), c.section == kSectionColumnHeading ? Qt::SplitHCursor : Qt::SplitVCursor)
        << c.name;
    Drag(section, c.from, c.to);
    if (c.column >= 0) {
      EXPECT_EQ(w.grid.GetColumnWidth(c.column), c.size) << c.name;
      // The next column keeps its width: it is pushed along, not made smaller.
      EXPECT_EQ(w.grid.GetColumnWidth(c.column + 1), kColumnWidth) << c.name;
      // Drag moves in four steps, yet the owner gets a single report with the final width. The 0
      // is written out because both column cases drag column 0.
      EXPECT_EQ(w.Calls("OnColumnResized"), Strings{"OnColumnResized(0," + std::to_string(c.size) + ")"}) << c.name;
    } else {
      EXPECT_EQ(w.grid.GetRowHeight(c.row), c.size) << c.name;
      // Row 6 was not dragged, so it tells the two modes apart: it changes along with row 1 only
      // when the height is uniform.
      EXPECT_EQ(w.grid.GetRowHeight(c.row + 5), c.uniform ? c.size : kRowHeight) << c.name;
    }
    EXPECT_TRUE(w.Calls("OnCellClicked").empty()) << c.name << ": a drag is no tap";
  }
}

TEST(GridWidgetStylus, DraggingTheCornerResizesTheHeadings) {
  Window w;
  QWidget* corner = w.Section(kSectionCorner);
  Hover(corner, {48, 10});  // on the right edge, clear of the bottom one
  EXPECT_EQ(corner->cursor().shape(), Qt::SizeFDiagCursor);
  // The new width is the stylus's x, 70, and not the old 50 plus the 22 pixels travelled.
  Drag(corner, {48, 10}, {70, 10});
  EXPECT_EQ(w.grid.GetRowHeadingWidth(), 70);
  // The grip at y 10 is clear of the bottom edge, so the height stays although the cursor is the
  // diagonal one.
  EXPECT_EQ(w.grid.GetColumnHeadingHeight(), kHeadingHeight);
  EXPECT_EQ(w.Area()->geometry().left(), 70) << "the area moved over";
}

TEST(GridWidgetStylus, HoldingTheStylusBelowTheAreaScrollsOnATimerUntilItIsLifted) {
  Window w;
  QWidget* area = w.Area();
  Press(area, Window::CellPoint(0, 5));
  Move(area, {30, area->height() + 5});
  // The press handler has returned: the rows come from the timer.
  EXPECT_LT(w.grid.GetCurrentRow(), 8);
  // Row 20 is more than the 14 rows of a page, so it can only be reached by scrolling.
  EXPECT_TRUE(testkit::pumpUntil([&] { return w.grid.GetCurrentRow() >= 20; }));
  EXPECT_GT(w.grid.GetTopRow(), 0);
  Release(area, {30, area->height() + 5});
  // Read after the release, then compared once the wait has given a timer still running the chance
  // to move on.
  const int row = w.grid.GetCurrentRow();
  QTest::qWait(100);
  EXPECT_EQ(w.grid.GetCurrentRow(), row) << "lifting the stylus stops the scrolling";
}

// The popup is opened by the press and shows once events are served. Two commands are triggered,
// but only 1001 reaches the owner, together with the cell the menu was opened on.
TEST(GridWidgetStylus, APressWithAltOpensThePopupMenuWhoseCommandsReachTheOwner) {
  Window w;
  w.grid.EnablePopupMenu(true);
  w.grid.AppendMenuCommand(999, "Not passed on");
  w.grid.AppendMenuCommand(1001, "Copy row");
  Tap(w.Area(), Window::CellPoint(0, 3), Qt::AltModifier);
  QMenu& menu = w.grid.PopupMenu();
  // An assertion, because the steps below need the menu and its actions.
  ASSERT_TRUE(testkit::pumpUntil([&] { return menu.isVisible(); }));
  EXPECT_EQ(w.Calls("OnCanShowMenu"), Strings{"OnCanShowMenu(0,3,1)"});
  const QList<QAction*> actions = menu.actions();
  ASSERT_EQ(actions.size(), 2);
  actions[0]->trigger();
  actions[1]->trigger();
  menu.close();
  EXPECT_EQ(w.Calls("OnMenuCommand"), Strings{"OnMenuCommand(0,3,1,1001)"});

  // An owner answering anything but 1 keeps the menu closed.
  w.grid.canShowMenu = [](int, int, int) { return 2; };
  Tap(w.Section(kSectionColumnHeading), {150, 5}, Qt::AltModifier);
  w.Settle();
  EXPECT_FALSE(menu.isVisible());
  // The first question is still in the log, so the last entry is the heading's: column 1, with row
  // -1. The owner was asked and its answer of 2 kept the menu closed.
  EXPECT_EQ(w.Calls("OnCanShowMenu").back(), "OnCanShowMenu(1,-1,2)");
}

TEST(GridWidgetKeys, KeysMoveTheCurrentCell) {
  // Home and End move along the row and keep it; with Ctrl they move along the column and keep
  // that. A page is 14 rows, so row 50 goes to 64 or 36.
  struct Case {
    int key;
    Qt::KeyboardModifiers modifiers;
    std::pair<int, int> current;
  };
  // From column 2, row 50 of 5 columns and 100 rows; a page holds 14 rows.
  const Case cases[] = {
      {Qt::Key_Down, {}, {2, 51}},
      {Qt::Key_Up, {}, {2, 49}},
      {Qt::Key_Left, {}, {1, 50}},
      {Qt::Key_Right, {}, {3, 50}},
      {Qt::Key_PageDown, {}, {2, 64}},
      {Qt::Key_PageUp, {}, {2, 36}},
      {Qt::Key_Home, {}, {0, 50}},
      {Qt::Key_End, {}, {4, 50}},
      {Qt::Key_Home, Qt::ControlModifier, {2, 0}},
      {Qt::Key_End, Qt::ControlModifier, {2, 99}},
  };
  for (const Case& c : cases) {
    Window w;
    w.grid.GotoCell(2, 50);
    Key(w.Area(), c.key, c.modifiers);
    EXPECT_EQ(w.Current(), c.current) << QKeySequence(c.key | c.modifiers).toString().toStdString();
  }
}

TEST(GridWidgetKeys, AHeldKeySpeedsUpUntilItIsReleased) {
  Window w;
  // The 2 is the divisor in the formula below. The division drops the fraction, which is why key
  // downs 2 and 3 both move two rows.
  w.grid.SetKeyAcceleration(2);
  // Key downs 1 to 4 move (n / 2)^3 + 1 rows: 1, 2, 2, 9. Qt marks the releases between repeats
  // as repeats; only the final release ends the acceleration.
  Hold(w.Area(), Qt::Key_Down, 3);
  EXPECT_EQ(w.grid.GetCurrentRow(), 14);
  LetGo(w.Area(), Qt::Key_Down);
  // The count starts again after the release, so this press moves one row. As a fifth key down of
  // the same hold it would have moved 2 x 2 x 2 + 1 = 9, to row 23.
  Key(w.Area(), Qt::Key_Down);
  EXPECT_EQ(w.grid.GetCurrentRow(), 15);
}

TEST(GridWidgetKeys, TabLeavesTheAreaForTheNextControlWhenNothingIsEdited) {
  Window w;
  // Owned by the window, which deletes it with its other children.
  auto* next = new QLineEdit(&w.window);
  next->setGeometry(0, 0, 10, 10);
  next->show();
  // Focus given to the grid is handed on to its area, which is the widget that takes the keys.
  w.grid.setFocus();
  ASSERT_TRUE(w.Area()->hasFocus());
  EXPECT_TRUE(w.grid.AreaHasFocus());
  Key(w.Area(), Qt::Key_Tab);
  EXPECT_TRUE(next->hasFocus());
  EXPECT_FALSE(w.grid.AreaHasFocus());
  EXPECT_EQ(w.Current(), (std::pair{0, 0}));
}

TEST(GridWidgetScrollBars, TheVerticalBarCountsThousandthsBeyondAThousandTopRows) {
  Window w(5, 1015);
  // 1015 rows less the 14 that fit. This is just past 1000, where the bar changes from counting
  // rows to counting thousandths, so bar values and rows differ slightly from here on.
  ASSERT_EQ(w.grid.GetLastTopRow(), 1001);
  auto* bar = static_cast<QScrollBar*>(w.Section(kSectionVScroll));
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->minimum(), 0);
  EXPECT_EQ(bar->maximum(), 1000);
  EXPECT_EQ(bar->pageStep(), 1);

  bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(w.grid.GetTopRow(), 1);
  bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
  // The bar's own page step is 1, but the grid reads the action as a page: from row 1 by 14 rows
  // to 15.
  EXPECT_EQ(w.grid.GetTopRow(), 15) << "a page is the rows that fit";
  EXPECT_EQ(bar->value(), 14) << "the thumb stands where the grid says (15 x 1000 / 1001)";

  // Dragging the thumb scrolls on its release, to 500 x 1.001 rows.
  bar->setSliderDown(true);
  bar->setSliderPosition(500);
  EXPECT_EQ(w.grid.GetTopRow(), 15);
  EXPECT_EQ(bar->sliderPosition(), 500) << "the thumb stays under the stylus";
  bar->setSliderDown(false);
  // 500 x 1001 / 1000 is 500.5, cut to row 500.
  EXPECT_EQ(w.grid.GetTopRow(), 500);
  // Worked back from the row, 500 x 1000 / 1001 is 499.5, cut to 499, so the thumb settles one
  // below where it was released.
  EXPECT_EQ(bar->value(), 499);
}

TEST(GridWidgetScrollBars, SettingTheBarsFromTheGridIsNoUserAction) {
  Window w(30, 1015);
  auto* vBar = static_cast<QScrollBar*>(w.Section(kSectionVScroll));
  auto* hBar = static_cast<QScrollBar*>(w.Section(kSectionHScroll));
  w.grid.SetTopRow(300);
  w.grid.SetLeftColumn(7);
  // 300 x 1000 / 1001, cut to 299. The horizontal bar has far fewer than a thousand positions and
  // shows the column itself.
  EXPECT_EQ(vBar->value(), 299);
  EXPECT_EQ(hBar->value(), 7);
  // One question per call, with the old left column and top row followed by the new ones. If
  // setting a bar came back as a user's scroll, there would be more entries.
  EXPECT_EQ(w.Calls("OnCanScroll"), (Strings{"OnCanScroll(0,0,0,300)", "OnCanScroll(0,300,7,300)"}));

  // A line to the right from the bar scrolls once; the bar ends where the grid is.
  hBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(w.grid.GetLeftColumn(), 8);
  EXPECT_EQ(hBar->value(), 8);
  // At the end nothing scrolls, and the bar does not run ahead of the grid.
  w.grid.SetLeftColumn(w.grid.GetLastLeftColumn());
  hBar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  // A bar that kept its own step would now stand one past the grid's last left column.
  EXPECT_EQ(hBar->value(), w.grid.GetLastLeftColumn());
}

TEST(GridWidgetScrollBars, ATipFollowsTheDraggedThumbAndGoesWithItsRelease) {
  Window w(5, 1015);
  w.grid.EnableScrollTips(true, false);
  auto* bar = static_cast<QScrollBar*>(w.Section(kSectionVScroll));
  QWidget* tip = w.Section(kSectionTip);
  bar->setSliderDown(true);
  // 250 x 1001 / 1000 is 250.25, so the owner is asked about row 250 at 25 percent.
  bar->setSliderPosition(250);
  EXPECT_EQ(w.Calls("OnVScrollTip"), Strings{"OnVScrollTip(250,25)"});
  EXPECT_TRUE(tip->isVisible());
  EXPECT_EQ(w.grid.GetTip().GetText(), "Row 250");
  // QRect's right() is the last pixel inside, one less than left plus width, which accounts for
  // the 2.
  EXPECT_EQ(tip->geometry().right(), bar->geometry().left() - 2) << "its right edge at the bar's left - 1";
  EXPECT_GE(tip->width(), 80);
  bar->setSliderDown(false);
  EXPECT_FALSE(tip->isVisible());
  // The scroll waits for the release and goes to the row that the tip was asked for.
  EXPECT_EQ(w.grid.GetTopRow(), 250);
}

TEST(GridWidgetScrollBars, TheWheelScrollsAsTheArrowsDo) {
  Window w;
  // In Qt's units -120 is one notch of a common wheel, turned towards the user. It scrolls three
  // rows down.
  QWheelEvent down(QPointF(30, 30), QPointF(w.Area()->mapToGlobal(QPoint(30, 30))), QPoint(), QPoint(0, -120),
                   Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(w.Area(), &down);
  EXPECT_EQ(w.grid.GetTopRow(), 3);
  EXPECT_EQ(w.Current(), (std::pair{0, 0})) << "scrolling does not move the current cell";
}

}  // namespace
