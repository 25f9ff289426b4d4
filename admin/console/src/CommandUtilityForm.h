// The command utility's windows: the main window with the command lines and the results, the Edit
// Commands dialog and the Configuration dialog of the connection settings.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QWidget>

#include "CommandUtility.h"

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace pw {

class TEditCommandsForm : public QDialog {
 public:
  explicit TEditCommandsForm(QWidget* parent = nullptr);
  QPlainTextEdit& Memo1() { return *FMemo; }
  void SetLines(const std::vector<std::string>& Lines);
  std::vector<std::string> GetLines() const;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QPlainTextEdit* FMemo = nullptr;
};

class TServerSettingsForm : public QDialog {
 public:
  TServerSettingsForm(std::string SettingsFile, QWidget* parent = nullptr);
  // Fills the controls from the settings file; false, after an error box that names the file and
  // why, when it cannot be read.
  bool Load();
  // The controls' values as the dialog would write them.
  TServerSettings Values() const;
  QComboBox& cbProtocol() { return *FProtocol; }
  QComboBox& cbLana() { return *FLana; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void cbProtocolChange();
  void btnOKClick();
  std::string FSettingsFile;
  QComboBox* FProtocol = nullptr;
  QComboBox* FLana = nullptr;
  QLineEdit *FNetbiosName = nullptr, *FTcpAddress = nullptr, *FTcpPort = nullptr;
  QLineEdit *FSpxNetwork = nullptr, *FSpxNode = nullptr, *FSpxSocket = nullptr;
  QWidget *FPnlNetbios = nullptr, *FPnlTcp = nullptr, *FPnlSpx = nullptr;
};

class TCommandUtilityForm : public QWidget {
 public:
  explicit TCommandUtilityForm(TCommandUtility::TOptions Options = {}, QWidget* parent = nullptr);
  ~TCommandUtilityForm() override;

  TCommandUtility& Utility() { return FUtility; }
  QListWidget& ListBox1() { return *FList; }
  QPlainTextEdit& Memo1() { return *FMemo; }
  // The result lines as shown.
  std::vector<std::string> Results() const;

  void ConnectClick();
  void SubmitClick();
  void DisconnectClick();
  void ConfigureClick();
  void OpenFileClick();
  void EditFileClick();
  void ClearResultsClick();
  void ExitClick();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void ShowList();
  template <class Fn>
  void Guarded(Fn&& fn);

  TCommandUtility FUtility;
  QListWidget* FList = nullptr;
  QPlainTextEdit* FMemo = nullptr;
  TEditCommandsForm* FEdit = nullptr;
  TServerSettingsForm* FSettings = nullptr;
  bool FCursor = false;
  bool FActivated = false;
};

}  // namespace pw
