/*
 * Runs a program as a service or on a console, and installs or removes it. ProcessCommandLine
 * picks the mode from the first argument; without a known one it tries to print the usage, and if
 * that raises it starts the dispatcher, which calls ServiceMain. Both ways of running create a
 * stop event, start a thread for the Start hook and wait until SignalServiceStop sets the event.
 * Control requests and console events report a state and run the matching hook. All of them share
 * one process-wide Host, with a mutex for its names and objects and statusLock for the reports.
 */
#include "pw/NTSrvc.h"

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>

#include "plat/consolectrl.h"
#include "plat/error.h"
#include "plat/program.h"
#include "plat/scm_service.h"
#include "plat/sync.h"
#include "plat/text.h"
#include "plat/thread.h"
#include "pw/Exception.h"
#include "pw/KvTrace.h"
#include "pw/NTObj.h"
#include "pw/Strings.h"
#include "pw/Thread.h"

namespace pw {

const std::string ProductNotice = "Pelliwen connects handheld computers to the services of this server.";

namespace {

using namespace plat::scm;

// The service thread signals the stop just before it ends: this pause lets it finish its last steps
// (its closing log lines, its sockets) before STOPPED is reported and service control may end the
// process under it.
constexpr int kStoppedReportDelayMs = 200;

// The host's state. It lives as long as the process: the stop watchdog and other threads may
// report and log until the very end.
struct Host {
  std::mutex mutex;  // names, hooks, event log, stop event, seams
  std::string serviceName = "UnnamedService";
  std::string displayName = "Unnamed Service";
  TServiceHooks hooks;
  std::shared_ptr<TEventLog> eventLog;
  std::shared_ptr<plat::Event> stopEvent;
  TServiceControlForTests seams;

  std::atomic<std::uint32_t> controlsAccepted{7};
  std::atomic<std::uint32_t> currentState{kServiceStartPending};
  // Set by GetLastErrorText as a side effect and sent as win32ExitCode with the reports that
  // follow.
  std::atomic<std::uint32_t> exitCode{0};
  std::atomic<bool> consoleMode{false};
  std::atomic<bool> debugMode{false};

