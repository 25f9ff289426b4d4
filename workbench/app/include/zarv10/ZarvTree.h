// The relationship tree: the logic of the workbench's tree views over a tree control interface, so
// that it runs in tests on a fake control and in the program on the GUI layer's tree control.
//
// The tree shows one anchor object at its root and below each object the objects related to it
// over the relationships its view configuration names for the object's class, directly or below
// one folder item per relationship. Children are read when an item expands; the database's changes
// come in as the document's hints. The multiple selection is kept by hand as TVIS_SELECTED marks;
// the selection list built from them is what every action on the selection takes, and its
// property text is the clipboard and drag-and-drop format.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "plat/gui/commands.h"
#include "plat/gui/treectrl.h"
#include "quvstore/QuvProperty.h"

class CZarvApp;

// An item of the control: an opaque id that stays valid until the item is deleted; 0 is none.
using ZarvTreeItem = std::uint64_t;

// What the tree logic needs of a tree control (the Windows tree's model).
class IZarvTreeCtrl {
 public:
  virtual ~IZarvTreeCtrl() = default;
  // Appends an item below parent (0: at the root). Whether it shows an expand button is asked of
  // childCount when the control needs to know, until SetChildCount fixes it.
  virtual ZarvTreeItem InsertItem(ZarvTreeItem parent, const CString& text, int image, int selectedImage,
                                  bool bold) = 0;
  virtual bool DeleteItem(ZarvTreeItem item) = 0;
  virtual ZarvTreeItem GetRootItem() const = 0;
  virtual ZarvTreeItem GetChildItem(ZarvTreeItem item) const = 0;
  virtual ZarvTreeItem GetNextSiblingItem(ZarvTreeItem item) const = 0;
  virtual ZarvTreeItem GetParentItem(ZarvTreeItem item) const = 0;
  virtual ZarvTreeItem GetNextVisibleItem(ZarvTreeItem item) const = 0;
  // The item has inserted children.
  virtual bool ItemHasChildren(ZarvTreeItem item) const = 0;
  // TVIS_SELECTED, TVIS_DROPHILITED, TVIS_BOLD, TVIS_CUT (greyed), TVIS_EXPANDED.
  virtual unsigned GetItemState(ZarvTreeItem item, unsigned mask) const = 0;
  virtual void SetItemState(ZarvTreeItem item, unsigned state, unsigned mask) = 0;
  virtual CString GetItemText(ZarvTreeItem item) const = 0;
  virtual void SetItemText(ZarvTreeItem item, const CString& text) = 0;
  virtual void SetItemImages(ZarvTreeItem item, int image, int selectedImage) = 0;
  // A fixed child count in place of the callback (TVIF_CHILDREN with a number).
  virtual void SetChildCount(ZarvTreeItem item, int count) = 0;
  // The callback's answer may have changed (the control asks it again).
  virtual void RefreshChildCount(ZarvTreeItem item) = 0;
  // Sorts the item's direct children by their text, ignoring case.
  virtual void SortChildren(ZarvTreeItem item) = 0;
  // Expands or collapses (TVE_*); the control tells onItemExpanding first.
  virtual void Expand(ZarvTreeItem item, unsigned action) = 0;
  // The caret (the focused item); moving it takes TVIS_SELECTED off the old caret and puts it on
  // the new one.
  virtual ZarvTreeItem GetCaretItem() const = 0;
  virtual void SelectCaretItem(ZarvTreeItem item) = 0;
  virtual void SetFont(const struct LOGFONT* font) = 0;
  // The database's pictures as the control's normal image list.
  virtual void SetImageList(const class CImageList& images) = 0;

  std::function<int(ZarvTreeItem)> childCount;
  std::function<void(ZarvTreeItem, unsigned action)> onItemExpanding;
};

// A key usable in hash maps.
struct ZarvKeyHash {
  std::size_t operator()(const CQuvProperty& key) const { return key.Hash(); }
};

// Key flags of mouse messages (MK_*).
inline constexpr unsigned ZARV_MK_LBUTTON = 0x0001;
inline constexpr unsigned ZARV_MK_SHIFT = 0x0004;
inline constexpr unsigned ZARV_MK_CONTROL = 0x0008;

class CZarvRelationshipTree {
 public:
  using Configuration = std::function<CQuvError(CQuvProperty&)>;
  // Messages of the view (the boxes of its initial update, the messages of its handlers).
  using Show = std::function<void(const CString& text, UINT style)>;
  CZarvRelationshipTree(IZarvTreeCtrl& tree, CZarvApp& app, Configuration configuration);
  ~CZarvRelationshipTree();
  CZarvRelationshipTree(const CZarvRelationshipTree&) = delete;
  CZarvRelationshipTree& operator=(const CZarvRelationshipTree&) = delete;

  // How the view shows a message box (the default: QuvShowAppError).
  void SetShow(Show show) { m_show = std::move(show); }

  // ---- the tree of the database

  // Builds the root from the configuration's anchor and expands it; a failure is shown and leaves
  // the tree empty.
  void InitialUpdate();
  // A hint of the document; true when the view should repaint.
  bool OnUpdate(long hint, const void* hintObject);
  // The window goes: every item is deleted without asking the database.
  void Destroy();

