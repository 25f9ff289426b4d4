// The tree and list controls' models: visible order, the caret and its mark, expanding through the
// notification, hit tests, list states and owner drawing.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScrollBar>
#include <QTest>

#include "plat/gui/listctrl.h"
#include "plat/gui/testing.h"
#include "plat/gui/treectrl.h"
#include "plat/gui/win.h"

namespace {

using namespace plat::gui;
using namespace plat::gui::win;
using Strings = std::vector<std::string>;

class TreeListTest : public ::testing::Test {
 protected:
  // Widgets cannot be built before a QApplication exists, so each test makes sure of one before
  // its body runs.
  void SetUp() override { testkit::ensureApp(); }
};

// Follows getNextVisibleItem from the root until it yields a null item. Children of a collapsed
// item are left out, so the result shows both the order and what is expanded.
Strings visibleOrder(const TreeCtrl& tree) {
  Strings out;
  for (TreeItem i = tree.getRootItem(); i; i = tree.getNextVisibleItem(i)) out.push_back(tree.getItemText(i));
  return out;
}

TEST_F(TreeListTest, TheTreeWalksVisibleItemsMovesTheCaretsMarkAndAsksBeforeExpanding) {
  TreeCtrl tree;
  tree.resize(200, 200);
  tree.show();
  TreeItem ws = tree.insertItem("Workspace");
  TreeItem p1 = tree.insertItem("P1", -1, -1, ws);
  TreeItem p2 = tree.insertItem("P2", -1, -1, ws);
  tree.insertItem("F", -1, -1, p1);
  // Inserted after P1 and P2, yet kTreeFirst puts it ahead of them: the children of Workspace end
  // up as P0, P1, P2.
  TreeItem first = tree.insertItem("P0", -1, -1, ws, kTreeFirst);
  TreeItem gallery = tree.insertItem("Gallery");
  // Gallery has no child items. The flag alone makes it expandable, so that expanding it still
  // raises the question the handler answers.
  tree.setItemHasChildren(gallery, true);
  Strings notes;
  bool refuseGallery = true;
  // The handler captures by reference: changing refuseGallery later changes its answer without
  // installing it anew. It writes n.prevent only for Gallery, so the other items expand
  // unhindered.
  tree.onNotify = [&](const TreeNotify& n) {
    if (n.code == TVN_SELCHANGED) notes.push_back("sel " + tree.getItemText(n.oldItem) + ">" + tree.getItemText(n.newItem));
    if (n.code == TVN_ITEMEXPANDING) {
      notes.push_back(std::string(n.action == TVE_EXPAND ? "expanding " : "collapsing ") + tree.getItemText(n.newItem));
      if (n.newItem == gallery) n.prevent = refuseGallery;
    }
  };
  EXPECT_EQ(visibleOrder(tree), (Strings{"Workspace", "Gallery"}));
  EXPECT_TRUE(tree.expand(ws, TVE_EXPAND));
  // P1 is collapsed here, so the toggle expands it, and the handler sees it as TVE_EXPAND: the
  // notes below hold "expanding P1".
  EXPECT_TRUE(tree.expand(p1, TVE_TOGGLE));
  EXPECT_FALSE(tree.expand(gallery, TVE_EXPAND));  // the owner refused
  EXPECT_EQ(visibleOrder(tree), (Strings{"Workspace", "P0", "P1", "F", "P2", "Gallery"}));
  // P1 is expanded, so the row above P2 is P1's child F and not the sibling P1.
  EXPECT_EQ(tree.getPrevVisibleItem(p2), tree.getChildItem(p1));
  EXPECT_EQ(tree.getNextSiblingItem(first), p1);

  // Marks may sit on several items; moving the caret moves its own mark only.
  tree.setItemState(p2, TVIS_SELECTED, TVIS_SELECTED);
  // The first call moves the caret from nothing to P1, the second from P1 to P0. P1 must lose its
  // mark on the way, while P2 keeps the one set by hand.
  tree.selectItem(p1);
  tree.selectItem(first);
  EXPECT_EQ(tree.getItemState(p1, TVIS_SELECTED), 0u);
  EXPECT_EQ(tree.getItemState(first, TVIS_SELECTED | TVIS_FOCUSED), TVIS_SELECTED | TVIS_FOCUSED);
  EXPECT_EQ(tree.getItemState(p2, TVIS_SELECTED), TVIS_SELECTED);
  // Marking P2 with setItemState adds no note, since the caret did not move. The first selection
  // has no old item, whose text reads as empty, hence "sel >P1".
  EXPECT_EQ(notes, (Strings{"expanding Workspace", "expanding P1", "expanding Gallery", "sel >P1", "sel P1>P0"}));

  // Hit tests tell the label from the space beside it; a click on the label moves the caret.
  const Rect label = tree.getItemRect(p2, true);
  unsigned flags = 0;
  EXPECT_EQ(tree.hitTest({label.left + 3, label.top + 2}, &flags), p2);
  EXPECT_EQ(flags, TVHT_ONITEMLABEL);
  // Twenty pixels past the label is still P2's row: the item found is the same and only the flag
  // differs.
  EXPECT_EQ(tree.hitTest({label.right + 20, label.top + 2}, &flags), p2);
  EXPECT_EQ(flags, TVHT_ONITEMRIGHT);
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(label.left + 3, label.top + 2));
  EXPECT_EQ(tree.getSelectedItem(), p2);
  // Clicking the button of an item with children expands it through the same question.
  refuseGallery = false;
  const Rect g = tree.getItemRect(gallery, true);
  // The button sits in the indentation to the left of the label, so half an indentation back from
  // the label's edge lands on it.
  QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(g.left - tree.indentation() / 2, g.top + 2));
  EXPECT_TRUE(tree.getItemState(gallery, TVIS_EXPANDED));
}

