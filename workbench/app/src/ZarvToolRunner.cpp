// The application's side of the tools: the registry of running tools, the reports of the tools
// (copied and posted to the main window), the end of a tool, and the output view.
#include "zarv10/ZarvToolRunner.h"

#include <algorithm>

#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvActionsInternal.h"
#include "zarv10/ZarvApp.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::app;

namespace {

// Keeps the running tools in one list and brings what they report to the main window. StartTool
// puts a tool into the list; OnToolFinished takes it out again, and AbortAndJoinAllTools empties
// the list in one go. Reports are copied into closures and posted, so the output view, the panes
// and the progress change in queue order. The output functions share m_openOutputLine, the tool
// whose last text ended inside a line. At an exit AbortToolsForExit only asks the tools to stop;
// the close is posted once OnToolFinished has removed the last one.
CString Line(UINT id, const CString& name) { return QuvFormat(ZarvLoadAppString(id).c_str(), name.c_str()); }

CString ErrorLine(const CString& name, const CQuvError& error) {
  return QuvFormat(ZarvLoadAppString(kReportedFollowingError).c_str(), name.c_str(), error.GetErrorMsg());
}

}  // namespace

CZarvToolRunner::CZarvToolRunner(CZarvApp& app) : m_app(app) {}

CZarvToolRunner::~CZarvToolRunner() = default;

// ---- the registry

CQuvError CZarvToolRunner::StartTool(std::unique_ptr<CQuvTool>& tool) {
  // The caller's pointer tells who owns the tool afterwards: it is empty after a success, since
  // the registry took the object, and holds the tool again after any failure.
  if (!tool) return CQuvError(QUV_FAILURE, ZarvAppText(kOutOfMemory).c_str());
  MoveOutputCaretToEnd();
  DWORD threadId = 0;
  CQuvError error = tool->Create(threadId, &m_app);
  if (error.IsError()) return error;
  CQuvTool* started = tool.get();
  // Registered before it starts, so that an end reported right away is found in the registry. The
  // raw pointer kept above stays good, since the move changes the owner and not the object.
  m_runningTools.push_back(std::move(tool));
  error = started->Start();
  if (error.IsError()) {
    // The tool just added is still the last one, so taking back() undoes exactly this registration
    // and hands the object back to the caller.
    tool = std::move(m_runningTools.back());
    m_runningTools.pop_back();
    return error;
  }
  // Said once the tool runs. Written at once rather than posted: what the tool reports reaches
  // this thread through the main window's queue, so it can only come after this line.
  AppendOutputLine(Line(kStarted, started->GetToolName()) + "\n");
  return {};
}

// Takes the tool over for good: one that fails to start is destroyed here. A null tool is reported
// in a box at once and gives an error without text, by which StartMadeToolShowingFailure knows not
// to show a second box.
CQuvError CZarvToolRunner::StartMadeTool(std::unique_ptr<CQuvTool> tool) {
  if (!tool) {
    zarvactions::ShowStop(ZarvAppText(kOutOfMemory));
    return CQuvError(QUV_FAILURE);
  }
  CQuvError error = StartTool(tool);
  if (error.IsError()) {
    tool.reset();
    return QuvChainError(error, ZarvLoadAppString(kFailedToRunTool));
  }
  return {};
}

bool CZarvToolRunner::StartMadeToolShowingFailure(std::unique_ptr<CQuvTool> tool) {
  const CQuvError error = StartMadeTool(std::move(tool));
  if (error.IsError() && error.HasErrorMsg()) zarvactions::ShowStop(error.GetErrorMsg());
  return !error.IsError();
}

void CZarvToolRunner::AbortTool(CQuvTool* tool) {
  if (!tool) return;
  // The pointer is compared with the registry before it is used, so a tool that has already
  // finished and been destroyed is passed over without being touched.
  for (auto& running : m_runningTools)
    if (running.get() == tool) tool->Abort();
}

