// The relationship tree's selection: the items marked by clicks, and the selection list built
// from them that every action on the selection takes.
#include "zarv10/ZarvTree.h"

#include <unistd.h>

#include <vector>

#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarv10/ZarvTreeInternal.h"
#include "zarvobjects/ZarvVocabulary.h"

using namespace zarv::app;
using namespace zarvtree;
using plat::gui::TVIS_SELECTED;

// Describes the marked items as a property list and keeps the marks in step with the mouse. The
// marks live in the tree's TVIS_SELECTED state and not in a member, so GetSelection finds them by
// walking the visible items and has GetSelectionItem build an entry for each. An entry holds the
// object's properties and, below the root, the keys of its parent and, where known, its
// relationship. A left press goes through ClickSelect; OnLButtonUp completes a plain click on an
// item that was already marked.
CQuvError CZarvRelationshipTree::GetSelectionItem(ZarvTreeItem item, CQuvProperty& selectionItem) const {
  selectionItem.Clear();
  selectionItem.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  // Both values travel with the entry when the selection becomes text, so a reader can tell a
  // read-only source and the process it came from.
  selectionItem.AddProperty(CQuvProperty(g_cIsReadOnly, m_readOnly ? 1 : 0));
  selectionItem.AddProperty(CQuvProperty(g_cProcessID, static_cast<unsigned>(getpid())));
  CQuvProperty key;
  bool has = false;
  // The items of the projects not loaded stand for no object.
  if (item && (item == m_notLoadedFolder || m_notLoaded.count(item))) return QUV_NOT_FOUND;
  if (GetItemObjectKey(item, key, has).IsError() || !has) return Internal();
  CQuvProperty properties;
  CQuvError error = CQuvObjectReference(key).GetProperties(properties);
  if (error.IsError()) return error;
  properties.SetName(g_cObjectProperties);
  selectionItem.AddProperty(properties);
  const ZarvTreeItem parent = m_tree.GetParentItem(item);
  // The root has neither parent nor relationship, so its entry is complete here.
  if (!parent) return {};
  CQuvProperty parentKey;
  if (GetItemObjectKey(parent, parentKey, has).IsError() || !has) return Internal();
  if (QuvClassNameFromProperties(parentKey).empty()) return Internal();
  // The parent is an object itself, with no relationship folder between. The relationship must
  // then be worked out from what the parent's class displays.
  if (!IsFolderKey(parentKey)) {
    CQuvProperty named(parentKey);
    named.SetName(g_cParentObjectKey);
    selectionItem.AddProperty(named);
    CQuvProperty relationships;
    error = GetRelationshipsToDisplay(parentKey, relationships);
    if (error.IsError()) {
      CString prefix = ZarvAppText(kFailedToGetRelationshipsToDisplay);
      if (*error.GetErrorMsg()) prefix += " " + QuvErrorWas() + " ";
      error.PrependMsg(prefix.c_str());
      return error;
    }
    // Only a single displayed relationship is certain to be the one that holds the item. With two
    // or more the entry goes without a relationship key.
    if (relationships.GetType() == QUV_PROPERTY_TYPE_PROPERTY_LIST && relationships.GetCount() == 1) {
      CQuvProperty relationship = *relationships.GetPropertyPointer(0u);
      relationship.SetName(g_cRelationshipObjectKey);
      selectionItem.AddProperty(relationship);
    }
    return {};
  }
  // The parent is a relationship folder: for item, folder, object going upward, the folder's key
  // becomes the relationship and the object's key the parent.
  CQuvProperty relationship(parentKey);
  relationship.SetName(g_cRelationshipObjectKey);
  selectionItem.AddProperty(relationship);
  if (const ZarvTreeItem grandParent = m_tree.GetParentItem(parent)) {
    CQuvProperty objectKey;
    if (GetItemObjectKey(grandParent, objectKey, has).IsError() || !has) return Internal();
    objectKey.SetName(g_cParentObjectKey);
    selectionItem.AddProperty(objectKey);
  }
  return {};
}

CQuvError CZarvRelationshipTree::GetSelection(CQuvProperty& selection) const {
  selection.Clear();
  for (ZarvTreeItem item = m_tree.GetRootItem(); item; item = m_tree.GetNextVisibleItem(item)) {
    if (!m_tree.GetItemState(item, TVIS_SELECTED)) continue;
    CQuvProperty selectionItem;
    CQuvError error = GetSelectionItem(item, selectionItem);
    // Items of projects not loaded are left out without failing the whole selection.
    if (error == QUV_NOT_FOUND) continue;
    if (error.IsError()) return error;
    // The type is set with the first entry, so a selection without entries stays untyped with a
    // count of zero.
    if (selection.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) selection.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
    selection.AddProperty(selectionItem);
  }
  return {};
}

