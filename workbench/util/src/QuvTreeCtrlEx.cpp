/*
 * Turns mouse and keyboard input on a tree into a selection of several items, kept as
 * TVIS_SELECTED marks on the rows beside the control's single caret. A press either selects at
 * once or leaves m_bSelectPending set, and then the release selects or a long enough move turns
 * the press into a drag. Mouse selection runs through SelectMultiple, which tells the parent the
 * outcome. Counting and clearing walk visible rows only, so collapsing a branch has to unmark what
 * it hides.
 */
#include "QuvTreeCtrlEx.h"

#include <cstdlib>

#include "plat/gui/win.h"

using namespace plat::gui;
using namespace plat::gui::win;

CQuvTreeCtrlEx::CQuvTreeCtrlEx(QWidget* parent) : TreeCtrl(parent) {}
CQuvTreeCtrlEx::~CQuvTreeCtrlEx() = default;

// A press on the label of the caret item opens the label editor. Other hits on an item skip the
// base handler, so focus is taken here; the rest, such as empty space, goes to the base.
void CQuvTreeCtrlEx::onLButtonDown(unsigned keyFlags, Point p) {
  unsigned flags = 0;
  TreeItem item = hitTest(p, &flags);
  if (item && (flags & TVHT_ONITEMLABEL) && item == getSelectedItem()) {
    editLabel(item);
    return;
  }
  if (item && (flags & TVHT_ONITEM)) {
    setFocus();
    m_hClickedItem = item;
    m_ptClick = p;
    if (getItemState(item, TVIS_SELECTED)) {
      // The decision waits for the release, so that several selected items can be dragged.
      m_bSelectPending = true;
    } else {
      m_bSelectPending = false;
      SelectMultiple(item, keyFlags);
    }
    return;
  }
  TreeCtrl::onLButtonDown(keyFlags, p);
}

void CQuvTreeCtrlEx::onLButtonUp(unsigned keyFlags, Point p) {
  if (m_bSelectPending) {
    SelectMultiple(m_hClickedItem, keyFlags);
    m_bSelectPending = false;
  }
  m_hClickedItem = nullptr;
  TreeCtrl::onLButtonUp(keyFlags, p);
}

void CQuvTreeCtrlEx::onMouseMove(unsigned keyFlags, Point p) {
  // The pointer must move further than the drag metric on one axis: with a metric of 4, a move of
  // 4 pixels is still a click and 5 starts the drag.
  if (m_hClickedItem && (std::abs(p.x - m_ptClick.x) > systemMetric(SM_CXDRAG) ||
                         std::abs(p.y - m_ptClick.y) > systemMetric(SM_CYDRAG))) {
    // Dropping the pending choice keeps the release from reducing the dragged selection to one
    // item.
    m_bSelectPending = false;
    TreeNotify n;
    n.code = TVN_BEGINDRAG;
    n.newItem = m_hClickedItem;
    n.newState = getItemState(m_hClickedItem, ~0u);
    n.newData = getItemData(m_hClickedItem);
    n.point = p;
    // Cleared before the parent is told, so that further moves of this press start no second drag.
    m_hClickedItem = nullptr;
    notifyParent(n);
  }
  TreeCtrl::onMouseMove(keyFlags, p);
}

void CQuvTreeCtrlEx::ClearVisibleSelection() {
  for (TreeItem i = getRootItem(); i; i = getNextVisibleItem(i)) setItemState(i, 0, TVIS_SELECTED);
}

int CQuvTreeCtrlEx::CountVisibleSelected() const {
  int n = 0;
  for (TreeItem i = getRootItem(); i; i = getNextVisibleItem(i))
    if (getItemState(i, TVIS_SELECTED)) ++n;
  return n;
}

// Marks the visible rows between the two items, in either order, and unmarks the others. With rows
// A B C D, from D and to B, first is B and last is D: B, C and D end up marked, A cleared, and the
// caret is on B.
void CQuvTreeCtrlEx::SelectRange(TreeItem from, TreeItem to) {
  TreeItem first = nullptr;
  for (TreeItem i = getRootItem(); i && !first; i = getNextVisibleItem(i))
    if (i == from || i == to) first = i;
  if (!first) return;  // neither is visible
  const TreeItem last = first == from ? to : from;
  selectItem(to);
  bool inside = false;
  for (TreeItem i = getRootItem(); i; i = getNextVisibleItem(i)) {
    if (i == first) inside = true;
    setItemState(i, inside ? TVIS_SELECTED : 0, TVIS_SELECTED);
    if (i == last) inside = false;
  }
}

