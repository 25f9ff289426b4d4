// How the workbench's actions run their dialogs: the New sheet, the insert and Set Active Project
// dialogs, and the file dialogs of workspaces and of the dump.
#include "zarv10/ZarvActionsDialogs.h"

#include "plat/gui/prompts.h"
#include "plat/gui/win.h"
#include "zarv10/ZarvActions.h"

namespace win = plat::gui::win;

// Runs the dialogs modally for the actions and hands back what the user chose. Input fields are
// set before doModal, and an answer is copied out only after OK or a chosen path; a false result
// leaves the caller's variable as it was. The three file questions differ just in the request they
// fill in and share AskFile for the rest.
void CZarvWorkbenchApp::RunNewSheet() { ZarvRunNewSheet(*this); }

void CZarvWorkbenchApp::RunInsertCeObjectDialog(const CString& className, const CString& projectName) {
  CZarvInsertCeObjectDialog dialog(className);
  dialog.m_projectName = projectName;
  dialog.doModal();
}

void CZarvWorkbenchApp::RunSetActiveProjectDialog() {
  CZarvSetActiveProjectDialog dialog;
  dialog.doModal();
}

bool CZarvWorkbenchApp::RunInsertProjectDialog(const CString& publicDirectory, CString& projectName) {
  CZarvInsertProjectDialog dialog;
  dialog.m_publicDirectory = publicDirectory;
  if (dialog.doModal() != win::IDOK) return false;
  projectName = dialog.m_projectName;
  return true;
}

namespace {

// No result and an empty list both count as cancelled. Of several chosen paths only the first is
// used.
bool AskFile(plat::gui::FileDialogRequest request, CString& path) {
  const auto chosen = plat::gui::prompts().fileDialog(request);
  if (!chosen || chosen->empty()) return false;
  path = chosen->front();
  return true;
}

// Label and pattern alternate between the bars, and a double bar ends the list.
const char kWorkspaceFilter[] = "Workspace (*.zvw)|*.zvw|All Files (*.*)|*.*||";

}  // namespace

bool CZarvWorkbenchApp::AskOpenWorkspacePath(CString& path) {
  plat::gui::FileDialogRequest request;
  request.filter = kWorkspaceFilter;
  // OFN_PATHMUSTEXIST asks for an existing folder, not an existing file, so the returned path can
  // still name a missing workspace.
  request.flags = win::OFN_PATHMUSTEXIST | win::OFN_SHAREAWARE;
  return AskFile(request, path);
}

bool CZarvWorkbenchApp::AskSaveWorkspacePath(CString& path) {
  plat::gui::FileDialogRequest request;
  request.save = true;
  request.filter = kWorkspaceFilter;
  request.defaultExt = "zvw";
  request.initialFile = "My Workspace.zvw";
  request.flags = win::OFN_OVERWRITEPROMPT | win::OFN_PATHMUSTEXIST;
  return AskFile(request, path);
}

bool CZarvWorkbenchApp::AskDumpPath(CString& path) {
  plat::gui::FileDialogRequest request;
  request.save = true;
  request.filter = "Text File (*.txt)|*.txt|All Files (*.*)|*.*||";
  request.defaultExt = "txt";
  request.initialFile = "Dump";
  request.flags = win::OFN_OVERWRITEPROMPT;
  return AskFile(request, path);
}
