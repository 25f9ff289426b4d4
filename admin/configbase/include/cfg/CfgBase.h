// The base configuration form: the window every configuration program of the suite shows. It
// edits the settings all services share (listen addresses, buffer sizes, the connection to the
// communications server, serial-port settings), installs and removes the service, shows the
// versions and tests a connection to the communications server.
//
// The form is logic over pages of controls (plat::gui::DialogBase); it never touches a widget
// itself. The program's window (CfgWindow.h) builds the pages as widgets in a tab control; tests
// build them in memory and act on them as the user would. Nothing is written to the settings file
// before OK, and only after every check has passed.
//
// How a program uses it
// ---------------------
//   class TConfigEchoForm : public cfg::TConfigFormOf<pw::TPelliwenEchoIniFile> {
//    public:
//     TConfigEchoForm() : TConfigFormOf("EchoAgent", "EchoAgent") {}
//   };
//   int main(int argc, char** argv) { return cfg::RunConfigProgram<TConfigEchoForm>(argc, argv); }
// A program with pages of its own adds them in its constructor and overrides LoadOwnSettings and
// SaveOwnSettings, which get the settings file as the program's own class.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plat/gui/app.h"
#include "plat/gui/dialog.h"
#include "plat/scm.h"
#include "pw/KvErrors.h"
#include "pw/KvIni.h"
#include "pw/dWinsock.h"

class QWidget;

namespace cfg {

// Control ids of the base form's pages; each control's object name spells its id ("edtTcpPort").
enum : int {
  // Listen
  lblListen = 100, edtNetbiosName, edtTcpPort, edtSpxSocket, btnListenDefaults,
  // Connect
  lblConnect = 200, cbProtocol, edtNetbiosName2, cbLana, edtTcpAddress, edtTcpPort2, edtSpxNetwork, edtSpxNode,
  edtSpxSocket2, btnConnectDefaults, btnConnectTest,
  lblNetbiosName2 = 220, lblLana, lblTcpAddress, lblTcpPort2, lblSpxNetwork, lblSpxNode, lblSpxSocket2,
  // RS232
  cbComPort = 301, cbBaudRate, cbDataBits, cbParity, cbStopBits, cbTimeOut,
  // Buffers
  lblBuffers = 400, cbMaxCmd, cbMaxResult,
  // NT Service
  lblService1 = 500, lblService2, btnInstallService1, btnInstallService2, btnRemoveService,
  // About
  Image1 = 600, lblProgramName, StringGrid1,
};

// One page of the form's page control.
class TConfigPage : public plat::gui::DialogBase {
 public:
  // name: the page's object name (tabListen ...); the tab shows the template's caption.
  TConfigPage(std::string name, plat::gui::DialogTemplate t);
  const std::string& Name() const { return FName; }
  const std::string& Caption() const { return dialogTemplate().caption; }
  bool Visible = true;

  // Makes the page's controls: widgets in parent, or in memory when parent is null.
  void Build(QWidget* parent) { createControls(parent); }
  // Lets go of the controls (their window is going).
  void Unbuild() { destroyControls(); }

  // Short forms of the controls' state.
  std::string Text(int id) { return controls().text(id); }
  void SetText(int id, const std::string& s) { controls().setText(id, s); }
  int Sel(int id) { return controls().curSel(id); }
  void SetSel(int id, int index) { controls().setCurSel(id, index); }
  std::string SelText(int id);
  bool Enabled(int id) { return controls().enabled(id); }
  bool Shown(int id) { return controls().visible(id); }
  int Focus() { return controls().focus(); }

  // A Custom control's widget maker (the About grid).
  std::function<QWidget*(const plat::gui::ControlTemplate&, QWidget*)> CustomControl;

 protected:
  bool onInitDialog() override { return false; }
  QWidget* createCustomControl(const plat::gui::ControlTemplate& c, QWidget* parent) override;