void CZarvToolRunner::AbortAllTools() {
  for (auto& running : m_runningTools) running->Abort();
}

void CZarvToolRunner::AbortAndJoinAllTools() {
  // All tools are told to stop before the first is waited for, so they wind down side by side:
  // three tools that need two seconds each take about two seconds, not six. Completions still in
  // the queue then find no entry in OnToolFinished and do nothing.
  for (auto& tool : m_runningTools) tool->Abort();
  for (auto& tool : m_runningTools) tool->Join();
  m_runningTools.clear();
}

// Gives the first match in the order of starting, or null when no tool of that class runs. The
// pointer is borrowed: it is good only until OnToolFinished or AbortAndJoinAllTools removes the
// tool.
CQuvTool* CZarvToolRunner::FindRunningTool(const CString& className) const {
  for (const auto& running : m_runningTools)
    if (running->GetClassNameA() == className) return running.get();
  return nullptr;
}

CQuvTool* CZarvToolRunner::FindRunningLoadWorkspace() const { return FindRunningTool(g_cCZarvLoadWorkspace); }
CQuvTool* CZarvToolRunner::FindRunningLoadProject() const { return FindRunningTool(g_cCZarvLoadProject); }
CQuvTool* CZarvToolRunner::FindRunningLoad() const {
  CQuvTool* tool = FindRunningLoadWorkspace();
  return tool ? tool : FindRunningLoadProject();
}
CQuvTool* CZarvToolRunner::FindRunningFullEtkImport() const { return FindRunningTool(g_cCZarvEtkImport); }
CQuvTool* CZarvToolRunner::FindRunningEtkImport() const {
  CQuvTool* tool = FindRunningFullEtkImport();
  return tool ? tool : FindRunningTool(g_cCZarvCesysgenMakefileImport);
}
CQuvTool* CZarvToolRunner::FindRunningBuild() const { return FindRunningTool(g_cCZarvBuildProject); }
CQuvTool* CZarvToolRunner::FindRunningClean() const { return FindRunningTool(g_cCZarvBuildCleanProject); }
CQuvTool* CZarvToolRunner::FindRunningBuildOrClean() const {
  CQuvTool* tool = FindRunningBuild();
  return tool ? tool : FindRunningClean();
}
CQuvTool* CZarvToolRunner::FindRunningDependencyCheck() const {
  return FindRunningTool(g_cCZarvCheckProjectDependencies);
}

void CZarvToolRunner::OnToolFinished(CQuvTool* tool) {
  if (!tool) return;
  // The address is looked up before anything is read through it, because the object may be gone
  // already when this posted call runs.
  auto found = std::find_if(m_runningTools.begin(), m_runningTools.end(),
                            [tool](const std::unique_ptr<CQuvTool>& running) { return running.get() == tool; });
  if (found == m_runningTools.end()) return;
  // The thread posted its end while leaving; it is joined before the object goes.
  tool->Join();
  CQuvError error = tool->GetThreadExitError();
  // The names are copied now, as they are needed after the calls below.
  const CString className = tool->GetClassNameA();
  const CString name = tool->GetToolName();
  // A stopped tool gets a line in the output and no box, unlike a real failure. During an exit a
  // failure gets no box either, as that would hold up the close.
  if (error == QUV_ABORTED) {
    PostOutputText(ErrorLine(name, error) + "\n");
  } else if (error.IsError()) {
    PostOutputText(ErrorLine(name, error) + "\n");
    if (!m_app.IsExitPending()) QuvShowAppError(ErrorLine(name, error), MB_ICONEXCLAMATION, nullptr, 0);
  } else {
    if (className == g_cCZarvCesysgenMakefileImport)
      m_bMinimumEtkLoadComplete = true;
    else if (className == g_cCZarvEtkImport)
      m_bFullEtkLoadComplete = true;
    PostOutputText(Line(kCompleted, name) + "\n");
    if (!m_app.IsExitPending() && m_app.MainWindow()) m_app.MainWindow()->Beep();
  }
  // A workspace that did not load keeps no title of its own: opening the same path again must
  // not be taken for the open workspace.
  IZarvMainWindow* frame = m_app.MainWindow();
  if (error.IsError() && className == g_cCZarvLoadWorkspace && frame && frame->HasDocument())
    frame->SetDocumentTitle(kZarvUntitledWorkspace);
  // Searched again instead of using the first iterator: the registry may have changed while the
  // message box was open. From here on the tool must not be used.
  m_runningTools.erase(
      std::find_if(m_runningTools.begin(), m_runningTools.end(),
                   [tool](const std::unique_ptr<CQuvTool>& running) { return running.get() == tool; }));
  // Completes an exit that had to wait: with the last tool gone the window is asked to close once
  // more.
  if (m_runningTools.empty() && m_app.IsExitPending() && frame) frame->PostClose();
}

