// Painting and layout of the widget: rows an owner adds while the grid paints, what a scroll
// repaints, the tab bar's taps and its font, the resources cells name.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QPaintEvent>
#include <QScrollBar>

#include "Sections.h"
#include "WidgetHarness.h"
#include "plat/gui/draw.h"

namespace {

using namespace gridwidgettest;
using Strings = std::vector<std::string>;

constexpr Colour kNewRows = Rgb(200, 240, 200);

// Hands out rows ten at a time as painting reaches the last one, as the query client does, and
// colours the rows it added.
class LazyOwner : public GridOwner {
 public:
  void OnNeedMoreRows(int count, int missing, int answer) override {
    GridOwner::OnNeedMoreRows(count, missing, answer);
    if (count < 60) SetRowCount(count + 10);
  }
  void OnFetchCell(int column, int row, CCellGridCell* cell) override {
    if (row >= 5) cell->backColour = kNewRows;
  }
};

// Counts the paint events of a widget and the pixels they cover.
struct PaintCounter : QObject {
  int paints = 0;
  long long pixels = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) {
      ++paints;
      for (const QRect& r : static_cast<QPaintEvent*>(event)->region()) pixels += r.width() * r.height();
    }
    return false;
  }
};

TEST(GridWidgetPainting, RowsAddedWhilePaintingShowAndTheLayoutFollowsAfterThePass) {
  WindowWith<LazyOwner> w(3, 5);
  auto* bar = static_cast<QScrollBar*>(w.Section(kSectionVScroll));
  // The first pass reached row 4, asked for more and painted the new rows in the same pass;
  // the scroll bar the new rows need came with the held-back layout afterwards.
  EXPECT_GE(w.grid.GetRowCount(), 15);
  EXPECT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->maximum(), w.grid.VScrollBar().range.max - w.grid.VScrollBar().range.page + 1);
  EXPECT_EQ(w.PixelAt(w.Area()->geometry().topLeft() + QPoint(30, 10 * kRowHeight + 5)), kNewRows);
  EXPECT_EQ(w.PixelAt(w.Area()->geometry().topLeft() + QPoint(30, 2 * kRowHeight + 5)), plat::gui::sysColor(5));
}

TEST(GridWidgetPainting, AMoveRepaintsTheTwoCellsAndAScrollOnlyWhatComesIntoView) {
  Window w(5, 100);
  PaintCounter counter;
  w.Area()->installEventFilter(&counter);
  Key(w.Area(), Qt::Key_Down);
  w.Settle();
  EXPECT_EQ(counter.paints, 1);
  EXPECT_LE(counter.pixels, 2LL * kColumnWidth * kRowHeight) << "the old and the new current cell";

  counter.pixels = 0;
  w.grid.ScrollRows(kNext);
  w.Settle();
  EXPECT_EQ(w.grid.GetTopRow(), 1);
  const int areaWidth = w.Area()->width();
  EXPECT_LE(counter.pixels, 2LL * areaWidth * kRowHeight) << "the row that came into view (and the current cell)";
}

TEST(GridWidgetTabBar, ATapSelectsATabAndTheFontIsAnInstalledOne) {
  Window w;
  w.grid.SetTabBarWidth(150);
  for (int id : {11, 12, 13}) w.grid.GetTabBar().AddTab("Tab", id, 30);
  w.Settle();
  QWidget* bar = w.Section(kSectionTabBar);
  ASSERT_TRUE(bar->isVisible());
  EXPECT_EQ(bar->geometry(), QRect(0, 320 - 16, 150, 16));
  const int left = w.grid.GetTabBar().TabLeft(2);
  Tap(bar, {left + 15, 8});
  EXPECT_EQ(w.Calls("OnTabSelected"), Strings{"OnTabSelected(13)"});
  EXPECT_EQ(w.grid.GetTabBar().GetSelected(), 2);
  // Its own scroll bar moves the strip 5 pixels a line.
  QScrollBar* strip = w.grid.TabBarScrollBar();
  EXPECT_EQ(strip->objectName(), "id100");
  EXPECT_EQ(strip->geometry(), QRect(0, 0, w.grid.GetTabBar().ScrollBarWidth(), 16));
  w.grid.GetTabBar().AddTab("Wide", 14, 200);
  w.grid.RedrawAll();
  w.Settle();
  ASSERT_GT(strip->maximum(), 0);
  strip->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  strip->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(w.grid.GetTabBar().Offset(), 10);
  EXPECT_EQ(strip->value(), 2);
  const QFont& font = w.grid.FontOf(w.grid.GetTabBar().GetFont());
  EXPECT_TRUE(QFontDatabase::hasFamily(QFontInfo(font).family()));
  EXPECT_LE(QFontMetrics(font).height(), 14);
}

TEST(GridWidgetTabBar, DraggingTheSplitterGivesTheBarMoreOfTheBottomEdge) {
  Window w;
  w.grid.SetTabBarWidth(100);
  w.Settle();
  QWidget* bar = w.Section(kSectionTabBar);
  Hover(bar, {97, 8});
  EXPECT_EQ(bar->cursor().shape(), Qt::SplitHCursor);
  Drag(bar, {97, 8}, {140, 8});
  EXPECT_EQ(w.grid.GetTabBarWidth(), 140);
  EXPECT_EQ(w.Section(kSectionHScroll)->geometry().left(), 140);
}

TEST(GridWidgetFonts, AFamilyThatIsNotInstalledFallsBackToTheInterfaceFont) {
  testkit::ensureApp();
  const QFont missing = pw::gridwidget::InstalledFont("No Such Family Anywhere", 14, 500);
  EXPECT_EQ(missing.family(), plat::gui::uiFont().family());
  EXPECT_LE(QFontMetrics(missing).height(), 14);
  EXPECT_GE(QFontMetrics(missing).height(), 10);
  EXPECT_EQ(missing.weight(), QFont::Medium);
  const QString installed = QFontDatabase::families().value(0);
  ASSERT_FALSE(installed.isEmpty());
  EXPECT_EQ(pw::gridwidget::InstalledFont(installed, 12, 400).family(), installed);
}

TEST(GridWidgetResources, HandlesNameFontsPensAndBitmapsOfTheirOwnKind) {
  testkit::ensureApp();
  CCellGrid grid;
  QFont big = grid.GridFont();
  big.setPixelSize(30);
  QImage picture(8, 6, QImage::Format_RGB32);
  const Handle font = grid.AddFont(big), pen = grid.AddPen(Rgb(1, 2, 3)), bitmap = grid.AddBitmap(picture);
  EXPECT_EQ(grid.FontOf(font).pixelSize(), 30);
  EXPECT_EQ(grid.PenOf(pen), QColor(1, 2, 3));
  ASSERT_NE(grid.BitmapOf(bitmap), nullptr);
  EXPECT_EQ(grid.BitmapOf(bitmap)->size(), QSize(8, 6));
  // None, and handles of another kind or of nothing, give the defaults.
  for (Handle h : {Handle{0}, pen, Handle{99}}) EXPECT_EQ(grid.FontOf(h), grid.GridFont()) << h;
  for (Handle h : {Handle{0}, font}) EXPECT_EQ(grid.PenOf(h), QColor(0, 0, 0)) << h;
  for (Handle h : {Handle{0}, font, Handle{99}}) EXPECT_EQ(grid.BitmapOf(h), nullptr) << h;
}

}  // namespace
