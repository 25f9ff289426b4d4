// The application's commands that do not depend on the tree selection, the rule that enables each
// of them, and the checks of the New pages.
#include "zarv10/ZarvCommands.h"

#include <algorithm>

#include "plat/gui/propsheet.h"
#include "plat/gui/win.h"
#include "plat/text.h"
#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvMessages.h"
#include "quvutil/QuvPath.h"
#include "zarv10/ZarvActionStringIds.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvActionsInternal.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarv10/ZarvCommandIds.h"
#include "zarv10/ZarvDialogs.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::app;
using namespace zarvactions;

// ---- enabling rules

const std::vector<ZarvCommandEntry>& ZarvApplicationCommands() {
  using R = ZarvCommandRule;
  // Built on the first call and then shared by reference, so callers must not keep changes of
  // their own in it. An id missing here gets no handlers from RegisterCommands and counts as
  // Always in ZarvCommandRuleOf. The one entry for ID_ZARV_RECENT_WORKSPACE stands for ten
  // consecutive ids.
  static const std::vector<ZarvCommandEntry> commands = {
      {ID_ZARV_NEW, R::FileCommand},
      {ID_ZARV_OPEN_WORKSPACE, R::FileCommand},
      {ID_ZARV_SAVE_WORKSPACE, R::FileCommand},
      {ID_ZARV_CLOSE_WORKSPACE, R::FileCommand},
      {ID_ZARV_SAVE_ALL, R::FileCommand},
      {ID_ZARV_RECENT_WORKSPACE, R::FileCommand},
      {ID_ZARV_INSERT_PROJECT, R::FileCommand},
      {ID_ZARV_BUILD_ACTIVE, R::ActiveProjectCommand},
      {ID_ZARV_CLEAN_ACTIVE, R::ActiveProjectCommand},
      {ID_ZARV_CHECK_ACTIVE_DEPENDENCIES, R::ActiveProjectCommand},
      {ID_ZARV_CLEAN_ALL, R::AllProjectsCommand},
      {ID_ZARV_CHECK_ALL_DEPENDENCIES, R::AllProjectsCommand},
      {ID_ZARV_STOP_BUILD, R::StopBuildClean},
      {ID_ZARV_SET_ACTIVE_PROJECT, R::SetActiveProject},
      {ID_ZARV_ETK_IMPORT, R::EtkImport},
      {ID_ZARV_STOP_TOOL, R::StopTool},
      {ID_ZARV_OPTIONS, R::NotClosing},
      {ID_ZARV_HTTP_GALLERY, R::NotClosing},
      {ID_ZARV_WEB_PAGE, R::Always},
      {ID_ZARV_DUMP, R::Always},
  };
  return commands;
}

// Decides from the given snapshot alone, with no query and no side effect, so a rule can be
// checked by filling in a ZarvCommandState by hand.
bool ZarvRuleEnables(ZarvCommandRule rule, const ZarvCommandState& s) {
  // The common ground of four rules. While a load runs in a ready program, New, Save and Build are
  // all disabled by this one flag, whereas StopTool stays enabled by the same loadRuns.
  const bool fileCommand = !s.closing && s.ready && !s.loadRuns;
  switch (rule) {
    case ZarvCommandRule::Always:
      return true;
    case ZarvCommandRule::FileCommand:
      return fileCommand;
    case ZarvCommandRule::SetActiveProject:
      return fileCommand && s.projectExists;
    case ZarvCommandRule::ActiveProjectCommand:
      // Building or cleaning one project needs a known active project; the rule for all projects
      // below asks instead that at least one project exists.
      return fileCommand && !s.buildOrCleanRuns && s.activeProjectKnown;
    case ZarvCommandRule::AllProjectsCommand:
      return fileCommand && !s.buildOrCleanRuns && s.projectExists;
    case ZarvCommandRule::StopBuildClean:
      // Does not ask for readiness or for the absence of a load: a running build must stay
      // stoppable in either case.
      return !s.closing && s.buildOrCleanRuns;
    case ZarvCommandRule::EtkImport:
      // loadRuns is left out on purpose of the condition: an import may be started beside a
      // workspace load, but not beside another import.
      return !s.closing && s.ready && !s.etkImportRuns;
    // A full import that runs before the minimum load is complete does not enable the command by
    // itself; OnStopTool applies the same condition when it picks the tools to abort.
    case ZarvCommandRule::StopTool:
      // Besides the full import: the remote gallery, and a workspace or project load, whose batch
      // files may never end.
      return !s.closing && s.ready &&
             ((s.fullEtkImportRuns && s.minimumEtkLoadComplete) || s.galleryLoadRuns || s.loadRuns);
    case ZarvCommandRule::NotClosing:
      return !s.closing;
  }
  // Reached only for a value that no case names; such a rule disables its command.
  return false;
}

