/*
 * Builds a tree control on QTreeWidget that behaves and reports like the Win32 one. Qt's mouse,
 * key and focus events are turned into on... handlers with Win32 style arguments; the handlers do
 * the default work and report through notifyParent, which calls onNotify. The event being served
 * is kept in current_ or currentKey_, so that a handler can still pass it to Qt's view. The caret
 * is Qt's current item, and caretChanged ties TVIS_SELECTED to it. Item states and picture numbers
 * live in item data roles, from which the delegate paints.
 */
#include "plat/gui/treectrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "item_roles.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"

namespace plat::gui {

using namespace win;

namespace {
// Picture number used while the item is the caret; the one for other times is under kImageRole.
constexpr int kSelectedImageRole = kFirstOwnRole;
// Pixels between picture and label. Painting, sizeHint, hitTest and getItemRect all add it, so the
// places that are clicked match those that are drawn.
constexpr int kIconGap = 3;
}  // namespace

// Maps a Qt key to a Win32 virtual key, or 0 for a key without a mapping, which keyPressEvent then
// leaves to Qt. Letters, digits and F2 to F12 are mapped by offset: Qt::Key_C is 2 past Key_A and
// gives 'C', Key_F5 is 3 past Key_F2 and gives VK_F1 + 4.
int virtualKeyOf(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Backspace: return VK_BACK;
    case Qt::Key_Tab: return VK_TAB;
    case Qt::Key_Return:
    case Qt::Key_Enter: return VK_RETURN;
    case Qt::Key_Escape: return VK_ESCAPE;
    case Qt::Key_Space: return VK_SPACE;
    case Qt::Key_PageUp: return VK_PRIOR;
    case Qt::Key_PageDown: return VK_NEXT;
    case Qt::Key_End: return VK_END;
    case Qt::Key_Home: return VK_HOME;
    case Qt::Key_Left: return VK_LEFT;
    case Qt::Key_Up: return VK_UP;
    case Qt::Key_Right: return VK_RIGHT;
    case Qt::Key_Down: return VK_DOWN;
    case Qt::Key_Insert: return VK_INSERT;
    case Qt::Key_Delete: return VK_DELETE;
    case Qt::Key_F1: return VK_F1;
    default:
      if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return 'A' + (qtKey - Qt::Key_A);
      if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return '0' + (qtKey - Qt::Key_0);
      if (qtKey >= Qt::Key_F2 && qtKey <= Qt::Key_F12) return VK_F1 + 1 + (qtKey - Qt::Key_F2);
      return 0;
  }
}

// Draws the items: the mark of TVIS_SELECTED or TVIS_DROPHILITED, the picture, the label.
class TreeCtrl::Delegate final : public QStyledItemDelegate {
 public:
  // The tree becomes the QObject parent and so deletes the delegate; setItemDelegate does not take
  // ownership.
  explicit Delegate(TreeCtrl& tree) : QStyledItemDelegate(&tree), tree_(tree) {}

