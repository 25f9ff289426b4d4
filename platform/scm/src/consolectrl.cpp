/*
 * Turns asynchronous signals into calls on an ordinary thread, where handlers may lock and
 * allocate. The signal handler writes the signal's number as one byte to a pipe; a detached
 * watcher thread reads it and tries a copy of the handler list from newest to oldest. Adding the
 * first handler sets up the pipe, the thread and the signal actions, in that order. Removal undoes
 * none of this, so with an empty list a signal still goes through the watcher, which restores the
 * default action and raises it again.
 */
#include "plat/consolectrl.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "plat/error.h"

namespace plat {

namespace {

struct CtrlState {
  std::mutex mutex;
  std::vector<std::pair<ConsoleCtrlHandlerId, ConsoleCtrlHandler>> handlers;
  // Starts at 1 because an id of 0 reports failure.
  ConsoleCtrlHandlerId nextId = 1;
  bool installed = false;
};

CtrlState& state() {
  static CtrlState* s = new CtrlState;  // the watcher thread uses it until the process ends
  return *s;
}

// Written by the signal handler, read by the watcher thread.
int gPipe[2] = {-1, -1};

constexpr int kSignals[] = {SIGINT, SIGQUIT, SIGTERM};

void onSignal(int sig) {
  // write may change errno, which the interrupted code may be about to read.
  int saved = errno;
  unsigned char b = static_cast<unsigned char>(sig);
  (void)!::write(gPipe[1], &b, 1);
  errno = saved;
}

std::uint32_t eventOf(int sig) {
  switch (sig) {
    case SIGINT:
      return kCtrlCEvent;
    case SIGQUIT:
      return kCtrlBreakEvent;
    default:
      return kCtrlShutdownEvent;
  }
}

void watch() {
  for (;;) {
    unsigned char b = 0;
    ssize_t n = ::read(gPipe[0], &b, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    std::vector<std::pair<ConsoleCtrlHandlerId, ConsoleCtrlHandler>> handlers;
    {
      // The handlers run with the mutex released, so one may add or remove handlers without
      // deadlock. One removed meanwhile can still be called for this event.
      std::lock_guard lock(state().mutex);
      handlers = state().handlers;
    }
    bool handled = false;
    for (auto it = handlers.rbegin(); it != handlers.rend() && !handled; ++it) {
      try {
        handled = it->second(eventOf(b));
      } catch (...) {
        // A handler that fails has not handled the event.
      }
    }
    if (!handled) {
      // What the signal would have done without us: end the process.
      struct sigaction sa {};
      sa.sa_handler = SIG_DFL;
      ::sigaction(b, &sa, nullptr);
      ::raise(b);
    }
  }
}

bool install() {
  // The write end is made non-blocking below, so that a full pipe drops an event instead of
  // hanging the interrupted thread inside the signal handler.
  if (::pipe2(gPipe, O_CLOEXEC) != 0) {
    setLastErrorFromErrno(errno);
    return false;
  }
  ::fcntl(gPipe[1], F_SETFL, O_NONBLOCK);
  // Lives as long as the process: events may come until the very end.
  std::thread(watch).detach();
  for (int sig : kSignals) {
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    if (::sigaction(sig, &sa, nullptr) != 0) {
      setLastErrorFromErrno(errno);
      return false;
    }
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  }
  return true;
}

}  // namespace

ConsoleCtrlHandlerId addConsoleCtrlHandler(ConsoleCtrlHandler handler) {
  CtrlState& s = state();
  std::lock_guard lock(s.mutex);
  if (!s.installed) {
    if (!install()) return 0;
    s.installed = true;
  }
  ConsoleCtrlHandlerId id = s.nextId++;
  s.handlers.emplace_back(id, std::move(handler));
  return id;
}

bool removeConsoleCtrlHandler(ConsoleCtrlHandlerId id) {
  CtrlState& s = state();
  std::lock_guard lock(s.mutex);
  for (auto it = s.handlers.begin(); it != s.handlers.end(); ++it) {
    if (it->first == id) {
      s.handlers.erase(it);
      return true;
    }
  }
  setLastError(kErrorInvalidParameter);
  return false;
}

}  // namespace plat
