#include "plat/msg.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <unordered_map>
#include <vector>

#include "plat/error.h"
#include "plat/hook.h"
#include "plat/spin.h"

namespace plat {

namespace {

using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, as the timerfd

// epoll data of the loop's own descriptors; watches count from kFirstWatch.
constexpr std::uint64_t kWakeId = 1;
constexpr std::uint64_t kTimerId = 2;
constexpr std::uint64_t kFirstWatch = 16;

std::atomic<std::uint64_t> gNextWatch{kFirstWatch};

// The loop of the calling thread, once it has one. Most posts go to a window of the poster's own
// loop (a socket's notification to the thread that applies its edges): they need not look the
// window up in the process-wide registry, whose lock every thread's posts share.
thread_local MessageLoop* tOwnLoop = nullptr;
std::atomic<WindowHandle> gNextWindow{1};

// Which loop owns which window. The loop's own table is the authority on whether a window exists;
// this one only finds the loop.
struct Registry {
  std::mutex mutex;
  std::unordered_map<WindowHandle, std::weak_ptr<MessageLoop>> windows;
};

Registry& registry() {
  static Registry* r = new Registry;  // outlives every thread's loop
  return *r;
}

std::shared_ptr<MessageLoop> loopOf(WindowHandle window) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.windows.find(window);
  return it == r.windows.end() ? nullptr : it->second.lock();
}

void defaultDispatchHandler(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    std::fprintf(stderr, "unhandled exception in a message handler: %s\n", ex.what());
  } catch (...) {
    std::fprintf(stderr, "unhandled exception in a message handler\n");
  }
}

Hook<DispatchExceptionHandler>& dispatchHook() {
  static auto* hook = new Hook<DispatchExceptionHandler>(defaultDispatchHandler);  // never destroyed
  return *hook;
}

void reportDispatchException(std::exception_ptr e) noexcept {
  try {
    dispatchHook().get()(e);
  } catch (...) {
    // The handler itself failed: nobody is left to tell, and the loop goes on.
  }
}

std::uint32_t readyBits(std::uint32_t events, std::uint32_t interest) {
  std::uint32_t r = 0;
  if ((events & (EPOLLIN | EPOLLPRI | EPOLLRDHUP)) && (interest & kFdRead)) r |= kFdRead;
  if ((events & EPOLLOUT) && (interest & kFdWrite)) r |= kFdWrite;
  if (events & EPOLLERR) r |= kFdError;
  if (events & EPOLLHUP) r |= kFdHangup;
  return r;
}

std::uint32_t epollBits(std::uint32_t interest) {
  std::uint32_t e = 0;
  if (interest & kFdRead) e |= EPOLLIN | EPOLLRDHUP;
  if (interest & kFdWrite) e |= EPOLLOUT;
  return e;
}

}  // namespace

struct MessageLoop::Impl {
  struct Timer {
    std::uint32_t interval = 1;
    Clock::time_point due;
    bool queued = false;  // its tick waits in the queue
  };
  struct Watch {
    FdWatch id = 0;
    int fd = -1;
    std::uint32_t interest = 0;
    std::shared_ptr<FdCallback> callback;
    // An edge watch: registered with EPOLLET for these bits, its callback gets them raw.
    std::uint32_t edgeEvents = 0;
    std::shared_ptr<FdEdgeCallback> edgeCallback;
    int active = 0;          // callbacks of this watch running on the loop's stack
    bool suspended = false;  // taken out of epoll while active, so nested passes do not spin on it
    bool inEpoll = false;
  };

  // State of one processPending call: every watch and timer gets at most one turn per call, so a
  // call always ends even when a descriptor stays ready or a timer is shorter than its handler.
  struct Call {
    std::vector<FdWatch> called;
    std::optional<Clock::time_point> timerCutoff;
  };

  MessageLoop& self;
  std::thread::id owner = std::this_thread::get_id();
  int wakeFd = -1;
  int timerFd = -1;

  std::mutex mutex;  // guards everything below
  std::deque<Message> queue;
  std::unordered_map<WindowHandle, std::shared_ptr<WindowProc>> windows;
  std::map<std::pair<WindowHandle, std::uintptr_t>, Timer> timers;
  std::unordered_map<FdWatch, Watch> watches;

