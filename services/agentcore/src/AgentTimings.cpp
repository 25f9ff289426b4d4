// The timings a socket thread gets when it is given none.
#include "pw/AgentThrd.h"

namespace pw {

namespace {

TAgentTimings& DefaultTimings() {
  static TAgentTimings t;
  return t;
}

}  // namespace

TAgentTimings DefaultAgentTimings() { return DefaultTimings(); }

void SetDefaultAgentTimings(const TAgentTimings& Timings) { DefaultTimings() = Timings; }

}  // namespace pw
