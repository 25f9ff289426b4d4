#include "pw/MsgThrd.h"

#include "pw/Exception.h"

namespace pw {

TMsgThread::TMsgThread() {
  SetMessageMethod(WM_TERMINATE, [this](TMessage& m) { WMTerminate(m); });
}

TMsgThread::~TMsgThread() {
  plat::WindowHandle h = FHandle.exchange(0);
  if (h) plat::destroyWindow(h);
}

// The request flag is written before the window is read, and Run publishes the window before it
// reads the flag: whichever comes second sees the other, so the request is never lost between a
// test and a write.
void TMsgThread::Terminate() {
  FTerminateRequested.store(true);
  plat::WindowHandle h = FHandle.load();
  if (h) plat::post(h, WM_TERMINATE, 0, 0);
}

bool TMsgThread::PostMessage(std::uint32_t Msg, plat::WParam WParam, plat::LParam LParam) {
  plat::WindowHandle h = FHandle.load();
  return h != 0 && plat::post(h, Msg, WParam, LParam);
}

void TMsgThread::Run() {
  plat::MessageLoop& loop = plat::MessageLoop::current();
  if (!FHandle.load()) {
    plat::WindowHandle h = loop.createWindow([this](const plat::Message& m) {
      TMessage message{m.message, m.wParam, m.lParam, 0};
      try {
        WndDispatch(message);
      } catch (...) {
        HandleCurrentException();
      }
    });
    if (!h) throw Exception("Could not create the thread's window");
    FHandle.store(h);
    if (FTerminateRequested.load()) SetTerminated();
  }
  while (!Terminated()) loop.run();
}

void TMsgThread::WndDispatch(TMessage& Message) { Dispatch(Message); }

void TMsgThread::SetMessageMethod(std::uint32_t Msg, MessageMethod Method) {
  FMessageMethods[Msg] = std::move(Method);
}

void TMsgThread::Dispatch(TMessage& Message) {
  auto it = FMessageMethods.find(Message.Msg);
  if (it != FMessageMethods.end()) it->second(Message);
}

void TMsgThread::WMTerminate(TMessage&) {
  SetTerminated();
  // Ends the loop of Run right after this message; when Run is not looping (a late request
  // handled by some other pump) there is nothing to end.
  plat::MessageLoop& loop = plat::MessageLoop::current();
  if (loop.running()) loop.quit();
}

void TMsgThread::DoTerminate() {
  plat::WindowHandle h = FHandle.exchange(0);
  if (h) plat::destroyWindow(h);
}

}  // namespace pw