  // Owner thread only. Edges of edge watches that a pass took from epoll but did not hand on
  // because quit() stopped it: delivered by the next call (an edge is reported once, so dropping
  // it would lose it).
  std::vector<std::pair<FdWatch, std::uint32_t>> deferredEdges;
  // Owner thread only: passes running on its stack. A message the owner posts meanwhile is
  // dispatched before the pass ends, so it needs no wake-up (an eventfd write and read).
  int passDepth = 0;
  std::function<void(MessageLoop::PassStage)> passHook;  // owner thread only

  std::atomic<bool> wakePending{false};
  // The queue's length as last changed (under the mutex), for a spinning owner to look at
  // without the mutex.
  std::atomic<std::size_t> queueLength{0};
  // Where the owner thread is. With a spin set, a message posted while the owner is awake in the
  // loop or spinning needs no wake-up: it looks at the queue before it sleeps. It says it is going
  // to sleep before it looks a last time, and a poster looks at this after its message is in the
  // queue (both under the mutex in between), so that one of them always sees the other.
  enum class Owner { Outside, Awake, Spinning, Sleeping };
  std::atomic<Owner> ownerState{Owner::Outside};
  int pumpDepth = 0;  // owner thread only
  // How long the owner spins before it sleeps in epoll_wait (owner thread only), and whether it
  // does (any thread).
  std::chrono::nanoseconds spinBeforeSleep{0};
  Clock::time_point spinDeadline{};  // owner thread only: see keepSpinningUntil
  std::atomic<bool> spins{false};
  std::atomic<bool> quitRequested{false};
  std::atomic<int> exitCode{0};
  std::atomic<int> runDepth{0};

  explicit Impl(MessageLoop& loop) : self(loop) {}

  bool onOwnerThread() const { return std::this_thread::get_id() == owner; }
  // For the calls only the owner may make: false, with the last error set, on any other thread.
  bool ownerCalls() const {
    if (onOwnerThread()) return true;
    setLastError(kErrorAccessDenied);
    return false;
  }

  void wake() {
    if (!wakePending.exchange(true)) {
      std::uint64_t one = 1;
      while (::write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
      }
    }
  }

  // Caller holds the mutex.
  void queueChanged() { queueLength.store(queue.size(), std::memory_order_relaxed); }

  // Queues a message for a window of this loop; false when the loop has no such window.
  bool enqueue(const Message& m) {
    {
      std::lock_guard lock(mutex);
      if (!windows.count(m.window)) return false;
      queue.push_back(m);
      queueChanged();
    }
    if (onOwnerThread() && passDepth > 0) return true;
    Owner at = ownerState.load();
    if (spins.load(std::memory_order_relaxed) && (at == Owner::Awake || at == Owner::Spinning)) return true;
    wake();
    return true;
  }

  // Caller holds the mutex.
  void armTimer() {
    itimerspec spec{};
    if (!timers.empty()) {
      Clock::time_point next = Clock::time_point::max();
      for (const auto& [key, t] : timers) next = std::min(next, t.due);
      auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(next.time_since_epoch()).count();
      if (ns <= 0) ns = 1;
      spec.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
      spec.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    }
    ::timerfd_settime(timerFd, TFD_TIMER_ABSTIME, &spec, nullptr);
  }

  static std::uint32_t epollEventsOf(const Watch& w) {
    return w.edgeCallback ? (w.edgeEvents | EPOLLET) : epollBits(w.interest);
  }

  // Enters a new watch. It goes into epoll at once, so that a descriptor epoll cannot watch is
  // refused at the door (0, last error set).
  FdWatch enterWatch(Watch w) {
    w.id = gNextWatch.fetch_add(1);
    std::lock_guard lock(mutex);
    epoll_event ev{};
    ev.events = epollEventsOf(w);
    ev.data.u64 = w.id;
    if (::epoll_ctl(self.epoll_, EPOLL_CTL_ADD, w.fd, &ev) != 0) {
      setLastErrorFromErrno(errno);
      return 0;
    }
    w.inEpoll = true;
    Watch& entered = watches[w.id] = std::move(w);
    if (!entered.edgeCallback && entered.interest == 0 && !syncEpoll(entered)) {
      watches.erase(entered.id);
      return 0;
    }
    return entered.id;
  }

