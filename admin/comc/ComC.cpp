/*
 * Builds the two pages and the alias dialog that this program adds to the base configuration form,
 * and moves their values between the controls and the settings file. The constructor adds the
 * pages and hooks the handlers before the controls are built. Opening the form fills the alias
 * list and the reconnect choice, edits change only the list in memory, and saving writes both
 * back. The agent test works through callbacks handed to the base form; they share
 * ReceivedAgentName, which counts as the answer once it is filled.
 */
#include "ComC.h"

#include "plat/gui/win.h"
#include "pw/KvErrors.h"
#include "pw/KvFunc.h"
#include "pw/KvProgramIni.h"
#include "pw/Protocol.h"
#include "pw/Strings.h"

using namespace plat::gui;
using namespace cfg;

namespace {

// The panels stand in the order of the protocol items in AgentDialog. Each lists its labels too,
// because the panels overlap and a hidden protocol must take its captions with it.
const TAddressIds kAgentIds{idCbProtocol,
                            idEdtNetbiosName,
                            idCbLana,
                            idEdtTcpAddress,
                            idEdtTcpPort,
                            idEdtSpxNetwork,
                            idEdtSpxNode,
                            idEdtSpxSocket,
                            {{idLblNetbiosName, idEdtNetbiosName, idLblLana, idCbLana},
                             {idLblTcpAddress, idEdtTcpAddress, idLblTcpPort, idEdtTcpPort},
                             {idLblSpxNetwork, idEdtSpxNetwork, idLblSpxNode, idEdtSpxNode, idLblSpxSocket, idEdtSpxSocket}}};

struct TReconnectItem {
  const char* Text;
  int Minutes;
};
// The index of a row is also the index of its item in the combo box, so 5 minutes is item 3 both
// ways.
const TReconnectItem kReconnect[] = {
    {"Don't save agents", 0}, {"1 minute", 1},    {"2 minutes", 2},  {"5 minutes", 5},
    {"10 minutes", 10},       {"15 minutes", 15}, {"30 minutes", 30}, {"45 minutes", 45},
    {"1 hour", 60},           {"2 hours", 120},   {"4 hours", 240},  {"8 hours", 480},
};

ControlTemplate Label(const std::string& Text, int X, int Y, int Cx, int Id = -1, std::string Name = {}) {
  return {Id, ControlKind::Static, Text, X, Y, Cx, 8, 0, {}, std::move(Name)};
}
ControlTemplate Edit(int Id, std::string Name, int X, int Y, int Cx) {
  return {Id, ControlKind::Edit, "", X, Y, Cx, 12, kAutoHScroll, {}, std::move(Name)};
}

DialogTemplate AgentsPage() {
  return AliasPageTemplate({"Agents", "tabAgents", "Agent", "Age&nt Aliases:", "&Test", true});
}

DialogTemplate ReconnectPage() {
  std::vector<std::string> items;
  for (const auto& r : kReconnect) items.push_back(r.Text);
  return {"Reconnect",
          276,
          176,
          {
              {lblReconnect, ControlKind::Static, "", 10, 10, 256, 48, 0, {}, "lblReconnect"},
              Label("Save agents for:", 10, 70, 70),
              {cbReconnect, ControlKind::ComboBox, "", 85, 68, 90, 120, kDropDownList | kVScroll, items, "cbReconnect"},
          },
          "tabReconnect"};
}

// The fields of the three protocols share the same rows, at 46, 64 and 82, and are told apart only
// by which panel shows. TAliasDialog adds the description, OK and Cancel.
DialogTemplate AgentDialog() {
  return {"Agent Alias",
          220,
          196,
          {
              Label("&Alias Name:", 8, 10, 70),
              Edit(idEdtName, "edtName", 80, 8, 130),
              Label("&Protocol:", 8, 28, 70),
              {idCbProtocol, ControlKind::ComboBox, "", 80, 26, 80, 60, kDropDownList, {"NetBIOS", "TCP/IP", "SPX/IPX"},
               "cbProtocol"},
              Label("NetBIOS &Name:", 8, 48, 70, idLblNetbiosName, "lblNetbiosName"),
              Edit(idEdtNetbiosName, "edtNetbiosName", 80, 46, 130),
              Label("NetBIOS &Lana:", 8, 66, 70, idLblLana, "lblLana"),
              {idCbLana, ControlKind::ComboBox, "", 80, 64, 80, 60, kDropDownList, {}, "cbLana"},
              Label("TCP/IP Addres&s:", 8, 48, 70, idLblTcpAddress, "lblTcpAddress"),
              Edit(idEdtTcpAddress, "edtTcpAddress", 80, 46, 130),
              Label("TCP/IP Por&t:", 8, 66, 70, idLblTcpPort, "lblTcpPort"),
              Edit(idEdtTcpPort, "edtTcpPort", 80, 64, 60),
              Label("SPX/IPX &Network:", 8, 48, 70, idLblSpxNetwork, "lblSpxNetwork"),
              Edit(idEdtSpxNetwork, "edtSpxNetwork", 80, 46, 130),
              Label("SPX/IPX N&ode:", 8, 66, 70, idLblSpxNode, "lblSpxNode"),
              Edit(idEdtSpxNode, "edtSpxNode", 80, 64, 130),
              Label("SPX/IPX &Socket:", 8, 84, 70, idLblSpxSocket, "lblSpxSocket"),
              Edit(idEdtSpxSocket, "edtSpxSocket", 80, 82, 60),
          },
          "AgentForm"};
}

// ---- the Agent Alias dialog -------------------------------------------------------------------------

class TAgentForm : public TAliasDialog<pw::TAgentAlias> {
 public:
  // The lowest field ends at 82 + 12 = 94, so the description's label at 104 clears it.
  explicit TAgentForm(QWidget* Owner) : TAliasDialog(AgentDialog(), {idEdtName, idMemo1, 70, 104, 174}, Owner) {
    onSelChange(idCbProtocol, [this] { cbProtocolChange(); });
  }