  // Paints the whole item without the base class, so Qt's own selection and focus marks do not
  // appear. The look comes from getItemState and the caret, not from the state flags in option.
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    TreeItem item = tree_.itemFromIndex(index);
    if (!item) return;
    painter->save();
    DrawContext dc(*painter);
    const unsigned state = tree_.getItemState(item, TVIS_SELECTED | TVIS_DROPHILITED | TVIS_BOLD | TVIS_CUT);
    const bool marked = state & (TVIS_SELECTED | TVIS_DROPHILITED);
    const bool focused = tree_.hasFocus();
    QFont font = tree_.font();
    font.setBold(state & TVIS_BOLD);
    dc.setFont(font);
    const Rect cell = toRect(option.rect);
    int x = cell.left + 1;
    // The caret item shows its selected picture even while only another item is marked as a drop
    // target. A negative number means no picture.
    const int image = item == tree_.currentItem() ? item->data(0, kSelectedImageRole).toInt() : item->data(0, kImageRole).toInt();
    if (!tree_.images_.empty() && image >= 0) {
      // Centres the picture in the row: a 16 pixel picture in a 20 pixel row starts 2 pixels below
      // the top.
      const int y = cell.top + (cell.height() - tree_.images_.imageHeight()) / 2;
      tree_.images_.draw(dc, image, x, y, 0, 0, kClrNone, kClrDefault,
                         ILD_TRANSPARENT | ((state & TVIS_CUT) ? ILD_BLEND50 : 0));
      x += tree_.images_.imageWidth() + kIconGap;
    }
    const std::string text = fromQt(item->text(0));
    const Size extent = dc.textExtent(text);
    // The mark covers the label only, not the row. With cell.left 20, pictures 16 wide and a text
    // of 50, x is 20 + 1 + 16 + 3 = 40 and the label ends at 94, or at the cell's edge if that
    // comes first.
    Rect label{x, cell.top, std::min(cell.right, x + extent.cx + 4), cell.bottom};
    if (marked) {
      // Without the focus a marked item shows in the face colour, as a tree without the focus does.
      const bool active = focused || (state & TVIS_DROPHILITED);
      dc.fillRect(label, sysColor(active ? COLOR_HIGHLIGHT : COLOR_BTNFACE));
      dc.setTextColor(sysColor(active ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    } else {
      // A cut item (TVIS_CUT) shows its label greyed, as its picture is.
      dc.setTextColor(sysColor((state & TVIS_CUT) ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT));
    }
    Rect textRect{label.left + 2, label.top, label.right, label.bottom};
    dc.drawText(text, textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_NOCLIP);
    if (focused && item == tree_.currentItem()) dc.focusRect(label);
    painter->restore();
  }

  // The height is the largest of Qt's own, the picture plus 2 and the font plus 2. The width adds
  // room for the picture, its gap and the margins that paint puts around the text; the column is
  // sized to its contents, so too small a width here would cut labels off.
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    const int iconH = tree_.images_.empty() ? 0 : tree_.images_.imageHeight() + 2;
    s.setHeight(std::max({s.height(), iconH, QFontMetrics(tree_.font()).height() + 2}));
    s.setWidth(s.width() + (tree_.images_.empty() ? 0 : tree_.images_.imageWidth() + kIconGap) + 6);
    return s;
  }

 private:
  TreeCtrl& tree_;
};

// Switches off Qt's own selecting, expanding and edit triggers, so that these happen through
// caretChanged, expand and editLabel. Left on, Qt would open items without the TVN_ITEMEXPANDING
// and TVN_ITEMEXPANDED notifications.
TreeCtrl::TreeCtrl(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("treeCtrl"));
  setHeaderHidden(true);
  setColumnCount(1);
  // The one column is as wide as the widest item shown, so that an item longer than the view
  // brings a horizontal scroll bar instead of being cut off.
  header()->setStretchLastSection(false);
  header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  setSelectionMode(QAbstractItemView::NoSelection);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  // Lets Qt take one row height for all items instead of asking for each, which keeps large trees
  // fast.
  setUniformRowHeights(true);
  setItemDelegate(new Delegate(*this));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Every move of the caret, by mouse, key or selectItem, arrives here, so TVN_SELCHANGED has a
  // single source.
  QObject::connect(this, &QTreeWidget::currentItemChanged, this,
                   [this](QTreeWidgetItem* cur, QTreeWidgetItem* prev) { caretChanged(cur, prev); });
}

TreeCtrl::~TreeCtrl() = default;

// A null parent inserts at the top level; a null after appends, as kTreeLast does. Otherwise the
// item goes right behind after: among A, B and C with after = B, the index is 1 and the new item
// lands at 2, before C.
TreeItem TreeCtrl::insertItem(const std::string& text, int image, int selectedImage, TreeItem parent, TreeItem after) {
  QTreeWidgetItem* item = newControlItem(text, image);
  item->setData(0, kSelectedImageRole, selectedImage);
  const int count = parent ? parent->childCount() : topLevelItemCount();
  int at = count;
  if (after == kTreeFirst) at = 0;
  else if (after != kTreeLast && after) at = (parent ? parent->indexOfChild(after) : indexOfTopLevelItem(after)) + 1;
  if (at < 0 || at > count) at = count;
  if (parent) parent->insertChild(at, item);
  else insertTopLevelItem(at, item);
  return item;
}

// Deleting a QTreeWidgetItem takes it out of the tree and deletes its children too, so any
// TreeItem kept for it or for something below it dangles afterwards.
bool TreeCtrl::deleteItem(TreeItem item) {
  if (!item) return false;
  delete item;
  return true;
}

