// The relationship tree: filling it and following the database's changes. Its selection, the
// workspace's projects that were not loaded, its drag and drop and the views' command handlers are
// in ZarvTreeSelection.cpp, ZarvTreeNotLoaded.cpp, ZarvTreeDragDrop.cpp and ZarvViewCommands.cpp.
#include <algorithm>

#include "quvstore/QuvBitmap.h"
#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectDatabase.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvApp.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarv10/ZarvTree.h"
#include "zarv10/ZarvTreeInternal.h"
#include "zarvobjects/ZarvVocabulary.h"

using namespace zarv::app;
using namespace zarvtree;
using plat::gui::TVE_COLLAPSE;
using plat::gui::TVE_EXPAND;
using plat::gui::TVIS_BOLD;
using plat::gui::TVIS_EXPANDED;

namespace {

// The configuration's keys. The classes entry is looked up by class name; the entry found there
// holds the list of relationship keys to show for that class and the number that says whether each
// relationship gets a folder item of its own.
const char kAnchorKey[] = "Anchor Key";
const char kClassesToDisplay[] = "Classes to Display";
const char kRelationshipsToDisplay[] = "Relationships to Display For Class";
const char kDisplayAsFolder[] = "Display Relationships as Folder";

// The view's own answer for no or not found.
constexpr DWORD kAnswerNone = 0x80000002;

CQuvError InvalidKey() { return CQuvError(QUV_FAILURE, ZarvAppText(kInvalidKey).c_str()); }

}  // namespace

CZarvRelationshipTree::CZarvRelationshipTree(IZarvTreeCtrl& tree, CZarvApp& app, Configuration configuration)
    : m_tree(tree), m_app(app), m_configuration(std::move(configuration)) {
  // Both callbacks capture this, so the tree object must stay at its address while they are set.
  // The control asks for child counts through the first and has the children loaded through the
  // second.
  m_tree.childCount = [this](ZarvTreeItem item) { return ChildCount(item); };
  m_tree.onItemExpanding = [this](ZarvTreeItem item, unsigned action) { OnItemExpanding(item, action); };
}

CZarvRelationshipTree::~CZarvRelationshipTree() {
  // The control is only referenced and can live longer than this object; clearing the callbacks
  // keeps it from calling into a destroyed tree.
  m_tree.childCount = nullptr;
  m_tree.onItemExpanding = nullptr;
}

void CZarvRelationshipTree::ShowError(const CString& text, UINT style) const {
  // A style of 0 stands for the stop icon. When m_show is set it takes the place of the message
  // box.
  if (m_show)
    m_show(text, style ? style : MB_ICONSTOP);
  else
    QuvShowAppError(text, style ? style : MB_ICONSTOP, nullptr, 0);
}

const CZarvRelationshipTree::Record* CZarvRelationshipTree::RecordOf(ZarvTreeItem item) const {
  auto found = m_records.find(item);
  return found == m_records.end() ? nullptr : found->second.get();
}

CZarvRelationshipTree::Record* CZarvRelationshipTree::RecordOf(ZarvTreeItem item) {
  auto found = m_records.find(item);
  return found == m_records.end() ? nullptr : found->second.get();
}

// One object can appear under several parents, so a key can give several items. The result is a
// copy, which lets callers insert and delete items, and so change m_itemMap, while they walk it.
std::vector<ZarvTreeItem> CZarvRelationshipTree::ItemsOf(const CQuvProperty& key) const {
  std::vector<ZarvTreeItem> items;
  auto found = m_itemMap.find(key);
  if (found != m_itemMap.end())
    for (const auto& [item, parent] : found->second) items.push_back(item);
  return items;
}

// ---- initial update

