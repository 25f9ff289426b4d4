/*
 * Exercises the message loop through real threads, pipes and epoll: posting to windows, nested
 * passes, run and quit, timers, descriptor watches and spinning. A typical test makes a window or
 * watch on a loop, queues work by posting, arming a timer or writing to a pipe, then pumps with
 * processPending, which returns how many items it handled, or with run, which returns the quit
 * code. Callbacks happen while the owning thread pumps, so queuing first and pumping afterwards
 * gives exact counts. Tests that pump on the test thread share that thread's loop, so windows,
 * watches and hooks have to be taken down before the locals they capture go.
 */
#include "plat/msg.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/epoll.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "plat/error.h"
#include "plat/sync.h"
#include "pwtest/support.h"

namespace {

using namespace std::chrono_literals;
using plat::Message;
using plat::MessageLoop;

// A window of the test thread's loop that records what it receives.
struct Recorder {
  // Filled before also runs, so a message counts as received even when also throws or pumps the
  // loop again.
  std::vector<Message> got;
  // Optional extra step a test sets after construction; while empty, messages are only recorded.
  std::function<void(const Message&)> also;
  // Belongs to the loop of the constructing thread, so a Recorder has to be made on the thread
  // that will pump. The callback holds this, which ties the window's life to the object's.
  plat::WindowHandle window = MessageLoop::current().createWindow([this](const Message& m) {
    got.push_back(m);
    if (also) also(m);
  });
  // Ends the window before got and also are destroyed, so no later pass calls into a dead object.
  // The result is ignored because a test may have destroyed the window itself, in which case this
  // call just returns false.
  ~Recorder() { plat::destroyWindow(window); }
  std::vector<std::uint32_t> numbers() const {
    std::vector<std::uint32_t> v;
    for (const auto& m : got) v.push_back(m.message);
    return v;
  }
};

// An epoll descriptor can itself be polled: it is readable while something in its set is ready. A
// time-out (0) and a poll error (-1) both come out as false.
bool epollReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, timeoutMs) == 1;
}

TEST(MessageLoop, PostsFromOtherThreadsArriveInOrderOnTheOwnThread) {
  std::thread::id ownThread = std::this_thread::get_id();
  std::vector<std::thread::id> seenOn;
  Recorder r;
  // Only collects the ids here; they are compared after pumping, together with the count.
  r.also = [&](const Message&) { seenOn.push_back(std::this_thread::get_id()); };
  std::thread([&] {
    // Each message carries its index three ways so a swap or loss shows: i = 3 is sent as 0x403,
    // 3, -3. The cast comes before the minus because negating the unsigned 3 would give
    // 4294967293.
    for (std::uint32_t i = 0; i < 100; ++i) ASSERT_TRUE(plat::post(r.window, 0x400 + i, i, -static_cast<plat::LParam>(i)));
  }).join();
  // The join above means all 100 are queued by now, so one call that does not wait has to take
  // them all.
  EXPECT_EQ(MessageLoop::current().processPending(0), 100u);
  ASSERT_EQ(r.got.size(), 100u);
  for (std::uint32_t i = 0; i < 100; ++i) {
    EXPECT_EQ(r.got[i].message, 0x400 + i);
    EXPECT_EQ(r.got[i].wParam, i);
    EXPECT_EQ(r.got[i].lParam, -static_cast<plat::LParam>(i));
    EXPECT_EQ(r.got[i].window, r.window);
  }
  for (auto id : seenOn) EXPECT_EQ(id, ownThread);
}

TEST(MessageLoop, PostsToAWindowThatIsGoneAreRefused) {
  Recorder r;
  ASSERT_TRUE(plat::post(r.window, 0x400));
  ASSERT_TRUE(plat::isWindow(r.window));
  EXPECT_TRUE(plat::destroyWindow(r.window));
  EXPECT_FALSE(plat::isWindow(r.window));
  // Cleared first, so that the code read below can only come from the refused post.
  plat::setLastError(0);
  EXPECT_FALSE(plat::post(r.window, 0x401));
  EXPECT_EQ(plat::lastError(), plat::kErrorInvalidWindowHandle);
  // A second destroy reports false instead of ending anything again; Recorder's destructor relies
  // on this when r goes out of scope.
  EXPECT_FALSE(plat::destroyWindow(r.window));
  MessageLoop::current().processPending(0);
  EXPECT_TRUE(r.got.empty());  // the message queued before the end is dropped too
  // 0 is the handle that stands for no window, which is why other tests can use it as "not created
  // yet".
  EXPECT_FALSE(plat::post(0, 0x400));
}

