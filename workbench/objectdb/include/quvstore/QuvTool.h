// Tools: every long job of the workbench runs as a tool on a thread of its own, at low priority,
// reporting what it does to a listener. A tool can also run inline inside another tool, on its
// parent's thread, sharing its parent's listener and abort state. Tools run child processes
// through CreateProcessAndWaitForCompletion.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "plat/gui/app.h"
#include "quvstore/QuvWin32.h"
#include "quvutil/QuvError.h"

class CQuvObjectDatabase;
class CQuvTool;

// Hears a tool. Every callback arrives on the thread that runs the job (an inline tool's parent's
// thread), never on the thread that created the tool.
class CQuvToolListener {
 public:
  CQuvToolListener() = default;
  CQuvToolListener(const CQuvToolListener&) {}
  CQuvToolListener& operator=(const CQuvToolListener&) { return *this; }
  virtual ~CQuvToolListener() = default;

  // tool is the reporting tool itself, inline or not.
  virtual void OnToolMessage(CQuvTool* tool, const CString& text) = 0;
  // A piece of a child process's output as read: it may end inside a line or hold several lines
  // with their own line ends. A listener that shows lines continues a piece that ended inside a
  // line with the next one; by default it hears the piece as a message.
  virtual void OnToolOutput(CQuvTool* tool, const CString& chunk) { OnToolMessage(tool, chunk); }
  // tool is the reporting tool's parent when it has one, else the reporting tool.
  virtual void OnToolPercentComplete(CQuvTool* tool, unsigned percent) = 0;
  virtual void OnToolPercentComplete(CQuvTool* tool, const CString& text, unsigned percent) = 0;
  virtual void OnInlineToolStart(CQuvTool* inlineTool) = 0;
  virtual void OnInlineToolCompletion(CQuvTool* inlineTool) = 0;
  // Once per tool thread, on that thread, after the job returned.
  virtual void OnToolCompletion(CQuvTool* tool) = 0;
};

class CQuvTool {
 public:
  CQuvTool();
  CQuvTool(const CQuvTool&) = delete;
  CQuvTool& operator=(const CQuvTool&) = delete;
  // Waits for the tool's thread to end (a thread that was never started ends without running the
  // job). A derived tool whose job may still be running calls Join in its own destructor, or its
  // creator does before deleting it.
  virtual ~CQuvTool();

  // Keeps the listener and creates the tool's thread, suspended until Start.
  CQuvError Create(DWORD& threadId, CQuvToolListener* listener);
  // An inline tool of parent: no thread; the parent's listener, abort state and database.
  CQuvError Create(CQuvTool* parent);
  // Keeps the listener only; no thread.
  CQuvError Create(CQuvToolListener* listener);

  // Lets the thread run the job, at the lowest priority.
  virtual CQuvError Start();
  // Asks the job to stop; it sees the request at its next Aborted poll, and a dialog the job is
  // waiting on is rejected.
  void Abort();
  // Waits until the tool's thread has ended; see the destructor for a thread never started.
  void Join();

  // The database the tool's job works on, handed to it before it runs: an import fills that one.
  void UseDatabase(CQuvObjectDatabase* database) { m_database = database; }
  // The one handed to the tool, else its parent's (an inline tool works on its chain's), else the
  // process database, for a tool handed none.
  CQuvObjectDatabase* Database() const;

  // Null when the tool has no thread.
  HANDLE GetThreadHandle();
  CQuvError GetThreadExitError();

  virtual CString GetClassNameA() = 0;
  virtual CString GetToolName() = 0;

 protected:
  // The job; the base answers QUV_FAILURE.
  virtual CQuvError DoToolAction();
  // Run on the tool's thread: the job, then the completion report.
  virtual BOOL InitInstance();
  virtual int ExitInstance();

  // For an inline tool its parent's answer. Asked before every token a parser reads.
  bool Aborted() const {
    const CQuvTool* tool = this;
    while (tool->m_parent) tool = tool->m_parent;
    return tool->m_abort.load();
  }
  void ReportMessage(const CString& text);
  // Whether the reports below reach anyone, so that none need be made for nothing.
  bool ReportsAreHeard() const { return m_listener != nullptr; }
  // A piece of a child process's output, to OnToolOutput.
  void ReportOutput(const CString& chunk);
  void ReportPercentComplete(unsigned percent);
  void ReportPercentComplete(const CString& text, unsigned percent);
  void ReportInlineToolStart(CQuvTool* inlineTool);
  void ReportInlineToolCompletion(CQuvTool* inlineTool);

  // Runs one command line as a child process with its standard streams on pipes, relaying its
  // output as messages, answering "Y" to its prompts and ending it (its whole process group) when
  // the tool is aborted. Success also for a non-zero exit code; QUV_ABORTED "User abort." after an
  // abort.
  CQuvError CreateProcessAndWaitForCompletion(const CString& commandLine, DWORD creationFlags, DWORD& exitCode,
                                              bool relayStandardOutput, bool relayStandardError);
  // The runner's poll period (200 ms); tests shorten it.
  void SetChildPollInterval(std::chrono::milliseconds interval) { m_childPollInterval = interval; }

 private:
  struct Thread;
  void RunThread();
  CQuvTool* PercentTarget() { return m_parent ? m_parent : this; }

  CQuvTool* m_parent = nullptr;
  CQuvToolListener* m_listener = nullptr;
  CQuvObjectDatabase* m_database = nullptr;
  std::atomic<bool> m_abort{false};
  // In force on the tool's thread, so that an abort also ends the wait for the user.
  plat::gui::UiAbort m_uiAbort;
  CString m_lastReportedText;
  unsigned m_lastReportedPercent = 0;
  std::mutex m_exitErrorMutex;
  CQuvError m_exitError;
  std::chrono::milliseconds m_childPollInterval{200};
  std::unique_ptr<Thread> m_thread;
};
