// The application's side of the tools: the registry of running tools with the operations that
// start, find and abort them, the reaction to a tool's end (its output line, the ETK load flags,
// the warning box, the pending exit), the tools' reports on their way to the main window, and the
// output view that shows them.
//
// Threads: the registry is read and written on the user-interface thread only. The report
// callbacks (On...) come on tool threads; they only copy and post to the main window, and the one
// datum they write at once is the minimum load's flag.
#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "quvstore/QuvTool.h"

class CZarvApp;

class CZarvToolRunner {
 public:
  // The application is the listener of every tool started here and owns the main window.
  explicit CZarvToolRunner(CZarvApp& app);
  ~CZarvToolRunner();
  CZarvToolRunner(const CZarvToolRunner&) = delete;
  CZarvToolRunner& operator=(const CZarvToolRunner&) = delete;

  // ---- the registry (user-interface thread)

  // Registers and starts the tool; on failure the tool comes back in tool for the caller.
  CQuvError StartTool(std::unique_ptr<CQuvTool>& tool);
  // StartTool for a tool just made (null when it could not be): a tool that was not made is
  // shown as out of memory and answers a failure without a message; one that did not start
  // answers the start's failure under "Failed to run tool".
  CQuvError StartMadeTool(std::unique_ptr<CQuvTool> tool);
  // StartMadeTool with its failure shown; whether the tool runs.
  bool StartMadeToolShowingFailure(std::unique_ptr<CQuvTool> tool);
  void AbortTool(CQuvTool* tool);
  void AbortAllTools();
  // Tells every tool to stop and waits for its thread (the application is going away).
  void AbortAndJoinAllTools();
  CQuvTool* FindRunningTool(const CString& className) const;
  CQuvTool* FindRunningLoadWorkspace() const;
  CQuvTool* FindRunningLoadProject() const;
  CQuvTool* FindRunningLoad() const;
  CQuvTool* FindRunningFullEtkImport() const;
  CQuvTool* FindRunningEtkImport() const;
  CQuvTool* FindRunningBuildOrClean() const;
  CQuvTool* FindRunningBuild() const;
  CQuvTool* FindRunningClean() const;
  CQuvTool* FindRunningDependencyCheck() const;
  std::size_t RunningToolCount() const { return m_runningTools.size(); }
  // The finish message of a tool: reports, removes and deletes it (after its thread has ended).
  void OnToolFinished(CQuvTool* tool);

  // ---- the exit

  // One question for each kind of tool that runs; each yes aborts that kind, then every tool is
  // told to stop. False when the user said no to a question (nothing more was aborted).
  bool AbortToolsForExit();
  // Says in the output and the status bar which tools the exit waits for.
  void ReportExitWaits();

  // ---- the ETK load (any thread)

  bool IsMinimumEtkLoadComplete() const { return m_bMinimumEtkLoadComplete; }
  bool IsFullEtkLoadComplete() const { return m_bFullEtkLoadComplete; }

  // ---- the output view

  // Any thread. The text is whole lines.
  void PostOutputText(const CString& text);
  void ClearOutputView();
  void MoveOutputCaretToEnd();

  // ---- the tools' reports (any thread)

  void OnToolOutput(CQuvTool* tool, const CString& chunk);
  void OnToolPercentComplete(CQuvTool* tool, unsigned percent);
  void OnToolPercentComplete(CQuvTool* tool, const CString& text, unsigned percent);
  void OnInlineToolStart(CQuvTool* inlineTool);
  void OnInlineToolCompletion(CQuvTool* inlineTool);
  void OnToolCompletion(CQuvTool* tool);

 private:
  // Writes the text at once on a line of its own (user-interface thread).
  void AppendOutputLine(const CString& text);

  CZarvApp& m_app;
  // Started and not yet handled as finished, in the order they were started.
  std::vector<std::unique_ptr<CQuvTool>> m_runningTools;
  // The tool whose last piece of child output ended inside a line (user-interface thread): its
  // next piece continues that line, any other text starts on a line of its own. Only compared.
  const CQuvTool* m_openOutputLine = nullptr;
  // Atomics because tool threads set one.
  std::atomic<bool> m_bMinimumEtkLoadComplete{false};
  std::atomic<bool> m_bFullEtkLoadComplete{false};
};