TEST(MessageLoop, WindowHandlesAreNeverReused) {
  std::set<plat::WindowHandle> seen;
  for (int i = 0; i < 1000; ++i) {
    plat::WindowHandle h = MessageLoop::current().createWindow([](const Message&) {});
    ASSERT_NE(h, 0u);
    // The set keeps each handle seen so far, so insert reports false as soon as one comes back,
    // even long after its window was destroyed.
    ASSERT_TRUE(seen.insert(h).second);
    plat::destroyWindow(h);
  }
  // With no handle reused, a stale one cannot reach a newer window: all 1000 are refused.
  for (plat::WindowHandle old : seen) ASSERT_FALSE(plat::post(old, 0x400));
}

TEST(MessageLoop, WindowsEndWithTheirThread) {
  plat::WindowHandle h = 0;
  bool foundItsLoop = false;
  std::thread([&] {
    h = MessageLoop::current().createWindow([](const Message&) {});
    // Compared inside the thread, since current() there names that thread's loop and the loop is
    // no longer to be found after the join.
    foundItsLoop = plat::windowLoop(h).get() == &MessageLoop::current();
  }).join();
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(foundItsLoop);
  EXPECT_FALSE(plat::isWindow(h));
  // The handle outlives its thread as a plain number; looking it up gives null, not a pointer to
  // an ended loop.
  EXPECT_EQ(plat::windowLoop(h), nullptr);
  EXPECT_FALSE(plat::post(h, 0x400));
}

TEST(MessageLoop, OnlyTheOwnThreadCreatesWindowsAndPumps) {
  MessageLoop* loop = &MessageLoop::current();
  // The four results start at the opposite of what is expected, so a call that never stored its
  // answer would fail the checks too.
  plat::WindowHandle h = 1;
  std::size_t handled = 1;
  bool spins = true;
  bool hooked = true;
  std::thread([&] {
    h = loop->createWindow([](const Message&) {});
    handled = loop->processPending(0);
    // The second call is made only if the first returned false, so spins ends up false only when
    // both were refused.
    spins = loop->setSpinBeforeSleep(1ms) || loop->keepSpinningUntil(std::chrono::steady_clock::now() + 1s);
    hooked = loop->setPassHook([](MessageLoop::PassStage) {});
  }).join();
  EXPECT_EQ(h, 0u);
  EXPECT_EQ(handled, 0u);
  EXPECT_FALSE(spins);
  EXPECT_FALSE(hooked);
}

TEST(MessageLoop, ProcessPendingWaitsUpToItsTimeOut) {
  Recorder r;
  MessageLoop& loop = MessageLoop::current();
  EXPECT_EQ(loop.processPending(0), 0u);
  auto start = std::chrono::steady_clock::now();
  // Nothing is queued, so the call has to use its whole 60 ms and still report 0 handled.
  EXPECT_EQ(loop.processPending(60), 0u);
  EXPECT_GE(std::chrono::steady_clock::now() - start, 60ms);

  // The delay lets the test thread get into its endless wait first, so the post has to wake it.
  std::thread poster([&] {
    std::this_thread::sleep_for(30ms);
    plat::post(r.window, 0x405);
  });
  // Even without a time limit the call returns once it has handled something; it does not go on
  // waiting for more.
  EXPECT_EQ(loop.processPending(plat::kInfinite), 1u);
  poster.join();
  EXPECT_EQ(r.numbers(), std::vector<std::uint32_t>{0x405});
}

TEST(MessageLoop, ProcessPendingIsReentrant) {
  Recorder r;
  MessageLoop& loop = MessageLoop::current();
  std::vector<std::string> order;
  r.also = [&](const Message& m) {
    order.push_back("handle " + std::to_string(m.message));
    // The nested pass calls this same handler again for 2 and 3 while the call for 1 is still on
    // the stack, which is why "back in 1" comes last.
    if (m.message == 1) {
      plat::post(r.window, 3);
      loop.processPending(0);  // handles 2, which waited behind 1, and 3
      order.push_back("back in 1");
    }
  };
  plat::post(r.window, 1);
  plat::post(r.window, 2);
  EXPECT_EQ(loop.processPending(0), 1u);  // 2 and 3 were the nested call's
  EXPECT_EQ(order, (std::vector<std::string>{"handle 1", "handle 2", "handle 3", "back in 1"}));
}

