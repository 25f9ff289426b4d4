// A list control in report view with the Windows list's model: columns with format and width,
// items by index with sub-item texts, item states (LVIS_*), image lists, colours and the styles
// the programs switch (LVS_SHOWSELALWAYS, LVS_SINGLESEL, LVS_OWNERDRAWFIXED), and owner drawing.
//
// How to use
// ----------
//   class MyList : public plat::gui::ListCtrl {
//    protected:
//     void preCreateWindow(unsigned& style) override { style |= LVS_OWNERDRAWFIXED; }
//     void drawItem(const DrawItem& di) override { ... di.dc paints row di.item in di.rect ... }
//   };
//   MyList list;
//   list.create(LVS_REPORT | LVS_SHOWSELALWAYS, parent);
//   list.insertColumn(0, "Computer", LVCFMT_LEFT, 140);
//   int row = list.insertItem(0, "(Local)");
//   list.setItemText(row, 1, "Pelliwen EchoAgent");
//   list.onNotify = [](const ListNotify& n) { if (n.code == win::NM_CLICK) ... };
//
// LVIS_SELECTED is the row's selection (clicks, Ctrl and Shift select as Qt lists do; a single
// selection with LVS_SINGLESEL) and LVIS_FOCUSED the current row; the other state bits (cut, drop
// highlight, the state image in bits 12 to 15) are kept per item. With LVS_OWNERDRAWFIXED every
// row is drawn by drawItem(); without it the control draws its rows itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <QTreeWidget>

#include "plat/gui/draw.h"

namespace plat::gui {

// Styles (LVS_*).
inline constexpr unsigned LVS_ICON = 0x0000;
inline constexpr unsigned LVS_REPORT = 0x0001;
inline constexpr unsigned LVS_SMALLICON = 0x0002;
inline constexpr unsigned LVS_LIST = 0x0003;
inline constexpr unsigned LVS_TYPEMASK = 0x0003;
inline constexpr unsigned LVS_SINGLESEL = 0x0004;
inline constexpr unsigned LVS_SHOWSELALWAYS = 0x0008;
inline constexpr unsigned LVS_OWNERDRAWFIXED = 0x0400;
// Item states (LVIS_*).
inline constexpr unsigned LVIS_FOCUSED = 0x0001;
inline constexpr unsigned LVIS_SELECTED = 0x0002;
inline constexpr unsigned LVIS_CUT = 0x0004;
inline constexpr unsigned LVIS_DROPHILITED = 0x0008;
inline constexpr unsigned LVIS_OVERLAYMASK = 0x0F00;
inline constexpr unsigned LVIS_STATEIMAGEMASK = 0xF000;
constexpr unsigned indexToStateImageMask(unsigned i) { return i << 12; }
// Column formats (LVCFMT_*).
inline constexpr int LVCFMT_LEFT = 0;
inline constexpr int LVCFMT_RIGHT = 1;
inline constexpr int LVCFMT_CENTER = 2;
// Item rectangles (LVIR_*).
inline constexpr int LVIR_BOUNDS = 0;
inline constexpr int LVIR_ICON = 1;
inline constexpr int LVIR_LABEL = 2;
// Image lists (LVSIL_*).
inline constexpr int LVSIL_NORMAL = 0;
inline constexpr int LVSIL_SMALL = 1;
inline constexpr int LVSIL_STATE = 2;
// getNextItem (LVNI_*).
inline constexpr unsigned LVNI_ALL = 0x0000;
inline constexpr unsigned LVNI_FOCUSED = 0x0001;
inline constexpr unsigned LVNI_SELECTED = 0x0002;
// Notifications.
inline constexpr int LVN_ITEMCHANGED = -101;
inline constexpr int LVN_COLUMNCLICK = -108;

struct ListNotify {
  int code = 0;
  int item = -1;
  int subItem = 0;
  Point point;
};

class ListCtrl : public QTreeWidget {
 public:
  explicit ListCtrl(QWidget* parent = nullptr);
  ~ListCtrl() override;

  // Applies the styles (after preCreateWindow has seen them). Any view other than report is shown
  // as a report.
  bool create(unsigned style, QWidget* parent = nullptr);
  unsigned getStyle() const { return style_; }
  // False when the style did not change.
  virtual bool modifyStyle(unsigned remove, unsigned add);

  int insertColumn(int index, const std::string& heading, int format = LVCFMT_LEFT, int width = 80);
  bool getColumn(int index, int* format, int* width) const;
  bool setColumnWidth(int index, int width);

  int insertItem(int index, const std::string& text, int image = -1);
  bool setItemText(int item, int subItem, const std::string& text);
  std::string getItemText(int item, int subItem) const;
  int getItemCount() const;
  int getItemImage(int item) const;

  unsigned getItemState(int item, unsigned mask) const;
  bool setItemState(int item, unsigned state, unsigned mask);
  // The next item after start (-1: from the first) with the state the flags name.
  int getNextItem(int start, unsigned flags) const;

  // LVIR_BOUNDS: the whole row across the columns; LVIR_ICON: the small image; LVIR_LABEL: column
  // 0's text. Client coordinates; false for a row that is not there.
  bool getItemRect(int item, Rect& rect, int code) const;
  int hitTest(Point p) const;

  virtual void setImageList(const ImageList& images, int which);
  const ImageList* getImageList(int which) const;
  virtual void setTextColor(Colorref c);
  virtual void setTextBkColor(Colorref c);
  virtual void setBkColor(Colorref c);

  // Repaints the row's part (without erasing), at the next paint.
  void invalidateRect(const Rect& r);

  std::function<void(const ListNotify&)> onNotify;

 protected:
  // The styles before they are applied.
  virtual void preCreateWindow(unsigned& style);

  struct DrawItem {
    DrawContext& dc;
    int item;
    Rect rect;  // the row's bounds
  };
  // Owner drawing of one row (LVS_OWNERDRAWFIXED).
  virtual void drawItem(const DrawItem& di);
  virtual void onSize(int cx, int cy);
  virtual void onFocusChange(bool gained, QWidget* other);

  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void resizeEvent(QResizeEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;

 private:
  QTreeWidgetItem* row(int item) const;
  void applyStyle();
  unsigned style_ = LVS_REPORT;
  ImageList small_, state_, normal_;
  bool hasSmall_ = false, hasState_ = false, hasNormal_ = false;
};

}  // namespace plat::gui
