// What the tests of the configuration programs share: a program folder of their own (the
// configuration program's path and the service's settings file in it), a private service store
// and machine registry, and scripted boxes and dialogs.
#pragma once

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cfg/CfgBase.h"
#include "plat/eventlog.h"
#include "plat/gui/fakes.h"
#include "plat/gui/win.h"
#include "plat/scm.h"
#include "pw/KvIni.h"
#include "pwtest/support.h"

namespace cfgtest {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class ConfigFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    // Reachable for the account that services run as (the services read the machine registry
    // too), and written by its owner only.
    for (auto* d : {&programs_, &state_, &registry_}) fs::permissions(d->path(), fs::perms(0755));
    ::setenv("PW_SCM_DIR", state_.path().c_str(), 1);
    ::setenv("PW_REGISTRY_MACHINE", (registry_.path() / "machine.ini").c_str(), 1);
    pw::SetSettingsBuild(pw::TSettingsBuild::Configuration);
  }
  void TearDown() override {
    if (auto m = plat::scm::ServiceManager::open("")) {
      if (auto all = m->enumServices()) {
        for (auto& e : *all) {
          auto s = m->openService(e.name);
          plat::scm::ServiceStatus st;
          if (s && e.status.currentState != plat::scm::kServiceStopped) {
            s->control(plat::scm::kServiceControlStop, st);
            pwtest::waitUntil([&] { return s->queryStatus()->currentState == plat::scm::kServiceStopped; }, 30s);
          }
        }
      }
    }
    ::unsetenv("PW_SCM_DIR");
    ::unsetenv("PW_REGISTRY_MACHINE");
  }

  // Opens a form as the program `program` (a configuration program's file name) of the folder,
  // with its controls in memory.
  template <class TForm>
  std::unique_ptr<TForm> open(const std::string& program) {
    auto form = std::make_unique<TForm>();
    form->ProgramFile = (programs_.path() / program).string();
    form->TestRoundMs = 100;
    form->Open();
    return form;
  }

  fs::path file(const std::string& name) const { return programs_.path() / name; }
  // A copy of a built program in the folder: a link would lead into the build tree, which the
  // account services run as need not be able to reach.
  fs::path copyProgram(const std::string& name) const {
    const fs::path to = file(name);
    fs::copy_file(pwtest::binDir() / name, to, fs::copy_options::overwrite_existing);
    fs::permissions(to, fs::perms(0755));
    return to;
  }
  void write(const std::string& name, const std::string& text) { pwtest::writeFile(file(name), text); }
  std::string read(const std::string& name) const {
    std::error_code ec;
    return fs::exists(file(name), ec) ? pwtest::readFile(file(name)) : std::string("<none>");
  }
  // The texts of the boxes shown since the last call.
  std::vector<std::string> boxes() {
    auto all = prompts_.texts();
    std::vector<std::string> fresh(all.begin() + static_cast<long>(seen_), all.end());
    seen_ = all.size();
    return fresh;
  }
  // The icon style of the last box.
  unsigned lastIcon() const {
    auto b = prompts_.boxes();
    return b.empty() ? 0u : (b.back().style & plat::gui::win::MB_ICONMASK);
  }

  std::unique_ptr<plat::scm::Service> service(const std::string& name) {
    auto m = plat::scm::ServiceManager::open("");
    return m ? m->openService(name) : nullptr;
  }
  std::uint32_t stateOf(const std::string& name) {
    auto s = service(name);
    auto st = s ? s->queryStatus() : std::nullopt;
    return st ? st->currentState : 0;
  }
  // The event log of a service's source, one record a line (for the messages of failures).
  static std::string eventLog(const std::string& source) {
    std::string out;
    if (auto records = plat::eventlog::readLog(source))
      for (const auto& r : *records) out += plat::eventlog::formatRecord(r) + "\n";
    return out;
  }

  // Runs Body in a child process that has become the account "nobody" (the caller must be root);
  // the text Body returns, or why the child could not become the account.
  static std::string asNobody(const std::function<std::string()>& Body) {
    passwd* nobody = ::getpwnam("nobody");
    if (!nobody) return "no account nobody";
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return "pipe failed";
    pid_t child = ::fork();
    if (child < 0) return "fork failed";
    if (child == 0) {
      ::close(pipeFds[0]);
      std::string out = ::setgid(nobody->pw_gid) == 0 && ::setuid(nobody->pw_uid) == 0 ? Body() : "setuid failed";
      [[maybe_unused]] ssize_t n = ::write(pipeFds[1], out.data(), out.size());
      ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string got;
    char buf[512];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return got;
  }

#ifdef PW_PWSCM
  // Runs the command pwscm on the test's service store; its exit code.
  int pwscm(const std::vector<std::string>& args, std::string* output = nullptr) {
    std::vector<std::string> argv{PW_PWSCM};
    argv.insert(argv.end(), args.begin(), args.end());
    pwtest::Process::Options options;
    options.env["PW_SCM_DIR"] = state_.path().string();
    pwtest::Process p(argv, options);
    auto code = p.wait(60s);
    if (output) *output = p.output();
    return code ? *code : -1;
  }
  // Starts the installed service with pwscm and connects to it on port; the failure says what the
  // start printed or what the service logged.
  ::testing::AssertionResult startAndConnect(const std::string& service, std::uint16_t port,
                                             pwtest::LineClient& client) {
    std::string output;
    if (pwscm({"start", service}, &output) != 0) return ::testing::AssertionFailure() << output;
    if (!client.connect(port, "127.0.0.1", 20s)) return ::testing::AssertionFailure() << eventLog(service);
    return ::testing::AssertionSuccess();
  }
#endif

  pwtest::TempDir programs_{"cfgprog"};
  pwtest::TempDir state_{"cfgscm"};
  pwtest::TempDir registry_{"cfgreg"};
  plat::gui::ScriptedPrompts prompts_;
  plat::gui::SeamScope promptsScope_{prompts_};
  std::size_t seen_ = 0;
};

}  // namespace cfgtest
