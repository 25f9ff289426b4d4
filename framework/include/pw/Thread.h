// The thread base of the framework's threads.
//
// A thread object is shared: whoever holds a std::shared_ptr to it may use it at any time, also
// after the thread has ended, and the running thread holds one of its own until Execute has
// returned. So a thread that nobody else holds frees itself when it ends, and a thread that others
// still hold lives on until they let go.
#pragma once

#include <atomic>
#include <memory>

#include "plat/sync.h"
#include "plat/thread.h"

namespace pw {

class TThread : public std::enable_shared_from_this<TThread> {
 public:
  virtual ~TThread() = default;
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;

  // Starts Execute on a new thread (what resuming a thread created suspended does). Raises
  // Exception when the thread was started before. The object must be owned by a std::shared_ptr.
  void Start();

  // Asks the thread to end: sets Terminated, which Execute tests. Any thread.
  virtual void Terminate();
  bool Terminated() const { return FTerminated.load(); }

  // Waits for the end of Execute: Signaled, Timeout, or Failed for a thread never started.
  plat::WaitResult WaitFor(int timeoutMs = plat::kInfinite) { return FThread.wait(timeoutMs); }
  bool Finished() const { return FThread.finished(); }

 protected:
  TThread() = default;

  // The thread's work. An exception that escapes it goes to the application's exception handling.
  virtual void Execute() = 0;
  // Runs on the thread after Execute has returned (or raised).
  virtual void DoTerminate() {}

  void SetTerminated() { FTerminated.store(true); }

 private:
  std::atomic<bool> FTerminated{false};
  plat::Thread FThread;
};

// Creates a thread object and starts it at once.
template <class T, class... Args>
std::shared_ptr<T> StartThread(Args&&... args) {
  auto thread = std::make_shared<T>(std::forward<Args>(args)...);
  thread->Start();
  return thread;
}

}  // namespace pw
