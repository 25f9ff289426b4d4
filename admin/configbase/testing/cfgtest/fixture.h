// What the tests of the configuration programs share: a program folder of their own (the
// configuration program's path and the service's settings file in it), a private service store
// and machine registry, and scripted boxes and dialogs.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "cfg/CfgBase.h"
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
    // Reachable for the account that services run as, and written by its owner only.
    for (auto* d : {&programs_, &state_}) fs::permissions(d->path(), fs::perms(0755));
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

  pwtest::TempDir programs_{"cfgprog"};
  pwtest::TempDir state_{"cfgscm"};
  pwtest::TempDir registry_{"cfgreg"};
  plat::gui::ScriptedPrompts prompts_;
  plat::gui::SeamScope promptsScope_{prompts_};
  std::size_t seen_ = 0;
};

}  // namespace cfgtest