TEST(MessageLoop, RunEndsOnQuitFromAnyThread) {
  Recorder r;
  MessageLoop& loop = MessageLoop::current();
  std::thread quitter([&] {
    plat::post(r.window, 0x400);
    // Waits for the run to start, so that the quit normally ends a loop already running instead of
    // being kept for a later run.
    pwtest::waitUntil([&] { return loop.running(); });
    loop.quit(7);
  });
  EXPECT_EQ(loop.run(), 7);
  quitter.join();
  EXPECT_FALSE(loop.running());
  loop.processPending(0);  // handled by the run or, when the quit came first, now
  // One message whichever way the race went: it was neither lost at the quit nor delivered twice.
  EXPECT_EQ(r.got.size(), 1u);
}

TEST(MessageLoop, QuitInAHandlerLeavesTheRestQueuedForLater) {
  Recorder r;
  MessageLoop& loop = MessageLoop::current();
  r.also = [&](const Message& m) {
    if (m.message == 1) loop.quit(0);
  };
  plat::post(r.window, 1);
  plat::post(r.window, 2);
  loop.run();
  // The quit takes effect as soon as the handler returns; 2 was already queued but is not
  // dispatched by this run.
  EXPECT_EQ(r.numbers(), std::vector<std::uint32_t>{1});
  // After the run has ended the loop still works.
  plat::post(r.window, 3);
  // Takes the 2 left over from the run and the new 3, in the order they were posted. The earlier
  // quit does not hold back this call.
  EXPECT_EQ(loop.processPending(0), 2u);
  EXPECT_EQ(r.numbers(), (std::vector<std::uint32_t>{1, 2, 3}));
}

TEST(MessageLoop, QuitBeforeRunEndsItAtOnce) {
  MessageLoop& loop = MessageLoop::current();
  // With no run active the quit is remembered, and the next run returns its code without waiting
  // for a message.
  loop.quit(3);
  EXPECT_EQ(loop.run(), 3);
}

TEST(MessageLoop, NestedRunEndsOnlyTheInnerOne) {
  Recorder r;
  MessageLoop& loop = MessageLoop::current();
  std::vector<std::string> order;
  // The outer run dispatches 1, which posts 2 and starts the inner run. Handling 2 quits with 20
  // and ends only that inner run. Back in the handler for 1, message 3 is posted; the outer run
  // dispatches it and ends with 30.
  r.also = [&](const Message& m) {
    if (m.message == 1) {
      plat::post(r.window, 2);
      order.push_back("inner run " + std::to_string(loop.run()));
      plat::post(r.window, 3);
    } else if (m.message == 2) {
      loop.quit(20);
    } else if (m.message == 3) {
      loop.quit(30);
    }
  };
  plat::post(r.window, 1);
  EXPECT_EQ(loop.run(), 30);
  EXPECT_EQ(order, std::vector<std::string>{"inner run 20"});
}

TEST(MessageLoop, AnExceptionInAHandlerGoesToTheHandlerAndTheLoopGoesOn) {
  std::vector<std::string> reported;
  // The previous handler is kept so it can be put back: this one refers to the local vector
  // reported and must not stay installed after the test.
  auto old = plat::setDispatchExceptionHandler([&](std::exception_ptr e) {
    try {
      std::rethrow_exception(e);
    } catch (const std::exception& ex) {
      reported.push_back(ex.what());
    }
  });
  Recorder r;
  r.also = [](const Message& m) {
    if (m.message == 1) throw std::runtime_error("handler failed");
  };
  plat::post(r.window, 1);
  plat::post(r.window, 2);
  // The message whose handler threw counts as handled, and the one behind it is still dispatched
  // in the same call.
  EXPECT_EQ(MessageLoop::current().processPending(0), 2u);
  plat::setDispatchExceptionHandler(old);
  EXPECT_EQ(reported, std::vector<std::string>{"handler failed"});
  EXPECT_EQ(r.numbers(), (std::vector<std::uint32_t>{1, 2}));
}

