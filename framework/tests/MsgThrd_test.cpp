/*
 * Tests threads that run a message loop: ending them before, during and after their start, the
 * order in which messages are handled, and what happens to exceptions. A recording thread notes
 * each handled message and the end of Run, so a test can compare the whole sequence once WaitFor
 * has returned. Terminate takes its place in the queue like any message, which decides what Run
 * still handles. CapturedExceptions replaces the handler of the whole application for the length
 * of a test.
 */
#include "pw/MsgThrd.h"

#include <gtest/gtest.h>

#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "pw/Exception.h"
#include "pw/Thread.h"
#include "pwtest/support.h"

namespace {

using namespace pw;

// Numbers above WM_TERMINATE keep the test messages apart from the thread's own end request.
constexpr std::uint32_t WM_RECORD = TMsgThread::WM_TERMINATE + 1;
constexpr std::uint32_t WM_FAIL = TMsgThread::WM_TERMINATE + 2;
constexpr std::uint32_t WM_HOLD = TMsgThread::WM_TERMINATE + 3;

// Records the messages it handles; after Run it handles what is still pending, as a socket thread
// does while it shuts down.
class TRecordingThread : public TMsgThread {
 public:
  // The methods are set before the thread starts, so the loop never sees a half-filled table.
  TRecordingThread() {
    SetMessageMethod(WM_RECORD, [this](TMessage& m) { Record("record " + std::to_string(m.WParam)); });
    SetMessageMethod(WM_FAIL, [](TMessage&) { throw Exception("handler failed"); });
    SetMessageMethod(WM_HOLD, [this](TMessage&) {
      // Tells the test that the thread is inside the handler, then blocks it there until the test
      // has filled the queue.
      FHeld.set();
      FRelease.wait();
    });
  }
  plat::Event FHeld, FRelease;
  std::vector<std::string> Events() {
    std::lock_guard lock(FMutex);
    return FEvents;
  }
  // Set by the test while the thread runs, hence atomic; it must be set before Terminate to have
  // an effect.
  std::atomic<bool> FPumpAfterRun{false};

 protected:
  void Execute() override {
    Run();
    Record("run ended");
    if (FPumpAfterRun) plat::MessageLoop::current().processPending(0);
  }

 private:
  void Record(const std::string& e) {
    std::lock_guard lock(FMutex);
    FEvents.push_back(e);
  }
  std::mutex FMutex;
  std::vector<std::string> FEvents;
};

// Collects what reaches the application's exception handling during a test.
class CapturedExceptions {
 public:
  CapturedExceptions() {
    FOld = SetApplicationExceptionHandler([this](const std::exception& e) {
      // The handler is called on the failing thread, while Messages is called by the test.
      std::lock_guard lock(FMutex);
      FMessages.push_back(e.what());
    });
  }
  // The installed handler points to this object, so the old one has to be back before the members
  // are destroyed.
  ~CapturedExceptions() { SetApplicationExceptionHandler(FOld); }
  std::vector<std::string> Messages() {
    std::lock_guard lock(FMutex);
    return FMessages;
  }