 private:
  void ShowAlias(const pw::TAgentAlias& a) override {
    Controls& c = controls();
    // The limit holds for typing; a longer name from the file still shows whole and is refused on
    // OK.
    c.limitText(idEdtNetbiosName, 16);
    // ShowAddress expects the LANA list to be filled already.
    FillLanas(c, idCbLana);
    ShowAddress(c, kAgentIds, a);
  }

  void cbProtocolChange() { ShowProtocolPanel(controls(), kAgentIds); }

  bool TakeAlias(pw::TAgentAlias& a) override {
    Controls& c = controls();
    std::string message;
    // Checking before storing leaves the alias untouched on failure. An empty message means a
    // validator has shown its own box, and Fail then only sets the focus.
    if (int failing = AddressProblem(c, kAgentIds, message); failing != 0) return Fail(failing, message);
    // The fields of the protocols not chosen are kept as well.
    StoreAddress(c, kAgentIds, a);
    return true;
  }
};

}  // namespace

// ---- the form ----------------------------------------------------------------------------------------

TConfigComForm::TConfigComForm()
    : TConfigFormOf("CommunicationsServer", "ComServer"),
      FAgents(AddPage(std::make_unique<TConfigPage>("tabAgents", AgentsPage())), kAliasPageIds) {
  // FAgents keeps a reference to the Agents page, so that page is added earlier, in the
  // initializer list; Reconnect follows it in the tabs.
  AddPage(std::make_unique<TConfigPage>("tabReconnect", ReconnectPage()));
  FAgents.Hook<TAgentForm>(*this, [] { return pw::LocalAgentAlias(); }, [this] { TestAgent(); });
  Agents().onClicked(btnAgentDefaults, [this] { Guard([this] { DefaultAgents(); }); });
}

// The test's callbacks capture this form, so the socket goes before the members they use.
TConfigComForm::~TConfigComForm() { ReleaseSocket(ClientSocket1); }

