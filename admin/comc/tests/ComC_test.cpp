// PwComC without a display: the agent aliases and the reconnect time loaded and saved, the alias
// dialog's checks (a name equal to another ignoring case is refused), descriptions kept on one
// line, removing and the defaults, and the agent test against real programs in console mode.
#include <gtest/gtest.h>

#include "ComC.h"
#include "cfgtest/fixture.h"
#include "plat/msg.h"
#include "pw/KvProgramIni.h"
#include "pwtest/agent.h"

namespace {

using namespace cfg;
using namespace plat::gui;
using namespace plat::gui::win;
using namespace std::chrono_literals;

class ComConfig : public cfgtest::ConfigFixture {
 protected:
  std::vector<std::string> names(TConfigComForm& form) {
    std::vector<std::string> out;
    for (const auto& a : form.AgentList().Records()) out.push_back(a.Name);
    return out;
  }
  // Fills the open Agent Alias dialog with a TCP/IP alias and presses OK.
  static std::function<void(Dialog&)> enter(std::string name, std::string port, std::string description = "") {
    // Captures by value, since the script runs later, when the dialog opens and the arguments are
    // gone.
    return [=](Dialog& d) {
      d.type(idEdtName, name);
      // Item 1 is TCP/IP, whose fields are the ones OK then checks.
      d.choose(idCbProtocol, 1);
      d.type(idEdtTcpAddress, "127.0.0.1");
      d.type(idEdtTcpPort, port);
      d.type(idMemo1, description);
      d.click(IDOK);
    };
  }
  // Each script queued here plays the user in the next dialog that opens.
  ScriptedDialogs dialogs_;
};

TEST_F(ComConfig, WithoutAliasesTheServersListShowsAndReconnectMapsToItsItems) {
  // No row of the reconnect list stands for 3 minutes, and no aliases are given, so both fallbacks
  // are seen at once.
  write("PwCom.INI", "[Reconnect]\nTimeout=3\n");
  auto form = open<TConfigComForm>("PwComC");
  EXPECT_EQ(form->Caption(), "Pelliwen CommunicationsServer Configuration");
  EXPECT_EQ(names(*form), (std::vector<std::string>{"ECHO", "FILE", "MQ", "MTS", "ODBC", "PRINT", "TOLVEX"}));
  EXPECT_EQ(form->Agents().Sel(lstAgents), 0);
  EXPECT_EQ(form->Agents().Text(lblAgentDesc), "Pelliwen EchoAgent");
  EXPECT_EQ(form->Reconnect().SelText(cbReconnect), "Don't save agents");
  form->btnOKClick();
  EXPECT_TRUE(form->Closed());
  // Read from the file again: OK has replaced the 3 by the 0 of the item shown, and has written
  // the default aliases out.
  pw::TPelliwenComIniFile ini(file("PwCom.INI"));
  EXPECT_EQ(ini.GetReconnectTimeout(), 0);
  EXPECT_EQ(ini.ReadAgentAliases().size(), 7u);

  struct Case {
    const char* minutes;
    const char* text;
  };
  const Case cases[] = {{"45", "45 minutes"}, {"480", "8 hours"}, {"60", "1 hour"}};
  // Settings load only when a form opens, so each case writes the file and opens a new one. 480
  // checks the last row.
  for (const Case& k : cases) {
    write("PwCom.INI", std::string("[Reconnect]\nTimeout=") + k.minutes + "\n");
    EXPECT_EQ(open<TConfigComForm>("PwComC")->Reconnect().SelText(cbReconnect), k.text);
  }
}

TEST_F(ComConfig, AddedAliasesAreCheckedKeptOnOneLineAndWrittenOnOk) {
  write("PwCom.INI", "[Agent Aliases]\nODBC=Odbc\n[ODBC]\nProtocol=TCP/IP\nTcpAddress=127.0.0.1\nTcpPort=25252\n");
  // Compared again after the first alias is added, to show that the dialog's OK changes only the
  // list in memory.
  const std::string before = read("PwCom.INI");
  auto form = open<TConfigComForm>("PwComC");
  ASSERT_EQ(names(*form), std::vector<std::string>{"ODBC"});

  // A name equal to another ignoring case, then a name that is a section, are refused; the dialog
  // stays open on the name, and Cancel adds nothing.
  dialogs_.next([](Dialog& d) {
    // Called directly instead of queued, so the checks can go on in the same open dialog. "odbc"
    // collides with ODBC because case is ignored.
    enter("odbc", "25300")(d);
    EXPECT_FALSE(d.ended());
    EXPECT_EQ(d.controls().focus(), idEdtName);
    // Each alias has a section of its own name in the file, so it may not take the name of a
    // settings section.
    d.type(idEdtName, "Listen");
    d.click(IDOK);
    EXPECT_FALSE(d.ended());
    // The name is checked first and has to pass before the port is looked at; 0 lies just below
    // the range.
    d.type(idEdtName, "NEW");
    d.type(idEdtTcpPort, "0");
    d.click(IDOK);
    EXPECT_EQ(d.controls().focus(), idEdtTcpPort);
    d.click(IDCANCEL);
  });
  form->Agents().click(btnAdd);
  // Reading the boxes also empties them, which is why the list is empty again after the next,
  // successful Add.
  EXPECT_EQ(boxes(), (std::vector<std::string>{"Alias name is already used by another alias.",
                                               "Alias name is the name of a settings section.",
                                               "TCP/IP Port must be a number between 1 and 65535."}));
  EXPECT_EQ(names(*form), std::vector<std::string>{"ODBC"});

  // CR LF counts as one break, so both kinds of line end become a single blank.
  dialogs_.next(enter("ECHO", "25251", "first line\r\nsecond line\nthird"));
  form->Agents().click(btnAdd);
  EXPECT_TRUE(boxes().empty());
  EXPECT_EQ(names(*form), (std::vector<std::string>{"ECHO", "ODBC"}));
  // ECHO sorts before ODBC, and the new alias is selected at its sorted place, not at the end.
  EXPECT_EQ(form->Agents().Sel(lstAgents), 0);
  EXPECT_EQ(form->Agents().Text(lblAgentDesc), "first line second line third");
  EXPECT_EQ(read("PwCom.INI"), before);

  // Renaming ODBC to ZED sorts it again and keeps it selected.
  form->Agents().choose(lstAgents, 1);
  dialogs_.next([](Dialog& d) {
    EXPECT_EQ(d.controls().text(idEdtName), "ODBC");
    EXPECT_EQ(d.controls().text(idEdtTcpPort), "25252");
    d.type(idEdtName, "ZED");
    d.click(IDOK);
  });
  form->Agents().click(btnEdit);
  EXPECT_EQ(names(*form), (std::vector<std::string>{"ECHO", "ZED"}));
  EXPECT_EQ(form->Agents().SelText(lstAgents), "ZED");

  form->btnOKClick();
  pw::TPelliwenComIniFile ini(file("PwCom.INI"));
  auto written = ini.ReadAgentAliases();
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ(written[0].Name, "ECHO");
  EXPECT_EQ(written[0].Description, "first line second line third");
  EXPECT_EQ(written[0].TcpPort, "25251");
  EXPECT_EQ(written[1].Name, "ZED");
  // The section of the old name must be gone from the file, not just its entry in the alias list.
  EXPECT_EQ(ini.ReadSection("ODBC").size(), 0u);
}

TEST_F(ComConfig, RemovingAsksAndTheLastAliasLeavesOnlyAdd) {
  write("PwCom.INI", "[Agent Aliases]\nA=a\nB=b\n[A]\nProtocol=TCP/IP\n[B]\nProtocol=TCP/IP\n");
  auto form = open<TConfigComForm>("PwComC");
  TConfigPage& p = form->Agents();
  p.choose(lstAgents, 1);
  // Answers only the next question; the later Remove has no answer queued and goes through as OK.
  prompts_.answer(IDCANCEL);
  p.click(btnRemove);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Remove B alias?"});
  EXPECT_EQ(names(*form), (std::vector<std::string>{"A", "B"}));
  p.click(btnRemove);
  EXPECT_EQ(names(*form), std::vector<std::string>{"A"});
  // The entry at 1 was the last, so the selection moves to min(1, 1 - 1) = 0.
  EXPECT_EQ(p.Sel(lstAgents), 0);
  // With the focus on the list, emptying it must move the focus to Add, the list having nothing
  // left to act on.
  p.controls().setFocus(lstAgents);
  p.click(btnRemove);
  EXPECT_TRUE(names(*form).empty());
  EXPECT_EQ(p.Focus(), btnAdd);
  for (int id : {btnRemove, btnEdit, btnTest}) EXPECT_FALSE(p.Enabled(id)) << id;
  EXPECT_TRUE(p.Enabled(btnAdd));
  EXPECT_TRUE(p.Enabled(btnAgentDefaults));

  // Defaults, cancelled, then taken.
  prompts_.answer(IDCANCEL);
  p.click(btnAgentDefaults);
  EXPECT_TRUE(names(*form).empty());
  // No answer is queued this time, so the question is taken as OK and the seven defaults come in.
  p.click(btnAgentDefaults);
  EXPECT_EQ(names(*form).size(), 7u);
  EXPECT_TRUE(p.Enabled(btnRemove));
  // The form was never closed with OK, so neither removing nor the defaults reached the file.
  EXPECT_EQ(read("PwCom.INI"), "[Agent Aliases]\nA=a\nB=b\n[A]\nProtocol=TCP/IP\n[B]\nProtocol=TCP/IP\n");
}

TEST_F(ComConfig, TheAgentTestAsksForTheName) {
  pwtest::AgentProcess echo("PwEcho", {});
  // The server itself serves as a target that accepts connections without being an agent.
  pwtest::AgentProcess com("PwCom", {});
  ASSERT_TRUE(echo.start()) << echo.output();
  ASSERT_TRUE(com.start()) << com.output();
  // A port with no program listening on it, for the case where the connection fails.
  const std::uint16_t nothing = pwtest::freePort();
  write("PwCom.INI",
        "[Agent Aliases]\nECHO=e\nCOM=c\nNONE=n\n"
        "[ECHO]\nProtocol=TCP/IP\nTcpAddress=127.0.0.1\nTcpPort=" +
            std::to_string(echo.port()) + "\n[COM]\nProtocol=TCP/IP\nTcpAddress=127.0.0.1\nTcpPort=" +
            std::to_string(com.port()) + "\n[NONE]\nProtocol=TCP/IP\nTcpAddress=127.0.0.1\nTcpPort=" +
            std::to_string(nothing) + "\n");
  auto form = open<TConfigComForm>("PwComC");
  TConfigPage& p = form->Agents();
  auto run = [&](const std::string& alias) {
    // Looks the alias up by its text, since the list is sorted and does not follow the order of
    // the file.
    for (int i = 0; i < p.controls().count(lstAgents); ++i)
      if (p.controls().itemText(lstAgents, i) == alias) p.choose(lstAgents, i);
    // Drops boxes left from before, so that only this test's box is counted.
    boxes();
    p.click(btnTest);
    // The click returns while the test is still waiting, with the buttons already off.
    EXPECT_FALSE(p.Enabled(btnAdd));
    // The test's handlers run on this thread, so the loop has to be served here in short turns
    // until the form is no longer busy.
    EXPECT_TRUE(pwtest::waitUntil(
        [&] {
          plat::MessageLoop::current().processPending(10);
          return !form->Busy();
        },
        30s));
    for (int id : {btnAdd, btnRemove, btnEdit, btnTest, btnAgentDefaults}) EXPECT_TRUE(p.Enabled(id));
    auto shown = boxes();
    // One box is expected per test; any other number is printed whole, so the comparison fails
    // with the details.
    return shown.size() == 1 ? shown[0] : ::testing::PrintToString(shown);
  };
  EXPECT_EQ(run("ECHO"), "You have successfully connected to the\r\n Pelliwen EchoAgent");
  // The server's greeting carries the connection number, which passes for a name.
  std::string server = run("COM");
  // The fixed text is 38 characters, CR LF and the blank of the reply: 41. What follows varies
  // with the connection, so only its presence is checked.
  EXPECT_EQ(server.substr(0, 41), "You have successfully connected to the\r\n ");
  EXPECT_GT(server.size(), 42u);
  EXPECT_EQ(run("NONE"),
            "Could not connect to the selected agent alias.\r\n\r\nPlease make sure the selected agent is running, "
            "and that\r\nits listen settings match the settings in your agent alias.");
}

}  // namespace
