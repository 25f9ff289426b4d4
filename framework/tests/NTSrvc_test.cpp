/*
 * Runs the service host inside the test process, with service control replaced by a recorder, and
 * compares the full sequence of status reports and logged events. ServiceMain registers the
 * control handler, starts a service thread that runs the start hook, and returns after STOPPED; a
 * test that needs the service alive holds that hook and sends controls through the recorded
 * handler. The state of the host is global, so the fixture resets it before and after each test.
 */
#include "pw/NTSrvc.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "plat/console.h"
#include "plat/error.h"
#include "plat/eventlog.h"
#include "plat/scm.h"
#include "plat/sync.h"
#include "pw/Exception.h"
#include "pw/Strings.h"
#include "pwtest/stdout.h"
#include "pwtest/support.h"

namespace {

using namespace pw;
using namespace plat::scm;

// Puts the arguments in the order of the status structure; the exit code comes last here because
// it is 0 in most expectations.
ServiceStatus Status(std::uint32_t state, std::uint32_t accepted, std::uint32_t checkPoint, std::uint32_t hint,
                     std::uint32_t exitCode = 0) {
  return ServiceStatus{kServiceWin32OwnProcess, state, accepted, exitCode, 0, checkPoint, hint};
}

// The host in this process, with service control replaced by a recorder.
class Host : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetServiceHostForTests();
    ::setenv("PW_SCM_DIR", dir_.path().c_str(), 1);
    // The names are given in full here, without the prefix and number that SetServiceName would
    // add.
    AssignServiceName("PelliwenHostTest");
    AssignServiceDisplayName("Pelliwen HostTest");
    // Stop is 1 and shutdown is 4, which gives the 5 seen in the expected reports.
    SetControlsAccepted(kServiceAcceptStop | kServiceAcceptShutdown);
    SetServiceControlForTests(Control());
  }
  // Registers the handler (failing with Error when it is set) and records the reports.
  TServiceControlForTests Control(std::uint32_t Error = 0, bool FailServiceThread = false) {
    TServiceControlForTests control;
    control.Register = [this, Error](std::function<void(std::uint32_t)> h) {
      std::lock_guard lock(mutex_);
      handler_ = std::move(h);
      // Stands for the last error that a real registration would leave behind; the host takes its
      // exit code from there.
      plat::setLastError(Error);
      return Error == 0;
    };
    control.Send = [this](const ServiceStatus& s) {
      std::lock_guard lock(mutex_);
      // A report is recorded even when sends_ makes the sending fail.
      sent_.push_back(s);
      return sends_;
    };
    control.FailServiceThread = FailServiceThread;
    return control;
  }
  void TearDown() override {
    ResetServiceHostForTests();
    SetApplicationExceptionHandler(nullptr);
    ::unsetenv("PW_SCM_DIR");
  }

  std::vector<ServiceStatus> sent() {
    std::lock_guard lock(mutex_);
    return sent_;
  }
  // Looks at the latest report only, so it suits states in which the service stays until the test
  // acts.
  bool reached(std::uint32_t state) {
    return pwtest::waitUntil([&] {
      auto s = sent();
      return !s.empty() && s.back().currentState == state;
    });
  }
  void control(std::uint32_t c) {
    std::function<void(std::uint32_t)> h;
    {
      std::lock_guard lock(mutex_);
      // The handler is copied and then called without the lock: it sends reports, and Send takes
      // the same mutex, so calling it under the lock would block forever.
      h = handler_;
    }
    ASSERT_TRUE(h);
    h(c);
  }
  std::vector<std::string> events() {
    std::vector<std::string> out;
    // A log that does not exist yet counts as one without events.
    for (auto& r : plat::eventlog::readLog("PelliwenHostTest").value_or(std::vector<plat::eventlog::EventRecord>{})) {
      out.push_back(r.text);
    }
    return out;
  }

  pwtest::TempDir dir_{"ntsrvc"};
  std::mutex mutex_;
  std::vector<ServiceStatus> sent_;
  std::function<void(std::uint32_t)> handler_;
  bool sends_ = true;
};

