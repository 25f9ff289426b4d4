// The tree control of the library's windows: several items selected with Ctrl and Shift, drags of
// a selection, and selection changes reported in the tree's own notification forms. Internal to
// the library.
#pragma once

#include "plat/gui/treectrl.h"

class CQuvTreeCtrlEx : public plat::gui::TreeCtrl {
 public:
  explicit CQuvTreeCtrlEx(QWidget* parent = nullptr);
  ~CQuvTreeCtrlEx() override;

 protected:
  void onLButtonDown(unsigned keyFlags, plat::gui::Point p) override;
  void onLButtonUp(unsigned keyFlags, plat::gui::Point p) override;
  void onMouseMove(unsigned keyFlags, plat::gui::Point p) override;
  void onKeyDown(int virtualKey, unsigned keyFlags) override;
  void onRButtonDown(unsigned keyFlags, plat::gui::Point p) override;
  bool onItemExpanding(plat::gui::TreeItem item, unsigned action, bool* prevent) override;

 private:
  void SelectMultiple(plat::gui::TreeItem item, unsigned keyFlags);
  void SelectRange(plat::gui::TreeItem from, plat::gui::TreeItem to);
  void ClearVisibleSelection();
  int CountVisibleSelected() const;

  bool m_bSelectPending = false;
  plat::gui::Point m_ptClick;
  plat::gui::TreeItem m_hClickedItem = nullptr;
  plat::gui::TreeItem m_hFirstSelectedItem = nullptr;
};
