// The service host and the program start-up as processes: the command line with its texts,
// console runs stopped by the console keys and signals, installation into a stand-in folder of
// the test's own, a service run through pwscm, and the stop watchdog.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "plat/eventlog.h"
#include "plat/registry.h"
#include "plat/scm.h"
#include "pw/NTObj.h"
#include "pw/NTSrvc.h"
#include "pwtest/support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace plat::scm;
using plat::eventlog::EventType;

// The display name appears in the printed texts. The name without the blank opens the service, its
// event log and its event source key.
const std::string kDisplay = "Pelliwen TestService";
const std::string kName = "PelliwenTestService";
// What a console run prints before anything else. Tests compare whole outputs against it, so a
// changed banner fails them too.
std::string header() {
  return pw::ProductNotice + "\nStarting Pelliwen TestService in console mode. (Version 1.2.3.4)\n" +
         "Press <Ctrl+Break> (Ctrl+\\) to stop...\n";
}

// Each test works on a program, a service state and a registry in folders of its own. The program
// runs either directly, through launch and run, or as a service that pwscm starts; the helpers
// service, state and events then look at the result from the test's own process.
class ServiceHost : public ::testing::Test {
 protected:
  // The variables are set in the test's own process as well, because the tests call ServiceManager
  // and RegKey directly and must see the same state as the programs they start.
  void SetUp() override {
    // Reachable for the account services run as.
    for (auto* d : {&programs_, &state_}) fs::permissions(d->path(), fs::perms(0755));
    pwtest::placeProgram(PW_TEST_SERVICE, program());
    ::setenv("PW_SCM_DIR", state_.path().c_str(), 1);
    // The test service runs as the shared account the tests' folders are made for.
    pwtest::writeFile(state_.path() / "scm.ini", "[Service Accounts]\nDefault=nobody\n");
    ::setenv("PW_REGISTRY_MACHINE", (registry_.path() / "machine.ini").c_str(), 1);
  }
  // Stops a service that a test left running and waits for its end before the folders are deleted.
  // The result of the stop does not matter, as the service may be stopped already. The variables
  // are cleared last, so that the stop still goes to the test's own state. The numbered service
  // needs no stop, since its test only installs it.
  void TearDown() override {
    if (auto m = ServiceManager::open("")) {
      if (auto s = m->openService(kName)) {
        ServiceStatus st;
        s->control(kServiceControlStop, st);
        pwtest::waitUntil([&] { return s->queryStatus()->currentState == kServiceStopped; }, 20s);
      }
    }
    ::unsetenv("PW_SCM_DIR");
    ::unsetenv("PW_REGISTRY_MACHINE");
  }

  fs::path program() const { return programs_.path() / "PwTestSvc"; }
  // The settings lie beside the program under its name, and must be written before the run that is
  // to read them. An empty text sets nothing.
  void settings(const std::string& text) { pwtest::writeFile(programs_.path() / "PwTestSvc.INI", text); }

  // The code stays -1 when the process did not end within the wait, so it matches none of the exit
  // codes the tests expect.
  struct Result {
    int code = -1;
    std::string output;
  };
  // Returns while the program still runs, for tests that signal it or follow its output. The
  // program's path goes in front of the arguments, as the process takes its command from the first
  // one.
  std::unique_ptr<pwtest::Process> launch(std::vector<std::string> args) {
    args.insert(args.begin(), program().string());
    pwtest::Process::Options options;
    options.env["PW_SCM_DIR"] = state_.path().string();
    options.env["PW_REGISTRY_MACHINE"] = (registry_.path() / "machine.ini").string();
    return std::make_unique<pwtest::Process>(args, options);
  }
  // Runs to the end, for at most 30 seconds. With pwscm set, the arguments go to the control tool
  // instead, as in {"start", kName}, and the result is the tool's own, not the service's.
  Result run(std::vector<std::string> args, bool pwscm = false) {
    if (pwscm) {
      args.insert(args.begin(), PW_PWSCM);
      pwtest::Process::Options options;
      options.env["PW_SCM_DIR"] = state_.path().string();
      pwtest::Process p(args, options);
      auto code = p.wait(30s);
      return Result{code ? *code : -1, p.output()};
    }
    auto p = launch(args);
    auto code = p->wait(30s);
    return Result{code ? *code : -1, p->output()};
  }

  // Opened anew at each call, so the answer is current. Null also means that the service is not
  // installed, which the tests use as their check after a removal.
  std::unique_ptr<Service> service() {
    auto m = ServiceManager::open("");
    return m ? m->openService(kName) : nullptr;
  }
  // Gives 0 when there is no service or no status, so that a wait on a state just goes on instead
  // of failing on a null.
  std::uint32_t state() {
    auto s = service();
    auto st = s ? s->queryStatus() : std::nullopt;
    return st ? st->currentState : 0;
  }
  // A log that cannot be read counts as empty, which is what a test expects when nothing was
  // logged.
  std::vector<plat::eventlog::EventRecord> events() {
    return plat::eventlog::readLog(kName).value_or(std::vector<plat::eventlog::EventRecord>{});
  }

