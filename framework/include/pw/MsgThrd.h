// A thread with its own hidden window and message loop: the base of the threads that own sockets,
// whose notifications arrive as window messages of that thread.
//
// Other threads talk to it only through Terminate and PostMessage; everything else runs on the
// thread itself. The object is shared (see pw/Thread.h): it stays usable after the thread ended,
// when a Terminate or a post simply has no effect any more.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <unordered_map>

#include "plat/msg.h"
#include "pw/Thread.h"

namespace pw {

struct TMessage {
  std::uint32_t Msg = 0;
  plat::WParam WParam = 0;
  plat::LParam LParam = 0;
  plat::LParam Result = 0;
};

class TMsgThread : public TThread {
 public:
  // The end request; subclasses number their own messages from the next value on.
  static constexpr std::uint32_t WM_TERMINATE = 0xAFCD;

  ~TMsgThread() override;

  // Asks the thread to end. Posts the end request to the window when it exists, so that messages
  // posted before are handled first; before the window exists Run sees the request as soon as it
  // has made the window and leaves at once. On a thread that has ended it does nothing. Any thread.
  void Terminate() override;

  // Posts a message to the thread's window; false when the window does not exist (yet or any
  // more). Any thread.
  bool PostMessage(std::uint32_t Msg, plat::WParam WParam = 0, plat::LParam LParam = 0);

  // The hidden window; 0 before Run first made it and after the thread ended.
  plat::WindowHandle Handle() const { return FHandle.load(); }

 protected:
  TMsgThread();

  // Called by the subclass's Execute on the thread: makes the window on the first call, then
  // handles messages until the end request has been handled. Messages posted after the end request
  // stay queued; the thread's loop (plat::MessageLoop::current()) can still handle them.
  void Run();

  // Every message of the window comes here. The default hands it to the message method registered
  // for its number and ignores numbers without one. An exception that escapes goes to the
  // application's exception handling, and the loop goes on.
  virtual void WndDispatch(TMessage& Message);

  // Registers (or replaces) the message method for a message number. Call from constructors.
  using MessageMethod = std::function<void(TMessage&)>;
  void SetMessageMethod(std::uint32_t Msg, MessageMethod Method);
  void Dispatch(TMessage& Message);

  // Releases the window when Execute has returned.
  void DoTerminate() override;

 private:
  void WMTerminate(TMessage& Message);

  std::atomic<plat::WindowHandle> FHandle{0};
  std::atomic<bool> FTerminateRequested{false};
  std::unordered_map<std::uint32_t, MessageMethod> FMessageMethods;
};

}  // namespace pw
