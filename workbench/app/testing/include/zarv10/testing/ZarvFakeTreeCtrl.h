// A tree control in memory for the tests of the workbench's trees: the rules of the window's
// control without a window.
#pragma once

#include <map>
#include <vector>

#include "zarv10/ZarvTree.h"

class CZarvFakeTreeCtrl : public IZarvTreeCtrl {
 public:
  ZarvTreeItem InsertItem(ZarvTreeItem parent, const CString& text, int image, int selectedImage, bool bold) override;
  bool DeleteItem(ZarvTreeItem item) override;
  ZarvTreeItem GetRootItem() const override;
  ZarvTreeItem GetChildItem(ZarvTreeItem item) const override;
  ZarvTreeItem GetNextSiblingItem(ZarvTreeItem item) const override;
  ZarvTreeItem GetParentItem(ZarvTreeItem item) const override;
  ZarvTreeItem GetNextVisibleItem(ZarvTreeItem item) const override;
  bool ItemHasChildren(ZarvTreeItem item) const override;
  unsigned GetItemState(ZarvTreeItem item, unsigned mask) const override;
  void SetItemState(ZarvTreeItem item, unsigned state, unsigned mask) override;
  CString GetItemText(ZarvTreeItem item) const override;
  void SetItemText(ZarvTreeItem item, const CString& text) override;
  void SetItemImages(ZarvTreeItem item, int image, int selectedImage) override;
  void SetChildCount(ZarvTreeItem item, int count) override;
  void RefreshChildCount(ZarvTreeItem) override {}
  void SortChildren(ZarvTreeItem item) override;
  void Expand(ZarvTreeItem item, unsigned action) override;
  ZarvTreeItem GetCaretItem() const override { return m_caret; }
  void SelectCaretItem(ZarvTreeItem item) override;
  void SetFont(const struct LOGFONT*) override { ++m_fontChanges; }
  void SetImageList(const class CImageList&) override {}

  // For the tests: whether the item shows an expand button now, its images, the number of items,
  // the children's texts, and the item of a text (the first in visible order... or anywhere).
  bool ShowsExpandButton(ZarvTreeItem item) const;
  int Image(ZarvTreeItem item) const;
  int SelectedImage(ZarvTreeItem item) const;
  std::size_t Count() const { return m_items.size(); }
  std::vector<CString> ChildTexts(ZarvTreeItem item) const;
  ZarvTreeItem Find(const CString& text) const;
  bool Exists(ZarvTreeItem item) const { return m_items.count(item) != 0; }
  int FontChanges() const { return m_fontChanges; }

 private:
  struct Item {
    ZarvTreeItem parent = 0;
    std::vector<ZarvTreeItem> children;
    CString text;
    int image = -1, selectedImage = -1;
    unsigned state = 0;
    int fixedChildCount = -1;  // -1: ask the callback
  };
  const std::vector<ZarvTreeItem>& Siblings(ZarvTreeItem item) const;
  std::map<ZarvTreeItem, Item> m_items;
  std::vector<ZarvTreeItem> m_roots;
  ZarvTreeItem m_next = 1;
  ZarvTreeItem m_caret = 0;
  int m_fontChanges = 0;
};