 private:
  std::string FName;
};

// A settings class as the form makes it: a new object on the settings file of the program.
using TIniFileClass = std::function<std::unique_ptr<pw::TPelliwenIniFile>(const std::string& FileName)>;
template <class T>
TIniFileClass IniFileClassOf() {
  return [](const std::string& FileName) -> std::unique_ptr<pw::TPelliwenIniFile> {
    return std::make_unique<T>(FileName);
  };
}

// Kinds of boxes the configuration programs show.
enum class TBox { Information, Warning, Error };
// A message box through the GUI layer's seam (scripted in tests); the answer.
int ShowBox(QWidget* Owner, TBox Kind, const std::string& Text);
// An OK/Cancel question; true for OK.
bool Confirm(QWidget* Owner, const std::string& Text);

// A place the installed service works in besides its settings file.
struct TServicePlace {
  std::string Path;  // of this system
  std::string What;  // as the warnings name it: "its home folder", "the file of alias MEMA"
  bool Folder = false;
  bool Write = true;
  bool Make = false;  // a folder the service makes when it is missing: made for it now
};

class TConfigForm {
 public:
  TConfigForm();
  virtual ~TConfigForm();
  TConfigForm(const TConfigForm&) = delete;
  TConfigForm& operator=(const TConfigForm&) = delete;

  // Set by the subclass in its FormCreate before the inherited one runs.
  TIniFileClass IniFileClass;
  std::string ProgramName;
  std::string ServiceName;

  std::unique_ptr<pw::TPelliwenIniFile> IniFile;
  std::string ServiceVersion;
  std::string ConfigVersion;
  pw::TAgentAliasList ConnectAliases;  // ConnectAlias is its first entry
  bool TestReplyReceived = false;
  // The About grid's cells, [column][row].
  std::string AboutCells[2][3];

  // The program's own file (where it was started from): the service program and the settings file
  // are found from it. Tests set it before Open.
  std::string ProgramFile;
  // The window the boxes belong to (null in tests without a display).
  QWidget* Owner = nullptr;

  // Builds every page's controls (surfaceFor gives a page its widget; null or no function: in
  // memory) and runs FormCreate. False when FormCreate ended the program.
  bool Open(const std::function<QWidget*(TConfigPage&)>& surfaceFor = {});
  bool Terminated() const { return FTerminated; }
  bool Closed() const { return FClosed; }

  TConfigPage& Page(const std::string& Name);
  TConfigPage& Listen() { return Page("tabListen"); }
  TConfigPage& Connect() { return Page("tabConnect"); }
  TConfigPage& RS232() { return Page("tabRS232"); }
  TConfigPage& Buffers() { return Page("tabBuffers"); }
  TConfigPage& NTService() { return Page("tabNTService"); }
  TConfigPage& About() { return Page("tabAbout"); }
  std::vector<TConfigPage*> VisiblePages() const;
  TConfigPage* ActivePage() const { return FActive; }
  void SetActivePage(TConfigPage& P);
  // The tab the user chose.
  void UserChosePage(TConfigPage& P) { FActive = &P; }
  std::string Caption() const { return FCaption; }
  // Sets the visibility of the Listen, Connect and RS232 pages (before the inherited FormCreate).
  void ShowStandardPages(bool ListenPage, bool ConnectPage, bool Rs232Page);

  // The service program beside this one: the own path without its trailing "C".
  std::string ServiceProgramFile() const;

  virtual bool ValidateSettings();
  virtual void SaveSettings();

  // Handlers (each runs in a guard that reports what escapes it as an error box).
  void btnOKClick();
  void btnCancelClick();
  void btnListenDefaultsClick();
  void cbProtocolChange();
  void btnConnectDefaultsClick();
  void btnConnectTestClick();
  void btnInstallService1Click() { Guard([this] { InstallService(plat::scm::kServiceDemandStart); }); }
  void btnInstallService2Click() { Guard([this] { InstallService(plat::scm::kServiceAutoStart); }); }
  void btnRemoveServiceClick() { Guard([this] { RemoveService(); }); }

  // The window's side: it shows the page the form activates, takes the caption and closes.
  std::function<void(TConfigPage&)> OnActivatePage;
  std::function<void(const std::string&)> OnCaption;
  std::function<void(int ExitCode)> OnClose;

