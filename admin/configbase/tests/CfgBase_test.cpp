// The base configuration form without a display: loading and saving every key, the order of its
// checks, the service number, the fatal checks of FormCreate and the Defaults buttons. The
// Connect and RS232 pages, hidden in every program, are shown by a form of the tests' own.
#include <gtest/gtest.h>

#include "cfgtest/fixture.h"
#include "pw/KvErrors.h"
#include "pw/KvProgramIni.h"

namespace {

using namespace cfg;
using namespace plat::gui::win;

// Every page shown, over the file agent's settings class (it has a service number case of its own).
class TAllPagesForm : public TConfigForm {
 public:
  // FormCreate reads these fields, so a test that changes one must do it before Open.
  bool ShowConnect = true;
  bool ShowRs232 = true;
  TIniFileClass Class = IniFileClassOf<pw::TPelliwenFileIniFile>();
  std::string Program = pw::ProductDisplayName + " FileAgent";
  std::string Service = pw::ProductNamePrefix + "FileAgent";

 protected:
  // The values are handed over before the base FormCreate runs, since that is where an unset one
  // ends the program.
  void FormCreate() override {
    IniFileClass = Class;
    ProgramName = Program;
    ServiceName = Service;
    ShowStandardPages(true, ShowConnect, ShowRs232);
    TConfigForm::FormCreate();
  }
};

class BaseForm : public cfgtest::ConfigFixture {};

// A complete and valid file. Tests that expect nothing to be written compare the file with this
// text byte for byte, and the alias COMSRV has its own section, whose values fill the Connect
// page.
const char kFullFile[] =
    "[Listen]\nNetbiosListenName=MyName\nTcpListenPort=4000\nSpxListenPort=4001\n"
    "[Buffers]\nMaxCommandSize=8192\nMaxResultSize=32768\n"
    "[RS232]\nComPort=3\nBaudRate=19200\nDataBits=7\nParity=even\nStopBits=2\nTimeout=60\n"
    "[Agent Aliases]\nCOMSRV=The server\n"
    "[COMSRV]\nProtocol=TCP/IP\nNetbiosName=PelliwenComSrv\nNetbiosLana=0\nTcpAddress=127.0.0.1\nTcpPort=25250\n"
    "SpxNetwork=00000000\nSpxNode=000000000000\nSpxSocket=25250\n";

TEST_F(BaseForm, LoadsEveryKeyIntoItsControl) {
  write("PwFile.INI", kFullFile);
  auto form = open<TAllPagesForm>("PwFileC");
  ASSERT_FALSE(form->Terminated());
  EXPECT_EQ(form->Listen().Text(edtNetbiosName), "MyName");
  EXPECT_EQ(form->Listen().Text(edtTcpPort), "4000");
  EXPECT_EQ(form->Listen().Text(edtSpxSocket), "4001");
  // The selections are positions counted from 0. Entry 0 of the command list is 2048, as the
  // saving test below shows, and 8192 stands at entry 2.
  EXPECT_EQ(form->Buffers().Sel(cbMaxCmd), 2);
  EXPECT_EQ(form->Buffers().Sel(cbMaxResult), 4);
  TConfigPage& r = form->RS232();
  EXPECT_EQ(r.SelText(cbComPort), "COM3");
  EXPECT_EQ(r.SelText(cbBaudRate), "19200");
  EXPECT_EQ(r.SelText(cbDataBits), "7");
  EXPECT_EQ(r.SelText(cbParity), "Even");
  EXPECT_EQ(r.SelText(cbStopBits), "2");
  // The file holds seconds and the list shows a text, so 60 is found as "1 minute".
  EXPECT_EQ(r.SelText(cbTimeOut), "1 minute");
  TConfigPage& c = form->Connect();
  // The protocol list has NetBIOS at 0, TCP/IP at 1 and SPX/IPX at 2.
  EXPECT_EQ(c.Sel(cbProtocol), 1);
  EXPECT_EQ(c.Text(edtTcpAddress), "127.0.0.1");
  EXPECT_EQ(c.Text(edtTcpPort2), "25250");
  EXPECT_EQ(c.Text(edtNetbiosName2), "PelliwenComSrv");
  // Only the TCP/IP panel shows.
  EXPECT_TRUE(c.Shown(edtTcpAddress));
  EXPECT_FALSE(c.Shown(edtNetbiosName2));
  EXPECT_FALSE(c.Shown(edtSpxNetwork));
  // The first visible page is active, and the texts of the form are set.
  EXPECT_EQ(form->ActivePage(), &form->Listen());
  EXPECT_EQ(form->Caption(), "Pelliwen FileAgent Configuration");
  EXPECT_EQ(form->About().Text(lblProgramName), "Pelliwen FileAgent");
  // The first index is the column and the second the row: column 0 holds the labels and column 1
  // the versions, so [1][2] is the version beside "Configuration".
  EXPECT_EQ(form->AboutCells[0][0], "Module");
  EXPECT_EQ(form->AboutCells[0][2], "Configuration");
  // Neither program exists here: no version record.
  EXPECT_EQ(form->AboutCells[1][1], "0.0.0.0");
  EXPECT_EQ(form->AboutCells[1][2], "0.0.0.0");
  EXPECT_NE(form->Listen().Text(lblListen).find("do not normally need to be changed"), std::string::npos);
  EXPECT_NE(form->NTService().Text(lblService2).find("Pelliwen module will be automatically started"),
            std::string::npos);
  EXPECT_TRUE(boxes().empty());
}

// A value is matched to an entry and not rounded to a near one: 9601 selects nothing although 9600
// is close. The selection is then -1, which the checks on OK report as a missing value.
TEST_F(BaseForm, ValuesWithoutAnEntryLeaveTheirListWithoutSelection) {
  struct Case {
    const char* section;
    const char* key;
    const char* value;
    int page;  // 0 Buffers, 1 RS232
    int id;
    int sel;
  };
  // Two rows differ from the others in kind. A result size of "x", which is no number, selects
  // entry 0 instead of nothing, and the parity " space" finds entry 4 in spite of its leading
  // blank and small letter.
  const Case cases[] = {
      {"Buffers", "MaxCommandSize", "3000", 0, cbMaxCmd, -1}, {"Buffers", "MaxResultSize", "x", 0, cbMaxResult, 0},
      {"RS232", "Parity", "X", 1, cbParity, -1},              {"RS232", "Parity", "", 1, cbParity, -1},
      {"RS232", "Parity", " space", 1, cbParity, 4},          {"RS232", "ComPort", "5", 1, cbComPort, -1},
      {"RS232", "BaudRate", "9601", 1, cbBaudRate, -1},       {"RS232", "DataBits", "4", 1, cbDataBits, -1},
      {"RS232", "StopBits", "3", 1, cbStopBits, -1},          {"RS232", "Timeout", "120", 1, cbTimeOut, 6},
      {"RS232", "Timeout", "20", 1, cbTimeOut, -1},
  };
  for (const Case& k : cases) {
    // The file is replaced for each case and holds a single key, so no value of an earlier case
    // can carry over.
    write("PwFile.INI", std::string("[") + k.section + "]\n" + k.key + "=" + k.value + "\n");
    auto form = open<TAllPagesForm>("PwFileC");
    TConfigPage& p = k.page == 0 ? form->Buffers() : form->RS232();
    EXPECT_EQ(p.Sel(k.id), k.sel) << k.key << "=" << k.value;
  }
}

// The same file goes through both buttons: first a form with edits on four pages is cancelled,
// then a second form starts from the unchanged file and is saved.
TEST_F(BaseForm, OkWritesEveryKeyAndCancelWritesNothing) {
  write("PwFile.INI", kFullFile);
  {
    auto form = open<TAllPagesForm>("PwFileC");
    form->Listen().type(edtTcpPort, "4100");
    form->Buffers().choose(cbMaxCmd, 0);
    form->RS232().choose(cbParity, 3);
    form->Connect().type(edtTcpPort2, " 25300 ");
    form->btnCancelClick();
    EXPECT_TRUE(form->Closed());
  }
  // Compared as text, so even a rewrite with equal values but another layout would show.
  EXPECT_EQ(read("PwFile.INI"), kFullFile);

  auto form = open<TAllPagesForm>("PwFileC");
  form->Listen().type(edtNetbiosName, "Other");
  form->Listen().type(edtTcpPort, "4100");
  form->Listen().type(edtSpxSocket, "4101");
  form->Buffers().choose(cbMaxCmd, 0);
  form->Buffers().choose(cbMaxResult, 1);
  TConfigPage& r = form->RS232();
  r.choose(cbComPort, 0);
  r.choose(cbBaudRate, 9);
  r.choose(cbDataBits, 0);
  r.choose(cbParity, 3);
  r.choose(cbStopBits, 0);
  r.choose(cbTimeOut, 0);
  // The blanks around the number are typed on purpose; the alias read back below holds "25300"
  // without them.
  form->Connect().type(edtTcpPort2, " 25300 ");
  form->btnOKClick();
  // Exactly one box is expected, the notice about the next start; a failed check would have put
  // its own message here.
  EXPECT_EQ(boxes(), std::vector<std::string>{
                         "Your changes will take effect the next time you \r\nstart the Pelliwen FileAgent."});
  EXPECT_TRUE(form->Closed());
  // Read back through the settings class, which shows that the list positions were turned into
  // values: baud rate entry 9 became 115200, and timeout entry 0 became 5 seconds.
  pw::TPelliwenFileIniFile ini(file("PwFile.INI"));
  EXPECT_EQ(ini.GetNetbiosListenName(), "Other");
  EXPECT_EQ(ini.GetTcpListenPort(), "4100");
  EXPECT_EQ(ini.GetSpxListenPort(), "4101");
  EXPECT_EQ(ini.GetMaxCommandSize(), 2048);
  EXPECT_EQ(ini.GetMaxResultSize(), 4096);
  EXPECT_EQ(ini.GetComPort(), 1);
  EXPECT_EQ(ini.GetBaudRate(), 115200);
  EXPECT_EQ(ini.GetDataBits(), 5);
  EXPECT_EQ(ini.GetParity(), "Mark");
  EXPECT_EQ(ini.GetStopBits(), 1);
  EXPECT_EQ(ini.GetRs232Timeout(), 5);
  auto aliases = ini.ReadAgentAliases();
  // Still one alias: saving the Connect page changed the existing COMSRV and did not add a second.
  ASSERT_EQ(aliases.size(), 1u);
  EXPECT_EQ(aliases[0].Name, "COMSRV");
  EXPECT_EQ(aliases[0].TcpPort, "25300");
  EXPECT_EQ(aliases[0].Protocol, pw::ProtocolTcpIp);
}

// Each case takes a form loaded from a valid file and spoils one control, so the message, the page
// and the focus can come from that control alone.
TEST_F(BaseForm, ChecksStopAtTheFirstFailureOnItsPageAndWriteNothing) {
  struct Case {
    const char* what;
    // Applied to the opened form; a selection of -1 stands for a list in which nothing is chosen.
    std::function<void(TAllPagesForm&)> spoil;
    const char* page;
    int focus;
    const char* message;
  };
  // The numbers lie just outside their ranges: 65536 is one above the highest TCP port, and 0 is
  // one below the lowest SPX socket. The address "1.2.3" has three parts instead of four, and the
  // node "12" has two digits instead of twelve.
  const std::vector<Case> cases = {
      {"command size", [](TAllPagesForm& f) { f.Buffers().SetSel(cbMaxCmd, -1); }, "tabBuffers", cbMaxCmd,
       "Maximum Command Size is required."},
      {"result size", [](TAllPagesForm& f) { f.Buffers().SetSel(cbMaxResult, -1); }, "tabBuffers", cbMaxResult,
       "Maximum Result Size is required."},
      {"netbios name", [](TAllPagesForm& f) { f.Listen().type(edtNetbiosName, " "); }, "tabListen", edtNetbiosName,
       "A one to sixteen character NetBIOS name is required."},
      {"tcp port", [](TAllPagesForm& f) { f.Listen().type(edtTcpPort, "65536"); }, "tabListen", edtTcpPort,
       "TCP/IP Port must be a number between 1 and 65535."},
      {"spx socket", [](TAllPagesForm& f) { f.Listen().type(edtSpxSocket, "0"); }, "tabListen", edtSpxSocket,
       "SPX/IPX Socket must be a number between 1 and 32767."},
      {"protocol", [](TAllPagesForm& f) { f.Connect().SetSel(cbProtocol, -1); }, "tabConnect", cbProtocol,
       "Protocol is required."},
      {"tcp address", [](TAllPagesForm& f) { f.Connect().type(edtTcpAddress, "1.2.3"); }, "tabConnect", edtTcpAddress,
       "Invalid TCP/IP address format.  Example: 22.255.73.0"},
      {"lana",
       [](TAllPagesForm& f) {
         // The file selects TCP/IP, so the case first switches to the protocol that the spoiled
         // field belongs to; the SPX/IPX case below does the same.
         f.Connect().choose(cbProtocol, 0);
         f.Connect().SetSel(cbLana, -1);
       },
       "tabConnect", cbLana, "NetBIOS Lana is required."},
      {"spx node",
       [](TAllPagesForm& f) {
         f.Connect().choose(cbProtocol, 2);
         f.Connect().type(edtSpxNode, "12");
       },
       "tabConnect", edtSpxNode, "SPX/IPX node address must be an 12 digit hexadecimal number."},
      {"com port", [](TAllPagesForm& f) { f.RS232().SetSel(cbComPort, -1); }, "tabRS232", cbComPort,
       "Com Port is required."},
      {"timeout", [](TAllPagesForm& f) { f.RS232().SetSel(cbTimeOut, -1); }, "tabRS232", cbTimeOut,
       "Timeout is required."},
  };
  write("PwFile.INI", kFullFile);
  for (const Case& k : cases) {
    auto form = open<TAllPagesForm>("PwFileC");
    // Discards what earlier cases left, so that the comparison below sees the boxes of this OK
    // only.
    boxes();
    k.spoil(*form);
    // About is none of the expected pages, so the page found active afterwards must have been
    // brought up by the failed check.
    form->SetActivePage(form->About());
    form->btnOKClick();
    EXPECT_EQ(boxes(), std::vector<std::string>{k.message}) << k.what;
    EXPECT_EQ(lastIcon(), MB_ICONWARNING) << k.what;
    ASSERT_TRUE(form->ActivePage()) << k.what;
    EXPECT_EQ(form->ActivePage()->Name(), k.page) << k.what;
    EXPECT_EQ(form->ActivePage()->Focus(), k.focus) << k.what;
    EXPECT_FALSE(form->Closed()) << k.what;
    EXPECT_EQ(read("PwFile.INI"), kFullFile) << k.what;
  }
}

// With both pages hidden, OK must leave the odd ComPort as it is and must not create an alias,
// although the form still has those pages.
TEST_F(BaseForm, HiddenPagesAreNeitherCheckedNorWritten) {
  write("PwFile.INI", "[RS232]\nComPort=9\n");
  // The form is made by hand because the fixture's open() calls Open at once, and the flags must
  // be changed before that.
  auto form = std::make_unique<TAllPagesForm>();
  form->ShowConnect = false;
  form->ShowRs232 = false;
  form->ProgramFile = file("PwFileC").string();
  form->Open();
  // Four of the six standard pages remain: Listen, Buffers, NTService and About.
  EXPECT_EQ(form->VisiblePages().size(), 4u);
  form->btnOKClick();
  EXPECT_TRUE(form->Closed());
  pw::TPelliwenFileIniFile ini(file("PwFile.INI"));
  EXPECT_EQ(ini.ReadString("RS232", "ComPort", ""), "9");
  EXPECT_TRUE(ini.ReadSection("Agent Aliases").empty());
  EXPECT_EQ(ini.GetTcpListenPort(), "25254");
}

// A number above zero is appended to the service name and put in brackets in the caption: 2 gives
// PelliwenFileAgent2 and "(2)". Both 0 and -1 stand for the service without a number.
TEST_F(BaseForm, TheServiceNumberNamesServiceAndWindow) {
  struct Case {
    const char* number;
    const char* service;
    const char* caption;
  };
  const Case cases[] = {
      {"0", "PelliwenFileAgent", "Pelliwen FileAgent Configuration"},
      {"2", "PelliwenFileAgent2", "Pelliwen FileAgent (2) Configuration"},
      {"-1", "PelliwenFileAgent", "Pelliwen FileAgent Configuration"},
  };
  for (const Case& k : cases) {
    write("PwFile.INI", std::string("[NT Services]\nServiceNumber=") + k.number + "\n");
    auto form = open<TAllPagesForm>("PwFileC");
    EXPECT_EQ(form->ServiceName, k.service);
    EXPECT_EQ(form->Caption(), k.caption);
    EXPECT_EQ(form->About().Text(lblProgramName) + " Configuration", k.caption);
  }
}

// Each case clears one of the three fields a program has to supply. A program name of blanks alone
// counts as unset too.
TEST_F(BaseForm, AFieldTheProgramLeftUnsetEndsIt) {
  struct Case {
    std::function<void(TAllPagesForm&)> unset;
    const char* message;
  };
  const Case cases[] = {
      {[](TAllPagesForm& f) { f.Class = nullptr; }, "Fatal error! IniFileClass has not been set."},
      {[](TAllPagesForm& f) { f.Program = "  "; }, "Fatal error! ProgramName has not been set."},
      {[](TAllPagesForm& f) { f.Service = ""; }, "Fatal error! ServiceName has not been set."},
  };
  for (const Case& k : cases) {
    TAllPagesForm form;
    k.unset(form);
    form.ProgramFile = file("PwFileC").string();
    // Starts at a value that is neither success nor the expected 1, so a close that never came
    // would be noticed.
    int exitCode = -1;
    // Set before Open, because the form closes itself with code 1 while it is still opening.
    form.OnClose = [&](int code) { exitCode = code; };
    EXPECT_FALSE(form.Open());
    EXPECT_EQ(boxes(), std::vector<std::string>{k.message});
    EXPECT_EQ(lastIcon(), MB_ICONERROR);
    EXPECT_EQ(exitCode, 1);
  }
  // The fatal checks end the form before a settings file comes into being.
  EXPECT_EQ(read("PwFile.INI"), "<none>");
}

// The buttons change the controls only; the last comparison shows that the file keeps its old
// values as long as OK is not pressed.
TEST_F(BaseForm, DefaultsButtonsFillInWithoutWriting) {
  write("PwFile.INI", kFullFile);
  auto form = open<TAllPagesForm>("PwFileC");
  form->Listen().click(btnListenDefaults);
  EXPECT_EQ(form->Listen().Text(edtNetbiosName), "PelliwenFile");
  EXPECT_EQ(form->Listen().Text(edtTcpPort), "25254");
  EXPECT_EQ(form->Listen().Text(edtSpxSocket), "25254");
  // The file already holds the default port 25250, so another value is typed first; otherwise the
  // click could do nothing and the test would still pass.
  form->Connect().type(edtTcpPort2, "1");
  form->Connect().click(btnConnectDefaults);
  EXPECT_EQ(form->Connect().Text(edtTcpPort2), "25250");
  EXPECT_EQ(form->Connect().Text(edtNetbiosName2), "PelliwenComSrv");
  EXPECT_EQ(form->Connect().Sel(cbProtocol), 1);
  EXPECT_EQ(read("PwFile.INI"), kFullFile);
}

// No settings file is written here, so the form opens on defaults. The loop looks at controls from
// each of the three panels after every choice, which shows that the old panel goes away as the new
// one appears.
TEST_F(BaseForm, TheProtocolChoiceShowsItsPanel) {
  auto form = open<TAllPagesForm>("PwFileC");
  TConfigPage& c = form->Connect();
  for (int protocol : {0, 1, 2}) {
    c.choose(cbProtocol, protocol);
    EXPECT_EQ(c.Shown(edtNetbiosName2), protocol == 0);
    EXPECT_EQ(c.Shown(cbLana), protocol == 0);
    EXPECT_EQ(c.Shown(edtTcpPort2), protocol == 1);
    EXPECT_EQ(c.Shown(edtSpxSocket2), protocol == 2);
  }
}

// A carriage return with its line feed counts as one break and gives one blank, while either of
// them alone gives one as well. Two pairs in a row therefore give two blanks, as blanks are not
// merged.
TEST(SingleLine, LineBreaksBecomeBlanks) {
  EXPECT_EQ(SingleLine("a\r\nb\nc\rd"), "a b c d");
  EXPECT_EQ(SingleLine("a\r\n\r\nb"), "a  b");
  EXPECT_EQ(SingleLine("plain"), "plain");
}

}  // namespace
