// PwConsole's windows offscreen against a real communications server relaying to a real echo
// agent, both in console mode on free loopback ports: the command file sent line by line with
// every reply shown, connect, disconnect and the server going away; the Edit Commands, Open File
// and Configuration dialogs; and screenshots of every window.
#include <gtest/gtest.h>

#include <signal.h>

#include <QApplication>
#include <QDialog>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "CommandUtilityForm.h"
#include "plat/fs/path.h"
#include "plat/gui/fakes.h"
#include "plat/gui/testing.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"
#include "pwtest/agent.h"
#include "pwtest/support.h"

namespace {

using namespace std::chrono_literals;
using namespace plat::gui;
using pwtest::AgentProcess;

// These are the same three lines SetUp writes to the command file, so the two must be changed
// together. The doubled blanks and the trailing blank of the second line matter: the first test
// looks for each line unaltered in the server's output.
const std::vector<std::string> kCommands{"01.OpenAgent ECHO", "02.ECHO.echo  two  blanks ", "03.ECHO.bracket x"};

// Builds the section that tells PwCom where the agent behind an alias listens. The section carries
// the alias's own name, which must also stand under [Agent Aliases], as StartServers writes it.
std::string TcpAlias(const std::string& name, uint16_t port) {
  return "[" + name + "]\nProtocol=TCP/IP\nTcpAddress=127.0.0.1\nTcpPort=" + std::to_string(port) + "\n";
}

// Each test gets a folder of its own, scripted message boxes in place of real ones, and a window
// that exists only once Open is called. Tests put files in place before Open when they want the
// window to find them at the start.
class PwConsoleWindow : public ::testing::Test {
 protected:
  // The application object has to exist before any widget is built, so it comes first.
  void SetUp() override {
    testkit::ensureApp();
    pwtest::writeFile(dir / "PwConsole.txt", "01.OpenAgent ECHO\n02.ECHO.echo  two  blanks \n03.ECHO.bracket x\n");
  }
  // The window goes first, so it is no longer there to react when the servers end. PwCom is then
  // signalled before the echo agent it relays to. Both pointers are null in tests that started no
  // server.
  void TearDown() override {
    form.reset();
    for (AgentProcess* p : {com.get(), echo.get()})
      if (p && p->process().running()) p->process().signal(SIGINT);
  }

  // PwEcho and PwCom (with the alias ECHO), and PwConsole's settings pointing at PwCom.
  void StartServers() {
    // The echo agent must be running first, because its port goes into PwCom's alias section.
    // PwCom's own port is read after its start in the same way and goes into the console's
    // settings last.
    echo = std::make_unique<AgentProcess>("PwEcho", AgentProcess::Options{});
    ASSERT_TRUE(echo->start()) << echo->output();
    AgentProcess::Options o;
    o.mode = "/DEBUG";
    o.settings = "[Agent Aliases]\nECHO=The echo agent\n" + TcpAlias("ECHO", echo->port());
    com = std::make_unique<AgentProcess>("PwCom", o);
    ASSERT_TRUE(com->start()) << com->output();
    Settings("[General]\nProtocol=TCP/IP\nTcpAddress=127.0.0.1\nTcpPort=" + std::to_string(com->port()) + "\n");
  }
  // May be called while the window is open: tests rewrite the file between two connects and expect
  // the next Connect to go by the new text.
  void Settings(const std::string& text) { pwtest::writeFile(dir / "PwConsole.INI", text); }
  // The command list is filled, or the failure to read it reported, by the time this returns;
  // tests check both without pumping events.
  void Open() {
    pw::TCommandUtility::TOptions options;
    options.SettingsFile = (dir / "PwConsole.INI").string();
    options.CommandFileName = (dir / "PwConsole.txt").string();
    form = std::make_unique<pw::TCommandUtilityForm>(options);
    form->show();
  }
  // Replies arrive through the event loop, so it has to be pumped while waiting. The count covers
  // every line since the last clear, the greeting included, and the wait gives up with false after
  // ten seconds.
  bool WaitForResults(std::size_t n) {
    return testkit::pumpUntil([&] { return form->Results().size() >= n; }, 10s);
  }
  // The texts pile up over the whole test and are not cleared by reading them, so expectations
  // name all boxes so far.
  std::vector<std::string> Boxes() const { return prompts.texts(); }

