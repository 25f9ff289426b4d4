// PwOdbcC: ODBC aliases loaded, edited in their dialog (data sources of a private registration),
// checked, written with their credentials scrambled, and tested against the SQLite driver and a
// private PostgreSQL server; the agent configured and installed here, started as a service and
// answering; its window and dialog offscreen.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include <QLabel>

#include "OdbcC.h"
#include "cfgtest/fixture.h"
#include "cfgtest/screens.h"
#include "pwtest/odbc.h"
#include "pwtest/postgres.h"
#include "pwtest/require.h"

namespace {

namespace fs = std::filesystem;
using namespace cfg;
using namespace plat::gui;
using namespace plat::scm;
using namespace plat::gui::win;
using namespace std::chrono_literals;

// Each test starts with two system data sources backed by SQLite files in the test's program
// folder. The dialog's list is sorted, so Other Data is entry 0 and Pelliwen Pubs entry 1,
// whatever the order of registration below.
class OdbcConfig : public cfgtest::ConfigFixture {
 protected:
  void SetUp() override {
    ConfigFixture::SetUp();
    PWTEST_REQUIRE(pwtest::OdbcRegistration::sqliteDriver(), "the SQLite ODBC driver is missing");
    // System data sources, where the service's account finds them too (the folder open to it).
    odbc_.systemWide();
    odbc_.addSqlite("Pelliwen Pubs", programs_.path() / "pubs.db");
    odbc_.addSqlite("Other Data", programs_.path() / "other.db");
    fs::permissions(odbc_.folder(), fs::perms(0755));
    odbc_.apply();
  }
  // The text TestAlias shows to root for a data source that is not registered system-wide. It must
  // match word for word, and its path matches as long as ODBCSYSINI names the registration's
  // folder, from which TestAlias builds it.
  std::string notSystem(const std::string& dsn) const {
    return "The ODBC Data Source \"" + dsn + "\" of the selected ODBC alias is not a system data source of this " +
           "computer, so the service's account will not find it (\"Data source name not found\").\r\n\r\nRegister it " +
           "in the system odbc.ini (" + (odbc_.folder() / "odbc.ini").string() + ") and test the alias again.";
  }
  // The names come in the order of the list, so comparing them also checks the sorting.
  std::vector<std::string> names(TConfigOdbcForm& form) {
    std::vector<std::string> out;
    for (const auto& a : form.AliasList().Records()) out.push_back(a.Name);
    return out;
  }
  pwtest::OdbcRegistration odbc_;
};

TEST_F(OdbcConfig, TheDialogChecksAndTheFileKeepsCredentialsScrambled) {
  ScriptedDialogs dialogs;
  auto form = open<TConfigOdbcForm>("PwOdbcC");
  EXPECT_EQ(form->Caption(), "Pelliwen OdbcAgent Configuration");
  EXPECT_EQ(form->ServiceName, "PelliwenODBCAgent");
  // The test has written no settings, yet the form opens with the alias Pubs and its description.
  // Later lists in this file contain it for the same reason.
  ASSERT_EQ(names(*form), std::vector<std::string>{"Pubs"});
  EXPECT_EQ(form->Aliases().Text(idAliasDesc), "The Pubs database is used in several examples.");

  dialogs.next([](Dialog& d) {
    Controls& c = d.controls();
    EXPECT_EQ(c.count(idCbDSN), 2);
    EXPECT_EQ(c.curSel(idCbDSN), -1);  // a new alias has no data source yet
    // The name is valid from the start, so the refusals that follow come from TakeAlias. It checks
    // data source, user ID and password in that order and stops at the first failure.
    d.type(idEdtName, "Sales");
    d.click(IDOK);
    // A refusal leaves the dialog open and puts the focus on the field to correct.
    EXPECT_EQ(c.focus(), idCbDSN);
    // Entry 0 is Other Data, which the check of the written file confirms below.
    d.choose(idCbDSN, 0);
    d.type(idEdtUserID, "sales user");
    d.click(IDOK);
    EXPECT_EQ(c.focus(), idEdtUserID);
    d.type(idEdtUserID, "sales");
    d.type(idEdtPassword, "pa.ss");
    d.click(IDOK);
    EXPECT_EQ(c.focus(), idEdtPassword);
    // PUBS clashes with the existing Pubs, since names are compared without regard to case. The
    // password is corrected in the same step, so the name is the one thing left to refuse.
    d.type(idEdtName, "PUBS");
    d.type(idEdtPassword, "secret");
    d.click(IDOK);
    EXPECT_EQ(c.focus(), idEdtName);
    // Four refusals have left the dialog open, so it is the last OK below that ends it.
    EXPECT_FALSE(d.ended());
    d.type(idEdtName, "Sales");
    d.type(idMemo1, "Sales data\nof the year");
    d.click(IDOK);
  });
  // The script runs inside this click, so all four boxes are there to compare when it returns.
  form->Aliases().click(idAliasAdd);
  EXPECT_EQ(boxes(), (std::vector<std::string>{"Data Source is required.", "No spaces or periods allowed in user ID.",
                                               "No spaces or periods allowed in password.",
                                               "Alias name is already used by another alias."}));
  EXPECT_EQ(names(*form), (std::vector<std::string>{"Pubs", "Sales"}));
  // The added alias has become the selected one, and the line break in its description is now a
  // space.
  EXPECT_EQ(form->Aliases().Text(idAliasDesc), "Sales data of the year");
  form->btnOKClick();
  EXPECT_TRUE(form->Closed());

  const std::string text = read("PwOdbc.INI");
  // The password must not appear in the raw text, while the reader below gets it back unchanged:
  // the scrambling is reversible.
  EXPECT_EQ(text.find("secret"), std::string::npos);
  struct stat st {};
  ASSERT_EQ(::stat(file("PwOdbc.INI").c_str(), &st), 0);
  // Read and write for the owner and nothing for anyone else, because the file holds credentials.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto aliases = pw::TPelliwenOdbcIniFile(file("PwOdbc.INI")).ReadOdbcAliases();
  ASSERT_EQ(aliases.size(), 2u);
  EXPECT_EQ(aliases[1].Name, "Sales");
  EXPECT_EQ(aliases[1].DSN, "Other Data");
  EXPECT_EQ(aliases[1].UserId, "sales");
  EXPECT_EQ(aliases[1].Password, "secret");
}

// The stored data source is missing from the driver manager's list, so the dialog opens with
// nothing selected instead of quietly offering the first entry.
TEST_F(OdbcConfig, AnAliasWhoseDataSourceIsGoneMustChooseAnother) {
  write("PwOdbc.INI", "[ODBC Aliases]\nOld=old\n[Old]\nDSN=Deleted Source\n");
  ScriptedDialogs dialogs;
  auto form = open<TConfigOdbcForm>("PwOdbcC");
  dialogs.next([](Dialog& d) {
    EXPECT_EQ(d.controls().curSel(idCbDSN), -1);
    d.click(IDOK);
    EXPECT_FALSE(d.ended());
  });
  form->Aliases().click(idAliasEdit);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Data Source is required."});
  // TakeAlias returns before it assigns any field when nothing is selected, so the refused OK
  // leaves the record as it was.
  EXPECT_EQ(form->AliasList().Records()[0].DSN, "Deleted Source");
}

TEST_F(OdbcConfig, TheTestConnectsToTheDataSource) {
  write("PwOdbc.INI",
        "[ODBC Aliases]\nGood=g\nGone=x\n[Good]\nDSN=Pelliwen Pubs\n[Gone]\nDSN=Deleted Source\n");
  auto form = open<TConfigOdbcForm>("PwOdbcC");
  // The list is sorted, so Gone is entry 0 and Good entry 1, the reverse of the file. The first
  // click therefore tests Good, and its success is the first box.
  form->Aliases().choose(idAliasList, 1);
  form->Aliases().click(idAliasTest);
  form->Aliases().choose(idAliasList, 0);
  form->Aliases().click(idAliasTest);
  auto shown = boxes();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "You have successfully connected to the ODBC Data \r\nSource specified in the selected ODBC alias.");
  // Root is stopped by the check of the system data sources before any connection is tried.
  // Another user gets as far as the driver manager, whose error follows the fixed heading.
  if (::geteuid() == 0) {
    EXPECT_EQ(shown[1], notSystem("Deleted Source"));
  } else {
    // The driver manager's own words follow.
    EXPECT_EQ(shown[1].substr(0, 45), "Could not connect to selected ODBC alias.\r\n\r\n");
    EXPECT_NE(shown[1].find("Data source name not found"), std::string::npos) << shown[1];
  }
}

