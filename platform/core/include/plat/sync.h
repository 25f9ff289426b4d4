// Synchronisation objects with the semantics the system code expects of them: a re-entrant
// critical section, manual- and auto-reset events, and a counting semaphore with a maximum.
//
// Waits take a time-out in milliseconds: kInfinite (-1, as is every other negative value) waits
// without limit, 0 only tests. They answer with Windows-like wait results.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace plat {

constexpr int kInfinite = -1;

enum class WaitResult : std::uint32_t {
  Signaled = 0,          // the object was signalled (and, for auto-reset objects, taken)
  Abandoned = 0x80,      // kept for callers that test it; these objects are never abandoned
  Timeout = 258,         // the time ran out first
  Failed = 0xFFFFFFFFu,  // the wait could not be made
};

// Re-entrant: the owning thread may enter again and must leave as often. Meets the standard
// Lockable requirements, so std::lock_guard and std::unique_lock work with it.
class CriticalSection {
 public:
  void lock() { mutex_.lock(); }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  std::recursive_mutex mutex_;
};

class Event {
 public:
  // A manual-reset event stays signalled until reset and releases every waiter; an auto-reset
  // event releases one waiter and resets itself.
  explicit Event(bool manualReset = true, bool signaled = false)
      : manualReset_(manualReset), signaled_(signaled) {}
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  void set();
  void reset();
  bool isSet() const;
  WaitResult wait(int timeoutMs = kInfinite);

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  const bool manualReset_;
  bool signaled_;
};

class Semaphore {
 public:
  // Raises std::invalid_argument unless 0 <= initial <= maximum and maximum > 0.
  Semaphore(std::int32_t initial, std::int32_t maximum);
  Semaphore(const Semaphore&) = delete;
  Semaphore& operator=(const Semaphore&) = delete;

  // Adds count (> 0) to the semaphore. False, with the count unchanged and the last error set,
  // when that would pass the maximum (kErrorTooManyPosts) or count is not positive.
  bool release(std::int32_t count = 1);
  // Takes one unit, waiting for one up to the time-out.
  WaitResult wait(int timeoutMs = kInfinite);
  std::int32_t count() const;

 private:
  // A thread asleep in wait(): its own futex word, and the sleeper that went to sleep before it.
  // Each thread has one (a thread waits on one semaphore at a time), so that a wake-up sent just as
  // the sleeper leaves by itself touches only that thread's own word.
  struct Sleeper {
    std::atomic<std::uint32_t> woken{0};
    Sleeper* below = nullptr;
  };
  // Waking a sleeping thread is what a release costs most. One wake-up is on its way at a time:
  // releases made meanwhile add their units without waking anybody, and each waiter that wakes
  // and takes a unit wakes the next one while units are left. So a producer that releases often
  // pays for one wake-up per burst, and every unit still finds a waiter. The sleeper woken is the
  // one that went to sleep last: a thread that has just worked is likelier to run again at once
  // (its processor and caches are still warm) than one that has slept long.
  //
  // Called with the lock held; leaves it released.
  void wakeOne(std::unique_lock<std::mutex>& lock);
  void removeSleeper(Sleeper* sleeper);

  mutable std::mutex mutex_;
  std::int32_t count_;
  const std::int32_t maximum_;
  Sleeper* top_ = nullptr;  // the sleepers, the latest first
  bool waking_ = false;     // a wake-up has been sent that its sleeper has not taken yet
};

}  // namespace plat