// Looks the id up in the table by linear search, after folding the recent workspace ids into one.
ZarvCommandRule ZarvCommandRuleOf(unsigned id) {
  // The ids from base + 1 to base + 9 take the rule of the base entry. For example base + 3
  // becomes base and yields FileCommand, while base + 10 is left alone and searched for as itself.
  if (id > ID_ZARV_RECENT_WORKSPACE && id < ID_ZARV_RECENT_WORKSPACE + 10) id = ID_ZARV_RECENT_WORKSPACE;
  for (const ZarvCommandEntry& entry : ZarvApplicationCommands())
    if (entry.id == id) return entry.rule;
  // An id that the table does not know counts as enabled, so a new command that needs a rule must
  // be entered there.
  return ZarvCommandRule::Always;
}

CZarvCommands::CZarvCommands(CZarvWorkbenchApp& app) : m_app(app) {}

// Walks the table and gives the application a run handler and an update handler per entry. The
// handlers capture this object, so they must not be called after it is gone.
void CZarvCommands::RegisterCommands() {
  for (const ZarvCommandEntry& entry : ZarvApplicationCommands()) {
    // A local copy, which the lambdas below capture by value, so each handler keeps the id of its
    // own entry.
    const unsigned id = entry.id;
    if (id == ID_ZARV_RECENT_WORKSPACE) {
      // Covers ten slots, id to id + 9, matching the limit of 10 used in RunCommand and
      // ZarvCommandRuleOf. The chosen id is handed on because it tells which slot was picked.
      m_app.onCommandRange(id, id + 9, [this](plat::gui::CommandId chosen) { OnOpenRecentWorkspace(chosen); });
    } else if (id != ID_ZARV_WEB_PAGE) {
      // ID_ZARV_WEB_PAGE is passed over by the condition above, and RunCommand has no case for it
      // either. The result of RunCommand is not used here.
      m_app.onCommand(id, [this, id] { RunCommand(id); });
    }
    // A command that is always enabled needs no update handler, which also saves it the queries of
    // CommandState.
    if (entry.rule != ZarvCommandRule::Always)
      m_app.onUpdate(id, [this, id](plat::gui::CmdUI& ui) { ui.enable(IsCommandEnabled(id)); });
  }
}

// Compares the whole text including the chained error, so the same failure is written once while a
// failure with another message is written anew. The texts stay in m_logged for later calls.
void CZarvCommands::LogOnce(const CString& text) {
  if (std::find(m_logged.begin(), m_logged.end(), text) != m_logged.end()) return;
  m_logged.push_back(text);
  m_app.PostOutputText(text + "\r\n");
}

