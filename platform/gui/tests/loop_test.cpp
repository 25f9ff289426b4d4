// Qt's loop driving the GUI thread's message loop, nested waits, and calls from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "plat/gui/app.h"
#include "plat/gui/prompts.h"
#include "plat/gui/testing.h"
#include "plat/gui/win.h"
#include "plat/msg.h"

namespace {

using namespace plat::gui;
using namespace std::chrono_literals;

constexpr std::uint32_t kMsgA = 0x8001, kMsgB = 0x8002;

// Runs Qt's own loop (which serves the message loop only through its descriptor) until quit is
// called or the time is up; false on time-out.
bool runQtLoop(QEventLoop& loop, std::chrono::milliseconds limit = 10s) {
  bool timedOut = false;
  QTimer::singleShot(limit, &loop, [&] {
    timedOut = true;
    loop.quit();
  });
  loop.exec();
  return !timedOut;
}

TEST(UiLoop, PostedMessagesAndTimersOfAGuiThreadWindowArriveWhileQtRuns) {
  testkit::ensureApp();
  QEventLoop loop;
  int ticks = 0;
  std::vector<std::uintptr_t> posted;
  plat::WindowHandle window = plat::MessageLoop::current().createWindow([&](const plat::Message& m) {
    EXPECT_TRUE(isUiThread());
    if (m.message == plat::kTimerMessage) ++ticks;
    if (m.message == kMsgA) posted.push_back(m.wParam);
    if (ticks >= 3 && posted.size() == 2) loop.quit();
  });
  ASSERT_TRUE(plat::setTimer(window, 7, 5));
  std::thread poster([&] {
    plat::post(window, kMsgA, 1);
    plat::post(window, kMsgA, 2);
  });
  EXPECT_TRUE(runQtLoop(loop));
  poster.join();
  EXPECT_EQ(posted, (std::vector<std::uintptr_t>{1, 2}));
  plat::destroyWindow(window);
}

TEST(UiLoop, ANestedWaitInAHandlerServesBothLoops) {
  testkit::ensureApp();
  QEventLoop loop;
  std::atomic<bool> inA{false};
  bool gotB = false, qtTimerFired = false, waitEnded = false;
  plat::WindowHandle window = plat::MessageLoop::current().createWindow([&](const plat::Message& m) {
    if (m.message == kMsgA) {
      inA = true;
      QTimer::singleShot(1, [&] { qtTimerFired = true; });
      // B can only come through a nested pass of the message loop, the Qt timer only through
      // Qt's events: the wait must serve both.
      waitEnded = waitPumping([&] { return gotB && qtTimerFired; }, 10s);
      loop.quit();
    }
    if (m.message == kMsgB) gotB = true;
  });
  std::thread poster([&] {
    plat::post(window, kMsgA);
    while (!inA) std::this_thread::sleep_for(1ms);
    plat::post(window, kMsgB);
  });
  EXPECT_TRUE(runQtLoop(loop));
  poster.join();
  EXPECT_TRUE(waitEnded);
  EXPECT_TRUE(gotB);
  plat::destroyWindow(window);
}

TEST(UiLoop, AModalDialogOpenedByAHandlerStillServesTheMessageLoop) {
  testkit::ensureApp();
  QDialog dialog;
  std::atomic<bool> shown{false};
  int result = -1;
  plat::WindowHandle window = plat::MessageLoop::current().createWindow([&](const plat::Message& m) {
    if (m.message == kMsgA) {
      QTimer::singleShot(0, [&] { shown = true; });
      result = execModal(dialog, QDialog::Rejected);
    }
    // The second message is handled while the first handler still sits in the dialog's loop.
    if (m.message == kMsgB) dialog.accept();
  });
  std::thread poster([&] {
    plat::post(window, kMsgA);
    while (!shown) std::this_thread::sleep_for(1ms);
    plat::post(window, kMsgB);
  });
  EXPECT_TRUE(testkit::pumpUntil([&] { return result != -1; }));
  poster.join();
  EXPECT_EQ(result, QDialog::Accepted);
  plat::destroyWindow(window);
}

// A program that decides to end before its loop runs (a form that cannot load its settings) may
// still have a box to show; the box must stay until it is answered.
TEST(UiLoop, AQuitOutsideTheLoopDoesNotEndTheNextModalDialog) {
  testkit::ensureApp();
  Application::instance()->quit(3);
  QDialog dialog;
  bool answered = false;
  QTimer::singleShot(0, &dialog, [&] {
    answered = dialog.isVisible();
    dialog.accept();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(answered);
}

TEST(UiCalls, WorkFromOtherThreadsRunsOnTheGuiThreadAndWaitsWhenAsked) {
  testkit::ensureApp();
  std::atomic<int> queuedRanOnUi{0};
  int waitedValue = 0;
  bool waitedRan = false;
  std::atomic<bool> workerDone{false};
  std::thread worker([&] {
    EXPECT_FALSE(isUiThread());
    runOnUiThread([&] { queuedRanOnUi = isUiThread() ? 1 : 2; });
    waitedRan = runOnUiThreadAndWait([&] { waitedValue = isUiThread() ? 42 : -1; });
    // What the GUI thread wrote is there when the wait returns.
    EXPECT_EQ(waitedValue, 42);
    workerDone = true;
  });
  EXPECT_TRUE(testkit::pumpUntil([&] { return workerDone.load(); }));
  worker.join();
  EXPECT_TRUE(waitedRan);
  EXPECT_EQ(queuedRanOnUi, 1);

  // On the GUI thread itself the call runs at once, inside the caller.
  int inline_ = 0;
  EXPECT_TRUE(runOnUiThreadAndWait([&] { inline_ = 1; }));
  EXPECT_EQ(inline_, 1);
}

TEST(UiCalls, WorkThatThrowsIsLoggedWithItsPlaceAndFailsToItsCallerOnEveryThread) {
  testkit::ensureApp();
  const auto boom = [] { throw std::runtime_error("no such object"); };
  const std::string logged = "unhandled exception in a property sheet: no such object";

  // Posted from another thread: the waiter is told, and the GUI thread goes on.
  std::atomic<bool> workerDone{false};
  UiCall fromWorker = UiCall::Ran;
  bool workerAnswered = true;
  testing::internal::CaptureStderr();
  std::thread worker([&] {
    fromWorker = callOnUiThread(boom, "a property sheet");
    workerAnswered = runOnUiThreadAndWait(boom);
    workerDone = true;
  });
  EXPECT_TRUE(testkit::pumpUntil([&] { return workerDone.load(); }));
  worker.join();
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(fromWorker, UiCall::Failed);
  EXPECT_FALSE(workerAnswered);
  EXPECT_NE(err.find(logged), std::string::npos) << err;
  EXPECT_NE(err.find("unhandled exception in work run on the GUI thread: no such object"), std::string::npos) << err;

  // On the GUI thread itself the same: the exception stops at the call instead of passing.
  testing::internal::CaptureStderr();
  UiCall inline_ = UiCall::Ran;
  EXPECT_NO_THROW(inline_ = callOnUiThread(boom, "a property sheet"));
  err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(inline_, UiCall::Failed);
  EXPECT_NE(err.find(logged), std::string::npos) << err;

  // Queued work nobody waits for is logged too.
  std::atomic<bool> afterRan{false};
  testing::internal::CaptureStderr();
  std::thread poster([&] {
    runOnUiThread([] { throw 7; });
    runOnUiThread([&] { afterRan = true; });
  });
  poster.join();
  EXPECT_TRUE(testkit::pumpUntil([&] { return afterRan.load(); }));
  err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("unhandled exception in work queued for the GUI thread\n"), std::string::npos) << err;
}

TEST(UiCalls, AToolThreadAsksWhileTheGuiStaysLiveAndAnAbortRejectsTheQuestion) {
  testkit::ensureApp();
  // First question: the user answers Yes.
  // Second question: the tool is aborted while the box is up; the box goes away as cancelled and
  // the tool's later UI calls do not run at all.
  UiAbort abort;
  std::atomic<int> first{-1}, second{-1};
  std::atomic<bool> laterRan{false}, laterAnswered{true}, done{false};
  int guiTicks = 0;
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] { ++guiTicks; });
  ticker.start(1);

