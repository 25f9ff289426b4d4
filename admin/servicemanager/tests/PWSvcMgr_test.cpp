// PWSvcMgr's windows offscreen over a service store of the test's own with the echo agent as a
// real service, one running and one stopped: the list and its refreshes, the commands' enabling,
// start and stop (and a start that fails at once), console runs and the configuration program
// through a scripted launcher, the computer list, the dialogs, the window's place and columns,
// and screenshots of each.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include "EchoServices.h"
#include "PWSvcMgrCn.h"
#include "PWSvcMgrFm.h"
#include "inidb.h"
#include "plat/eventlog.h"
#include "plat/gui/fakes.h"
#include "plat/gui/testing.h"
#include "plat/gui/text.h"
#include "plat/gui/win.h"
#include "pwtest/require.h"

namespace {

using namespace svcmgrtest;
using namespace plat::gui;
using pw::TCommandStates;
using pw::TServiceRow;

constexpr char kEcho2[] = "PelliwenEchoAgent2";
constexpr char kEcho2Display[] = "Pelliwen EchoAgent (2)";

class PWSvcMgrWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    testkit::ensureApp();
    services.createEcho();
    echo2 = services.addEchoFolder("second", 2);
    services.create(kEcho2, kEcho2Display, echo2.string());
    services.start(kEcho);
    // The configuration program beside the service program.
    pwtest::writeFile(echo2.parent_path() / "PwEchoC", "#!/bin/sh\n");
    std::filesystem::permissions(echo2.parent_path() / "PwEchoC", std::filesystem::perms(0755));
  }
  void TearDown() override { form.reset(); }

  void Open() {
    pw::TFormServiceManager::TOptions options;
    options.IniFileName = (listDir.path() / "KvSvcMgr.ini").string();
    options.RefreshInterval = 20;
    form = std::make_unique<pw::TFormServiceManager>(options);
    form->show();
  }
  std::vector<std::string> States() const {
    std::vector<std::string> out;
    for (const auto& r : form->Rows()) out.push_back(r.State);
    return out;
  }
  bool WaitForStates(const std::vector<std::string>& states) {
    return testkit::pumpUntil([&] { return States() == states; }, 20s);
  }
  void SelectRows(const std::vector<int>& rows) {
    QTreeWidget& list = form->ListViewServices();
    list.clearSelection();
    for (int r : rows) list.topLevelItem(r)->setSelected(true);
  }
  QAction* Action(const char* name) { return form->findChild<QAction*>(name); }

  EchoServices services;
  std::filesystem::path echo2;
  pwtest::TempDir listDir{"svcmgrlist"};
  ScriptedPrompts prompts;
  SeamScope promptsScope{prompts};
  ScriptedLauncher launcher;
  SeamScope launcherScope{launcher};
  std::unique_ptr<pw::TFormServiceManager> form;
};

