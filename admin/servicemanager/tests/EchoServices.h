// A service store of the test's own holding the suite's echo agent as a real service: a folder
// with links to PwEcho and the console command files, PwEcho's settings with a free port, and
// service records made through the service control.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "plat/error.h"
#include "plat/scm.h"
#include "pwtest/support.h"

namespace svcmgrtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using namespace plat::scm;

inline constexpr char kEcho[] = "PelliwenEchoAgent";
inline constexpr char kEchoDisplay[] = "Pelliwen EchoAgent";

class EchoServices {
 public:
  EchoServices() {
    // Reachable for the account the services run as.
    fs::permissions(state_.path(), fs::perms(0755));
    fs::permissions(programs_.path(), fs::perms(0755));
    fs::permissions(runtimeParent_.path(), fs::perms(0755));
    fs::create_directories(runtime_);
    if (::geteuid() == 0) {
      if (passwd* pw = ::getpwnam("nobody")) {
        if (::chown(runtime_.c_str(), pw->pw_uid, pw->pw_gid) != 0) ADD_FAILURE() << "chown " << runtime_;
      }
    }
    fs::permissions(runtime_, fs::perms(0700));
    port_ = echoFolder(programs_.path());
    ::setenv("PW_SCM_DIR", state_.path().c_str(), 1);
    // One account for every service, whose transports' folder the test made for it.
    pwtest::writeFile(state_.path() / "scm.ini", "[Service Accounts]\nDefault=nobody\n");
    ::setenv("PW_NET_RUNTIME_DIR", runtime_.c_str(), 1);
    setTimeouts(Timeouts{20000, 20000});
  }
  ~EchoServices() {
    // Nothing started by a test outlives it.
    if (auto m = ServiceManager::open("")) {
      if (auto all = m->enumServices()) {
        for (const auto& e : *all) {
          if (e.status.currentState == kServiceStopped) continue;
          auto s = m->openService(e.name);
          ServiceStatus st;
          if (s) s->control(kServiceControlStop, st);
          pwtest::waitUntil([&] { return s && s->queryStatus()->currentState == kServiceStopped; }, 20s);
        }
      }
    }
    ::unsetenv("PW_SCM_DIR");
    ::unsetenv("PW_NET_RUNTIME_DIR");
    setTimeouts(Timeouts{});
  }
  EchoServices(const EchoServices&) = delete;
  EchoServices& operator=(const EchoServices&) = delete;

  fs::path echoProgram() const { return programs_.path() / "PwEcho"; }

  // Another folder holding PwEcho (with a port of its own, running as the echo agent's service
  // number n) and the command files; its program.
  fs::path addEchoFolder(const std::string& sub, int serviceNumber) {
    const fs::path folder = programs_.path() / sub;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(0755));
    echoFolder(folder, "[NT Services]\nServiceNumber=" + std::to_string(serviceNumber) + "\n");
    return folder / "PwEcho";
  }
  const fs::path& programs() const { return programs_.path(); }
  const fs::path& state() const { return state_.path(); }
  std::uint16_t echoPort() const { return port_; }

  // A service record; program empty: PwEcho.
  void create(const std::string& name, const std::string& display, const std::string& program = "") {
    auto m = ServiceManager::open("");
    ServiceSpec entry;
    entry.name = name;
    entry.displayName = display;
    entry.binaryPath = program.empty() ? echoProgram().string() : program;
    ASSERT_TRUE(m->createService(entry)) << name << ": " << plat::lastError();
  }
  void createEcho() { create(kEcho, kEchoDisplay); }
  void remove(const std::string& name) {
    auto m = ServiceManager::open("");
    auto s = m->openService(name);
    ASSERT_TRUE(s && s->remove()) << name;
  }
  std::uint32_t state(const std::string& name) const {
    auto m = ServiceManager::open("");
    auto s = m ? m->openService(name) : nullptr;
    auto st = s ? s->queryStatus() : std::nullopt;
    return st ? st->currentState : 0;
  }
  // Starts it through the service control and waits until it runs.
  void start(const std::string& name) {
    auto m = ServiceManager::open("");
    auto s = m->openService(name);
    ASSERT_TRUE(s && s->start()) << name << ": " << plat::lastError();
    ASSERT_TRUE(pwtest::waitUntil([&] { return state(name) == kServiceRunning; }, 20s)) << name;
  }

 private:
  static std::uint16_t echoFolder(const fs::path& folder, const std::string& more = "") {
    for (const char* name : {"PwEcho", "PwConsol.cmd", "PwDebug.cmd"}) pwtest::linkProgram(folder, name);
    const std::uint16_t port = pwtest::freePort();
    pwtest::writeFile(folder / "PwEcho.INI", "[Listen]\nTcpListenPort=" + std::to_string(port) + "\n" + more);
    return port;
  }

  pwtest::TempDir state_{"svcmgrstate"};
  pwtest::TempDir programs_{"svcmgrprog"};
  pwtest::TempDir runtimeParent_{"svcmgrrt"};
  fs::path runtime_ = runtimeParent_.path() / "rt";
  std::uint16_t port_ = 0;
};

}  // namespace svcmgrtest