  // Waits of the connection test (tests shorten them).
  int TestPauseMs = 50;
  int TestRoundMs = 100;
  int TestRounds = 20;
  // True while a connection test waits; a close asked for meanwhile happens when it ends.
  bool Busy() const { return FBusy > 0; }

  // Runs a handler; an exception that escapes it becomes the application's error report.
  void Guard(const std::function<void()>& Handler);

 protected:
  // Adds a page of the program's own (in its constructor); pages follow About in this order.
  TConfigPage& AddPage(std::unique_ptr<TConfigPage> P);
  virtual void FormCreate();
  // Closes the form (deferred while a connection test waits).
  void Close(int ExitCode = 0);
  // A fatal error: the error box, then the program ends.
  void Terminate(const std::string& Message);
  // The first failure of a check: the page becomes active and the control focused, then the
  // message shows (none when a validator has shown its own).
  bool Fail(TConfigPage& P, int Id, const std::string& Message = {});
  // Serves the GUI thread's events and message loop for up to Ms, or until Done holds.
  static bool Pump(int Ms, const std::function<bool()>& Done = {});
  struct TBusy {
    explicit TBusy(TConfigForm& F) : Form(F) { ++Form.FBusy; }
    ~TBusy() { Form.EndBusy(); }
    TConfigForm& Form;
  };

  // A test that connects to an alias, sends one line and waits for the answer in rounds
  // (TestRounds of TestRoundMs), serving the GUI thread meanwhile. Each handler runs on the GUI
  // thread; Finished runs once, last, however the attempt ended.
  struct TLineTest {
    std::string Request;
    int PauseMs = 0;                                   // before the request is sent
    std::function<void(const std::string&)> OnLine;    // every line received
    std::function<bool()> Done;                        // the answer has come
    std::function<void(bool Done)> Answered;           // connected: the outcome
    std::function<void()> Failed;                      // no connection
    std::function<void()> Finished;
  };
  // Opens the alias on Socket (made when null; TimeOutSeconds 0: none) and runs the test.
  void StartLineTest(std::shared_ptr<pw::TClientSocket>& Socket, int TimeOutSeconds, const pw::TAgentAlias& Alias,
                     TLineTest Test);

  // Lets go of a test's socket (its handlers first); for the destructor.
  static void ReleaseSocket(std::shared_ptr<pw::TClientSocket>& Socket);

  void InstallService(std::uint32_t StartType);
  void RemoveService();

  // The program's places (none in the base form).
  virtual std::vector<TServicePlace> ServicePlaces() { return {}; }
  // Places that are not files (the queues of the queue agent): each the account cannot use is
  // given to it or named through Warn.
  virtual void PrepareOtherPlaces(const plat::scm::ServiceAccount& Account,
                                  const std::function<void(const std::string&)>& Warn) {
    (void)Account;
    (void)Warn;
  }
  // Makes a place usable by the account: what lies in the tree beside the service program (and a
  // missing folder the service makes there) is given to it; empty when the account can use it
  // then, otherwise the warning that names the place, why, and what to do.
  std::string PreparePlace(const TServicePlace& Place, const plat::scm::ServiceAccount& Account);
  // The account of the service installed from this program's folder; nullopt when none is.
  std::optional<plat::scm::ServiceAccount> InstalledServiceAccount() const;
  // What the service needs when it starts as Account, at the install and after every save: a
  // settings file of credentials is the account's alone (mode 0600), another settings file
  // readable by it, its program runnable, its places usable. The warnings for what could not be
  // done, empty when all is well.
  std::string PrepareForService(const plat::scm::ServiceAccount& Account);
  // After a save: PrepareForService for the service installed from this folder, its warnings shown.
  void PrepareInstalledService();