  // Caller holds the mutex. Puts the watch into epoll or takes it out as its state asks; false
  // (last error set) when epoll refuses, typically because the descriptor was closed before its
  // watch ended. A descriptor that is closed has left epoll by itself, so taking it out succeeds.
  bool syncEpoll(Watch& w) {
    bool want = (w.edgeCallback || w.interest != 0) && !w.suspended;
    if (want) {
      epoll_event ev{};
      ev.events = epollEventsOf(w);
      ev.data.u64 = w.id;
      if (::epoll_ctl(self.epoll_, w.inEpoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, w.fd, &ev) != 0) {
        int err = errno;
        if (err == EBADF || err == ENOENT) w.inEpoll = false;
        setLastErrorFromErrno(err);
        return false;
      }
      w.inEpoll = true;
    } else if (w.inEpoll) {
      w.inEpoll = false;
      if (::epoll_ctl(self.epoll_, EPOLL_CTL_DEL, w.fd, nullptr) != 0 && errno != EBADF && errno != ENOENT) {
        setLastErrorFromErrno(errno);
        return false;
      }
    }
    return true;
  }

  // A change of a watch that epoll refused while its callback ran: reported as a dispatch failure,
  // since nobody called that could be told. Called without the mutex.
  static void reportEpollFailure() {
    reportDispatchException(std::make_exception_ptr(std::runtime_error(
        "epoll refused a change of a descriptor watch (error " + std::to_string(lastError()) + ")")));
  }

  void collectTimers(Clock::time_point limit) {
    std::uint64_t expirations;
    while (::read(timerFd, &expirations, sizeof expirations) < 0 && errno == EINTR) {
    }
    std::lock_guard lock(mutex);
    for (auto& [key, t] : timers) {
      if (t.due > limit) continue;
      if (!t.queued) {
        queue.push_back(Message{key.first, kTimerMessage, key.second, 0});
        queueChanged();
        t.queued = true;
      }
      auto step = std::chrono::milliseconds(t.interval);
      t.due += step;
      if (t.due <= limit) t.due = limit + step;  // ticks missed meanwhile are skipped
    }
    armTimer();
  }

  // Runs the callback of one ready watch; 1 when it ran.
  std::size_t callWatch(FdWatch id, std::uint32_t events, Call& call) {
    std::shared_ptr<FdCallback> callback;
    std::shared_ptr<FdEdgeCallback> edgeCallback;
    int fd;
    std::uint32_t ready;
    bool suspendFailed = false;
    {
      std::lock_guard lock(mutex);
      auto it = watches.find(id);
      if (it == watches.end()) return 0;
      Watch& w = it->second;
      if (w.active > 0) {
        // Still running further up this thread's stack: keep it out of epoll until it returns
        // (an edge watch put back reports what is so by then as a fresh edge).
        w.suspended = true;
        suspendFailed = !syncEpoll(w);
      } else {
        // An edge watch is called for every edge: an edge is reported once, and only a new change
        // brings another, so it cannot keep a call going the way a descriptor that stays ready
        // would (no more than a stream of posted messages can).
        if (w.edgeCallback) {
          ready = events;
        } else {
          if (std::find(call.called.begin(), call.called.end(), id) != call.called.end()) return 0;
          ready = readyBits(events, w.interest);
          if (ready == 0) return 0;
          call.called.push_back(id);
        }
        ++w.active;
        callback = w.callback;
        edgeCallback = w.edgeCallback;
        fd = w.fd;
      }
    }
    if (!callback && !edgeCallback) {
      if (suspendFailed) reportEpollFailure();
      return 0;
    }
    try {
      if (edgeCallback) (*edgeCallback)(fd, ready);
      else (*callback)(fd, ready);
    } catch (...) {
      reportDispatchException(std::current_exception());
    }
    bool resumeFailed = false;
    {
      std::lock_guard lock(mutex);
      auto it = watches.find(id);
      if (it != watches.end() && --it->second.active == 0 && it->second.suspended) {
        it->second.suspended = false;
        resumeFailed = !syncEpoll(it->second);
      }
    }
    if (resumeFailed) reportEpollFailure();
    return 1;
  }

