// A tree control with the Windows tree's model: item handles, the caret (the focused item) and item
// state bits (TVIS_SELECTED marks, drop highlight, bold, expanded) that the program keeps itself,
// hit testing, the visible order, and notifications to the owner.
//
// How to use
// ----------
//   plat::gui::TreeCtrl tree(parent);
//   tree.setImageList(images);
//   TreeItem root = tree.insertItem("Workspace", 0, 1);
//   TreeItem child = tree.insertItem("Project", 2, 2, root);
//   tree.setItemData(child, serial);
//   tree.onNotify = [](const TreeNotify& n) { if (n.code == TVN_SELCHANGED) ... };
//   for (TreeItem i = tree.getRootItem(); i; i = tree.getNextVisibleItem(i))
//     if (tree.getItemState(i, TVIS_SELECTED)) ...
//
// Qt's own selection is off: an item is drawn selected when it carries TVIS_SELECTED (or
// TVIS_DROPHILITED), so several items can be marked. Moving the caret (selectItem, or the control's
// default handling of clicks and keys) takes the mark off the old caret and puts it on the new one,
// and reports TVN_SELCHANGED. A subclass takes over mouse and key input by overriding onLButtonDown
// and its sisters; calling the base version is the control's own handling.
#pragma once

#include <cstdint>
#include <functional>

#include <QTreeWidget>

#include "plat/gui/draw.h"
#include "plat/gui/win.h"

namespace plat::gui {

using TreeItem = QTreeWidgetItem*;
inline const TreeItem kTreeRoot = nullptr;
// Insert after: the last or the first child.
inline TreeItem const kTreeLast = reinterpret_cast<TreeItem>(~std::uintptr_t(0));
inline TreeItem const kTreeFirst = reinterpret_cast<TreeItem>(~std::uintptr_t(1));

// Item states (TVIS_*).
inline constexpr unsigned TVIS_FOCUSED = 0x0001;
inline constexpr unsigned TVIS_SELECTED = 0x0002;
inline constexpr unsigned TVIS_CUT = 0x0004;  // drawn greyed: the picture blended, the label in grey
inline constexpr unsigned TVIS_DROPHILITED = 0x0008;
inline constexpr unsigned TVIS_BOLD = 0x0010;
inline constexpr unsigned TVIS_EXPANDED = 0x0020;
// Expand actions (TVE_*).
inline constexpr unsigned TVE_COLLAPSE = 0x0001;
inline constexpr unsigned TVE_EXPAND = 0x0002;
inline constexpr unsigned TVE_TOGGLE = 0x0003;
// Hit test results (TVHT_*).
inline constexpr unsigned TVHT_NOWHERE = 0x0001;
inline constexpr unsigned TVHT_ONITEMICON = 0x0002;
inline constexpr unsigned TVHT_ONITEMLABEL = 0x0004;
inline constexpr unsigned TVHT_ONITEMINDENT = 0x0008;
inline constexpr unsigned TVHT_ONITEMBUTTON = 0x0010;
inline constexpr unsigned TVHT_ONITEMRIGHT = 0x0020;
inline constexpr unsigned TVHT_ONITEMSTATEICON = 0x0040;
inline constexpr unsigned TVHT_ONITEM = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
// Notifications (their Windows codes).
inline constexpr int TVN_SELCHANGED = -402;
inline constexpr int TVN_ITEMEXPANDING = -405;
inline constexpr int TVN_ITEMEXPANDED = -406;
inline constexpr int TVN_BEGINDRAG = -407;
inline constexpr int TVN_KEYDOWN = -412;
using win::NM_CLICK;
using win::NM_DBLCLK;
using win::NM_KILLFOCUS;
using win::NM_RCLICK;
using win::NM_SETFOCUS;

struct TreeNotify {
  int code = 0;
  TreeItem oldItem = nullptr;  // TVN_SELCHANGED
  unsigned oldState = 0;
  std::uintptr_t oldData = 0;
  TreeItem newItem = nullptr;  // TVN_SELCHANGED, TVN_BEGINDRAG, TVN_ITEMEXPANDING/ED
  unsigned newState = 0;
  std::uintptr_t newData = 0;
  unsigned action = 0;  // TVN_ITEMEXPANDING/ED: TVE_*; TVN_SELCHANGED: 0
  Point point;          // TVN_BEGINDRAG, NM_*CLICK (client coordinates)
  int key = 0;          // TVN_KEYDOWN: the virtual key
  // TVN_ITEMEXPANDING: the owner sets it to refuse the change.
  mutable bool prevent = false;
};

class TreeCtrl : public QTreeWidget {
 public:
  explicit TreeCtrl(QWidget* parent = nullptr);
  ~TreeCtrl() override;

