/*
 * Fills the pages of a configuration program from its settings file, checks them and writes them
 * back on OK. Open builds the pages and runs FormCreate, which needs IniFileClass, ProgramName and
 * ServiceName to be set by then. The Visible flags of the Listen, Connect and RS232 pages decide
 * alike what is loaded, checked and saved, so a hidden page leaves its settings alone. The
 * connection test ends through socket events while messages are pumped; FBusy counts such tests
 * and holds back Close until they are over.
 */
#include "cfg/CfgBase.h"

#include <QTableWidget>
#include <QHeaderView>
#include <chrono>
#include <filesystem>

#include "CfgPages.h"
#include "plat/gui/app.h"
#include "plat/gui/prompts.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"
#include "plat/msg.h"
#include "plat/program.h"
#include "plat/text.h"
#include "pw/Exception.h"
#include "pw/KvAgentOpen.h"
#include "pw/KvErrors.h"
#include "pw/KvFunc.h"
#include "pw/Protocol.h"
#include "pw/Strings.h"
#include "pw/buffsock.h"

namespace cfg {

namespace fs = std::filesystem;
using namespace plat::gui::win;

namespace {

// A value's position here is its position in the page's list, so order and count must match the
// lists in the page templates.
const int kBufferSizes[] = {2048, 4096, 8192, 16384, 32768};
// Used in both directions: LoadRS232 looks a value up, SaveSettings indexes with the selection.
const int kTimeouts[] = {5, 10, 15, 30, 45, 60, 120};

constexpr char kCouldNotConnect[] =
    "Could not connect to the Pelliwen CommunicationsServer.\r\n\r\nPlease make sure the CommunicationsServer is "
    "running,\r\nand that its listen settings match the connect settings\r\nyou are testing.";

// Shared by showing, checking and storing the connect address. The panels stand in protocol order,
// NetBIOS, TCP, SPX, since ShowProtocolPanel compares their index with the selected protocol.
const TAddressIds kConnectIds{cbProtocol,
                              edtNetbiosName2,
                              cbLana,
                              edtTcpAddress,
                              edtTcpPort2,
                              edtSpxNetwork,
                              edtSpxNode,
                              edtSpxSocket2,
                              {{lblNetbiosName2, edtNetbiosName2, lblLana, cbLana},
                               {lblTcpAddress, edtTcpAddress, lblTcpPort2, edtTcpPort2},
                               {lblSpxNetwork, edtSpxNetwork, lblSpxNode, edtSpxNode, lblSpxSocket2, edtSpxSocket2}}};

// The -1 for an unknown value is passed on as "no selection": a stored buffer size of 3000 shows
// an empty list, and ValidateSettings then asks for a choice.
int IndexOf(const int* Values, int Count, int Value) {
  for (int i = 0; i < Count; ++i)
    if (Values[i] == Value) return i;
  return -1;
}

// The About grid: two columns, three rows, the first a heading row; read-only, no scroll bars.
QWidget* MakeGrid(TConfigForm& Form, QWidget* Parent) {
  auto* grid = new QTableWidget(3, 2, Parent);
  grid->horizontalHeader()->hide();
  grid->verticalHeader()->hide();
  grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  grid->setSelectionMode(QAbstractItemView::NoSelection);
  grid->setFocusPolicy(Qt::NoFocus);
  grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  grid->verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  for (int col = 0; col < 2; ++col) {
    for (int row = 0; row < 3; ++row) {
      // AboutCells is indexed by column first, while the Qt grid takes the row first; swapping
      // either would mix up the table.
      auto* item = new QTableWidgetItem(plat::gui::toQt(Form.AboutCells[col][row]));
      // The real headers are hidden, so row 0 is painted as the heading.
      if (row == 0) {
        item->setBackground(grid->palette().button());
        QFont bold = grid->font();
        bold.setBold(true);
        item->setFont(bold);
      }
      // The grid takes ownership of the item.
      grid->setItem(row, col, item);
    }
  }
  return grid;
}

}  // namespace

// ---- small helpers -----------------------------------------------------------------------------------

namespace {

// A box belongs to a window the user sees; one that is not shown yet (the form is still being
// made) would place the box where that window will not be.
QWidget* ShownOwner(QWidget* Owner) { return Owner && Owner->isVisible() ? Owner : nullptr; }

}  // namespace

int ShowBox(QWidget* Owner, TBox Kind, const std::string& Text) {
  unsigned icon = Kind == TBox::Information ? MB_ICONINFORMATION : Kind == TBox::Warning ? MB_ICONWARNING : MB_ICONERROR;
  return plat::gui::prompts().messageBox({ShownOwner(Owner), Text, "", MB_OK | icon});
}

// Anything but OK counts as a refusal, closing the box included.
bool Confirm(QWidget* Owner, const std::string& Text) {
  return plat::gui::prompts().messageBox({ShownOwner(Owner), Text, "", MB_OKCANCEL | MB_ICONQUESTION}) == IDOK;
}

std::string SystemText() { return pw::LastErrorText(); }

// Turns each line break into one space, with CR LF counted as a single break: "a\r\nb" becomes "a
// b", while an empty line between two texts leaves two spaces.
std::string SingleLine(const std::string& Text) {
  std::string out;
  out.reserve(Text.size());
  for (std::size_t i = 0; i < Text.size(); ++i) {
    char c = Text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
      out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

// ---- pages -------------------------------------------------------------------------------------------

TConfigPage::TConfigPage(std::string name, plat::gui::DialogTemplate t) : DialogBase(std::move(t)), FName(std::move(name)) {}

// Gives an empty text when nothing is selected, so a caller that converts the result to a number
// must check the selection first.
std::string TConfigPage::SelText(int id) {
  int sel = Sel(id);
  return sel < 0 ? std::string() : controls().itemText(id, sel);
}

QWidget* TConfigPage::createCustomControl(const plat::gui::ControlTemplate& c, QWidget* parent) {
  return CustomControl ? CustomControl(c, parent) : nullptr;
}

// ---- the form ----------------------------------------------------------------------------------------

TConfigForm::TConfigForm() : ProgramFile(plat::programFile()) {
  // The order of these calls is the order of VisiblePages, and the first visible page is the one
  // that opens.
  AddPage(std::make_unique<TConfigPage>("tabListen", ListenPageTemplate()));
  AddPage(std::make_unique<TConfigPage>("tabConnect", ConnectPageTemplate()));
  AddPage(std::make_unique<TConfigPage>("tabRS232", Rs232PageTemplate()));
  AddPage(std::make_unique<TConfigPage>("tabBuffers", BuffersPageTemplate()));
  AddPage(std::make_unique<TConfigPage>("tabNTService", NTServicePageTemplate()));
  AddPage(std::make_unique<TConfigPage>("tabAbout", AboutPageTemplate()));
  // Must be set before Open builds the pages. The grid is made at that point, before FormCreate
  // fills AboutCells, which is why FormCreate writes the cell texts into the grid again.
  About().CustomControl = [this](const plat::gui::ControlTemplate&, QWidget* parent) { return MakeGrid(*this, parent); };

  Listen().onClicked(btnListenDefaults, [this] { btnListenDefaultsClick(); });
  // cbProtocolChange has no Guard of its own, unlike the click handlers for the defaults and the
  // test, so it is wrapped here.
  Connect().onSelChange(cbProtocol, [this] { Guard([this] { cbProtocolChange(); }); });
  Connect().onClicked(btnConnectDefaults, [this] { btnConnectDefaultsClick(); });
  Connect().onClicked(btnConnectTest, [this] { btnConnectTestClick(); });
  NTService().onClicked(btnInstallService1, [this] { btnInstallService1Click(); });
  NTService().onClicked(btnInstallService2, [this] { btnInstallService2Click(); });
  NTService().onClicked(btnRemoveService, [this] { btnRemoveServiceClick(); });
  // The validators of the settings layer warn through the form's boxes.
  pw::SetWarningBox([](const std::string& Text) { ShowBox(nullptr, TBox::Warning, Text); });
}

// The socket's handlers hold a pointer to this form, so they must be gone before the form is.
TConfigForm::~TConfigForm() { ReleaseSocket(ConnectTestSocket); }

void TConfigForm::ReleaseSocket(std::shared_ptr<pw::TClientSocket>& Socket) {
  if (!Socket) return;
  // The handlers are cleared before closing, so that Close cannot call back into a form that is
  // being destroyed.
  Socket->OnConnect = nullptr;
  Socket->OnTimeOut = nullptr;
  try {
    if (Socket->Connected()) Socket->Close();
  } catch (...) {
    // Nothing is left to report to.
  }
  Socket.reset();
}

// The pages live on the heap, so the returned reference stays valid when later calls make FPages
// grow.
TConfigPage& TConfigForm::AddPage(std::unique_ptr<TConfigPage> P) {
  FPages.push_back(std::move(P));
  return *FPages.back();
}

// Finds hidden pages too; an unknown name throws instead of returning null.
TConfigPage& TConfigForm::Page(const std::string& Name) {
  for (auto& p : FPages)
    if (p->Name() == Name) return *p;
  throw pw::Exception("No page " + Name);
}

std::vector<TConfigPage*> TConfigForm::VisiblePages() const {
  std::vector<TConfigPage*> out;
  for (const auto& p : FPages)
    if (p->Visible) out.push_back(p.get());
  return out;
}

void TConfigForm::SetActivePage(TConfigPage& P) {
  FActive = &P;
  if (OnActivatePage) OnActivatePage(P);
}

void TConfigForm::ShowStandardPages(bool ListenPage, bool ConnectPage, bool Rs232Page) {
  Listen().Visible = ListenPage;
  Connect().Visible = ConnectPage;
  RS232().Visible = Rs232Page;
}

// Derives the service's file from this program's by dropping one trailing C before the extension:
// "AgentC.exe" gives "Agent.exe", in the same folder and with the extension's case kept. A name
// without that C is returned unchanged, and a name that is only "C" is not emptied.
std::string TConfigForm::ServiceProgramFile() const {
  fs::path own(ProgramFile);
  std::string name = own.filename().string();
  std::string ext;
  if (name.size() > 4 && plat::upperAscii(name.substr(name.size() - 4)) == ".EXE") {
    ext = name.substr(name.size() - 4);
    name.resize(name.size() - 4);
  }
  if (name.size() > 1 && (name.back() == 'C' || name.back() == 'c')) name.pop_back();
  return own.replace_filename(name + ext).string();
}

bool TConfigForm::Open(const std::function<QWidget*(TConfigPage&)>& surfaceFor) {
  // Hidden pages are built as well, because the code that follows reaches for controls whatever
  // the Visible flags say.
  for (auto& p : FPages) p->Build(surfaceFor ? surfaceFor(*p) : nullptr);
  Listen().controls().limitText(edtNetbiosName, 16);
  Connect().controls().limitText(edtNetbiosName2, 16);
  // A form that could not be filled (its settings file cannot be read) would show empty fields
  // and write them on OK: the program ends instead, as on its other fatal errors.
  try {
    FormCreate();
  } catch (...) {
    Terminate(pw::CurrentExceptionMessage());
  }
  if (!FTerminated && !FActive) {
    auto visible = VisiblePages();
    if (!visible.empty()) SetActivePage(*visible.front());
  }
  return !FTerminated;
}

void TConfigForm::FormCreate() {
  // Nothing below can run without these three: the class opens the file, and the names go into
  // captions and texts. Terminate only marks the form as ended, so the return is needed to stop
  // here.
  const char* missing = !IniFileClass            ? "IniFileClass"
                        : pw::Trim(ProgramName).empty() ? "ProgramName"
                        : pw::Trim(ServiceName).empty() ? "ServiceName"
                                                        : nullptr;
  if (missing) return Terminate(std::string("Fatal error! ") + missing + " has not been set.");
  ConfigVersion = pw::GetFileVersionText(ProgramFile);
  ServiceVersion = pw::GetFileVersionText(ServiceProgramFile());
  IniFile = IniFileClass(pw::SettingsFileNameFor(ProgramFile, pw::TSettingsBuild::Configuration));

  Buffers().SetSel(cbMaxCmd, IndexOf(kBufferSizes, 5, IniFile->GetMaxCommandSize()));
  Buffers().SetSel(cbMaxResult, IndexOf(kBufferSizes, 5, IniFile->GetMaxResultSize()));

  // A numbered installation gets its number in both names: with 2, "Agent" becomes "Agent2" as
  // service name and "Agent (2)" as program name. This has to precede the caption and the About
  // page, and a second run of FormCreate would append the number again.
  int n = IniFile->GetServiceNumber();
  if (n > 0) {
    ServiceName += std::to_string(n);
    ProgramName += " (" + std::to_string(n) + ")";
  }

  // ValidateSettings and SaveSettings test the same flags. A page made visible after this point
  // would be checked and saved with fields that were never loaded.
  if (Listen().Visible) LoadListen();
  if (Connect().Visible) LoadConnect();
  if (RS232().Visible) LoadRS232();

  // The form can also run without a GUI application, in which case there is no name to set.
  if (auto* app = plat::gui::Application::instance()) app->setAppName(ProgramName);
  auto visible = VisiblePages();
  if (!visible.empty()) SetActivePage(*visible.front());
  FCaption = ProgramName + " Configuration";
  if (OnCaption) OnCaption(FCaption);
  About().SetText(lblProgramName, ProgramName);

  AboutCells[0][0] = "Module";
  AboutCells[1][0] = "Version";
  AboutCells[0][1] = "NT Service";
  AboutCells[1][1] = ServiceVersion;
  AboutCells[0][2] = "Configuration";
  AboutCells[1][2] = ConfigVersion;
  // The cast gives null when the page has no table widget in this place; the texts then stay in
  // AboutCells alone.
  if (auto* grid = qobject_cast<QTableWidget*>(About().item(StringGrid1))) {
    for (int col = 0; col < 2; ++col)
      for (int row = 0; row < 3; ++row)
        if (auto* cell = grid->item(row, col)) cell->setText(plat::gui::toQt(AboutCells[col][row]));
  }

  const std::string& product = pw::ProductDisplayName;
  NTService().SetText(lblService1,
                      "Quorvel Software recommends that you use your " + product +
                          " modules in console mode until you have them configured to your liking. In console mode "
                          "you will see error messages immediately. When a module is running as a Windows NT Service, "
                          "all error messages are written to the event log.");
  NTService().SetText(lblService2,
                      "Manual Start - Use the \"Services\" Control Panel applet to manually start and stop this " +
                          product +
                          " module. You can also use the applet to modify startup options for this module.\r\n\r\n"
                          "Auto Start - This " +
                          product + " module will be automatically started whenever Windows NT is started.");
  Buffers().SetText(lblBuffers,
                    "The default buffer size of 2048 is adequate for most users. If you need to submit commands larger "
                    "than the default, then increase the Maximum Command Size. If you need to receive results larger "
                    "than the default, then increase the Maximum Result Size.\r\n\r\nIncreasing the buffer sizes will "
                    "result in additional memory requirements for each connected client. The buffer settings of the "
                    "Communications Server should be set to the largest buffer settings used by any of the agents.");
}

void TConfigForm::LoadListen() {
  Listen().SetText(edtNetbiosName, IniFile->GetNetbiosListenName());
  Listen().SetText(edtTcpPort, IniFile->GetTcpListenPort());
  Listen().SetText(edtSpxSocket, IniFile->GetSpxListenPort());
  Listen().SetText(lblListen,
                   "The settings on this page do not normally need to be changed.\r\n\r\nThese settings tell the "
                   "program how to listen for incoming connections. The only time they need to be changed is if the "
                   "default settings conflict with another network program.");
}

void TConfigForm::LoadConnect() {
  TConfigPage& c = Connect();
  // The LANA list must be filled before the alias is shown, or its LANA could not be selected.
  FillLanas(c.controls(), cbLana);
  // The page shows only the first alias, but the whole list is kept, since SaveSettings writes all
  // of it back.
  ConnectAliases = IniFile->ReadAgentAliases();
  ShowConnectAlias();
  c.SetText(lblConnect, "The settings on this page are used to connect to the " + pw::ProductDisplayName +
                            " CommunicationsServer.  The default settings should work if you have NetBIOS available "
                            "on your network.");
}

// With no alias in the file the page shows a default-constructed one; nothing is added to the list
// until StoreConnectAlias runs.
void TConfigForm::ShowConnectAlias() {
  ShowAddress(Connect().controls(), kConnectIds, ConnectAliases.empty() ? pw::TAgentAlias{} : ConnectAliases.front());
}

void TConfigForm::cbProtocolChange() { ShowProtocolPanel(Connect().controls(), kConnectIds); }

void TConfigForm::StoreConnectAlias() {
  // The fields come from a default alias, so that those the page does not edit have proper values.
  // DefaultAgentAliases must therefore return at least one entry.
  if (ConnectAliases.empty()) ConnectAliases.push_back(IniFile->DefaultAgentAliases().front());
  StoreAddress(Connect().controls(), kConnectIds, ConnectAliases.front());
}

// Every list gets a position computed from the stored value, or -1 when the value is not offered,
// so that a bad entry shows as an empty list and must be chosen anew before OK succeeds.
void TConfigForm::LoadRS232() {
  TConfigPage& r = RS232();
  int port = IniFile->GetComPort();
  r.SetSel(cbComPort, port >= 1 && port <= 4 ? port - 1 : -1);
  const int bauds[] = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
  r.SetSel(cbBaudRate, IndexOf(bauds, 10, IniFile->GetBaudRate()));
  int bits = IniFile->GetDataBits();
  // The list starts at 5 data bits, so 8 bits select position 3; SaveSettings adds the 5 back.
  r.SetSel(cbDataBits, bits >= 5 && bits <= 8 ? bits - 5 : -1);
  std::string parity = plat::upperAscii(pw::Trim(IniFile->GetParity()));
  // Only the first letter counts, and its place in "NOEMS" is the list position: " even" is
  // trimmed and raised to "EVEN", whose E gives 2. The empty text is caught first because it has
  // no first letter.
  std::size_t letter = parity.empty() ? std::string::npos : std::string("NOEMS").find(parity[0]);
  r.SetSel(cbParity, letter == std::string::npos ? -1 : static_cast<int>(letter));
  int stop = IniFile->GetStopBits();
  r.SetSel(cbStopBits, stop == 1 || stop == 2 ? stop - 1 : -1);
  r.SetSel(cbTimeOut, IndexOf(kTimeouts, 7, IniFile->GetRs232Timeout()));
}

// ---- checks and saving ---------------------------------------------------------------------------------

bool TConfigForm::Fail(TConfigPage& P, int Id, const std::string& Message) {
  // The page comes to the front before the focus moves, so that the user sees the failing field
  // while reading the warning. An empty message means the validator has already shown one. The
  // fixed false result lets callers write "return Fail(...)".
  SetActivePage(P);
  P.controls().setFocus(Id);
  if (!Message.empty()) ShowBox(Owner, TBox::Warning, Message);
  return false;
}

bool TConfigForm::ValidateConnectPage() {
  std::string message;
  int failing = AddressProblem(Connect().controls(), kConnectIds, message);
  return failing == 0 || Fail(Connect(), failing, message);
}

// Stops at the first problem, so the user gets one warning at a time. It stores nothing; a refused
// OK leaves the settings file as it was.
bool TConfigForm::ValidateSettings() {
  TConfigPage& b = Buffers();
  if (b.Sel(cbMaxCmd) < 0) return Fail(b, cbMaxCmd, "Maximum Command Size is required.");
  if (b.Sel(cbMaxResult) < 0) return Fail(b, cbMaxResult, "Maximum Result Size is required.");
  if (Listen().Visible) {
    TConfigPage& l = Listen();
    if (!pw::ValidateNetbiosName(l.Text(edtNetbiosName))) return Fail(l, edtNetbiosName);
    if (!pw::ValidateTcpPort(l.Text(edtTcpPort))) return Fail(l, edtTcpPort);
    if (!pw::ValidateSpxSocket(l.Text(edtSpxSocket))) return Fail(l, edtSpxSocket);
  }
  if (Connect().Visible && !ValidateConnectPage()) return false;
  if (RS232().Visible) {
    TConfigPage& r = RS232();
    const std::pair<int, const char*> lists[] = {
        {cbComPort, "Com Port is required."},   {cbBaudRate, "Baud Rate is required."},
        {cbDataBits, "Data Bits is required."}, {cbParity, "Parity is required."},
        {cbStopBits, "Stop Bits is required."}, {cbTimeOut, "Timeout is required."},
    };
    for (const auto& [id, message] : lists)
      if (r.Sel(id) < 0) return Fail(r, id, message);
  }
  return true;
}

// Relies on ValidateSettings having passed: an empty selection would hand StrToInt an empty text,
// and kTimeouts would be indexed with -1.
void TConfigForm::SaveSettings() {
  IniFile->SetMaxCommandSize(pw::StrToInt(Buffers().SelText(cbMaxCmd)));
  IniFile->SetMaxResultSize(pw::StrToInt(Buffers().SelText(cbMaxResult)));
  if (Listen().Visible) {
    IniFile->SetNetbiosListenName(Listen().Text(edtNetbiosName));
    IniFile->SetTcpListenPort(Listen().Text(edtTcpPort));
    IniFile->SetSpxListenPort(Listen().Text(edtSpxSocket));
  }
  if (Connect().Visible) {
    // Takes the fields into the first alias before the list is written; without it the old address
    // would be saved.
    StoreConnectAlias();
    IniFile->WriteAgentAliases(ConnectAliases);
  }
  if (RS232().Visible) {
    TConfigPage& r = RS232();
    IniFile->SetComPort(r.Sel(cbComPort) + 1);
    IniFile->SetBaudRate(pw::StrToInt(r.SelText(cbBaudRate)));
    IniFile->SetDataBits(r.Sel(cbDataBits) + 5);
    IniFile->SetParity(r.SelText(cbParity));
    IniFile->SetStopBits(r.Sel(cbStopBits) + 1);
    IniFile->SetRs232Timeout(kTimeouts[r.Sel(cbTimeOut)]);
  }
}

// ---- buttons -----------------------------------------------------------------------------------------

void TConfigForm::Guard(const std::function<void()>& Handler) {
  // Handlers are called from the event loop, which exceptions must not cross, so whatever a
  // handler throws ends as an error box and the window stays usable.
  try {
    Handler();
  } catch (const std::exception& e) {
    ShowBox(Owner, TBox::Error, e.what());
  } catch (...) {
    ShowBox(Owner, TBox::Error, "Unknown error.");
  }
}

void TConfigForm::Terminate(const std::string& Message) {
  ShowBox(Owner, TBox::Error, Message);
  // Open returns false on this flag, and RunConfigProgram then leaves with 1 without showing the
  // window.
  FTerminated = true;
  Close(1);
}

void TConfigForm::Close(int ExitCode) {
  // While a test is running its handlers are still on the stack or pending and use this form, so
  // the close is only noted. EndBusy carries it out; if several requests come in, the last exit
  // code wins.
  if (FBusy > 0) {
    FCloseWanted = true;
    FCloseCode = ExitCode;
    return;
  }
  FClosed = true;
  if (OnClose) OnClose(ExitCode);
}

// Must be called once for each ++FBusy. With two tests running, the first end lowers the count
// from 2 to 1 and a waiting close goes on waiting.
void TConfigForm::EndBusy() {
  if (--FBusy == 0 && FCloseWanted) {
    FCloseWanted = false;
    Close(FCloseCode);
  }
}

void TConfigForm::btnOKClick() {
  Guard([this] {
    // The order matters: nothing is written before all checks pass, and the window closes only at
    // the very end. If saving or preparing the service throws, Guard shows the error and the
    // window stays open.
    if (!ValidateSettings()) return;
    SaveSettings();
    PrepareInstalledService();
    ShowBox(Owner, TBox::Information,
            "Your changes will take effect the next time you \r\nstart the " + ProgramName + ".");
    Close(0);
  });
}

void TConfigForm::btnCancelClick() { Close(0); }

void TConfigForm::btnListenDefaultsClick() {
  // Changes the fields only; the defaults reach the settings file when OK saves them.
  Guard([this] {
    Listen().SetText(edtNetbiosName, IniFile->NetbiosListenNameDefault());
    Listen().SetText(edtTcpPort, IniFile->TcpListenPortDefault());
    Listen().SetText(edtSpxSocket, IniFile->SpxListenPortDefault());
  });
}

void TConfigForm::btnConnectDefaultsClick() {
  Guard([this] {
    // Replaces the whole list, not just the alias on the page, and OK then writes these defaults
    // in place of all earlier ones.
    ConnectAliases = IniFile->DefaultAgentAliases();
    ShowConnectAlias();
  });
}

// Waits up to Ms while messages are still handled, and returns true as soon as Done holds. Without
// a Done it waits out the full time and returns false. Outside the UI thread, or without a UI, it
// runs the plain message loop itself.
bool TConfigForm::Pump(int Ms, const std::function<bool()>& Done) {
  if (plat::gui::hasUi() && plat::gui::isUiThread())
    return plat::gui::waitPumping(Done ? Done : [] { return false; }, std::chrono::milliseconds(Ms));
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(Ms);
  for (;;) {
    // Asked before the time is looked at, so a condition already met counts even with an Ms of 0.
    if (Done && Done()) return true;
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return false;
    // At most 10 ms are passed at a time, so that Done is asked again soon: with 25 ms left the
    // call gets 10.
    plat::MessageLoop::current().processPending(static_cast<int>(std::min<long long>(left, 10)));
  }
}

void TConfigForm::StartLineTest(std::shared_ptr<pw::TClientSocket>& Socket, int TimeOutSeconds,
                                const pw::TAgentAlias& Alias, TLineTest Test) {
  // The socket handlers can run after this function has returned, so they share the test's
  // callbacks instead of referring to the parameter.
  auto state = std::make_shared<TLineTest>(std::move(Test));
  auto cursor = std::make_shared<plat::gui::WaitCursor>();
  // Counted before the line is opened, so that a close during the attempt waits for finish.
  ++FBusy;
  // Runs once, however the attempt ends.
  auto finish = [this, state, cursor](pw::TSockCtrl*) {
    // Finished doubles as the "still running" mark. It is emptied before it is called, so a second
    // end, even one arriving while Finished runs, returns here and EndBusy is reached only once.
    if (!state->Finished) return;
    auto finished = std::move(state->Finished);
    state->Finished = nullptr;
    // Guarded so that EndBusy follows even when the callback throws; otherwise the form could
    // never close.
    Guard(finished);
    EndBusy();
  };
  if (!Socket) {
    Socket = std::make_shared<pw::TClientSocket>();
    Socket->SetProtocol("tcp");
  }
  Socket->SetTimeOut(TimeOutSeconds);
  pw::TClientSocket* ctrl = Socket.get();
  // The handlers stay on the control until the next test replaces them; only the first end counts.
  ctrl->OnConnect = [this, state, finish](pw::TSockCtrl* Sender, pw::TSocketBase* S) {
    if (!state->Finished) return;
    // Messages are pumped below, and the owner may drop its reference to the socket meanwhile;
    // this one keeps it alive until the handler is done.
    auto keep = Sender->shared_from_this();
    Guard([&] {
      auto* line = dynamic_cast<pw::TLineSocket*>(S);
      if (!S->Connected() || !line) {
        state->Failed();
        // Leaves only the guarded block; finish below still runs, as it does after an exception.
        return;
      }
      // Set before the pause, so that a line arriving ahead of the request is not missed.
      line->OnLine = [state](pw::TLineSocketBase*, const std::string& Line, bool) { state->OnLine(Line); };
      Pump(state->PauseMs);
      line->WriteLine(state->Request);
      line->Flush();
      // Waits at most TestRounds times TestRoundMs, for instance 5 seconds for 5 rounds of 1000
      // ms, and less once Done holds.
      for (int round = 0; round < TestRounds && !state->Done(); ++round) Pump(TestRoundMs, state->Done);
      // Detached before the result is reported, so that a late line cannot change the outcome
      // while a box is open.
      line->OnLine = nullptr;
      state->Answered(state->Done());
      auto* client = static_cast<pw::TClientSocket*>(Sender);
      if (client->Connected()) client->Close();
    });
    finish(Sender);
  };
  ctrl->OnTimeOut = [state, finish](pw::TSockCtrl* Sender, pw::TSocketBase*) {
    if (!state->Finished) return;
    auto keep = Sender->shared_from_this();
    auto* client = static_cast<pw::TClientSocket*>(Sender);
    // The line is closed before Failed shows its box, so it does not stay open until the user
    // answers.
    if (client->Connected()) client->Close();
    state->Failed();
    finish(Sender);
  };
  try {
    pw::Open(Alias, *ctrl);
  } catch (const std::exception&) {
    // When Open throws, the attempt is ended here instead of by an event; without this, FBusy
    // would stay raised and the buttons disabled.
    state->Failed();
    if (ctrl->Connected()) ctrl->Close();
    finish(ctrl);
  }
}

// The connection test: the connect settings reach a communications server when it answers the
// request to open an agent alias that exists nowhere with "99 101 Invalid agent alias".
void TConfigForm::btnConnectTestClick() {
  Guard([this] {
    // The flag is needed besides the disabled buttons, because messages go on being handled during
    // a test and a second start would replace the handlers of the first. The page is checked
    // first, so a bad address never leaves the buttons disabled.
    if (FTestRunning || !ValidateConnectPage()) return;
    TConfigPage& c = Connect();
    c.controls().enable(btnConnectDefaults, false);
    c.controls().enable(btnConnectTest, false);
    // Cleared for each test, or the reply to an earlier one would count as success at once.
    TestReplyReceived = false;
    // Updates the list in memory only: the test uses what is on the page, and Cancel still leaves
    // the file unchanged. It also makes sure that the front() used below exists.
    StoreConnectAlias();
    FTestRunning = true;
    TLineTest test;
    test.Request = "99.OpenAgent XiXiX";
    test.PauseMs = TestPauseMs;
    test.OnLine = [this](const std::string& Line) {
      // The whole line must match; other lines are ignored and the waiting goes on.
      if (Line == "99 101 Invalid agent alias") TestReplyReceived = true;
    };
    test.Done = [this] { return TestReplyReceived; };
    test.Answered = [this](bool Received) {
      if (Received) {
        ShowBox(Owner, TBox::Information, "You have successfully connected to\r\nthe Pelliwen CommunicationsServer.");
      } else {
        ShowBox(Owner, TBox::Warning,
                "You have successfully connected to the network\r\naddress specified, but it does not appear to "
                "be\r\nthe Pelliwen CommunicationsServer.");
      }
    };
    test.Failed = [this] { ShowBox(Owner, TBox::Warning, kCouldNotConnect); };
    // Undoes what the start did, for success, failure and timeout alike, since each of them ends
    // in finish.
    test.Finished = [this] {
      FTestRunning = false;
      Connect().controls().enable(btnConnectDefaults, true);
      Connect().controls().enable(btnConnectTest, true);
    };
    StartLineTest(ConnectTestSocket, 0, ConnectAliases.front(), std::move(test));
  });
}

}  // namespace cfg