// Takes a fresh snapshot on each call, asking the application for its running tools and the store
// for the projects. Nothing is cached, so the answer follows a tool as soon as it starts or ends.
ZarvCommandState CZarvCommands::CommandState() {
  ZarvCommandState s;
  s.closing = m_app.IsClosing();
  s.ready = m_app.IsReady();
  s.loadRuns = m_app.FindRunningLoad() != nullptr;
  s.buildOrCleanRuns = m_app.FindRunningBuildOrClean() != nullptr;
  s.etkImportRuns = m_app.FindRunningEtkImport() != nullptr;
  s.fullEtkImportRuns = m_app.FindRunningFullEtkImport() != nullptr;
  s.galleryLoadRuns = m_app.FindRunningTool(g_cCZarvLoadHttpGallery) != nullptr;
  s.minimumEtkLoadComplete = m_app.IsMinimumEtkLoadComplete();
  // Update handlers run on every idle pass: a query that fails disables the command and is
  // written to the output once, never as a box that would come back at once.
  CQuvProperty projects;
  CQuvError error = m_app.SelectProjects(projects);
  if (error.IsError()) LogOnce(ZarvActionTextChained(kFailedToQueryDatabaseForProjects, error));
  // The count is read only after a query without error; a failed query counts as no project and so
  // disables the commands that need one.
  s.projectExists = !error.IsError() && projects.GetCount() > 0;
  CQuvProperty active;
  error = ZarvGetActiveProject(active);
  // QUV_NOT_FOUND is the ordinary answer when no project is active, so it is not logged. Other
  // errors are, and they leave the active project unknown.
  if (error.IsError() && error.GetErrorCode() != QUV_NOT_FOUND)
    LogOnce(ZarvActionTextChained(kFailedToDetermineWhichProjectActive, error));
  s.activeProjectKnown = !error.IsError();
  return s;
}

// Builds the whole state for a single id, so each update handler that runs repeats the queries.
bool CZarvCommands::IsCommandEnabled(unsigned id) { return ZarvRuleEnables(ZarvCommandRuleOf(id), CommandState()); }

// The result tells whether the id belongs to this class, not whether the command succeeded: a
// cancelled dialog still gives true. The enabling rule is not tested here, so a caller that needs
// it asks IsCommandEnabled first.
bool CZarvCommands::RunCommand(unsigned id) {
  // Tested before the switch because the ten recent workspace ids share one handler and have no
  // case of their own.
  if (id >= ID_ZARV_RECENT_WORKSPACE && id < ID_ZARV_RECENT_WORKSPACE + 10) return OnOpenRecentWorkspace(id);
  switch (id) {
    case ID_ZARV_OPEN_WORKSPACE: OnOpenWorkspace(); return true;
    case ID_ZARV_SAVE_WORKSPACE: OnFileSaveWorkspace(); return true;
    case ID_ZARV_CLOSE_WORKSPACE: m_app.OpenDocumentFile(""); return true;
    case ID_ZARV_SAVE_ALL: m_app.OnFileSaveAll(); return true;
    case ID_ZARV_INSERT_PROJECT: OnInsertProjectIntoWorkspace(); return true;
    case ID_ZARV_BUILD_ACTIVE: OnBuildActiveProject(); return true;
    case ID_ZARV_CLEAN_ACTIVE: OnCleanActiveProject(); return true;
    case ID_ZARV_CHECK_ACTIVE_DEPENDENCIES: OnCheckActiveProjectDependencies(); return true;
    case ID_ZARV_CLEAN_ALL: OnCleanAll(); return true;
    case ID_ZARV_CHECK_ALL_DEPENDENCIES: OnCheckAllDependencies(); return true;
    case ID_ZARV_STOP_BUILD: OnStopBuildClean(); return true;
    case ID_ZARV_SET_ACTIVE_PROJECT: m_app.RunSetActiveProjectDialog(); return true;
    case ID_ZARV_NEW: m_app.RunNewSheet(); return true;
    case ID_ZARV_OPTIONS: OnOptions(); return true;
    case ID_ZARV_ETK_IMPORT: OnEtkImport(); return true;
    case ID_ZARV_STOP_TOOL: OnStopTool(); return true;
    case ID_ZARV_DUMP: OnDumpDatabase(); return true;
    case ID_ZARV_HTTP_GALLERY: OnLoadHttpGallery(); return true;
    default: return false;
  }
}

// ---- File

void CZarvCommands::OnOpenWorkspace() {
  CString path;
  if (m_app.AskOpenWorkspacePath(path)) m_app.OpenDocumentFile(path);
}

void CZarvCommands::OnFileSaveWorkspace() {
  CQuvProperty key(g_cWorkspaceKey);
  CQuvError error = m_app.SaveObject(key, false);
  // A cancelled save is the user's own choice and shows no box; other errors name the workspace
  // and carry the chained message.
  if (error.IsError() && error.GetErrorCode() != QUV_CANCELLED) {
    CQuvObjectReference workspace(key);
    ShowStop(QuvChainErrorMessageNormal(
        ZarvActionString(kFailedToSave) + " \"" + workspace.GetShortUserDescription() + "\".", error.GetErrorMsg()));
  }
}

