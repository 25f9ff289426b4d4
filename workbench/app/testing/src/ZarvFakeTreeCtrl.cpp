// The tree control in memory.
#include <algorithm>

#include "plat/text.h"
#include "zarv10/testing/ZarvFakeTreeCtrl.h"

using plat::gui::TVE_COLLAPSE;
using plat::gui::TVE_EXPAND;
using plat::gui::TVE_TOGGLE;
using plat::gui::TVIS_EXPANDED;
using plat::gui::TVIS_SELECTED;

namespace {

// A map from item number to record holds the tree, and each record names its parent and lists its
// children in order; top-level items have parent 0 and sit in a separate root list. Both sides of
// that link must change together when items come or go. Numbers are not reused, so a deleted
// item's number stays unknown, and most calls answer it with 0, an empty value or no action.
// Expanding and the expand button also consult callbacks that the owner may set. Sorting compares
// lower-cased text as unsigned bytes, which puts non-ASCII characters after ASCII ones.
bool LessNoCase(const CString& a, const CString& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(plat::toLowerAscii(x)) < static_cast<unsigned char>(plat::toLowerAscii(y));
  });
}

}  // namespace

const std::vector<ZarvTreeItem>& CZarvFakeTreeCtrl::Siblings(ZarvTreeItem item) const {
  // The lookup throws for an unknown item, so callers check that it exists first.
  const ZarvTreeItem parent = m_items.at(item).parent;
  return parent ? m_items.at(parent).children : m_roots;
}

ZarvTreeItem CZarvFakeTreeCtrl::InsertItem(ZarvTreeItem parent, const CString& text, int image, int selectedImage,
                                           bool bold) {
  if (parent && !m_items.count(parent)) return 0;
  // Numbering starts at 1, which leaves 0 free to mean "no item" or "top level".
  const ZarvTreeItem id = m_next++;
  Item item;
  item.parent = parent;
  item.text = text;
  item.image = image;
  item.selectedImage = selectedImage;
  item.state = bold ? plat::gui::TVIS_BOLD : 0;
  m_items[id] = item;
  (parent ? m_items[parent].children : m_roots).push_back(id);
  return id;
}

// Children are deleted first, always from the front: each recursive call removes itself from this
// item's list, so the loop ends when the list is empty.
bool CZarvFakeTreeCtrl::DeleteItem(ZarvTreeItem item) {
  if (!m_items.count(item)) return false;
  while (!m_items[item].children.empty()) DeleteItem(m_items[item].children.front());
  const ZarvTreeItem parent = m_items[item].parent;
  auto& siblings = parent ? m_items[parent].children : m_roots;
  siblings.erase(std::find(siblings.begin(), siblings.end(), item));
  // Deleting the caret item leaves no caret; no neighbour is selected in its place.
  if (m_caret == item) m_caret = 0;
  m_items.erase(item);
  return true;
}

ZarvTreeItem CZarvFakeTreeCtrl::GetRootItem() const { return m_roots.empty() ? 0 : m_roots.front(); }

ZarvTreeItem CZarvFakeTreeCtrl::GetChildItem(ZarvTreeItem item) const {
  auto found = m_items.find(item);
  return found == m_items.end() || found->second.children.empty() ? 0 : found->second.children.front();
}

ZarvTreeItem CZarvFakeTreeCtrl::GetNextSiblingItem(ZarvTreeItem item) const {
  if (!m_items.count(item)) return 0;
  const auto& siblings = Siblings(item);
  auto at = std::find(siblings.begin(), siblings.end(), item);
  return ++at == siblings.end() ? 0 : *at;
}

ZarvTreeItem CZarvFakeTreeCtrl::GetParentItem(ZarvTreeItem item) const {
  auto found = m_items.find(item);
  return found == m_items.end() ? 0 : found->second.parent;
}

ZarvTreeItem CZarvFakeTreeCtrl::GetNextVisibleItem(ZarvTreeItem item) const {
  auto found = m_items.find(item);
  if (found == m_items.end()) return 0;
  // An expanded item is followed by its first child. Otherwise the loop climbs until a level has a
  // next sibling: with roots A and B and X the only child of an expanded A, A leads to X, and X,
  // having no sibling, climbs to A and leads to B.
  if ((found->second.state & TVIS_EXPANDED) && !found->second.children.empty()) return found->second.children.front();
  for (ZarvTreeItem at = item; at; at = GetParentItem(at))
    if (ZarvTreeItem next = GetNextSiblingItem(at)) return next;
  return 0;
}

bool CZarvFakeTreeCtrl::ItemHasChildren(ZarvTreeItem item) const {
  auto found = m_items.find(item);
  return found != m_items.end() && !found->second.children.empty();
}