  pwtest::TempDir programs_{"svchost"};
  pwtest::TempDir state_{"svcstate"};
  pwtest::TempDir registry_{"svcreg"};
};

// The /DEBUG line alone uses the display name without its first word: "Pelliwen TestService (2)"
// becomes "TestService (2)" there. The display name must begin with "Pelliwen ", as the cut goes
// by length.
std::string usage(const std::string& display, const std::string& name) {
  std::string shortDisplay = display.substr(std::string("Pelliwen ").size());
  return "\n"
         "Usage:  PWTESTSVC /INSTALL | /REMOVE | /CONSOLE | /DEBUG\n"
         "\n"
         "/INSTALL   Installs " +
         display +
         " as a Windows NT service.\n"
         "/REMOVE    Removes " +
         display +
         " from the installed services.\n"
         "/CONSOLE   Runs " +
         display +
         " as a console program.\n"
         "/DEBUG     Runs " +
         shortDisplay +
         " as a console program in debug mode.\n"
         "\n"
         "This program can not be run from the command line without one of\n"
         "the above parameters.  Once installed, the service can be started\n"
         "using the \"Net Start " +
         name +
         "\" command, or using the\n"
         "\"Services\" applet in the Control Panel.\n";
}

TEST_F(ServiceHost, WithoutAKnownSwitchItPrintsTheUsage) {
  // No argument, an unknown word, a known word without its slash, and one with two slashes: each
  // gets the usage and exit code 0.
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{}, {"/bogus"}, {"INSTALL"}, {"//CONSOLE"}}) {
    auto r = run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, usage(kDisplay, kName)) << (args.empty() ? "" : args[0]);
  }
  // Nothing was started or installed.
  EXPECT_FALSE(service());
  EXPECT_TRUE(events().empty());
}

TEST_F(ServiceHost, TheServiceNumberNamesTheService) {
  struct Case {
    const char* settings;
    std::string display, name;
  };
  // Only a number above zero counts: 2 adds " (2)" to the display name and "2" to the service
  // name. Zero, a negative number, a word and a missing setting leave both names plain.
  std::vector<Case> cases{
      {"[NT Services]\nServiceNumber=2\n", "Pelliwen TestService (2)", "PelliwenTestService2"},
      {"[NT Services]\nServiceNumber=0\n", kDisplay, kName},
      {"[NT Services]\nServiceNumber=-3\n", kDisplay, kName},
      {"[NT Services]\nServiceNumber=two\n", kDisplay, kName},
      {"", kDisplay, kName},
  };
  for (const auto& c : cases) {
    settings(c.settings);
    EXPECT_EQ(run({}).output, usage(c.display, c.name)) << c.settings;
  }
  // The last case left the settings empty, so the number has to be written again before the
  // installation.
  settings("[NT Services]\nServiceNumber=2\n");
  auto r = run({"/INSTALL"});
  EXPECT_EQ(r.output, "\nInstalling Service: Pelliwen TestService (2)...\n\nService successfully installed\n\n");
  auto m = ServiceManager::open("");
  auto s = m->openService("PelliwenTestService2");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->queryConfig()->displayName, "Pelliwen TestService (2)");
  EXPECT_TRUE(plat::RegKey::open(plat::RegRoot::LocalMachine, pw::EventSourceKey("PelliwenTestService2")));
}