TEST_F(TreeListTest, MarkedTreeItemsAreDrawnInTheHighlightWhileTheTreeHasTheFocus) {
  QWidget window;
  window.resize(220, 120);
  // The tree is a child of window and is declared after it, so it is destroyed first and leaves
  // its parent before the parent would delete its children.
  TreeCtrl tree(&window);
  tree.resize(200, 100);
  TreeItem a = tree.insertItem("Alpha");
  TreeItem b = tree.insertItem("Beta");
  // Beta gets the mark without the caret, so the highlight checked below comes from the mark.
  tree.setItemState(b, TVIS_SELECTED, TVIS_SELECTED);
  window.show();
  window.activateWindow();
  // The highlight colour depends on the focus, which a widget gets only in an active window. Going
  // on without one would test the wrong colour.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  tree.setFocus();
  QApplication::processEvents();
  const Rect rb = tree.getItemRect(b, true), ra = tree.getItemRect(a, true);
  // Item rectangles are in viewport coordinates while pixelAt is given the tree, so the point is
  // mapped. One pixel in from the left edge samples the background and not a letter.
  const QPoint inB = tree.viewport()->mapTo(&tree, QPoint(rb.left + 1, (rb.top + rb.bottom) / 2));
  const QPoint inA = tree.viewport()->mapTo(&tree, QPoint(ra.left + 1, (ra.top + ra.bottom) / 2));
  EXPECT_EQ(toColorref(testkit::pixelAt(tree, inB)), sysColor(COLOR_HIGHLIGHT));
  EXPECT_EQ(toColorref(testkit::pixelAt(tree, inA)), sysColor(COLOR_WINDOW));
}

TEST_F(TreeListTest, AnItemWiderThanTheTreeBringsAHorizontalScrollBar) {
  TreeCtrl tree;
  tree.resize(160, 120);
  tree.insertItem("Short");
  tree.show();
  QApplication::processEvents();
  EXPECT_EQ(tree.horizontalScrollBar()->maximum(), 0);
  TreeItem wide = tree.insertItem(".BIB File Entry '$(_FLATRELEASEDIR)\\a\\rather\\long\\path\\sample.exe'");
  QApplication::processEvents();
  EXPECT_GT(tree.horizontalScrollBar()->maximum(), 0);
  // The whole text is there to scroll to.
  const Rect r = tree.getItemRect(wide, true);
  // The rectangle is wider than the whole tree (160), so the label is measured at full length and
  // not cut to what fits.
  EXPECT_GT(r.right - r.left, 160);
}

