// The application object: start-up, workspaces, exit, settings and the helpers of the selection.
#include "zarv10/ZarvApp.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "plat/fs/path.h"
#include "plat/text.h"
#include "plat/gui/prompts.h"
#include "plat/gui/win.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarv10/ZarvDialogs.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvGallery.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::app;

namespace {

// Ids of the string table.
constexpr UINT kFailedToCreateDatabase = 200;
constexpr UINT kInternalErrorSelectionInvalid = 359;
constexpr UINT kFailedToOpen = 400;
constexpr UINT kWorkspaceLoadAborted = 530;
constexpr UINT kFailedToClearWorkspace = 531;
constexpr UINT kContinuing = 532;
constexpr UINT kZarvWorkbenchForWindowsCERequires = 613;
constexpr UINT kExitWaitsForToolsStillRunning = 621;

CZarvApp* g_instance = nullptr;

const char kUntitled[] = "Untitled.zvw";
const char kWebAddress[] = "https://www.vantorine.example/";
// Clipboard and dropped texts longer than this are not read as a selection.
constexpr std::size_t kMaxSelectionText = 64u << 20;

void ShowStop(const CString& text) { QuvShowAppError(text, MB_ICONSTOP, nullptr, 0); }

// The build tree must be there: a variable that is not set expands to its own reference, and a
// root naming no folder would only fail later, in the import.
CQuvError LocateWinceRoot(CString& root) {
  CQuvError error = ZarvGetWinceRoot(root);
  if (error.IsError()) return error;
  const char* value = std::getenv("_WINCEROOT");
  if (!value || !*value) return CQuvError(QUV_FAILURE, "The environment variable _WINCEROOT is not set.");
  const plat::fs::Resolved found = plat::fs::resolve(root);
  std::error_code ignored;
  if (found.error != plat::fs::kOk || !std::filesystem::is_directory(found.posix, ignored))
    return CQuvError(QUV_FAILURE, ("The folder \"" + root + "\" does not exist.").c_str());
  return {};
}

}  // namespace

bool ZarvIsValidUpdateHint(unsigned hint) { return hint < 9; }

CZarvApp* ZarvGetApp() { return CZarvApp::Instance(); }

// ---- command line

ZarvCommandLineInfo ZarvParseCommandLine(const std::vector<std::string>& arguments) {
  ZarvCommandLineInfo info;
  bool print = false, printTo = false, dde = false, unregister = false;
  for (const std::string& argument : arguments) {
    if (!argument.empty() && (argument[0] == '/' || argument[0] == '-')) {
      const std::string flag = argument.substr(1);
      if (plat::equalsIgnoreCase(flag, "p"))
        print = true;
      else if (plat::equalsIgnoreCase(flag, "pt"))
        printTo = true;
      else if (plat::equalsIgnoreCase(flag, "dde"))
        dde = true;
      else if (plat::equalsIgnoreCase(flag, "unregister") || plat::equalsIgnoreCase(flag, "unregserver"))
        unregister = true;
      else if (plat::equalsIgnoreCase(flag, "embedding"))
        info.embedding = true;
      else if (plat::equalsIgnoreCase(flag, "automation"))
        info.automation = true;
    } else if (info.fileName.empty()) {
      info.fileName = argument;
    }
  }
  if (unregister)
    info.command = ZarvShellCommand::AppUnregister;
  else if (dde)
    info.command = ZarvShellCommand::FileDDE;
  else if (printTo)
    info.command = ZarvShellCommand::FilePrintTo;
  else if (print)
    info.command = ZarvShellCommand::FilePrint;
  else if (!info.fileName.empty())
    info.command = ZarvShellCommand::FileOpen;
  return info;
}

bool ZarvParseDdeOpen(const CString& command, CString& path) {
  static const char kOpen[] = "[open(\"";
  path.clear();
  if (command.compare(0, sizeof kOpen - 1, kOpen) != 0) return false;
  const CString rest = command.substr(sizeof kOpen - 1);
  const std::size_t quote = rest.find('"');
  if (quote == CString::npos || quote == 0) return false;
  path = rest.substr(0, quote);
  return true;
}

// ---- selection helpers

