/*
 * Tests how a program gets its service name from its settings file, and how the start and stop
 * hooks manage the socket thread. StartHook blocks while that thread lives, so the tests run it in
 * a thread of their own and stop it from outside. Each stop starts a watchdog that reports
 * STOP_PENDING while it waits; the fixture records these reports and counts them.
 * ResetStartUpForTests waits for the watchdogs and must come before the counting.
 */
#include "pw/MainThrd.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "plat/program.h"
#include "plat/scm.h"
#include "pw/MsgThrd.h"
#include "pw/NTSrvc.h"
#include "pwtest/support.h"

namespace {

using namespace pw;
using namespace plat::scm;

TEST(StartUp, TheServiceNumberOfTheSettingsFileNamesTheService) {
  pwtest::TempDir dir("mainthrd");
  // The program file is a setting of the whole process, so it is put back at the end for the tests
  // that follow.
  std::string saved = plat::programFile();
  plat::setProgramFile((dir.path() / "PwEcho").string());
  struct Case {
    const char* settings;  // nullptr: no settings file
    const char* name;
    const char* display;
  };
  // A number above 0 is appended to both names, as in EchoAgent2 and EchoAgent (2); 0, a negative
  // one or none leaves them plain. Section and key are found in any letter case.
  std::vector<Case> cases{
      {"[NT Services]\nServiceNumber=2\n", "PelliwenEchoAgent2", "Pelliwen EchoAgent (2)"},
      {"[nt services]\nservicenumber=12\n", "PelliwenEchoAgent12", "Pelliwen EchoAgent (12)"},
      {"[NT Services]\nServiceNumber=0\n", "PelliwenEchoAgent", "Pelliwen EchoAgent"},
      {"[NT Services]\nServiceNumber=-1\n", "PelliwenEchoAgent", "Pelliwen EchoAgent"},
      {"[NT Services]\n", "PelliwenEchoAgent", "Pelliwen EchoAgent"},
      {nullptr, "PelliwenEchoAgent", "Pelliwen EchoAgent"},
  };
  for (const auto& c : cases) {
    // The file of the previous case must go, or the case without a settings file would still find
    // its number.
    std::filesystem::remove(dir.path() / "PwEcho.INI");
    if (c.settings) pwtest::writeFile(dir.path() / "PwEcho.INI", c.settings);
    SetServiceName("EchoAgent");
    SetServiceDisplayName("EchoAgent");
    EXPECT_EQ(GetServiceName(), c.name) << (c.settings ? c.settings : "no file");
    EXPECT_EQ(GetServiceDisplayName(), c.display) << (c.settings ? c.settings : "no file");
  }
  // The print agent's two words differ.
  std::filesystem::remove(dir.path() / "PwEcho.INI");
  SetServiceName("PrinterAgent");
  SetServiceDisplayName("PrintAgent");
  EXPECT_EQ(GetServiceName(), "PelliwenPrinterAgent");
  EXPECT_EQ(GetServiceDisplayName(), "Pelliwen PrintAgent");
  plat::setProgramFile(saved);
  ResetServiceHostForTests();
}

// Does nothing but handle messages, so it ends only when it is told to.
class TIdleThread : public TMsgThread {
 protected:
  void Execute() override { Run(); }
};

// The hooks with service control replaced by a recorder of the reports.
class Hooks : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetServiceHostForTests();
    TServiceControlForTests control;
    control.Send = [this](const ServiceStatus& s) {
      std::lock_guard lock(mutex_);
      states_.push_back(s.currentState);
      return true;
    };
    SetServiceControlForTests(control);
    // The hooks are to stop a service that runs. This report is recorded too, but only
    // STOP_PENDING is counted.
    ReportStatusToSCM(kServiceRunning);
    // Long enough that a watchdog that does not end early would hold the test up for minutes.
    SetKillThreadTiming(30, 10000);
  }
  void TearDown() override {
    // Comes first because it waits for the watchdogs, which still report through the recorder in
    // this fixture.
    ResetStartUpForTests(nullptr);
    SetKillThreadTiming(60, 1000);
    ResetServiceHostForTests();
  }
  std::size_t stopPendingReports() {
    // Watchdogs report from their own threads while the test reads the list.
    std::lock_guard lock(mutex_);
    std::size_t n = 0;
    for (auto s : states_) n += s == kServiceStopPending;
    return n;
  }
  TSocketThreadFactory counting() {
    return [this]() -> std::shared_ptr<TMsgThread> {
      ++made_;
      auto t = std::make_shared<TIdleThread>();
      // Kept as a weak pointer so that the test does not prolong the life of the thread object. It
      // is set after made_ has been counted, so tests may read it only after joining the service
      // thread.
      thread_ = t;
      return t;
    };
  }
  std::mutex mutex_;
  std::vector<std::uint32_t> states_;
  std::atomic<int> made_{0};
  std::weak_ptr<TMsgThread> thread_;
};

TEST_F(Hooks, AStopEndsTheSocketThreadAndTheWatchdogEndsWithIt) {
  ResetStartUpForTests(counting());
  std::thread service(StartHook);
  // The count says only that the factory was entered; the stop may arrive before the new thread
  // has a window.
  ASSERT_TRUE(pwtest::waitUntil([&] { return made_ == 1; }));
  StopHook();
  service.join();
  // The thread ended, and the object is still safe to ask: shared, not freed under the hook.
  auto t = thread_.lock();
  ASSERT_TRUE(t);
  EXPECT_TRUE(t->Finished());
  t->Terminate();
  // Waits for the watchdog, which had its first pass at most.
  ResetStartUpForTests(nullptr);
  // One report if the watchdog made a pass before the thread ended, none if the thread was
  // quicker.
  EXPECT_LE(stopPendingReports(), 1u);
}

TEST_F(Hooks, AStopBeforeTheSocketThreadExistsIsNotLost) {
  ResetStartUpForTests(counting());
  // The request is remembered, so the start that follows finds it and gives up.
  ShutdownHook();
  StartHook();  // returns at once, without making the thread
  EXPECT_EQ(made_, 0);
  ResetStartUpForTests(nullptr);
  EXPECT_LE(stopPendingReports(), 1u);
}

TEST_F(Hooks, EverySecondStopStartsAnotherWatchdog) {
  ResetStartUpForTests(counting());
  std::thread service(StartHook);
  ASSERT_TRUE(pwtest::waitUntil([&] { return made_ == 1; }));
  StopHook();
  StopHook();
  service.join();
  ResetStartUpForTests(nullptr);
  // Each of the two watchdogs may get in one report before it sees that the thread has ended.
  EXPECT_LE(stopPendingReports(), 2u);
}

}  // namespace
