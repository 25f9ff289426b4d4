// What the list and tree controls keep with an item beside its texts, in the item's first column:
// the caller's data, the state bits that are not the widget's own, and the image.
#pragma once

#include <cstdint>
#include <string>

#include <QTreeWidgetItem>

#include "plat/gui/text.h"

namespace plat::gui {

constexpr int kDataRole = Qt::UserRole;
constexpr int kStateRole = Qt::UserRole + 1;
constexpr int kImageRole = Qt::UserRole + 2;
// The first role a control may take for what only it keeps.
constexpr int kFirstOwnRole = Qt::UserRole + 3;

// A new item with its text and image, no data and no stored state.
inline QTreeWidgetItem* newControlItem(const std::string& text, int image) {
  auto* item = new QTreeWidgetItem;
  item->setText(0, toQt(text));
  item->setData(0, kImageRole, image);
  item->setData(0, kStateRole, 0u);
  item->setData(0, kDataRole, QVariant::fromValue<qulonglong>(0));
  return item;
}

// The caller's data of an item; 0 for no item.
inline std::uintptr_t controlItemData(const QTreeWidgetItem* item) {
  return item ? static_cast<std::uintptr_t>(item->data(0, kDataRole).toULongLong()) : 0;
}
inline void setControlItemData(QTreeWidgetItem& item, std::uintptr_t data) {
  item.setData(0, kDataRole, QVariant::fromValue<qulonglong>(data));
}

}  // namespace plat::gui