// Root configures a service that runs as an account of its own: a data source of root's own
// would pass the test and fail in the service, so the test names it and where to register it.
TEST_F(OdbcConfig, TheTestOfRootRefusesADataSourceOnlyRootFinds) {
  PWTEST_REQUIRE(::geteuid() == 0, "a service runs as an account of its own only when root installs it");
  // From here on data sources are registered for the user alone, so root itself would find Root
  // Only while the service's account would not.
  odbc_.systemWide(false);
  odbc_.addSqlite("Root Only", programs_.path() / "root.db");
  write("PwOdbc.INI", "[ODBC Aliases]\nMine=m\n[Mine]\nDSN=Root Only\n");
  auto form = open<TConfigOdbcForm>("PwOdbcC");
  form->Aliases().choose(idAliasList, 0);
  form->Aliases().click(idAliasTest);
  EXPECT_EQ(boxes(), std::vector<std::string>{notSystem("Root Only")});
  // Connecting through SQLite can create a missing database file. Its absence shows that the test
  // stopped at the check and did not connect.
  EXPECT_FALSE(fs::exists(programs_.path() / "root.db"));
}

TEST_F(OdbcConfig, TheTestConnectsToAPostgreSqlDataSource) {
  PWTEST_REQUIRE(pwtest::OdbcRegistration::postgresDriver(), "the PostgreSQL ODBC driver is missing");
  // This also declares server, the private server whose user and data sources are used below.
  PWTEST_REQUIRE_POSTGRES(server);
  odbc_.addPostgres("Pelliwen Server", server);
  // The same server under a database name it does not have, so the login is accepted and the
  // failure concerns the database.
  odbc_.addPostgres("Pelliwen Missing", server, "nosuchdatabase");
  // Trust authentication: the server accepts its own user with any password, and no other.
  pw::TPelliwenOdbcIniFile(file("PwOdbc.INI"))
      .WriteOdbcAliases({{"Server", "s", "Pelliwen Server", server.user(), "any"},
                         {"Stranger", "x", "Pelliwen Server", "nosuchrole", "any"},
                         {"Missing", "y", "Pelliwen Missing", server.user(), ""}});
  auto form = open<TConfigOdbcForm>("PwOdbcC");
  const std::string connected =
      "You have successfully connected to the ODBC Data \r\nSource specified in the selected ODBC alias.";
  const std::string failed = "Could not connect to selected ODBC alias.\r\n\r\n";
  // Each failure in the server's own words: which login, which database.
  const std::pair<const char*, std::string> cases[] = {{"Server", ""},
                                                       {"Stranger", "role \"nosuchrole\" does not exist"},
                                                       {"Missing", "database \"nosuchdatabase\" does not exist"}};
  for (const auto& [alias, why] : cases) {
    const auto& records = form->AliasList().Records();
    // The list is sorted as Missing, Server, Stranger, unlike the order in which the aliases were
    // written, so each position is looked up by name.
    const auto at = std::find_if(records.begin(), records.end(), [&](const auto& a) { return a.Name == alias; });
    ASSERT_NE(at, records.end()) << alias;
    form->Aliases().choose(idAliasList, static_cast<int>(at - records.begin()));
    form->Aliases().click(idAliasTest);
    auto shown = boxes();
    // One click must give one box. The check also keeps shown[0] below from reading an empty list.
    ASSERT_EQ(shown.size(), 1u) << alias;
    // An empty reason marks the case that has to connect.
    if (why.empty()) {
      EXPECT_EQ(shown[0], connected);
    } else {
      EXPECT_EQ(shown[0].substr(0, failed.size()), failed) << shown[0];
      // The server's own reason has to reach the user, since the heading alone is the same for a
      // wrong login and a missing database.
      EXPECT_NE(shown[0].find(why), std::string::npos) << shown[0];
      EXPECT_EQ(shown[0].find("any"), std::string::npos) << shown[0];  // never the password
    }
  }
}

