// TComputerNameDlg: the dialog that asks for the computer to look at.
#pragma once

#include <functional>

#include <QDialog>

class QLineEdit;

namespace pw {

class TComputerNameDlg : public QDialog {
 public:
  explicit TComputerNameDlg(QWidget* parent = nullptr);
  QLineEdit& EditMachineNameDlg() { return *FEdit; }
  // The text to start from (the main window's computer) and what OK does with the result.
  std::function<QString()> InitialText;
  std::function<void(const QString&)> Chosen;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QLineEdit* FEdit = nullptr;
};

}  // namespace pw