  TreeItem insertItem(const std::string& text, int image = -1, int selectedImage = -1, TreeItem parent = kTreeRoot,
                      TreeItem after = kTreeLast);
  bool deleteItem(TreeItem item);

  TreeItem getRootItem() const;
  TreeItem getChildItem(TreeItem item) const;
  TreeItem getNextSiblingItem(TreeItem item) const;
  TreeItem getPrevSiblingItem(TreeItem item) const;
  TreeItem getParentItem(TreeItem item) const;
  // The next item in the visible order: children of expanded items follow their parent.
  TreeItem getNextVisibleItem(TreeItem item) const;
  TreeItem getPrevVisibleItem(TreeItem item) const;
  bool itemHasChildren(TreeItem item) const;
  // Shows the expand button of an item whose children are not inserted yet (they come when it
  // expands).
  void setItemHasChildren(TreeItem item, bool hasChildren);

  std::string getItemText(TreeItem item) const;
  void setItemText(TreeItem item, const std::string& text);
  std::uintptr_t getItemData(TreeItem item) const;
  void setItemData(TreeItem item, std::uintptr_t data);
  void setItemImage(TreeItem item, int image, int selectedImage);

  unsigned getItemState(TreeItem item, unsigned mask) const;
  void setItemState(TreeItem item, unsigned state, unsigned mask);

  // The caret. selectItem(nullptr) leaves no caret.
  TreeItem getSelectedItem() const;
  bool selectItem(TreeItem item);
  // TVN_ITEMEXPANDING (which may refuse) goes first; false when refused or nothing changes.
  bool expand(TreeItem item, unsigned action);
  void editLabel(TreeItem item);

  TreeItem hitTest(Point p, unsigned* flags = nullptr) const;
  // The item's row (textOnly: its icon and label only) in client coordinates; empty when unseen.
  Rect getItemRect(TreeItem item, bool textOnly) const;

  void setImageList(const ImageList& images);

  // Notifications to the owner.
  std::function<void(const TreeNotify&)> onNotify;
  void notifyParent(const TreeNotify& n);

 protected:
  // Input as the window messages come; the base versions are the control's own handling.
  virtual void onLButtonDown(unsigned keyFlags, Point p);
  virtual void onLButtonUp(unsigned keyFlags, Point p);
  virtual void onLButtonDblClk(unsigned keyFlags, Point p);
  virtual void onRButtonDown(unsigned keyFlags, Point p);
  virtual void onMouseMove(unsigned keyFlags, Point p);
  virtual void onKeyDown(int virtualKey, unsigned keyFlags);
  // Reflected notifications, before the owner sees them; return true to keep them from the owner.
  // TVN_ITEMEXPANDING: set *prevent to refuse the change.
  virtual bool onItemExpanding(TreeItem item, unsigned action, bool* prevent);
  virtual void onFocusChange(bool gained);

  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  class Delegate;
  void caretChanged(TreeItem current, TreeItem previous);
  unsigned keyFlags(Qt::KeyboardModifiers m, Qt::MouseButtons b) const;
  QMouseEvent* current_ = nullptr;  // the event whose default handling a handler may ask for
  QKeyEvent* currentKey_ = nullptr;
  ImageList images_;
};

// Qt's key to a virtual key (VK_*), 0 for keys without one here.
int virtualKeyOf(int qtKey);

}  // namespace plat::gui
