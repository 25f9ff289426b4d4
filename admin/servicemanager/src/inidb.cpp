#include "inidb.h"

#include <QLineEdit>

#include "plat/gui/text.h"

namespace pw {

TINIComboBox::TINIComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // Enter belongs to the owner (it chooses the computer); the box never adds what was typed.
  setInsertPolicy(QComboBox::NoInsert);
  connect(this, &QComboBox::activated, this, [this](int) {
    if (ChangeOn & coOnClick) SaveGuarded();
  });
  connect(lineEdit(), &QLineEdit::textEdited, this, [this](const QString&) {
    if (ChangeOn & coOnChange) SaveGuarded();
  });
}

void TINIComboBox::SetIniFileName(const std::string& Name) {
  FIni.SetIniFileName(Name);
  LoadItems();
}

void TINIComboBox::SetShowItems(TShowItems Value) {
  FIni.ShowItems = Value;
  LoadItems();
}

void TINIComboBox::SetSection(const std::string& Value) {
  FIni.Section = Value;
  LoadItems();
}

void TINIComboBox::LoadItems() {
  if (FIni.IniFileName().empty() || FIni.Section.empty()) return;
  const QString text = currentText();
  SetItems(FIni.LoadItems());
  setEditText(text);
}

void TINIComboBox::SaveSelection() {
  const int index = currentIndex();
  FIni.SaveSelection(index >= 0 ? std::optional<std::string>(plat::gui::fromQt(itemText(index))) : std::nullopt);
}

void TINIComboBox::SaveGuarded() {
  try {
    SaveSelection();
  } catch (const std::exception& e) {
    ShowException(this, e.what());
  }
}

std::vector<std::string> TINIComboBox::Items() const {
  std::vector<std::string> items;
  for (int i = 0; i < count(); ++i) items.push_back(plat::gui::fromQt(itemText(i)));
  return items;
}

void TINIComboBox::SetItems(const std::vector<std::string>& Items) {
  clear();
  for (const auto& item : Items) addItem(plat::gui::toQt(item));
}

void TINIComboBox::focusOutEvent(QFocusEvent* event) {
  if (ChangeOn & coOnExit) SaveGuarded();
  QComboBox::focusOutEvent(event);
}

}  // namespace pw