TEST(MessageLoop, TheEpollDescriptorShowsPendingWork) {
  Recorder r;
  MessageLoop& loop = MessageLoop::current();
  // Clears whatever is still waiting in this thread's loop, so that the quiet descriptor below is
  // a real starting point.
  loop.processPending(0);
  EXPECT_FALSE(epollReadable(loop.epollFd(), 0));
  std::thread([&] { plat::post(r.window, 0x400); }).join();
  EXPECT_TRUE(epollReadable(loop.epollFd(), 5000));
  EXPECT_EQ(loop.processPending(0), 1u);
  // Handling the message must also take back the wake-up; otherwise an outside poller would be
  // woken again and again for nothing.
  EXPECT_FALSE(epollReadable(loop.epollFd(), 0));
  // Posted by the loop's own thread outside any pass: a loop driven from outside sees it too.
  ASSERT_TRUE(plat::post(r.window, 0x401));
  EXPECT_TRUE(epollReadable(loop.epollFd(), 0));
  EXPECT_EQ(loop.processPending(0), 1u);
  EXPECT_EQ(r.numbers(), (std::vector<std::uint32_t>{0x400, 0x401}));
}

// A thread whose own loop has windows too posts to a window of another loop: the message goes
// there, and its own loop gets nothing.
TEST(MessageLoop, PostsFromAThreadWithALoopReachTheLoopOfTheWindow) {
  // Gives the posting thread's loop a window of its own, so a message sent to the wrong loop would
  // have somewhere to show up.
  Recorder own;
  MessageLoop& loop = MessageLoop::current();
  loop.processPending(0);
  std::atomic<plat::WindowHandle> other{0};
  std::atomic<int> got{0};
  plat::Event posted{true, false};
  std::thread owner([&] {
    MessageLoop& theirs = MessageLoop::current();
    other = theirs.createWindow([&](const Message& m) {
      if (m.message == 0x402) ++got;
    });
    // The pass below does not wait, so the owner holds off until the message has surely been
    // posted.
    posted.wait(10000);
    theirs.processPending(0);
    plat::destroyWindow(other);
  });
  pwtest::waitUntil([&] { return other.load() != 0; });
  ASSERT_TRUE(plat::post(other, 0x402));
  posted.set();
  // After the join the owner's pass is over, so got is final and can be checked without waiting.
  owner.join();
  EXPECT_EQ(got.load(), 1);
  EXPECT_EQ(loop.processPending(0), 0u);
  EXPECT_TRUE(own.got.empty());
}

// A loop that spins before it sleeps takes a message or a descriptor's readiness that comes while
// it spins at once, not when a spin far longer than the test would wait for has ended.
// The pass hook runs once the edges a pass found are handed on, before the messages they posted
// are dispatched, and again when the pass ends; a pass that found no edge only ends.
TEST(MessageLoop, APassHookSeesTheEdgesHandedOnAndThePassEnd) {
  MessageLoop& loop = MessageLoop::current();
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
  std::vector<std::string> seen;
  plat::WindowHandle window = loop.createWindow([&](const Message&) { seen.push_back("message"); });
  // An edge is told only once, so the callback reads until the non-blocking pipe is empty. The
  // message it posts lets the test see where dispatching falls relative to the hook.
  plat::FdWatch w = loop.watchFdEdges(fds[0], EPOLLIN, [&](int fd, std::uint32_t) {
    char c;
    while (::read(fd, &c, 1) == 1) {
    }
    seen.push_back("edge");
    plat::post(window, 0x400);
  });
  // A call may make a further pass that finds nothing: its end is told like any other.
  ASSERT_TRUE(loop.setPassHook([&](MessageLoop::PassStage stage) {
    const char* what = stage == MessageLoop::PassStage::EdgesHandled ? "edges handled" : "ended";
    // Drops an "ended" that directly follows another, so extra passes that find nothing do not
    // change the list: ended, ended is kept as one ended.
    if (seen.empty() || seen.back() != "ended" || std::string(what) != "ended") seen.push_back(what);
  }));
  loop.processPending(0);
  // Forgets what the passes before the write recorded, so the expected list holds only what the
  // byte caused.
  seen.clear();
  ASSERT_EQ(::write(fds[1], "x", 1), 1);
  loop.processPending(1000);
  EXPECT_EQ(seen, (std::vector<std::string>{"edge", "edges handled", "message", "ended"}));
  seen.clear();
  ASSERT_TRUE(plat::post(window, 0x400));
  loop.processPending(0);
  // A posted message is no edge, so "edges handled" is missing here.
  EXPECT_EQ(seen, (std::vector<std::string>{"message", "ended"}));
  // An empty hook removes the one installed, which refers to the local seen; later tests pump this
  // same loop.
  EXPECT_TRUE(loop.setPassHook(nullptr));
  loop.unwatchFd(w);
  plat::destroyWindow(window);
  ::close(fds[0]);
  ::close(fds[1]);
}