 private:
  // Names the other installed services that run as Account, which could read the credentials in
  // File; empty when none does.
  std::string SharedCredentials(const std::filesystem::path& File, const plat::scm::ServiceAccount& Account) const;
  void LoadListen();
  void LoadConnect();
  void ShowConnectAlias();
  void StoreConnectAlias();
  void LoadRS232();
  bool ValidateConnectPage();
  void EndBusy();

  std::vector<std::unique_ptr<TConfigPage>> FPages;
  TConfigPage* FActive = nullptr;
  std::string FCaption;
  bool FTerminated = false;
  bool FClosed = false;
  int FBusy = 0;
  bool FCloseWanted = false;
  int FCloseCode = 0;
  bool FTestRunning = false;
  std::shared_ptr<pw::TClientSocket> ConnectTestSocket;
};

// The form of a program whose settings class is TIni: the base form over a settings file of that
// class, Listen the only one of the Listen, Connect and RS232 pages it shows (as every program of
// the suite), and the program's own settings loaded after the base form's and saved after them.
template <class TIni>
class TConfigFormOf : public TConfigForm {
 public:
  void SaveSettings() override {
    TConfigForm::SaveSettings();
    SaveOwnSettings(Ini());
  }

 protected:
  // Program follows the product's display name in the program's name ("MqAgent"), Service the
  // product's prefix in the service's.
  TConfigFormOf(std::string Program, std::string Service)
      : FProgram(std::move(Program)), FService(std::move(Service)) {}

  void FormCreate() override {
    IniFileClass = IniFileClassOf<TIni>();
    ProgramName = pw::ProductDisplayName + " " + FProgram;
    ServiceName = pw::ProductNamePrefix + FService;
    ShowStandardPages(true, false, false);
    TConfigForm::FormCreate();
    if (!Terminated()) LoadOwnSettings(Ini());
  }

  // The program's own pages from the settings file, and back into it.
  virtual void LoadOwnSettings(TIni& Ini) { (void)Ini; }
  virtual void SaveOwnSettings(TIni& Ini) { (void)Ini; }

 private:
  // IniFileClass made it.
  TIni& Ini() { return static_cast<TIni&>(*IniFile); }

  std::string FProgram;
  std::string FService;
};

// The controls that show an agent alias's address: the Connect page and the Agent Alias dialog.
struct TAddressIds {
  int Protocol, NetbiosName, Lana, TcpAddress, TcpPort, SpxNetwork, SpxNode, SpxSocket;
  std::vector<int> Panels[3];  // the controls of each protocol, labels included
};
// Puts the alias's address into the controls (the LANA list filled already), then shows the panel.
void ShowAddress(plat::gui::Controls& C, const TAddressIds& Ids, const pw::TAgentAlias& Alias);
// Shows only the panel of the chosen protocol (none without a choice).
void ShowProtocolPanel(plat::gui::Controls& C, const TAddressIds& Ids);
// Takes the address from the controls: the texts trimmed, the LANA from its text, the protocol.
void StoreAddress(plat::gui::Controls& C, const TAddressIds& Ids, pw::TAgentAlias& Alias);
// Checks the fields of the chosen protocol: 0 when they pass, else the failing control's id with
// Message set to the text to show (empty when a validator has shown its own).
int AddressProblem(plat::gui::Controls& C, const TAddressIds& Ids, std::string& Message);
// Fills a LANA list with this machine's LANAs.
void FillLanas(plat::gui::Controls& C, int Id);

// The text of the system's last error as the boxes show it.
std::string SystemText();

// Replaces every line break (CR LF, CR or LF) by one blank: a description is one line of the file.
std::string SingleLine(const std::string& Text);

// Why a program may not be installed as a service: empty when it is an executable program that,
// with its folder, may be written by its owner only; otherwise the message to show.
std::string ServiceProgramProblem(const std::string& ProgramFile);
// Why the service of ProgramFile may not be installed with this settings file: empty when the file
// is missing or may be written by its owner only (and by the group of the service's account,
// when one is given); otherwise the message to show.
std::string SettingsFileProblem(const std::string& ProgramFile, const std::string& SettingsFile,
                                const plat::scm::ServiceAccount* Account);

}  // namespace cfg
