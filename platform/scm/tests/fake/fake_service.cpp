// A service program for the tests of service control. It reads what to do from "fake.conf" beside
// itself (lines key=value):
//   mode=service|exit|hang   take up controls (default), end at once, or never take them up
//   accept=N                 controls accepted while running (default 5: stop and shutdown)
//   crashOnStop=1            end without reporting STOPPED when asked to stop
//   stopGate=PATH            once stopping, report STOPPED only when PATH exists (at most 60 s):
//                            the test sees the service stopping for as long as it needs to
//   facts=PATH               write what the process found at start-up to PATH
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "plat/console.h"
#include "plat/program.h"
#include "plat/scm_service.h"

namespace {

using namespace plat::scm;

std::map<std::string, std::string> gConf;
std::mutex gMutex;
std::condition_variable gCv;
bool gStop = false;
StatusHandle gHandle = 0;
ServiceStatus gStatus;

int confInt(const std::string& key, int def) {
  auto it = gConf.find(key);
  return it == gConf.end() ? def : std::atoi(it->second.c_str());
}

std::string fdTarget(int fd) {
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  return ec ? "closed" : p.string();
}

void report(std::uint32_t state, std::uint32_t accepted, std::uint32_t checkPoint) {
  std::lock_guard lock(gMutex);
  gStatus.currentState = state;
  gStatus.controlsAccepted = accepted;
  gStatus.checkPoint = checkPoint;
  setServiceStatus(gHandle, gStatus);
}

void handler(std::uint32_t control) {
  if (control == kServiceControlStop || control == kServiceControlShutdown) {
    if (confInt("crashOnStop", 0)) _exit(3);
    report(kServiceStopPending, 0, 1);
    std::lock_guard lock(gMutex);
    gStop = true;
    gCv.notify_all();
  }
}

void serviceMain(std::string_view name) {
  gHandle = registerServiceCtrlHandler(name, handler);
  report(kServiceStartPending, 0, 1);
  report(kServiceRunning, static_cast<std::uint32_t>(confInt("accept", 5)), 0);
  {
    std::unique_lock lock(gMutex);
    gCv.wait(lock, [] { return gStop; });
  }
  if (auto gate = gConf.find("stopGate"); gate != gConf.end()) {
    // Bounded, so that a test that died before opening the gate leaves no process behind for long.
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::error_code ec;
    while (!std::filesystem::exists(gate->second, ec) && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  report(kServiceStopped, 0, 0);
}

}  // namespace

int main() {
  std::filesystem::path folder = std::filesystem::path(plat::programFile()).parent_path();
  std::ifstream conf(folder / "fake.conf");
  std::string line;
  while (std::getline(conf, line)) {
    auto eq = line.find('=');
    if (eq != std::string::npos) gConf[line.substr(0, eq)] = line.substr(eq + 1);
  }
  if (auto it = gConf.find("facts"); it != gConf.end()) {
    char cwd[PATH_MAX] = {};
    if (!::getcwd(cwd, sizeof cwd)) cwd[0] = 0;
    std::ofstream facts(it->second);
    facts << "pid=" << ::getpid() << "\n"
          << "uid=" << ::getuid() << "\n"
          << "euid=" << ::geteuid() << "\n"
          << "stdin=" << fdTarget(0) << "\n"
          << "stdout=" << fdTarget(1) << "\n"
          << "startVariable=" << (std::getenv("PW_SCM_START") ? "set" : "unset") << "\n"
          << "started=" << (startedByServiceControl() ? 1 : 0) << "\n"
          << "console=" << (plat::consoleAvailable() ? 1 : 0) << "\n"
          << "lockCloexec=" << ((::fcntl(3, F_GETFD) & FD_CLOEXEC) ? 1 : 0) << "\n"
          << "sid=" << ::getsid(0) << "\n"
          << "ppid=" << ::getppid() << "\n"
          << "cwd=" << cwd << "\n"
          << "home=" << (std::getenv("HOME") ? std::getenv("HOME") : "") << "\n"
          << "secret=" << (std::getenv("SECRET_OF_THE_CALLER") ? "leaked" : "kept") << "\n";
  }
  std::string mode = gConf.count("mode") ? gConf["mode"] : "service";
  if (mode == "exit") return 0;
  if (mode == "hang") {
    for (;;) ::pause();
  }
  return startServiceCtrlDispatcher("FakeService", serviceMain) ? 0 : 1;
}