TEST(SpinningLoop, TakesWhatArrivesWhileItSpins) {
  enum class Arrival { Message, Descriptor };
  for (Arrival arrival : {Arrival::Message, Arrival::Descriptor}) {
    SCOPED_TRACE(arrival == Arrival::Message ? "message" : "descriptor");
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC | O_NONBLOCK), 0);
    std::atomic<plat::WindowHandle> window{0};
    std::atomic<bool> handled{false};
    std::thread owner([&] {
      MessageLoop& loop = MessageLoop::current();
      // Far longer than the 10 s the test allows below, so a loop that looked for work only after
      // its spin would fail.
      loop.setSpinBeforeSleep(30s);
      // Reads the pipe empty, because this kind of watch calls back for as long as data is left.
      plat::FdWatch w = loop.watchFd(fds[0], plat::kFdRead, [&](int fd, std::uint32_t) {
        char c;
        while (::read(fd, &c, 1) == 1) {
        }
        handled = true;
      });
      // Stored last in the set-up: once the test thread sees a handle, the spin time and the watch
      // are in place as well.
      window = loop.createWindow([&](const Message&) { handled = true; });
      while (!handled) loop.processPending(plat::kInfinite);
      loop.unwatchFd(w);
      plat::destroyWindow(window);
    });
    ASSERT_TRUE(pwtest::waitUntil([&] { return window.load() != 0; }));
    std::this_thread::sleep_for(20ms);  // the owner is spinning by now
    if (arrival == Arrival::Message) {
      ASSERT_TRUE(plat::post(window, 0x400));
    } else {
      ASSERT_EQ(::write(fds[1], "x", 1), 1);
    }
    // Set by either callback; it also ends the owner's pumping loop, so the join below can finish.
    EXPECT_TRUE(pwtest::waitUntil([&] { return handled.load(); }, 10s));
    owner.join();
    ::close(fds[0]);
    ::close(fds[1]);
  }
}

// A loop told to keep spinning does not sleep before the moment given, however short its own spin;
// a moment passed lets it sleep after its own spin again.
TEST(SpinningLoop, KeepsSpinningUntilTheMomentGiven) {
  using Clock = std::chrono::steady_clock;
  std::atomic<MessageLoop*> loop{nullptr};
  std::atomic<plat::WindowHandle> window{0};
  std::atomic<int> step{0};
  std::atomic<bool> cleared{false};
  // Taken before the owner starts, so both threads compare with the same moment.
  const Clock::time_point until = Clock::now() + 300ms;
  std::thread owner([&] {
    MessageLoop& l = MessageLoop::current();
    // So short that only keepSpinningUntil can account for the loop staying awake.
    l.setSpinBeforeSleep(1us);
    // wParam carries the step number, so each post below releases one of the owner's two waiting
    // loops.
    window = l.createWindow([&](const Message& m) { step = static_cast<int>(m.wParam); });
    l.keepSpinningUntil(until);
    // Published last: a test thread that sees the pointer knows the window exists and the moment
    // is set, so asleep() cannot be true too early.
    loop = &l;
    while (step < 1) l.processPending(plat::kInfinite);
    l.keepSpinningUntil(Clock::now() + 30s);
    // A default time point is the clock's epoch, which has passed, so it cancels the 30 s just
    // set. Were it ignored, the loop would still be spinning while the test waits for it to sleep.
    l.keepSpinningUntil({});
    cleared = true;
    while (step < 2) l.processPending(plat::kInfinite);
    plat::destroyWindow(window);
  });
  ASSERT_TRUE(pwtest::waitUntil([&] { return loop.load() != nullptr; }));
  EXPECT_TRUE(pwtest::waitUntil([&] { return loop.load()->asleep(); }));
  // The first sleep seen must not come before the moment given, although the loop's own spin ended
  // after 1 us.
  EXPECT_GE(Clock::now(), until);
  ASSERT_TRUE(plat::post(window, 0x400, 1));
  // Makes sure the asleep() check that follows looks at the second wait, not at the sleep the post
  // has just ended.
  ASSERT_TRUE(pwtest::waitUntil([&] { return cleared.load(); }));
  EXPECT_TRUE(pwtest::waitUntil([&] { return loop.load()->asleep(); }));
  ASSERT_TRUE(plat::post(window, 0x400, 2));
  owner.join();
}

