/*
 * Plugs settings, connection and worker classes into the shared agent framework.
 */
#include "pw/MtsAgent.h"

#include "pw/KvProgramIni.h"
#include "pw/LineProtocol.h"

namespace pw {

// A client's "name" request is answered elsewhere; one submitted by a script ends here with 51.
void TMtsWorkerThread::ExecuteCommand() { FReply = kReplyUnknownCommand; }

void TMtsSocketThread::Initialize() {
  InitializeAgent(std::make_unique<TPelliwenMtsIniFile>(), LineSocketClassOf<TMtsLineSocket>(),
                  WorkerThreadClassOf<TMtsWorkerThread>());
}

}  // namespace pw