TEST_F(OdbcConfig, ConfiguredAndInstalledHereTheAgentStartsAsAServiceAndAnswers) {
  copyProgram("PwOdbc");
  const std::uint16_t port = pwtest::freePort();
  {
    // The first form saves the alias and port and is destroyed at the end of this block. What the
    // second form and the agent know afterwards must have come from the file.
    ScriptedDialogs dialogs;
    auto form = open<TConfigOdbcForm>("PwOdbcC");
    form->Listen().type(edtTcpPort, std::to_string(port));
    dialogs.next([](Dialog& d) {
      d.type(idEdtName, "Sales");
      d.choose(idCbDSN, 0);
      d.type(idEdtUserID, "sales");
      d.type(idEdtPassword, "secret");
      d.click(IDOK);
    });
    form->Aliases().click(idAliasAdd);
    form->btnOKClick();
    // A refused save leaves the form open, and the boxes printed here then say why.
    ASSERT_TRUE(form->Closed()) << ::testing::PrintToString(boxes());
  }
  // Drops the boxes shown so far, so that the comparison after the installation sees its message
  // alone.
  boxes();
  auto form = open<TConfigOdbcForm>("PwOdbcC");
  form->NTService().click(btnInstallService1);
  EXPECT_EQ(boxes(), std::vector<std::string>{"Successfully installed as a Windows NT Service."});

  const auto account = service("PelliwenODBCAgent")->runAccount();
  ASSERT_TRUE(account);
  // One full cycle: start, ask for the aliases, stop. Each call starts the agent afresh, so it
  // reads the settings as they are then. A failed ASSERT leaves the lambda alone, not the test
  // around it.
  auto startAndAsk = [&](const std::string& expected) {
    std::string output;
    ASSERT_EQ(pwscm({"start", "PelliwenODBCAgent"}, &output), 0) << output;
    // Waits for the pending state to end, not for the running state. A start that fails thus ends
    // the wait at once, and the next check prints the event log.
    ASSERT_TRUE(pwtest::waitUntil([&] { return stateOf("PelliwenODBCAgent") != kServiceStartPending; }, 60s));
    ASSERT_EQ(stateOf("PelliwenODBCAgent"), kServiceRunning) << eventLog("PelliwenODBCAgent");
    pwtest::LineClient client;
    ASSERT_TRUE(client.connect(port, "127.0.0.1", 20s));
    EXPECT_EQ(client.request("01.FetchAliases"), expected);
    client.close();
    // Stopped again and waited for, so that the next start does not meet an agent that is still
    // shutting down.
    ASSERT_EQ(pwscm({"stop", "PelliwenODBCAgent"}, &output), 0) << output;
    ASSERT_TRUE(pwtest::waitUntil([&] { return stateOf("PelliwenODBCAgent") == kServiceStopped; }, 60s));
  };
  startAndAsk("01 000 Pubs Sales");
  {
    // The alias tested here as the README says, and its database opened by the installed agent,
    // which finds the system data source where the test looked it up.
    form->Aliases().choose(idAliasList, 1);
    form->Aliases().click(idAliasTest);
    EXPECT_EQ(boxes(), std::vector<std::string>{"You have successfully connected to the ODBC Data \r\nSource "
                                                "specified in the selected ODBC alias."});
    std::string output;
    ASSERT_EQ(pwscm({"start", "PelliwenODBCAgent"}, &output), 0) << output;
    pwtest::LineClient client;
    // The allowance of 20 seconds covers the agent's start-up, since this start is not followed by
    // a wait for the running state.
    ASSERT_TRUE(client.connect(port, "127.0.0.1", 20s)) << eventLog("PelliwenODBCAgent");
    EXPECT_EQ(client.request("01.OpenDatabase Sales"), "01 000 Lock/Static");
    client.close();
    ASSERT_EQ(pwscm({"stop", "PelliwenODBCAgent"}, &output), 0) << output;
    ASSERT_TRUE(pwtest::waitUntil([&] { return stateOf("PelliwenODBCAgent") == kServiceStopped; }, 60s));
  }
  // Readable by the service's account and by nobody else.
  struct stat st {};
  ASSERT_EQ(::stat(file("PwOdbc.INI").c_str(), &st), 0);
  // The form runs as the installing user, so the file must have been handed to the service's
  // account for the agent to read it at mode 0600.
  EXPECT_EQ(st.st_uid, account->uid);
  // The mask 07777 takes in the set-id and sticky bits as well, so none of those may be set
  // either.
  EXPECT_EQ(st.st_mode & 07777, 0600u);

  // A later save keeps it so.
  ScriptedDialogs dialogs;
  // The earlier dialog script ended with its block, so this one is queued in a new object before
  // the Add click.
  dialogs.next([](Dialog& d) {
    d.type(idEdtName, "Archive");
    d.choose(idCbDSN, 0);
    d.click(IDOK);
  });
  form->Aliases().click(idAliasAdd);
  // The installed service already depends on this file. A save that left it with the configuring
  // user at mode 0600 would lock the agent out.
  form->btnOKClick();
  ASSERT_TRUE(form->Closed());
  // The answer proves that the agent could still read the file after the save. Archive was added
  // last but sorts first.
  startAndAsk("01 000 Archive Pubs Sales");
}