TreeItem TreeCtrl::getRootItem() const { return topLevelItemCount() ? topLevelItem(0) : nullptr; }
// A null item stands for the invisible root, so its first child is the first top-level item.
TreeItem TreeCtrl::getChildItem(TreeItem item) const {
  if (!item) return getRootItem();
  return item->childCount() ? item->child(0) : nullptr;
}
// Top-level items have no parent item, so their position and count come from the tree itself. The
// last sibling gives null.
TreeItem TreeCtrl::getNextSiblingItem(TreeItem item) const {
  if (!item) return nullptr;
  QTreeWidgetItem* p = item->parent();
  const int i = p ? p->indexOfChild(item) : indexOfTopLevelItem(item);
  const int n = p ? p->childCount() : topLevelItemCount();
  return i + 1 < n ? (p ? p->child(i + 1) : topLevelItem(i + 1)) : nullptr;
}
TreeItem TreeCtrl::getPrevSiblingItem(TreeItem item) const {
  if (!item) return nullptr;
  QTreeWidgetItem* p = item->parent();
  const int i = p ? p->indexOfChild(item) : indexOfTopLevelItem(item);
  return i > 0 ? (p ? p->child(i - 1) : topLevelItem(i - 1)) : nullptr;
}
TreeItem TreeCtrl::getParentItem(TreeItem item) const { return item ? item->parent() : nullptr; }

// Goes down the rows as they are listed, whether or not they are scrolled into view. An open item
// leads to its first child; otherwise the nearest ancestor with a next sibling decides. With A
// open over A1 and A2, and B after A, the item after A2 is B.
TreeItem TreeCtrl::getNextVisibleItem(TreeItem item) const {
  if (!item) return nullptr;
  if (item->isExpanded() && item->childCount()) return item->child(0);
  for (TreeItem i = item; i; i = i->parent())
    if (TreeItem next = getNextSiblingItem(i)) return next;
  return nullptr;
}

// The reverse walk: the row above is the last open descendant of the previous sibling, or the
// parent if there is no previous sibling. With A open over A1 and A2, the item before B is A2, not
// A.
TreeItem TreeCtrl::getPrevVisibleItem(TreeItem item) const {
  if (!item) return nullptr;
  TreeItem prev = getPrevSiblingItem(item);
  if (!prev) return item->parent();
  while (prev->isExpanded() && prev->childCount()) prev = prev->child(prev->childCount() - 1);
  return prev;
}

bool TreeCtrl::itemHasChildren(TreeItem item) const {
  return item && (item->childCount() > 0 || item->childIndicatorPolicy() == QTreeWidgetItem::ShowIndicator);
}

// True shows the expand button on an item that has no children yet, so an owner can add them when
// TVN_ITEMEXPANDING comes. False does not hide the button of an item that does have children.
void TreeCtrl::setItemHasChildren(TreeItem item, bool hasChildren) {
  if (item)
    item->setChildIndicatorPolicy(hasChildren ? QTreeWidgetItem::ShowIndicator
                                              : QTreeWidgetItem::DontShowIndicatorWhenChildless);
}

std::string TreeCtrl::getItemText(TreeItem item) const { return item ? fromQt(item->text(0)) : std::string(); }
void TreeCtrl::setItemText(TreeItem item, const std::string& text) {
  if (item) item->setText(0, toQt(text));
}
std::uintptr_t TreeCtrl::getItemData(TreeItem item) const { return controlItemData(item); }
void TreeCtrl::setItemData(TreeItem item, std::uintptr_t data) {
  if (item) setControlItemData(*item, data);
}
void TreeCtrl::setItemImage(TreeItem item, int image, int selectedImage) {
  if (!item) return;
  item->setData(0, kImageRole, image);
  item->setData(0, kSelectedImageRole, selectedImage);
}
// TVIS_EXPANDED and TVIS_FOCUSED are read from Qt at each call, and the other bits from
// kStateRole. This way the two cannot drift from what the view really shows.
unsigned TreeCtrl::getItemState(TreeItem item, unsigned mask) const {
  if (!item) return 0;
  unsigned s = item->data(0, kStateRole).toUInt();
  if (item->isExpanded()) s |= TVIS_EXPANDED;
  if (item == currentItem()) s |= TVIS_FOCUSED;
  return s & mask;
}