// Opens the entry of the chosen slot, or drops it from the list when its file is gone. The result
// is true on every path, since the id was handled even if nothing was opened.
bool CZarvCommands::OnOpenRecentWorkspace(unsigned id) {
  // The distance from the first id is the position in the list: base + 2 gives index 2. The id
  // must not be below the base, which RunCommand and the registered range both ensure.
  const int index = static_cast<int>(id - ID_ZARV_RECENT_WORKSPACE);
  plat::gui::RecentFileList& recent = m_app.Settings().RecentWorkspaceList();
  // The index must lie below both limits before entries() is read; a slot without an entry is
  // quietly ignored.
  if (index >= recent.size() || index >= recent.count()) return true;
  // A copy rather than a reference, so the path stays valid even if opening the workspace changes
  // the list.
  const CString path = recent.entries()[static_cast<std::size_t>(index)];
  if (QuvDoesFileExist(path, true))
    m_app.OpenDocumentFile(path);
  else
    recent.remove(index);
  return true;
}

void CZarvCommands::OnInsertProjectIntoWorkspace() {
  CString root;
  // The root is needed twice, for the folder in which the dialog starts and for the load tool, so
  // without it the command ends before any dialog.
  CQuvError error = ZarvGetWinceRoot(root);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToLocateWINCEDirectory, error));
    return;
  }
  // Asks again after a name that is already in the workspace. The loop ends when the dialog is
  // dismissed or when the load tool has been handed over.
  for (;;) {
    CString name;
    if (!m_app.RunInsertProjectDialog(QuvNormalizePath(ZarvPublicFolder(root), false, true), name)) return;
    // The key built from the name alone is enough to ask the store whether such a project exists,
    // before any tool is made.
    CQuvObjectReference existing(ProjectKey(name));
    if (existing.ObjectExists()) {
      ShowWarning(ZarvActionString(kProject) + " \"" + name + "\" " + ZarvActionText(kAlreadyInCurrentWorkspace));
      continue;
    }
    IZarvActionTools* tools = m_app.ActionTools();
    // Without a tool factory a null pointer is passed on in place of the tool; the same pattern
    // serves the ETK import and the gallery.
    m_app.Tools().StartMadeToolShowingFailure(tools ? tools->CreateLoadProject(name, root) : nullptr);
    return;
  }
}

// ---- Build

namespace {

using ProjectAction = CQuvError (CZarvWorkbenchApp::*)(const CQuvProperty&, bool);

// Shared body of the three commands on the active project: finds the project, calls the given
// member function on it, and shows a failure under failureText.
void OnActiveProject(CZarvWorkbenchApp& app, ProjectAction action, UINT failureText) {
  CQuvProperty active;
  CQuvError error = ZarvGetActiveProject(active);
  // Must come before the general error test: having no active project ends the command quietly
  // instead of with a stop box.
  if (error.GetErrorCode() == QUV_NOT_FOUND) return;
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToDetermineWhichProjectActive, error));
    return;
  }
  error = (app.*action)(active, false);
  // An error without a message shows no box.
  if (error.IsError() && error.HasErrorMsg()) ShowStop(ZarvActionTextChained(failureText, error));
}

// Counterpart of OnActiveProject for all projects: the whole list goes into one call of the
// action, not one call per project. An empty list is passed on as well.
void OnAllProjects(CZarvWorkbenchApp& app, ProjectAction action, UINT failureText) {
  CQuvProperty projects;
  CQuvError error = app.SelectProjects(projects);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToQueryDatabaseForProjects, error));
    return;
  }
  error = (app.*action)(projects, false);
  if (error.IsError() && error.HasErrorMsg()) ShowStop(ZarvActionTextChained(failureText, error));
}

}  // namespace

