// Linked into the test build of PwMq only: PW_MQ_TEST_RECEIVE_TIMEOUT_MS replaces the time-out of a
// receive that names none, so that process tests see it end without waiting ten seconds.
#include <algorithm>

#include "TestBuildEnv.h"
#include "pw/MqAgent.h"

namespace {

[[maybe_unused]] const bool kInstalled = [] {
  if (auto ms = pw::testbuild::EnvNumber("PW_MQ_TEST_RECEIVE_TIMEOUT_MS")) {
    pw::TMqTimings timings = pw::DefaultMqTimings();
    timings.DefaultReceiveTimeoutMs = std::max(0, *ms);
    pw::SetDefaultMqTimings(timings);
  }
  return true;
}();

}  // namespace