// Installed by pwscm rather than the NT Service page: a settings file of credentials that other
// users may read keeps the service from starting, and pwscm status says as whom it ran and why it
// stopped; given to the service's account alone, the file lets it start.
TEST_F(OdbcConfig, InstalledByPwscmTheAgentRefusesCredentialsOthersMayRead) {
  PWTEST_REQUIRE(::geteuid() == 0, "a service runs as an account of its own only when root installs it");
  copyProgram("PwOdbc");
  const std::uint16_t port = pwtest::freePort();
  {
    pw::TPelliwenOdbcIniFile ini(file("PwOdbc.INI"));
    ini.WriteOdbcAliases({{"Sales", "s", "Pelliwen Pubs", "sales", "secret"}});
    ini.SetTcpListenPort(std::to_string(port));
  }
  // Saving the aliases gives the file mode 0600, so it is opened to other readers after the
  // writing is done.
  ASSERT_EQ(::chmod(file("PwOdbc.INI").c_str(), 0644), 0);
  std::string output;
  ASSERT_EQ(pwscm({"create", "PelliwenODBCAgent", file("PwOdbc").string()}, &output), 0) << output;
  // Starting succeeds even though the agent will refuse to run: pwscm reports that the start was
  // accepted, and the refusal shows up as the stopped state and in the status text.
  ASSERT_EQ(pwscm({"start", "PelliwenODBCAgent"}, &output), 0) << output;
  ASSERT_TRUE(pwtest::waitUntil([&] { return stateOf("PelliwenODBCAgent") == kServiceStopped; }, 60s));
  ASSERT_EQ(pwscm({"status", "PelliwenODBCAgent"}, &output), 0) << output;
  const std::string settings = file("PwOdbc.INI").string();
  // The account is named after the service, in lower case and with pw- in front: PelliwenODBCAgent
  // runs as pw-pelliwenodbcagent.
  EXPECT_NE(output.find("Account:           LocalSystem (runs as pw-pelliwenodbcagent)\n"), std::string::npos)
      << output;
  // The message has to name the file, the account and the exact commands, because an administrator
  // who used pwscm sees no dialog.
  EXPECT_NE(output.find("Last run:\n  Error: The settings file " + settings +
                        " holds credentials and may be read by users other than its owner, so the service does not "
                        "start. Give it to the service's account pw-pelliwenodbcagent with mode 0600 (chown "
                        "pw-pelliwenodbcagent " + settings + "; chmod 600 " + settings + ")"),
            std::string::npos)
      << output;

  const auto account = service("PelliwenODBCAgent")->runAccount();
  ASSERT_TRUE(account);
  // Carries out the two commands the error message gave: first the owner, then the mode.
  ASSERT_EQ(::chown(settings.c_str(), account->uid, account->gid), 0);
  ASSERT_EQ(::chmod(settings.c_str(), 0600), 0);
  // The same service starts now without being created again, so the file's owner and mode were all
  // that held it back.
  ASSERT_EQ(pwscm({"start", "PelliwenODBCAgent"}, &output), 0) << output;
  pwtest::LineClient client;
  ASSERT_TRUE(client.connect(port, "127.0.0.1", 20s)) << eventLog("PelliwenODBCAgent");
  EXPECT_EQ(client.request("01.FetchAliases"), "01 000 Sales");
}