unsigned CZarvFakeTreeCtrl::GetItemState(ZarvTreeItem item, unsigned mask) const {
  auto found = m_items.find(item);
  return found == m_items.end() ? 0 : found->second.state & mask;
}

void CZarvFakeTreeCtrl::SetItemState(ZarvTreeItem item, unsigned state, unsigned mask) {
  auto found = m_items.find(item);
  // Only bits in the mask change: state 0 with the selected bit as mask clears the selection and
  // keeps bold and expanded.
  if (found != m_items.end()) found->second.state = (found->second.state & ~mask) | (state & mask);
}

CString CZarvFakeTreeCtrl::GetItemText(ZarvTreeItem item) const {
  auto found = m_items.find(item);
  return found == m_items.end() ? CString() : found->second.text;
}

void CZarvFakeTreeCtrl::SetItemText(ZarvTreeItem item, const CString& text) {
  // The check matters because indexing the map with an unknown number would create an item.
  if (m_items.count(item)) m_items[item].text = text;
}

void CZarvFakeTreeCtrl::SetItemImages(ZarvTreeItem item, int image, int selectedImage) {
  if (!m_items.count(item)) return;
  m_items[item].image = image;
  m_items[item].selectedImage = selectedImage;
}

void CZarvFakeTreeCtrl::SetChildCount(ZarvTreeItem item, int count) {
  if (m_items.count(item)) m_items[item].fixedChildCount = count;
}

void CZarvFakeTreeCtrl::SortChildren(ZarvTreeItem item) {
  if (!m_items.count(item)) return;
  auto& children = m_items[item].children;
  // One level is sorted, and equal texts keep their order: "b", "A", "a" becomes "A", "a", "b".
  std::stable_sort(children.begin(), children.end(),
                   [this](ZarvTreeItem a, ZarvTreeItem b) { return LessNoCase(m_items[a].text, m_items[b].text); });
}

void CZarvFakeTreeCtrl::Expand(ZarvTreeItem item, unsigned action) {
  if (!m_items.count(item)) return;
  const bool now = m_items[item].state & TVIS_EXPANDED;
  // An action other than expand, collapse or toggle keeps the current state, so the next line
  // returns without a callback.
  const bool want = action == TVE_EXPAND ? true : action == TVE_COLLAPSE ? false : action == TVE_TOGGLE ? !now : now;
  if (want == now) return;
  // The callback runs before the state changes, so the owner can fill in children first. It may
  // also delete the item, hence the second lookup below.
  if (onItemExpanding) onItemExpanding(item, want ? TVE_EXPAND : TVE_COLLAPSE);
  if (m_items.count(item)) SetItemState(item, want ? TVIS_EXPANDED : 0, TVIS_EXPANDED);
}

void CZarvFakeTreeCtrl::SelectCaretItem(ZarvTreeItem item) {
  // Reselecting the caret item changes nothing. Otherwise the old item loses its selected bit
  // before the caret moves, and an unknown item leaves the caret at 0.
  if (item == m_caret) return;
  if (m_caret) SetItemState(m_caret, 0, TVIS_SELECTED);
  m_caret = m_items.count(item) ? item : 0;
  if (m_caret) SetItemState(m_caret, TVIS_SELECTED, TVIS_SELECTED);
}

// Real children win over a fixed count, and a fixed count wins over the callback. A childless item
// with a fixed count of 0 shows no button and the callback is not asked; a count of -1 hands the
// decision back to it.
bool CZarvFakeTreeCtrl::ShowsExpandButton(ZarvTreeItem item) const {
  auto found = m_items.find(item);
  if (found == m_items.end()) return false;
  if (!found->second.children.empty()) return true;
  if (found->second.fixedChildCount >= 0) return found->second.fixedChildCount > 0;
  return childCount && childCount(item) > 0;
}

int CZarvFakeTreeCtrl::Image(ZarvTreeItem item) const { return m_items.count(item) ? m_items.at(item).image : -1; }
int CZarvFakeTreeCtrl::SelectedImage(ZarvTreeItem item) const {
  return m_items.count(item) ? m_items.at(item).selectedImage : -1;
}

std::vector<CString> CZarvFakeTreeCtrl::ChildTexts(ZarvTreeItem item) const {
  std::vector<CString> texts;
  // Item 0 lists the top-level texts; any other unknown number throws here.
  for (ZarvTreeItem child : item ? m_items.at(item).children : m_roots) texts.push_back(m_items.at(child).text);
  return texts;
}

ZarvTreeItem CZarvFakeTreeCtrl::Find(const CString& text) const {
  // The map is walked by rising number, so among equal texts the item inserted first is found,
  // wherever it sits in the tree.
  for (const auto& [id, item] : m_items)
    if (item.text == text) return id;
  return 0;
}