void CZarvRelationshipTree::InitialUpdate() {
  if (m_app.IsTreeViewFontSet()) m_tree.SetFont(m_app.GetTreeViewFont());
  CQuvProperty configuration;
  CQuvError error = m_configuration ? m_configuration(configuration) : CQuvError(QUV_FAILURE);
  if (error.IsError()) return ShowError(ZarvAppTextChained(kInternalError, error));
  const CQuvProperty* anchor = configuration.GetPropertyPointer(kAnchorKey);
  // The anchor must be a list of exactly one key, the object shown at the root; anything else ends
  // the update before an item is inserted.
  if (!anchor || anchor->GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST || anchor->GetCount() != 1)
    return ShowError(ZarvAppText(kInternalError));
  m_anchorKey = *anchor->GetPropertyPointer(0u);
  int readOnly = 0;
  // A missing entry counts as not read-only.
  m_readOnly = Int32Entry(configuration, g_cIsReadOnly, readOnly) && readOnly != 0;
  const CQuvProperty* classes = configuration.GetPropertyPointer(kClassesToDisplay);
  if (!classes) return ShowError(ZarvAppText(kInternalError));
  m_classesToDisplay = *classes;
  CQuvObjectDatabase* database = QuvGetObjectDatabase();
  CImageList* images = nullptr;
  error = database ? database->Get16x16ImageList(images) : CQuvError(QUV_FAILURE);
  if (!error.IsError() && !images) error = CQuvError(QUV_FAILURE);
  if (error.IsError()) return ShowError(ZarvAppTextChained(kFailedToGetImageListFrom, error));
  m_tree.SetImageList(*images);
  ZarvTreeItem root = 0;
  error = InsertObjectItem(m_anchorKey, 0, root);
  if (error.IsError() || !root) return ShowError(ZarvAppTextChained(kInternalError, error));
  // Set before the expansion, because OnItemExpanding compares the item with m_rootItem to decide
  // whether to add the projects not loaded.
  m_rootItem = root;
  m_tree.Expand(m_rootItem, TVE_EXPAND);
}

// ---- configuration queries

CQuvError CZarvRelationshipTree::IsRelationshipDisplayed(const CQuvProperty& parentKey,
                                                         const CQuvProperty& relationshipKey,
                                                         const CQuvProperty& childKey) const {
  // Both ends must be configured: the child's class has to be displayed at all, and the
  // relationship has to be listed for the parent's class. A key without a class is an internal
  // error, while a missing entry is a plain no.
  const CString childClass = QuvClassNameFromProperties(childKey);
  if (childClass.empty()) return Internal();
  if (!m_classesToDisplay.ContainsProperty(childClass)) return kAnswerNone;
  const CString parentClass = QuvClassNameFromProperties(parentKey);
  if (parentClass.empty()) return Internal();
  const CQuvProperty* entry = m_classesToDisplay.GetPropertyPointer(parentClass);
  const CQuvProperty* relationships = entry ? entry->GetPropertyPointer(kRelationshipsToDisplay) : nullptr;
  if (!relationships) return kAnswerNone;
  for (unsigned i = 0; i < relationships->GetCount(); ++i)
    if (QuvCompareObjectKeys(*relationships->GetPropertyPointer(i), relationshipKey) == QUV_ANSWER_YES)
      return QUV_ANSWER_YES;
  return kAnswerNone;
}

CQuvError CZarvRelationshipTree::GetRelationshipsToDisplay(const CQuvProperty& key, CQuvProperty& relationships) const {
  relationships.Clear();
  const CString className = QuvClassNameFromProperties(key);
  // A class that is not displayed is an internal error here; only a displayed class without a
  // relationship list gives kAnswerNone.
  if (className.empty() || !m_classesToDisplay.ContainsProperty(className)) return Internal();
  const CQuvProperty* entry = m_classesToDisplay.GetPropertyPointer(className);
  if (!entry->GetProperty(kRelationshipsToDisplay, relationships)) return kAnswerNone;
  return QUV_ANSWER_YES;
}

CQuvError CZarvRelationshipTree::IsDisplayRelationshipsAsFolder(const CQuvProperty& key) const {
  const CString className = QuvClassNameFromProperties(key);
  if (className.empty()) return Internal();
  const CQuvProperty* entry = m_classesToDisplay.GetPropertyPointer(className);
  // Three outcomes are kept apart: the class is not configured (QUV_NOT_FOUND), its entry has no
  // folder number (internal error), or the number answers yes or no.
  if (!entry) return QUV_NOT_FOUND;
  int folder = 0;
  if (!Int32Entry(*entry, kDisplayAsFolder, folder)) return Internal();
  return folder ? CQuvError(QUV_ANSWER_YES) : CQuvError(kAnswerNone);
}

// ---- items