// Changes only the bits in mask: with TVIS_BOLD stored, setting TVIS_SELECTED under the mask
// TVIS_SELECTED keeps the bold. TVIS_FOCUSED is ignored, as the caret moves through selectItem.
void TreeCtrl::setItemState(TreeItem item, unsigned state, unsigned mask) {
  if (!item) return;
  const unsigned stored = item->data(0, kStateRole).toUInt();
  // The two live bits must not reach kStateRole, or getItemState would go on reporting them after
  // Qt's state had changed.
  const unsigned kept = mask & ~(TVIS_EXPANDED | TVIS_FOCUSED);
  const unsigned next = (stored & ~kept) | (state & kept);
  if (next != stored) {
    item->setData(0, kStateRole, next);
    viewport()->update(visualItemRect(item));
  }
  // Opens or closes the item directly, without the notifications or the veto that expand gives.
  if (mask & TVIS_EXPANDED) item->setExpanded(state & TVIS_EXPANDED);
}

TreeItem TreeCtrl::getSelectedItem() const { return currentItem(); }

// Selecting the item that is already the caret sends no TVN_SELCHANGED. Otherwise caretChanged
// runs inside setCurrentItem, so the owner has been told by the time this returns.
bool TreeCtrl::selectItem(TreeItem item) {
  if (item == currentItem()) return true;
  setCurrentItem(item);
  return true;
}

// Runs after Qt has moved the current item; either item may be null. The old state is read before
// its mark is cleared and the new one after its mark is set, so both reported states include
// TVIS_SELECTED.
void TreeCtrl::caretChanged(TreeItem current, TreeItem previous) {
  TreeNotify n;
  n.code = TVN_SELCHANGED;
  n.oldItem = previous;
  n.oldState = getItemState(previous, ~0u);
  n.oldData = getItemData(previous);
  if (previous) setItemState(previous, 0, TVIS_SELECTED);
  if (current) setItemState(current, TVIS_SELECTED, TVIS_SELECTED);
  n.newItem = current;
  n.newState = getItemState(current, ~0u);
  n.newData = getItemData(current);
  // The picture and focus rectangle follow the caret as well as the stored bits, so a repaint is
  // needed even where setItemState found no change.
  viewport()->update();
  notifyParent(n);
}

// Returns true only if the item really changed, so expanding an open item is false and sends
// nothing. An action other than TVE_EXPAND or TVE_COLLAPSE toggles. The item must survive the
// TVN_ITEMEXPANDING handlers, as it is used again after them.
bool TreeCtrl::expand(TreeItem item, unsigned action) {
  if (!item) return false;
  const bool now = item->isExpanded();
  const bool want = action == TVE_EXPAND ? true : action == TVE_COLLAPSE ? false : !now;
  if (want == now) return false;
  const unsigned what = want ? TVE_EXPAND : TVE_COLLAPSE;
  TreeNotify n;
  n.code = TVN_ITEMEXPANDING;
  n.newItem = item;
  n.newState = getItemState(item, ~0u);
  n.newData = getItemData(item);
  n.action = what;
  bool prevent = false;
  // True from onItemExpanding means it has dealt with the question: the owner is not asked, and
  // only prevent counts. On false the owner can refuse through n.prevent.
  if (!onItemExpanding(item, what, &prevent)) {
    notifyParent(n);
    prevent = prevent || n.prevent;
  }
  if (prevent) return false;
  item->setExpanded(want);
  n.code = TVN_ITEMEXPANDED;
  n.newState = getItemState(item, ~0u);
  notifyParent(n);
  return true;
}

void TreeCtrl::editLabel(TreeItem item) {
  if (!item) return;
  // Qt refuses to edit an item without this flag. Since the edit triggers are off, setting it does
  // not let a click or key start an edit.
  item->setFlags(item->flags() | Qt::ItemIsEditable);
  editItem(item, 0);
}