  int ticksWhenAsked = -1;
  testkit::whenModal([&](QWidget& box) {
    ticksWhenAsked = guiTicks;
    QTimer::singleShot(20, &box, [&box] { testkit::click(box, "id6"); });
  });
  testkit::whenModal([&](QWidget&) { abort.abort(); });

  std::thread tool([&] {
    UiAbortScope scope(abort);
    first = prompts().messageBox({nullptr, "Go on?", "Tool", win::MB_YESNO | win::MB_ICONQUESTION});
    second = prompts().messageBox({nullptr, "Really go on?", "Tool", win::MB_YESNO | win::MB_ICONQUESTION});
    laterAnswered = runOnUiThreadAndWait([&] { laterRan = true; });
    done = true;
  });
  EXPECT_TRUE(testkit::pumpUntil([&] { return done.load(); }));
  tool.join();
  EXPECT_EQ(first, win::IDYES);
  EXPECT_EQ(second, win::IDCANCEL);
  EXPECT_FALSE(laterAnswered);
  EXPECT_FALSE(laterRan);
  EXPECT_TRUE(testkit::modalActionsDone());
  // The GUI thread kept serving its own timer while the tool waited for the answer.
  EXPECT_GE(ticksWhenAsked, 0);
  EXPECT_GT(guiTicks, ticksWhenAsked);
}

TEST(UiCalls, AnAbortBeforeTheCallRunsReleasesTheWaiter) {
  testkit::ensureApp();
  UiAbort abort;
  std::atomic<bool> ran{false}, answered{true}, done{false};
  // The GUI thread is busy (not serving events) while the tool queues its call and the abort comes.
  std::thread tool([&] {
    UiAbortScope scope(abort);
    answered = runOnUiThreadAndWait([&] { ran = true; });
    done = true;
  });
  std::this_thread::sleep_for(20ms);
  abort.abort();
  while (!done) std::this_thread::sleep_for(1ms);
  tool.join();
  EXPECT_FALSE(answered);
  // The queued call stays dropped when the GUI thread gets round to it.
  QApplication::processEvents();
  EXPECT_FALSE(ran);
}

// Makes an Application of its own, has a thread wait for it, and destroys it without serving the
// call: the waiter must come back with false instead of waiting for ever.
[[noreturn]] void waitForAGuiThatGoesAway() {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  std::atomic<bool> answered{true};
  std::thread tool;
  {
    Application app(argc, argv);
    tool = std::thread([&] { answered = runOnUiThreadAndWait([] {}); });
    std::this_thread::sleep_for(50ms);
  }
  tool.join();
  std::exit(answered ? 1 : 0);
}

TEST(UiCallsDeathTest, WaitersAreReleasedWhenTheGuiGoesAway) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(waitForAGuiThatGoesAway(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