// ---- the exit

bool CZarvToolRunner::AbortToolsForExit() {
  // Asks once for each kind of tool found running and stops that tool on a Yes before the next
  // question. Any other answer ends the exit with false. A true result means that all tools were
  // told to stop, not that they have ended.
  struct Question {
    CQuvTool* (CZarvToolRunner::*finder)() const;
    const char* text;
  };
  static const Question kQuestions[] = {
      {&CZarvToolRunner::FindRunningLoadWorkspace, "The workspace is being loaded. Cancel the load and exit?"},
      {&CZarvToolRunner::FindRunningLoadProject, "A project is being loaded. Cancel the load and exit?"},
      {&CZarvToolRunner::FindRunningBuild, "A build is is process. Cancel the build and exit?"},
      {&CZarvToolRunner::FindRunningClean, "A clean is is process. Cancel the clean and exit?"},
      {&CZarvToolRunner::FindRunningEtkImport, "The ETK is being loaded. Cancel the load and exit?"},
      {&CZarvToolRunner::FindRunningDependencyCheck,
       "The dependencies are being checked in one or more projects. Cancel the dependency check and exit?"},
  };
  for (const Question& question : kQuestions) {
    CQuvTool* tool = (this->*question.finder)();
    if (!tool) continue;
    if (QuvShowAppError(question.text, MB_YESNO | MB_ICONQUESTION, nullptr, 0) != QUV_ANSWER_YES) return false;
    AbortTool(tool);
  }
  // Reaches the tools no question covers, such as a further one of the same class, since a finder
  // returns just the first.
  AbortAllTools();
  return true;
}

void CZarvToolRunner::ReportExitWaits() {
  // A tool may take its time to see the stop: say which ones the exit waits for.
  CString names;
  // The separator goes before every name but the first: tools A and B give "A, B".
  for (const auto& running : m_runningTools) names += (names.empty() ? "" : ", ") + running->GetToolName();
  const CString waiting = QuvFormat(ZarvLoadAppString(kExitWaitsForToolsStillRunning).c_str(), names.c_str());
  PostOutputText(waiting + "\n");
  if (IZarvMainWindow* frame = m_app.MainWindow()) frame->SetPaneText(kZarvMessagePane, waiting);
}

// ---- the output view

void CZarvToolRunner::AppendOutputLine(const CString& text) {
  // Changes the view directly, so it belongs on the main window's thread; other threads go through
  // PostOutputText.
  IZarvMainWindow* frame = m_app.MainWindow();
  if (!frame) return;
  // A line of its own, also after a tool's output that ended inside a line.
  if (m_openOutputLine) frame->AppendOutputText("\n");
  m_openOutputLine = nullptr;
  frame->AppendOutputText(text);
}

void CZarvToolRunner::PostOutputText(const CString& text) {
  m_app.PostToMainWindow([this, text] { AppendOutputLine(text); });
}