  CQuvError InsertObjectItem(const CQuvProperty& key, ZarvTreeItem parent, ZarvTreeItem& item);
  // The item's key; has is false for an item without a record.
  CQuvError GetItemObjectKey(ZarvTreeItem item, CQuvProperty& key, bool& has) const;
  CQuvError FindChildItem(ZarvTreeItem parent, const CQuvProperty& childKey, ZarvTreeItem& child) const;
  CQuvError DeleteItemTree(ZarvTreeItem item);
  CQuvError ExpandItem(ZarvTreeItem item);
  CQuvError IsRelationshipDisplayed(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                                    const CQuvProperty& childKey) const;
  CQuvError GetRelationshipsToDisplay(const CQuvProperty& key, CQuvProperty& relationships) const;
  CQuvError IsDisplayRelationshipsAsFolder(const CQuvProperty& key) const;
  bool IsReadOnly() const { return m_readOnly; }
  ZarvTreeItem RootItem() const { return m_rootItem; }
  // The items that show the key (for tests and the hints).
  std::vector<ZarvTreeItem> ItemsOf(const CQuvProperty& key) const;

  // The control's callbacks.
  void OnItemExpanding(ZarvTreeItem item, unsigned action);
  int ChildCount(ZarvTreeItem item);

  // ---- selection

  CQuvError GetSelection(CQuvProperty& selection) const;
  CQuvError GetSelectionItem(ZarvTreeItem item, CQuvProperty& selectionItem) const;
  // The mouse on an item (0: not on an item). The button handlers answer whether the control's own
  // handling should run.
  bool OnLButtonDown(unsigned keyFlags, ZarvTreeItem item);
  bool OnLButtonUp(unsigned keyFlags, ZarvTreeItem item);
  void OnRButtonDown(unsigned keyFlags, ZarvTreeItem item);

  // ---- drag and drop

  struct DragStart {
    bool start = false;
    CString text;
    unsigned effects = 0;  // DROPEFFECT_*
  };
  // A mouse move with the left button held over an item: what to drag, when anything.
  DragStart BeginDrag(unsigned keyFlags, ZarvTreeItem item);
  // The drag ended (after DoDragDrop returned).
  void EndDrag();
  // A drag enters the view: whether it brings a selection this view takes drops of at all, wherever
  // the pointer is (the moves decide target by target).
  bool OnDragEnter(const CString& text);
  unsigned OnDragOver(const CString* text, unsigned keyState, ZarvTreeItem item);
  bool OnDrop(const CString* text, unsigned effect, ZarvTreeItem item);
  void OnDragLeave();
  ZarvTreeItem DropHighlightItem() const { return m_dropHighlightItem; }

  // ---- commands

  // Wires the update and command handlers of the commands into the target; the gallery wires
  // only Copy and the Properties update.
  void WireCommands(plat::gui::CommandTarget& target, bool allCommands);
  // The pop-up menu of the workspace view's right click for the selection (IDR_POPUP_...), 0
  // when the selection cannot be built.
  unsigned ChooseWorkspacePopup();

  // ---- the workspace's projects that were not loaded

  // They stay in the workspace (its "Projects Not Loaded", written to its file again): the tree
  // shows them greyed (TVIS_CUT) below a greyed folder item of their own, the root's last child,
  // and takes the folder away when there are none. Their items stand for no object: they are in
  // no selection list. rootOpening: the root expands now (it is not marked expanded yet).
  void ShowProjectsNotLoaded(bool rootOpening = false);
  ZarvTreeItem ProjectsNotLoadedFolder() const { return m_notLoadedFolder; }
  // The names of the marked items of projects not loaded, in visible order.
  std::vector<CString> SelectedProjectsNotLoaded() const;
  // Remove from Workspace (and Delete) of the marked projects not loaded: each is asked about,
  // then goes from the workspace, which is modified then.
  bool CanRemoveProjectsNotLoaded();
  void RemoveProjectsNotLoaded();

 private:
  struct Record {
    CQuvProperty key;
    std::unordered_map<CQuvProperty, ZarvTreeItem, ZarvKeyHash> children;
  };
  const Record* RecordOf(ZarvTreeItem item) const;
  Record* RecordOf(ZarvTreeItem item);
  void ShowError(const CString& text, UINT style = 0) const;
  void ResetImages(ZarvTreeItem item, const char* indexName);
  void UnmarkAll();
  void ClickSelect(unsigned keyFlags, ZarvTreeItem item);
  void ClearDropHighlight();
  // Reads the dragged text into the drop-side cache when it is not the cached one; false when
  // this text gives no effect now.
  bool ReadDraggedText(const CString& text);
  bool IsBeforeInVisibleOrder(ZarvTreeItem a, ZarvTreeItem b) const;
  // Update handlers: never a box; a failure disables the command and is logged once.
  void LogUpdateFailure(const CString& text);
  CQuvError SelectionForUpdate(CQuvProperty& selection, plat::gui::CmdUI& ui);

  IZarvTreeCtrl& m_tree;
  CZarvApp& m_app;
  Configuration m_configuration;
  Show m_show;
  CQuvProperty m_anchorKey;
  ZarvTreeItem m_rootItem = 0;
  CQuvProperty m_classesToDisplay;
  std::unordered_map<CQuvProperty, std::map<ZarvTreeItem, ZarvTreeItem>, ZarvKeyHash> m_itemMap;
  std::unordered_map<ZarvTreeItem, std::unique_ptr<Record>> m_records;
  ZarvTreeItem m_expandingItem = 0;
  bool m_destroying = false;
  bool m_dragDataValid = false;
  CQuvProperty m_dragSelection;
  CString m_dragText;
  bool m_dragSourceDeletable = false;
  ZarvTreeItem m_dropHighlightItem = 0;
  ZarvTreeItem m_notLoadedFolder = 0;
  std::map<ZarvTreeItem, CString> m_notLoaded;
  bool m_readOnly = false;
  CString m_lastLoggedFailure;
};

// The view configurations of the two views.
CQuvProperty ZarvWorkspaceViewConfiguration();
CQuvProperty ZarvGalleryViewConfiguration();
// The pop-up menus of the views and of the output view (IDR_POPUP_... of ZarvCommandIds.h).
plat::gui::MenuItem ZarvPopupMenu(unsigned id);