void CQuvTreeCtrlEx::SelectMultiple(TreeItem item, unsigned keyFlags) {
  if (!item) return;
  const TreeItem oldItem = getSelectedItem();
  const unsigned oldState = getItemState(oldItem, ~0u);
  const std::uintptr_t oldData = getItemData(oldItem);
  if (keyFlags & MK_SHIFT) {
    // The anchor stays put during Shift clicks, so each one spans anew from the same item; a plain
    // click moves it.
    if (!m_hFirstSelectedItem) m_hFirstSelectedItem = oldItem ? oldItem : item;
    SelectRange(m_hFirstSelectedItem, item);
  } else if (keyFlags & MK_CONTROL) {
    // Both marks are read before selectItem, because moving the caret can change them. The old
    // caret item then gets its mark back and the clicked one is toggled.
    const bool itemWasSelected = getItemState(item, TVIS_SELECTED);
    const bool caretWasSelected = oldItem && getItemState(oldItem, TVIS_SELECTED);
    selectItem(item);
    if (caretWasSelected) setItemState(oldItem, TVIS_SELECTED, TVIS_SELECTED);
    setItemState(item, itemWasSelected ? 0 : TVIS_SELECTED, TVIS_SELECTED);
    if (!m_hFirstSelectedItem) m_hFirstSelectedItem = item;
  } else {
    // With the caret removed first, the later selectItem is a real change even if the item already
    // was the caret; otherwise it could stay unmarked after the clearing.
    selectItem(nullptr);
    ClearVisibleSelection();
    selectItem(item);
    m_hFirstSelectedItem = item;
  }
  TreeNotify n;
  n.code = TVN_SELCHANGED;
  n.oldItem = oldItem;
  n.oldState = oldState;
  n.oldData = oldData;
  n.newItem = item;
  // Read after the change: a Ctrl click that unmarks the item reports a state without
  // TVIS_SELECTED.
  n.newState = getItemState(item, ~0u);
  n.newData = getItemData(item);
  notifyParent(n);
}

void CQuvTreeCtrlEx::onKeyDown(int vk, unsigned keyFlags) {
  if ((vk == VK_UP || vk == VK_DOWN) && (keyFlags & MK_SHIFT)) {
    const TreeItem caret = getSelectedItem();
    const TreeItem next = vk == VK_UP ? getPrevVisibleItem(caret) : getNextVisibleItem(caret);
    if (next) {
      // Onto an unselected item the selection grows; back onto a selected one it shrinks.
      const bool wasSelected = getItemState(next, TVIS_SELECTED);
      selectItem(next);
      if (!wasSelected && caret) setItemState(caret, TVIS_SELECTED, TVIS_SELECTED);
    }
    // The base handler is skipped for Shift with an arrow, so the key is reported here, also when
    // there is no further row to move to.
    TreeNotify n;
    n.code = TVN_KEYDOWN;
    n.key = vk;
    notifyParent(n);
    return;
  }
  if (vk == VK_UP || vk == VK_DOWN) {
    // The caret stays where it is; the control's own move takes it on.
    const TreeItem caret = getSelectedItem();
    ClearVisibleSelection();
    if (caret) setItemState(caret, TVIS_SELECTED, TVIS_SELECTED);
  }
  TreeCtrl::onKeyDown(vk, keyFlags);
}

void CQuvTreeCtrlEx::onRButtonDown(unsigned keyFlags, Point p) {
  unsigned flags = 0;
  TreeItem item = hitTest(p, &flags);
  // With two or more rows marked, a right click leaves the selection as it is.
  if (item && (flags & TVHT_ONITEM) && CountVisibleSelected() < 2) selectItem(item);
  TreeCtrl::onRButtonDown(keyFlags, p);
}

bool CQuvTreeCtrlEx::onItemExpanding(TreeItem item, unsigned action, bool*) {
  if (action == TVE_COLLAPSE) {
    // No hidden item stays selected: every descendant, depth first, loses its mark.
    TreeItem i = getChildItem(item);
    while (i) {
      setItemState(i, 0, TVIS_SELECTED);
      if (TreeItem child = getChildItem(i)) {
        i = child;
        continue;
      }
      while (i && i != item && !getNextSiblingItem(i)) i = getParentItem(i);
      // The climb stops at the collapsing item, so the walk never reaches that item's own
      // siblings.
      i = (i && i != item) ? getNextSiblingItem(i) : nullptr;
    }
  }
  return false;  // the owner sees the notification too
}