void TConfigComForm::LoadOwnSettings(pw::TPelliwenComIniFile& Ini) {
  FAgents.Load(Ini.ReadAgentAliases());
  int minutes = Ini.GetReconnectTimeout();
  // A time without a row of its own falls back to item 0: 3 minutes matches nothing, shows as
  // "Don't save agents" and is written as 0 on OK, while 45 finds item 7.
  int item = 0;
  for (int i = 0; i < static_cast<int>(std::size(kReconnect)); ++i)
    if (kReconnect[i].Minutes == minutes) item = i;
  Reconnect().SetSel(cbReconnect, item);
  Agents().SetText(lblAgentTab, "An agent alias tells the CommunicationsServer how to reach an agent.  The default "
                                "settings should work if you have NetBIOS available on your network.");
  Reconnect().SetText(lblReconnect, "When a client closes or loses its connection to the " + pw::ProductDisplayName +
                                        " CommunicationsServer, any open agents will be saved for the amount of time "
                                        "entered here. Once the client connects again, the RestoreAgents command can "
                                        "be used to reconnect to its open agents.");
}

void TConfigComForm::SaveOwnSettings(pw::TPelliwenComIniFile& Ini) {
  int item = Reconnect().Sel(cbReconnect);
  // Without a selection the time in the file is left as it is.
  if (item >= 0) Ini.SetReconnectTimeout(kReconnect[item].Minutes);
  Ini.WriteAgentAliases(FAgents.Records());
}

void TConfigComForm::DefaultAgents() {
  if (!Confirm(Owner, "Replace all existing aliases with the default list?")) return;
  // Load also selects the first alias and turns Remove, Edit and Test back on if the list was
  // empty.
  FAgents.Load(IniFile->DefaultAgentAliases());
}

// Enabling ignores whether the list has entries, so UpdateButtons has to run afterwards, not
// before.
void TConfigComForm::EnableAgentButtons(bool Enabled) {
  for (int id : {btnAdd, btnRemove, btnEdit, btnTest, btnAgentDefaults}) Agents().controls().enable(id, Enabled);
}

// Asks the agent of the selected alias for its name.
void TConfigComForm::TestAgent() {
  pw::TAgentAlias* selected = FAgents.Selected();
  if (!selected || Busy()) return;
  EnableAgentButtons(false);
  // A name left from an earlier test would make Done true at once.
  ReceivedAgentName.clear();
  TLineTest test;
  test.Request = "00.Name";
  test.OnLine = [this](const std::string& Line) {
    // Other lines are ignored. Only the six characters of the prefix go, so "00 000 Pelliwen
    // EchoAgent" leaves the name with its leading blank.
    if (Line.compare(0, 6, "00 000") == 0) ReceivedAgentName = pw::ReplaceFirst("00 000", Line, "");
  };
  test.Done = [this] { return !ReceivedAgentName.empty(); };
  // Runs only after a connection. Received is false when no name came within the rounds, by
  // default 20 of 100 ms, or 2 seconds.
  test.Answered = [this](bool Received) {
    if (Received) {
      ShowBox(Owner, TBox::Information, "You have successfully connected to the\r\n" + ReceivedAgentName);
    } else {
      ShowBox(Owner, TBox::Warning,
              "You have successfully connected to the network\r\naddress specified in the selected agent "
              "alias,\r\nbut it does not appear to be a Pelliwen Agent");
    }
  };
  test.Failed = [this] {
    ShowBox(Owner, TBox::Warning,
            "Could not connect to the selected agent alias.\r\n\r\nPlease make sure the selected agent is running, "
            "and that\r\nits listen settings match the settings in your agent alias.");
  };
  test.Finished = [this] {
    EnableAgentButtons(true);
    FAgents.UpdateButtons();
  };
  // The connection attempt gets a timeout of 20 seconds.
  StartLineTest(ClientSocket1, 20, *selected, std::move(test));
}
