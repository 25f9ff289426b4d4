// Linked into the test builds of the agent programs only: PW_AGENT_TEST_DELAY_MS makes every worker
// wait that many milliseconds before each request, so that process tests have requests that last.
#include <algorithm>

#include "TestBuildEnv.h"
#include "pw/AgentThrd.h"

namespace {

[[maybe_unused]] const bool kInstalled = [] {
  if (auto delay = pw::testbuild::EnvNumber("PW_AGENT_TEST_DELAY_MS")) {
    pw::TAgentTimings timings = pw::DefaultAgentTimings();
    timings.RequestDelayMs = std::max(0, *delay);
    pw::SetDefaultAgentTimings(timings);
  }
  return true;
}();

}  // namespace