TEST_F(PWSvcMgrWindow, ListsARunningAndAStoppedServiceAndFollowsTheSelection) {
  Open();
  EXPECT_EQ(plat::gui::fromQt(form->windowTitle()), "Pelliwen Service Manager");
  EXPECT_EQ(form->Rows(), (std::vector<TServiceRow>{{"(Local)", kEchoDisplay, "Started", kEcho},
                                                    {"(Local)", kEcho2Display, "", kEcho2}}));
  // Nothing selected: every service command is off.
  EXPECT_EQ(form->CommandStates(), TCommandStates{});

  struct Case {
    std::vector<int> rows;
    TCommandStates states;
    std::string status;
  };
  const std::string exe = services.echoProgram().string();
  const std::vector<Case> cases{
      {{1}, {true, false, true, true, true}, echo2.string()},
      {{0}, {false, true, false, false, true}, exe},
      // Several rows: the first selected one decides.
      {{0, 1}, {false, true, false, false, true}, exe},
      {{}, {}, ""},
  };
  for (const auto& c : cases) {
    SelectRows(c.rows);
    EXPECT_EQ(form->CommandStates(), c.states) << c.rows.size();
    if (!c.status.empty()) {
      EXPECT_EQ(form->StatusText(), c.status);
    }
  }
  // The menu entries follow the buttons.
  SelectRows({1});
  testkit::saveScreen(*form, "PWSvcMgr", "main-stopped-selected");
  for (const char* name : {"StartService", "PopupConsoleMode", "PopupProperties", "Properties"})
    EXPECT_TRUE(Action(name)->isEnabled()) << name;
  for (const char* name : {"Stop", "StopService"}) EXPECT_FALSE(Action(name)->isEnabled()) << name;
  EXPECT_TRUE(form->findChild<QMenu*>("RunMenu")->isEnabled());
  SelectRows({0});
  EXPECT_FALSE(form->findChild<QMenu*>("PopupRunMenu")->isEnabled());
  testkit::saveScreen(*form, "PWSvcMgr", "main");

  auto* popup = form->findChild<QMenu*>("ServicesPopupMenu");
  popup->popup(form->mapToGlobal(QPoint(60, 80)));
  testkit::saveScreen(*popup, "PWSvcMgr", "popup");
  popup->hide();
  auto* menu = form->findChild<QMenu*>("ServiceMenu");
  menu->popup(form->mapToGlobal(QPoint(40, 20)));
  testkit::saveScreen(*menu, "PWSvcMgr", "service-menu");
  menu->hide();
}

TEST_F(PWSvcMgrWindow, StartsAndStopsTheSelectedServices) {
  Open();
  SelectRows({1});
  Action("Start")->trigger();
  EXPECT_FALSE(Action("Start")->isEnabled());
  ASSERT_TRUE(WaitForStates({"Started", "Started"})) << testing::PrintToString(States()) << " "
                                                     << testing::PrintToString(prompts.texts());
  EXPECT_EQ(services.state(kEcho2), kServiceRunning);
  // The in-place refresh keeps the selection and the buttons follow it.
  ASSERT_TRUE(testkit::pumpUntil([&] { return form->CommandStates().Stop; }));

  SelectRows({0, 1});
  Action("StopService")->trigger();
  ASSERT_TRUE(WaitForStates({"", ""}));
  EXPECT_TRUE(prompts.texts().empty());
  // Stop is off for stopped services; its handler, run anyway, shows the first failure and ends.
  SelectRows({0, 1});
  EXPECT_FALSE(Action("Stop")->isEnabled());
  Action("Stop")->trigger();
  EXPECT_TRUE(prompts.texts().empty());
  form->ToolButtonStopClick();
  ASSERT_EQ(prompts.texts().size(), 1u);
  EXPECT_EQ(prompts.texts()[0], "The service is not running");
  EXPECT_EQ(prompts.boxes()[0].style, win::MB_OK | win::MB_ICONSTOP);
}

// A listener that holds a TCP port on every address.
struct PortHolder {
  explicit PortHolder(std::uint16_t port) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    held = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd, 1) == 0;
  }
  ~PortHolder() { release(); }
  void release() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  int fd = -1;
  bool held = false;
};