TEST_F(ServiceHost, InstallAndRemoveWithTheirTexts) {
  const std::string installed = "\nInstalling Service: Pelliwen TestService...\n\nService successfully installed\n\n";
  const std::string removed = "\nRemoving Service: Pelliwen TestService...\n\nService successfully removed\n\n";
  // Any case, a dash for the slash, and a second argument that is ignored.
  for (std::vector<std::string> args :
       std::vector<std::vector<std::string>>{{"/INSTALL"}, {"-install"}, {"/Install", "extra"}}) {
    // Each pass removes what it installed, so the next installation starts without the service and
    // its source key.
    auto r = run(args);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, installed) << args[0];
    auto s = service();
    ASSERT_TRUE(s);
    auto cfg = s->queryConfig();
    EXPECT_EQ(cfg->binaryPath, program().string());
    EXPECT_EQ(cfg->displayName, kDisplay);
    EXPECT_EQ(cfg->startType, kServiceDemandStart);
    auto key = plat::RegKey::open(plat::RegRoot::LocalMachine, pw::EventSourceKey(kName));
    ASSERT_TRUE(key);
    EXPECT_EQ(key->value("EventMessageFile"), (plat::RegValue{plat::RegType::ExpandString, program().string(), 0}));
    EXPECT_EQ(key->dwordValue("TypesSupported"), 7u);

    r = run({"-REMOVE"});
    EXPECT_EQ(r.output, removed);
    EXPECT_FALSE(service());
    EXPECT_FALSE(plat::RegKey::open(plat::RegRoot::LocalMachine, pw::EventSourceKey(kName)));
  }

  // The loop ended with a removal, so there is nothing left to open.
  EXPECT_EQ(run({"/REMOVE"}).output,
            "\nRemoving Service: Pelliwen TestService...\n\nError in OpenService\nNo service of that name is "
            "installed\n\n");
  // The first installation succeeds and stays; the second one meets it.
  run({"/INSTALL"});
  EXPECT_EQ(run({"/INSTALL"}).output,
            "\nInstalling Service: Pelliwen TestService...\n\nError in CreateService\nA service of that name is "
            "already installed\n\n");

  // A source key that was removed behind its back: the service goes, with the warning.
  plat::RegKey::remove(plat::RegRoot::LocalMachine, pw::EventSourceKey(kName));
  // The service is still there from the installation above. The success text comes first and
  // unchanged, because the missing key does not hold up the removal.
  EXPECT_EQ(run({"/REMOVE"}).output, removed + "Warning: Could not delete the registry key for event logging.\n");
}

TEST_F(ServiceHost, ARunningServiceIsNotRemoved) {
  run({"/INSTALL"});
  ASSERT_EQ(run({"start", kName}, true).code, 0);
  // The start command returns while the service is still pending, so the test waits until it
  // really runs.
  ASSERT_TRUE(pwtest::waitUntil([&] { return state() == kServiceRunning; }));
  EXPECT_EQ(run({"/REMOVE"}).output,
            "\nRemoving Service: Pelliwen TestService...\n\n"
            "Error: This service is currently running.  You must stop the\n"
            "       service before it can be removed.  You can do this using\n"
            "       the \"Services\" applet from the Control Panel\n\n");
  // The refused removal must leave the service both installed and running; TearDown then stops it.
  EXPECT_TRUE(service());
  EXPECT_EQ(state(), kServiceRunning);
}

TEST_F(ServiceHost, RunsAsAServiceStartedAndStoppedThroughPwscm) {
  ASSERT_EQ(run({"/INSTALL"}).code, 0);
  auto r = run({"start", kName}, true);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output, kName + ": 2 START_PENDING\n");
  ASSERT_TRUE(pwtest::waitUntil([&] { return state() == kServiceRunning; }));
  auto st = service()->queryStatus();
  // The whole status is compared, not just the state: the last four fields must be 0 once the
  // service runs.
  EXPECT_EQ(*st, (ServiceStatus{kServiceWin32OwnProcess, kServiceRunning, 5, 0, 0, 0, 0}));

  r = run({"stop", kName}, true);
  EXPECT_EQ(r.code, 0) << r.output;
  EXPECT_EQ(r.output, kName + ": 3 STOP_PENDING\n");
  ASSERT_TRUE(pwtest::waitUntil([&] { return state() == kServiceStopped; }));
  EXPECT_EQ(service()->queryStatus()->win32ExitCode, 0u);

  auto log = events();
  // Exactly one entry for the start and one for the stop. The assertion also guards the indexing
  // below.
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].type, EventType::Information);
  EXPECT_EQ(log[0].eventId, pw::EventIdInformation);
  EXPECT_EQ(log[0].text, "The Pelliwen TestService service was started. (Version 1.2.3.4)\r\n" + pw::ProductNotice);
  EXPECT_EQ(log[1].type, EventType::Information);
  EXPECT_EQ(log[1].eventId, pw::EventIdInformation);
  EXPECT_EQ(log[1].text, "The Pelliwen TestService service was stopped.");

  EXPECT_EQ(run({"/REMOVE"}).code, 0);
  r = run({"status", kName}, true);
  // A query for the removed service must fail, which shows that the removal reached the service
  // manager.
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.output.find("(1060)"), std::string::npos);
}