  // Members are destroyed in reverse order, so the window goes before the prompts it uses, and the
  // scope, which refers to the prompts, goes before them too. Keep the scope declared after the
  // prompts and the window last.
  pwtest::TempDir dir{"pwconsole"};
  ScriptedPrompts prompts;
  SeamScope scope{prompts};
  std::unique_ptr<AgentProcess> echo, com;
  std::unique_ptr<pw::TCommandUtilityForm> form;
};

// Follows one window through two connections, so every expected box list and greeting number
// depends on the steps before it.
TEST_F(PwConsoleWindow, SendsTheCommandFileLineByLineAndShowsEveryReply) {
  StartServers();
  Open();
  EXPECT_EQ(fromQt(form->windowTitle()), "Pelliwen Interactive Command Utility");
  ASSERT_EQ(form->ListBox1().count(), 3);
  EXPECT_EQ(form->ListBox1().currentRow(), 0);

  testkit::click(*form, "Button1");  // Connect
  ASSERT_TRUE(WaitForResults(1));
  EXPECT_TRUE(form->Utility().Connected());
  // No override cursor is left once the connection stands, so the wait cursor has been taken back.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  // A Submit moves the selection down one line, so the loop never selects a row itself. The
  // greeting is already in the results: after command i there must be i + 2 lines, for instance
  // two after the first command.
  for (std::size_t i = 0; i < kCommands.size(); ++i) {
    EXPECT_EQ(form->ListBox1().currentRow(), static_cast<int>(i));
    testkit::click(*form, "Button3");  // Submit
    ASSERT_TRUE(WaitForResults(i + 2)) << kCommands[i];
  }
  // Each reply starts with its command's two digits. The echo shows "two  blanks" with the inner
  // pair kept but the outer blanks gone, so the replies alone cannot prove what was sent; the
  // server's output is checked for that.
  EXPECT_EQ(form->Results(), (std::vector<std::string>{"00 000 1000", "01 000 Pelliwen EchoAgent",
                                                        "02 000 two  blanks", "03 000 [x]"}));
  // Every line went out exactly as it stands in the file.
  // (The server logs a line as it relays it, so its log may trail the reply that came back.)
  for (const auto& line : kCommands) EXPECT_TRUE(com->process().waitForOutput(">" + line + "\n")) << line;
  // Past the last line nothing is selected; a Submit then sends nothing and says so.
  EXPECT_EQ(form->ListBox1().currentRow(), -1);
  testkit::click(*form, "Button3");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"No command line is selected."}));
  // The refused Submit has put the selection back on the first line, ready for another run.
  EXPECT_EQ(form->ListBox1().currentRow(), 0);
  testkit::saveScreen(*form, "PwConsole", "main");

  // The connection still stands here, so this Connect is refused with "Already connected!" and
  // leaves it in place for the Disconnect that follows.
  testkit::click(*form, "Button1");
  testkit::click(*form, "Button4");  // Disconnect
  EXPECT_FALSE(form->Utility().Connected());
  EXPECT_EQ(form->Results().back(), ">Disconnected");
  // Disconnect and Submit are both refused now, each with its own box, which makes four texts
  // together with the two earlier ones.
  testkit::click(*form, "Button4");
  testkit::click(*form, "Button3");
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"No command line is selected.", "Already connected!", "Not connected!",
                                               "Not connected!"}));
  // Clearing also restarts the count WaitForResults goes by, so the next greeting is line one
  // again.
  testkit::click(*form, "Button2");  // Clear Results
  EXPECT_TRUE(form->Results().empty());

  // Connect again: the new greeting comes; then the server goes away.
  testkit::click(*form, "Button1");
  ASSERT_TRUE(WaitForResults(1));
  // The server numbers its connections: the first greeting ended in 1000, this one ends in 1001.
  EXPECT_EQ(form->Results(), (std::vector<std::string>{"00 000 1001"}));
  // The second line is the window's own notice. Its text differs from the ">Disconnected" of a
  // disconnect the user asked for.
  com->stop();
  ASSERT_TRUE(WaitForResults(2));
  EXPECT_EQ(form->Results().back(), ">Disconnected by peer!");
  EXPECT_FALSE(form->Utility().Connected());
}