void CZarvCommands::OnBuildActiveProject() {
  OnActiveProject(m_app, &CZarvWorkbenchApp::BuildProject, kFailedToBuildObject);
}
void CZarvCommands::OnCleanActiveProject() {
  OnActiveProject(m_app, &CZarvWorkbenchApp::CleanProject, kFailedToCleanSelections);
}
void CZarvCommands::OnCheckActiveProjectDependencies() {
  // The enabling rule does not look at the full load, so the command can be chosen without it and
  // has to explain itself here.
  if (!m_app.IsFullEtkLoadComplete()) {
    ShowWarning(ZarvActionText(kFullETKLoadMustBePerformed));
    return;
  }
  OnActiveProject(m_app, &CZarvWorkbenchApp::CheckProjectDependencies, kFailedToCheckDependencies);
}
void CZarvCommands::OnCleanAll() {
  OnAllProjects(m_app, &CZarvWorkbenchApp::CleanProjects, kFailedToCleanAllProjects);
}
void CZarvCommands::OnCheckAllDependencies() {
  if (!m_app.IsFullEtkLoadComplete()) {
    ShowWarning(ZarvActionText(kFullETKLoadMustBePerformed));
    return;
  }
  OnAllProjects(m_app, &CZarvWorkbenchApp::CheckDependenciesOfProjects, kFailedToCheckDependencies);
}

// Aborts at most one tool: a clean is looked for only when no build runs. If the tool ended before
// the command arrived, nothing happens.
void CZarvCommands::OnStopBuildClean() {
  CQuvTool* tool = m_app.FindRunningBuild();
  if (!tool) tool = m_app.FindRunningClean();
  if (tool) m_app.AbortTool(tool);
}

// ---- Tools

void CZarvCommands::OnEtkImport() {
  // Tested here because the EtkImport rule looks at running imports only, not at finished ones.
  if (m_app.IsFullEtkLoadComplete()) {
    ShowWarning("The ETK has already been fully imported.");
    return;
  }
  const bool minimum = m_app.IsMinimumEtkLoadComplete();
  const CString question = minimum ? "A minimum import of the ETK has already been completed. Import the remainder of "
                                     "the ETK? This may take several minutes."
                                   : "Import the ETK? This may take several minutes.";
  if (!AskYesNo(question, MB_ICONQUESTION)) return;
  IZarvActionTools* tools = m_app.ActionTools();
  // The argument is the opposite of the minimum flag: true when nothing has been imported yet,
  // false when the minimum is already there and only the remainder is wanted.
  m_app.Tools().StartMadeToolShowingFailure(tools ? tools->CreateEtkImport(!minimum) : nullptr);
}

void CZarvCommands::OnStopTool() {
  // The full import only once the minimum load is complete: the program needs what that brings.
  CQuvTool* const stoppable[] = {m_app.IsMinimumEtkLoadComplete() ? m_app.FindRunningFullEtkImport() : nullptr,
                                 m_app.FindRunningTool(g_cCZarvLoadHttpGallery), m_app.FindRunningLoadWorkspace(),
                                 m_app.FindRunningLoadProject()};
  // Goes through all four candidates, so several running tools are stopped by one command; a null
  // entry means that such a tool is not running or may not be stopped yet.
  for (CQuvTool* tool : stoppable) {
    if (!tool) continue;
    // The name is read before the abort, after which the pointer is not used again.
    m_app.PostOutputText(QuvFormat(ZarvLoadAppString(kStopping).c_str(), tool->GetToolName().c_str()) + "\n");
    m_app.AbortTool(tool);
  }
}

