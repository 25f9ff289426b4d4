// Tools: their thread, inline tools, progress throttling and abort.
#include <atomic>

#include "QuvDatabaseInternal.h"
#include "pwtest/support.h"
#include "tool_fixture.h"

namespace {

using Texts = std::vector<std::string>;

// The tool's thread reports its message and completion to the listener, while the job's returned
// error is read from the tool itself once the thread has ended.
TEST(QuvTool, RunsItsJobOnItsOwnThread) {
  RecordingToolListener listener;
  FunctionTool tool([](FunctionTool& self) {
    self.ReportMessage("working");
    return CQuvError(QUV_ABORTED, "stopped");
  });
  DWORD threadId = 0;
  // Create with a thread id makes the thread but leaves it waiting; the job runs only after Start
  // lets it go.
  ASSERT_FALSE(tool.Create(threadId, &listener).IsError());
  EXPECT_NE(threadId, 0u);
  EXPECT_NE(tool.GetThreadHandle(), nullptr);
  // Nothing runs before Start.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(tool.ran);
  ASSERT_FALSE(tool.Start().IsError());
  ASSERT_TRUE(listener.WaitForCompletion());
  // The completion is reported on the tool's own thread, which is therefore still running when the
  // wait above returns. Join lets it end before its exit error and the plain field jobThread are
  // read.
  tool.Join();
  EXPECT_EQ(listener.Texts(), (Texts{"message working", "completion"}));
  EXPECT_NE(tool.jobThread, std::this_thread::get_id());
  EXPECT_EQ(listener.CompletionThread(), tool.jobThread);
  CQuvError exit = tool.GetThreadExitError();
  EXPECT_EQ(exit.GetErrorCode(), QUV_ABORTED);
  EXPECT_EQ(static_cast<CString>(exit), "stopped");
  // A second Start only sets the priority again.
  EXPECT_FALSE(tool.Start().IsError());
}

// An empty function makes FunctionTool fall back to the job of CQuvTool, which ends with
// QUV_FAILURE.
TEST(QuvTool, BaseJobFailsAndNoListenerHearsNothing) {
  FunctionTool tool;
  DWORD threadId = 0;
  ASSERT_FALSE(tool.Create(threadId, nullptr).IsError());
  ASSERT_FALSE(tool.Start().IsError());
  // Without a listener there is no completion to wait for, so Join alone orders the thread's write
  // of ran before the read below.
  tool.Join();
  EXPECT_TRUE(tool.ran);
  EXPECT_EQ(tool.GetThreadExitError().GetErrorCode(), QUV_FAILURE);
}

TEST(QuvTool, DeletingANeverStartedToolRunsNoJob) {
  // A local flag rather than the tool's own ran, because it is read after the tool is gone.
  std::atomic<bool> ran{false};
  auto tool = std::make_unique<FunctionTool>([&](FunctionTool&) {
    ran = true;
    return CQuvError();
  });
  DWORD threadId = 0;
  ASSERT_FALSE(tool->Create(threadId, nullptr).IsError());
  tool.reset();  // returns: the thread waiting at its gate ends
  EXPECT_FALSE(ran.load());
}

TEST(QuvTool, DeletedFromItsOwnCompletionReport) {
  // The listener outlives the thread, which is detached when the tool goes on it.
  struct Deleter : RecordingToolListener {
    std::atomic<bool> deleted{false};
    void OnToolCompletion(CQuvTool* tool) override {
      // This runs on the tool's own thread, so the Join in the destructor must not wait for that
      // thread. The flag is set after the delete and so also shows that the destructor returned.
      delete tool;
      deleted = true;
    }
  };
  static Deleter listener;
  auto* tool = new FunctionTool([](FunctionTool&) { return CQuvError(); });
  DWORD threadId = 0;
  ASSERT_FALSE(tool->Create(threadId, &listener).IsError());
  ASSERT_FALSE(tool->Start().IsError());
  // The tool may already be gone here, so the test polls the listener's flag instead of calling
  // Join on it.
  EXPECT_TRUE(pwtest::waitUntil([] { return listener.deleted.load(); }));
}

TEST(QuvTool, ToolsWithoutAThread) {
  RecordingToolListener listener;
  FunctionTool listenerOnly;
  ASSERT_FALSE(listenerOnly.Create(&listener).IsError());
  EXPECT_EQ(listenerOnly.GetThreadHandle(), nullptr);
  CQuvError error = listenerOnly.Start();
  EXPECT_EQ(error.GetErrorCode(), QUV_SYSTEM_ERROR);
  EXPECT_EQ(static_cast<CString>(error), "Failed to resume tool thread. The error was: The handle is not valid.");
  FunctionTool inlineTool;
  ASSERT_FALSE(inlineTool.Create(&listenerOnly).IsError());
  EXPECT_EQ(inlineTool.GetThreadHandle(), nullptr);
  EXPECT_EQ(inlineTool.Start().GetErrorCode(), QUV_SYSTEM_ERROR);
  // The message climbs from the inline tool through its parent to the parent's listener and still
  // names the inline tool.
  inlineTool.ReportMessage("from inline");
  EXPECT_EQ(listener.Events().back().tool, &inlineTool);
}

TEST(QuvTool, InlineToolsShareAbortListenerAndReportPercentagesForTheirParent) {
  RecordingToolListener listener;
  FunctionTool outer;
  ASSERT_FALSE(outer.Create(&listener).IsError());
  FunctionTool middle, inner;
  ASSERT_FALSE(middle.Create(&outer).IsError());
  ASSERT_FALSE(inner.Create(&middle).IsError());
  outer.ReportInlineToolStart(&middle);
  inner.ReportMessage("deep");
  inner.ReportPercentComplete(50);
  middle.ReportPercentComplete("step", 10);
  outer.ReportInlineToolCompletion(&middle);
  auto events = listener.Events();
  // Asserted, not just expected, because the lines below index the events up to 4.
  ASSERT_EQ(events.size(), 5u);
  EXPECT_EQ(events[0].tool, &middle);
  EXPECT_EQ(events[1].tool, &inner);   // a message names the reporting tool
  EXPECT_EQ(events[2].tool, &middle);  // a percentage its direct parent
  EXPECT_EQ(events[3].tool, &outer);
  EXPECT_EQ(events[4].what, "inline completion");

  EXPECT_FALSE(inner.Aborted());
  inner.Abort();  // its own flag, which it never reads
  EXPECT_FALSE(inner.Aborted());
  // Aborted follows the parents up to the outermost tool, so this one flag stops both levels below
  // it.
  outer.Abort();
  EXPECT_TRUE(inner.Aborted());
  EXPECT_TRUE(middle.Aborted());
}

TEST(QuvTool, AnInlineToolRunsOnItsParentsThread) {
  RecordingToolListener listener;
  std::thread::id innerThread;
  FunctionTool* innerSeen = nullptr;
  FunctionTool outer([&](FunctionTool& self) {
    // The inner tool lives only as long as the job. After that innerSeen may be compared as an
    // address but not dereferenced.
    FunctionTool inner;
    inner.Create(&self);
    innerSeen = &inner;
    self.ReportInlineToolStart(&inner);
    innerThread = std::this_thread::get_id();
    inner.ReportMessage("inner at work");
    inner.ReportPercentComplete(100);
    self.ReportInlineToolCompletion(&inner);
    return CQuvError();
  });
  DWORD threadId = 0;
  ASSERT_FALSE(outer.Create(threadId, &listener).IsError());
  ASSERT_FALSE(outer.Start().IsError());
  ASSERT_TRUE(listener.WaitForCompletion());
  outer.Join();
  EXPECT_EQ(innerThread, outer.jobThread);
  EXPECT_EQ(listener.Texts(),
            (Texts{"inline start", "message inner at work", "percent 100", "inline completion", "completion"}));
  auto events = listener.Events();
  EXPECT_EQ(events[1].tool, innerSeen);
  EXPECT_EQ(events[2].tool, &outer);
  EXPECT_FALSE(outer.GetThreadExitError().IsError());
}

// A percentage is heard when it is at least five above the stored one, below it, or a hundred not
// yet stored. A repeat of the stored value is silent.
TEST(QuvTool, PercentThrottle) {
  struct Case {
    const char* what;
    std::vector<unsigned> reports;
    Texts heard;
  } cases[] = {
      {"small rises wait for five", {0, 3, 5, 7, 9, 10}, {"percent 5", "percent 10"}},
      {"a hundred always", {98, 100, 100}, {"percent 98", "percent 100"}},
      {"a fall is stored", {10, 60, 40, 42, 45}, {"percent 10", "percent 60", "percent 40", "percent 45"}},
      {"back to zero", {20, 0, 0, 2}, {"percent 20", "percent 0"}},
  };
  // In the third case 40 is a fall from 60 and becomes the stored value, so 42, only 2 above, is
  // silent and 45 is heard. In the first, 0 and 3 are silent because a new tool starts from zero.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingToolListener listener;
    // The stored percentage belongs to the tool, so each case needs a new one.
    FunctionTool tool;
    tool.Create(&listener);
    for (unsigned p : c.reports) tool.ReportPercentComplete(p);
    EXPECT_EQ(listener.Texts(), c.heard);
  }
}