TEST_F(PwConsoleWindow, ReachesTheServerOverTheEmulatedSpxAndNetbiosTransports) {
  echo = std::make_unique<AgentProcess>("PwEcho", AgentProcess::Options{});
  ASSERT_TRUE(echo->start()) << echo->output();
  AgentProcess::Options o;
  o.transports = "spx;netbios:0";
  // The socket and the name must match those in the two console settings below, or the console
  // would look for a listener that is not there.
  o.listen = "SpxListenPort=25299\nNetbiosListenName=PwComTest\n";
  o.settings = "[Agent Aliases]\nECHO=The echo agent\n" + TcpAlias("ECHO", echo->port());
  com = std::make_unique<AgentProcess>("PwCom", o);
  ASSERT_TRUE(com->start()) << com->output();
  ::setenv("PW_NET_RUNTIME_DIR", com->runtimeDir().c_str(), 1);
  ::setenv("PW_NET_TRANSPORTS", "spx;netbios:0", 1);
  // The window runs inside the test process, so the variables that lead it to PwCom's emulated
  // transports are set there before it opens. They are cleared at the end, or later tests in the
  // same process would inherit them.
  Open();
  // The number expected at the end of the greeting: 1000 for the SPX connection, then 1001 for the
  // NetBIOS one, as both reach the same server.
  int reader = 1000;
  for (const char* settings : {"[General]\nProtocol=SPX/IPX\nSpxSocket=25299\n",
                               "[General]\nProtocol=NetBIOS\nNetbiosName=PwComTest\nNetbiosLana=Lana 0\n"}) {
    Settings(settings);
    // Without this the lines of the previous round, its disconnect notice among them, would
    // satisfy the waits at once.
    form->ClearResultsClick();
    // The Submit of the previous round moved the selection on; both rounds are to send the
    // OpenAgent line.
    form->ListBox1().setCurrentRow(0);
    form->ConnectClick();
    ASSERT_TRUE(WaitForResults(1)) << settings << testing::PrintToString(Boxes());
    form->SubmitClick();
    ASSERT_TRUE(WaitForResults(2)) << settings;
    EXPECT_EQ(form->Results(), (std::vector<std::string>{"00 000 " + std::to_string(reader++), "01 000 Pelliwen EchoAgent"}))
        << settings;
    form->DisconnectClick();
  }
  // The Configuration dialog offers the LANA of the NetBIOS transport.
  testkit::whenModal([](QWidget& modal) {
    // This action has to be set up before ConfigureClick, which does not return until the dialog
    // closes. The click on Cancel at its end is what lets the test go on.
    auto& d = static_cast<pw::TServerSettingsForm&>(modal);
    EXPECT_EQ(d.cbLana().count(), 1);
    EXPECT_EQ(fromQt(d.cbLana().currentText()), "Lana 0");
    // The last settings written name NetBIOS, so the dialog opens with that panel showing.
    EXPECT_TRUE(modal.findChild<QWidget*>("pnlNetbios")->isVisible());
    testkit::saveScreen(modal, "PwConsole", "configuration-netbios");
    testkit::click(modal, "btnCancel");
  });
  form->ConfigureClick();
  ::unsetenv("PW_NET_TRANSPORTS");
  ::unsetenv("PW_NET_RUNTIME_DIR");
  EXPECT_TRUE(Boxes().empty()) << testing::PrintToString(Boxes());
}

