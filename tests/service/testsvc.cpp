// A service program for the tests of the service host: its socket thread does nothing but run its
// message loop. Section [Test] of its settings file holds the tests' hooks:
//   HangOnStop=1     the socket thread never ends once asked to (for the stop watchdog); it logs
//                    "Socket thread running" when it has started
//   KillSteps=N      the watchdog's passes, KillStepMs=M their length
#include <memory>

#include "plat/ini.h"
#include "plat/program.h"
#include "plat/thread.h"
#include "pw/KvIni.h"
#include "pw/MainThrd.h"
#include "pw/MsgThrd.h"
#include "pw/NTSrvc.h"

namespace {

class TTestSocketThread : public pw::TMsgThread {
 public:
  explicit TTestSocketThread(bool HangOnStop) : FHangOnStop(HangOnStop) {}

 protected:
  void Execute() override {
    // The tests must not ask for the stop before there is a thread to hang.
    if (FHangOnStop) pw::LogMessage(pw::lkInformation, "Socket thread running");
    Run();
    while (FHangOnStop) plat::sleepMs(1000);
  }

 private:
  bool FHangOnStop;
};

}  // namespace

int main(int argc, char** argv) {
  plat::IniFile settings(pw::SettingsFileNameFor(plat::programFile(), pw::TSettingsBuild::Service));
  bool hang = settings.readString("Test", "HangOnStop", "0") == "1";
  int steps = std::stoi(settings.readString("Test", "KillSteps", "60"));
  int stepMs = std::stoi(settings.readString("Test", "KillStepMs", "1000"));
  pw::SetKillThreadTiming(steps, stepMs);
  return pw::RunServiceProgram(
      "TestService", "TestService", [hang] { return std::make_shared<TTestSocketThread>(hang); }, argc, argv);
}