TEST(QuvTool, PercentWithTextThrottle) {
  RecordingToolListener listener;
  FunctionTool tool;
  tool.Create(&listener);
  tool.ReportPercentComplete("", 3);  // the stored text starts empty: the numeric rules apply
  // A changed text is heard whatever the percentage, as with T2 at 9 further down.
  tool.ReportPercentComplete("T1", 10);
  tool.ReportPercentComplete("T1", 12);
  tool.ReportPercentComplete("T1", 8);
  // Heard although it is only 1 above 8: with a text a fall is reported but not stored, so 9 is
  // still compared with 10 and counts as another fall.
  tool.ReportPercentComplete("T1", 9);
  tool.ReportPercentComplete("T1", 15);
  tool.ReportPercentComplete("T2", 9);
  tool.ReportPercentComplete("T2", 100);
  tool.ReportPercentComplete(50);  // the forms share the stored percentage
  EXPECT_EQ(listener.Texts(), (Texts{"percent T1 10", "percent T1 8", "percent T1 9", "percent T1 15", "percent T2 9",
                                     "percent T2 100", "percent 50"}));
  FunctionTool silent;
  silent.ReportPercentComplete("x", 50);  // no listener
}

TEST(QuvTool, AbortIsSeenByTheRunningJob) {
  RecordingToolListener listener;
  // Declared before the tool so that it outlives it: the job holds a reference to it, and the
  // tool's destructor joins the thread.
  std::atomic<bool> started{false};
  FunctionTool tool([&](FunctionTool& self) {
    started = true;
    while (!self.Aborted()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return CQuvError(QUV_ABORTED, "User abort.");
  });
  DWORD threadId = 0;
  ASSERT_FALSE(tool.Create(threadId, &listener).IsError());
  ASSERT_FALSE(tool.Start().IsError());
  // Waiting for the job to begin makes sure that the abort meets a running job and not one that
  // has yet to start.
  ASSERT_TRUE(pwtest::waitUntil([&] { return started.load(); }));
  // Abort does not end the thread by itself. The job sees the flag at its next poll and returns,
  // and the exit error is the one it chose.
  tool.Abort();
  ASSERT_TRUE(listener.WaitForCompletion());
  tool.Join();
  EXPECT_EQ(tool.GetThreadExitError().GetErrorCode(), QUV_ABORTED);
}

}  // namespace