CQuvError CZarvRelationshipTree::InsertObjectItem(const CQuvProperty& key, ZarvTreeItem parent, ZarvTreeItem& item) {
  // Everything that is read from the object comes before the control is touched, so an object that
  // cannot be read leaves no item behind. Missing picture indexes fall back to the default picture
  // and a missing description to "Unknown"; failing class or object properties end the insertion.
  item = 0;
  CQuvObjectReference object(key);
  CQuvProperty classProperties;
  CQuvError error = object.GetClassProperties(classProperties);
  if (error.IsError()) return error;
  int image = 0, selectedImage = 0;
  if (!Int32Entry(classProperties, g_cNormal16x16BitmapIndex, image)) image = object.GetDefault16x16ImageIndex();
  if (!Int32Entry(classProperties, g_cSelected16x16BitmapIndex, selectedImage))
    selectedImage = object.GetDefault16x16ImageIndex();
  CQuvProperty properties;
  error = object.GetProperties(properties);
  if (error.IsError()) return error;
  CString text;
  if (object.GetShortUserDescription(text).IsError()) text = "Unknown";
  int bold = 0;
  const bool isBold = Int32Entry(properties, g_cDisplayBold, bold) && bold != 0;
  auto record = std::make_unique<Record>();
  // The maps use the key that the object gives back, not the one passed in. FindChildItem cleans
  // its key before looking it up for the same reason.
  record->key = object.GetObjectKey();
  const ZarvTreeItem inserted = m_tree.InsertItem(parent, text, image, selectedImage, isBold);
  if (!inserted) return CQuvError(QUV_FAILURE, ZarvAppText(kFailedToInsertItemIntoCTreeCtrl).c_str());
  // Copied before the record moves into the map, as the lines below still need the key.
  const CQuvProperty cleanKey = record->key;
  m_records[inserted] = std::move(record);
  // An item is entered in three places: m_records by item, m_itemMap by object key, and the parent
  // record's children by object key. DeleteItemTree removes it from the same three, and a change
  // to one side needs the matching change in the other.
  m_itemMap[cleanKey][inserted] = parent;
  if (parent) {
    Record* parentRecord = RecordOf(parent);
    if (!parentRecord) return Internal();
    parentRecord->children[cleanKey] = inserted;
  }
  m_tree.RefreshChildCount(inserted);
  if (parent) m_tree.RefreshChildCount(parent);
  item = inserted;
  return {};
}

// An item without a record is not an error: the call succeeds with has false. Only item 0 fails.
CQuvError CZarvRelationshipTree::GetItemObjectKey(ZarvTreeItem item, CQuvProperty& key, bool& has) const {
  has = false;
  if (!item) return Internal();
  const Record* record = RecordOf(item);
  if (!record) return {};
  key = record->key;
  has = true;
  return {};
}

CQuvError CZarvRelationshipTree::FindChildItem(ZarvTreeItem parent, const CQuvProperty& childKey,
                                               ZarvTreeItem& child) const {
  child = 0;
  const Record* record = RecordOf(parent);
  if (!record) return Internal();
  CQuvProperty clean;
  CQuvObjectDatabase* database = QuvGetObjectDatabase();
  // If the key cannot be cleaned, it is looked up as given.
  if (!database || database->CleanObjectKey(childKey, clean).IsError()) clean = childKey;
  auto found = record->children.find(clean);
  // kAnswerNone with child 0 means that the parent has no such child, while an internal error
  // means that the parent has no record.
  if (found == record->children.end()) return kAnswerNone;
  child = found->second;
  return {};
}

// indexName names the class property that holds the picture's index, so expanding and collapsing
// share this method. Items without a record, or whose class lacks the indexes, keep their
// pictures.
void CZarvRelationshipTree::ResetImages(ZarvTreeItem item, const char* indexName) {
  const Record* record = RecordOf(item);
  if (!record) return;
  CQuvProperty classProperties;
  if (CQuvObjectReference(record->key).GetClassProperties(classProperties).IsError()) return;
  int image = 0, selected = 0;
  if (Int32Entry(classProperties, indexName, image) &&
      Int32Entry(classProperties, g_cSelected16x16BitmapIndex, selected))
    m_tree.SetItemImages(item, image, image);
}

