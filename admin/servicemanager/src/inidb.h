// TINIComboBox: a combo box whose items come from one section of an INI file and whose selection
// can be written back to it (TIniItems holds the rules).
#pragma once

#include <QComboBox>

#include "SvcMgrLogic.h"

namespace pw {

class TINIComboBox : public QComboBox {
 public:
  enum TChangeOn : unsigned { coOnChange = 1, coOnClick = 2, coOnExit = 4 };

  explicit TINIComboBox(QWidget* parent = nullptr);

  // Each setter reloads the items.
  void SetIniFileName(const std::string& Name);
  void SetShowItems(TShowItems Value);
  void SetSection(const std::string& Value);

  TIniItems& Ini() { return FIni; }
  const TIniItems& Ini() const { return FIni; }
  unsigned ChangeOn = 0;  // TChangeOn bits: the events that save the selection

  void LoadItems();
  void SaveSelection();

  // The items as texts, in order.
  std::vector<std::string> Items() const;
  void SetItems(const std::vector<std::string>& Items);

 protected:
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void SaveGuarded();
  TIniItems FIni;
};

}  // namespace pw