 private:
  ApplicationExceptionHandler FOld;
  std::mutex FMutex;
  std::vector<std::string> FMessages;
};

std::shared_ptr<TRecordingThread> StartedAndLooping() {
  auto t = StartThread<TRecordingThread>();
  // A handle other than 0 means that the window exists; posts are accepted from then on.
  EXPECT_TRUE(pwtest::waitUntil([&] { return t->Handle() != 0; }));
  return t;
}

TEST(MsgThread, TerminateBeforeRunLeavesRunAtOnce) {
  auto t = std::make_shared<TRecordingThread>();
  // There is no window yet to post to, so the request has to be kept in the object until Run looks
  // for it.
  t->Terminate();
  t->Start();
  EXPECT_EQ(t->WaitFor(10000), plat::WaitResult::Signaled);
  EXPECT_EQ(t->Events(), std::vector<std::string>{"run ended"});
  EXPECT_TRUE(t->Terminated());
}

TEST(MsgThread, TerminateRightAfterStartIsNeverLost) {
  // Terminate races with the making of the window; every round must end.
  for (int i = 0; i < 200; ++i) {
    auto t = StartThread<TRecordingThread>();
    // Depending on the timing, the request comes before or after the window is made, and neither
    // case may lose it.
    t->Terminate();
    ASSERT_EQ(t->WaitFor(10000), plat::WaitResult::Signaled) << "round " << i;
  }
}

TEST(MsgThread, TerminateWakesASleepingLoop) {
  auto t = StartedAndLooping();
  EXPECT_EQ(t->WaitFor(50), plat::WaitResult::Timeout);  // idle, not ending by itself
  t->Terminate();
  EXPECT_EQ(t->WaitFor(10000), plat::WaitResult::Signaled);
}

TEST(MsgThread, MessagesBeforeTheEndRequestAreHandledAndLaterOnesAreNotByRun) {
  auto t = StartedAndLooping();
  t->FPumpAfterRun = true;
  // Everything below queues up while the thread is held in a handler.
  ASSERT_TRUE(t->PostMessage(WM_HOLD));
  ASSERT_EQ(t->FHeld.wait(10000), plat::WaitResult::Signaled);
  ASSERT_TRUE(t->PostMessage(WM_RECORD, 1));
  ASSERT_TRUE(t->PostMessage(WM_RECORD, 2));
  t->Terminate();
  ASSERT_TRUE(t->PostMessage(WM_RECORD, 3));
  t->FRelease.set();
  ASSERT_EQ(t->WaitFor(10000), plat::WaitResult::Signaled);
  // 3 came after the end request: not handled by Run, but by the pump that follows it.
  EXPECT_EQ(t->Events(), (std::vector<std::string>{"record 1", "record 2", "run ended", "record 3"}));
}

TEST(MsgThread, AHandlersExceptionIsReportedAndTheLoopGoesOn) {
  CapturedExceptions captured;
  auto t = StartedAndLooping();
  t->PostMessage(WM_FAIL);
  t->PostMessage(0x7777);  // no message method: ignored
  t->PostMessage(WM_RECORD, 9);
  // Queued behind the three messages, so all of them are dealt with before the loop ends.
  t->Terminate();
  ASSERT_EQ(t->WaitFor(10000), plat::WaitResult::Signaled);
  EXPECT_EQ(captured.Messages(), std::vector<std::string>{"handler failed"});
  EXPECT_EQ(t->Events(), (std::vector<std::string>{"record 9", "run ended"}));
}

TEST(MsgThread, AnEndedThreadRefusesPostsAndIgnoresTerminate) {
  auto t = StartedAndLooping();
  // Kept because Handle returns 0 after the end; the old number is needed to show that posting to
  // the destroyed window fails as well.
  plat::WindowHandle window = t->Handle();
  t->Terminate();
  ASSERT_EQ(t->WaitFor(10000), plat::WaitResult::Signaled);
  EXPECT_EQ(t->Handle(), 0u);
  EXPECT_FALSE(t->PostMessage(WM_RECORD, 1));
  EXPECT_FALSE(plat::post(window, WM_RECORD, 1));
  t->Terminate();  // as a second stop request would: no effect, no failure
  t->Terminate();
  EXPECT_EQ(t->Events(), std::vector<std::string>{"run ended"});
}

TEST(MsgThread, AThreadNobodyHoldsFreesItselfWhenItEnds) {
  std::weak_ptr<TRecordingThread> watch;
  {
    auto t = StartedAndLooping();
    watch = t;
    // The last reference of the test goes while the thread may still be running, so the running
    // thread must keep its own object alive until it ends.
    t->Terminate();
  }
  EXPECT_TRUE(pwtest::waitUntil([&] { return watch.expired(); }));
}

class TFailingThread : public TThread {
 public:
  std::atomic<bool> FCleanedUp{false};

 protected:
  void Execute() override { throw Exception("execute failed"); }
  // Runs on the thread itself even though Execute threw, so cleanup placed here is not skipped.
  void DoTerminate() override { FCleanedUp = true; }
};

TEST(Thread, AnExceptionOfExecuteIsReportedAndTheThreadEnds) {
  CapturedExceptions captured;
  auto t = std::make_shared<TFailingThread>();
  // A thread that was never started gives Failed at once; waiting for it could never succeed.
  EXPECT_EQ(t->WaitFor(0), plat::WaitResult::Failed);
  t->Start();
  // A thread object can be started only once, whether or not its first run is already over.
  EXPECT_THROW(t->Start(), Exception);
  ASSERT_EQ(t->WaitFor(10000), plat::WaitResult::Signaled);
  EXPECT_TRUE(t->Finished());
  EXPECT_TRUE(t->FCleanedUp);
  EXPECT_EQ(captured.Messages(), std::vector<std::string>{"execute failed"});
}

TEST(ApplicationExceptionHandler, ReceivesWhatEscapesAnyWindowOfTheProgram) {
  CapturedExceptions captured;
  plat::MessageLoop& loop = plat::MessageLoop::current();
  // This window belongs to the loop of the test's own thread, so the handler covers more than
  // TMsgThread objects.
  plat::WindowHandle w = loop.createWindow([](const plat::Message&) { throw std::runtime_error("socket window failed"); });
  plat::post(w, 0x857);
  // The exception must not leave this call; it goes to the application handler instead.
  loop.processPending(0);
  plat::destroyWindow(w);
  EXPECT_EQ(captured.Messages(), std::vector<std::string>{"socket window failed"});
}

}  // namespace
