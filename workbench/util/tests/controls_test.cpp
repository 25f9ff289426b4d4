// The list control that draws its rows and the tree control with several selected items,
// offscreen with real mouse input and sampled pixels.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>

#include "QuvTreeCtrlEx.h"
#include "plat/gui/testing.h"
#include "plat/gui/win.h"
#include "quvutil/QuvListCtrlEx.h"

namespace {

using namespace plat::gui;
using namespace plat::gui::win;
namespace testkit = plat::gui::testkit;
using Strings = std::vector<std::string>;

class QuvControls : public ::testing::Test {
 protected:
  // Before any widget member of a derived fixture is made.
  QuvControls() { testkit::ensureApp(); }
};

TEST_F(QuvControls, MakeShortStringCutsWithDotsAndKeepsOneCharacter) {
  QImage image(10, 10, QImage::Format_RGB32);
  QPainter painter(&image);
  DrawContext dc(painter);
  dc.setFont(uiFont());
  const int full = dc.textExtent("Pelliwen EchoAgent").cx;
  EXPECT_EQ(CQuvListCtrlEx::MakeShortString(dc, "Pelliwen EchoAgent", full + 4, 4), "Pelliwen EchoAgent");
  EXPECT_EQ(CQuvListCtrlEx::MakeShortString(dc, "", 0, 4), "");
  const CString cut = CQuvListCtrlEx::MakeShortString(dc, "Pelliwen EchoAgent", full / 2, 4);
  EXPECT_EQ(cut.substr(cut.size() - 3), "...");
  EXPECT_EQ(CString("Pelliwen EchoAgent").rfind(cut.substr(0, cut.size() - 3), 0), 0u);
  EXPECT_LE(dc.textExtent(cut).cx + 4, full / 2);
  EXPECT_EQ(CQuvListCtrlEx::MakeShortString(dc, "Pelliwen", 3, 12), "P...");
}

// The leftmost and rightmost dark pixel of the band, -1 without ink.
std::pair<int, int> InkSpan(const QImage& image, int x0, int x1, int y0, int y1) {
  int first = -1, last = -1;
  for (int x = x0; x < x1; ++x)
    for (int y = y0; y < y1; ++y)
      if (qGray(image.pixel(x, y)) < 100) {
        if (first < 0) first = x;
        last = x;
      }
  return {first, last};
}

TEST_F(QuvControls, TheListDrawsWholeRowsAndCutsTextsLeftAligned) {
  CQuvListCtrlEx list;
  list.create(LVS_ICON | LVS_SHOWSELALWAYS);  // any view comes up as a report
  EXPECT_EQ(list.getStyle() & (LVS_TYPEMASK | LVS_OWNERDRAWFIXED), LVS_REPORT | LVS_OWNERDRAWFIXED);
  EXPECT_TRUE(list.GetFullRowSel());
  list.insertColumn(0, "Service", LVCFMT_LEFT, 90);
  list.insertColumn(1, "State", LVCFMT_RIGHT, 70);
  list.insertItem(0, "Pelliwen EchoAgent");
  list.setItemText(0, 1, "Run");
  list.insertItem(1, "Pelliwen CommunicationsServer");
  list.setItemText(1, 1, "Start pending for a while");
  list.insertItem(2, "Pelliwen FileAgent");
  list.setItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  list.resize(320, 120);
  list.show();
  QApplication::processEvents();
  EXPECT_EQ(list.ClientWidth(), list.viewport()->width());
  testkit::saveScreen(list, "Quvutil", "list-control");

  const QImage image = list.viewport()->grab().toImage();
  Rect r0, r1, r2;
  ASSERT_TRUE(list.getItemRect(0, r0, LVIR_BOUNDS));
  ASSERT_TRUE(list.getItemRect(1, r1, LVIR_BOUNDS));
  ASSERT_TRUE(list.getItemRect(2, r2, LVIR_BOUNDS));
  // Column 1 spans 90..160: a text that fits sits at the right, a cut one at the left.
  // (Inside the rows' borders, where a focus rectangle would run.)
  const auto fits = InkSpan(image, 90, 160, r0.top + 2, r0.bottom - 2);
  const auto cut = InkSpan(image, 90, 160, r1.top + 2, r1.bottom - 2);
  EXPECT_GE(fits.first, 120);
  EXPECT_LE(fits.second, 160 - 6);
  EXPECT_LE(cut.first, 90 + 8);
  EXPECT_LE(cut.second, 160 - 6);
  // The selected row is painted out to the client's right edge, beyond the columns.
  EXPECT_EQ(toColorref(image.pixelColor(list.viewport()->width() - 2, (r2.top + r2.bottom) / 2)), sysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(toColorref(image.pixelColor(list.viewport()->width() - 2, (r0.top + r0.bottom) / 2)), sysColor(COLOR_WINDOW));

  // Full-row selection off takes the owner drawing away; on again brings it back.
  EXPECT_TRUE(list.SetFullRowSel(false));
  EXPECT_FALSE(list.getStyle() & LVS_OWNERDRAWFIXED);
  EXPECT_FALSE(list.SetFullRowSel(false));
  EXPECT_TRUE(list.SetFullRowSel(true));
  EXPECT_TRUE(list.getStyle() & LVS_OWNERDRAWFIXED);
}

TEST_F(QuvControls, ItemTextsAreNotCutAt259Characters) {
  const CString longText = CString(150, 'x') + CString(150, 'y');
  CQuvListCtrlEx list;
  list.create(LVS_REPORT);
  list.insertColumn(0, "Name", LVCFMT_LEFT, 100);
  list.insertColumn(1, "Value", LVCFMT_LEFT, 100);
  list.insertItem(0, longText);
  list.setItemText(0, 1, longText);
  EXPECT_EQ(list.getItemText(0, 0), longText);
  EXPECT_EQ(list.getItemText(0, 1), longText);
  CQuvTreeCtrlEx tree;
  TreeItem item = tree.insertItem(longText);
  EXPECT_EQ(tree.getItemText(item), longText);
  // The shortening measures the whole text: the part kept may lie beyond character 259.
  QImage image(10, 10, QImage::Format_RGB32);
  QPainter painter(&image);
  DrawContext dc(painter);
  const int width = dc.textExtent(longText.substr(0, 280)).cx;
  const CString shown = CQuvListCtrlEx::MakeShortString(dc, longText, width, 0);
  EXPECT_GT(shown.size(), 262u);
  EXPECT_EQ(shown.substr(shown.size() - 3), "...");
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers mods = Qt::NoModifier) {
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, mods);
  QApplication::sendEvent(w, &e);
}

class QuvTree : public QuvControls {
 protected:
  void SetUp() override {
    tree.resize(220, 260);
    root = tree.insertItem("Root");
    for (const char* name : {"A", "B", "C", "D"}) items.push_back(tree.insertItem(name, -1, -1, root));
    b1 = tree.insertItem("B1", -1, -1, items[1]);
    b2 = tree.insertItem("B2", -1, -1, items[1]);
    tree.expand(root, TVE_EXPAND);
    tree.expand(items[1], TVE_EXPAND);
    tree.onNotify = [this](const TreeNotify& n) {
      if (n.code == TVN_BEGINDRAG) drags.push_back(tree.getItemText(n.newItem));
    };
    tree.show();
    QApplication::processEvents();
  }
  QPoint on(TreeItem item) {
    const Rect r = tree.getItemRect(item, true);
    return {r.left + 4, (r.top + r.bottom) / 2};
  }
  void clickOn(TreeItem item, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    SendMouse(tree.viewport(), QEvent::MouseButtonPress, on(item), Qt::LeftButton, Qt::LeftButton, mods);
    SendMouse(tree.viewport(), QEvent::MouseButtonRelease, on(item), Qt::LeftButton, Qt::NoButton, mods);
  }
  Strings selected() {
    Strings out;
    for (TreeItem i = tree.getRootItem(); i; i = tree.getNextVisibleItem(i))
      if (tree.getItemState(i, TVIS_SELECTED)) out.push_back(tree.getItemText(i));
    return out;
  }
  CQuvTreeCtrlEx tree;
  TreeItem root = nullptr, b1 = nullptr, b2 = nullptr;
  std::vector<TreeItem> items;
  Strings drags;
};

TEST_F(QuvTree, CtrlTogglesOneItemAndShiftSelectsTheVisibleRangeFromTheAnchor) {
  clickOn(items[0]);
  EXPECT_EQ(selected(), Strings{"A"});
  clickOn(items[2], Qt::ControlModifier);
  clickOn(items[3], Qt::ControlModifier);
  EXPECT_EQ(selected(), (Strings{"A", "C", "D"}));
  clickOn(items[2], Qt::ControlModifier);  // selected: deselected, the others stay
  EXPECT_EQ(selected(), (Strings{"A", "D"}));
  EXPECT_EQ(tree.getSelectedItem(), items[2]);
  // The anchor is still A: Shift selects exactly A down to the clicked item, in visible order.
  clickOn(b2, Qt::ShiftModifier);
  EXPECT_EQ(selected(), (Strings{"A", "B", "B1", "B2"}));
  EXPECT_EQ(tree.getSelectedItem(), b2);
  clickOn(root, Qt::ShiftModifier);  // upwards too
  EXPECT_EQ(selected(), (Strings{"Root", "A"}));
  // Shift+Down onto a selected item shrinks the selection, onto an unselected one grows it.
  QTest::keyClick(&tree, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(selected(), Strings{"A"});
  QTest::keyClick(&tree, Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(selected(), (Strings{"A", "B"}));
  EXPECT_EQ(tree.getSelectedItem(), items[1]);
}

TEST_F(QuvTree, PressingOnASelectedItemDragsTheSelectionOrReleasesToThatItemAlone) {
  clickOn(items[0]);
  clickOn(items[2], Qt::ControlModifier);  // C is the caret now
  // Press on A and move beyond the drag distance: a drag of the selection, nothing changes.
  SendMouse(tree.viewport(), QEvent::MouseButtonPress, on(items[0]), Qt::LeftButton, Qt::LeftButton);
  SendMouse(tree.viewport(), QEvent::MouseMove, on(items[0]) + QPoint(2, 0), Qt::NoButton, Qt::LeftButton);
  EXPECT_TRUE(drags.empty());  // within the drag distance
  SendMouse(tree.viewport(), QEvent::MouseMove, on(items[0]) + QPoint(0, 12), Qt::NoButton, Qt::LeftButton);
  SendMouse(tree.viewport(), QEvent::MouseButtonRelease, on(items[0]) + QPoint(0, 12), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(drags, Strings{"A"});
  EXPECT_EQ(selected(), (Strings{"A", "C"}));
  // Press and release on A without moving: A alone.
  clickOn(items[0]);
  EXPECT_EQ(selected(), Strings{"A"});
  EXPECT_EQ(drags.size(), 1u);
}

TEST_F(QuvTree, CollapsingDeselectsHiddenItemsAndARightClickKeepsAMultipleSelection) {
  clickOn(b1);
  clickOn(items[3], Qt::ControlModifier);
  EXPECT_TRUE(tree.expand(items[1], TVE_COLLAPSE));
  EXPECT_EQ(selected(), Strings{"D"});
  EXPECT_EQ(tree.getItemState(b1, TVIS_SELECTED), 0u);

  clickOn(items[0], Qt::ControlModifier);
  ASSERT_EQ(selected(), (Strings{"A", "D"}));
  SendMouse(tree.viewport(), QEvent::MouseButtonPress, on(items[2]), Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(tree.getSelectedItem(), items[0]);  // two selected: the caret stays
  clickOn(items[2]);
  SendMouse(tree.viewport(), QEvent::MouseButtonPress, on(items[3]), Qt::RightButton, Qt::RightButton);
  EXPECT_EQ(tree.getSelectedItem(), items[3]);  // one selected: the caret follows
  testkit::saveScreen(tree, "Quvutil", "tree-control");
}

}  // namespace