class CountingList : public ListCtrl {
 public:
  std::vector<int> drawn;
  unsigned seenStyle = 0;

 protected:
  // Notes the style as the caller gave it, then adds owner drawing. The test can so compare what
  // came in with what the created list reports.
  void preCreateWindow(unsigned& style) override {
    seenStyle = style;
    style |= LVS_OWNERDRAWFIXED;
  }
  // Records the row and fills it with a green that the pixel check looks for. A row may be
  // recorded more than once, as each paint adds to the list.
  void drawItem(const DrawItem& di) override {
    drawn.push_back(di.item);
    di.dc.fillRect(di.rect, rgb(0, 128, 0));
  }
};

TEST_F(TreeListTest, TheListKeepsItsStatesColumnsAndDrawsOwnerDrawnRows) {
  CountingList list;
  list.create(LVS_REPORT | LVS_SHOWSELALWAYS);
  EXPECT_EQ(list.seenStyle, LVS_REPORT | LVS_SHOWSELALWAYS);
  EXPECT_EQ(list.getStyle(), LVS_REPORT | LVS_SHOWSELALWAYS | LVS_OWNERDRAWFIXED);
  list.insertColumn(0, "Service", LVCFMT_LEFT, 120);
  // Inserting at 0 pushes "Service" to column 1, which is why column 1 is the one read back with
  // width 120.
  list.insertColumn(0, "Computer", LVCFMT_RIGHT, 80);  // goes before
  int format = -1, width = -1;
  ASSERT_TRUE(list.getColumn(1, &format, &width));
  EXPECT_EQ(format, LVCFMT_LEFT);
  EXPECT_EQ(width, 120);
  EXPECT_FALSE(list.getColumn(2, nullptr, nullptr));
  for (int i = 0; i < 3; ++i) {
    list.insertItem(i, "(Local)");
    list.setItemText(i, 1, "svc" + std::to_string(i));
  }
  // The mask ~0u replaces the whole state of the row. The image index is kept from bit 12 up: 2 is
  // stored as 0x2000, and the shift by 12 below brings back 2.
  list.setItemState(1, LVIS_SELECTED | LVIS_FOCUSED | LVIS_CUT | indexToStateImageMask(2), ~0u);
  list.setItemState(2, LVIS_SELECTED, LVIS_SELECTED);
  // The search begins after the given row: -1 starts before row 0 and finds 1, and starting from 1
  // finds 2 and not 1 again.
  EXPECT_EQ(list.getNextItem(-1, LVNI_SELECTED), 1);
  EXPECT_EQ(list.getNextItem(1, LVNI_SELECTED), 2);
  EXPECT_EQ(list.getNextItem(-1, LVNI_FOCUSED), 1);
  EXPECT_EQ(list.getItemState(1, LVIS_STATEIMAGEMASK) >> 12, 2u);
  EXPECT_EQ(list.getItemState(1, LVIS_CUT), LVIS_CUT);
  EXPECT_EQ(list.getItemText(2, 1), "svc2");
  // The list already has LVS_REPORT, so nothing changes and the answer is false. Removing a style
  // that is set, further down, answers true.
  EXPECT_FALSE(list.modifyStyle(0, LVS_REPORT));
  list.resize(300, 150);
  list.show();
  QApplication::processEvents();
  Rect bounds;
  ASSERT_TRUE(list.getItemRect(0, bounds, LVIR_BOUNDS));
  // The row is as wide as its columns, 80 + 120 = 200, and not as wide as the 300 pixel list.
  EXPECT_EQ(bounds.width(), 200);
  const QPoint inRow = list.viewport()->mapTo(&list, QPoint(5, (bounds.top + bounds.bottom) / 2));
  EXPECT_EQ(toColorref(testkit::pixelAt(list, inRow)), rgb(0, 128, 0));
  EXPECT_NE(std::find(list.drawn.begin(), list.drawn.end(), 2), list.drawn.end());
  // Without owner drawing the control paints its rows itself.
  EXPECT_TRUE(list.modifyStyle(LVS_OWNERDRAWFIXED, 0));
  EXPECT_NE(toColorref(testkit::pixelAt(list, inRow)), rgb(0, 128, 0));
}

}  // namespace