void CZarvRelationshipTree::UnmarkAll() {
  for (ZarvTreeItem item = m_tree.GetRootItem(); item; item = m_tree.GetNextVisibleItem(item))
    m_tree.SetItemState(item, 0, TVIS_SELECTED);
}

// True when a is met first, also when both are the same item; false when the walk meets neither.
bool CZarvRelationshipTree::IsBeforeInVisibleOrder(ZarvTreeItem a, ZarvTreeItem b) const {
  for (ZarvTreeItem item = m_tree.GetRootItem(); item; item = m_tree.GetNextVisibleItem(item)) {
    if (item == a) return true;
    if (item == b) return false;
  }
  return false;
}

void CZarvRelationshipTree::ClickSelect(unsigned keyFlags, ZarvTreeItem item) {
  const ZarvTreeItem caret = m_tree.GetCaretItem();
  if (keyFlags & ZARV_MK_SHIFT) {
    // Shift adds a range to what is marked. The marks are noted before the caret moves and set
    // again afterwards, so they survive whatever the move does to them.
    std::vector<ZarvTreeItem> marked;
    for (ZarvTreeItem at = m_tree.GetRootItem(); at; at = m_tree.GetNextVisibleItem(at))
      if (m_tree.GetItemState(at, TVIS_SELECTED)) marked.push_back(at);
    m_tree.SelectCaretItem(item);
    for (ZarvTreeItem at : marked) m_tree.SetItemState(at, TVIS_SELECTED, TVIS_SELECTED);
    if (!caret || caret == item) {
      m_tree.SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
      return;
    }
    // From the old caret toward the clicked item, both included.
    const bool down = IsBeforeInVisibleOrder(caret, item);
    // The walk only runs downward, so the ends are swapped when the click is above the caret:
    // caret on row 5 and click on row 2 marks rows 2 to 5.
    const ZarvTreeItem first = down ? caret : item;
    const ZarvTreeItem last = down ? item : caret;
    bool inRange = false;
    for (ZarvTreeItem at = m_tree.GetRootItem(); at; at = m_tree.GetNextVisibleItem(at)) {
      if (at == first) inRange = true;
      if (inRange) m_tree.SetItemState(at, TVIS_SELECTED, TVIS_SELECTED);
      if (at == last) break;
    }
    return;
  }
  if (keyFlags & ZARV_MK_CONTROL) {
    // Both states are read before the caret moves, as the move may change them. The old caret item
    // gets its mark back, and the clicked one is toggled from what it was.
    const bool itemWasSelected = m_tree.GetItemState(item, TVIS_SELECTED);
    const bool caretWasSelected = caret && m_tree.GetItemState(caret, TVIS_SELECTED);
    m_tree.SelectCaretItem(item);
    if (caret && caret != item && caretWasSelected) m_tree.SetItemState(caret, TVIS_SELECTED, TVIS_SELECTED);
    m_tree.SetItemState(item, itemWasSelected ? 0 : TVIS_SELECTED, TVIS_SELECTED);
    return;
  }
  // A press on a marked item keeps the whole selection, so several items can be dragged.
  // OnLButtonUp narrows it to this item if the button is released without Shift or Control.
  if (m_tree.GetItemState(item, TVIS_SELECTED)) return;
  UnmarkAll();
  m_tree.SelectCaretItem(item);
  m_tree.SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
}

bool CZarvRelationshipTree::OnLButtonDown(unsigned keyFlags, ZarvTreeItem item) {
  if (!item) return true;
  ClickSelect(keyFlags, item);
  return false;
}

bool CZarvRelationshipTree::OnLButtonUp(unsigned keyFlags, ZarvTreeItem item) {
  if (!item) return true;
  if ((keyFlags & (ZARV_MK_SHIFT | ZARV_MK_CONTROL)) || !m_tree.GetItemState(item, TVIS_SELECTED)) return false;
  UnmarkAll();
  m_tree.SelectCaretItem(item);
  m_tree.SetItemState(item, TVIS_SELECTED, TVIS_SELECTED);
  return false;
}

void CZarvRelationshipTree::OnRButtonDown(unsigned keyFlags, ZarvTreeItem item) {
  // A right click on a marked item leaves the selection alone, so the pop-up menu works on all of
  // it.
  if (item && !m_tree.GetItemState(item, TVIS_SELECTED)) ClickSelect(keyFlags, item);
}
