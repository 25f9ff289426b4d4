/*
 * Draws the rows of a report list itself, so that the selection bar runs across all columns
 * instead of the label alone. The setters and onSize keep copies of colours, client width and
 * state image width in members, and drawItem works from these, so each setter must update its
 * member as well as the base class. Focus changes alter how a selected row looks, and
 * onFocusChange therefore has the affected rows repainted.
 */
#include "quvutil/QuvListCtrlEx.h"

#include <QApplication>

#include "plat/gui/win.h"

using namespace plat::gui;
using namespace plat::gui::win;

CQuvListCtrlEx::CQuvListCtrlEx()
    : m_clrText(sysColor(COLOR_WINDOWTEXT)), m_clrTextBk(sysColor(COLOR_WINDOW)), m_clrBkgnd(sysColor(COLOR_WINDOW)) {}

CQuvListCtrlEx::~CQuvListCtrlEx() = default;

void CQuvListCtrlEx::preCreateWindow(unsigned& style) {
  // Whatever view was asked for, the rows are an owner-drawn report.
  style = (style & ~LVS_TYPEMASK) | LVS_REPORT | LVS_OWNERDRAWFIXED;
  m_bFullRowSel = true;
}

// modifyStyle takes the bits to remove first and the bits to add second. The return value tells
// whether the style changed, not whether the mode is on.
BOOL CQuvListCtrlEx::SetFullRowSel(BOOL on) {
  setUpdatesEnabled(false);
  m_bFullRowSel = on;
  const bool changed = on ? modifyStyle(0, LVS_OWNERDRAWFIXED) : modifyStyle(LVS_OWNERDRAWFIXED, 0);
  if (changed && (getStyle() & LVS_TYPEMASK) == LVS_REPORT) viewport()->update();
  setUpdatesEnabled(true);
  return changed;
}

CString CQuvListCtrlEx::MakeShortString(DrawContext& dc, const CString& text, int columnWidth, int margin) {
  return shortenWithEllipsis(text, columnWidth, margin, [&dc](std::string_view s) { return dc.textExtent(s).cx; });
}

// Paints back to front: background, state image, icon, label, further columns, focus frame. The
// context's colours are saved before and restored at the end, so the next user of it is not
// affected.
void CQuvListCtrlEx::drawItem(const DrawItem& di) {
  DrawContext& dc = di.dc;
  const int item = di.item;
  const unsigned state = getItemState(item, 0xFFFF);
  const CString label = getItemText(item, 0);
  const bool focused = hasFocus();
  // Without LVS_SHOWSELALWAYS a selected row is highlighted only while the list has the focus. A
  // drop target is highlighted regardless.
  const bool selected = ((state & LVIS_SELECTED) && (focused || (getStyle() & LVS_SHOWSELALWAYS))) ||
                        (state & LVIS_DROPHILITED);

  Rect bounds, labelRect, icon;
  getItemRect(item, bounds, LVIR_BOUNDS);
  getItemRect(item, labelRect, LVIR_LABEL);
  getItemRect(item, icon, LVIR_ICON);
  Rect area = bounds;
  // The bar begins at the label, which leaves the icons outside it. With m_bClientWidthSel it also
  // covers the space right of the last column.
  area.left = labelRect.left;
  if (m_bClientWidthSel && area.right < m_cxClient) area.right = m_cxClient;

  const Colorref oldText = dc.textColor(), oldBk = dc.bkColor();
  if (selected) {
    dc.setTextColor(sysColor(COLOR_HIGHLIGHTTEXT));
    dc.setBkColor(sysColor(COLOR_HIGHLIGHT));
    dc.fillRect(area, sysColor(COLOR_HIGHLIGHT));
  } else {
    dc.setTextColor(m_clrText);
    dc.setBkColor(m_clrTextBk);
    dc.fillRect(area, m_clrTextBk);
  }

  unsigned style = ILD_TRANSPARENT;
  Colorref foreground = kClrDefault;
  if (state & LVIS_CUT) {
    style |= ILD_BLEND50;
    foreground = m_clrBkgnd;
  } else if (selected) {
    style |= ILD_BLEND50;
    foreground = sysColor(COLOR_HIGHLIGHT);
  }
  // The state image number sits in bits 12 to 15 and counts from 1, with 0 meaning none: state
  // 0x2000 gives 2, which draws image 1 of the list.
  const unsigned stateImage = (state & LVIS_STATEIMAGEMASK) >> 12;
  if (stateImage && getImageList(LVSIL_STATE))
    getImageList(LVSIL_STATE)->draw(dc, static_cast<int>(stateImage) - 1, bounds.left, bounds.top, 0, 0, kClrNone,
                                    kClrDefault, ILD_TRANSPARENT);
  if (const ImageList* small = getImageList(LVSIL_SMALL); small && bounds.width() > 1)
    small->draw(dc, getItemImage(item), icon.left, icon.top, 16, 16, m_clrBkgnd, foreground, style);

  // Column 0: its label less the state image's width, 2 pixels in on both sides.
  Rect text = labelRect;
  text.right -= m_cxStateImageOffset;
  // The margin of 4 is the 2 pixels left free on each side by the rectangle below; the two must
  // change together. The sub-columns do the same with 12 and 6.
  const CString shown = MakeShortString(dc, label, text.width(), 4);
  Rect inner{text.left + 2, text.top, text.right - 2, text.bottom};
  dc.drawText(shown, inner, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_VCENTER | DT_LEFT);

  // The further columns, each from where the previous one ended, 6 pixels in.
  Rect column = labelRect;
  // Starts as a zero-width column at the row's left edge. With widths 100 and 50 the loop yields 0
  // to 100, then 100 to 150.
  column.left = bounds.left;
  column.right = bounds.left;
  int format = 0, width = 0;
  for (int c = 0; getColumn(c, &format, &width); ++c) {
    column.left = column.right;
    column.right += width;
    // Column 0 is already drawn, but its width had to be added first so that column 1 starts in
    // the right place.
    if (c == 0) continue;
    const CString sub = getItemText(item, c);
    if (sub.empty()) continue;
    bool cut = false;
    const CString fitted =
        shortenWithEllipsis(sub, column.width(), 12, [&dc](std::string_view s) { return dc.textExtent(s).cx; }, &cut);
    unsigned align = DT_LEFT;
    // Text that was shortened stays left-aligned whatever the column asks for; right or centred
    // applies only to text that fits.
    if (!cut && (format & 3) == LVCFMT_RIGHT) align = DT_RIGHT;
    else if (!cut && (format & 3) == LVCFMT_CENTER) align = DT_CENTER;
    Rect r{column.left + 6, column.top, column.right - 6, column.bottom};
    dc.drawText(fitted, r, DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_VCENTER | align);
  }

  if ((state & LVIS_FOCUSED) && focused) dc.focusRect(area);
  dc.setTextColor(oldText);
  dc.setBkColor(oldBk);
}

