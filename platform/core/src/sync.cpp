#include "plat/sync.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "plat/error.h"

namespace plat {

namespace {

// Waits on cv until ready() holds or the time-out passes; true when ready() holds.
template <class Ready>
bool waitFor(std::condition_variable& cv, std::unique_lock<std::mutex>& lock, int timeoutMs, Ready ready) {
  if (timeoutMs < 0) {
    cv.wait(lock, ready);
    return true;
  }
  return cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
}

}  // namespace

// Waiters are woken while the lock is held: a woken waiter may free the object at once.
void Event::set() {
  std::lock_guard lock(mutex_);
  signaled_ = true;
  if (manualReset_) {
    cv_.notify_all();
  } else {
    cv_.notify_one();
  }
}

void Event::reset() {
  std::lock_guard lock(mutex_);
  signaled_ = false;
}

bool Event::isSet() const {
  std::lock_guard lock(mutex_);
  return signaled_;
}

WaitResult Event::wait(int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (!waitFor(cv_, lock, timeoutMs, [this] { return signaled_; })) return WaitResult::Timeout;
  if (!manualReset_) signaled_ = false;
  return WaitResult::Signaled;
}

Semaphore::Semaphore(std::int32_t initial, std::int32_t maximum) : count_(initial), maximum_(maximum) {
  if (maximum <= 0 || initial < 0 || initial > maximum) {
    setLastError(kErrorInvalidParameter);
    throw std::invalid_argument("semaphore counts out of range");
  }
}

namespace {

// Sleeps while *Word is 0, until Deadline when one is given; false once the deadline has passed.
bool sleepWhileZero(std::atomic<std::uint32_t>& Word, const timespec* Deadline) {
  while (Word.load(std::memory_order_acquire) == 0) {
    // The absolute deadline is on the monotonic clock (FUTEX_WAIT_BITSET without the real-time flag).
    long rc = ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&Word), FUTEX_WAIT_BITSET_PRIVATE, 0u, Deadline,
                        nullptr, FUTEX_BITSET_MATCH_ANY);
    if (rc != 0 && errno == ETIMEDOUT) return false;
  }
  return true;
}

void wakeSleeper(std::atomic<std::uint32_t>& Word) {
  ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&Word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

timespec deadlineAfter(int TimeoutMs) {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  t.tv_sec += TimeoutMs / 1000;
  t.tv_nsec += static_cast<long>(TimeoutMs % 1000) * 1000000L;
  if (t.tv_nsec >= 1000000000L) {
    t.tv_sec += 1;
    t.tv_nsec -= 1000000000L;
  }
  return t;
}

}  // namespace

// The wake-up is sent after the lock is left, so that the sleeper does not wake only to wait for
// the lock. Every sleeper clears waking_ when it comes back woken, so a wake-up never keeps later
// releases from waking one.
void Semaphore::wakeOne(std::unique_lock<std::mutex>& lock) {
  Sleeper* wake = nullptr;
  if (count_ > 0 && top_ && !waking_) {
    wake = top_;
    top_ = wake->below;
    waking_ = true;
    wake->woken.store(1, std::memory_order_release);
  }
  lock.unlock();
  if (wake) wakeSleeper(wake->woken);
}

void Semaphore::removeSleeper(Sleeper* sleeper) {
  for (Sleeper** at = &top_; *at; at = &(*at)->below) {
    if (*at == sleeper) {
      *at = sleeper->below;
      return;
    }
  }
}

bool Semaphore::release(std::int32_t count) {
  std::unique_lock lock(mutex_);
  if (count <= 0) {
    setLastError(kErrorInvalidParameter);
    return false;
  }
  if (count > maximum_ - count_) {
    setLastError(kErrorTooManyPosts);
    return false;
  }
  count_ += count;
  wakeOne(lock);
  return true;
}

WaitResult Semaphore::wait(int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (count_ == 0) {
    if (timeoutMs == 0) return WaitResult::Timeout;
    const timespec deadline = deadlineAfter(std::max(timeoutMs, 0));
    thread_local Sleeper me;
    while (count_ == 0) {
      me.woken.store(0, std::memory_order_relaxed);
      me.below = top_;
      top_ = &me;
      lock.unlock();
      bool inTime = sleepWhileZero(me.woken, timeoutMs < 0 ? nullptr : &deadline);
      lock.lock();
      if (me.woken.load(std::memory_order_relaxed) != 0) {
        waking_ = false;  // taken off the stack by the one who woke it
      } else {
        removeSleeper(&me);
      }
      if (!inTime && count_ == 0) return WaitResult::Timeout;
    }
  }
  --count_;
  // Units are left: the next sleeper is woken from here rather than by the releasing thread.
  wakeOne(lock);
  return WaitResult::Signaled;
}

std::int32_t Semaphore::count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace plat