CQuvError ZarvCheckSelection(const CQuvProperty& selection) {
  if (selection.GetType() == QUV_PROPERTY_TYPE_NULL) return {};
  if (selection.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST)
    return CQuvError(QUV_FAILURE, ZarvAppText(kInternalErrorSelectionInvalid).c_str());
  for (unsigned i = 0; i < selection.GetCount(); ++i) {
    const CQuvProperty* item = selection.GetPropertyPointer(i);
    if (!item) return CQuvError(QUV_FAILURE, ZarvAppText(kInternalError).c_str());
    if (item->GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST || !item->ContainsProperty(g_cObjectProperties))
      return CQuvError(QUV_FAILURE, ZarvAppText(kInternalErrorSelectionInvalid).c_str());
  }
  return {};
}

CQuvError ZarvReadSelectionText(const CString& text, CQuvProperty& selection) {
  selection.Clear();
  if (text.empty() || text.size() > kMaxSelectionText)
    return CQuvError(QUV_FAILURE, ZarvAppText(kInternalErrorSelectionInvalid).c_str());
  CQuvProperty parsed;
  CQuvError error = parsed.FromXml(text.data(), static_cast<unsigned long>(text.size()), 1);
  if (error.IsError()) return error;
  error = ZarvCheckSelection(parsed);
  if (error.IsError()) return error;
  selection = parsed;
  return {};
}

bool ZarvIsSelectionOfClass(const CQuvProperty& selection, const CString& className) {
  if (ZarvCheckSelection(selection).IsError()) return false;
  if (selection.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) return true;
  for (unsigned i = 0; i < selection.GetCount(); ++i) {
    const CQuvProperty* objectProperties = selection.GetPropertyPointer(i)->GetPropertyPointer(g_cObjectProperties);
    if (QuvClassNameFromProperties(*objectProperties) != className) return false;
  }
  return true;
}

// ---- the object

CZarvApp::CZarvApp() : CZarvApp(Options{}) {}

CZarvApp::CZarvApp(Options options)
    : m_options(std::move(options)),
      m_profile(m_options.registryKey, m_options.profileName),
      m_pRecentFileList(std::make_unique<plat::gui::RecentFileList>("Recent File List", "File%d", 5, 30, 0)),
      m_pRecentWorkspaceList(std::make_unique<plat::gui::RecentFileList>("Recent Workspace List", "File%d", 5, 30, 0)) {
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
  DetachMainWindow();
  // Tools still running end here: each is told to stop and its thread joined before it goes.
  for (auto& tool : m_runningTools) tool->Abort();
  for (auto& tool : m_runningTools) tool->Join();
  m_runningTools.clear();
  if (g_instance == this) g_instance = nullptr;
}

CZarvApp* CZarvApp::Instance() { return g_instance; }

void CZarvApp::DetachMainWindow() {
  std::lock_guard<std::mutex> lock(m_frameMutex);
  m_pMainFrame = nullptr;
}

void CZarvApp::PostToMainWindow(std::function<void()> work) {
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
  CreateObjectDatabase();
  if (!ProcessShellCommand(commandLine)) return false;
  frame->ShowMainWindow();

  CString root;
  CQuvError error = LocateWinceRoot(root);
  if (error.IsError()) {
    ShowStop(QuvChainErrorMessageNormal(ZarvAppText(kFailedToLocateWINCEDirectory), error.GetErrorMsg()) + " " +
             ZarvAppText(kZarvWorkbenchForWindowsCERequires));
    return true;
  }
  m_bReady = true;
  if (m_bShowEtkLoadOptionsDialog) {
    CZarvEtkLoadOptionsDialog dialog;
    dialog.m_bPerformMinimumEtkLoad = m_bPerformMinimumEtkLoad;
    dialog.m_bDontShowAgain = false;
    dialog.doModal();
    m_bShowEtkLoadOptionsDialog = !dialog.m_bDontShowAgain;
    m_bPerformMinimumEtkLoad = dialog.m_bPerformMinimumEtkLoad;
  }
  if (!m_toolFactory) return true;
  std::unique_ptr<CQuvTool> tool =
      m_bPerformMinimumEtkLoad ? m_toolFactory->CreateMinimumEtkLoad() : m_toolFactory->CreateFullEtkLoad();
  if (!tool) {
    ShowStop(ZarvAppText(kOutOfMemory));
    return true;
  }
  error = StartTool(tool);
  if (error.IsError()) {
    tool.reset();
    ReportStartFailure(error);
  }
  return true;
}