// Finds the row with Qt, then splits it by x using the measures of paint. With cell.left 40, an
// indentation of 20, pictures 16 wide and a text of 50, a parent's button is 20 to 39, the picture
// 40 to 59 and the label 60 to 113. flags may be null.
TreeItem TreeCtrl::hitTest(Point p, unsigned* flags) const {
  if (flags) *flags = TVHT_NOWHERE;
  const QModelIndex index = indexAt(QPoint(p.x, p.y));
  TreeItem item = index.isValid() ? itemFromIndex(index) : nullptr;
  if (!item) return nullptr;
  const QRect cell = visualItemRect(item);
  if (flags) {
    const int iconW = images_.empty() ? 0 : images_.imageWidth() + kIconGap;
    const int labelW = QFontMetrics(font()).horizontalAdvance(item->text(0)) + 4;
    if (p.x < cell.left()) {
      // The last step of the indentation holds the expand button.
      *flags = (itemHasChildren(item) && p.x >= cell.left() - indentation()) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT;
    } else if (p.x < cell.left() + 1 + iconW && iconW > 0) {
      *flags = TVHT_ONITEMICON;
    } else if (p.x < cell.left() + 1 + iconW + labelW) {
      *flags = TVHT_ONITEMLABEL;
    } else {
      *flags = TVHT_ONITEMRIGHT;
    }
  }
  return item;
}

// Gives the full width of the row, or just the label with textOnly. An item under a closed parent
// has no visual rectangle and gives an empty Rect.
Rect TreeCtrl::getItemRect(TreeItem item, bool textOnly) const {
  if (!item) return {};
  const QRect cell = visualItemRect(item);
  if (cell.isEmpty()) return {};
  // Uses top plus height because QRect::bottom() is one less than that, while Rect's bottom lies
  // just past the last row of pixels.
  if (!textOnly) return {0, cell.top(), viewport()->width(), cell.top() + cell.height()};
  const int iconW = images_.empty() ? 0 : images_.imageWidth() + kIconGap;
  const int labelW = QFontMetrics(font()).horizontalAdvance(item->text(0)) + 4;
  return {cell.left() + 1 + iconW, cell.top(), cell.left() + 1 + iconW + labelW, cell.top() + cell.height()};
}

void TreeCtrl::setImageList(const ImageList& images) {
  images_ = images;
  setIconSize(QSize(images.imageWidth(), images.imageHeight()));
  viewport()->update();
}

void TreeCtrl::notifyParent(const TreeNotify& n) {
  if (onNotify) onNotify(n);
}

// In Qt, buttons() holds the state after the event, so a release does not include the button that
// was let go.
unsigned TreeCtrl::keyFlags(Qt::KeyboardModifiers m, Qt::MouseButtons b) const {
  unsigned f = 0;
  if (m & Qt::ShiftModifier) f |= MK_SHIFT;
  if (m & Qt::ControlModifier) f |= MK_CONTROL;
  if (b & Qt::LeftButton) f |= MK_LBUTTON;
  if (b & Qt::RightButton) f |= MK_RBUTTON;
  if (b & Qt::MiddleButton) f |= MK_MBUTTON;
  return f;
}

// ---- default handling --------------------------------------------------------------------------------

void TreeCtrl::onLButtonDown(unsigned, Point p) {
  unsigned flags = 0;
  TreeItem item = hitTest(p, &flags);
  if (item && (flags & TVHT_ONITEMBUTTON)) {
    expand(item, TVE_TOGGLE);
    return;
  }
  // current_ is null when the handler is called outside a mouse event; there is then nothing to
  // hand to Qt.
  if (current_) QTreeWidget::mousePressEvent(current_);
  TreeNotify n;
  n.code = NM_CLICK;
  n.point = p;
  notifyParent(n);
}

void TreeCtrl::onLButtonUp(unsigned, Point) {
  if (current_) QTreeWidget::mouseReleaseEvent(current_);
}

// The item is toggled before NM_DBLCLK goes out, so the owner sees it in its new state. Qt's own
// double-click handling is not called.
void TreeCtrl::onLButtonDblClk(unsigned, Point p) {
  unsigned flags = 0;
  TreeItem item = hitTest(p, &flags);
  if (item && (flags & TVHT_ONITEM)) expand(item, TVE_TOGGLE);
  TreeNotify n;
  n.code = NM_DBLCLK;
  n.point = p;
  notifyParent(n);
}