  // Serialises the reports; never destroyed, so that no late report can find it gone.
  plat::CriticalSection statusLock;
  std::uint32_t checkPoint = 0;  // under statusLock
  plat::scm::StatusHandle statusHandle = 0;
};

Host& host() {
  static Host* h = new Host;
  return *h;
}

// A member of the host read or replaced under its mutex.
template <class T>
T locked(T Host::*member) {
  Host& h = host();
  std::lock_guard lock(h.mutex);
  // The returned copy is built before the guard is released, so the caller can use it without the
  // mutex.
  return h.*member;
}

template <class T>
void assign(T Host::*member, T value) {
  Host& h = host();
  std::lock_guard lock(h.mutex);
  h.*member = std::move(value);
}

// Copies the hooks out under the mutex and calls nothing there. A hook therefore runs unlocked and
// may itself call GetServiceName or SetServiceHooks, which take the same non-recursive mutex.
std::function<void()> hook(std::function<void()> TServiceHooks::*which) { return locked(&Host::hooks).*which; }

// An unset hook counts as one that ran: a pause without a Pause hook still goes on to PAUSED.
void runHook(std::function<void()> TServiceHooks::*which) {
  if (auto f = hook(which)) f();
}

// The caller gets its own reference, so the event outlives a setStopEvent(nullptr) on another
// thread while it is being waited on or set.
std::shared_ptr<plat::Event> stopEvent() { return locked(&Host::stopEvent); }
void setStopEvent(std::shared_ptr<plat::Event> e) { assign(&Host::stopEvent, std::move(e)); }
TServiceControlForTests seams() { return locked(&Host::seams); }

// These states mark work in progress; ReportStatusToSCM gives them a rising checkpoint and a wait
// hint.
bool pendingState(std::uint32_t s) {
  return s == kServiceStartPending || s == kServiceStopPending || s == kServiceContinuePending ||
         s == kServicePausePending;
}

std::string versionText() { return GetFileVersionText(plat::programFile()); }

// Install and remove write their report and never raise, also without a console.
void Out(std::string_view Line) {
  try {
    ThreadSafeWriteln(Line);
  } catch (...) {
    // Without a console the report is lost; the install or remove it reports stands.
  }
}

void OutFailure(std::string_view Call) {
  // Read before the first Out, because writing to the console could replace the last error.
  std::string text = GetLastErrorText();
  Out("Error in " + std::string(Call));
  Out(text);
  Out("");
}

// The heading of install and remove, then the service manager (nullptr after the failure report).
std::unique_ptr<ServiceManager> OpenManagerAfter(const std::string& Heading) {
  Out("");
  Out(Heading);
  Out("");
  auto manager = ServiceManager::open("");
  if (!manager) OutFailure("OpenSCManager");
  return manager;
}

class TServiceThread : public TThread {
 protected:
  // The Start hook is the whole run of the service. Whether it returns or raises, the stop is
  // signalled afterwards, which releases the wait in ServiceMain or RunConsoleMode.
  void Execute() override {
    Trace(330);
    SetApplicationExceptionHandler([](const std::exception& E) { LogException(E, "DefaultErrorHandler"); });
    try {
      runHook(&TServiceHooks::Start);
    } catch (const std::exception& E) {
      LogException(E, "ServiceThread.Execute");
    } catch (...) {
      LogCurrentException("ServiceThread.Execute");
    }
    SignalServiceStop();
  }
};

// Creates and starts the service thread; raises when it cannot.
void CreateServiceThread() {
  if (seams().FailServiceThread) throw Exception("The service thread cannot be created");
  StartThread<TServiceThread>();
}

// Runs a hook; when it raises, logs that under Where and stops the service. True when it ran.
bool CallHookOrStop(std::function<void()> TServiceHooks::*which, std::string_view Where) {
  try {
    runHook(which);
    return true;
  } catch (const std::exception& E) {
    LogException(E, Where);
  } catch (...) {
    LogCurrentException(Where);
  }
  // Reached only after a raise; a hook that returns normally signals nothing here.
  SignalServiceStop();
  return false;
}

// Pause and resume: only from the state From; any other state is reported again unchanged.
void Transition(std::uint32_t From, std::uint32_t Pending, std::uint32_t Done,
                std::function<void()> TServiceHooks::*which, std::string_view Where) {
  std::uint32_t current = host().currentState;
  if (current != From) {
    // A second pause request finds PAUSED instead of RUNNING, so PAUSED is reported again and the
    // Pause hook does not run twice.
    ReportStatusToSCM(current);
    return;
  }
  ReportStatusToSCM(Pending);
  // After a raise CallHookOrStop has already reported STOP_PENDING, and Done must not be reported
  // over it.
  if (CallHookOrStop(which, Where)) ReportStatusToSCM(Done);
}

}  // namespace

std::string GetServiceName() { return locked(&Host::serviceName); }
std::string GetServiceDisplayName() { return locked(&Host::displayName); }
void AssignServiceName(std::string Name) { assign(&Host::serviceName, std::move(Name)); }
void AssignServiceDisplayName(std::string DisplayName) { assign(&Host::displayName, std::move(DisplayName)); }

// Takes effect with the next report; a START_PENDING report sends 0 whatever is set here.
void SetControlsAccepted(std::uint32_t Bits) { host().controlsAccepted = Bits; }
bool IsConsoleMode() { return host().consoleMode; }
bool DebugMode() { return host().debugMode; }
std::uint32_t CurrentServiceState() { return host().currentState; }
std::uint32_t ServiceExitCode() { return host().exitCode; }

void SetServiceHooks(TServiceHooks Hooks) { assign(&Host::hooks, std::move(Hooks)); }
void SetServiceControlForTests(TServiceControlForTests Control) { assign(&Host::seams, std::move(Control)); }

void ResetServiceHostForTests() {
  Host& h = host();
  {
    std::lock_guard lock(h.mutex);
    h.serviceName = "UnnamedService";
    h.displayName = "Unnamed Service";
    h.hooks = {};
    h.eventLog.reset();
    h.stopEvent.reset();
    h.seams = {};
  }
  // The mutex is released before this lock is taken. ReportStatusToSCM takes the mutex while it
  // holds statusLock, so nesting the two the other way round here could deadlock.
  std::lock_guard lock(h.statusLock);
  h.controlsAccepted = 7;
  h.currentState = kServiceStartPending;
  h.exitCode = 0;
  h.consoleMode = false;
  h.debugMode = false;
  h.checkPoint = 0;
  h.statusHandle = 0;
}

void ProcessCommandLine(const std::vector<std::string>& Args) {
  Trace(300);
  Host& h = host();
  h.debugMode = false;
  h.consoleMode = false;
  {
    std::lock_guard lock(h.mutex);
    // The log keeps the name as it is now, so AssignServiceName has to be called before
    // ProcessCommandLine.
    h.eventLog = std::make_shared<TEventLog>(h.serviceName);
  }
  // Only the first argument counts, in upper or lower case and with either prefix: "-install"
  // becomes "-INSTALL" and then "/INSTALL".
  std::string arg = ReplaceFirst("-", plat::upperAscii(Args.empty() ? std::string() : Args[0]), "/");
  if (arg == "/INSTALL") {
    InstallService();
  } else if (arg == "/REMOVE") {
    RemoveService();
  } else if (arg == "/CONSOLE") {
    RunConsoleMode();
  } else if (arg == "/DEBUG") {
    h.debugMode = true;
    RunConsoleMode();
  } else if (arg == "/TRACE") {
    TraceEnabled = true;
    RunConsoleMode();
  } else {
    std::string display = GetServiceDisplayName();
    // Upper case comes first so that the extension is found however it is written: "server.exe"
    // gives "SERVER".
    std::string program =
        ReplaceFirst(".EXE", plat::upperAscii(std::filesystem::path(plat::programFile()).filename().string()), "");
    // Tells the two kinds of start without a known argument apart. It is set after the last line,
    // so a single failed write is enough to go on as a service.
    bool usageWritten = false;
    try {
      ThreadSafeWriteln("");
      ThreadSafeWriteln("Usage:  " + program + " /INSTALL | /REMOVE | /CONSOLE | /DEBUG");
      ThreadSafeWriteln("");
      ThreadSafeWriteln("/INSTALL   Installs " + display + " as a Windows NT service.");
      ThreadSafeWriteln("/REMOVE    Removes " + display + " from the installed services.");
      ThreadSafeWriteln("/CONSOLE   Runs " + display + " as a console program.");
      ThreadSafeWriteln("/DEBUG     Runs " + ReplaceFirst("Pelliwen ", display, "") +
                        " as a console program in debug mode.");
      ThreadSafeWriteln("");
      ThreadSafeWriteln("This program can not be run from the command line without one of");
      ThreadSafeWriteln("the above parameters.  Once installed, the service can be started");
      ThreadSafeWriteln("using the \"Net Start " + GetServiceName() + "\" command, or using the");
      ThreadSafeWriteln("\"Services\" applet in the Control Panel.");
      usageWritten = true;
    } catch (...) {
      // No console to write to: service control started us.
    }
    if (!usageWritten) {
      LogMessage(lkInformation,
                 "The " + display + " service was started. (Version " + versionText() + ")\r\n" + ProductNotice);
      if (!startServiceCtrlDispatcher(GetServiceName(), [](std::string_view) { ServiceMain(); })) {
        LogLastError("StartServiceCtrlDispatcher");
      }
    }
  }
  // The names are empty from here on; another ProcessCommandLine needs them assigned again.
  std::lock_guard lock(h.mutex);
  h.eventLog.reset();
  h.serviceName.clear();
  h.displayName.clear();
}

// Takes the service from START_PENDING through RUNNING to STOPPED. A failed registration or thread
// start leaves the block early but still passes through the closing steps, so service control is
// told of the end.
void ServiceMain() {
  Trace(301);
  Host& h = host();
  std::string name = GetServiceName();
  auto handler = [](std::uint32_t Control) { ControlHandler(Control); };
  bool registered;
  if (auto reg = seams().Register) {
    registered = reg(handler);
  } else {
    plat::scm::StatusHandle handle = registerServiceCtrlHandler(name, handler);
    {
      // ReportStatusToSCM reads the handle under the same lock, possibly from another thread.
      std::lock_guard lock(h.statusLock);
      h.statusHandle = handle;
    }
    registered = handle != 0;
  }
  // One pass; the first failure goes on to the stop.
  do {
    if (!registered) {
      LogLastError("RegisterServiceCtrlHandler");
      break;
    }
    ReportStatusToSCM(kServiceStartPending);
    // Has to exist before the service thread starts. A Start hook that returns at once signals the
    // stop, and without an event that signal would be lost and the wait below would not end.
    setStopEvent(std::make_shared<plat::Event>(true, false));
    ReportStatusToSCM(kServiceStartPending);
    try {
      CreateServiceThread();
    } catch (const std::exception& E) {
      // Without a service thread there is nothing that could run: stop rather than report RUNNING.
      LogException(E, "ServiceThread.Create");
      break;
    }
    // When RUNNING cannot be reported the wait is skipped and the closing steps follow at once.
    if (ReportStatusToSCM(kServiceRunning)) {
      if (auto e = stopEvent()) e->wait();
    }
  } while (false);
  plat::sleepMs(kStoppedReportDelayMs);
  LogMessage(lkInformation, "The " + GetServiceDisplayName() + " service was stopped.");
  ReportStatusToSCM(kServiceStopped);
  setStopEvent(nullptr);
}

bool ReportStatusToSCM(std::uint32_t State) {
  Host& h = host();
  // On a console there is no service control to inform: the state is only recorded, and the report
  // counts as sent.
  if (h.consoleMode) {
    h.currentState = State;
    return true;
  }
  try {
    std::lock_guard lock(h.statusLock);
    // STOPPED is final. A late report, such as STOP_PENDING from a hook that is still running,
    // would otherwise present the ended service as alive.
    if (h.currentState == kServiceStopped) return false;
    h.currentState = State;
    ServiceStatus s;
    s.serviceType = kServiceWin32OwnProcess;
    s.currentState = State;
    // Nothing is accepted while starting, so stop and pause requests wait until the stop event and
    // the service thread exist.
    s.controlsAccepted = State == kServiceStartPending ? 0 : h.controlsAccepted.load();
    s.win32ExitCode = h.exitCode;
    s.serviceSpecificExitCode = 0;
    // Pending reports in a row count upwards: the two START_PENDING reports of ServiceMain carry 1
    // and 2, RUNNING sets the count back to 0, and the next STOP_PENDING carries 1.
    if (pendingState(State)) {
      s.checkPoint = ++h.checkPoint;
      s.waitHint = 5000;
    } else {
      h.checkPoint = 0;
      s.checkPoint = 0;
      s.waitHint = 0;
    }
    // The send happens under statusLock, so reports reach service control in the order in which
    // the state changed.
    auto send = seams().Send;
    bool sent = send ? send(s) : setServiceStatus(h.statusHandle, s);
    if (!sent) {
      LogLastError("SetServiceStatus");
      return false;
    }
    return true;
  } catch (const std::exception& E) {
    LogException(E, "ReportStatusToSCM");
    return false;
  }
}

void ControlHandler(std::uint32_t Control) {
  Trace(302);
  try {
    switch (Control) {
      case kServiceControlStop:
        StopService();
        break;
      case kServiceControlPause:
        PauseService();
        break;
      case kServiceControlContinue:
        ResumeService();
        break;
      case kServiceControlShutdown:
        ShutdownService();
        break;
      default:
        // Any other control, a plain query for the state included, is answered with the state as
        // it stands.
        ReportStatusToSCM(host().currentState);
    }
  } catch (const std::exception& E) {
    LogException(E, "ControlHandler");
    // Exceptions from the hooks end in CallHookOrStop; this handles what else is raised on the
    // way, and stops the service instead of leaving it in a pending state.
    SignalServiceStop();
  }
}

bool ConsoleCtrlHandler(std::uint32_t CtrlType) {
  switch (CtrlType) {
    case plat::kCtrlCEvent:
    case plat::kCtrlBreakEvent:
    // SIGTERM: a console program asked to end stops as cleanly as on Ctrl+C.
    case plat::kCtrlShutdownEvent:
      StopService();
      return true;
    default:
      return false;
  }
}

void SignalServiceStop() {
  Trace(303);
  // Reported before the event is set: once it is set, the waiting thread goes on to STOPPED, and a
  // STOP_PENDING after that would be refused.
  ReportStatusToSCM(kServiceStopPending);
  // Before a start and after the end there is no event, and then nobody is waiting for one.
  if (auto e = stopEvent()) e->set();
}

void StopService() {
  Trace(304);
  // Sent before the hook, which may take its time, so that service control sees at once that the
  // request has arrived.
  ReportStatusToSCM(kServiceStopPending);
  // A Stop hook that returns does not release the wait by itself. That takes the end of the Start
  // hook or a call of SignalServiceStop, so the hook has to bring about one of them.
  CallHookOrStop(&TServiceHooks::Stop, "StopService");
}

void ShutdownService() {
  Trace(305);
  ReportStatusToSCM(kServiceStopPending);
  CallHookOrStop(&TServiceHooks::Shutdown, "ShutdownService");
}

void PauseService() {
  Trace(306);
  Transition(kServiceRunning, kServicePausePending, kServicePaused, &TServiceHooks::Pause, "PauseService");
}

void ResumeService() {
  Trace(307);
  Transition(kServicePaused, kServiceContinuePending, kServiceRunning, &TServiceHooks::Resume, "ResumeService");
}

void RunConsoleMode() {
  Trace(308);
  Host& h = host();
  // Set before anything else: from here on LogMessage writes to the console and ReportStatusToSCM
  // sends nothing.
  h.consoleMode = true;
  std::string display = GetServiceDisplayName();
  // Taken before the prompt, so that a key pressed as soon as it shows is not lost.
  plat::ConsoleCtrlHandlerId ctrl =
      plat::addConsoleCtrlHandler([](std::uint32_t CtrlType) { return ConsoleCtrlHandler(CtrlType); });
  // Saved at once, since the lines written below may replace the last error before it is logged.
  std::uint32_t ctrlError = plat::lastError();
  // Takes the handler away on every way out of the function, also when a ThreadSafeWriteln raises.
  struct RemoveHandler {
    plat::ConsoleCtrlHandlerId id;
    ~RemoveHandler() {
      if (id != 0) plat::removeConsoleCtrlHandler(id);
    }
  } removeHandler{ctrl};
  ThreadSafeWriteln(ProductNotice);
  ThreadSafeWriteln("Starting " + display + " in " + (h.debugMode ? "debug" : "console") + " mode. (Version " +
                    versionText() + ")");
  ThreadSafeWriteln("Press <Ctrl+Break> (Ctrl+\\) to stop...");
  do {
    if (ctrl == 0) {
      plat::setLastError(ctrlError);
      LogLastError("SetConsoleCtrlHandler");
      break;
    }
    auto e = std::make_shared<plat::Event>(true, false);
    // Published before the thread is created, as in ServiceMain. The local reference keeps the
    // event for the wait below.
    setStopEvent(e);
    try {
      CreateServiceThread();
    } catch (const std::exception& E) {
      LogException(E, "ServiceThread.Create");
      break;
    }
    e->wait();
  } while (false);
  setStopEvent(nullptr);
  ThreadSafeWriteln(display + " has ended.");
  ThreadSafeWriteln("");
}

void InstallService() {
  Trace(309);
  std::string display = GetServiceDisplayName();
  std::string name = GetServiceName();
  auto manager = OpenManagerAfter("Installing Service: " + display + "...");
  if (!manager) return;
  ServiceSpec spec;
  spec.name = name;
  spec.displayName = display;
  spec.serviceType = kServiceWin32OwnProcess;
  spec.startType = kServiceDemandStart;
  spec.errorControl = kServiceErrorNormal;
  // The path carries no argument, so a start by service control takes the last branch of
  // ProcessCommandLine.
  spec.binaryPath = plat::programFile();
  spec.account = "";  // the default service account
  auto service = manager->createService(spec);
  if (!service) return OutFailure("CreateService");
  Out("Service successfully installed");
  Out("");
  service.reset();
  manager.reset();
  TEventLog log(name);
  // The program file doubles as the message file. A failure here only gives a warning; the service
  // stays installed.
  if (!log.RegisterSource(plat::programFile())) Out("Warning: Could not register event logging for this service.");
}

void RemoveService() {
  Trace(310);
  std::string name = GetServiceName();
  auto manager = OpenManagerAfter("Removing Service: " + GetServiceDisplayName() + "...");
  if (!manager) return;
  auto service = manager->openService(name);
  if (!service) return OutFailure("OpenService");
  auto status = service->queryStatus();
  if (!status) return OutFailure("QueryServiceStatus");
  // Any state other than STOPPED, a pending one included, refuses the removal.
  if (status->currentState != kServiceStopped) {
    Out("Error: This service is currently running.  You must stop the");
    Out("       service before it can be removed.  You can do this using");
    Out("       the \"Services\" applet from the Control Panel");
    Out("");
    return;
  }
  if (!service->remove()) return OutFailure("DeleteService");
  Out("Service successfully removed");
  Out("");
  service.reset();
  manager.reset();
  TEventLog log(name);
  if (!log.UnregisterSource()) Out("Warning: Could not delete the registry key for event logging.");
}

std::string GetLastErrorText() {
  try {
    // Besides giving the text, this keeps the code as the service's exit code, so a logged failure
    // also shows in the later STOPPED report.
    host().exitCode = plat::lastError();
    return LastErrorText();
  } catch (...) {
    return "Unknown error";
  }
}

void LogMessage(std::uint8_t Kind, std::string_view Text) {
  Host& h = host();
  if (h.consoleMode) {
    ThreadSafeWriteln(Text);
    return;
  }
  try {
    std::shared_ptr<TEventLog> log;
    {
      std::lock_guard lock(h.mutex);
      // Outside ProcessCommandLine too, the service's own source is the place to log to.
      log = h.eventLog ? h.eventLog : std::make_shared<TEventLog>(h.serviceName);
    }
    // Written outside the mutex; the local reference keeps the log alive if ProcessCommandLine
    // drops its own meanwhile.
    log->WriteEvent(Kind, Text);
  } catch (...) {
    // The event log is the last place to report to.
  }
}

void LogLastError(std::string_view Where) {
  // LastErrorText strips closing dots, so the full stop added here is not doubled.
  LogMessage(lkError, "[" + std::string(Where) + "] " + GetLastErrorText() + ".");
}

void LogException(const std::exception& E, std::string_view Where) {
  LogMessage(lkError, "[" + std::string(Where) + "] " + E.what() + ".");
}

// To be called from within a catch block, where there is a current exception to take the message
// from.
void LogCurrentException(std::string_view Where) { LogException(Exception(CurrentExceptionMessage()), Where); }

}  // namespace pw
