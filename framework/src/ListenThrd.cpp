/*
 * Sets up the listening sockets and drives the thread through start-up and its run loop. Failures
 * go to the log; the result of StartAndRun tells whether Initialize succeeded, not whether Run
 * ended without an error.
 */
#include "pw/ListenThrd.h"

#include <string>

#include "plat/msg.h"
#include "pw/NTSrvc.h"

namespace pw {

void TListeningThread::Listen(const TPelliwenIniFile& Settings,
                              std::function<std::unique_ptr<TSocketBase>(TSockCtrl* Owner)> MakeConnection) {
  // The callbacks hold a bare this, so the thread object must outlive their use by the sockets.
  FListenSockets = CreateListenSockets(
      Settings, TSocketClass{std::move(MakeConnection), true}, ServerClassOf<TServerSocket>(),
      [this](TSockCtrl* Sender, TSocketBase* Client) { Accept(Sender, Client); },
      [this](TSockCtrl* Sender, TSocketBase* Client) { Disconnect(Sender, Client); });
}

bool TListeningThread::StartAndRun(std::string_view Place) {
  try {
    Initialize();
  } catch (const EKvInitError& e) {
    LogMessage(lkError, e.Message());
    InitializeFailed();
    return false;
  } catch (...) {
    LogCurrentException(std::string(Place) + ".Initialize");
    InitializeFailed();
    return false;
  }
  plat::MessageLoop::current().setSpinBeforeSleep(kSpinBeforeSleep);
  for (;;) {
    try {
      Run();
      return true;
    } catch (...) {
      LogCurrentException(std::string(Place) + ".Run");
      // Handle decides after a failed Run: true runs it again without a new Initialize, false ends
      // the loop.
      if (!Handle()) return true;
    }
  }
}

}  // namespace pw
