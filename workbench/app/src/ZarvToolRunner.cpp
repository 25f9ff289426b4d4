// The application's side of the tools: the registry of running tools, the reports of the tools
// and of the database (copied and posted to the main window), and the end of a tool.
#include <algorithm>

#include "quvutil/QuvDialogs.h"
#include "zarv10/ZarvApp.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::app;

namespace {

// Ids of the string table.
constexpr UINT kCompleted = 513;
constexpr UINT kReportedFollowingError = 514;
constexpr UINT kStarted = 522;

CString Line(UINT id, const CString& name) { return QuvFormat(ZarvLoadAppString(id).c_str(), name.c_str()); }

CString ErrorLine(const CString& name, const CQuvError& error) {
  return QuvFormat(ZarvLoadAppString(kReportedFollowingError).c_str(), name.c_str(), error.GetErrorMsg());
}

}  // namespace

CQuvError CZarvApp::StartTool(std::unique_ptr<CQuvTool>& tool) {
  if (!tool) return CQuvError(QUV_FAILURE, ZarvAppText(kOutOfMemory).c_str());
  MoveOutputCaretToEnd();
  DWORD threadId = 0;
  CQuvError error = tool->Create(threadId, this);
  if (error.IsError()) return error;
  CQuvTool* started = tool.get();
  m_runningTools.push_back(std::move(tool));
  error = started->Start();
  if (error.IsError()) {
    tool = std::move(m_runningTools.back());
    m_runningTools.pop_back();
    return error;
  }
  // Said once the tool runs. Written at once rather than posted: what the tool reports reaches
  // this thread through the main window's queue, so it can only come after this line.
  if (m_pMainFrame) {
    if (m_openOutputLine) m_pMainFrame->AppendOutputText("\n");
    m_openOutputLine = nullptr;
    m_pMainFrame->AppendOutputText(Line(kStarted, started->GetToolName()) + "\n");
  }
  return {};
}

void CZarvApp::AbortTool(CQuvTool* tool) {
  if (!tool) return;
  for (auto& running : m_runningTools)
    if (running.get() == tool) tool->Abort();
}

void CZarvApp::AbortAllTools() {
  for (auto& running : m_runningTools) running->Abort();
}

CQuvTool* CZarvApp::FindRunningTool(const CString& className) const {
  for (const auto& running : m_runningTools)
    if (running->GetClassNameA() == className) return running.get();
  return nullptr;
}

CQuvTool* CZarvApp::FindRunningLoadWorkspace() const { return FindRunningTool(g_cCZarvLoadWorkspace); }
CQuvTool* CZarvApp::FindRunningLoadProject() const { return FindRunningTool(g_cCZarvLoadProject); }
CQuvTool* CZarvApp::FindRunningLoad() const {
  CQuvTool* tool = FindRunningLoadWorkspace();
  return tool ? tool : FindRunningLoadProject();
}
CQuvTool* CZarvApp::FindRunningFullEtkImport() const { return FindRunningTool(g_cCZarvEtkImport); }
CQuvTool* CZarvApp::FindRunningEtkImport() const {
  CQuvTool* tool = FindRunningFullEtkImport();
  return tool ? tool : FindRunningTool(g_cCZarvCesysgenMakefileImport);
}
CQuvTool* CZarvApp::FindRunningBuild() const { return FindRunningTool(g_cCZarvBuildProject); }
CQuvTool* CZarvApp::FindRunningClean() const { return FindRunningTool(g_cCZarvBuildCleanProject); }
CQuvTool* CZarvApp::FindRunningBuildOrClean() const {
  CQuvTool* tool = FindRunningBuild();
  return tool ? tool : FindRunningClean();
}
CQuvTool* CZarvApp::FindRunningDependencyCheck() const { return FindRunningTool(g_cCZarvCheckProjectDependencies); }

void CZarvApp::OnToolFinished(CQuvTool* tool) {
  if (!tool) return;
  auto found = std::find_if(m_runningTools.begin(), m_runningTools.end(),
                            [tool](const std::unique_ptr<CQuvTool>& running) { return running.get() == tool; });
  if (found == m_runningTools.end()) return;
  // The thread posted its end while leaving; it is joined before the object goes.
  tool->Join();
  CQuvError error = tool->GetThreadExitError();
  const CString className = tool->GetClassNameA();
  const CString name = tool->GetToolName();
  if (error == QUV_ABORTED) {
    PostOutputText(ErrorLine(name, error) + "\n");
  } else if (error.IsError()) {
    PostOutputText(ErrorLine(name, error) + "\n");
    if (!m_bExitPending) QuvShowAppError(ErrorLine(name, error), MB_ICONEXCLAMATION, nullptr, 0);
  } else {
    if (className == g_cCZarvCesysgenMakefileImport)
      m_bMinimumEtkLoadComplete = true;
    else if (className == g_cCZarvEtkImport)
      m_bFullEtkLoadComplete = true;
    PostOutputText(Line(kCompleted, name) + "\n");
    if (!m_bExitPending && m_pMainFrame) m_pMainFrame->Beep();
  }
  // A workspace that did not load keeps no title of its own: opening the same path again must
  // not be taken for the open workspace.
  if (error.IsError() && className == g_cCZarvLoadWorkspace && m_pMainFrame && m_pMainFrame->HasDocument())
    m_pMainFrame->SetDocumentTitle("Untitled.zvw");
  m_runningTools.erase(
      std::find_if(m_runningTools.begin(), m_runningTools.end(),
                   [tool](const std::unique_ptr<CQuvTool>& running) { return running.get() == tool; }));
  if (m_runningTools.empty() && m_bExitPending && m_pMainFrame) m_pMainFrame->PostClose();
}