void CZarvApp::ReportStartFailure(const CQuvError& error) { ShowStop(ZarvAppTextChained(kFailedToRunTool, error)); }

bool CZarvApp::ProcessShellCommand(const ZarvCommandLineInfo& commandLine) {
  switch (commandLine.command) {
    case ZarvShellCommand::FileNew:
    case ZarvShellCommand::FileOpen: {
      IZarvMainWindow* frame = m_pMainFrame;
      if (!frame) return false;
      if (!frame->HasDocument()) {
        if (!frame->OpenNewDocument()) return true;
        frame->AutoArrange();
      }
      OpenDocumentFile(commandLine.command == ZarvShellCommand::FileOpen ? commandLine.fileName : CString());
      return true;
    }
    case ZarvShellCommand::FileDDE:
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

// ---- workspaces

void CZarvApp::OpenDocumentFile(const CString& path) {
  IZarvMainWindow* frame = m_pMainFrame;
  if (!frame || !frame->HasDocument()) return;
  if (path == frame->GetDocumentTitle()) return;
  CQuvError error = SaveModifiedFiles();
  if (error == QUV_CANCELLED) return;
  if (error.IsError()) {
    ShowStop(ZarvAppTextChained(kFailedToSaveAllModifiedFiles, error) + " " + ZarvAppText(kWorkspaceLoadAborted));
    return;
  }
  error = ClearWorkspace();
  if (error.IsError())
    ShowStop(QuvChainErrorMessageNormal(ZarvLoadAppString(kFailedToClearWorkspace) + ". ", error.GetErrorMsg()) + " " +
             ZarvLoadAppString(kContinuing) + "...");
  if (path.empty()) {
    frame->SetDocumentTitle(kUntitled);
    return;
  }
  std::unique_ptr<CQuvTool> tool = m_toolFactory ? m_toolFactory->CreateLoadWorkspace(path) : nullptr;
  if (!tool) {
    ShowStop(ZarvAppText(kOutOfMemory));
    return;
  }
  error = StartTool(tool);
  if (error.IsError()) {
    tool.reset();
    ReportStartFailure(error);
    return;
  }
  frame->SetDocumentTitle(path);
  m_pRecentWorkspaceList->add(path);
}

bool CZarvApp::OnDDECommand(const CString& command) {
  CString path;
  if (!ZarvParseDdeOpen(command, path)) return true;
  IZarvMainWindow* frame = m_pMainFrame;
  if (!frame) return true;
  frame->ShowMainWindow();
  // A forwarded open is the Open Workspace command: only while it would be enabled.
  if (m_bClosing || !m_bReady || FindRunningLoad()) return true;
  OpenDocumentFile(path);
  return true;
}

// ---- exit

bool CZarvApp::SaveAllModified() {
  if (m_bExitPending) {
    if (!m_runningTools.empty()) return false;
    // Every aborted tool has ended: only now can the files be saved without a tool changing them.
    m_bExitPending = false;
    if (!ExitAfterSavePass()) {
      m_bClosing = false;
      return false;
    }
    return true;
  }
  struct Question {
    CQuvTool* (CZarvApp::*finder)() const;
    const char* text;
  };
  static const Question kQuestions[] = {
      {&CZarvApp::FindRunningLoadWorkspace, "The workspace is being loaded. Cancel the load and exit?"},
      {&CZarvApp::FindRunningLoadProject, "A project is being loaded. Cancel the load and exit?"},
      {&CZarvApp::FindRunningBuild, "A build is is process. Cancel the build and exit?"},
      {&CZarvApp::FindRunningClean, "A clean is is process. Cancel the clean and exit?"},
      {&CZarvApp::FindRunningEtkImport, "The ETK is being loaded. Cancel the load and exit?"},
      {&CZarvApp::FindRunningDependencyCheck,
       "The dependencies are being checked in one or more projects. Cancel the dependency check and exit?"},
  };
  for (const Question& question : kQuestions) {
    CQuvTool* tool = (this->*question.finder)();
    if (!tool) continue;
    if (QuvShowAppError(question.text, MB_YESNO | MB_ICONQUESTION, nullptr, 0) != QUV_ANSWER_YES) return false;
    AbortTool(tool);
  }
  AbortAllTools();
  if (!m_runningTools.empty()) {
    m_bClosing = true;
    m_bExitPending = true;
    // A tool may take its time to see the stop: say which ones the exit waits for.
    CString names;
    for (const auto& running : m_runningTools) names += (names.empty() ? "" : ", ") + running->GetToolName();
    const CString waiting = QuvFormat(ZarvLoadAppString(kExitWaitsForToolsStillRunning).c_str(), names.c_str());
    PostOutputText(waiting + "\n");
    if (m_pMainFrame) m_pMainFrame->SetPaneText(kZarvMessagePane, waiting);
    return false;
  }
  return ExitAfterSavePass();
}

bool CZarvApp::ExitAfterSavePass() {
  CQuvError error = SaveModifiedFiles();
  if (error == QUV_CANCELLED) return false;
  if (!error.IsError()) return true;
  if (error.HasErrorMsg()) {
    ShowStop(QuvChainErrorMessageNormal(ZarvLoadAppString(kFailedToSaveAllModifiedFiles) + ". ", error.GetErrorMsg()));
    return false;
  }
  // A file could not be saved (its box said which and why): closing now loses its change, so only
  // the user's Yes closes; the default keeps the program open.
  return QuvShowAppError(kExitAnyway, MB_YESNO | MB_ICONQUESTION | plat::gui::win::MB_DEFBUTTON2, nullptr, 0) ==
         QUV_ANSWER_YES;
}

int CZarvApp::ExitInstance() {
  DetachMainWindow();
  if (!m_unregistered) SaveSettings();
  return 0;
}

// ---- settings

namespace {

bool ReadFont(const plat::gui::Profile& profile, const char* entry, LOGFONT& font) {
  const CString text = profile.getString("Views", entry, "");
  if (text.empty()) return false;
  CQuvProperty property;
  if (property.FromXml(text.data(), static_cast<unsigned long>(text.size()), 1).IsError()) return false;
  if (property.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) return false;
  LOGFONT read{};
  if (QuvLOGFONTFromProperty(property, &read).IsError()) return false;
  font = read;
  return true;
}

void WriteFont(plat::gui::Profile& profile, const char* entry, const LOGFONT& font) {
  CQuvProperty property;
  if (QuvPropertyFromLOGFONT(&font, property).IsError()) return;
  profile.writeString("Views", entry, property.ToXml(0));
}

}  // namespace

void CZarvApp::LoadSettings() {
  m_pRecentFileList->read(m_profile);
  m_pRecentWorkspaceList->read(m_profile);
  m_bShowEtkLoadOptionsDialog = m_profile.getInt("Start Up", "Show ETK Load Options Dialog", 1) != 0;
  m_bPerformMinimumEtkLoad = m_profile.getInt("Start Up", "Perform Minimum ETK Load", 1) != 0;
  // The longest a page of a remote gallery may take to come, in seconds.
  if (const int limit = m_profile.getInt("Remote Gallery", "Page Time Limit", 60); limit > 0)
    g_galleryPageTimeLimitSeconds = static_cast<unsigned>(limit);
  m_bTreeViewFontSet = ReadFont(m_profile, "Tree View Font", m_treeViewFont);
  m_bOutputViewFontSet = ReadFont(m_profile, "Output View Font", m_outputViewFont);
}

void CZarvApp::SaveSettings() {
  m_pRecentFileList->write(m_profile);
  m_pRecentWorkspaceList->write(m_profile);
  m_profile.writeInt("Start Up", "Show ETK Load Options Dialog", m_bShowEtkLoadOptionsDialog ? 1 : 0);
  m_profile.writeInt("Start Up", "Perform Minimum ETK Load", m_bPerformMinimumEtkLoad ? 1 : 0);
  if (m_bTreeViewFontSet) WriteFont(m_profile, "Tree View Font", m_treeViewFont);
  if (m_bOutputViewFontSet) WriteFont(m_profile, "Output View Font", m_outputViewFont);
}

CQuvError CZarvApp::CreateObjectDatabase() {
  CQuvProperty parameters;
  parameters.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  CQuvProperty classTable(g_cClassTable);
  classTable.AddProperty(CQuvProperty(g_cTableSize, 40u));
  CQuvProperty threadTable(g_cThreadTable);
  threadTable.AddProperty(CQuvProperty(g_cTableSize, 20u));
  parameters.AddProperty(classTable);
  parameters.AddProperty(threadTable);
  parameters.AddProperty(CQuvProperty(g_cThreadPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")));
  parameters.AddProperty(CQuvProperty(g_cThreadPropertySheetClassName, CString("CZarvThreadPropertySheet")));
  parameters.AddProperty(CQuvProperty(g_cRelationshipPropertySheetImplementationModule, CString("ZARVOBJECTS.DLL")));
  parameters.AddProperty(
      CQuvProperty(g_cRelationshipPropertySheetClassName, CString("CZarvRelationshipPropertySheet")));
  CQuvError error = m_database.Create(parameters, this);
  if (error.IsError()) ShowStop(ZarvAppTextChained(kFailedToCreateDatabase, error));
  return {};
}

// ---- output view

void CZarvApp::PostOutputText(const CString& text) {
  PostToMainWindow([this, text] {
    if (!m_pMainFrame) return;
    // A line of its own, also after a tool's output that ended inside a line.
    if (m_openOutputLine) m_pMainFrame->AppendOutputText("\n");
    m_openOutputLine = nullptr;
    m_pMainFrame->AppendOutputText(text);
  });
}

void CZarvApp::ClearOutputView() {
  m_openOutputLine = nullptr;
  if (m_pMainFrame && m_pMainFrame->HasDocument()) m_pMainFrame->ClearOutputView();
}

void CZarvApp::MoveOutputCaretToEnd() {
  if (m_pMainFrame && m_pMainFrame->HasDocument()) m_pMainFrame->MoveOutputCaretToEnd();
}

// ---- actions on the selection

namespace {

bool IsCopyableClass(const CString& className) {
  const CString kCopyable[] = {g_cCZarvEnvironmentVar, g_cCZarvCeModule,   g_cCZarvCeComponent,
                               g_cCZarvBibFileFile,    g_cCZarvRegFileKey, g_cCZarvRegFileValue};
  return std::find(std::begin(kCopyable), std::end(kCopyable), className) != std::end(kCopyable);
}

bool IsEmptySelection(const CQuvProperty& selection) {
  return selection.GetType() == QUV_PROPERTY_TYPE_NULL ||
         (selection.GetType() == QUV_PROPERTY_TYPE_PROPERTY_LIST && selection.GetCount() == 0);
}

}  // namespace

CQuvError CZarvApp::CanCopySelection(const CQuvProperty& selection) {
  if (IsEmptySelection(selection)) return QUV_SKIPPED;
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  for (unsigned i = 0; i < selection.GetCount(); ++i) {
    const CQuvProperty* objectProperties = selection.GetPropertyPointer(i)->GetPropertyPointer(g_cObjectProperties);
    const CString className = QuvClassNameFromProperties(*objectProperties);
    if (className.empty())
      return CQuvError(
          QUV_FAILURE,
          (ZarvLoadAppString(kSelectedObjectInvalid) + ". " + ZarvAppText(kObjectPropertiesMustIncludeClass)).c_str());
    if (!IsCopyableClass(className)) return QUV_SKIPPED;
  }
  return QUV_ANSWER_YES;
}

CQuvError CZarvApp::CopySelection(const CQuvProperty& selection) {
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  if (!m_pMainFrame) return CQuvError(QUV_FAILURE, ZarvAppText(kFailedToGetMainApplicationWindow).c_str());
  plat::gui::Clipboard& clipboard = plat::gui::clipboard();
  if (!clipboard.open(this)) return CQuvError(QUV_FAILURE, "Failed to open the clipboard.");
  const bool written = clipboard.empty() && clipboard.setText(selection.ToXml(0));
  clipboard.close();
  ClipboardChanged();
  if (!written) return CQuvError(QUV_FAILURE, "Failed to put the text on the clipboard.");
  return {};
}

CQuvError CZarvApp::RefreshClipboardSelection() {
  // The text is read and parsed only when the clipboard may have changed since the last look.
  if (m_clipboardSeen == m_clipboardSerial) return {};
  plat::gui::Clipboard& clipboard = plat::gui::clipboard();
  if (!clipboard.open(this)) return CQuvError(QUV_FAILURE, "Failed to open the clipboard.");
  ++m_clipboardReads;
  const std::optional<std::string> read = clipboard.text();
  clipboard.close();
  m_clipboardSeen = m_clipboardSerial;
  const CString text = read.value_or(CString());
  if (text == m_clipboardText) return {};
  m_clipboardText = text;
  m_bClipboardSelectionValid = false;
  m_bClipboardSelectionValid = !ZarvReadSelectionText(text, m_clipboardSelection).IsError();
  return {};
}

CQuvError CZarvApp::CanPaste(const CQuvProperty& target) {
  if (!m_pMainFrame) return CQuvError(QUV_FAILURE, ZarvAppText(kFailedToGetMainApplicationWindow).c_str());
  if (RefreshClipboardSelection().IsError()) return QUV_SKIPPED;
  if (!m_bClipboardSelectionValid) return QUV_SKIPPED;
  return CanPasteSelection(m_clipboardSelection, target);
}

CQuvError CZarvApp::Paste(const CQuvProperty& target) {
  CQuvError error = ZarvCheckSelection(target);
  if (error.IsError()) return error;
  if (target.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST || target.GetCount() != 1)
    return CQuvError(QUV_FAILURE, ZarvAppText(kInternalError).c_str());
  if (!m_pMainFrame) return CQuvError(QUV_FAILURE, ZarvAppText(kFailedToGetMainApplicationWindow).c_str());
  error = RefreshClipboardSelection();
  if (error.IsError()) return error;
  if (!m_bClipboardSelectionValid) return QUV_SKIPPED;
  bool madeNewObject = false;
  return PasteSelection(m_clipboardSelection, target, madeNewObject);
}

// The editing, project, property and insert actions are the program's next layer; until it is
// in place their queries answer no, so their commands stay disabled.
CQuvError CZarvApp::CanSaveSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::SaveSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::CanCutSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::CutSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::CanPasteSelection(const CQuvProperty&, const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::PasteSelection(const CQuvProperty&, const CQuvProperty&, bool& madeNewObject) {
  madeNewObject = false;
  return QUV_SKIPPED;
}
CQuvError CZarvApp::CanDeleteSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::DeleteSelection(const CQuvProperty&) { return QUV_SKIPPED; }
CQuvError CZarvApp::CanShowSelectionProperties(const CQuvProperty& selection) {
  if (IsEmptySelection(selection)) return QUV_SKIPPED;
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  if (selection.GetCount() > 1) return QUV_ANSWER_YES;
  const CQuvProperty* objectProperties = selection.GetPropertyPointer(0u)->GetPropertyPointer(g_cObjectProperties);
  if (QuvClassNameFromProperties(*objectProperties).empty())
    return CQuvError(
        QUV_FAILURE,
        (ZarvLoadAppString(kSelectedObjectInvalid) + ". " + ZarvAppText(kObjectPropertiesMustIncludeClass)).c_str());
  return QUV_ANSWER_YES;
}
CQuvError CZarvApp::ShowSelectionProperties(const CQuvProperty& selection, bool readOnly) {
  CQuvError error = CanShowSelectionProperties(selection);
  if (error.IsError() || error != QUV_ANSWER_YES) return error;
  if (selection.GetCount() > 1) {
    ZarvShowMultipleSelectionSheet();
    return {};
  }
  CQuvObjectReference object(*selection.GetPropertyPointer(0u)->GetPropertyPointer(g_cObjectProperties));
  object.ShowPropertySheet(readOnly);
  return {};
}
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
CQuvError CZarvApp::ClearWorkspace() { return {}; }