void CZarvCommands::OnOptions() {
  plat::gui::PropertySheet sheet(ZarvActionString(kOptions));
  sheet.addHeaderFlags(plat::gui::PSH_NOAPPLYNOW);
  CZarvStartUpPropertyPage startUp;
  startUp.m_bShowEtkLoadOptionsDialog = m_app.Settings().ShowEtkLoadOptionsDialog();
  startUp.m_bPerformMinimumEtkLoad = m_app.Settings().PerformMinimumEtkLoad();
  CZarvFontsPropertyPage fonts;
  fonts.m_treeViewFont = *m_app.GetTreeViewFont();
  fonts.m_outputViewFont = *m_app.GetOutputViewFont();
  // The sheet receives addresses of local pages, so both pages must live until doModal has
  // returned; their members carry the values in and out.
  sheet.addPage(&startUp);
  sheet.addPage(&fonts);
  // Until this point only the pages' own members have changed, so leaving by another way than OK
  // discards everything.
  if (sheet.doModal() != plat::gui::win::IDOK) return;
  m_app.Settings().SetShowEtkLoadOptionsDialog(startUp.m_bShowEtkLoadOptionsDialog);
  m_app.Settings().SetPerformMinimumEtkLoad(startUp.m_bPerformMinimumEtkLoad);
  // A font is written back only when the page reports a confirmed choice, so the mark that a font
  // was set is not made by merely pressing OK.
  if (fonts.m_bTreeViewFontChanged) {
    *m_app.GetTreeViewFont() = fonts.m_treeViewFont;
    m_app.Settings().SetTreeViewFontSet();
  }
  if (fonts.m_bOutputViewFontChanged) {
    *m_app.GetOutputViewFont() = fonts.m_outputViewFont;
    m_app.SetOutputViewFontSet();
  }
  IZarvMainWindow* frame = m_app.MainWindow();
  // Sent after every OK with an open document, whether or not the tree font was changed.
  if (frame && frame->HasDocument()) frame->UpdateAllViews(HINT_TREE_FONT_CHANGED, nullptr);
}

void CZarvCommands::OnDumpDatabase() {
  CString path;
  // Leaving the path dialog ends the command before the database is touched.
  if (!m_app.AskDumpPath(path)) return;
  CQuvError error = m_app.Database().Save(QuvNormalizePath(path, false, true), true);
  if (error.IsError()) ShowStop(ZarvActionTextChained(kFailedToSaveDatabase, error));
}

void CZarvCommands::OnLoadHttpGallery() {
  IZarvActionTools* tools = m_app.ActionTools();
  m_app.Tools().StartMadeToolShowingFailure(
      tools ? tools->CreateLoadHttpGallery(m_app.Settings().GalleryPageTimeLimit()) : nullptr);
}

// ---- New pages

CString ZarvCheckNewProjectName(const CString& name) {
  // The first test that fails decides the message, and backslash and space have messages of their
  // own. A name such as "a b\c" breaks both rules and is reported for the backslash.
  if (name.empty()) return ZarvActionText(kProjectNameMustNotBeBlank);
  if (name.find('\\') != CString::npos)
    return ZarvActionString(kProjectNameMustNotContainAny) + " \"\\\" " + ZarvActionText(kCharacters);
  if (name.find(' ') != CString::npos)
    return ZarvActionString(kProjectNameMustNotContainAny) + " " + ZarvActionString(kSpace) + " " +
           ZarvActionText(kCharacters);
  // The name becomes a folder under the project root and a file name: one plain folder name only.
  if (name == "." || name == ".." || name.find_first_of("/:*?\"<>|") != CString::npos ||
      std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 32; }))
    return "The project name must be a plain folder name.";
  // An empty result means that the name is accepted; callers show any other result as the reason
  // for refusal.
  return {};
}

// Fills path and returns true, or fills message and returns false; the other output is left as it
// was.
bool ZarvMakeWorkspacePath(const CString& location, const CString& name, CString& path, CString& message) {
  if (name.empty()) {
    message = ZarvActionText(kWorkspaceNameMustNotBeBlank);
    return false;
  }
  if (location.empty()) {
    message = ZarvActionText(kWorkspaceLocationMustNotBeBlank);
    return false;
  }
  CString drive, directory, base, extension;
  // Location and name are joined first and split together, so the extension is judged on the
  // complete path.
  QuvSplitPath(location + "\\" + name, drive, directory, base, extension);
  // The leading dot is removed for the comparison and put back when the path is rebuilt.
  if (!extension.empty() && extension.front() == '.') extension.erase(0, 1);
  // "demo" gets the extension here and becomes "demo.zvw". "demo.ZVW" passes the test below with
  // its own spelling kept, while "demo.txt" is refused.
  if (extension.empty()) extension = "zvw";
  if (!plat::equalsIgnoreCase(extension, "zvw")) {
    message = ZarvActionString(kWorkspaceExtensionMustBe) + " \".zvw\".";
    return false;
  }
  path = QuvNormalizePath(drive + directory + "\\" + base + "." + extension, false, true);
  return true;
}
