// The application object: start-up, the exit, the listener callbacks, and the actions on the
// selection that the program's next layer replaces.
#include "zarv10/ZarvApp.h"

#include "plat/gui/prompts.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvActionsInternal.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarv10/ZarvDialogs.h"

using namespace zarv::app;
using zarvactions::ShowStop;

namespace {

// Takes the program from start-up to exit and passes events on to its parts. InitInstance brings
// up settings, window, database and document in that order and then starts a toolkit load;
// SaveAllModified and ExitInstance handle the way out. Database reports go to m_workspaces, tool
// reports to m_tools, and copying and properties to m_selection. The window pointer is set,
// cleared and posted through under m_frameMutex, and it must be detached before the window is
// destroyed.
CZarvApp* g_instance = nullptr;

const char kWebAddress[] = "https://www.vantorine.example/";

}  // namespace

// Valid hints are 0 to 8. A negative number converted to unsigned becomes very large and is
// refused as well.
bool ZarvIsValidUpdateHint(unsigned hint) { return hint < 9; }

CZarvApp* ZarvGetApp() { return CZarvApp::Instance(); }

// ---- the object

CZarvApp::CZarvApp() : CZarvApp(Options{}) {}

// m_settings is built from m_options, because the parameter has been moved from by then. Members
// are initialised in the order of their declaration, so m_options must stay declared before
// m_settings.
CZarvApp::CZarvApp(Options options)
    : m_options(std::move(options)), m_settings(m_options.registryKey, m_options.profileName) {
  g_instance = this;
  onCommand(57664, [] { OnAppAbout(); });
  onCommand(33500, [] { OnMakerWebPage(); });
}

void CZarvApp::OnAppAbout() {
  CZarvAboutDialog about;
  about.doModal();
}

void CZarvApp::OnMakerWebPage() {
  std::string error;
  if (!plat::gui::launcher().openUrl(kWebAddress, error))
    QuvShowAppError(QuvChainErrorMessageNormal(ZarvLoadAppString(kFailedToOpen) + " " + kWebAddress + ".", error + "."),
                    MB_OK, nullptr, 0);
}

CZarvApp::~CZarvApp() {
  // Detaching comes first, so work posted by tools that are still ending is dropped and does not
  // reach a window that may be gone.
  DetachMainWindow();
  // Tools still running end here: each is told to stop and its thread joined before it goes.
  m_tools.AbortAndJoinAllTools();
  // Cleared only after the tools are joined, so their threads can still find the application
  // through ZarvGetApp. The test spares the pointer if a later object has taken it over.
  if (g_instance == this) g_instance = nullptr;
}

CZarvApp* CZarvApp::Instance() { return g_instance; }

void CZarvApp::DetachMainWindow() {
  // Waits for a post in progress; once this returns, no later post can reach the old window.
  std::lock_guard<std::mutex> lock(m_frameMutex);
  m_pMainFrame = nullptr;
}

void CZarvApp::PostToMainWindow(std::function<void()> work) {
  // The lock is held during Post so that the window cannot be detached in the middle of the call.
  // The mutex is not recursive: Post must queue the work, since running it at once would deadlock
  // if it posted again. Without a window the work is dropped.
  std::lock_guard<std::mutex> lock(m_frameMutex);
  if (m_pMainFrame) m_pMainFrame->Post(std::move(work));
}

// ---- start-up