TEST_F(PWSvcMgrWindow, AServiceThatStopsRightAfterItsStartIsShownStoppedAndToldOfOnce) {
  // The second echo agent's port is taken by another program.
  const std::uint16_t port = pwtest::freePort();
  PortHolder holder(port);
  ASSERT_TRUE(holder.held);
  pwtest::writeFile(echo2.parent_path() / "PwEcho.INI",
                    "[Listen]\nTcpListenPort=" + std::to_string(port) + "\n[NT Services]\nServiceNumber=2\n");
  Open();
  int refreshes = 0;
  auto previous = form->ServiceManager().OnRefresh;
  form->ServiceManager().OnRefresh = [&refreshes, previous] {
    previous();
    ++refreshes;
  };
  SelectRows({1});
  Action("Start")->trigger();
  ASSERT_TRUE(WaitForStates({"Started", "Stopped"})) << testing::PrintToString(States()) << " "
                                                     << testing::PrintToString(prompts.texts());
  ASSERT_TRUE(testkit::pumpUntil([&] { return !prompts.texts().empty(); }));
  // Told once, however many refreshes follow.
  const int seen = refreshes;
  ASSERT_TRUE(testkit::pumpUntil([&] { return refreshes >= seen + 5; }));
  ASSERT_EQ(prompts.texts().size(), 1u);
  const std::string told = prompts.texts()[0];
  const std::string head = std::string(kEcho2Display) + " stopped right after it was started.\r\n\r\nIts event log, " +
                           plat::eventlog::logFile(kEcho2).string() + ", says:";
  EXPECT_EQ(told.substr(0, head.size()), head) << told;
  EXPECT_NE(told.find("\r\nWarning: Could not initialize socket for TCP/IP on port " + std::to_string(port) +
                      ": Error 10048 (Address already in use) Binding Socket"),
            std::string::npos)
      << told;
  EXPECT_NE(told.find("\r\nError: Could not initialize any sockets."), std::string::npos) << told;
  EXPECT_EQ(prompts.boxes()[0].style, win::MB_OK | win::MB_ICONEXCLAMATION);
  // It can be started again.
  SelectRows({1});
  EXPECT_TRUE(form->CommandStates().Start);
  testkit::saveScreen(*form, "PWSvcMgr", "main-failed-start");
  // The box as the user sees it.
  {
    SeamScope real(qtPrompts());
    testkit::whenModal([](QWidget& modal) {
      testkit::saveScreen(modal, "PWSvcMgr", "failed-start-box");
      if (auto* box = qobject_cast<QMessageBox*>(&modal)) box->buttons().front()->click();
    });
    plat::gui::prompts().messageBox(prompts.boxes()[0]);
    EXPECT_TRUE(testkit::modalActionsDone());
  }

  // With the port free the next start works, and nothing more is told.
  holder.release();
  Action("Start")->trigger();
  ASSERT_TRUE(WaitForStates({"Started", "Started"})) << testing::PrintToString(prompts.texts());
  EXPECT_EQ(prompts.texts().size(), 1u);
}

TEST_F(PWSvcMgrWindow, AStartItsAccountCannotLaunchNamesTheServiceTheAccountTheProgramAndTheFix) {
  PWTEST_REQUIRE(::geteuid() == 0, "only a service started by root runs as an account other than the caller's");
  // The second echo agent's folder is its owner's alone.
  const std::filesystem::path folder = echo2.parent_path();
  std::filesystem::permissions(folder, std::filesystem::perms(0700));
  Open();
  SelectRows({1});
  Action("Start")->trigger();
  ASSERT_EQ(prompts.texts().size(), 1u);
  std::filesystem::permissions(folder, std::filesystem::perms(0755));
  EXPECT_EQ(prompts.texts()[0],
            std::string(kEcho2Display) + " could not be started: its account nobody cannot run its program " +
                echo2.string() + " (Access was denied).\r\n\r\nThe folder " + folder.string() +
                " is closed to nobody. Let the account enter it (chmod o+x " + folder.string() +
                ") or move the program to a folder it may enter, then start the service again.");
  EXPECT_EQ(prompts.boxes()[0].style, win::MB_OK | win::MB_ICONEXCLAMATION);
  EXPECT_EQ(services.state(kEcho2), kServiceStopped);
  {
    SeamScope real(qtPrompts());
    testkit::whenModal([](QWidget& modal) {
      testkit::saveScreen(modal, "PWSvcMgr", "failed-launch-box");
      if (auto* box = qobject_cast<QMessageBox*>(&modal)) box->buttons().front()->click();
    });
    plat::gui::prompts().messageBox(prompts.boxes()[0]);
    EXPECT_TRUE(testkit::modalActionsDone());
  }
}