TEST_F(Host, AServiceRunReportsItsStatesWithCheckPointsAndHints) {
  plat::Event release;
  int stops = 0;
  // The first hook is the start, the fourth the stop and the fifth the shutdown. The start hook
  // blocks until the stop hook sets the event, which keeps the service running meanwhile.
  SetServiceHooks(TServiceHooks{[&] { release.wait(); },
                                {},
                                {},
                                [&] {
                                  ++stops;
                                  release.set();
                                },
                                {}});
  // ServiceMain returns only after the service has stopped, so it needs its own thread.
  std::thread service(ServiceMain);
  ASSERT_TRUE(reached(kServiceRunning));
  control(kServiceControlInterrogate);
  control(kServiceControlStop);
  service.join();
  EXPECT_EQ(stops, 1);
  // Check points count up while a state is pending, with a hint of 5000 milliseconds, and are 0 in
  // a settled state; a new pending state starts again at 1. No controls are accepted while the
  // service starts.
  EXPECT_EQ(sent(), (std::vector<ServiceStatus>{
                        Status(kServiceStartPending, 0, 1, 5000),
                        Status(kServiceStartPending, 0, 2, 5000),
                        Status(kServiceRunning, 5, 0, 0),
                        Status(kServiceRunning, 5, 0, 0),  // interrogate: the state again
                        Status(kServiceStopPending, 5, 1, 5000),
                        Status(kServiceStopPending, 5, 2, 5000),  // the service thread's signal
                        Status(kServiceStopped, 5, 0, 0),
                    }));
  EXPECT_EQ(events(), std::vector<std::string>{"The Pelliwen HostTest service was stopped."});

  // Nothing is reported after STOPPED.
  EXPECT_FALSE(ReportStatusToSCM(kServiceStopPending));
  PauseService();
  ResumeService();
  // Still the seven reports from above: stopping, pausing and resuming a stopped service sent
  // nothing.
  EXPECT_EQ(sent().size(), 7u);
  EXPECT_EQ(CurrentServiceState(), kServiceStopped);
}

TEST_F(Host, AStartHookThatFailsEndsTheServiceInOrder) {
  SetServiceHooks(TServiceHooks{[] { throw Exception("no sockets today"); }, {}, {}, {}, {}});
  // Needs no thread of its own here, since the failing start hook ends the service by itself.
  ServiceMain();
  auto s = sent();
  ASSERT_FALSE(s.empty());
  EXPECT_EQ(s.back().currentState, kServiceStopped);
  // The log puts the place of the failure in brackets before the text and adds the full stop.
  EXPECT_EQ(events(), (std::vector<std::string>{"[ServiceThread.Execute] no sockets today.",
                                                "The Pelliwen HostTest service was stopped."}));
}

TEST_F(Host, WithoutAServiceThreadTheServiceStopsInsteadOfRunning) {
  SetServiceControlForTests(Control(0, true));
  ServiceMain();
  // The second check point is still reported, then STOPPED follows without RUNNING in between.
  EXPECT_EQ(sent(),
            (std::vector<ServiceStatus>{Status(kServiceStartPending, 0, 1, 5000),
                                        Status(kServiceStartPending, 0, 2, 5000), Status(kServiceStopped, 5, 0, 0)}));
  EXPECT_EQ(events(), (std::vector<std::string>{"[ServiceThread.Create] The service thread cannot be created.",
                                                "The Pelliwen HostTest service was stopped."}));
}

TEST_F(Host, AFailedRegistrationIsLoggedAndItsCodeReported) {
  SetServiceControlForTests(Control(plat::kErrorFailedServiceControllerConnect));
  ServiceMain();
  // Every report after a logged error carries its code.
  EXPECT_EQ(sent(), (std::vector<ServiceStatus>{Status(kServiceStopped, 5, 0, 0, 1063)}));
  EXPECT_EQ(ServiceExitCode(), 1063u);
  auto e = events();
  ASSERT_EQ(e.size(), 2u);
  // The expected text is built from the last error, which must still be the one from the
  // registration.
  EXPECT_EQ(e[0], "[RegisterServiceCtrlHandler] " + LastErrorText() + ".");
}

