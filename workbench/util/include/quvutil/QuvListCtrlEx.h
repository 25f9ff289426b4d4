// A report-view list control that draws its own rows, so that a selection covers the whole row
// (out to the right edge of the client area) and texts that do not fit their column end in "...".
//
// How to use
// ----------
//   CQuvListCtrlEx list;
//   list.create(LVS_ICON, parent);        // any view comes up as an owner-drawn report
//   list.insertColumn(0, "Name", LVCFMT_LEFT, 120);
//   list.SetFullRowSel(false);            // back to the control's own drawing
#pragma once

#include "plat/gui/listctrl.h"
#include "quvutil/QuvTypes.h"

using COLORREF = plat::gui::Colorref;

class CQuvListCtrlEx : public plat::gui::ListCtrl {
 public:
  CQuvListCtrlEx();
  ~CQuvListCtrlEx() override;

  BOOL SetFullRowSel(BOOL on);
  BOOL GetFullRowSel() const { return m_bFullRowSel; }
  void RepaintSelectedItems();

  // The text cut at its end so that it and "..." fit width less margin; the text itself when it
  // fits.
  static CString MakeShortString(plat::gui::DrawContext& dc, const CString& text, int columnWidth, int margin);

  void setImageList(const plat::gui::ImageList& images, int which) override;
  void setTextColor(COLORREF c) override;
  void setTextBkColor(COLORREF c) override;
  void setBkColor(COLORREF c) override;

  // The width the drawing keeps (for tests and derived lists).
  int ClientWidth() const { return m_cxClient; }

 protected:
  void preCreateWindow(unsigned& style) override;
  void drawItem(const DrawItem& di) override;
  void onSize(int cx, int cy) override;
  void onFocusChange(bool gained, QWidget* other) override;

 private:
  BOOL m_bFullRowSel = false;
  int m_cxClient = 0;
  int m_cxStateImageOffset = 0;
  COLORREF m_clrText;
  COLORREF m_clrTextBk;
  COLORREF m_clrBkgnd;
  BOOL m_bClientWidthSel = true;
};