class TimerTest : public ::testing::Test {
 protected:
  Recorder r;
  MessageLoop& loop = MessageLoop::current();
  // Counts the ticks of one timer among the recorded messages; the id is in wParam. Each
  // comparison adds 0 or 1.
  int ticks(std::uintptr_t id) const {
    int n = 0;
    for (const auto& m : r.got) n += m.message == plat::kTimerMessage && m.wParam == id;
    return n;
  }
};

TEST_F(TimerTest, TicksCarryTheirId) {
  ASSERT_TRUE(plat::setTimer(r.window, 5, 5));
  ASSERT_TRUE(plat::setTimer(r.window, 6, 5));
  // The condition itself pumps the loop, since ticks are only delivered while this thread is in
  // processPending.
  EXPECT_TRUE(pwtest::waitUntil([&] {
    loop.processPending(20);
    return ticks(5) >= 3 && ticks(6) >= 3;
  }));
  for (const auto& m : r.got) EXPECT_EQ(m.lParam, 0);
}

TEST_F(TimerTest, AtMostOneTickWaits) {
  ASSERT_TRUE(plat::setTimer(r.window, 1, 1));
  std::this_thread::sleep_for(60ms);  // many intervals pass while nobody pumps
  loop.processPending(0);
  // About 60 intervals went by, yet they merge into one waiting tick instead of a backlog.
  EXPECT_EQ(ticks(1), 1);
}

TEST_F(TimerTest, KillStopsTheTimerAndDropsItsWaitingTick) {
  ASSERT_TRUE(plat::setTimer(r.window, 1, 1));
  std::this_thread::sleep_for(20ms);
  // Makes sure a tick is really due before the kill; otherwise the test would not show that a
  // waiting tick is dropped.
  EXPECT_TRUE(epollReadable(loop.epollFd(), 5000));
  EXPECT_TRUE(plat::killTimer(r.window, 1));
  EXPECT_FALSE(plat::killTimer(r.window, 1));
  // Waits many intervals long, so a timer that survived the kill would tick here.
  loop.processPending(30);
  EXPECT_EQ(ticks(1), 0);
}

TEST_F(TimerTest, ATimerShorterThanItsHandlerDoesNotHoldProcessPending) {
  // The handler takes 3 ms against an interval of 1 ms, so the next tick is already due whenever
  // one has been handled.
  r.also = [](const Message&) { std::this_thread::sleep_for(3ms); };
  ASSERT_TRUE(plat::setTimer(r.window, 1, 1));
  std::this_thread::sleep_for(5ms);
  for (int i = 0; i < 5; ++i) loop.processPending(0);  // each call returns
  EXPECT_GE(ticks(1), 1);
  // At most one tick per call: a pass that also took the tick falling due during its handler would
  // go over 5, or never return.
  EXPECT_LE(ticks(1), 5);
  plat::killTimer(r.window, 1);
}

TEST_F(TimerTest, NeedAWindow) {
  plat::WindowHandle h = loop.createWindow([](const Message&) {});
  ASSERT_TRUE(plat::setTimer(h, 1, 1));
  plat::destroyWindow(h);
  EXPECT_FALSE(plat::setTimer(h, 1, 1));
  EXPECT_FALSE(plat::killTimer(h, 1));
  // The destroyed window's timer is gone with it: once what was armed for its first tick has been
  // taken, nothing wakes the loop any more (a timer left behind would, every millisecond).
  loop.processPending(5);
  EXPECT_EQ(loop.processPending(0), 0u);
  EXPECT_FALSE(epollReadable(loop.epollFd(), 50));
}

// Gives each test a fresh non-blocking pipe, whose read end becomes ready when the test writes or
// closes the other end.
class FdWatchTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(::pipe2(fds_, O_CLOEXEC | O_NONBLOCK), 0); }
  void TearDown() override {
    // An end that was never opened or is already closed holds -1 and is skipped, so no descriptor
    // is closed twice.
    for (int fd : fds_)
      if (fd >= 0) ::close(fd);
  }
  void closeWriter() {
    ::close(fds_[1]);
    // Marks the end as closed, because its number may be given to another descriptor before
    // TearDown runs.
    fds_[1] = -1;
  }
  int readEnd() const { return fds_[0]; }
  int writeEnd() const { return fds_[1]; }
  MessageLoop& loop = MessageLoop::current();

 private:
  int fds_[2] = {-1, -1};
};