CQuvError CZarvRelationshipTree::DeleteItemTree(ZarvTreeItem item) {
  if (!item) return Internal();
  // Children go first, because each one looks up this item's record to remove itself from it. Each
  // pass takes the first remaining child, and returning on an error keeps a child that cannot be
  // deleted from looping forever.
  while (ZarvTreeItem child = m_tree.GetChildItem(item)) {
    CQuvError error = DeleteItemTree(child);
    if (error.IsError()) return error;
  }
  // Asked for now, since the control no longer knows the item after DeleteItem.
  const ZarvTreeItem parent = m_tree.GetParentItem(item);
  if (auto found = m_records.find(item); found != m_records.end()) {
    const CQuvProperty key = found->second->key;
    if (parent) {
      Record* parentRecord = RecordOf(parent);
      if (!parentRecord) return Internal();
      auto child = parentRecord->children.find(key);
      // Compares the item too: if the same key was inserted twice under this parent, the entry
      // belongs to the later item and must survive the deletion of the earlier one.
      if (child != parentRecord->children.end() && child->second == item) parentRecord->children.erase(child);
    }
    auto items = m_itemMap.find(key);
    if (items != m_itemMap.end()) {
      items->second.erase(item);
      // An empty entry must not stay, because OnUpdate takes a key's presence in m_itemMap to mean
      // that the object is shown.
      if (items->second.empty()) m_itemMap.erase(items);
    }
    m_records.erase(found);
  }
  // These members can also hold the item and must not keep it once the control has deleted it.
  if (item == m_dropHighlightItem) m_dropHighlightItem = 0;
  m_notLoaded.erase(item);
  if (item == m_notLoadedFolder) m_notLoadedFolder = 0;
  if (!m_tree.DeleteItem(item)) return Internal();
  if (item == m_rootItem) m_rootItem = 0;
  // The folder of the projects not loaded has no object whose pictures would change.
  if (parent && parent == m_notLoadedFolder) return {};
  // The parent has just lost its last child: its child count is refreshed and it gets the closed
  // picture back. While the whole tree is being destroyed this work is skipped. A failure here is
  // reported after the item itself is already gone.
  if (parent && !m_tree.ItemHasChildren(parent) && !m_destroying) {
    const Record* parentRecord = RecordOf(parent);
    if (!parentRecord) return Internal();
    CQuvProperty classProperties;
    int image = 0, selected = 0;
    m_tree.RefreshChildCount(parent);
    if (CQuvObjectReference(parentRecord->key).GetClassProperties(classProperties).IsError() ||
        !Int32Entry(classProperties, g_cNormal16x16BitmapIndex, image) ||
        !Int32Entry(classProperties, g_cSelected16x16BitmapIndex, selected))
      return QUV_FAILURE;
    m_tree.SetItemImages(parent, image, image);
  }
  return {};
}

CQuvError CZarvRelationshipTree::ExpandItem(ZarvTreeItem item) {
  if (!item) return Internal();
  // Expanding rebuilds the children from the database instead of reusing old items. A failed
  // deletion counts only if the same child is still first, as the loop would then never end; if
  // the child is gone despite the error, the loop goes on.
  while (ZarvTreeItem child = m_tree.GetChildItem(item))
    if (DeleteItemTree(child).IsError() && m_tree.GetChildItem(item) == child) return Internal();
  const Record* record = RecordOf(item);
  if (!record) return Internal();
  const CQuvProperty key = record->key;
  if (QuvClassNameFromProperties(key).empty()) return InvalidKey();

  auto insertChildren = [this, item](const CQuvProperty& children) -> CQuvError {
    for (unsigned i = 0; i < children.GetCount(); ++i) {
      const CQuvProperty& childKey = *children.GetPropertyPointer(i);
      const CString className = QuvClassNameFromProperties(childKey);
      if (className.empty()) return InvalidKey();
      // Children of classes that are not displayed are passed over without an error. A key without
      // a class stops the expansion, and the children inserted before it stay.
      if (!m_classesToDisplay.ContainsProperty(className)) continue;
      ZarvTreeItem inserted = 0;
      if (InsertObjectItem(childKey, item, inserted).IsError()) return Internal();
    }
    return {};
  };

  // An object item takes its children from its class entry. With the folder number set, two
  // relationships give two folder items, and their contents wait until a folder is expanded;
  // without it, the children of both relationships are put directly under the object.
  if (!IsFolderKey(key)) {
    const CQuvProperty* entry = m_classesToDisplay.GetPropertyPointer(QuvClassNameFromProperties(key));
    const CQuvProperty* relationships = entry ? entry->GetPropertyPointer(kRelationshipsToDisplay) : nullptr;
    int folder = 0;
    if (!relationships || relationships->GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST ||
        !Int32Entry(*entry, kDisplayAsFolder, folder))
      return Internal();
    for (unsigned r = 0; r < relationships->GetCount(); ++r) {
      const CQuvProperty& relationship = *relationships->GetPropertyPointer(r);
      if (folder) {
        ZarvTreeItem inserted = 0;
        if (InsertObjectItem(relationship, item, inserted).IsError()) return Internal();
        continue;
      }
      CQuvProperty children;
      if (CQuvObjectReference(key).GetChildObjects(relationship, children).IsError()) return Internal();
      CQuvError error = insertChildren(children);
      if (error.IsError()) return error;
    }
    return {};
  }
  // A folder's key names only the relationship. The object whose children it shows is the folder's
  // parent item, so the two keys together make the query.
  CQuvProperty parentKey;
  bool has = false;
  const ZarvTreeItem parent = m_tree.GetParentItem(item);
  if (!parent || GetItemObjectKey(parent, parentKey, has).IsError() || !has) return Internal();
  CQuvProperty children;
  if (CQuvObjectReference(parentKey).GetChildObjects(key, children).IsError()) return Internal();
  return insertChildren(children);
}

