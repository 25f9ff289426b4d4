// WinSock for the process: the one loader, start-up and clean-up, and the end of the program.
#include "pw/dWinsock.h"

#include "dWinsockInternal.h"
#include "plat/thread.h"

namespace pw {

using namespace plat::net;
using namespace dws;

namespace dws {

TProcessState& Process() {
  // Allocated once and never deleted, so the state stays usable for destructors that run at
  // program exit.
  static TProcessState* s = new TProcessState;
  return *s;
}

tWinsockAPI& Api() {
  // Called for its side effect: it creates the API object if there is none, but does not start
  // WinSock.
  WinsockStarted();
  return *Process().Api;
}

}  // namespace dws

tWinsockAPI* WinsockAPI() { return Process().Api.get(); }

bool WinsockStarted() {
  TProcessState& p = Process();
  if (!p.Api) p.Api = std::make_unique<tWinsockAPI>();
  return p.Api->Started();
}

void WinsockStartup() {
  if (WinsockStarted()) return;
  TProcessState& p = Process();
  p.WaitNesting = 0;
  p.LiveControls = 0;
  p.StartupResult = p.Api->WSAStartup(0x0101, &p.Data);
  if (p.StartupResult != 0) RaiseSockError(p.StartupResult, smStartup);
}

void WinsockCleanup() {
  TProcessState& p = Process();
  if (p.Api && p.Api->Started()) {
    // A blocking call still in progress is cancelled before the clean-up call.
    if (p.Api->WSAIsBlocking()) p.Api->WSACancelBlockingCall();
    p.Api->WSACleanup();
  }
  p.Held.clear();
  p.WaitNesting = 0;
  if (p.Api) {
    plat::sleepMs(WinsockCleanupPauseMs);
    // Destroying the object frees the library, hence only after the pause.
    p.Api.reset();
  }
}

}  // namespace pw