bool CZarvApp::InitInstance(const ZarvCommandLineInfo& commandLine,
                            const std::function<IZarvMainWindow*()>& createMainWindow) {
  LoadSettings();
  IZarvMainWindow* frame = createMainWindow ? createMainWindow() : nullptr;
  if (!frame) return false;
  {
    std::lock_guard<std::mutex> lock(m_frameMutex);
    m_pMainFrame = frame;
  }
  // Comes after the window pointer is set, because the database's change reports are posted to
  // that window and would otherwise be lost.
  CreateObjectDatabase();
  // False ends the start before the window is shown, as with AppUnregister or a command the switch
  // does not know.
  if (!ProcessShellCommand(commandLine)) return false;
  frame->ShowMainWindow();

  CString root;
  CQuvError error = ZarvLocateWinceRoot(root);
  if (error.IsError()) {
    ShowStop(QuvChainErrorMessageNormal(ZarvAppText(kFailedToLocateWINCEDirectory), error.GetErrorMsg()) + " " +
             ZarvAppText(kZarvWorkbenchForWindowsCERequires));
    // The program still starts without the toolkit directory, but m_bReady is not set and no load
    // is started.
    return true;
  }
  m_bReady = true;
  // The user is asked before PerformMinimumEtkLoad is read below, so that the answer can count for
  // this very start.
  if (m_settings.ShowEtkLoadOptionsDialog()) m_settings.AskEtkLoadOptions();
  if (!m_toolFactory) return true;
  m_tools.StartMadeToolShowingFailure(m_settings.PerformMinimumEtkLoad() ? m_toolFactory->CreateMinimumEtkLoad()
                                                                         : m_toolFactory->CreateFullEtkLoad());
  return true;
}

bool CZarvApp::ProcessShellCommand(const ZarvCommandLineInfo& commandLine) {
  switch (commandLine.command) {
    case ZarvShellCommand::FileNew:
    case ZarvShellCommand::FileOpen: {
      IZarvMainWindow* frame = m_pMainFrame;
      if (!frame) return false;
      // A document that is already there is reused. If a new one cannot be opened, start-up still
      // goes on, but the command's file is not loaded.
      if (!frame->HasDocument()) {
        if (!frame->OpenNewDocument()) return true;
        frame->AutoArrange();
      }
      // FileNew passes an empty path, which OpenDocumentFile takes as closing the workspace.
      OpenDocumentFile(commandLine.command == ZarvShellCommand::FileOpen ? commandLine.fileName : CString());
      return true;
    }
    case ZarvShellCommand::FileDDE:
      // Nothing is opened at this point; the command itself is handled by OnDDECommand.
      return true;
    case ZarvShellCommand::AppUnregister:
      // Nothing is registered with the desktop, so nothing is left to take back; the settings are
      // not written at exit.
      m_unregistered = true;
      return false;
    default:
      return false;
  }
}

CQuvError CZarvApp::CreateObjectDatabase() {
  m_workspaces.CreateObjectDatabase();
  // Success in every case, because m_workspaces shows a failure itself; callers cannot tell from
  // this result whether a database exists.
  return {};
}

bool CZarvApp::OnDDECommand(const CString& command) {
  m_workspaces.OnDDECommand(command);
  return true;
}

// ---- exit

bool CZarvApp::SaveAllModified() {
  // The exit was accepted and waits for the aborted tools: it goes once the last has ended.
  if (m_bExitPending) return m_tools.RunningToolCount() == 0;
  // A refusal here ends the attempt before the save pass, with neither exit flag set.
  if (!m_tools.AbortToolsForExit()) return false;
  // The save pass decides whether the exit goes ahead; only then is it said to wait.
  if (!m_workspaces.SaveBeforeExit()) return false;
  // With two tools still running, this call sets both flags, reports the wait and returns false.
  // Later calls stop at the m_bExitPending test: false while the count is 2 or 1, true at 0, and
  // without a second save pass.
  if (m_tools.RunningToolCount() != 0) {
    m_bClosing = true;
    m_bExitPending = true;
    m_tools.ReportExitWaits();
    return false;
  }
  return true;
}

int CZarvApp::ExitInstance() {
  DetachMainWindow();
  if (!m_unregistered) SaveSettings();
  return 0;
}

// ---- listener callbacks