TEST_F(ServiceHost, TheWatchdogEndsAServiceThatDoesNotStop) {
  // Five short steps of 200 ms keep the countdown far within the 20 seconds the test waits for the
  // end.
  settings("[Test]\nHangOnStop=1\nKillSteps=5\nKillStepMs=200\n");
  run({"/INSTALL"});
  ASSERT_EQ(run({"start", kName}, true).code, 0);
  // The second entry comes from the socket thread. Waiting for it makes sure that the thread runs
  // before the stop is sent.
  ASSERT_TRUE(pwtest::waitUntil([&] { return state() == kServiceRunning && events().size() == 2; }));
  EXPECT_EQ(events()[1].text, "Socket thread running");
  ServiceStatus st;
  ASSERT_TRUE(service()->control(kServiceControlStop, st));
  // STOP_PENDING is reported again on every pass, with rising check points.
  std::vector<std::uint32_t> checkPoints;
  // The condition also collects: each poll keeps a check point that differs from the last one
  // kept. Polls that see 1, 1, 2, 3 leave 1, 2, 3.
  ASSERT_TRUE(pwtest::waitUntil(
      [&] {
        auto now = service()->queryStatus();
        if (now->currentState == kServiceStopPending &&
            (checkPoints.empty() || checkPoints.back() != now->checkPoint)) {
          checkPoints.push_back(now->checkPoint);
        }
        return now->currentState == kServiceStopped;
      },
      20s));
  // Polling can miss a check point, so three are enough although the countdown has five steps.
  // Those seen must still rise strictly.
  ASSERT_GE(checkPoints.size(), 3u);
  for (std::size_t i = 1; i < checkPoints.size(); ++i) EXPECT_GT(checkPoints[i], checkPoints[i - 1]);
  EXPECT_EQ(service()->queryStatus()->win32ExitCode, 0u);

  // No "service was stopped": the process was ended.
  auto log = events();
  // The third entry is the watchdog's error, in the place where an orderly stop logs its
  // information entry.
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[2].type, EventType::Error);
  EXPECT_EQ(log[2].eventId, pw::EventIdError);
  EXPECT_EQ(log[2].text, "The Pelliwen TestService had to be terminated after it did not respond to the stop request.");
}

TEST_F(ServiceHost, ConsoleRunsStopOnTheConsoleKeysAndSigterm) {
  for (int sig : {SIGINT, SIGQUIT, SIGTERM}) {
    auto p = launch({"/CONSOLE"});
    // The signal goes only after the last line of the banner, when the program has said how it can
    // be stopped.
    ASSERT_TRUE(p->waitForOutput("to stop...\n")) << p->output();
    p->signal(sig);
    EXPECT_EQ(p->wait(20s), 0) << sig;
    // The watchdog has one pass at most before the stop completes; none follows the end.
    std::string ended = "Pelliwen TestService has ended.\n\n";
    // Read after the process has ended, so that the comparison covers all it printed. Without
    // settings the countdown begins at 60, and whether its first line appears depends on which
    // thread is quicker.
    std::string out = p->output();
    EXPECT_TRUE(out == header() + ended || out == header() + "Shutting down (60)\n" + ended) << out;
  }
  // The console run logs to the console, never to the event log.
  EXPECT_TRUE(events().empty());
}

TEST_F(ServiceHost, DebugAndTraceRuns) {
  auto p = launch({"/debug"});
  ASSERT_TRUE(p->waitForOutput("to stop...\n")) << p->output();
  EXPECT_NE(p->output().find("Starting Pelliwen TestService in debug mode. (Version 1.2.3.4)\n"), std::string::npos);
  // Debug mode changes the banner but prints no trace lines; those belong to the trace switch
  // below.
  EXPECT_EQ(p->output().find("Trace: "), std::string::npos);
  p->signal(SIGINT);
  EXPECT_EQ(p->wait(20s), 0);

  p = launch({"-Trace"});
  ASSERT_TRUE(p->waitForOutput("to stop...\n")) << p->output();
  EXPECT_NE(p->output().find("Starting Pelliwen TestService in console mode."), std::string::npos);
  // This line comes after the banner, so it has to be waited for. The one checked at the end needs
  // no wait, since the process is over by then.
  EXPECT_TRUE(p->waitForOutput("Trace: 00362\n")) << p->output();
  p->signal(SIGINT);
  EXPECT_EQ(p->wait(20s), 0);
  EXPECT_NE(p->output().find("Trace: 00363\n"), std::string::npos);
}

TEST_F(ServiceHost, TheConsoleCountdownEndsInTheWatchdogsError) {
  settings("[Test]\nHangOnStop=1\nKillSteps=3\nKillStepMs=100\n");
  auto p = launch({"/CONSOLE"});
  ASSERT_TRUE(p->waitForOutput("Socket thread running\n"));
  p->signal(SIGINT);
  // A run ended by the watchdog exits with 1, where an orderly console stop exits with 0.
  EXPECT_EQ(p->wait(20s), 1);
  // The comparison of the whole output also shows that the "has ended" line of an orderly stop
  // does not appear.
  EXPECT_EQ(p->output(), header() + "Socket thread running\n" +
                             "Shutting down (3)\nShutting down (2)\nShutting down (1)\n"
                             "The Pelliwen TestService had to be terminated after it did not respond to the stop "
                             "request.\n");
}

}  // namespace
