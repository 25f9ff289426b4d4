#include "plat/sync.h"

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

// Called with the lock held; leaves it released. The wake-up is sent after the lock is left, so
// that the waiter does not wake only to wait for the lock. Every sleeper clears waking_ when it
// comes back from the condition variable, for whatever reason, so a wake-up that found nobody (a
// sleeper that was leaving anyway) never keeps later releases from waking one.
void Semaphore::wakeOne(std::unique_lock<std::mutex>& lock) {
  bool wake = count_ > 0 && sleeping_ > 0 && !waking_;
  if (wake) waking_ = true;
  lock.unlock();
  if (wake) cv_.notify_one();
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
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    ++sleeping_;
    while (count_ == 0) {
      bool timedOut = false;
      if (timeoutMs < 0) cv_.wait(lock);
      else timedOut = cv_.wait_until(lock, deadline) == std::cv_status::timeout;
      waking_ = false;
      if (timedOut && count_ == 0) {
        --sleeping_;
        return WaitResult::Timeout;
      }
    }
    --sleeping_;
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