  void deferEdge(FdWatch id, std::uint32_t events) {
    for (auto& [d, bits] : deferredEdges) {
      if (d == id) {
        bits |= events;
        return;
      }
    }
    deferredEdges.emplace_back(id, events);
  }

  // Takes and dispatches one queued message; false when the queue is empty.
  bool dispatchOne(std::size_t& handled) {
    Message m;
    std::shared_ptr<WindowProc> proc;
    {
      std::lock_guard lock(mutex);
      if (queue.empty()) return false;
      m = queue.front();
      queue.pop_front();
      queueChanged();
      auto it = windows.find(m.window);
      if (it == windows.end()) return true;  // the window went away: dropped
      proc = it->second;
      if (m.message == kTimerMessage) {
        auto t = timers.find({m.window, m.wParam});
        if (t != timers.end()) t->second.queued = false;
      }
    }
    try {
      (*proc)(m);
    } catch (...) {
      reportDispatchException(std::current_exception());
    }
    ++handled;
    return true;
  }

  bool stopping(bool stopOnQuit) const { return stopOnQuit && quitRequested.load(); }

  // Waits up to waitMs for events. With a spin set, the owner first spins that long (within
  // waitMs), looking at epoll without waiting and, between those looks, at the queue; 0 events
  // with a message queued.
  int waitForEvents(epoll_event* events, int max, int waitMs) {
    if (waitMs == 0) return ::epoll_wait(self.epoll_, events, max, 0);
    if (spinBeforeSleep.count() > 0) {
      ownerState.store(Owner::Spinning);
      const auto start = Clock::now();
      const auto until = std::max(start + spinBeforeSleep, spinDeadline);
      const auto end = waitMs > 0 ? std::min(until, start + std::chrono::milliseconds(waitMs)) : until;
      auto queued = [this] { return queueLength.load(std::memory_order_relaxed) > 0; };
      for (;;) {
        int n = ::epoll_wait(self.epoll_, events, max, 0);
        // Looking at epoll costs a system call: between two looks only the queue is watched, for
        // about as long as a look takes.
        if (n != 0 || spinUntil(queued, std::chrono::nanoseconds(1000))) {
          ownerState.store(Owner::Awake);
          return n;
        }
        if (Clock::now() >= end) break;
      }
      if (waitMs > 0) {
        auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
        waitMs = static_cast<int>(std::max<long long>(0, waitMs - spent));
      }
    }
    ownerState.store(Owner::Sleeping);
    bool empty;
    {
      std::lock_guard lock(mutex);
      empty = queue.empty();
    }
    int n = ::epoll_wait(self.epoll_, events, max, empty ? waitMs : 0);
    ownerState.store(Owner::Awake);
    return n;
  }

