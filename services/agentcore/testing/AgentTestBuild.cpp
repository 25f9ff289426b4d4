// Linked into the test builds of the agent programs only: PW_AGENT_TEST_DELAY_MS makes every worker
// wait that many milliseconds before each request, so that process tests have requests that last;
// PW_AGENT_TEST_IDLE_ROUNDS sets how many seconds a stop waits for running requests before it
// stops the workers, so that process tests see the end of that wait soon.
#include <algorithm>

#include "TestBuildEnv.h"
#include "pw/AgentThrd.h"

namespace {

[[maybe_unused]] const bool kInstalled = [] {
  pw::TAgentTimings timings = pw::DefaultAgentTimings();
  if (auto delay = pw::testbuild::EnvNumber("PW_AGENT_TEST_DELAY_MS")) timings.RequestDelayMs = std::max(0, *delay);
  if (auto rounds = pw::testbuild::EnvNumber("PW_AGENT_TEST_IDLE_ROUNDS")) timings.IdleRounds = std::max(0, *rounds);
  pw::SetDefaultAgentTimings(timings);
  return true;
}();

}  // namespace