TEST_F(PwConsoleWindow, ConnectionFailuresAndSettingsErrorsAreReported) {
  Open();
  // A port that was just found free has no listener, so the connection is refused.
  Settings("[General]\nTcpAddress=127.0.0.1\nTcpPort=" + std::to_string(pwtest::freePort()) + "\n");
  testkit::click(*form, "Button1");
  // The refusal arrives through the event loop, after the click has returned, so it has to be
  // waited for.
  ASSERT_TRUE(testkit::pumpUntil([&] { return !Boxes().empty(); }));
  EXPECT_EQ(Boxes().back(), "Connection attempt failed!");
  EXPECT_EQ(prompts.boxes().back().style, win::MB_OK);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Three values that Connect rejects: a protocol name in the wrong case, a LANA without a number,
  // and a socket above 65535. The report comes within the click, so no events are pumped, and it
  // carries a stop icon that a failed connection does not have.
  for (const char* bad : {"[General]\nProtocol=tcp/ip\n", "[General]\nProtocol=NetBIOS\nNetbiosLana=Lana x\n",
                          "[General]\nProtocol=SPX/IPX\nSpxSocket=70000\n"}) {
    Settings(bad);
    testkit::click(*form, "Button1");
    EXPECT_EQ(Boxes().back(), "Configuration file error. Please reconfigure") << bad;
    EXPECT_EQ(prompts.boxes().back().style, win::MB_OK | win::MB_ICONSTOP);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  }
  // A host name that cannot be found fails at once.
  Settings("[General]\nTcpAddress=no-such-host.invalid\nTcpPort=25250\n");
  // Boxes from the earlier steps are still in the list, so only a growing count shows a new one.
  // The wait is long because a name lookup can take its time.
  const std::size_t before = Boxes().size();
  testkit::click(*form, "Button1");
  ASSERT_TRUE(testkit::pumpUntil([&] { return Boxes().size() > before; }, 30s));
  EXPECT_FALSE(form->Utility().Connected());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PwConsoleWindow, EditFileRewritesTheCommandFileOnOkOnly) {
  Open();
  const std::string file = (dir / "PwConsole.txt").string();
  // Cancel changes nothing.
  testkit::whenModal([](QWidget& modal) {
    // The action is set up before the click on Button6, which returns only after the dialog is
    // closed.
    auto* memo = modal.findChild<QPlainTextEdit*>("Memo1");
    memo->setPlainText("changed");
    testkit::click(modal, "Button2");
  });
  testkit::click(*form, "Button6");
  EXPECT_EQ(form->ListBox1().count(), 3);
  // The bare line feeds show that the file was not rewritten, since a save would have turned them
  // into CR LF pairs.
  EXPECT_EQ(pwtest::readFile(file), "01.OpenAgent ECHO\n02.ECHO.echo  two  blanks \n03.ECHO.bracket x\n");

  // OK without a change still writes the file.
  std::string shown;
  // Filled in while the dialog is open and checked after it has closed.
  bool focused = false;
  testkit::whenModal([&](QWidget& modal) {
    auto* memo = modal.findChild<QPlainTextEdit*>("Memo1");
    shown = fromQt(memo->toPlainText());
    // The caret must stand at the start with nothing selected, so that the first key typed does
    // not replace the whole text.
    focused = modal.focusWidget() == memo && memo->textCursor().position() == 0 && !memo->textCursor().hasSelection();
    testkit::saveScreen(modal, "PwConsole", "edit-commands");
    testkit::click(modal, "Button1");
  });
  testkit::click(*form, "Button6");
  // The line end after the last command is not shown as an empty fourth line.
  EXPECT_EQ(shown, "01.OpenAgent ECHO\n02.ECHO.echo  two  blanks \n03.ECHO.bracket x");
  EXPECT_TRUE(focused);
  // Saving ends each line with CR LF, the last one included, although the text shown had no line
  // end there.
  EXPECT_EQ(pwtest::readFile(file), "01.OpenAgent ECHO\r\n02.ECHO.echo  two  blanks \r\n03.ECHO.bracket x\r\n");

  testkit::whenModal([](QWidget& modal) {
    modal.findChild<QPlainTextEdit*>("Memo1")->setPlainText("04.OpenAgent ODBC\n05.ODBC.Name\n");
    testkit::click(modal, "Button1");
  });
  // Row 2 exists in the old list but not in the new one of two lines; after OK the selection is
  // back at row 0.
  form->ListBox1().setCurrentRow(2);
  testkit::click(*form, "Button6");
  ASSERT_EQ(form->ListBox1().count(), 2);
  EXPECT_EQ(fromQt(form->ListBox1().item(1)->text()), "05.ODBC.Name");
  EXPECT_EQ(form->ListBox1().currentRow(), 0);
  EXPECT_EQ(pwtest::readFile(file), "04.OpenAgent ODBC\r\n05.ODBC.Name\r\n");
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(PwConsoleWindow, OpenFileMakesAnotherFileTheCommandFile) {
  Open();
  pwtest::writeFile(dir / "other.txt", "09.Name\n");
  // The dialog hands out a path in Windows form, while the command file name checked below is the
  // path of this system. One answer is queued and the first click uses it up, so the second click
  // finds none and counts as cancelled.
  prompts.chooseFile(std::vector<std::string>{plat::fs::toWindows((dir / "other.txt").string())});
  testkit::click(*form, "Button8");
  ASSERT_EQ(prompts.fileRequests().size(), 1u);
  EXPECT_EQ(prompts.fileRequests()[0].defaultExt, "TXT");
  EXPECT_EQ(form->Utility().CommandFileName(), (dir / "other.txt").string());
  ASSERT_EQ(form->ListBox1().count(), 1);
  EXPECT_EQ(form->ListBox1().currentRow(), 0);
  // Cancelled: nothing changes. A file that cannot be read is reported and the list stays.
  testkit::click(*form, "Button8");
  prompts.chooseFile(std::vector<std::string>{plat::fs::toWindows((dir / "missing.txt").string())});
  testkit::click(*form, "Button8");
  // Only the missing file raised a box; the cancelled dialog raised none. The name and the list
  // both stay with the last file that could be read.
  EXPECT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(form->ListBox1().count(), 1);
  EXPECT_EQ(form->Utility().CommandFileName(), (dir / "other.txt").string());
}

TEST_F(PwConsoleWindow, AMissingCommandFileIsReportedAndTheListStartsEmpty) {
  // Removed before Open, because the window reads the file as it opens.
  std::filesystem::remove(dir / "PwConsole.txt");
  Open();
  EXPECT_EQ(form->ListBox1().count(), 0);
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_NE(Boxes()[0].find("PwConsole.txt"), std::string::npos) << Boxes()[0];
}

TEST_F(PwConsoleWindow, TheConfigurationDialogShowsChecksAndWritesTheSettings) {
  // Connect refuses this spelling of the protocol, but the dialog must still find it, so that the
  // user can put the setting right.
  Settings("[General]\nProtocol=tcp/ip\nTcpPort=4000\n");
  Open();
  const std::string file = (dir / "PwConsole.INI").string();
  // The flags start as the opposite of what is expected, so the checks after the dialog fail if
  // the action never ran.
  struct Seen {
    std::string protocol, port, address;
    bool tcpVisible = false, netbiosVisible = true, spxVisible = true;
  } seen;
  testkit::whenModal([&](QWidget& modal) {
    auto& d = static_cast<pw::TServerSettingsForm&>(modal);
    seen.protocol = fromQt(d.cbProtocol().currentText());
    seen.port = fromQt(modal.findChild<QLineEdit*>("edtTcpPort")->text());
    seen.address = fromQt(modal.findChild<QLineEdit*>("edtTcpAddress")->text());
    seen.tcpVisible = modal.findChild<QWidget*>("pnlTcp")->isVisible();
    seen.netbiosVisible = modal.findChild<QWidget*>("pnlNetbios")->isVisible();
    seen.spxVisible = modal.findChild<QWidget*>("pnlSpx")->isVisible();
    testkit::saveScreen(modal, "PwConsole", "configuration");
    // A bad port is refused with the focus on it.
    testkit::typeInto(modal, "edtTcpPort", "port");
    testkit::click(modal, "btnOK");
    EXPECT_TRUE(modal.isVisible());
    EXPECT_EQ(modal.focusWidget(), modal.findChild<QLineEdit*>("edtTcpPort"));
    // SPX/IPX: only its fields are checked, all are written.
    d.cbProtocol().setCurrentIndex(2);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the test
    // sends it itself to make the dialog switch panels.
    d.cbProtocol().activated(2);
    EXPECT_TRUE(modal.findChild<QWidget*>("pnlSpx")->isVisible());
    EXPECT_FALSE(modal.findChild<QWidget*>("pnlTcp")->isVisible());
    testkit::saveScreen(modal, "PwConsole", "configuration-spx");
    testkit::typeInto(modal, "edtSpxSocket", "1234");
    // This OK is accepted although the TCP port still holds "port", because the TCP fields are not
    // checked while SPX/IPX is chosen.
    testkit::click(modal, "btnOK");
  });
  testkit::click(*form, "Button7");
  EXPECT_EQ(seen.protocol, "TCP/IP");  // the dialog's look-up ignores case
  EXPECT_EQ(seen.port, "4000");
  EXPECT_FALSE(seen.address.empty());
  EXPECT_TRUE(seen.tcpVisible);
  EXPECT_FALSE(seen.netbiosVisible);
  EXPECT_FALSE(seen.spxVisible);
  EXPECT_EQ(Boxes().size(), 1u);  // the port's warning
  const auto s = pw::TServerSettings::Read(file, "");
  EXPECT_EQ(s.Protocol, "SPX/IPX");
  EXPECT_EQ(s.TcpPort, "port");
  EXPECT_EQ(s.SpxSocket, "1234");
  // Neither this value nor the NetBIOS name was in the starting file; both are defaults.
  EXPECT_EQ(s.SpxNetwork, "00000000");
  EXPECT_EQ(s.NetbiosName, "PelliwenComSrv");
  const std::string text = pwtest::readFile(file);
  // The raw text is searched to show that the key itself was written, although the NetBIOS panel
  // was hidden.
  EXPECT_NE(text.find("NetbiosLana="), std::string::npos);

  // Cancel writes nothing.
  testkit::whenModal([](QWidget& modal) {
    testkit::typeInto(modal, "edtSpxSocket", "99");
    testkit::click(modal, "btnCancel");
  });
  testkit::click(*form, "Button7");
  EXPECT_EQ(pwtest::readFile(file), text);
}

// Configure on a settings file that cannot be read says what it was doing and why, and opens no
// dialog of empty fields; the window goes on working.
TEST_F(PwConsoleWindow, ConfigureOnAnUnreadableSettingsFileSaysWhyAndOpensNoDialog) {
  // A folder in the file's place cannot be read as a file by any account, root included, whereas
  // permission bits would not stop root.
  std::filesystem::create_directory(dir / "PwConsole.INI");
  Open();
  {
    // For this block real Qt boxes replace the scripted ones, so that the box can be grabbed. When
    // the scope ends the scripted prompts are back, and the second click records the text.
    SeamScope real(qtPrompts());
    testkit::whenModal([](QWidget& modal) {
      testkit::saveScreen(modal, "PwConsole", "configure-unreadable-settings");
      if (auto* box = qobject_cast<QMessageBox*>(&modal)) box->buttons().front()->click();
    });
    testkit::click(*form, "Button7");
    // Shows that a modal window did appear and the action ran; without it a silent Configure would
    // pass.
    EXPECT_TRUE(testkit::modalActionsDone());
  }
  testkit::click(*form, "Button7");
  // One box only: the first click's went to the real prompts and was not recorded.
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0], "Cannot open the Configuration: the settings file " + (dir / "PwConsole.INI").string() +
                            " cannot be read (Is a directory).");
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // The dialog object exists as a child of the window all along, so the check is that it is
  // hidden, not that it is absent.
  EXPECT_EQ(form->findChild<QDialog*>("TServerSettingsForm")->isVisible(), false);
}