  // One look at epoll (waiting up to waitMs), then everything it found and the queue.
  std::size_t pass(int waitMs, Call& call, bool stopOnQuit) {
    constexpr int kBatch = 64;
    epoll_event events[kBatch];
    int n = waitForEvents(events, kBatch, waitMs);
    if (n < 0) n = 0;  // interrupted: the caller looks again
    Clock::time_point now = Clock::now();
    // Edges held back by an earlier call go first. The fresh ones stay on the stack: a pass runs
    // for every wake-up of a busy relay, and a heap list per pass costs more than its callbacks.
    std::vector<std::pair<FdWatch, std::uint32_t>> held;
    held.swap(deferredEdges);
    struct Edge {
      FdWatch id;
      std::uint32_t bits;
    } fresh[kBatch];  // left unset: only the first freshCount are read
    std::size_t freshCount = 0;
    for (int i = 0; i < n; ++i) {
      std::uint64_t id = events[i].data.u64;
      if (id == kWakeId) {
        // Drained before the flag is cleared: a wake-up skipped in between belongs to a message
        // that is already queued, and the queue is looked at after this.
        std::uint64_t count;
        while (::read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) {
        }
        wakePending.store(false);
      } else if (id == kTimerId) {
        collectTimers(call.timerCutoff.value_or(now));
      } else {
        fresh[freshCount++] = {id, events[i].events};
      }
    }
    const std::size_t total = held.size() + freshCount;
    auto edge = [&](std::size_t i) -> std::pair<FdWatch, std::uint32_t> {
      if (i < held.size()) return held[i];
      return {fresh[i - held.size()].id, fresh[i - held.size()].bits};
    };
    std::size_t handled = 0;
    ++passDepth;
    struct Leave {
      Impl& impl;
      ~Leave() {
        --impl.passDepth;
        impl.callPassHook(PassStage::Ended);
      }
    } leave{*this};
    for (std::size_t i = 0; i < total; ++i) {
      if (stopping(stopOnQuit)) {
        // Edges not handled yet stay for the next call.
        std::lock_guard lock(mutex);
        for (std::size_t k = i; k < total; ++k) {
          auto it = watches.find(edge(k).first);
          if (it != watches.end() && it->second.edgeCallback) deferEdge(edge(k).first, edge(k).second);
        }
        return handled;
      }
      handled += callWatch(edge(i).first, edge(i).second, call);
    }
    if (total > 0) callPassHook(PassStage::EdgesHandled);
    while (!stopping(stopOnQuit) && dispatchOne(handled)) {
    }
    if (handled > 0 && !call.timerCutoff) call.timerCutoff = now;
    return handled;
  }

  void callPassHook(PassStage stage) noexcept {
    if (!passHook) return;
    try {
      passHook(stage);
    } catch (...) {
      reportDispatchException(std::current_exception());
    }
  }

  bool queueEmpty() {
    std::lock_guard lock(mutex);
    return queue.empty();
  }

  std::size_t pump(int timeoutMs, bool stopOnQuit) {
    ++pumpDepth;
    ownerState.store(Owner::Awake);
    struct Leave {
      Impl& impl;
      ~Leave() { impl.leavePump(); }
    } leave{*this};
    Call call;
    std::size_t handled = 0;
    const Clock::time_point deadline =
        timeoutMs > 0 ? Clock::now() + std::chrono::milliseconds(timeoutMs) : Clock::time_point::max();
    for (;;) {
      if (stopping(stopOnQuit)) break;
      int wait = 0;
      if (handled == 0 && deferredEdges.empty() && queueEmpty()) {
        if (timeoutMs < 0) {
          wait = -1;
        } else if (timeoutMs > 0) {
          auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
          wait = static_cast<int>(std::max<long long>(0, std::min<long long>(left, 1 << 30)));
        }
      }
      std::size_t n = pass(wait, call, stopOnQuit);
      handled += n;
      if (n == 0 && (handled > 0 || wait == 0)) break;
      // run() calls again at once, and its next look at epoll finds what came meanwhile just as
      // well: a second look here would be one more epoll_wait per wake-up, which finds nothing
      // whenever the next event is a peer's round trip away.
      // (What another thread posts meanwhile wakes that look.)
      if (n > 0 && stopOnQuit && timeoutMs < 0) break;
      // Woken for nothing that counts (a wake-up, a skipped tick): go on waiting.
    }
    // A loop driven from outside (Qt) comes back only when the epoll descriptor is readable.
    if (!deferredEdges.empty()) wake();
    return handled;
  }

  // Out of the outermost pump nobody looks at the queue before a wait of its own (the next pump's,
  // or whatever the thread waits in meanwhile): what was posted without a wake-up while the owner
  // was awake gets one now.
  void leavePump() {
    if (--pumpDepth > 0) {
      ownerState.store(Owner::Awake);
      return;
    }
    ownerState.store(Owner::Outside);
    if (spins.load(std::memory_order_relaxed) && !queueEmpty()) wake();
  }
};

MessageLoop& MessageLoop::current() {
  thread_local std::shared_ptr<MessageLoop> loop(new MessageLoop);
  return *loop;
}