TEST_F(PWSvcMgrWindow, OpensInTheMiddleOfTheScreenWithEveryNameInFull) {
  services.create("PelliwenComServer", "Pelliwen CommunicationsServer", services.echoProgram().string());
  Open();
  QTreeWidget& list = form->ListViewServices();
  ASSERT_TRUE(testkit::pumpUntil([&] { return list.viewport()->width() > 0; }));
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  // Within the window frame's margins, which are known only once the window is up.
  EXPECT_LE((form->frameGeometry().center() - screen.center()).manhattanLength(), 10)
      << form->frameGeometry().x() << "," << form->frameGeometry().y() << " " << form->width() << "x"
      << form->height() << " on " << screen.width() << "x" << screen.height();
  EXPECT_GT(list.columnWidth(1), list.fontMetrics().horizontalAdvance(QStringLiteral("Pelliwen CommunicationsServer")));
  EXPECT_EQ(list.columnWidth(0), 140);
  // Every column in view, none cut by the window.
  EXPECT_LE(list.header()->length(), list.viewport()->width());
  testkit::saveScreen(*form, "PWSvcMgr", "main-long-names");

  // Short names keep the column at its width.
  form.reset();
  services.remove("PelliwenComServer");
  Open();
  EXPECT_EQ(form->ListViewServices().columnWidth(1), 180);
}

TEST_F(PWSvcMgrWindow, AStartUpFailureNamesTheFolderTheServicesAreKeptIn) {
  pwtest::TempDir broken("svcmgrbroken");
  pwtest::writeFile(broken / "file", "");
  const std::string bad = (broken / "file").string();
  ::setenv("PW_SCM_DIR", bad.c_str(), 1);
  Open();
  ASSERT_TRUE(testkit::pumpUntil([&] { return !prompts.texts().empty(); }));
  ::setenv("PW_SCM_DIR", services.state().c_str(), 1);
  ASSERT_EQ(prompts.texts().size(), 1u);
  const std::string tail = "\r\n\r\nThe services of this computer are kept in " + bad + ".";
  const std::string shown = prompts.texts()[0];
  ASSERT_GT(shown.size(), tail.size());
  EXPECT_EQ(shown.substr(shown.size() - tail.size()), tail);
}

TEST_F(PWSvcMgrWindow, AnEnabledToolButtonShowsItsColoursAndADisabledOneDoesNot) {
  Open();
  // Some pixel of the picture in a strong colour: greys alone read as disabled.
  auto coloured = [&](const char* name) {
    const QImage image = form->findChild<QWidget*>(name)->grab().toImage();
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x) {
        const QColor c = image.pixelColor(x, y);
        if (c.hsvSaturation() > 120 && c.value() > 80) return true;
      }
    return false;
  };
  struct Case {
    std::vector<int> rows;
    const char* button;
    bool enabled;
  };
  const Case cases[] = {
      {{1}, "ToolButtonProperties", true}, {{1}, "ToolButtonStart", true}, {{1}, "ToolButtonStop", false},
      {{0}, "ToolButtonStart", false},     {{0}, "ToolButtonStop", true},  {{}, "ToolButtonProperties", false},
  };
  for (const Case& c : cases) {
    SelectRows(c.rows);
    EXPECT_EQ(form->findChild<QWidget*>(c.button)->isEnabled(), c.enabled) << c.button;
    EXPECT_EQ(coloured(c.button), c.enabled) << c.button << " " << c.rows.size();
  }
  SelectRows({1});
  testkit::saveScreen(*form->findChild<QWidget*>("ToolBar"), "PWSvcMgr", "toolbar-stopped-selected");
}

