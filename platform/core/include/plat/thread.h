// A thread whose end can be waited for with a time-out, as the system code waits on thread handles.
#pragma once

#include <functional>
#include <thread>

#include "plat/sync.h"

namespace plat {

class Thread {
 public:
  Thread() = default;
  // Joins the thread, or detaches it when the last owner lets go of it on the thread itself.
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // Starts body on a new thread; false when this object already started one. An exception that
  // escapes body ends the thread quietly: callers that care catch inside body.
  bool start(std::function<void()> body);
  // Waits until body has returned (Signaled) or the time is up (Timeout); Failed when the thread
  // was never started.
  WaitResult wait(int timeoutMs = kInfinite);
  bool finished() const { return finished_.isSet(); }

 private:
  std::thread thread_;
  Event finished_{true, false};
};

void sleepMs(int ms);

}  // namespace plat