void CZarvToolRunner::ClearOutputView() {
  // Forgotten together with the text, otherwise the next line would put a line break at the top of
  // the empty view.
  m_openOutputLine = nullptr;
  IZarvMainWindow* frame = m_app.MainWindow();
  if (frame && frame->HasDocument()) frame->ClearOutputView();
}

void CZarvToolRunner::MoveOutputCaretToEnd() {
  IZarvMainWindow* frame = m_app.MainWindow();
  if (frame && frame->HasDocument()) frame->MoveOutputCaretToEnd();
}

// ---- the tools' reports: copies posted to the main window

// A child's output as it was read: a line end shows only where the child wrote one, and a piece
// that ended inside a line is continued by the tool's next piece.
void CZarvToolRunner::OnToolOutput(CQuvTool* tool, const CString& chunk) {
  // An empty piece has no last character for back() to read below.
  if (chunk.empty()) return;
  m_app.PostToMainWindow([this, tool, chunk] {
    IZarvMainWindow* frame = m_app.MainWindow();
    if (!frame) return;
    // Tool A's "abc" followed by tool B's "x\n" shows as two lines: A is still the open one, so a
    // line break goes in first. B's piece then ends its line, and nobody is open. The tool's
    // address is only compared here, never followed.
    if (m_openOutputLine && m_openOutputLine != tool) frame->AppendOutputText("\n");
    frame->AppendOutputText(chunk);
    m_openOutputLine = chunk.back() == '\n' ? nullptr : tool;
  });
}

void CZarvToolRunner::OnToolPercentComplete(CQuvTool* tool, unsigned percent) {
  if (!tool) return;
  m_app.PostToMainWindow([this, percent] {
    if (IZarvMainWindow* frame = m_app.MainWindow()) frame->SetProgress(percent);
  });
}

void CZarvToolRunner::OnToolPercentComplete(CQuvTool* tool, const CString& text, unsigned percent) {
  if (!tool) return;
  m_app.PostToMainWindow([this, text, percent] {
    IZarvMainWindow* frame = m_app.MainWindow();
    if (!frame) return;
    frame->SetPaneText(kZarvMessagePane, text);
    frame->SetProgress(percent);
  });
}

void CZarvToolRunner::OnInlineToolStart(CQuvTool* inlineTool) {
  // The line is built before posting, so the closure does not need the inline tool to be alive
  // later.
  if (inlineTool) PostOutputText(Line(kStarted, inlineTool->GetToolName()) + "\n");
}

void CZarvToolRunner::OnInlineToolCompletion(CQuvTool* inlineTool) {
  if (!inlineTool) return;
  // The makefile import counts as the minimum load also when it runs inside another tool. The
  // state pane shows it with the next OnToolCompletion.
  if (inlineTool->GetClassNameA() == g_cCZarvCesysgenMakefileImport) m_bMinimumEtkLoadComplete = true;
  PostOutputText(Line(kCompleted, inlineTool->GetToolName()) + "\n");
  m_app.PostToMainWindow([this] {
    IZarvMainWindow* frame = m_app.MainWindow();
    if (!frame) return;
    frame->SetProgress(0);
    frame->SetPaneText(kZarvMessagePane, "");
  });
}

void CZarvToolRunner::OnToolCompletion(CQuvTool* tool) {
  m_app.PostToMainWindow([this, tool] {
    // Must come first: it joins the tool and sets the load flags read below. The tool may be
    // destroyed afterwards.
    OnToolFinished(tool);
    IZarvMainWindow* frame = m_app.MainWindow();
    if (!frame) return;
    frame->SetPaneText(kZarvMessagePane, "");
    frame->SetProgress(0);
    // The full load is tested first, as both flags can be set and the full one says more.
    if (m_bFullEtkLoadComplete)
      frame->SetPaneText(kZarvEtkStatePane, "Full complete");
    else if (m_bMinimumEtkLoadComplete)
      frame->SetPaneText(kZarvEtkStatePane, "Min. complete");
  });
}