MessageLoop::MessageLoop() : impl_(std::make_unique<Impl>(*this)) {
  tOwnLoop = this;
  epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
  impl_->wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  impl_->timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
  if (epoll_ < 0 || impl_->wakeFd < 0 || impl_->timerFd < 0) {
    throw std::runtime_error("cannot create the descriptors of a message loop");
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.u64 = kWakeId;
  bool added = ::epoll_ctl(epoll_, EPOLL_CTL_ADD, impl_->wakeFd, &ev) == 0;
  ev.data.u64 = kTimerId;
  added = added && ::epoll_ctl(epoll_, EPOLL_CTL_ADD, impl_->timerFd, &ev) == 0;
  if (!added) throw std::runtime_error("cannot watch the descriptors of a message loop");
}

MessageLoop::~MessageLoop() {
  if (impl_->onOwnerThread() && tOwnLoop == this) tOwnLoop = nullptr;
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    for (const auto& [handle, proc] : impl_->windows) r.windows.erase(handle);
  }
  if (impl_->timerFd >= 0) ::close(impl_->timerFd);
  if (impl_->wakeFd >= 0) ::close(impl_->wakeFd);
  if (epoll_ >= 0) ::close(epoll_);
}

WindowHandle MessageLoop::createWindow(WindowProc proc) {
  if (!impl_->onOwnerThread() || !proc) {
    setLastError(kErrorInvalidParameter);
    return 0;
  }
  WindowHandle h = gNextWindow.fetch_add(1);
  {
    std::lock_guard lock(impl_->mutex);
    impl_->windows.emplace(h, std::make_shared<WindowProc>(std::move(proc)));
  }
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.windows.emplace(h, weak_from_this());
  return h;
}

FdWatch MessageLoop::watchFd(int fd, std::uint32_t interest, FdCallback callback) {
  if (fd < 0 || !callback) {
    setLastError(kErrorInvalidParameter);
    return 0;
  }
  Impl::Watch w;
  w.fd = fd;
  w.interest = interest & (kFdRead | kFdWrite);
  w.callback = std::make_shared<FdCallback>(std::move(callback));
  return impl_->enterWatch(std::move(w));
}

FdWatch MessageLoop::watchFdEdges(int fd, std::uint32_t epollEvents, FdEdgeCallback callback) {
  if (fd < 0 || !callback || epollEvents == 0) {
    setLastError(kErrorInvalidParameter);
    return 0;
  }
  Impl::Watch w;
  w.fd = fd;
  w.edgeEvents = epollEvents & ~static_cast<std::uint32_t>(EPOLLET);
  w.edgeCallback = std::make_shared<FdEdgeCallback>(std::move(callback));
  return impl_->enterWatch(std::move(w));
}

bool MessageLoop::setFdInterest(FdWatch watch, std::uint32_t interest) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->watches.find(watch);
  if (it == impl_->watches.end()) {
    setLastError(kErrorInvalidHandle);
    return false;
  }
  it->second.interest = interest & (kFdRead | kFdWrite);
  return impl_->syncEpoll(it->second);
}

bool MessageLoop::unwatchFd(FdWatch watch) {
  std::lock_guard lock(impl_->mutex);
  auto it = impl_->watches.find(watch);
  if (it == impl_->watches.end()) {
    setLastError(kErrorInvalidHandle);
    return false;
  }
  // A descriptor closed before its watch ended has left epoll by itself.
  bool left = !it->second.inEpoll || ::epoll_ctl(epoll_, EPOLL_CTL_DEL, it->second.fd, nullptr) == 0 ||
              errno == EBADF || errno == ENOENT;
  if (!left) setLastErrorFromErrno(errno);
  impl_->watches.erase(it);
  return left;
}

std::size_t MessageLoop::processPending(int timeoutMs) {
  if (!impl_->ownerCalls()) return 0;
  return impl_->pump(timeoutMs, false);
}

int MessageLoop::run() {
  if (!impl_->ownerCalls()) return -1;
  ++impl_->runDepth;
  while (!impl_->quitRequested.load()) impl_->pump(-1, true);
  impl_->quitRequested.store(false);
  --impl_->runDepth;
  return impl_->exitCode.load();
}

void MessageLoop::quit(int exitCode) {
  impl_->exitCode.store(exitCode);
  impl_->quitRequested.store(true);
  impl_->wake();
}

