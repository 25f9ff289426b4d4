// The service manager's main window: the suite's services on one computer with their states,
// their start and stop, console runs and the configuration program, and the computer to look at.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include "ServiceManager.h"
#include "SvcMgrLogic.h"

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;

namespace pw {

class TINIComboBox;
class TAboutBox;
class TComputerNameDlg;

class TFormServiceManager : public QMainWindow {
 public:
  struct TOptions {
    std::string IniFileName = "./KvSvcMgr.ini";  // the computer list, from the current folder
    int RefreshInterval = 250;
  };
  TFormServiceManager() : TFormServiceManager(TOptions{}) {}
  explicit TFormServiceManager(const TOptions& Options, QWidget* parent = nullptr);
  ~TFormServiceManager() override;

  TServiceManager& ServiceManager() { return FServiceManager; }
  TINIComboBox& EditMachineName() { return *FEditMachineName; }
  QTreeWidget& ListViewServices() { return *FList; }
  // The status bar's one panel.
  std::string StatusText() const;
  // The rows as they are shown.
  std::vector<TServiceRow> Rows() const;
  TCommandStates CommandStates() const;
  bool AnimationVisible() const;

  // The handlers (menu entries and tool buttons call them).
  void RefreshServiceList();
  void ListViewServicesClick();
  void ToolButtonStartClick();
  void ToolButtonStopClick();
  void ToolButtonRunConsoleClick();
  void ToolButtonRunDebugClick();
  void ToolButtonPropertiesClick();
  void ToolButtonMachineNameClick();
  void ShowComputerDialog();
  void ShowAbout();
  void SaveMachineName(const std::string& Name);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TCommand {
    QAction* Action = nullptr;       // the main menu's entry, shared by the tool button
    QAction* PopupAction = nullptr;  // the list's pop-up entry
  };
  void BuildMenus();
  void BuildToolBar();
  void SetCommandStates(const TCommandStates& States);
  void StartOrStop(bool Start);
  void Run(TRunMode Mode);
  // Builds the launch for the first selected service (its index in the component) and starts it;
  // a failure is shown. Only for the local computer.
  bool Launch(const std::function<bool(int Service, plat::gui::LaunchRequest&, std::string&)>& Build);
  void PlaceAnimation();
  // The Service column wide enough for the longest name (never narrower than 180).
  void FitServiceColumn();
  // After every refresh: tells once of a service the user started that stopped at once.
  void CheckStarts();
  std::vector<int> SelectedRows() const;
  bool Local() const;

  TServiceManager FServiceManager;
  TStartWatch FStartWatch;
  QTreeWidget* FList = nullptr;
  QLabel* FStatus = nullptr;
  QLabel* FAnimate = nullptr;
  TINIComboBox* FEditMachineName = nullptr;
  QMenu* FPopup = nullptr;
  QMenu* FRunMenu = nullptr;
  QMenu* FPopupRunMenu = nullptr;
  TCommand FStart, FStop, FRunConsole, FRunDebug, FProperties;
  QAction* FFindComputer = nullptr;
  TAboutBox* FAboutBox = nullptr;
  TComputerNameDlg* FComputerDlg = nullptr;
};

}  // namespace pw