TEST_F(PWSvcMgrWindow, RunsConsoleModesAndTheConfigurationProgramThroughTheLauncher) {
  const std::filesystem::path cwd = std::filesystem::current_path();
  Open();
  SelectRows({1});
  Action("ConsoleMode")->trigger();
  Action("PopupConsoleModeDebug")->trigger();
  Action("Properties")->trigger();
  const std::string folder = echo2.parent_path().string();
  const std::string exe = echo2.string();
  const auto started = launcher.started();
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0].argv, (std::vector<std::string>{folder + "/PwConsol.cmd", exe}));
  EXPECT_EQ(started[0].consoleTitle, std::string(kEcho2Display) + " [CONSOLE]");
  EXPECT_EQ(started[1].argv, (std::vector<std::string>{folder + "/PwDebug.cmd", exe}));
  EXPECT_EQ(started[1].consoleTitle, std::string(kEcho2Display) + " [DEBUG]");
  EXPECT_EQ(started[2].argv, (std::vector<std::string>{folder + "/PwEchoC"}));
  for (int i : {0, 1}) EXPECT_TRUE(started[static_cast<std::size_t>(i)].newConsole);
  EXPECT_FALSE(started[2].newConsole);
  for (const auto& r : started) EXPECT_EQ(r.directory, folder);
  // The manager's own folder never changes.
  EXPECT_EQ(std::filesystem::current_path(), cwd);

  // Without a terminal program the real launcher says so.
  {
    SeamScope real(systemLauncher());
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    const char* terminal = std::getenv("PW_TERMINAL");
    const std::string savedTerminal = terminal ? terminal : "";
    ::unsetenv("PW_TERMINAL");
    ::setenv("PATH", listDir.path().c_str(), 1);
    Action("ConsoleMode")->trigger();
    ::setenv("PATH", path.c_str(), 1);
    if (terminal) ::setenv("PW_TERMINAL", savedTerminal.c_str(), 1);
    EXPECT_EQ(prompts.texts(), (std::vector<std::string>{"No terminal program was found to run a console in (set PW_TERMINAL)."}));
  }
  // A launch that fails is reported.
  launcher.fail("Cannot start PwConsol.cmd: Permission denied.");
  Action("ConsoleMode")->trigger();
  EXPECT_EQ(prompts.texts().size(), 2u);
  EXPECT_EQ(prompts.texts().back(), "Cannot start PwConsol.cmd: Permission denied.");
  // A configuration program that is missing is not looked for anywhere else.
  std::filesystem::remove(echo2.parent_path() / "PwEchoC");
  Action("PopupProperties")->trigger();
  ASSERT_EQ(prompts.texts().size(), 3u);
  EXPECT_EQ(prompts.texts()[2], "Unable to run " + folder + "/PwEchoC: it is not a program file in the folder of the service program.");
  // The refused launch reached the launcher, the missing program did not.
  EXPECT_EQ(launcher.started().size(), 4u);
}

TEST_F(PWSvcMgrWindow, ChoosingAComputerKeepsTheListInItsFileAndFallsBackOnFailure) {
  Open();
  const std::filesystem::path file = listDir.path() / "KvSvcMgr.ini";
  pw::TINIComboBox& combo = form->EditMachineName();
  EXPECT_EQ(combo.count(), 0);

  combo.setEditText("elsewhere");
  form->ToolButtonMachineNameClick();
  EXPECT_EQ(prompts.texts(), (std::vector<std::string>{"Can not find computer named elsewhere"}));
  EXPECT_EQ(form->ServiceManager().MachineName(), "");
  EXPECT_TRUE(form->ServiceManager().Active());
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_FALSE(form->AnimationVisible());
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  combo.setEditText("localhost");
  form->ToolButtonMachineNameClick();
  EXPECT_EQ(prompts.texts().size(), 1u);
  EXPECT_EQ(form->ServiceManager().MachineName(), "localhost");
  EXPECT_EQ(pwtest::readFile(file), "[Computers]\n0=localhost\n");
  EXPECT_EQ(combo.Items(), (std::vector<std::string>{"localhost"}));
  EXPECT_EQ(form->Rows().at(0).Computer, "localhost");
  // The local computer by name still offers console runs.
  SelectRows({1});
  EXPECT_TRUE(form->CommandStates().RunConsole);

  // A name in the list is selected and nothing is written; after a console run the list still
  // goes to the file named at start-up.
  Action("ConsoleMode")->trigger();
  combo.setEditText("localhost");
  form->ToolButtonMachineNameClick();
  EXPECT_EQ(pwtest::readFile(file), "[Computers]\n0=localhost\n");
  combo.setEditText("LOCALHOST");
  form->ToolButtonMachineNameClick();
  EXPECT_EQ(pwtest::readFile(file), "[Computers]\n0=localhost\n1=LOCALHOST\n");
  EXPECT_FALSE(std::filesystem::exists(echo2.parent_path() / "KvSvcMgr.ini"));

  // The next start shows the list.
  form.reset();
  Open();
  EXPECT_EQ(form->EditMachineName().Items(), (std::vector<std::string>{"localhost", "LOCALHOST"}));
}