void CZarvApp::OnObjectInserted(const CQuvProperty&) {}
void CZarvApp::OnObjectDeleted(const CQuvProperty&) {}
// May arrive on any thread inside the database's lock, so it should only pass the report on;
// waiting here for the main thread could deadlock. Insertions and deletions are ignored, so views
// hear of changes and relations only.
void CZarvApp::OnObjectChanged(const CQuvProperty& key) { m_workspaces.OnObjectChanged(key); }
void CZarvApp::OnObjectsRelated(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                                const CQuvProperty& childKey) {
  m_workspaces.OnObjectsRelated(parentKey, relationshipKey, childKey);
}
void CZarvApp::OnObjectsUnrelated(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                                  const CQuvProperty& childKey) {
  m_workspaces.OnObjectsUnrelated(parentKey, relationshipKey, childKey);
}
// A message is a whole line and gets its line end here, whereas chunks of tool output are passed
// on just as they come.
void CZarvApp::OnToolMessage(CQuvTool*, const CString& text) { m_tools.PostOutputText(text + "\n"); }
void CZarvApp::OnToolOutput(CQuvTool* tool, const CString& chunk) { m_tools.OnToolOutput(tool, chunk); }
void CZarvApp::OnToolPercentComplete(CQuvTool* tool, unsigned percent) { m_tools.OnToolPercentComplete(tool, percent); }
void CZarvApp::OnToolPercentComplete(CQuvTool* tool, const CString& text, unsigned percent) {
  m_tools.OnToolPercentComplete(tool, text, percent);
}
void CZarvApp::OnInlineToolStart(CQuvTool* inlineTool) { m_tools.OnInlineToolStart(inlineTool); }
void CZarvApp::OnInlineToolCompletion(CQuvTool* inlineTool) { m_tools.OnInlineToolCompletion(inlineTool); }
void CZarvApp::OnToolCompletion(CQuvTool* tool) { m_tools.OnToolCompletion(tool); }

// ---- actions on the selection

CQuvError CZarvApp::CanCopySelection(const CQuvProperty& selection) { return m_selection.CanCopySelection(selection); }
CQuvError CZarvApp::CopySelection(const CQuvProperty& selection) { return m_selection.CopySelection(selection); }
CQuvError CZarvApp::CanShowSelectionProperties(const CQuvProperty& selection) {
  // The query and the action use the same function, told apart by the last argument, so the rule
  // that enables the command stays in step with what the command does.
  return m_selection.ShowSelectionProperties(selection, false, true);
}
CQuvError CZarvApp::ShowSelectionProperties(const CQuvProperty& selection, bool readOnly) {
  return m_selection.ShowSelectionProperties(selection, readOnly, false);
}

CQuvError CZarvApp::ShowObjectSheet(CQuvObjectReference& object, bool readOnly) {
  return object.ShowPropertySheet(readOnly);
}
void CZarvApp::ShowMultipleSelectionSheet() { ZarvShowMultipleSelectionSheet(); }

// The editing, project and insert actions are the program's next layer; until it is in place
// their queries answer QUV_SKIPPED, so their commands stay disabled.
CQuvError CZarvApp::CanSaveSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::SaveSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::CanCutSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::CutSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::CanPasteSelection(const CQuvProperty&, const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::PasteSelection(const CQuvProperty&, const CQuvProperty&, bool& madeNewObject) {
  // Set even though nothing is pasted, so the caller does not read an uninitialised flag.
  madeNewObject = false;
  return QUV_SKIPPED;
}
CQuvError CZarvApp::CanDeleteSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::DeleteSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::CanInsertObject(const CString&, const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::InsertObject(const CString&, const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::CanSetActiveProject(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::SetActiveProjectSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::CanBuildSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::BuildSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::CleanSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::CheckDependenciesSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::CanOpenConsoleSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::OpenConsoleSelection(const CQuvProperty&) { return QUV_SKIPPED; }

// Nothing in the database is saved yet by the program itself, and a workspace is cleared by the
// load that replaces it.
CQuvError CZarvApp::SaveModifiedFiles() { return {}; }
// Answers success and not QUV_SKIPPED, so a caller that clears first can go on. CZarvWorkbenchApp
// overrides it with one that really empties the workspace.
CQuvError CZarvApp::ClearWorkspace() { return {}; }