void TreeCtrl::onRButtonDown(unsigned, Point p) {
  // The caret stays; the owner's pop-up menu follows.
  TreeNotify n;
  n.code = NM_RCLICK;
  n.point = p;
  notifyParent(n);
}

void TreeCtrl::onMouseMove(unsigned keyFlags, Point) {
  // A tree does nothing with a move of a held button itself (Qt's view would move the caret).
  if (current_ && !(keyFlags & (MK_LBUTTON | MK_RBUTTON))) QTreeWidget::mouseMoveEvent(current_);
}

// The owner hears of the key first, and the caret is read only afterwards because the owner may
// have moved it. Right on a closed parent and Left on an open item are used up here even if the
// expansion is refused; other keys go on to Qt, which moves the caret.
void TreeCtrl::onKeyDown(int vk, unsigned) {
  TreeNotify n;
  n.code = TVN_KEYDOWN;
  n.key = vk;
  notifyParent(n);
  TreeItem caret = currentItem();
  if (caret && vk == VK_RIGHT && itemHasChildren(caret) && !caret->isExpanded()) {
    expand(caret, TVE_EXPAND);
    return;
  }
  if (caret && vk == VK_LEFT && caret->isExpanded()) {
    expand(caret, TVE_COLLAPSE);
    return;
  }
  if (currentKey_) QTreeWidget::keyPressEvent(currentKey_);
}

// The default leaves the decision to the owner: false makes expand send TVN_ITEMEXPANDING.
bool TreeCtrl::onItemExpanding(TreeItem, unsigned, bool*) { return false; }

void TreeCtrl::onFocusChange(bool gained) {
  // The mark's colour and the focus rectangle depend on the focus, so the items must be painted
  // again.
  viewport()->update();
  TreeNotify n;
  n.code = gained ? NM_SETFOCUS : NM_KILLFOCUS;
  notifyParent(n);
}

// ---- Qt's events to the handlers ---------------------------------------------------------------------

void TreeCtrl::mousePressEvent(QMouseEvent* e) {
  current_ = e;
  const Point p{e->position().toPoint().x(), e->position().toPoint().y()};
  if (e->button() == Qt::LeftButton) onLButtonDown(keyFlags(e->modifiers(), e->buttons()), p);
  else if (e->button() == Qt::RightButton) onRButtonDown(keyFlags(e->modifiers(), e->buttons()), p);
  else QTreeWidget::mousePressEvent(e);
  current_ = nullptr;
}

void TreeCtrl::mouseReleaseEvent(QMouseEvent* e) {
  current_ = e;
  if (e->button() == Qt::LeftButton)
    onLButtonUp(keyFlags(e->modifiers(), e->buttons()), {e->position().toPoint().x(), e->position().toPoint().y()});
  else QTreeWidget::mouseReleaseEvent(e);
  current_ = nullptr;
}

void TreeCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  current_ = e;
  if (e->button() == Qt::LeftButton)
    onLButtonDblClk(keyFlags(e->modifiers(), e->buttons()), {e->position().toPoint().x(), e->position().toPoint().y()});
  current_ = nullptr;
}

void TreeCtrl::mouseMoveEvent(QMouseEvent* e) {
  current_ = e;
  onMouseMove(keyFlags(e->modifiers(), e->buttons()), {e->position().toPoint().x(), e->position().toPoint().y()});
  current_ = nullptr;
}

// A key without a virtual key goes to Qt alone, with no TVN_KEYDOWN. For the rest, currentKey_
// lets onKeyDown pass the original event on.
void TreeCtrl::keyPressEvent(QKeyEvent* e) {
  const int vk = virtualKeyOf(e->key());
  if (vk == 0) {
    QTreeWidget::keyPressEvent(e);
    return;
  }
  currentKey_ = e;
  onKeyDown(vk, keyFlags(e->modifiers(), Qt::NoButton));
  currentKey_ = nullptr;
}

void TreeCtrl::focusInEvent(QFocusEvent* e) {
  // Not the item view's own: it would make the first item the caret, which a tree does not do.
  QAbstractScrollArea::focusInEvent(e);
  onFocusChange(true);
}

void TreeCtrl::focusOutEvent(QFocusEvent* e) {
  QTreeWidget::focusOutEvent(e);
  onFocusChange(false);
}

}  // namespace plat::gui
