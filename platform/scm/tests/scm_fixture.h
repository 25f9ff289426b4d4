// A state folder of service control of its own, and a folder holding the fake service program.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "plat/error.h"
#include "plat/scm.h"
#include "pwtest/support.h"

namespace scmtest {

namespace fs = std::filesystem;
using namespace plat::scm;
using namespace std::chrono_literals;

inline ServiceSpec makeSpec(std::string name, std::string program, std::uint32_t startType = kServiceDemandStart,
                            std::uint32_t type = kServiceWin32OwnProcess, std::string account = "") {
  ServiceSpec spec;
  spec.name = std::move(name);
  spec.binaryPath = std::move(program);
  spec.startType = startType;
  spec.serviceType = type;
  spec.account = std::move(account);
  return spec;
}

// The account a service started by this test process runs as.
inline uid_t serviceUid() {
  if (::geteuid() != 0) return ::geteuid();
  passwd* pw = ::getpwnam("nobody");
  return pw ? pw->pw_uid : 65534;
}

inline std::map<std::string, std::string> readFacts(const fs::path& file) {
  std::map<std::string, std::string> out;
  std::string text = pwtest::readFile(file);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t eol = text.find('\n', start);
    std::string line = text.substr(start, eol - start);
    auto eq = line.find('=');
    if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1);
    if (eol == std::string::npos) break;
    start = eol + 1;
  }
  return out;
}

class ScmFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reachable for the service's account.
    fs::permissions(state_.path(), fs::perms(0755));
    fs::permissions(programs_.path(), fs::perms(0755));
    fs::create_directories(out());
    fs::permissions(out(), fs::perms(0777));
    ::setenv("PW_SCM_DIR", state_.path().c_str(), 1);
    // The fake services share one account, as a site may choose; the accounts services get of
    // their own are a test of their own.
    pwtest::writeFile(state_.path() / "scm.ini", "[Service Accounts]\nDefault=nobody\n");
    setTimeouts(Timeouts{5000, 5000});
    pwtest::placeProgram(PLAT_SCM_FAKE_SERVICE, fakeProgram());
    manager_ = ServiceManager::open("");
    ASSERT_TRUE(manager_);
  }
  void TearDown() override {
    // Nothing started by a test outlives it.
    openStopGate();
    if (!manager_) return;
    if (auto all = manager_->enumServices()) {
      for (auto& e : *all) {
        if (e.status.currentState == kServiceStopped) continue;
        auto s = manager_->openService(e.name);
        ServiceStatus st;
        if (s) s->control(kServiceControlStop, st);
        pwtest::waitUntil([&] { return s && s->queryStatus()->currentState == kServiceStopped; }, 10s);
      }
    }
    ::unsetenv("PW_SCM_DIR");
    setTimeouts(Timeouts{});
  }

  fs::path fakeProgram() const { return programs_.path() / "fake"; }
  fs::path out() const { return programs_.path() / "out"; }
  void configure(const std::string& conf) { pwtest::writeFile(programs_.path() / "fake.conf", conf); }
  // A fake service configured with "stopGate=" + stopGate() stays STOP_PENDING once asked to
  // stop until the gate opens; at the latest, the test's end opens it.
  fs::path stopGate() const { return out() / "stop-gate"; }
  void openStopGate() const { std::ofstream{stopGate()}; }

  std::unique_ptr<Service> create(const std::string& name, std::uint32_t startType = kServiceDemandStart) {
    ServiceSpec spec;
    spec.name = name;
    spec.displayName = "Display of " + name;
    spec.binaryPath = fakeProgram().string();
    spec.startType = startType;
    return manager_->createService(spec);
  }

  // A created service, started and running.
  std::unique_ptr<Service> running(const std::string& name = "FakeService") {
    auto s = create(name);
    if (!s) ADD_FAILURE() << "create " << name << ": " << plat::lastError();
    if (!s || !s->start()) ADD_FAILURE() << "start " << name << ": " << plat::lastError();
    if (s && !waitForState(*s, kServiceRunning)) ADD_FAILURE() << name << " is not running";
    return s;
  }

  std::uint32_t stateOf(Service& s) {
    auto st = s.queryStatus();
    return st ? st->currentState : 0;
  }
  bool waitForState(Service& s, std::uint32_t state, std::chrono::milliseconds timeout = 10s) {
    return pwtest::waitUntil([&] { return stateOf(s) == state; }, timeout);
  }

  pwtest::TempDir state_{"scmstate"};
  pwtest::TempDir programs_{"scmprog"};
  std::unique_ptr<ServiceManager> manager_;
};

}  // namespace scmtest
