// Linked into the test build of PwCom only: PW_COM_TEST_PURGE_MS (how often parked connections are
// checked) and PW_COM_TEST_MINUTE_MS (one minute of the reconnect setting), when positive, replace
// those waits, so that process tests see parked connections purged.
#include <utility>

#include "TestBuildEnv.h"
#include "pw/ComThread.h"

namespace {

[[maybe_unused]] const bool kInstalled = [] {
  pw::TComTimings timings = pw::DefaultComTimings();
  for (auto [name, wait] : {std::pair{"PW_COM_TEST_PURGE_MS", &timings.PurgeIntervalMs},
                            std::pair{"PW_COM_TEST_MINUTE_MS", &timings.MinuteMs}}) {
    if (auto ms = pw::testbuild::EnvNumber(name); ms && *ms > 0) *wait = *ms;
  }
  pw::SetDefaultComTimings(timings);
  return true;
}();

}  // namespace
