// The service host that every service program runs in: the command line (install, remove,
// console and debug runs, the service itself), status reports to service control, the mapping of
// controls and console events to the program's hooks, and the logging calls of the framework.
//
// One host per process. The program sets its names, accepted controls and hooks (pw/MainThrd.h
// does this for every service program), then runs ProcessCommandLine on a thread of its own.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/scm.h"

namespace pw {

// The one-line product notice of console runs and of the service-start event.
extern const std::string ProductNotice;

std::string GetServiceName();
std::string GetServiceDisplayName();
// The raw names (pw/MainThrd.h builds them from the program's words).
void AssignServiceName(std::string Name);
void AssignServiceDisplayName(std::string DisplayName);
// The accepted-controls bits reported with every state but START_PENDING (initially 7).
void SetControlsAccepted(std::uint32_t Bits);

bool IsConsoleMode();
// Set by /DEBUG: the agents echo every line they receive and send.
bool DebugMode();
// The last state given to ReportStatusToSCM.
std::uint32_t CurrentServiceState();
// The code of the last OS error fetched by GetLastErrorText, reported as the exit code.
std::uint32_t ServiceExitCode();

// The program's hooks; an empty one does nothing. They may raise.
struct TServiceHooks {
  std::function<void()> Start, Pause, Resume, Stop, Shutdown;
};
void SetServiceHooks(TServiceHooks Hooks);

// The whole life of the process after the program's set-up; Args are the arguments after the
// program name. Returns when the service, console run, install or remove has ended.
void ProcessCommandLine(const std::vector<std::string>& Args);

void ServiceMain();
void ControlHandler(std::uint32_t Control);
bool ConsoleCtrlHandler(std::uint32_t CtrlType);
bool ReportStatusToSCM(std::uint32_t State);
void SignalServiceStop();
void StopService();
void ShutdownService();
void PauseService();
void ResumeService();
void RunConsoleMode();
void InstallService();
void RemoveService();

std::string GetLastErrorText();
// The kinds of log entries.
enum TLogKind : std::uint8_t {
  lkInformation = 1,
  lkWarning = 2,
  lkError = 3,
};
// In console mode the text goes to the console (a failure to write reaches the caller), otherwise
// to the event log (failures are ignored).
void LogMessage(std::uint8_t Kind, std::string_view Text);
void LogLastError(std::string_view Where);
void LogException(const std::exception& E, std::string_view Where);
// Inside a catch block: LogException of the exception being handled, whatever its type.
void LogCurrentException(std::string_view Where);

// For tests of the host in a process that service control did not start: how the host registers
// its control handler and sends its reports, and a service thread that cannot be created.
struct TServiceControlForTests {
  std::function<bool(std::function<void(std::uint32_t)> Handler)> Register;
  std::function<bool(const plat::scm::ServiceStatus& Status)> Send;
  bool FailServiceThread = false;
};
void SetServiceControlForTests(TServiceControlForTests Control);
// Back to the state of a fresh process (names, modes, state, hooks, test seams).
void ResetServiceHostForTests();

}  // namespace pw
