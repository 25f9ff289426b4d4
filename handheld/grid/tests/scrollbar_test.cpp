/*
 * Checks the arithmetic behind the grid's scroll bars, scroll tips and tab bar, first as plain
 * functions and then through the control. Scrolling is described by a ScrollRange of minimum,
 * maximum, page and position, which SetUpVScroll and SetUpHScroll derive from the sizes and
 * ToSlider turns into slider terms. Actions then travel the other way: VScroll and HScroll convert
 * a thumb position into a row or column, move the grid and may show a tip. The tab bar tests work
 * on a TabBar alone, then on the one in the control with its owner callbacks. Steps inside a test
 * build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include "GridHarness.h"

namespace {

using namespace gridtest;

TEST(GridScrollBars, VerticalRegimes) {
  struct Case {
    const char* name;
    // lastTop is the highest possible top row, not the number of rows.
    int lastTop, mode, areaHeight, rowHeight;
    ScrollRange range;
    // Factors between rows and thumb units, one for each direction. They differ from 1 only when
    // the bar counts thousandths.
    double unitsPerRow, rowsPerUnit;
  };
  // The maximum is lastTop + page - 1, as in 86 + 14 - 1 = 99, where 14 is 284 / 20 cut. The page
  // is at least 1, and a row height of 0 counts as 1, giving a page of 284 and a maximum of 5 +
  // 284 - 1 = 288.
  const Case cases[] = {
      {"beyond 1000 rows the bar counts thousandths", 1001, 0, 284, 20, {0, 1000, 1, 0}, 1000.0 / 1001, 1.001},
      {"beyond 1000, three positions", 1001, 2, 284, 20, {0, 2, 0, 1}, 1, 1},
      {"three positions", 500, 2, 284, 20, {0, 2, 0, 1}, 1, 1},
      {"rows: a page is the rows that fit", 86, 0, 284, 20, {0, 99, 14, 0}, 1, 1},
      {"thumb dragged live counts rows too", 86, 1, 284, 20, {0, 99, 14, 0}, 1, 1},
      {"nothing to scroll", 0, 0, 284, 20, {0, 13, 14, 0}, 1, 1},
      {"an area lower than a row still has a page of one", 86, 0, 10, 20, {0, 86, 1, 0}, 1, 1},
      {"rows of no height divide by nothing", 5, 0, 284, 0, {0, 288, 284, 0}, 1, 1},
  };
  for (const Case& c : cases) {
    VScrollSetup s = SetUpVScroll(c.lastTop, c.mode, c.areaHeight, c.rowHeight);
    EXPECT_EQ(s.range, c.range) << c.name;
    EXPECT_DOUBLE_EQ(s.unitsPerRow, c.unitsPerRow) << c.name;
    EXPECT_DOUBLE_EQ(s.rowsPerUnit, c.rowsPerUnit) << c.name;
  }
  VScrollSetup thousandths = SetUpVScroll(2000, 0, 284, 20);
  // Row 1000 of 2000 is half way, so 500 of 1000 units.
  EXPECT_EQ(VThumbPosition(thousandths, 0, 1000), 500);
  EXPECT_EQ(VThumbPosition(thousandths, 2, 1000), 1) << "three positions: always the middle";

  struct HCase {
    int lastLeft, areaWidth, columnWidth;
    ScrollRange range;
  };
  // Columns follow the same rule as rows: 174 / 100 gives a page of 1, and an area narrower than a
  // column still gets 1. Four columns in 400 give a maximum of 0 + 4 - 1 = 3, and a column width
  // of 0 makes the page 300.
  for (const HCase& c : {HCase{9, 174, 100, {0, 9, 1, 0}}, HCase{9, 50, 100, {0, 9, 1, 0}},
                         HCase{0, 400, 100, {0, 3, 4, 0}}, HCase{6, 300, 0, {0, 305, 300, 0}}})
    EXPECT_EQ(SetUpHScroll(c.lastLeft, c.areaWidth, c.columnWidth), c.range) << c.lastLeft << " " << c.areaWidth;
}

TEST(GridScrollBars, ConversionToSliderTerms) {
  struct Case {
    ScrollRange range;
    SliderRange slider;
  };
  // The slider's maximum is the last position it can take, so 99 - 14 + 1 = 86. A page of 0
  // becomes a page step of 1, and positions beyond the maximum are cut to it.
  const Case cases[] = {
      {{0, 99, 14, 30}, {0, 86, 14, 30}},   // the last position is max - page + 1
      {{0, 1000, 1, 500}, {0, 1000, 1, 500}},
      {{0, 2, 0, 1}, {0, 2, 1, 1}},         // no page: every position up to max
      {{0, 13, 14, 0}, {0, 0, 14, 0}},      // a page larger than the range
      {{0, 99, 14, 120}, {0, 86, 14, 86}},  // positions are kept inside
  };
  for (const Case& c : cases) EXPECT_EQ(ToSlider(c.range), c.slider) << c.range.max << " " << c.range.page;

  struct Action {
    SliderAction slider;
    ScrollAction scroll;
  };
  for (const Action& a : {Action{SliderAction::kSingleStepAdd, ScrollAction::kLineDown},
                          Action{SliderAction::kSingleStepSub, ScrollAction::kLineUp},
                          Action{SliderAction::kPageStepAdd, ScrollAction::kPageDown},
                          Action{SliderAction::kPageStepSub, ScrollAction::kPageUp},
                          Action{SliderAction::kToMinimum, ScrollAction::kTop},
                          Action{SliderAction::kToMaximum, ScrollAction::kBottom},
                          Action{SliderAction::kMove, ScrollAction::kThumbTrack},
                          Action{SliderAction::kNoAction, ScrollAction::kNone}})
    EXPECT_EQ(FromSliderAction(a.slider), a.scroll);
}

TEST(GridScrollBars, TipPercentagesNeverDivideByZero) {
  struct Case {
    int position;
    double positions;
    int percent;
  };
  // A count of zero or less gives 0 percent instead of a division, and results are kept within 0
  // to 100, as with 200 of 100 and -4 of 100.
  for (const Case& c : {Case{500, 1000, 50}, Case{43, 86, 50}, Case{86, 86, 100}, Case{5, 0, 0}, Case{3, -1, 0},
                        Case{200, 100, 100}, Case{-4, 100, 0}, Case{0, 0, 0}})
    EXPECT_EQ(TipPercent(c.position, c.positions), c.percent) << c.position << " of " << c.positions;

  // A grid whose rows all fit has no way to go: dragging its thumb shows 0 %.
  Grid g(10, 5);
  g.control.EnableScrollTips(true, true);
  g.control.VScroll(ScrollAction::kThumbTrack, 3, {230, 100});
  // The tip still reports the dragged position, 3; only the percentage falls back to 0.
  EXPECT_EQ(g.owner.calls.back(), "OnVScrollTip(3,0)");
  g.control.SetColumnCount(1);
  g.control.HScroll(ScrollAction::kThumbTrack, 2, {100, 300});
  EXPECT_EQ(g.owner.calls.back(), "OnHScrollTip(2,0)");
}

TEST(GridScrollBars, ActionsScrollTheGrid) {
  // 14 whole rows fit, so the last top row is 1015 - 14 = 1001, just over the limit of 1000 at
  // which the bar changes to thousandths.
  Grid g(10, 1015);  // 1001 possible top rows
  ASSERT_EQ(g.control.GetLastTopRow(), 1001);
  EXPECT_EQ(g.control.VScrollBar().range, (ScrollRange{0, 1000, 1, 0}));
  g.control.VScroll(ScrollAction::kThumbPosition, 500, {});
  EXPECT_EQ(g.control.GetTopRow(), 500) << "500 x 1.001, cut";
  // The way back is cut too: 500 x 1000 / 1001 is 499.5, so the thumb ends one unit below where it
  // was dropped.
  EXPECT_EQ(g.control.VScrollBar().range.position, 499);

  struct Case {
    ScrollAction action;
    int top;
  };
  g.control.SetTopRow(10);
  // Each step starts from the top row the one before left. A page is 14 rows, so 10 becomes 24 and
  // then 10 again; the final line up stays at 0.
  for (const Case& c : {Case{ScrollAction::kLineDown, 11}, Case{ScrollAction::kLineUp, 10},
                        Case{ScrollAction::kPageDown, 24}, Case{ScrollAction::kPageUp, 10},
                        Case{ScrollAction::kBottom, 1001}, Case{ScrollAction::kTop, 0},
                        Case{ScrollAction::kLineUp, 0}}) {
    g.control.VScroll(c.action, 0, {});
    EXPECT_EQ(g.control.GetTopRow(), c.top);
  }
  // Dragging the thumb scrolls only in the live mode.
  g.control.VScroll(ScrollAction::kThumbTrack, 100, {});
  EXPECT_EQ(g.control.GetTopRow(), 0);
  // Sets the live mode for both bars, which the horizontal drag below needs as well.
  g.control.SetThumbTrackModes(kThumbLive, kThumbLive);
  g.control.VScroll(ScrollAction::kThumbTrack, 100, {});
  EXPECT_EQ(g.control.GetTopRow(), 100);
  g.control.HScroll(ScrollAction::kThumbTrack, 4, {});
  EXPECT_EQ(g.control.GetLeftColumn(), 4);
  // The field named top holds the expected left column here. A page is one column, since only one
  // of 100 fits whole into 174.
  for (const Case& c : {Case{ScrollAction::kLineDown, 5}, Case{ScrollAction::kPageUp, 4},
                        Case{ScrollAction::kBottom, 9}, Case{ScrollAction::kTop, 0}}) {
    g.control.HScroll(c.action, 0, {});
    EXPECT_EQ(g.control.GetLeftColumn(), c.top);
  }
  g.control.HScroll(ScrollAction::kThumbPosition, 7, {});
  EXPECT_EQ(g.control.GetLeftColumn(), 7);
}

TEST(GridScrollBars, TipsBesideTheThumbStayInsideTheControl) {
  Grid g(10, 1015);
  g.control.EnableScrollTips(true, true);
  // Thumb unit 1000 stands for row 1001, the last top row, hence 100 percent.
  g.control.VScroll(ScrollAction::kThumbTrack, 1000, {230, 150});
  EXPECT_EQ(g.owner.calls.back(), "OnVScrollTip(1001,100)");
  EXPECT_TRUE(g.view.tipShown);
  // 80 wide (more than "Row 1001"), 16 high, its right edge left of the bar, centred on the stylus.
  EXPECT_EQ(g.view.tipRect, (Rect{143, 142, 223, 158}));
  EXPECT_EQ(g.control.GetTip().GetText(), "Row 1001");
  // Centred on y = 318, the 16 high tip would reach 326, so it moves up to end at 320, the
  // client's height.
  g.control.VScroll(ScrollAction::kThumbTrack, 1000, {230, 318});
  EXPECT_EQ(g.view.tipRect, (Rect{143, 304, 223, 320})) << "pushed back from the bottom edge";
  // Dropping the thumb ends the drag and hides the tip.
  g.control.VScroll(ScrollAction::kThumbPosition, 1000, {});
  EXPECT_FALSE(g.view.tipShown);

  g.control.HScroll(ScrollAction::kThumbTrack, 3, {10, 310});
  EXPECT_EQ(g.owner.calls.back(), "OnHScrollTip(3,33)");
  EXPECT_EQ(g.view.tipRect, (Rect{0, 287, 80, 303})) << "centred on the stylus, not past the left edge";

  struct Case {
    Point at;
    int flags, minWidth, textWidth;
    Size client;
    Rect rect;
  };
  // The tip is as wide as the larger of the minimum and the text plus 6, and 4 higher than the
  // text's 12. A text of 100 gives 106, which from x = 230 would leave the client and is moved
  // back to 134. Flags choose which point of the tip lies at the given position, before it is
  // pushed inside.
  const Case cases[] = {
      {{50, 50}, 0, 80, 10, {240, 320}, {50, 50, 130, 66}},
      {{50, 50}, Tip::kCentreX | Tip::kCentreY, 80, 10, {240, 320}, {10, 42, 90, 58}},
      {{50, 50}, Tip::kRightAtX | Tip::kBottomAtY, 80, 10, {240, 320}, {0, 34, 80, 50}},
      {{230, 5}, 0, 20, 100, {240, 320}, {134, 5, 240, 21}},  // wider text than the minimum
      {{0, 0}, 0, 80, 300, {240, 320}, {0, 0, 240, 16}},      // wider than the client: cut to it
  };
  for (const Case& c : cases)
    EXPECT_EQ(Tip::Place(c.at, c.flags, c.minWidth, c.textWidth, 12, c.client), c.rect) << c.at.x << "," << c.flags;
}

TEST(GridTabBar, GeometryTapsAndScrolling) {
  TabBar bar;
  bar.SetArrowWidth(16);
  ASSERT_EQ(bar.ScrollBarWidth(), 47);
  bar.SetSize({150, 16});
  EXPECT_EQ(bar.AddTab("One", 11, 40), 0);
  EXPECT_EQ(bar.AddTab("Two", 12, 60), 1);
  EXPECT_EQ(bar.AddTab("Three", 13, 30), 2);
  EXPECT_EQ(bar.GetSelected(), 0);
  // The tabs begin after the 47 pixels of the embedded scroll bar, and each takes its width plus
  // 2: 47 + 42 = 89.
  EXPECT_EQ(bar.TabLeft(1), 89);
  // The slanted sides overlap: the first tab's top edge reaches 96, though the second starts at
  // 89.
  EXPECT_EQ(bar.TabShape(0), (std::vector<Point>{{47, 0}, {54, 15}, {89, 15}, {96, 0}}));
  struct Hit {
    int x, tab;
  };
  // The tabs begin at 47, 89 and 151 and the last ends at 183; each border pixel belongs to the
  // tab on its right.
  for (const Hit& h : {Hit{40, -1}, Hit{47, 0}, Hit{88, 0}, Hit{89, 1}, Hit{150, 1}, Hit{151, 2}, Hit{182, 2}, Hit{183, -1}})
    EXPECT_EQ(bar.TabAt(h.x), h.tab) << h.x;

  // 130 pixels of tabs and 47 of scroll bar in 150: 32 too many.
  EXPECT_EQ(bar.LargestOffset(), 42);
  EXPECT_EQ(bar.ScrollBarRange(), (ScrollRange{0, 16, 0, 0}));
  ASSERT_TRUE(bar.Select(2));
  EXPECT_EQ(bar.Offset(), 42) << "scrolled to show the tab with room after it, as far as it goes";
  // The strip is shifted by 42, so x = 110 hits what was at 152, inside the third tab.
  EXPECT_EQ(bar.TabAt(110), 2);
  ASSERT_TRUE(bar.Select(0));
  EXPECT_EQ(bar.Offset(), 0);
  bar.ScrollStrip(1);
  EXPECT_EQ(bar.Offset(), 5);
  // The first call undoes the 5 pixel step, and the second must not take the offset below 0.
  bar.ScrollStrip(-1);
  bar.ScrollStrip(-1);
  EXPECT_EQ(bar.Offset(), 0);
  // Valid indexes are 0 to 2, so selecting 3 fails.
  EXPECT_FALSE(bar.Select(3));
  for (int i = 3; i < TabBar::kMaxTabs; ++i) bar.AddTab("t", i, 10);
  EXPECT_EQ(bar.AddTab("one too many", 99, 10), -1);
  bar.SetSize({400, 16});
  bar.RemoveAllTabs();
  EXPECT_EQ(bar.LargestOffset(), 0);
  EXPECT_EQ(bar.ScrollBarRange(), (ScrollRange{}));
}

TEST(GridTabBar, TapsSelectAndTheSplitterResizesTheBar) {
  Grid g;
  g.control.SetTabBarWidth(150);
  TabBar& bar = g.control.GetTabBar();
  bar.AddTab("One", 11, 40);
  bar.AddTab("Two", 12, 60);
  g.view.Reset();
  g.control.TabBarPress({90, 5});
  // The owner is given the id passed to AddTab, 12, while GetSelected returns the index, 1.
  EXPECT_EQ(g.owner.calls.back(), "OnTabSelected(12)");
  EXPECT_EQ(bar.GetSelected(), 1);
  EXPECT_EQ(g.view.sections, std::vector<int>{kSectionTabBar});

  // x = 145 is close to the bar's right edge at 150, where moving the stylus arms the splitter
  // before anything is pressed.
  g.control.TabBarMove({145, 5}, false);
  EXPECT_TRUE(g.control.TabBarArmed());
  g.control.TabBarPress({145, 5});
  g.control.TabBarMove({120, 5}, true);
  // The width becomes the stylus position itself, 120, not the old width less the 25 pixels moved,
  // and the horizontal scroll bar starts where the tab bar ends.
  EXPECT_EQ(g.control.GetLayout().tabBar.Width(), 120);
  EXPECT_EQ(g.control.GetLayout().hScroll.left, 120);
  g.control.TabBarRelease({120, 5});
  g.control.TabBarMove({60, 5}, false);
  EXPECT_FALSE(g.control.TabBarArmed());
  g.owner.Clear();
  g.control.TabBarPress({20, 5});
  EXPECT_TRUE(g.owner.calls.empty()) << "the embedded scroll bar's place is no tab";
}

}  // namespace
