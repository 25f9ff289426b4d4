// The time-out of the socket controls: one shared timer ticks for every control that waits.
#include <vector>

#include "dWinsockInternal.h"

namespace pw {

using namespace plat::net;
using namespace dws;

namespace {

constexpr std::uintptr_t kTimerId = 1;

}  // namespace

// The shared timer lives in a hidden window of its own on the thread of the controls.
void TSockCtrl::StartTimeOut() {
  if (FTimeOut == 0 || !OnTimeOut) return;
  CheckSocketThread();
  TProcessState& p = Process();
  if (FInChain) {
    Countdown = FTimeOut;
    TimedOut = false;
    return;
  }
  if (!p.TimerWindow) {
    p.TimerWindow = plat::MessageLoop::current().createWindow([](const plat::Message& m) {
      if (m.message == plat::kTimerMessage) SharedTimerTick();
    });
  }
  FNext = p.ChainHead;
  FPrev = nullptr;
  if (FNext) FNext->FPrev = this;
  p.ChainHead = this;
  FInChain = true;
  Countdown = FTimeOut;
  ++p.TimedControls;
  TimedOut = false;
  if (p.TimedControls == 1) {
    plat::setTimer(p.TimerWindow, kTimerId, static_cast<std::uint32_t>(TimerIntervalMs));
    p.TimerEnabled = true;
  }
}

void TSockCtrl::StopTimeOut() {
  if (!FInChain) return;
  TProcessState& p = Process();
  if (p.ChainHead == this) p.ChainHead = FNext;
  if (FPrev) FPrev->FNext = FNext;
  if (FNext) FNext->FPrev = FPrev;
  FPrev = FNext = nullptr;
  FInChain = false;
  if (--p.TimedControls == 0) {
    plat::killTimer(p.TimerWindow, kTimerId);
    p.TimerEnabled = false;
  }
}

void TSockCtrl::SharedTimerTick() {
  TProcessState& p = Process();
  // Controls of the chain may leave it (or go) during a tick: walk a copy.
  std::vector<TSockCtrl*> chain;
  for (TSockCtrl* c = p.ChainHead; c; c = c->FNext) chain.push_back(c);
  // Each control handles the one behind it first, so the tail of the chain goes first.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    TSockCtrl* c = *it;
    bool still = false;
    for (TSockCtrl* x = p.ChainHead; x; x = x->FNext) still = still || x == c;
    if (still) c->TimerTick();
  }
}

void TSockCtrl::TimerTick() {
  if (Countdown > 0) --Countdown;
  if (Countdown == 0) {
    StopTimeOut();
    SocketInfo(FSocket.get(), siTimedOut);
    SocketTimeOut(FSocket.get());
  }
}

}  // namespace pw