TEST_F(FdWatchTest, ReadinessCallsBackOnTheLoopThreadWhileItLasts) {
  std::vector<std::uint32_t> calls;
  plat::FdWatch w = loop.watchFd(readEnd(), plat::kFdRead, [&](int fd, std::uint32_t ready) {
    EXPECT_EQ(fd, readEnd());
    calls.push_back(ready);
  });
  // 0 is the answer for a refused watch, so a valid one is never 0.
  ASSERT_NE(w, 0u);
  EXPECT_EQ(loop.processPending(0), 0u);
  std::thread([&] { ASSERT_EQ(::write(writeEnd(), "x", 1), 1); }).join();
  EXPECT_EQ(loop.processPending(5000), 1u);
  EXPECT_EQ(loop.processPending(0), 1u);  // not read yet: still ready
  EXPECT_EQ(calls, (std::vector<std::uint32_t>{plat::kFdRead, plat::kFdRead}));

  // Interest 0 silences the watch without ending it. The byte is still unread, so asking for reads
  // again calls back at once, with no new write.
  ASSERT_TRUE(loop.setFdInterest(w, 0));
  EXPECT_EQ(loop.processPending(0), 0u);
  ASSERT_TRUE(loop.setFdInterest(w, plat::kFdRead));
  EXPECT_EQ(loop.processPending(0), 1u);
  EXPECT_TRUE(loop.unwatchFd(w));
  EXPECT_FALSE(loop.unwatchFd(w));
  EXPECT_EQ(loop.processPending(0), 0u);
}

TEST_F(FdWatchTest, WriteInterestAndHangup) {
  std::uint32_t writeReady = 0;
  // An empty pipe has room, so write readiness is there from the start.
  plat::FdWatch ww = loop.watchFd(writeEnd(), plat::kFdWrite, [&](int, std::uint32_t ready) { writeReady = ready; });
  loop.processPending(0);
  EXPECT_EQ(writeReady, plat::kFdWrite);
  loop.unwatchFd(ww);

  std::uint32_t readReady = 0;
  plat::FdWatch rw = loop.watchFd(readEnd(), plat::kFdRead, [&](int, std::uint32_t ready) { readReady = ready; });
  closeWriter();
  loop.processPending(0);
  // The hangup is reported although only reading was asked for. Tested as a bit, since other bits
  // may come with it.
  EXPECT_TRUE(readReady & plat::kFdHangup) << readReady;
  loop.unwatchFd(rw);
}

TEST_F(FdWatchTest, NestedPassesDoNotCallARunningCallbackAgain) {
  int depth = 0, maxDepth = 0, calls = 0;
  plat::FdWatch w = 0;
  // The byte is never read, so the descriptor stays ready throughout. The two nested calls must
  // still leave this callback alone: each outer pass makes one call, giving 2 calls at depth 1.
  w = loop.watchFd(readEnd(), plat::kFdRead, [&](int, std::uint32_t) {
    ++calls;
    maxDepth = std::max(maxDepth, ++depth);
    loop.processPending(0);
    loop.processPending(20);  // would spin or recurse if the descriptor stayed in epoll
    --depth;
  });
  ASSERT_EQ(::write(writeEnd(), "x", 1), 1);
  EXPECT_EQ(loop.processPending(0), 1u);
  EXPECT_EQ(maxDepth, 1);
  EXPECT_EQ(loop.processPending(0), 1u);  // back in epoll once the callback returned
  EXPECT_EQ(calls, 2);
  loop.unwatchFd(w);
}

TEST_F(FdWatchTest, ACallbackMayUnwatchItself) {
  int calls = 0;
  // Declared before the watch is made because the callback reads it by reference, when it already
  // holds the real handle.
  plat::FdWatch w = 0;
  w = loop.watchFd(readEnd(), plat::kFdRead, [&](int, std::uint32_t) {
    ++calls;
    loop.unwatchFd(w);
  });
  ASSERT_EQ(::write(writeEnd(), "x", 1), 1);
  loop.processPending(0);
  // The byte is still unread, so a watch that had survived would call back a second time here.
  loop.processPending(0);
  EXPECT_EQ(calls, 1);
}