// ---- listener callbacks: copies posted to the main window

void CZarvApp::OnObjectInserted(const CQuvProperty&) {}
void CZarvApp::OnObjectDeleted(const CQuvProperty&) {}

void CZarvApp::OnObjectChanged(const CQuvProperty& key) {
  PostToMainWindow([this, key] {
    if (m_pMainFrame && m_pMainFrame->HasDocument()) m_pMainFrame->UpdateAllViews(HINT_OBJECT_CHANGED, &key);
  });
}

void CZarvApp::OnObjectsRelated(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                                const CQuvProperty& childKey) {
  PostToMainWindow([this, change = RELATIONSHIPCHANGE{parentKey, relationshipKey, childKey}] {
    if (m_pMainFrame && m_pMainFrame->HasDocument()) m_pMainFrame->UpdateAllViews(HINT_OBJECTS_RELATED, &change);
  });
}

void CZarvApp::OnObjectsUnrelated(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                                  const CQuvProperty& childKey) {
  PostToMainWindow([this, change = RELATIONSHIPCHANGE{parentKey, relationshipKey, childKey}] {
    if (m_pMainFrame && m_pMainFrame->HasDocument()) m_pMainFrame->UpdateAllViews(HINT_OBJECTS_UNRELATED, &change);
  });
}

void CZarvApp::OnToolMessage(CQuvTool*, const CString& text) { PostOutputText(text + "\n"); }

// A child's output as it was read: a line end shows only where the child wrote one, and a piece
// that ended inside a line is continued by the tool's next piece.
void CZarvApp::OnToolOutput(CQuvTool* tool, const CString& chunk) {
  if (chunk.empty()) return;
  PostToMainWindow([this, tool, chunk] {
    if (!m_pMainFrame) return;
    if (m_openOutputLine && m_openOutputLine != tool) m_pMainFrame->AppendOutputText("\n");
    m_pMainFrame->AppendOutputText(chunk);
    m_openOutputLine = chunk.back() == '\n' ? nullptr : tool;
  });
}

void CZarvApp::OnToolPercentComplete(CQuvTool* tool, unsigned percent) {
  if (!tool) return;
  PostToMainWindow([this, percent] {
    if (m_pMainFrame) m_pMainFrame->SetProgress(percent);
  });
}

void CZarvApp::OnToolPercentComplete(CQuvTool* tool, const CString& text, unsigned percent) {
  if (!tool) return;
  PostToMainWindow([this, text, percent] {
    if (!m_pMainFrame) return;
    m_pMainFrame->SetPaneText(kZarvMessagePane, text);
    m_pMainFrame->SetProgress(percent);
  });
}

void CZarvApp::OnInlineToolStart(CQuvTool* inlineTool) {
  if (inlineTool) PostOutputText(Line(kStarted, inlineTool->GetToolName()) + "\n");
}

void CZarvApp::OnInlineToolCompletion(CQuvTool* inlineTool) {
  if (!inlineTool) return;
  if (inlineTool->GetClassNameA() == g_cCZarvCesysgenMakefileImport) m_bMinimumEtkLoadComplete = true;
  PostOutputText(Line(kCompleted, inlineTool->GetToolName()) + "\n");
  PostToMainWindow([this] {
    if (!m_pMainFrame) return;
    m_pMainFrame->SetProgress(0);
    m_pMainFrame->SetPaneText(kZarvMessagePane, "");
  });
}

void CZarvApp::OnToolCompletion(CQuvTool* tool) {
  PostToMainWindow([this, tool] {
    OnToolFinished(tool);
    if (!m_pMainFrame) return;
    m_pMainFrame->SetPaneText(kZarvMessagePane, "");
    m_pMainFrame->SetProgress(0);
    if (m_bFullEtkLoadComplete)
      m_pMainFrame->SetPaneText(kZarvEtkStatePane, "Full complete");
    else if (m_bMinimumEtkLoadComplete)
      m_pMainFrame->SetPaneText(kZarvEtkStatePane, "Min. complete");
  });
}
