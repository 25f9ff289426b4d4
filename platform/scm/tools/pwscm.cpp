// pwscm: the operator's command for the services of this computer.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "plat/error.h"
#include "plat/scm.h"
#include "plat/text.h"

namespace {

using namespace plat::scm;

constexpr char kUsage[] =
    "Usage: pwscm list\n"
    "       pwscm status NAME\n"
    "       pwscm start NAME\n"
    "       pwscm stop NAME\n"
    "       pwscm create NAME PROGRAM [--display TEXT] [--start auto|demand] [--account USER]\n"
    "       pwscm delete NAME\n"
    "       pwscm boot                  starts every service with automatic start\n"
    "       pwscm shutdown [--wait S]   sends the shutdown control to every running service\n"
    "The state folder is $PW_SCM_DIR, else /var/lib/pelliwen/scm.\n";

// Returns 2 for a wrong command line, which lets scripts tell it from 1, a request that was
// understood but failed.
int usage() {
  std::cerr << kUsage;
  return 2;
}

// The number is kept beside the text, so a code without a text can still be looked up: 4711 would
// give "Unknown error. (4711)".
std::string errorText(std::uint32_t code) {
  auto text = plat::findErrorText(code);
  return (text ? *text : std::string("Unknown error.")) + " (" + std::to_string(code) + ")";
}

// Reads lastError() before printing, so call it straight after the failed call, with nothing
// between that might set another error. The 1 it returns serves as the exit code.
int failed(const std::string& what) {
  std::uint32_t code = plat::lastError();
  std::cerr << "pwscm: " << what << ": " << errorText(code) << "\n";
  return 1;
}

std::string stateText(std::uint32_t state) { return std::to_string(state) + " " + stateName(state); }

// Reports a failure itself. Callers return 1 on nullptr and must not call failed() again, or the
// message appears twice.
std::unique_ptr<ServiceManager> openManager() {
  auto m = ServiceManager::open("");
  if (!m) failed("open the service manager");
  return m;
}

// The named service, or nullptr after the failure was reported.
std::unique_ptr<Service> openNamed(const std::string& name) {
  // The manager is closed when this function returns, while the service goes on to the caller, so
  // a Service must be able to outlive the manager it came from.
  auto m = openManager();
  auto s = m ? m->openService(name) : nullptr;
  // Without a manager the failure has been printed already; only a failed lookup is still to
  // report.
  if (m && !s) failed(name);
  return s;
}

int list() {
  auto m = openManager();
  if (!m) return 1;
  auto entries = m->enumServices(kServiceWin32, kServiceStateAll);
  if (!entries) return failed("list");
  for (const auto& e : *entries) {
    // The widths pad but don't cut: a name longer than 32 characters pushes the other columns to
    // the right.
    std::printf("%-32s %-16s %s\n", e.name.c_str(), stateName(e.status.currentState).c_str(), e.displayName.c_str());
  }
  return 0;
}

int status(const std::string& name) {
  auto s = openNamed(name);
  if (!s) return 1;
  auto st = s->queryStatus();
  auto cfg = s->queryConfig();
  // Both answers are checked before the first line is printed, so a failure doesn't leave half a
  // report.
  if (!st || !cfg) return failed(name);
  std::printf("Name:              %s\n", s->name().c_str());
  std::printf("Display name:      %s\n", cfg->displayName.c_str());
  std::printf("State:             %s\n", stateText(st->currentState).c_str());
  std::printf("Controls accepted: %u\n", st->controlsAccepted);
  std::printf("Exit code:         %s\n", st->win32ExitCode == 0 ? "0" : errorText(st->win32ExitCode).c_str());
  std::printf("Service exit code: %u\n", st->serviceSpecificExitCode);
  std::printf("Check point:       %u\n", st->checkPoint);
  std::printf("Wait hint:         %u\n", st->waitHint);
  std::printf("Start type:        %u %s\n", cfg->startType, startTypeName(cfg->startType).c_str());
  std::printf("Program:           %s\n", cfg->binaryPath.c_str());
  // An account that can't be resolved doesn't fail the command. The reason goes on the Account
  // line, since it is also why a start would fail.
  auto account = s->runAccount();
  std::string runsAs = account ? "runs as " + account->name : "cannot run: " + errorText(plat::lastError());
  std::printf("Account:           %s (%s)\n", cfg->account.c_str(), runsAs.c_str());
  // Why its last run ended, when it said so: a service reports that it runs before it has set
  // itself up, so a failed start shows here rather than as an exit code.
  if (st->currentState == kServiceStopped) {
    auto records = s->lastRunRecords();
    bool heading = false;
    // Unreadable records count as none. The heading waits for the first error or warning, so a run
    // without either prints nothing here.
    for (const auto& r : records ? *records : std::vector<plat::eventlog::EventRecord>{}) {
      if (r.type != plat::eventlog::EventType::Error && r.type != plat::eventlog::EventType::Warning) continue;
      if (!heading) std::printf("Last run:\n");
      heading = true;
      std::printf("  %s: %s\n", plat::eventlog::typeName(r.type).c_str(), r.text.c_str());
    }
  }
  return 0;
}

// Prints the state reported by the start, which may still be START_PENDING. Exit code 0 therefore
// doesn't promise that the service is running.
int start(const std::string& name) {
  auto s = openNamed(name);
  if (!s) return 1;
  ServiceStatus reported;
  if (!s->start(&reported)) return failed("start " + name);
  std::printf("%s: %s\n", s->name().c_str(), stateText(reported.currentState).c_str());
  return 0;
}

// Success means that the control was taken; the service may still be STOP_PENDING when the command
// returns.
int stop(const std::string& name) {
  auto s = openNamed(name);
  if (!s) return 1;
  ServiceStatus st;
  if (!s->control(kServiceControlStop, st)) return failed("stop " + name);
  std::printf("%s: %s\n", s->name().c_str(), stateText(st.currentState).c_str());
  return 0;
}

int create(const std::vector<std::string>& args) {
  if (args.size() < 2) return usage();
  ServiceSpec spec;
  spec.name = args[0];
  std::error_code ec;
  // An operator may name the program relative to the current folder; the record keeps it whole.
  spec.binaryPath = std::filesystem::absolute(args[1], ec).lexically_normal().string();
  // If the current folder can't be determined, the path goes on as typed and createService judges
  // it.
  if (ec) spec.binaryPath = args[1];
  // Options come in pairs of name and value, so an option left without a value is a usage error.
  // All are read before the manager is opened, and a wrong one leaves no record.
  for (std::size_t i = 2; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return usage();
    const std::string& opt = args[i];
    const std::string& value = args[i + 1];
    if (opt == "--display") {
      spec.displayName = value;
    } else if (opt == "--start" && value == "auto") {
      spec.startType = kServiceAutoStart;
    } else if (opt == "--start" && value == "demand") {
      spec.startType = kServiceDemandStart;
    } else if (opt == "--account") {
      spec.account = value;
    } else {
      // Also reached by --start with a value other than auto or demand.
      return usage();
    }
  }
  auto m = openManager();
  if (!m) return 1;
  auto s = m->createService(spec);
  if (!s) return failed("create " + spec.name);
  std::printf("%s: created\n", s->name().c_str());
  return 0;
}

int remove(const std::string& name) {
  auto s = openNamed(name);
  if (!s) return 1;
  // Asked before the removal, because a stopped service's record is gone afterwards and its status
  // can't be read any more.
  auto st = s->queryStatus();
  if (!s->remove()) return failed("delete " + name);
  bool marked = st && st->currentState != kServiceStopped;
  std::printf("%s: %s\n", s->name().c_str(), marked ? "marked for deletion (it is deleted when it stops)" : "deleted");
  return 0;
}

int boot() {
  auto m = openManager();
  if (!m) return 1;
  // Services that already run are left out, so boot can be repeated without errors about them.
  auto entries = m->enumServices(kServiceWin32, kServiceInactive);
  if (!entries) return failed("boot");
  int rc = 0;
  for (const auto& e : *entries) {
    auto s = m->openService(e.name);
    // A service may be deleted between the listing and this line; it is then passed over without
    // counting as a failure.
    auto cfg = s ? s->queryConfig() : std::nullopt;
    if (!cfg || cfg->startType != kServiceAutoStart) continue;
    ServiceStatus reported;
    if (s->start(&reported)) {
      std::printf("%s: %s\n", e.name.c_str(), stateText(reported.currentState).c_str());
    } else {
      // One failed start doesn't keep the others from being tried, but the exit code stays 1.
      rc = failed("start " + e.name);
    }
  }
  return rc;
}

int shutdown(const std::vector<std::string>& args) {
  int waitSeconds = 90;
  if (args.size() == 2 && args[0] == "--wait") {
    // 0 is allowed: each service is then looked at once, without waiting.
    std::optional<int> v = plat::parseDecimal<int>(args[1]);
    if (!v || *v < 0 || *v > 3600) return usage();
    waitSeconds = *v;
  } else if (!args.empty()) {
    return usage();
  }
  auto m = openManager();
  if (!m) return 1;
  auto entries = m->enumServices(kServiceWin32, kServiceActive);
  if (!entries) return failed("shutdown");
  int rc = 0;
  std::vector<std::unique_ptr<Service>> asked;
  for (const auto& e : *entries) {
    auto s = m->openService(e.name);
    // A service that doesn't take the control is skipped silently, and that includes one still
    // START_PENDING, which accepts none yet.
    if (!s || !(e.status.controlsAccepted & kServiceAcceptShutdown)) continue;
    ServiceStatus st;
    if (s->control(kServiceControlShutdown, st)) {
      std::printf("%s: %s\n", e.name.c_str(), stateText(st.currentState).c_str());
      asked.push_back(std::move(s));
    } else {
      rc = failed("shutdown " + e.name);
    }
  }
  // One deadline for all, set after every control has been sent: with --wait 10, three slow
  // services take 10 seconds together, not 30. The steady clock keeps changes of the system time
  // out of it.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
  for (auto& s : asked) {
    for (;;) {
      auto st = s->queryStatus();
      // No status counts as stopped, because a service marked for deletion loses its record when
      // it ends. This check precedes the deadline, so a service that stopped in time isn't
      // reported late.
      if (!st || st->currentState == kServiceStopped) break;
      if (std::chrono::steady_clock::now() >= end) {
        std::fprintf(stderr, "pwscm: %s has not stopped\n", s->name().c_str());
        rc = 1;
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage();
  std::string verb = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (verb == "list" && rest.empty()) return list();
  if (verb == "status" && rest.size() == 1) return status(rest[0]);
  if (verb == "start" && rest.size() == 1) return start(rest[0]);
  if (verb == "stop" && rest.size() == 1) return stop(rest[0]);
  // create and shutdown take a varying number of arguments and check them themselves; the other
  // verbs are matched with their exact count.
  if (verb == "create") return create(rest);
  if (verb == "delete" && rest.size() == 1) return remove(rest[0]);
  if (verb == "boot" && rest.empty()) return boot();
  if (verb == "shutdown") return shutdown(rest);
  // Reached by a known verb with the wrong number of arguments as well, such as start without a
  // name.
  return usage();
}