bool MessageLoop::running() const { return impl_->runDepth.load() > 0; }

void MessageLoop::wake() { impl_->wake(); }

bool MessageLoop::setSpinBeforeSleep(std::chrono::nanoseconds spin) {
  if (!impl_->ownerCalls()) return false;
  impl_->spinBeforeSleep = std::max(spin, std::chrono::nanoseconds(0));
  impl_->spins.store(impl_->spinBeforeSleep.count() > 0);
  return true;
}

bool MessageLoop::keepSpinningUntil(std::chrono::steady_clock::time_point until) {
  if (!impl_->ownerCalls()) return false;
  impl_->spinDeadline = until;
  return true;
}

bool MessageLoop::asleep() const { return impl_->ownerState.load() == Impl::Owner::Sleeping; }

bool MessageLoop::setPassHook(std::function<void(PassStage)> hook) {
  if (!impl_->ownerCalls()) return false;
  impl_->passHook = std::move(hook);
  return true;
}

bool MessageLoop::inPass() const { return impl_->onOwnerThread() && impl_->passDepth > 0; }

bool post(WindowHandle window, std::uint32_t message, WParam wParam, LParam lParam) {
  const Message m{window, message, wParam, lParam};
  if (MessageLoop* own = tOwnLoop; own && own->impl_->enqueue(m)) return true;
  if (std::shared_ptr<MessageLoop> loop = loopOf(window); loop && loop->impl_->enqueue(m)) return true;
  setLastError(kErrorInvalidWindowHandle);
  return false;
}

bool destroyWindow(WindowHandle window) {
  std::shared_ptr<MessageLoop> loop = loopOf(window);
  bool existed = false;
  if (loop) {
    MessageLoop::Impl& impl = *loop->impl_;
    std::lock_guard lock(impl.mutex);
    existed = impl.windows.erase(window) > 0;
    for (auto it = impl.timers.begin(); it != impl.timers.end();) {
      it = it->first.first == window ? impl.timers.erase(it) : std::next(it);
    }
    std::erase_if(impl.queue, [window](const Message& m) { return m.window == window; });
    impl.queueChanged();
  }
  {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    r.windows.erase(window);
  }
  if (!existed) setLastError(kErrorInvalidWindowHandle);
  return existed;
}

bool isWindow(WindowHandle window) {
  std::shared_ptr<MessageLoop> loop = loopOf(window);
  if (!loop) return false;
  std::lock_guard lock(loop->impl_->mutex);
  return loop->impl_->windows.count(window) > 0;
}

std::shared_ptr<MessageLoop> windowLoop(WindowHandle window) {
  return isWindow(window) ? loopOf(window) : nullptr;
}

bool setTimer(WindowHandle window, std::uintptr_t id, std::uint32_t intervalMs) {
  std::shared_ptr<MessageLoop> loop = loopOf(window);
  if (loop) {
    MessageLoop::Impl& impl = *loop->impl_;
    std::lock_guard lock(impl.mutex);
    if (impl.windows.count(window)) {
      MessageLoop::Impl::Timer& t = impl.timers[{window, id}];
      t.interval = std::max<std::uint32_t>(intervalMs, 1);
      t.due = Clock::now() + std::chrono::milliseconds(t.interval);
      impl.armTimer();
      return true;
    }
  }
  setLastError(kErrorInvalidWindowHandle);
  return false;
}

bool killTimer(WindowHandle window, std::uintptr_t id) {
  std::shared_ptr<MessageLoop> loop = loopOf(window);
  if (loop) {
    MessageLoop::Impl& impl = *loop->impl_;
    std::lock_guard lock(impl.mutex);
    if (impl.timers.erase({window, id}) > 0) {
      std::erase_if(impl.queue, [&](const Message& m) {
        return m.window == window && m.message == kTimerMessage && m.wParam == id;
      });
      impl.queueChanged();
      impl.armTimer();
      return true;
    }
  }
  setLastError(kErrorInvalidHandle);
  return false;
}

DispatchExceptionHandler setDispatchExceptionHandler(DispatchExceptionHandler handler) {
  return dispatchHook().set(std::move(handler));
}

}  // namespace plat
