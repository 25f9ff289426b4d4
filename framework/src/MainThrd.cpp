#include "pw/MainThrd.h"

#include <unistd.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "plat/msg.h"
#include "plat/scm.h"
#include "plat/sync.h"
#include "pw/Exception.h"
#include "pw/KVStart.h"
#include "pw/KvErrors.h"
#include "pw/KvIni.h"
#include "pw/KvTrace.h"
#include "pw/NTSrvc.h"
#include "pw/Strings.h"
#include "pw/Thread.h"

namespace pw {

namespace {

class TKillThread;

// The program's start-up state. It lives as long as the process: watchdogs may use it until the
// process ends.
struct Program {
  std::mutex mutex;  // everything below but the event and the timing
  TSocketThreadFactory factory;
  std::shared_ptr<TMsgThread> socketThread;
  bool stopRequested = false;
  std::vector<std::shared_ptr<TKillThread>> watchdogs;

  // Set once the socket thread has ended (or will never exist): the watchdogs end early. A pass
  // of a watchdog and the setting exclude each other, so that no pass begins after the stop has
  // completed (and no countdown line follows the end of a console run).
  std::mutex passMutex;
  plat::Event stopCompleted{true, false};
  void completeStop() {
    std::lock_guard lock(passMutex);
    stopCompleted.set();
  }

  std::atomic<int> killSteps{60};
  std::atomic<int> killStepMs{1000};
};

Program& program() {
  static Program* p = new Program;
  return *p;
}

int ServiceNumber() {
  try {
    return TPelliwenIniFile().GetServiceNumber();
  } catch (...) {
    // A settings file that cannot be read gives the base names.
    return 0;
  }
}

// The stop watchdog.
class TKillThread : public TThread {
 protected:
  void Execute() override {
    Trace(365);
    Program& p = program();
    int steps = p.killSteps;
    for (int i = 1; i <= steps; ++i) {
      {
        std::lock_guard lock(p.passMutex);
        if (p.stopCompleted.isSet()) return;
        ReportStatusToSCM(plat::scm::kServiceStopPending);
        if (IsConsoleMode()) {
          try {
            ThreadSafeWriteln("Shutting down (" + std::to_string(steps + 1 - i) + ")");
          } catch (...) {
            // The countdown is only a courtesy; the watchdog goes on without it.
          }
        }
      }
      if (p.stopCompleted.wait(p.killStepMs) == plat::WaitResult::Signaled) return;
    }
    // A thread cannot be ended from outside: the whole process ends, after the report.
    try {
      LogMessage(lkError, "The " + GetServiceDisplayName() + " " +
                        "had to be terminated after it did not respond to the stop request.");
    } catch (...) {
      // Nowhere to report to: the process ends in the next steps all the same.
    }
    ReportStatusToSCM(plat::scm::kServiceStopped);
    _exit(1);
  }
};

class TSCMThread : public TThread {
 public:
  explicit TSCMThread(std::vector<std::string> Args) : FArgs(std::move(Args)) {}

 protected:
  void Execute() override { ProcessCommandLine(FArgs); }

 private:
  std::vector<std::string> FArgs;
};

void EndWatchdogs() {
  Program& p = program();
  p.completeStop();
  std::vector<std::shared_ptr<TKillThread>> watchdogs;
  {
    std::lock_guard lock(p.mutex);
    watchdogs.swap(p.watchdogs);
    p.socketThread.reset();
  }
  for (auto& w : watchdogs) w->WaitFor(plat::kInfinite);
}

}  // namespace

void SetServiceName(const std::string& Word) {
  Trace(360);
  std::string name = ProductNamePrefix + Word;
  int n = ServiceNumber();
  if (n > 0) name += std::to_string(n);
  AssignServiceName(name);
}

void SetServiceDisplayName(const std::string& Word) {
  Trace(361);
  std::string name = ProductDisplayName + " " + Word;
  int n = ServiceNumber();
  if (n > 0) name += " (" + std::to_string(n) + ")";
  AssignServiceDisplayName(name);
}

void SetKillThreadTiming(int Steps, int StepMs) {
  program().killSteps = Steps;
  program().killStepMs = StepMs;
}

void StartHook() {
  Trace(362);
  Program& p = program();
  // On every way out: nothing is left for a watchdog to wait for.
  struct Completed {
    ~Completed() { program().completeStop(); }
  } completed;
  std::shared_ptr<TMsgThread> thread;
  {
    std::lock_guard lock(p.mutex);
    // A stop that came first is not lost: no socket thread is made at all.
    if (p.stopRequested || !p.factory) return;
    thread = p.factory();
    p.socketThread = thread;
  }
  if (!thread) return;
  thread->Start();
  thread->WaitFor(plat::kInfinite);
}

void PauseHook() {}

void ResumeHook() {}

void StopHook() {
  Trace(363);
  Program& p = program();
  auto watchdog = std::make_shared<TKillThread>();
  std::shared_ptr<TMsgThread> thread;
  {
    std::lock_guard lock(p.mutex);
    p.watchdogs.push_back(watchdog);
    p.stopRequested = true;
    thread = p.socketThread;
  }
  watchdog->Start();
  if (thread) thread->Terminate();
}

void ShutdownHook() {
  Trace(364);
  StopHook();
}

int RunServiceProgram(const std::string& ServiceWord, const std::string& DisplayWord,
                      TSocketThreadFactory SocketThreadFactory, int argc, char** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  Program& p = program();
  {
    std::lock_guard lock(p.mutex);
    p.factory = std::move(SocketThreadFactory);
  }
  SetServiceName(ServiceWord);
  SetServiceDisplayName(DisplayWord);
  SetControlsAccepted(plat::scm::kServiceAcceptStop | plat::scm::kServiceAcceptShutdown);
  SetServiceHooks(TServiceHooks{StartHook, PauseHook, ResumeHook, StopHook, ShutdownHook});
  // The listening start-up logs, writes its console lines and renews the stop wait through the host.
  SetListenHost(TListenHost{[](int Kind, const std::string& Text) { LogMessage(static_cast<std::uint8_t>(Kind), Text); },
                            [] { return IsConsoleMode(); },
                            [](std::uint32_t State) { ReportStatusToSCM(State); }});

  auto scmThread = StartThread<TSCMThread>(args);
  for (;;) {
    try {
      if (scmThread->WaitFor(250) != plat::WaitResult::Timeout) break;
    } catch (const std::exception& E) {
      LogException(E, "Main1");
      break;
    }
    try {
      plat::MessageLoop::current().processPending(0);
    } catch (const std::exception& E) {
      LogException(E, "Main2");
    }
  }

  // The host has ended: whatever a watchdog still waits for will not come.
  EndWatchdogs();
  return 0;
}

void ResetStartUpForTests(TSocketThreadFactory SocketThreadFactory) {
  EndWatchdogs();
  Program& p = program();
  std::lock_guard lock(p.mutex);
  p.factory = std::move(SocketThreadFactory);
  p.stopRequested = false;
  p.stopCompleted.reset();
}

}  // namespace pw
