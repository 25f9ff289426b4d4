/*
 * Exercises the semaphore, event, critical section and thread wrappers, partly with zero-time
 * waits on one thread and partly with real threads that block and count their wake-ups in atomics.
 * Tests that count partial wake-ups first wait for the expected number, then sleep briefly so that
 * a surplus wake-up could show, and finally release what is left so that the joins can return.
 */
#include "plat/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "plat/error.h"
#include "plat/thread.h"
#include "pwtest/support.h"

namespace {

using namespace std::chrono_literals;

TEST(Semaphore, CountsUpToItsMaximum) {
  plat::Semaphore s(0, 3);
  EXPECT_EQ(s.wait(0), plat::WaitResult::Timeout);
  // The count goes 0, 2, 3; a further release would exceed the maximum, so it fails and leaves the
  // count at 3.
  EXPECT_TRUE(s.release(2));
  EXPECT_TRUE(s.release());
  plat::setLastError(0);
  EXPECT_FALSE(s.release());
  EXPECT_EQ(plat::lastError(), plat::kErrorTooManyPosts);
  EXPECT_FALSE(s.release(0));
  EXPECT_EQ(s.count(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(s.wait(0), plat::WaitResult::Signaled);
  EXPECT_EQ(s.wait(0), plat::WaitResult::Timeout);
}

TEST(Semaphore, RefusesCountsOutOfRange) {
  EXPECT_THROW(plat::Semaphore(0, 0), std::invalid_argument);
  EXPECT_THROW(plat::Semaphore(-1, 5), std::invalid_argument);
  EXPECT_THROW(plat::Semaphore(6, 5), std::invalid_argument);
  EXPECT_NO_THROW(plat::Semaphore(0x7FFFFFF, 0x7FFFFFF));
}

TEST(Semaphore, TimedWaitWaitsAtLeastItsTime) {
  plat::Semaphore s(0, 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(s.wait(60), plat::WaitResult::Timeout);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);
}

TEST(Semaphore, InfiniteWaitEndsWhenReleased) {
  plat::Semaphore s(0, 10);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) waiters.emplace_back([&] {
    if (s.wait(plat::kInfinite) == plat::WaitResult::Signaled) ++woken;
  });
  // Three units for four waiters: a unit released before a waiter arrives stays in the count, so
  // the threads need not be blocked yet.
  EXPECT_TRUE(s.release(3));
  EXPECT_TRUE(pwtest::waitUntil([&] { return woken == 3; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(woken, 3);  // one unit per waiter
  EXPECT_TRUE(s.release());
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken, 4);
}

// A producer that releases one unit at a time while consumers sleep, time out and come back: no
// unit is ever left without a consumer being woken for it (releases made while a wake-up is on its
// way wake nobody themselves).
TEST(Semaphore, BurstsOfReleasesReachSleepingConsumers) {
  for (int timeoutMs : {plat::kInfinite, 1}) {
    constexpr int kUnits = 20000;
    // The maximum equals the number of units, so no release is refused even if the consumers take
    // none meanwhile.
    plat::Semaphore s(0, kUnits);
    std::atomic<int> taken{0}, ended{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> consumers;
    for (int i = 0; i < 4; ++i) consumers.emplace_back([&] {
      while (!stop.load()) {
        if (s.wait(timeoutMs) == plat::WaitResult::Signaled) ++taken;
      }
      ++ended;
    });
    for (int i = 0; i < kUnits; ++i) {
      ASSERT_TRUE(s.release());
      if (i % 64 == 0) std::this_thread::yield();
    }
    EXPECT_TRUE(pwtest::waitUntil([&] { return taken.load() == kUnits; })) << timeoutMs << ": " << taken.load();
    stop.store(true);
    // The stop flag is set before these units, so a consumer that takes one leaves its loop
    // instead of waiting again.
    EXPECT_TRUE(s.release(4));  // one last unit each, so that the infinite waits end
    EXPECT_TRUE(pwtest::waitUntil([&] { return ended.load() == 4; })) << timeoutMs;
    while (ended.load() < 4) {  // after a failure: units until every consumer has seen one
      s.release();
      std::this_thread::sleep_for(1ms);
    }
    for (auto& t : consumers) t.join();
    // A consumer whose wait timed out may leave without its last unit, which then stays in the
    // count; taken and left over together make 20000 + 4 = 20004.
    EXPECT_EQ(taken.load() + s.count(), kUnits + 4) << timeoutMs;
  }
}

TEST(Event, ManualResetReleasesEveryWaiterUntilReset) {
  plat::Event e(true, false);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) waiters.emplace_back([&] {
    if (e.wait() == plat::WaitResult::Signaled) ++woken;
  });
  // The event stays set, so a thread that reaches its wait after this call passes too.
  e.set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken, 3);
  EXPECT_EQ(e.wait(0), plat::WaitResult::Signaled);
  e.reset();
  EXPECT_EQ(e.wait(10), plat::WaitResult::Timeout);
}

TEST(Event, AutoResetReleasesOneWaiterAtATime) {
  plat::Event e(false, true);
  EXPECT_EQ(e.wait(0), plat::WaitResult::Signaled);
  EXPECT_EQ(e.wait(0), plat::WaitResult::Timeout);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) waiters.emplace_back([&] {
    if (e.wait() == plat::WaitResult::Signaled) ++woken;
  });
  e.set();
  EXPECT_TRUE(pwtest::waitUntil([&] { return woken == 1; }));
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(woken, 1);
  EXPECT_FALSE(e.isSet());
  // Sent after the first signal was consumed, since setting an event that is already set does not
  // store a second signal.
  e.set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken, 2);
}

TEST(CriticalSection, IsReentrantAndExcludesOtherThreads) {
  plat::CriticalSection cs;
  std::lock_guard outer(cs);
  {
    std::lock_guard inner(cs);  // the owner enters again
  }
  bool otherGotIt = true;
  // The inner guard has unlocked once, yet the outer one still holds the lock; try_lock runs on
  // another thread because the owner would be let in again.
  std::thread([&] { otherGotIt = cs.try_lock(); }).join();
  EXPECT_FALSE(otherGotIt);
}

TEST(Thread, EndCanBeAwaitedWithATimeOut) {
  plat::Thread t;
  EXPECT_EQ(t.wait(0), plat::WaitResult::Failed);
  plat::Event go;
  ASSERT_TRUE(t.start([&] { go.wait(); }));
  EXPECT_FALSE(t.start([] {}));
  EXPECT_EQ(t.wait(20), plat::WaitResult::Timeout);
  EXPECT_FALSE(t.finished());
  go.set();
  EXPECT_EQ(t.wait(), plat::WaitResult::Signaled);
  EXPECT_TRUE(t.finished());
}

TEST(Thread, AnEscapingExceptionEndsOnlyThatThread) {
  plat::Thread t;
  // An exception leaving a plain std::thread function would call std::terminate and end the test
  // program.
  t.start([] { throw std::runtime_error("lost"); });
  EXPECT_EQ(t.wait(), plat::WaitResult::Signaled);
}

}  // namespace
