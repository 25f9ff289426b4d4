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

bool Semaphore::release(std::int32_t count) {
  {
    std::lock_guard lock(mutex_);
    if (count <= 0) {
      setLastError(kErrorInvalidParameter);
      return false;
    }
    if (count > maximum_ - count_) {
      setLastError(kErrorTooManyPosts);
      return false;
    }
    count_ += count;
  }
  // Woken after the lock is left, so that the waiter does not wake only to wait for the lock.
  if (count == 1) {
    cv_.notify_one();
  } else {
    cv_.notify_all();
  }
  return true;
}

WaitResult Semaphore::wait(int timeoutMs) {
  std::unique_lock lock(mutex_);
  if (!waitFor(cv_, lock, timeoutMs, [this] { return count_ > 0; })) return WaitResult::Timeout;
  --count_;
  return WaitResult::Signaled;
}

std::int32_t Semaphore::count() const {
  std::lock_guard lock(mutex_);
  return count_;
}

}  // namespace plat
