#include "pw/MtsAgent.h"

#include "pw/KvProgramIni.h"
#include "pw/LineProtocol.h"

namespace pw {

void TMtsWorkerThread::ExecuteCommand() { FReply = kReplyUnknownCommand; }

void TMtsSocketThread::Initialize() {
  FIniFile = std::make_unique<TPelliwenMtsIniFile>();
  FLineSocketClass = LineSocketClassOf<TMtsLineSocket>();
  FWorkerThreadClass = WorkerThreadClassOf<TMtsWorkerThread>();
  FWorkerThreads = 10;
  TSocketThread::Initialize();
}

void TMtsSocketThread::Shutdown() { TSocketThread::Shutdown(); }

}  // namespace pw