// A NetBIOS name the file holds too long shows whole, and OK refuses it and writes nothing.
TEST_F(PwConsoleWindow, AnOverLongNetbiosNameOfTheFileShowsWholeAndIsRefused) {
  // Thirty characters, where sixteen are allowed. A field that cut its text would show
  // "ThisNameIsWayToo", which would then pass as valid and hide the fault in the file.
  const std::string longName = "ThisNameIsWayTooLongForNetbios";
  Settings("[General]\nProtocol=NetBIOS\nNetbiosName=" + longName + "\n");
  const std::string before = pwtest::readFile(dir / "PwConsole.INI");
  Open();
  std::string shown;
  bool stayed = false;
  testkit::whenModal([&](QWidget& modal) {
    shown = fromQt(modal.findChild<QLineEdit*>("edtNetbiosName")->text());
    testkit::saveScreen(modal, "PwConsole", "configuration-long-netbios-name");
    testkit::click(modal, "btnOK");
    // Noted between the two clicks, because Cancel then closes the dialog whatever OK did.
    stayed = modal.isVisible();
    testkit::click(modal, "btnCancel");
  });
  testkit::click(*form, "Button7");
  EXPECT_TRUE(testkit::modalActionsDone());
  EXPECT_EQ(shown, longName);
  EXPECT_TRUE(stayed);
  EXPECT_EQ(Boxes(), std::vector<std::string>{"A one to sixteen character NetBIOS name is required."});
  EXPECT_EQ(pwtest::readFile(dir / "PwConsole.INI"), before);
}

}  // namespace
