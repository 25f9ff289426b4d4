// Per-thread message loops with windows, posted messages, timers and file-descriptor readiness.
//
// Model
// -----
// Every thread has at most one MessageLoop, made on first use by MessageLoop::current() and
// destroyed when the thread ends. A window is a handle with a window procedure, owned by the loop of
// the thread that created it; its procedure always runs on that thread. Window handles are never
// reused, so a handle that outlived its window can only be refused, never misdelivered.
//
// Anything may reach a loop from any thread:
//   post()            appends a message for a window to its loop's queue (FIFO) and wakes the loop;
//                     refused (false) once the window is gone. A message still queued when its
//                     window is destroyed is dropped.
//   setTimer()        a periodic timer of a window: kTimerMessage with wParam = the timer id is
//                     queued each time it is due. A timer never has more than one message waiting;
//                     ticks that fall due while one waits are skipped, not piled up.
//   watchFd()         calls a callback on the loop's thread while a descriptor is ready for the
//                     interest given (level-triggered: the callback is called again on the next
//                     pass as long as the condition lasts, so a user that cannot act on it at once
//                     narrows the interest with setFdInterest until it can). While a callback runs,
//                     nested passes do not call it again for the same descriptor.
//   watchFdEdges()    the same for a user that keeps its own readiness state: the descriptor is
//                     watched edge-triggered and the callback gets the epoll bits of each edge, so
//                     that a descriptor that stays ready costs nothing until it changes again.
//                     Every edge gets its call (an edge that quit() kept a pass from handing on
//                     is handed on by the next call), except while the callback itself runs
//                     further up the stack: the watch is then out of epoll, and what is so when
//                     it returns comes as a fresh edge.
//
// The loop is driven by run() (until quit()) or by processPending(timeout); both may be nested in
// handlers (a handler that waits for something pumps the loop itself), and processPending works
// whether run() is active, has ended or never ran.
//
// Everything that makes the loop have work (the wake-up eventfd, the timerfd and every watched
// descriptor) is registered with one epoll descriptor, epollFd(). A program with an event loop of
// its own (Qt) watches that descriptor for reading and calls processPending(0) when it is readable.
//
// An exception that escapes a window procedure or a descriptor callback does not leave the loop: it
// goes to the dispatch exception handler (setDispatchExceptionHandler) and the loop goes on.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

namespace plat {

using WindowHandle = std::uint64_t;  // 0 is never a window
using WParam = std::uintptr_t;
using LParam = std::intptr_t;

struct Message {
  WindowHandle window = 0;
  std::uint32_t message = 0;
  WParam wParam = 0;
  LParam lParam = 0;
};

using WindowProc = std::function<void(const Message&)>;

// Message number of timer ticks.
constexpr std::uint32_t kTimerMessage = 0x0113;

// Interest and readiness bits of watched descriptors. kFdError and kFdHangup are reported with any
// interest; a watch with interest 0 is not watched at all until its interest is set again.
enum : std::uint32_t {
  kFdRead = 1,
  kFdWrite = 2,
  kFdError = 4,
  kFdHangup = 8,
};
using FdCallback = std::function<void(int fd, std::uint32_t ready)>;
// Gets the epoll bits (EPOLLIN, EPOLLOUT, EPOLLRDHUP, EPOLLHUP, EPOLLERR) of an edge.
using FdEdgeCallback = std::function<void(int fd, std::uint32_t epollEvents)>;
using FdWatch = std::uint64_t;  // 0 is never a watch

class MessageLoop : public std::enable_shared_from_this<MessageLoop> {
 public:
  // The calling thread's loop, made on first use.
  static MessageLoop& current();

  ~MessageLoop();
  MessageLoop(const MessageLoop&) = delete;
  MessageLoop& operator=(const MessageLoop&) = delete;

  // The descriptor that is readable whenever the loop has work.
  int epollFd() const { return epoll_; }

  // A new window of this loop. Call on the loop's own thread.
  WindowHandle createWindow(WindowProc proc);

  // Descriptor watches; any thread. watchFd gives 0 (last error set) for a descriptor that epoll
  // refuses; the loop never closes the descriptor. unwatchFd may be called from inside callbacks;
  // it ends the watch in any case, and answers false (last error set) when there was none or epoll
  // would not let the descriptor go. setFdInterest answers false (last error set) when there is
  // no such watch or epoll refuses the change, as it does for a descriptor closed meanwhile. A
  // change that epoll refuses while the watch's callback runs goes to the dispatch exception
  // handler.
  FdWatch watchFd(int fd, std::uint32_t interest, FdCallback callback);
  // An edge watch for the epoll bits given (EPOLLIN, EPOLLOUT, EPOLLRDHUP); ended by unwatchFd.
  FdWatch watchFdEdges(int fd, std::uint32_t epollEvents, FdEdgeCallback callback);
  bool setFdInterest(FdWatch watch, std::uint32_t interest);
  bool unwatchFd(FdWatch watch);

