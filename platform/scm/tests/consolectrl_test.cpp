/*
 * Raises real signals in the test process and checks which console events reach the handlers, in
 * which order they are asked, and that an unhandled event ends the program. Handlers note their
 * calls in a Seen, which the tests poll, since raise may return before a handler has run.
 */
#include "plat/consolectrl.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "pwtest/support.h"

namespace {

using namespace plat;

struct Seen {
  // Guards events, because a handler may run on another thread than the test.
  std::mutex mutex;
  std::vector<std::pair<char, std::uint32_t>> events;
  void add(char who, std::uint32_t e) {
    std::lock_guard lock(mutex);
    events.emplace_back(who, e);
  }
  std::size_t size() {
    std::lock_guard lock(mutex);
    return events.size();
  }
};

TEST(ConsoleCtrl, SignalsBecomeEventsForTheHandlers) {
  Seen seen;
  auto id = addConsoleCtrlHandler([&](std::uint32_t e) {
    seen.add('a', e);
    return true;
  });
  ASSERT_NE(id, 0u);
  struct Case {
    int sig;
    std::uint32_t event;
  };
  for (Case c : {Case{SIGINT, kCtrlCEvent}, Case{SIGQUIT, kCtrlBreakEvent}, Case{SIGTERM, kCtrlShutdownEvent}}) {
    std::size_t before = seen.size();
    ::raise(c.sig);
    ASSERT_TRUE(pwtest::waitUntil([&] { return seen.size() == before + 1; })) << c.sig;
    EXPECT_EQ(seen.events.back().second, c.event) << c.sig;
  }
  EXPECT_TRUE(removeConsoleCtrlHandler(id));
  // An id is good for one removal; the second finds nothing.
  EXPECT_FALSE(removeConsoleCtrlHandler(id));
}

TEST(ConsoleCtrl, TheHandlerAddedLastIsAskedFirst) {
  Seen seen;
  auto first = addConsoleCtrlHandler([&](std::uint32_t e) {
    seen.add('1', e);
    return true;
  });
  auto declines = addConsoleCtrlHandler([&](std::uint32_t e) {
    seen.add('2', e);
    return false;
  });
  auto throws = addConsoleCtrlHandler([&](std::uint32_t e) -> bool {
    seen.add('3', e);
    throw std::runtime_error("a failing handler has not handled the event");
  });
  ::raise(SIGINT);
  // All three are asked because neither a false answer nor an exception counts as handled; only
  // the first handler, asked last, returns true.
  ASSERT_TRUE(pwtest::waitUntil([&] { return seen.size() == 3; }));
  {
    std::lock_guard lock(seen.mutex);
    EXPECT_EQ(seen.events, (std::vector<std::pair<char, std::uint32_t>>{{'3', 0}, {'2', 0}, {'1', 0}}));
  }
  removeConsoleCtrlHandler(throws);
  removeConsoleCtrlHandler(declines);
  removeConsoleCtrlHandler(first);
}

TEST(ConsoleCtrlDeathTest, AnEventNobodyHandlesEndsTheProgram) {
  // This style runs the test program anew for the child instead of continuing a bare fork, which
  // is unreliable once threads exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child must die by the signal itself; an ordinary exit would fail the check. The pause loop
  // keeps it alive until then.
  EXPECT_EXIT(
      {
        addConsoleCtrlHandler([](std::uint32_t) { return false; });
        ::raise(SIGQUIT);
        for (;;) ::pause();
      },
      ::testing::KilledBySignal(SIGQUIT), "");
  EXPECT_EXIT(
      {
        // With every handler removed again.
        auto id = addConsoleCtrlHandler([](std::uint32_t) { return true; });
        removeConsoleCtrlHandler(id);
        ::raise(SIGTERM);
        for (;;) ::pause();
      },
      ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