// Invalidates from the label's left edge, matching the area drawItem fills. The focused row is
// included even if unselected, since its focus frame comes and goes.
void CQuvListCtrlEx::RepaintSelectedItems() {
  Rect bounds, label;
  const int focused = getNextItem(-1, LVNI_FOCUSED);
  if (focused >= 0 && getItemRect(focused, bounds, LVIR_BOUNDS) && getItemRect(focused, label, LVIR_LABEL)) {
    bounds.left = label.left;
    invalidateRect(bounds);
  }
  // With LVS_SHOWSELALWAYS the highlight is the same with and without focus, so the other selected
  // rows need no repaint.
  if (!(getStyle() & LVS_SHOWSELALWAYS)) {
    for (int i = getNextItem(-1, LVNI_SELECTED); i >= 0; i = getNextItem(i, LVNI_SELECTED)) {
      if (getItemRect(i, bounds, LVIR_BOUNDS) && getItemRect(i, label, LVIR_LABEL)) {
        bounds.left = label.left;
        invalidateRect(bounds);
      }
    }
  }
  viewport()->repaint();
}

void CQuvListCtrlEx::setImageList(const ImageList& images, int which) {
  // Only the state list shifts the label text; drawItem takes this width off the label's right
  // edge.
  if (which == LVSIL_STATE) m_cxStateImageOffset = images.imageWidth();
  ListCtrl::setImageList(images, which);
}

void CQuvListCtrlEx::setTextColor(COLORREF c) {
  m_clrText = c;
  ListCtrl::setTextColor(c);
}

void CQuvListCtrlEx::setTextBkColor(COLORREF c) {
  m_clrTextBk = c;
  ListCtrl::setTextBkColor(c);
}

void CQuvListCtrlEx::setBkColor(COLORREF c) {
  m_clrBkgnd = c;
  ListCtrl::setBkColor(c);
}

void CQuvListCtrlEx::onSize(int cx, int cy) {
  m_cxClient = cx;
  ListCtrl::onSize(cx, cy);
}

void CQuvListCtrlEx::onFocusChange(bool gained, QWidget* other) {
  ListCtrl::onFocusChange(gained, other);
  // The label editor is a child: its focus is still the list's.
  if (other && isAncestorOf(other)) return;
  if (m_bFullRowSel && (getStyle() & LVS_TYPEMASK) == LVS_REPORT) RepaintSelectedItems();
}