void CZarvRelationshipTree::OnItemExpanding(ZarvTreeItem item, unsigned action) {
  if (!item || item == m_notLoadedFolder) return;
  if (action == TVE_EXPAND) {
    // A nested call for the item already being expanded would delete the children that the outer
    // call is inserting, so it is turned away.
    if (item == m_expandingItem) return;
    m_expandingItem = item;
    if (!ExpandItem(item).IsError()) {
      ResetImages(item, g_cOpen16x16BitmapIndex.c_str());
      // Sorted only after all children are in, and before the projects not loaded are added, so
      // these come after the sorted items.
      m_tree.SortChildren(item);
      if (item == m_rootItem) {
        // Cleared early, so that an expansion of the root arriving during the next call is not
        // turned away by the guard.
        m_expandingItem = 0;
        ShowProjectsNotLoaded(true);
      }
    }
  } else if (action == TVE_COLLAPSE) {
    ResetImages(item, g_cNormal16x16BitmapIndex.c_str());
  }
  // Also reached after a failed expansion, which leaves the picture as it was but must not leave
  // the guard set.
  m_expandingItem = 0;
}

// Answers 1 or 0, for some children or none, not their number: an object with five children gives
// 1. Items without a record, unreadable entries and failed queries give 0.
int CZarvRelationshipTree::ChildCount(ZarvTreeItem item) {
  if (m_destroying) return 0;
  const Record* record = RecordOf(item);
  if (!record) return 0;
  const CString className = QuvClassNameFromProperties(record->key);
  if (className.empty()) return 0;
  if (!IsFolderKey(record->key)) {
    const CQuvProperty* entry = m_classesToDisplay.GetPropertyPointer(className);
    const CQuvProperty* relationships = entry ? entry->GetPropertyPointer(kRelationshipsToDisplay) : nullptr;
    if (!relationships || relationships->GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST || relationships->GetCount() == 0)
      return 0;
    int folder = 0;
    if (!Int32Entry(*entry, kDisplayAsFolder, folder)) return 0;
    // Needs no database query: the relationship list is not empty, and expanding inserts a folder
    // for each relationship even when that folder has no contents.
    if (folder) return 1;
    for (unsigned r = 0; r < relationships->GetCount(); ++r) {
      CQuvProperty children;
      if (CQuvObjectReference(record->key).GetChildObjects(*relationships->GetPropertyPointer(r), children).IsError())
        return 0;
      // One relationship with children is enough; the remaining ones are not queried.
      if (children.GetCount() > 0) return 1;
    }
    return 0;
  }
  CQuvProperty parentKey;
  bool has = false;
  const ZarvTreeItem parent = m_tree.GetParentItem(item);
  // As in ExpandItem, a folder needs the key of the object above it to find its children.
  if (!parent || GetItemObjectKey(parent, parentKey, has).IsError() || !has) return 0;
  CQuvProperty children;
  if (CQuvObjectReference(parentKey).GetChildObjects(record->key, children).IsError()) return 0;
  return children.GetCount() > 0 ? 1 : 0;
}

// ---- hints

