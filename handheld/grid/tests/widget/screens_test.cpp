// The demo grid in the handheld's window, grabbed into build/screens for people to look at: as it
// opens, while a cell is edited, with a drop-down list open, and with the tip beside the thumb.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>

#include "DemoGrid.h"
#include "Sections.h"
#include "WidgetHarness.h"

namespace {

using namespace gridwidgettest;

// The grid is a plain member that CreateGrid makes a child of the window. Members are destroyed in
// reverse order, so the grid leaves the window before the window goes. Declared the other way
// round, the window would delete a child it does not own.
struct DemoWindow : WithApp {
  QWidget window;
  DemoGrid grid;
  DemoWindow() {
    window.resize(240, 320);
    window.setWindowTitle("Palmsift");
    grid.CreateGrid(0, {0, 0, 240, 320}, &window, 100);
    window.show();
    // Keyboard focus takes effect only in an active window, so the activation is awaited before
    // the cell area gets the focus.
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    grid.FocusToArea();
    Window::Settle();
  }
  QWidget* Section(int section) const { return grid.SectionWidget(section); }
  // Every section lies inside the window and nothing overlaps the cell area.
  void ExpectTidyLayout() {
    const QRect client = grid.rect();
    for (int s : {kSectionArea, kSectionColumnHeading, kSectionRowHeading, kSectionCorner, kSectionVScroll,
                  kSectionHScroll, kSectionTabBar}) {
      QWidget* w = Section(s);
      // This covers both scroll bars, so it also requires that the demo grid has more rows and
      // more columns than fit.
      EXPECT_TRUE(w->isVisible()) << "section " << s;
      EXPECT_TRUE(client.contains(w->geometry())) << "section " << s;
      // The area is left out because it would always intersect itself.
      if (s != kSectionArea) {
        EXPECT_FALSE(w->geometry().intersects(Section(kSectionArea)->geometry())) << "section " << s;
      }
    }
  }
};

TEST(GridWidgetScreens, TheDemoGridAsItOpens) {
  DemoWindow w;
  w.ExpectTidyLayout();
  EXPECT_GE(w.grid.GetLayout().area.Width(), 150) << "most of the window shows cells";
  EXPECT_EQ(w.grid.GetTabBar().Count(), 3);
  testkit::saveScreen(w.window, "Palmsift", "grid");
}

TEST(GridWidgetScreens, TheDemoGridEditingACell) {
  DemoWindow w;
  ASSERT_EQ(w.grid.BeginEdit(), 0);
  QTest::keyClicks(w.grid.EditWindow(), "Item 42");
  Window::Settle();
  ASSERT_NE(w.grid.EditWindow(), nullptr);
  // The edit box is a child of the area, so its geometry is moved by the area's position before it
  // is compared in the grid's coordinates.
  EXPECT_TRUE(w.Section(kSectionArea)->geometry().contains(
      w.grid.EditWindow()->geometry().translated(w.Section(kSectionArea)->pos())));
  testkit::saveScreen(w.window, "Palmsift", "grid-editing");
}

TEST(GridWidgetScreens, TheDemoGridWithAListOpen) {
  DemoWindow w;
  w.grid.GotoCell(DemoGrid::kColour, 4);
  Rect cell;
  ASSERT_EQ(w.grid.CellRect(DemoGrid::kColour, 4, &cell), 0);
  // The tap lands 6 pixels in from the cell's right edge, at half its height. CellRect's result is
  // used as it is, in the area's own coordinates.
  Tap(w.Section(kSectionArea), {cell.right - 6, (cell.top + cell.bottom) / 2});
  Window::Settle();
  QListWidget* list = w.grid.DropListWindow();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 4);
  EXPECT_TRUE(w.Section(kSectionArea)->rect().contains(list->geometry()));
  testkit::saveScreen(w.window, "Palmsift", "grid-list");
}

TEST(GridWidgetScreens, TheDemoGridScrolledToItsOtherColumns) {
  DemoWindow w;
  ASSERT_EQ(w.grid.SetLeftColumn(DemoGrid::kQuantity), 0);
  w.grid.SetTopRow(120);
  w.grid.GotoCell(DemoGrid::kProgress, 123);
  Window::Settle();
  auto* bar = static_cast<QScrollBar*>(w.Section(kSectionHScroll));
  // The horizontal bar counts columns, not pixels. The check comes after GotoCell, so it also
  // shows that going to the cell left the first column alone.
  EXPECT_EQ(bar->value(), DemoGrid::kQuantity);
  testkit::saveScreen(w.window, "Palmsift", "grid-scrolled");
}

TEST(GridWidgetScreens, TheDemoGridWithTheTipBesideTheThumb) {
  DemoWindow w;
  auto* bar = static_cast<pw::gridwidget::SectionScrollBar*>(w.Section(kSectionVScroll));
  // The stylus takes the thumb and holds it half way down.
  const QPoint thumb = bar->ThumbRect().center();
  Press(bar, thumb);
  // Only y changes, so the thumb is dragged straight along the bar.
  Move(bar, {thumb.x(), bar->height() / 2});
  Window::Settle();
  ASSERT_TRUE(bar->isSliderDown());
  QWidget* tip = w.Section(kSectionTip);
  ASSERT_TRUE(tip->isVisible());
  EXPECT_TRUE(w.grid.rect().contains(tip->geometry()));
  EXPECT_NEAR(tip->geometry().center().y(), bar->geometry().center().y(), 1) << "beside the stylus";
  const int position = bar->sliderPosition();
  EXPECT_NEAR(position, bar->maximum() / 2, bar->maximum() / 10);
  // Positions count from 0 and the tip from 1: position 140 reads "Row 141 of 300".
  EXPECT_EQ(w.grid.GetTip().GetText(), "Row " + std::to_string(position + 1) + " of 300");
  EXPECT_EQ(w.grid.GetTopRow(), 0) << "the grid scrolls when the thumb is let go";
  testkit::saveScreen(w.window, "Palmsift", "grid-tip");
  Release(bar, {thumb.x(), bar->height() / 2});
  EXPECT_FALSE(tip->isVisible());
  EXPECT_EQ(w.grid.GetTopRow(), position);
}

}  // namespace
