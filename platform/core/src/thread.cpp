#include "plat/thread.h"

#include <chrono>

namespace plat {

Thread::~Thread() {
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id()) {
    thread_.detach();
  } else {
    thread_.join();
  }
}

bool Thread::start(std::function<void()> body) {
  if (thread_.joinable() || finished_.isSet()) return false;
  // The body refers to finished_ through this object, which its owner keeps alive at least until
  // the body has returned (the destructor joins).
  thread_ = std::thread([this, body = std::move(body)] {
    try {
      body();
    } catch (...) {
      // Nothing above the thread could take it: a body reports its own failures (the suite's
      // threads log theirs), and the thread still counts as finished.
    }
    finished_.set();
  });
  return true;
}

WaitResult Thread::wait(int timeoutMs) {
  if (!thread_.joinable() && !finished_.isSet()) return WaitResult::Failed;
  return finished_.wait(timeoutMs);
}

void sleepMs(int ms) {
  if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace plat