bool CZarvRelationshipTree::OnUpdate(long hint, const void* hintObject) {
  if (hint < 0 || !ZarvIsValidUpdateHint(static_cast<unsigned>(hint))) return true;
  if (hint == HINT_OBJECT_CHANGED && hintObject) {
    const CQuvProperty& key = *static_cast<const CQuvProperty*>(hintObject);
    for (ZarvTreeItem item : ItemsOf(key)) {
      CQuvObjectReference object(key);
      CQuvProperty properties;
      // The items all show the same object, so a failure for one would repeat for the others.
      if (object.GetProperties(properties).IsError()) break;
      CString text;
      if (object.GetShortUserDescription(text).IsError()) text = "Unknown";
      m_tree.SetItemText(item, text);
      int bold = 0;
      // With TVIS_BOLD as the mask, a state of 0 takes the bold away and leaves the other state
      // bits alone.
      m_tree.SetItemState(item, Int32Entry(properties, g_cDisplayBold, bold) && bold ? TVIS_BOLD : 0, TVIS_BOLD);
      if (item == m_rootItem) ShowProjectsNotLoaded();
    }
    return false;
  }
  if ((hint == HINT_OBJECTS_RELATED || hint == HINT_OBJECTS_UNRELATED) && hintObject) {
    const auto& change = *static_cast<const RELATIONSHIPCHANGE*>(hintObject);
    if (change.parentKey.IsEmpty() || change.relationshipKey.IsEmpty() || change.childKey.IsEmpty()) return false;
    // The cheap refusals come first: incomplete keys, a relationship that the configuration does
    // not show, and a parent that has no item in this tree.
    if (!IsYes(IsRelationshipDisplayed(change.parentKey, change.relationshipKey, change.childKey))) return false;
    if (!m_itemMap.count(change.parentKey)) return false;
    const CQuvError folder = IsDisplayRelationshipsAsFolder(change.parentKey);
    if (folder.IsError()) return false;
    bool repaint = false;
    for (ZarvTreeItem parentItem : ItemsOf(change.parentKey)) {
      // The container is the item that holds the children: the parent itself or, with folders, the
      // folder of this relationship. A parent without that folder item is passed over; its
      // expansion will read the current children anyway.
      ZarvTreeItem container = parentItem;
      if (IsYes(folder)) {
        if (FindChildItem(parentItem, change.relationshipKey, container).IsError() || !container) continue;
      }
      ZarvTreeItem child = 0;
      CQuvError found = FindChildItem(container, change.childKey, child);
      if (found.IsError()) return repaint;
      if (hint == HINT_OBJECTS_UNRELATED) {
        // No child item exists under this container, for instance because it was never expanded,
        // so there is nothing to delete.
        if (!child) continue;
        repaint = true;
        if (DeleteItemTree(child).IsError()) return repaint;
        continue;
      }
      // Already shown, so a second hint for the same relation adds no second item.
      if (child) continue;
      // Only an expanded container gets the new item now. A collapsed root is expanded, which
      // loads all its children, and another collapsed container is just marked as having children,
      // because ExpandItem reads them from the database later.
      if (m_tree.GetItemState(container, TVIS_EXPANDED)) {
        ZarvTreeItem inserted = 0;
        repaint = true;
        if (InsertObjectItem(change.childKey, container, inserted).IsError()) return repaint;
        // The projects not loaded stay the root's last child.
        if (container == m_rootItem && m_notLoadedFolder) ShowProjectsNotLoaded();
      } else if (container == m_rootItem) {
        m_tree.Expand(m_rootItem, TVE_EXPAND);
        repaint = true;
      } else {
        m_tree.SetChildCount(container, 1);
        repaint = true;
      }
    }
    return repaint;
  }
  if (hint == HINT_TREE_FONT_CHANGED && m_app.IsTreeViewFontSet()) {
    m_tree.SetFont(m_app.GetTreeViewFont());
    return true;
  }
  return false;
}

void CZarvRelationshipTree::Destroy() {
  // Set before the deletion, so that ChildCount answers 0 without asking the database and
  // DeleteItemTree leaves the pictures of emptied parents alone.
  m_destroying = true;
  if (m_rootItem) DeleteItemTree(m_rootItem);
  // Cleared here as well, because DeleteItemTree can stop at an error before it reaches the root.
  m_rootItem = 0;
}
