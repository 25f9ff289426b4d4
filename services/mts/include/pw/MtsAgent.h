// The transaction-server agent: an agent without commands of its own, which exists to run scripts
// (runscript, see pw/ScriptHost.h). Every other request is answered "051 Unknown command", so a
// script's KvAgent.SubmitCommand always receives code 51 from it.
#pragma once

#include "pw/AgentThrd.h"

namespace pw {

// One client connection; no state of its own.
class TMtsLineSocket : public TAgentLineSocket {};

class TMtsWorkerThread : public TWorkerThread {
 public:
  using TWorkerThread::TWorkerThread;

 protected:
  void ExecuteCommand() override;
};

class TMtsSocketThread : public TSocketThread {
 public:
  using TSocketThread::TSocketThread;

 protected:
  void Initialize() override;
};

}  // namespace pw