TEST_F(Host, AReportThatCannotBeSentIsLogged) {
  sends_ = false;
  // The recorder does not set an error when it refuses a report, so the test supplies the one to
  // be logged.
  plat::setLastError(plat::kErrorInvalidHandle);
  EXPECT_FALSE(ReportStatusToSCM(kServiceRunning));
  EXPECT_EQ(events(), std::vector<std::string>{"[SetServiceStatus] The handle is not valid."});
  EXPECT_EQ(ServiceExitCode(), plat::kErrorInvalidHandle);
}

TEST_F(Host, FailingHooksAreLoggedAndStopTheService) {
  SetServiceHooks(
      TServiceHooks{{}, {}, {}, [] { throw Exception("stop failed"); }, [] { throw Exception("shutdown failed"); }});
  ReportStatusToSCM(kServiceRunning);
  // Called directly, without ServiceMain, so the exceptions of the hooks must be caught in the
  // handler itself.
  ControlHandler(kServiceControlStop);
  ControlHandler(kServiceControlShutdown);
  EXPECT_EQ(events(), (std::vector<std::string>{"[StopService] stop failed.", "[ShutdownService] shutdown failed."}));
  auto s = sent();
  // The first report is the RUNNING sent above. The other four are all STOP_PENDING, since no
  // ServiceMain is there to report STOPPED.
  ASSERT_EQ(s.size(), 5u);
  for (std::size_t i = 1; i < s.size(); ++i) EXPECT_EQ(s[i].currentState, kServiceStopPending);
}

TEST_F(Host, ConsoleEventsThatStopTheProgram) {
  int stops = 0;
  SetServiceHooks(TServiceHooks{{}, {}, {}, [&] { ++stops; }, {}});
  struct Case {
    std::uint32_t event;
    bool handled;
  };
  // These are the console events Ctrl+C (0), Ctrl+Break (1) and system shutdown (6), which stop
  // the program, and close (2) and logoff (5), which are left to other handlers.
  for (Case c : {Case{0, true}, Case{1, true}, Case{6, true}, Case{2, false}, Case{5, false}}) {
    int before = stops;
    EXPECT_EQ(ConsoleCtrlHandler(c.event), c.handled) << c.event;
    EXPECT_EQ(stops, before + (c.handled ? 1 : 0)) << c.event;
  }
}

TEST_F(Host, AConsoleRunLogsToTheConsoleAndSendsNoReports) {
  SetServiceHooks(TServiceHooks{[] { LogMessage(lkError, "[Somewhere] it failed."); }, {}, {}, {}, {}});
  pwtest::StdoutCapture capture;
  RunConsoleMode();
  // The capture ends before the first check, so that a failure message is not swallowed by it.
  std::string out = capture.finish();
  EXPECT_EQ(out, ProductNotice + "\nStarting Pelliwen HostTest in console mode. (Version 3.1.4.15)\n" +
                     "Press <Ctrl+Break> (Ctrl+\\) to stop...\n[Somewhere] it failed.\n" +
                     "Pelliwen HostTest has ended.\n\n");
  EXPECT_TRUE(IsConsoleMode());
  // In console mode a report counts as successful and changes the current state, but nothing
  // reaches the recorder.
  EXPECT_TRUE(ReportStatusToSCM(kServiceRunning));
  EXPECT_EQ(CurrentServiceState(), kServiceRunning);
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(events().empty());
}

TEST_F(Host, StartedWithoutAConsoleItBecomesAService) {
  plat::setConsoleAvailable(false);
  ProcessCommandLine({});
  // Put back before the checks, because a failing ASSERT would leave the test early and the
  // setting holds for the whole process.
  plat::setConsoleAvailable(true);
  auto e = events();
  ASSERT_EQ(e.size(), 2u);
  // Searching backwards from position 0 can match only there, so this tests how the text begins;
  // the part after the first line end must be the product notice.
  EXPECT_EQ(e[0].rfind("The Pelliwen HostTest service was started. (Version 3.1.4.15)\r\n", 0), 0u) << e[0];
  EXPECT_EQ(e[0].substr(e[0].find('\n') + 1), ProductNotice);
  // This test process was not started by service control.
  EXPECT_EQ(e[1],
            "[StartServiceCtrlDispatcher] The program was not started as a service and cannot connect to "
            "service control.");
  // The host no longer has a service name after the attempt has failed.
  EXPECT_EQ(GetServiceName(), "");
}

}  // namespace
