// A process-wide replaceable function (a handler that a higher layer installs over a default),
// safe to replace and to call from any thread.
#pragma once

#include <mutex>
#include <utility>

namespace plat {

template <class Fn>
class Hook {
 public:
  explicit Hook(Fn fallback) : fallback_(std::move(fallback)) {}

  // Installs fn (an empty one brings back the fallback) and returns the function it replaces.
  Fn set(Fn fn) {
    std::lock_guard lock(mutex_);
    Fn old = std::exchange(fn_, std::move(fn));
    return old ? old : fallback_;
  }

  // A copy of the installed function, so that the caller calls it without holding the lock.
  Fn get() const {
    std::lock_guard lock(mutex_);
    return fn_ ? fn_ : fallback_;
  }

 private:
  mutable std::mutex mutex_;
  Fn fn_;
  const Fn fallback_;
};

}  // namespace plat
