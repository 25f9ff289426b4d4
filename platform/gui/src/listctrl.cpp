/*
 * Presents a flat QTreeWidget through a list-control interface with numbered rows, style bits,
 * item states and notifications. Rows are top-level items, so a row number is the item's top-level
 * index. Item data lives in the roles of item_roles.h, while selection and focus are read from the
 * widget itself. Style bits are stored first and then applied or consulted during painting. User
 * actions run through the base widget before onNotify or a hook is called.
 */
#include "plat/gui/listctrl.h"

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>

#include "item_roles.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"

namespace plat::gui {

using namespace win;

namespace {
// The state bits stored with an item. Selection and focus are absent because the widget owns them,
// and a stored copy could disagree with it.
constexpr unsigned kKeptStates = LVIS_CUT | LVIS_DROPHILITED | LVIS_OVERLAYMASK | LVIS_STATEIMAGEMASK;

Qt::Alignment alignmentOf(int format) {
  // Only the low two bits choose the alignment; other format bits are ignored here.
  switch (format & 3) {
    case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}
}  // namespace

ListCtrl::ListCtrl(QWidget* parent) : QTreeWidget(parent) {
  setObjectName(QStringLiteral("listCtrl"));
  setRootIsDecorated(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setItemsExpandable(false);
  setColumnCount(0);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  // Keeps the last column at the width it was given instead of stretching it to the edge.
  header()->setStretchLastSection(false);
  header()->setSectionsMovable(false);
  QObject::connect(this, &QTreeWidget::itemSelectionChanged, this, [this] {
    // The reported item is the focused one, or -1 without focus, and need not be the one whose
    // selection changed.
    if (onNotify) onNotify({LVN_ITEMCHANGED, getNextItem(-1, LVNI_FOCUSED), 0, {}});
  });
}

ListCtrl::~ListCtrl() = default;

// An empty hook: create passes the style by reference and stores it afterwards, so changes made
// here take effect.
void ListCtrl::preCreateWindow(unsigned&) {}

bool ListCtrl::create(unsigned style, QWidget* parent) {
  if (parent) setParent(parent);
  preCreateWindow(style);
  style_ = style;
  applyStyle();
  return true;
}

// Only single selection maps to a widget setting. Owner drawing is looked up in drawRow, so a
// repaint is enough to apply it.
void ListCtrl::applyStyle() {
  setSelectionMode((style_ & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
  viewport()->update();
}

// Bits are removed before others are added, so a bit in both arguments ends up set: style 5 with
// remove 4 and add 2 becomes 3. False means nothing changed.
bool ListCtrl::modifyStyle(unsigned remove, unsigned add) {
  const unsigned next = (style_ & ~remove) | add;
  if (next == style_) return false;
  style_ = next;
  applyStyle();
  return true;
}

// An index out of range appends the column. The return value is the position really used.
int ListCtrl::insertColumn(int index, const std::string& heading, int format, int width) {
  const int n = columnCount();
  if (index < 0 || index > n) index = n;
  QTreeWidgetItem* head = headerItem();
  setColumnCount(n + 1);
  // Later columns move one to the right, texts and formats with them.
  for (int c = n; c > index; --c) {
    head->setText(c, head->text(c - 1));
    head->setData(c, kStateRole, head->data(c - 1, kStateRole));
    setColumnWidth(c, QTreeWidget::columnWidth(c - 1));
    for (int r = 0; r < topLevelItemCount(); ++r) {
      QTreeWidgetItem* it = topLevelItem(r);
      it->setText(c, it->text(c - 1));
      it->setTextAlignment(c, alignmentOf(format));
    }
  }
  // Clears the texts left behind by the shift; an appended column has none.
  for (int r = 0; r < topLevelItemCount() && index < n; ++r) topLevelItem(r)->setText(index, QString());
  head->setText(index, toQt(heading));
  // On the header item this role holds the column's format, not state bits. getColumn and
  // insertItem read it back.
  head->setData(index, kStateRole, format);
  head->setTextAlignment(index, alignmentOf(format));
  QTreeWidget::setColumnWidth(index, width);
  return index;
}

bool ListCtrl::getColumn(int index, int* format, int* width) const {
  if (index < 0 || index >= columnCount()) return false;
  if (format) *format = headerItem()->data(index, kStateRole).toInt();
  if (width) *width = QTreeWidget::columnWidth(index);
  return true;
}


bool ListCtrl::setColumnWidth(int index, int width) {
  if (index < 0 || index >= columnCount()) return false;
  QTreeWidget::setColumnWidth(index, width);
  return true;
}

QTreeWidgetItem* ListCtrl::row(int item) const {
  return item >= 0 && item < topLevelItemCount() ? topLevelItem(item) : nullptr;
}

int ListCtrl::insertItem(int index, const std::string& text, int image) {
  const int n = topLevelItemCount();
  if (index < 0 || index > n) index = n;
  QTreeWidgetItem* it = newControlItem(text, image);
  // Cells do not take their alignment from the header, so a new row gets it copied from the stored
  // column formats.
  for (int c = 0; c < columnCount(); ++c) it->setTextAlignment(c, alignmentOf(headerItem()->data(c, kStateRole).toInt()));
  insertTopLevelItem(index, it);
  return index;
}

bool ListCtrl::setItemText(int item, int subItem, const std::string& text) {
  QTreeWidgetItem* it = row(item);
  // Sub-item 0 is accepted even before any column exists, so rows may be filled first.
  if (!it || subItem < 0 || (subItem > 0 && subItem >= columnCount())) return false;
  it->setText(subItem, toQt(text));
  return true;
}

std::string ListCtrl::getItemText(int item, int subItem) const {
  QTreeWidgetItem* it = row(item);
  return it && subItem >= 0 ? fromQt(it->text(subItem)) : std::string();
}

int ListCtrl::getItemCount() const { return topLevelItemCount(); }

int ListCtrl::getItemImage(int item) const {
  QTreeWidgetItem* it = row(item);
  return it ? it->data(0, kImageRole).toInt() : -1;
}

// Combines the stored bits with the widget's live selection and focus, then cuts the result down
// to mask.
unsigned ListCtrl::getItemState(int item, unsigned mask) const {
  QTreeWidgetItem* it = row(item);
  if (!it) return 0;
  unsigned s = it->data(0, kStateRole).toUInt() & kKeptStates;
  if (it->isSelected()) s |= LVIS_SELECTED;
  if (currentItem() == it) s |= LVIS_FOCUSED;
  return s & mask;
}

// Changes only the bits in mask. Item -1 means every row and returns true even for an empty list.
bool ListCtrl::setItemState(int item, unsigned state, unsigned mask) {
  if (item == -1) {
    for (int i = 0; i < getItemCount(); ++i) setItemState(i, state, mask);
    return true;
  }
  QTreeWidgetItem* it = row(item);
  if (!it) return false;
  if (mask & LVIS_SELECTED) it->setSelected(state & LVIS_SELECTED);
  if (mask & LVIS_FOCUSED) {
    // NoUpdate moves the focus without touching the selection. Focus is cleared only if this item
    // holds it, so another row's focus survives.
    if (state & LVIS_FOCUSED) selectionModel()->setCurrentIndex(indexFromItem(it), QItemSelectionModel::NoUpdate);
    else if (currentItem() == it) selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
  }
  const unsigned kept = mask & kKeptStates;
  if (kept) {
    const unsigned stored = it->data(0, kStateRole).toUInt();
    // With LVIS_CUT and LVIS_DROPHILITED stored, a mask of LVIS_CUT and state 0 clears the first
    // and keeps the second.
    it->setData(0, kStateRole, (stored & ~kept) | (state & kept));
  }
  viewport()->update();
  return true;
}

// The search begins after start, so -1 includes row 0. An item must satisfy all the flags given;
// without flags the next row is returned.
int ListCtrl::getNextItem(int start, unsigned flags) const {
  for (int i = start + 1; i < getItemCount(); ++i) {
    if ((flags & LVNI_SELECTED) && !getItemState(i, LVIS_SELECTED)) continue;
    if ((flags & LVNI_FOCUSED) && !getItemState(i, LVIS_FOCUSED)) continue;
    return i;
  }
  return -1;
}

// Vertical bounds come from the widget, horizontal ones from the column widths and the scroll
// offset. Scrolled by 10, with state and small images 16 wide and a first column of 100, the icon
// spans 6 to 22 and the label 22 to 90.
bool ListCtrl::getItemRect(int item, Rect& rect, int code) const {
  QTreeWidgetItem* it = row(item);
  if (!it) return false;
  const QRect cell = visualItemRect(it);
  const int left = -horizontalOffset();
  const int col0 = QTreeWidget::columnWidth(0);
  int x = left;
  if (hasState_) x += state_.imageWidth();
  const int iconW = hasSmall_ ? small_.imageWidth() : 0;
  switch (code) {
    case LVIR_ICON:
      // Right and bottom lie one past the last pixel, so top plus height is used; QRect::bottom()
      // would be one less.
      rect = {x, cell.top(), x + iconW, cell.top() + cell.height()};
      break;
    case LVIR_LABEL:
      rect = {x + iconW, cell.top(), left + col0, cell.top() + cell.height()};
      break;
    default:
      rect = {left, cell.top(), left + header()->length(), cell.top() + cell.height()};
      break;
  }
  return true;
}

// Takes viewport coordinates and returns -1 where there is no row.
int ListCtrl::hitTest(Point p) const {
  const QModelIndex index = indexAt(QPoint(p.x, p.y));
  return index.isValid() ? index.row() : -1;
}

void ListCtrl::setImageList(const ImageList& images, int which) {
  switch (which) {
    case LVSIL_SMALL:
      small_ = images;
      hasSmall_ = true;
      break;
    case LVSIL_STATE:
      state_ = images;
      hasState_ = true;
      break;
    default:
      normal_ = images;
      hasNormal_ = true;
      break;
  }
  viewport()->update();
}

// The pointer refers to the control's own member, so a later setImageList for the same kind
// changes what it points to. Null means none was set.
const ImageList* ListCtrl::getImageList(int which) const {
  switch (which) {
    case LVSIL_SMALL: return hasSmall_ ? &small_ : nullptr;
    case LVSIL_STATE: return hasState_ ? &state_ : nullptr;
    default: return hasNormal_ ? &normal_ : nullptr;
  }
}

void ListCtrl::setTextColor(Colorref c) {
  QPalette p = palette();
  p.setColor(QPalette::Text, toQColor(c));
  setPalette(p);
}

void ListCtrl::setTextBkColor(Colorref) { viewport()->update(); }

void ListCtrl::setBkColor(Colorref c) {
  QPalette p = palette();
  p.setColor(QPalette::Base, toQColor(c));
  setPalette(p);
}

void ListCtrl::invalidateRect(const Rect& r) { viewport()->update(toQRect(r)); }

void ListCtrl::drawItem(const DrawItem&) {}
void ListCtrl::onSize(int, int) {}
void ListCtrl::onFocusChange(bool, QWidget*) { viewport()->update(); }

// With LVS_OWNERDRAWFIXED, drawItem replaces the widget's painting and gets the whole row across
// all columns. Saving and restoring the painter keeps its changes from reaching the next row.
void ListCtrl::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!(style_ & LVS_OWNERDRAWFIXED)) {
    QTreeWidget::drawRow(painter, option, index);
    return;
  }
  painter->save();
  DrawContext dc(*painter);
  dc.setFont(font());
  Rect bounds;
  getItemRect(index.row(), bounds, LVIR_BOUNDS);
  // Qt declares drawRow const while drawItem is not, hence the cast.
  const_cast<ListCtrl*>(this)->drawItem({dc, index.row(), bounds});
  painter->restore();
}

void ListCtrl::resizeEvent(QResizeEvent* e) {
  QTreeWidget::resizeEvent(e);
  onSize(viewport()->width(), viewport()->height());
}

void ListCtrl::focusInEvent(QFocusEvent* e) {
  QTreeWidget::focusInEvent(e);
  onFocusChange(true, nullptr);
}

void ListCtrl::focusOutEvent(QFocusEvent* e) {
  QTreeWidget::focusOutEvent(e);
  onFocusChange(false, QApplication::focusWidget());
}

void ListCtrl::mousePressEvent(QMouseEvent* e) {
  // The base class runs first, so selection and focus are already updated when the click is
  // reported.
  QTreeWidget::mousePressEvent(e);
  const QPoint p = e->position().toPoint();
  if (onNotify)
    onNotify({e->button() == Qt::RightButton ? NM_RCLICK : NM_CLICK, hitTest({p.x(), p.y()}), 0, {p.x(), p.y()}});
}

void ListCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  QTreeWidget::mouseDoubleClickEvent(e);
  const QPoint p = e->position().toPoint();
  if (onNotify) onNotify({NM_DBLCLK, hitTest({p.x(), p.y()}), 0, {p.x(), p.y()}});
}

}  // namespace plat::gui