// An edge watch hears of each change once, with the raw epoll bits, also of a change that comes
// while the same call is still going on.
TEST_F(FdWatchTest, EdgeWatchesHearOfEachChangeOnce) {
  std::vector<std::uint32_t> calls;
  char buf[16];
  plat::FdWatch w = loop.watchFdEdges(readEnd(), EPOLLIN | EPOLLRDHUP, [&](int fd, std::uint32_t events) {
    EXPECT_EQ(fd, readEnd());
    calls.push_back(events);
    // Empties the pipe, so that the next write is a new change.
    while (::read(fd, buf, sizeof buf) > 0) {
    }
    // Only the first call writes; writing in each would cause another edge every time and the pass
    // would not end.
    if (calls.size() == 1) {
      ASSERT_EQ(::write(writeEnd(), "y", 1), 1);
    }
  });
  ASSERT_NE(w, 0u);
  EXPECT_EQ(loop.processPending(0), 0u);
  ASSERT_EQ(::write(writeEnd(), "x", 1), 1);
  // One call handles both: "x" brings the first callback, and the "y" written inside it brings the
  // second.
  EXPECT_EQ(loop.processPending(0), 2u);
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_TRUE(calls[0] & EPOLLIN) << calls[0];
  EXPECT_EQ(loop.processPending(0), 0u);  // nothing changed since
  closeWriter();
  EXPECT_EQ(loop.processPending(0), 1u);
  ASSERT_EQ(calls.size(), 3u);
  // Either bit will do as news of the closed writer.
  EXPECT_TRUE(calls[2] & (EPOLLRDHUP | EPOLLHUP)) << calls[2];
  EXPECT_TRUE(loop.unwatchFd(w));
  // A watch for no events at all is refused with 0.
  EXPECT_EQ(loop.watchFdEdges(readEnd(), 0, [](int, std::uint32_t) {}), 0u);
}

// An edge that a pass took from epoll but could not hand on because quit() stopped it comes with
// the next call: epoll reports it only once.
TEST_F(FdWatchTest, AnEdgeThatQuitHeldBackComesWithTheNextCall) {
  int other[2];
  ASSERT_EQ(::pipe2(other, O_CLOEXEC | O_NONBLOCK), 0);
  int calls = 0;
  // Both watches share the callback and the counter, so it does not matter which edge comes first:
  // the first one quits, the other is held back.
  auto callback = [&](int, std::uint32_t) {
    if (++calls == 1) loop.quit(7);
  };
  plat::FdWatch a = loop.watchFdEdges(readEnd(), EPOLLIN, callback);
  plat::FdWatch b = loop.watchFdEdges(other[0], EPOLLIN, callback);
  ASSERT_EQ(::write(writeEnd(), "x", 1), 1);
  ASSERT_EQ(::write(other[1], "x", 1), 1);
  // Both bytes are written before the run starts, so its first pass can take both edges from
  // epoll.
  ASSERT_TRUE(epollReadable(loop.epollFd(), 5000));
  EXPECT_EQ(loop.run(), 7);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(loop.processPending(0), 1u);
  EXPECT_EQ(calls, 2);
  loop.unwatchFd(a);
  loop.unwatchFd(b);
  ::close(other[0]);
  ::close(other[1]);
}

TEST_F(FdWatchTest, DescriptorsEpollCannotWatchAreRefused) {
  pwtest::TempDir dir;
  pwtest::writeFile(dir / "f", "x");
  // epoll does not accept regular files, so this gives a valid, open descriptor that still cannot
  // be watched. The -1 below covers an invalid one.
  int fd = ::open((dir / "f").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(loop.watchFd(fd, plat::kFdRead, [](int, std::uint32_t) {}), 0u);
  ::close(fd);
  EXPECT_EQ(loop.watchFd(-1, plat::kFdRead, [](int, std::uint32_t) {}), 0u);
}

TEST_F(FdWatchTest, AChangeEpollRefusesIsAnError) {
  // A duplicate can be closed in mid-test while the fixture's own read end stays open for
  // TearDown.
  int fd = ::dup(readEnd());
  ASSERT_GE(fd, 0);
  plat::FdWatch w = loop.watchFd(fd, plat::kFdRead, [](int, std::uint32_t) {});
  ASSERT_NE(w, 0u);
  ::close(fd);  // the descriptor leaves epoll with it
  plat::setLastError(0);
  // The refusal has to reach the caller both as false and as a last error, which was zeroed just
  // before so that an old value cannot pass.
  EXPECT_FALSE(loop.setFdInterest(w, plat::kFdRead | plat::kFdWrite));
  EXPECT_EQ(plat::lastError(), plat::kErrorInvalidHandle);
  // Ending the watch of a closed descriptor is no error: it is out of epoll already.
  EXPECT_TRUE(loop.unwatchFd(w));
  // The first unwatch did remove the loop's record, so the handle is now unknown.
  EXPECT_FALSE(loop.unwatchFd(w));
}

}  // namespace