TEST_F(OdbcConfig, WindowShowsEveryPageAndTheAliasDialog) {
  testkit::ensureApp();
  TConfigOdbcForm form;
  // Set before the window is constructed, as its constructor opens the form.
  form.ProgramFile = file("PwOdbcC").string();
  TConfigWindow window(form);
  ASSERT_TRUE(window.Opened());
  EXPECT_EQ(cfgtest::grabEveryPage(window, "PwOdbcC"),
            (std::vector<std::string>{"Listen", "Buffers", "NT Service", "About", "Aliases"}));
  // The page's help text, the longest of the alias pages, ends above the list's label.
  auto* help = window.findChild<QLabel*>("lblAliasTab");
  ASSERT_TRUE(help);
  // This label is found by its text, ampersand included, because text() returns the shortcut
  // marker too.
  const QLabel* listLabel = nullptr;
  for (const QLabel* l : window.findChildren<QLabel*>())
    if (l->text() == QStringLiteral("&ODBC Aliases:")) listLabel = l;
  ASSERT_TRUE(listLabel);
  // Compares the height the wrapped text needs at the label's present width with the height it
  // has. If the text needed more, its last lines would be cut off.
  EXPECT_LE(help->heightForWidth(help->width()), help->height());
  // Positions are relative to the parent widget, so this comparison relies on both labels lying on
  // the same page. bottom() is the last row inside the label: top 10 and height 40 give 49, so a
  // list label starting at 50 still passes.
  EXPECT_LT(help->geometry().bottom(), listLabel->geometry().top());
  // Registered before the click on btnEdit, which does not return until the dialog has closed.
  // Cancel leaves the alias unchanged.
  testkit::whenModal([](QWidget& modal) {
    testkit::saveScreen(modal, "PwOdbcC", "AliasForm");
    testkit::click(modal, "btnCancel");
  });
  // Index 4 is Aliases, the last of the five pages compared above.
  window.Tabs()->setCurrentIndex(4);
  testkit::click(window, "btnEdit");
  // Fails if the dialog did not appear, in which case the actions above would have been skipped
  // unnoticed.
  EXPECT_TRUE(testkit::modalActionsDone());
}

}  // namespace