  // Handles what is pending: queued messages (including what handlers post meanwhile, until the
  // queue is empty), due timers and ready descriptors. Within one call every descriptor callback
  // and every timer has at most one turn, so that a descriptor that stays ready or a timer shorter
  // than its handler cannot keep the call going. When nothing was pending it first waits up to
  // timeoutMs (-1 without limit) for something to arrive. Returns the number of messages and
  // callbacks this call handled (not those of nested calls). Call on the loop's own thread.
  std::size_t processPending(int timeoutMs = 0);

  // Handles messages until quit(); returns the code given to quit(). Call on the loop's own thread.
  int run();
  // Ends the innermost run() once the handler now running returns (at once when it is idle);
  // what is still queued stays for the next run() or processPending(). A quit() made while no run()
  // is active ends the next one at once. Any thread.
  void quit(int exitCode = 0);
  bool running() const;

  // Makes a waiting run() or processPending() look again. Any thread.
  void wake();

  // How long run() and processPending() spin, looking at the queue and the descriptors, before
  // they sleep for lack of work (0, the default: not at all). For a thread that hands work to
  // others and gets their answers back within microseconds: an answer that comes while it spins,
  // or while it is still busy in the loop, is posted without a wake-up (an eventfd write and read),
  // since the thread looks at the queue before it sleeps. So a thread that spins waits in nothing
  // but this loop while it is in it (a handler may pump it, but must not run another event loop
  // that watches epollFd(), such as a Qt dialog's). Call on the loop's own thread; false (last
  // error kErrorAccessDenied) on any other.
  bool setSpinBeforeSleep(std::chrono::nanoseconds spin);
  // Until the moment given, a loop that spins (see setSpinBeforeSleep) goes on spinning instead of
  // sleeping, however long its spin is: for a thread that has handed work on and expects the
  // answer within about that time, which a wake-up would only delay. A moment passed (or the
  // default) ends it. Call on the loop's own thread; false (last error kErrorAccessDenied) on any
  // other.
  bool keepSpinningUntil(std::chrono::steady_clock::time_point until);
  // Whether the loop's thread is asleep in run() or processPending() now, waiting for work. Any
  // thread.
  bool asleep() const;

  // Where a pass of the loop is when it calls its hook (on the loop's thread): it has taken what
  // epoll reported and handed the descriptors' edges on, and is about to dispatch the messages
  // they posted; or it has ended (after it has handled what it found, also when a handler's
  // exception left it). So work that the handlers of one wake-up need or leave behind is done
  // together: receives made in one system call before the handlers read, sends gathered into one
  // when they are done.
  enum class PassStage { EdgesHandled, Ended };
  // One hook per loop; an empty function takes it away. Its exceptions go to the dispatch
  // exception handler. Call on the loop's own thread; false (last error kErrorAccessDenied) on any
  // other.
  bool setPassHook(std::function<void(PassStage)> hook);
  // Whether the calling thread is the loop's own and is inside one of its passes, whose end runs
  // the hook.
  bool inPass() const;

 private:
  MessageLoop();
  struct Impl;
  friend struct Impl;
  std::unique_ptr<Impl> impl_;
  int epoll_ = -1;

  friend bool post(WindowHandle, std::uint32_t, WParam, LParam);
  friend bool destroyWindow(WindowHandle);
  friend bool isWindow(WindowHandle);
  friend bool setTimer(WindowHandle, std::uintptr_t, std::uint32_t);
  friend bool killTimer(WindowHandle, std::uintptr_t);
};

// Queues a message for the window; any thread. False (last error kErrorInvalidWindowHandle) when
// the window does not exist (any more).
bool post(WindowHandle window, std::uint32_t message, WParam wParam = 0, LParam lParam = 0);

// Destroys the window with its timers; its queued messages are dropped. Any thread; a procedure
// already running finishes. False when there was no such window.
bool destroyWindow(WindowHandle window);

bool isWindow(WindowHandle window);

// The loop that owns the window (for instance to watch a descriptor on the thread that will get
// its notifications), or null when the window does not exist. Any thread.
std::shared_ptr<MessageLoop> windowLoop(WindowHandle window);

// Starts or restarts (with the new interval) timer id of the window; any thread. An interval of 0
// counts as 1 ms. False when the window does not exist.
bool setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t intervalMs);
// Stops the timer and drops its waiting tick. False when there was no such timer.
bool killTimer(WindowHandle window, std::uintptr_t id);

// Receives what escapes window procedures and descriptor callbacks. The default writes a line to
// standard error. Returns the handler it replaces; an empty handler brings back the default.
using DispatchExceptionHandler = std::function<void(std::exception_ptr)>;
DispatchExceptionHandler setDispatchExceptionHandler(DispatchExceptionHandler handler);

}  // namespace plat
