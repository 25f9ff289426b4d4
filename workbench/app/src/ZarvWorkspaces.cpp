// The application's workspaces: the database, opening and closing, the hand-over from another
// start, clearing, and the save pass of the exit.
#include "zarv10/ZarvWorkspaces.h"

#include "plat/gui/win.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvActionsInternal.h"
#include "zarv10/ZarvApp.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvToolsUserInterface.h"

using namespace zarv::app;
using zarvactions::ShowStop;

namespace {

// Workspace changes run in a fixed order: save what is modified, clear the stored workspace, then
// start a tool that loads the new one. A forwarded open command joins the same path once the
// application can take it. All work goes through the application object, which supplies the
// database, tools, settings and main window; the window may be absent and is checked before use.
// Database change reports travel the other way, posted to the main window and passed to the views
// as hints.
const char kExitAnyway[] = "Exit anyway and lose the change?";

}  // namespace

CZarvWorkspaces::CZarvWorkspaces(CZarvApp& app) : m_app(app) {}

// Creation parameters form a nested property list: each table is a property holding its own size,
// 40 for classes and 20 for threads, while the property sheets are given as module and class name
// strings. A failure is shown here and not returned, so the caller cannot tell from this call that
// creation failed.
void CZarvWorkspaces::CreateObjectDatabase() {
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
  CQuvError error = m_app.Database().Create(parameters, &m_app);
  if (error.IsError()) ShowStop(ZarvAppTextChained(kFailedToCreateDatabase, error));
}

// ---- opening and closing

void CZarvWorkspaces::OpenDocumentFile(const CString& path) {
  IZarvMainWindow* frame = m_app.MainWindow();
  if (!frame || !frame->HasDocument()) return;
  // Opening the workspace whose path is already the title does nothing, so it is neither saved nor
  // reloaded.
  if (path == frame->GetDocumentTitle()) return;
  // Saving comes before clearing because clearing drops the workspace's contents. Cancelling
  // leaves everything as it was without a message; any other save error is shown and also ends the
  // open.
  CQuvError error = m_app.SaveModifiedFiles();
  if (error == QUV_CANCELLED) return;
  if (error.IsError()) {
    ShowStop(ZarvAppTextChained(kFailedToSaveAllModifiedFiles, error) + " " + ZarvAppText(kWorkspaceLoadAborted));
    return;
  }
  // Unlike a failed save, a failed clear is only reported and the open goes on.
  error = m_app.ClearWorkspace();
  if (error.IsError())
    ShowStop(QuvChainErrorMessageNormal(ZarvLoadAppString(kFailedToClearWorkspace) + ". ", error.GetErrorMsg()) + " " +
             ZarvLoadAppString(kContinuing) + "...");
  // An empty path asks for a new workspace: the cleared one is kept under the untitled name and no
  // load tool is started.
  if (path.empty()) {
    frame->SetDocumentTitle(kZarvUntitledWorkspace);
    return;
  }
  IZarvToolFactory* factory = m_app.ToolFactory();
  // A null factory passes a null tool on. The title and the recent list change only after this
  // call succeeds, so a load that did not start leaves no trace in either.
  if (!m_app.Tools().StartMadeToolShowingFailure(factory ? factory->CreateLoadWorkspace(path) : nullptr)) return;
  frame->SetDocumentTitle(path);
  m_app.Settings().RecentWorkspaceList().add(path);
}

void CZarvWorkspaces::OnDDECommand(const CString& command) {
  CString path;
  if (!ZarvParseDdeOpen(command, path)) return;
  IZarvMainWindow* frame = m_app.MainWindow();
  if (!frame) return;
  // The window comes forward for a well-formed open command even when the next check then refuses
  // to open the path.
  frame->ShowMainWindow();
  if (!TakesDDECommand(command)) return;
  OpenDocumentFile(path);
}

bool CZarvWorkspaces::TakesDDECommand(const CString& command) const {
  CString path;
  if (!ZarvParseDdeOpen(command, path) || !m_app.MainWindow()) return false;
  // A forwarded open is the Open Workspace command: only while it would be enabled.
  return !m_app.IsClosing() && m_app.IsReady() && !m_app.FindRunningLoad();
}

// Empties the workspace object in place instead of replacing it: the contained children go first,
// then class name, path and file flag are written back to their starting values.
void CZarvWorkspaces::ClearWorkspace() {
  CZarvWaitCursor wait;
  CQuvObjectReference workspace(g_cWorkspaceKey);
  workspace.DeleteChildObjects(g_cContainsRelationshipKey);
  CQuvProperty update = zarvactions::List();
  update.AddProperty(CQuvProperty(g_cClassName, g_cCZarvWorkspace.str()));
  update.AddProperty(CQuvProperty(g_cPath, CString()));
  update.AddProperty(CQuvProperty(g_cRepresentsFile, 1));
  workspace.Update(update, true);
  // The projects the last workspace did not load are not the next one's.
  CQuvProperty properties;
  if (!workspace.GetProperties(properties).IsError())
    ZarvMarkProjectsNotLoaded(workspace, ZarvProjectsNotLoaded(properties), false);
  // This has to follow the updates above, so that the emptied workspace does not count as a change
  // to save.
  workspace.SetModifiedFlag(false);
  if (m_app.MainWindow()) m_app.MainWindow()->SetDocumentTitle(kZarvUntitledWorkspace);
}

// ---- the exit

bool CZarvWorkspaces::SaveBeforeExit() {
  // True lets the exit go on. Cancelling the save or an error with a message keeps the program
  // open; an error without a message leads to the question below.
  CQuvError error = m_app.SaveModifiedFiles();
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

// ---- the database's change reports

void CZarvWorkspaces::OnObjectChanged(const CQuvProperty& key) {
  // The work runs later, so the lambda holds its own key and looks the window up again, since it
  // may have gone by then. Views get a pointer into the lambda, valid only during the update call.
  m_app.PostToMainWindow([this, key] {
    IZarvMainWindow* frame = m_app.MainWindow();
    if (frame && frame->HasDocument()) frame->UpdateAllViews(HINT_OBJECT_CHANGED, &key);
  });
}

void CZarvWorkspaces::OnObjectsRelated(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                                       const CQuvProperty& childKey) {
  PostHint(HINT_OBJECTS_RELATED, parentKey, relationshipKey, childKey);
}

void CZarvWorkspaces::OnObjectsUnrelated(const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                                         const CQuvProperty& childKey) {
  PostHint(HINT_OBJECTS_UNRELATED, parentKey, relationshipKey, childKey);
}

void CZarvWorkspaces::PostHint(long hint, const CQuvProperty& parentKey, const CQuvProperty& relationshipKey,
                               const CQuvProperty& childKey) {
  // Both relationship reports share this path and differ only in the hint. The three keys travel
  // as one structure owned by the lambda, whose address is good only while the views update.
  m_app.PostToMainWindow([this, hint, change = RELATIONSHIPCHANGE{parentKey, relationshipKey, childKey}] {
    IZarvMainWindow* frame = m_app.MainWindow();
    if (frame && frame->HasDocument()) frame->UpdateAllViews(hint, &change);
  });
}
