// The socket control: its window, the notifications it handles or holds back, and the waits for
// asynchronous lookups.
#include <algorithm>

#include "dWinsockInternal.h"

namespace pw {

using namespace plat::net;
using namespace dws;

int TSockCtrl::LiveControls() { return Process().LiveControls; }
int TSockCtrl::WaitNesting() { return Process().WaitNesting; }

namespace {

// The first control of the process makes its thread the owner of the process-wide state.
void ClaimSocketThread() {
  std::thread::id none;
  if (!Process().Owner.compare_exchange_strong(none, std::this_thread::get_id()) &&
      none != std::this_thread::get_id())
    throw ESockError(kOtherThreadText);
}

// When no control lives (any more), the state is free for another thread; the shared timer's
// window, which belongs to the owner's loop, goes with it.
void ReleaseSocketThread() {
  TProcessState& p = Process();
  if (p.LiveControls > 0) return;
  if (p.TimerWindow) plat::destroyWindow(p.TimerWindow);
  p.TimerWindow = 0;
  if (p.HeldWindow) plat::destroyWindow(p.HeldWindow);
  p.HeldWindow = 0;
  p.Held.clear();
  p.TimerEnabled = false;
  p.Owner.store(std::thread::id());
}

void DeliverHeld();

// The delivery of held-back notifications goes on through a window of the process rather than of
// the control whose message delivered the last one: that control may go meanwhile (an agent
// connection closed by the very notification it delivered, or let go once its lookup returned),
// and the delivery message would go with its window, leaving the rest held for good. Among them
// may be the listener's accept notification, which comes again only after an accept.
void PostDeliverHeld() {
  TProcessState& p = Process();
  if (!p.HeldWindow)
    p.HeldWindow = plat::MessageLoop::current().createWindow([](const plat::Message&) { DeliverHeld(); });
  plat::post(p.HeldWindow, WM_DELIVER_HELD, 0, 0);
}

// One held notification from the front, when no wait runs; a notification whose control has gone
// meanwhile (DiscardNotifications cleared it) is dropped.
void DeliverHeld() {
  TProcessState& p = Process();
  if (p.WaitNesting > 0 || p.Held.empty()) return;
  THeldNotification held = p.Held.front();
  p.Held.pop_front();
  if (!p.Held.empty()) PostDeliverHeld();
  if (!held.Control) return;
  // A handler may let go of the control; a shared control lives until its notification is done.
  auto keep = held.Control->weak_from_this().lock();
  try {
    held.Control->HandleSocketEvent(held.Message);
  } catch (...) {
    HandleCurrentException();
  }
}

}  // namespace

void CheckSocketThread() {
  if (Process().Owner.load() != std::this_thread::get_id()) throw ESockError(kOtherThreadText);
}

TSockCtrl::TSockCtrl() {
  ClaimSocketThread();
  FWindow = plat::MessageLoop::current().createWindow([this](const plat::Message& m) { WndProc(m); });
  if (!FWindow) {
    ReleaseSocketThread();
    throw ESockError("Could not create the socket window");
  }
  try {
    WinsockStartup();
  } catch (...) {
    plat::destroyWindow(FWindow);
    ReleaseSocketThread();
    throw;
  }
  SetProtocol("tcp");
  ++Process().LiveControls;
}

TSockCtrl::~TSockCtrl() {
  StopTimeOut();
  DiscardNotifications();
  FSocket.reset();
  FPending.clear();
  plat::destroyWindow(FWindow);
  if (--Process().LiveControls <= 0) {
    WinsockCleanup();
    ReleaseSocketThread();
  }
}

void TSockCtrl::WndProc(const plat::Message& Message) {
  // A handler may let go of the control; a shared control lives until its message is done.
  auto keep = weak_from_this().lock();
  TProcessState& p = Process();
  try {
    switch (Message.message) {
      case WM_SOCKET_EVENT:
        // While a lookup waits, WaitForAsync pumps this thread's loop from inside a handler that
        // is still running further up the stack; a socket notification handled now would run a
        // connection's handler in the middle of it. Every socket notification of the thread is
        // held back instead, behind those held before it, so that they keep their order.
        if (p.WaitNesting > 0 || !p.Held.empty()) p.Held.push_back({Message, this});
        else HandleSocketEvent(Message);
        break;
      case WM_SOCKET_CLOSED:
        SocketClosed(static_cast<std::uint64_t>(Message.lParam));
        break;
      case WM_ASYNC_COMPLETE:
        AsyncComplete(Message);
        break;
      case WM_ASYNC_AWAITED:
        FAwaited.Handle = Message.wParam;
        FAwaited.Error = tWinsockAPI::WSAGetAsyncError(Message.lParam);
        FAwaited.Length = tWinsockAPI::WSAGetAsyncBuflen(Message.lParam);
        break;
      default:
        break;
    }
  } catch (...) {
    HandleCurrentException();
  }
  // Once no wait runs, each message of any control delivers one held notification from the front.
  DeliverHeld();
}

void TSockCtrl::DiscardNotifications() {
  for (THeldNotification& h : Process().Held)
    if (h.Control == this) h.Control = nullptr;
}

void TSockCtrl::DiscardNotifications(TSocket Handle) {
  for (THeldNotification& h : Process().Held)
    if (h.Control == this && h.Message.wParam == Handle) h.Control = nullptr;
}

void TSockCtrl::SocketClosed(std::uint64_t) { DiscardNotifications(); }

void TSockCtrl::AsyncComplete(const plat::Message& Message) {
  auto it = std::find_if(FPending.begin(), FPending.end(),
                         [&](const auto& i) { return i->Handle == Message.wParam; });
  if (it == FPending.end()) return;
  StopTimeOut();
  (*it)->Error = tWinsockAPI::WSAGetAsyncError(Message.lParam);
  if (OnAsyncComplete) OnAsyncComplete(this, **it);
  FPending.erase(it);
}

int TSockCtrl::WaitForAsync(plat::net::AsyncHandle Request) {
  CheckSocketThread();
  TProcessState& p = Process();
  ++p.WaitNesting;
  FAwaited = {};
  plat::MessageLoop& loop = plat::MessageLoop::current();
  while (FAwaited.Handle != Request && !TimedOut) loop.processPending(50);
  // Only this level ends here; the held-back notifications go out once the outermost wait is over.
  if (--p.WaitNesting <= 0) {
    p.WaitNesting = 0;
    PostDeliverHeld();
  }
  if (FAwaited.Handle != Request && TimedOut) {
    FAwaited.Error = kWsaEtimedout;
    Api().WSACancelAsyncRequest(Request);
  }
  return FAwaited.Error;
}

void TSockCtrl::SocketClose(TSocketBase* Socket) {
  if (Socket) Socket->DoDisconnect();
}
void TSockCtrl::SocketInfo(TSocketBase* Socket, int Code) {
  if (Socket) Socket->DoInfo(Code);
  else if (OnInfo) OnInfo(this, Code, nullptr);
}
void TSockCtrl::SocketRead(TSocketBase* Socket) {
  if (Socket) Socket->DoRead();
}
void TSockCtrl::SocketWrite(TSocketBase* Socket) {
  if (Socket) Socket->DoWrite();
}
void TSockCtrl::SocketTimeOut(TSocketBase* Socket) {
  TimedOut = true;
  if (Socket) Socket->DoTimeOut();
  else if (OnTimeOut) OnTimeOut(this, nullptr);
}

TSocketBase* TSockCtrl::GetSocket() {
  if (!FSocket && SocketClass) FSocket = SocketClass.Create(this);
  return FSocket.get();
}

plat::net::AsyncHandle TSockCtrl::CheckAsyncHandle(plat::net::AsyncHandle Request, int Message) {
  if (Request == 0) RaiseSockError(Api().WSAGetLastError(), Message);
  return Request;
}

int TSockCtrl::MaxUdpSize() const { return Process().Data.maxUdpDatagram; }

}  // namespace pw