TEST_F(PWSvcMgrWindow, LaunchesAreForTheLocalComputerOnly) {
  Open();
  SelectRows({1});
  ASSERT_TRUE(form->CommandStates().RunConsole);
  // The component names another computer (inactive, so nothing is read from it): the rows of
  // this computer that are still shown must not start anything here.
  form->ServiceManager().SetActive(false);
  form->ServiceManager().SetMachineName("far");
  form->ToolButtonRunConsoleClick();
  form->ToolButtonRunDebugClick();
  form->ToolButtonPropertiesClick();
  EXPECT_TRUE(launcher.started().empty());
  form->ListViewServicesClick();
  EXPECT_EQ(form->CommandStates(), (TCommandStates{true, false, false, false, false}));
}

TEST_F(PWSvcMgrWindow, TheListIsRebuiltWhenAnotherServiceTakesARowsPlace) {
  Open();
  form->ServiceManager().SetActive(false);
  form->ServiceManager().SetRefreshInterval(100000);
  form->ServiceManager().SetActive(true);
  ASSERT_EQ(form->Rows().size(), 2u);
  // Same number of services, the second one another.
  services.remove(kEcho2);
  services.create("PelliwenFileAgent", "Pelliwen FileAgent", services.echoProgram().string());
  form->ServiceManager().Refresh();
  EXPECT_EQ(form->Rows(), (std::vector<TServiceRow>{{"(Local)", kEchoDisplay, "Started", kEcho},
                                                    {"(Local)", "Pelliwen FileAgent", "", "PelliwenFileAgent"}}));
}

TEST_F(PWSvcMgrWindow, ATimedRefreshThatKeepsFailingShowsOneBox) {
  Open();
  pwtest::TempDir broken("svcmgrbroken");
  pwtest::writeFile(broken / "file", "");
  ::setenv("PW_SCM_DIR", (broken / "file").c_str(), 1);
  ASSERT_TRUE(testkit::pumpUntil([&] { return !prompts.texts().empty(); }));
  testkit::pumpUntil([] { return false; }, 300ms);
  ::setenv("PW_SCM_DIR", services.state().c_str(), 1);
  EXPECT_EQ(prompts.texts().size(), 1u);
  EXPECT_EQ(prompts.boxes()[0].style, win::MB_OK | win::MB_ICONSTOP);
}

TEST_F(PWSvcMgrWindow, TheComputerAndAboutDialogs) {
  Open();
  form->EditMachineName().setEditText("localhost");
  std::string shown;
  testkit::whenModal([&](QWidget& modal) {
    auto* edit = modal.findChild<QLineEdit*>("EditMachineNameDlg");
    shown = fromQt(edit->text());
    EXPECT_EQ(edit->selectedText(), edit->text());
    testkit::saveScreen(modal, "PWSvcMgr", "computer-name");
    testkit::typeInto(modal, "EditMachineNameDlg", ".");
    testkit::click(modal, "OKBtn");
  });
  form->findChild<QAction*>("Computer")->trigger();
  EXPECT_EQ(shown, "localhost");
  EXPECT_EQ(form->ServiceManager().MachineName(), ".");
  EXPECT_EQ(fromQt(form->EditMachineName().currentText()), ".");
  // Cancel changes nothing.
  testkit::whenModal([](QWidget& modal) {
    testkit::typeInto(modal, "EditMachineNameDlg", "far");
    testkit::click(modal, "CancelBtn");
  });
  form->findChild<QAction*>("Computer")->trigger();
  EXPECT_EQ(form->ServiceManager().MachineName(), ".");

  testkit::whenModal([](QWidget& modal) {
    testkit::saveScreen(modal, "PWSvcMgr", "about");
    testkit::click(modal, "OKButton");
  });
  form->findChild<QAction*>("About")->trigger();
  EXPECT_TRUE(testkit::modalActionsDone());
  EXPECT_TRUE(prompts.texts().empty());
}

}  // namespace
