// The New sheet and its Files, Projects and Workspaces pages.
#include "zarv10/ZarvActionsDialogs.h"

#include "plat/gui/prompts.h"
#include "plat/gui/win.h"
#include "quvstore/QuvObjectDatabase.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvMessages.h"
#include "quvutil/QuvPath.h"
#include "zarv10/ZarvActionStringIds.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvActionsInternal.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvTools.h"
#include "zarvtools/ZarvToolsUserInterface.h"

using namespace zarv::app;
using namespace zarvactions;
using plat::gui::ControlKind;
using plat::gui::DialogTemplate;

namespace win = plat::gui::win;

namespace {

// Control ids of the dialogs and pages, by dialog (an id names a control of one dialog only).
enum : int {
  // New: Files
  kNewFileType = 1008,
  kNewFileProject = 1010,
  kNewFileName = 1011,
  kNewFileLocation = 1017,
  // New: Projects
  kNewProjectName = 1001,
  kNewProjectNewWorkspace = 1006,
  kNewProjectAddToWorkspace = 1007,
  kNewProjectBase = 1009,
  kNewProjectLocation = 1012,
  // New: Workspaces
  kNewWorkspaceType = 1000,
  kNewWorkspaceLocation = 1002,
  kNewWorkspaceName = 1003,
  kNewWorkspaceBrowse = 1005,
};

// File name and location are read-only because the page derives both from the chosen type and
// project. The two lists are sorted, so an entry's index need not follow the order of adding; the
// code reads the selected text back instead.
DialogTemplate NewFileTemplate() {
  return {
      "Files",
      250,
      140,
      {
          {-1, ControlKind::Static, "File type:", 7, 7, 110, 8},
          {kNewFileType, ControlKind::ListBox, "", 7, 17, 110, 52, plat::gui::kSorted | plat::gui::kVScroll},
          {-1, ControlKind::Static, "Add to project:", 126, 7, 117, 8},
          {kNewFileProject, ControlKind::ComboBox, "", 126, 17, 117, 80,
           plat::gui::kSorted | plat::gui::kDropDownList | plat::gui::kVScroll},
          {-1, ControlKind::Static, "File name:", 7, 76, 236, 8},
          {kNewFileName, ControlKind::Edit, "", 7, 86, 236, 12, plat::gui::kReadOnly | plat::gui::kAutoHScroll},
          {-1, ControlKind::Static, "Location:", 7, 104, 236, 8},
          {kNewFileLocation, ControlKind::Edit, "", 7, 114, 236, 12, plat::gui::kReadOnly | plat::gui::kAutoHScroll},
      },
      "id146"};
}

// The location is read-only and follows the project name. Only the first radio button carries
// kGroup, which puts both in one group.
DialogTemplate NewProjectTemplate() {
  return {"Projects",
          250,
          140,
          {
              {-1, ControlKind::Static, "Base new project on:", 7, 7, 110, 8},
              {kNewProjectBase, ControlKind::ListBox, "", 7, 17, 110, 112, plat::gui::kSorted | plat::gui::kVScroll},
              {-1, ControlKind::Static, "Project name:", 126, 7, 117, 8},
              {kNewProjectName, ControlKind::Edit, "", 126, 17, 117, 12, plat::gui::kAutoHScroll},
              {-1, ControlKind::Static, "Location:", 126, 36, 117, 8},
              {kNewProjectLocation, ControlKind::Edit, "", 126, 46, 117, 12,
               plat::gui::kReadOnly | plat::gui::kAutoHScroll},
              {kNewProjectNewWorkspace, ControlKind::RadioButton, "Create new workspace", 126, 72, 117, 10,
               plat::gui::kGroup},
              {kNewProjectAddToWorkspace, ControlKind::RadioButton, "Add to current workspace", 126, 86, 117, 10},
          },
          "id147"};
}

// Unlike on the Projects page the location can be typed here, or chosen with the button beside it.
DialogTemplate NewWorkspaceTemplate() {
  return {"Workspaces",
          250,
          140,
          {
              {-1, ControlKind::Static, "Workspace type:", 7, 7, 110, 8},
              {kNewWorkspaceType, ControlKind::ListBox, "", 7, 17, 110, 112, plat::gui::kVScroll},
              {-1, ControlKind::Static, "Workspace name:", 126, 7, 117, 8},
              {kNewWorkspaceName, ControlKind::Edit, "", 126, 17, 117, 12, plat::gui::kAutoHScroll},
              {-1, ControlKind::Static, "Location:", 126, 36, 117, 8},
              {kNewWorkspaceLocation, ControlKind::Edit, "", 126, 46, 97, 12, plat::gui::kAutoHScroll},
              {kNewWorkspaceBrowse, ControlKind::PushButton, "...", 226, 46, 17, 12},
          },
          "id148"};
}

}  // namespace

// ---- New: Files

CZarvNewFilePropertyPage::CZarvNewFilePropertyPage() : CZarvPropertyPage(NewFileTemplate(), "Files") {
  onSelChange(kNewFileType, [this] { TypeChanged(); });
  onSelChange(kNewFileProject, [this] { ProjectChanged(); });
}

// The project combo box is not exchanged: Relocate and onApply read its selection directly.
// m_fileClass has no control either and has to be set together with m_fileType.
void CZarvNewFilePropertyPage::doDataExchange(plat::gui::DataExchange& dx) {
  dx.text(kNewFileName, m_fileName);
  dx.text(kNewFileLocation, m_location);
  dx.lbString(kNewFileType, m_fileType);
}

void CZarvNewFilePropertyPage::Relocate() {
  // Works out m_location from the selected project and m_fileName. Without a project the old
  // location stays. Only the member changes, so callers follow up with updateData(false) to show
  // it.
  if (controls().count(kNewFileProject) == 0) return;
  const int selected = controls().curSel(kNewFileProject);
  const CString project = selected >= 0 ? controls().itemText(kNewFileProject, selected) : CString();
  if (project.empty()) return;
  m_location = QuvNormalizePath(ZarvProjectFilesFolder(m_rootDirectory, project) + "\\" + m_fileName, false, true);
}

bool CZarvNewFilePropertyPage::onInitDialog() {
  PropertyPage::onInitDialog();
  // If this fails the page stays open with its lists empty, and onApply then refuses because no
  // project is selected.
  CQuvError error = ZarvGetWinceRoot(m_rootDirectory);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToLocateProjectRootDirectory, error));
    return true;
  }
  std::vector<CString> projects;
  NamesOfClass(g_cCZarvProject, g_cProjectName, projects);
  for (const CString& name : projects) controls().addString(kNewFileProject, name);
  controls().addString(kNewFileType, ".BIB File");
  controls().addString(kNewFileType, ".REG File");
  // Type, name and class are set together and must agree, as in TypeChanged. The type text has to
  // match the list entry exactly, since the data exchange selects by string.
  m_fileType = ".BIB File";
  m_fileName = "PROJECT.BIB";
  m_fileClass = g_cCZarvBibFile;
  // The first project is selected before Relocate, which reads the selection to build the
  // location.
  if (controls().count(kNewFileProject) > 0) controls().setCurSel(kNewFileProject, 0);
  Relocate();
  updateData(false);
  return true;
}

void CZarvNewFilePropertyPage::TypeChanged() {
  // Fetches the new selection into m_fileType before the comparison; a type other than ".REG File"
  // is treated as .BIB. The name and class follow, then the location, which contains the name.
  updateData(true);
  if (m_fileType == ".REG File") {
    m_fileName = "PROJECT.REG";
    m_fileClass = g_cCZarvRegFile;
  } else {
    m_fileName = "PROJECT.BIB";
    m_fileClass = g_cCZarvBibFile;
  }
  Relocate();
  updateData(false);
}

void CZarvNewFilePropertyPage::ProjectChanged() {
  updateData(true);
  Relocate();
  updateData(false);
}

bool CZarvNewFilePropertyPage::onApply() {
  // A page that is not showing agrees without doing anything, so the sheet acts on the visible
  // page alone.
  if (!IsActivePage()) return true;
  updateData(true);
  const int selected = controls().count(kNewFileProject) > 0 ? controls().curSel(kNewFileProject) : -1;
  const CString project = selected >= 0 ? controls().itemText(kNewFileProject, selected) : CString();
  if (project.empty()) {
    ShowWarning(ZarvActionString(kProjectMustBeSelected));
    return false;
  }
  m_targetProject = project;
  CQuvObjectDatabase* database = QuvGetObjectDatabase();
  // Class and path together identify the file: one object with both already in the database means
  // that the project has it. The disk is checked separately below, since a file may exist there
  // without an object.
  CQuvProperty criteria = List();
  criteria.AddProperty(CQuvProperty(g_cClassName, m_fileClass));
  criteria.AddProperty(CQuvProperty(g_cPath, m_location));
  CQuvProperty found;
  // A missing database is turned into an error, so that both cases take the same way out.
  CQuvError error = database ? database->SelectObjects(criteria, found, false) : Fail("There is no object database.");
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToQueryDatabase, error));
    return false;
  }
  if (found.GetCount() > 0) {
    ShowStop(ZarvActionString(kFileAlreadyExistsInProject) + " \"" + m_targetProject + "\".");
    return false;
  }
  if (QuvDoesFileExist(m_location, true)) {
    ShowWarning("\"" + m_location + "\" " + ZarvActionText(kAlreadyExists));
    return false;
  }
  CQuvProperty properties = List();
  properties.AddProperty(CQuvProperty(g_cClassName, m_fileClass));
  properties.AddProperty(CQuvProperty(g_cPath, m_location));
  properties.AddProperty(CQuvProperty(g_cRepresentsFile, 1));
  CQuvObjectReference file;
  error = file.Create(properties, true, false);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToCreateFile, error));
    return false;
  }
  error = file.AddParent(ProjectKey(m_targetProject), g_cContainsRelationshipKey);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToAddFileAsChild, error));
    return false;
  }
  // Marked as modified only after the file has been created and attached to its project; the
  // failures above return before this.
  file.SetModifiedFlag(true);
  return true;
}

// ---- New: Projects

CZarvNewProjectPropertyPage::CZarvNewProjectPropertyPage(CZarvWorkbenchApp& app)
    : CZarvPropertyPage(NewProjectTemplate(), "Projects"), m_app(app) {
  onEditChange(kNewProjectName, [this] { NameChanged(); });
  // The two handlers clear the other button themselves and keep m_addToCurrentWorkspace in step,
  // which is what onApply reads.
  onClicked(kNewProjectNewWorkspace, [this] {
    controls().setCheck(kNewProjectAddToWorkspace, 0);
    m_addToCurrentWorkspace = false;
  });
  onClicked(kNewProjectAddToWorkspace, [this] {
    controls().setCheck(kNewProjectNewWorkspace, 0);
    m_addToCurrentWorkspace = true;
  });
}

void CZarvNewProjectPropertyPage::doDataExchange(plat::gui::DataExchange& dx) {
  dx.text(kNewProjectName, m_newProjectName);
  dx.text(kNewProjectLocation, m_location);
  dx.lbString(kNewProjectBase, m_baseProject);
}

bool CZarvNewProjectPropertyPage::onInitDialog() {
  PropertyPage::onInitDialog();
  controls().setCheck(kNewProjectAddToWorkspace, 1);
  CStringList projects;
  // The chain stops at the first failure and leaves it in error, so the single test below covers
  // the three lookups.
  CQuvError error = ZarvGetWinceRoot(m_rootDirectory);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToLocateWINCEDirectory, error));
  } else if ((error = ZarvGetProjectRoot(m_projectRoot)).IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToLocateProjectRootDirectory, error));
  } else if ((error = ZarvGetListOfProjects(projects)).IsError()) {
    ShowStop(QuvChainErrorMessageNormal(ZarvActionText(kFailedToGetListOfProjects), error.GetErrorMsg()));
  }
  if (error.IsError()) {
    // Without the roots or the project list no project can be made. The base list also stays
    // empty, so onApply refuses.
    controls().enable(kNewProjectName, false);
    return true;
  }
  controls().resetContent(kNewProjectBase);
  for (const CString& name : projects) controls().addString(kNewProjectBase, name);
  m_newProjectName = "MyProject";
  m_location = QuvNormalizePath(m_projectRoot + "\\MyProject", false, true);
  updateData(false);
  // Loading an empty base name selects no entry: the first one is the proposal.
  if (controls().count(kNewProjectBase) > 0) controls().setCurSel(kNewProjectBase, 0);
  return true;
}

void CZarvNewProjectPropertyPage::NameChanged() {
  // Runs on each edit of the name: typing "Demo" makes the location the project root plus
  // "\\Demo".
  updateData(true);
  CQuvError error = ZarvGetProjectRoot(m_projectRoot);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToLocateProjectRootDirectory, error));
    return;
  }
  m_location = QuvNormalizePath(m_projectRoot + "\\" + m_newProjectName, false, true);
  // Writes only the location back. A full updateData(false) would also rewrite the name field
  // while the user is typing in it.
  controls().setText(kNewProjectLocation, m_location);
}

bool CZarvNewProjectPropertyPage::onApply() {
  if (!IsActivePage()) return true;
  updateData(true);
  if (m_baseProject.empty()) {
    ShowWarning(ZarvActionText(kSelectExistingProjectOrConfigurationOn));
    return false;
  }
  // An empty string means that the name is accepted; otherwise it is the text to show.
  const CString refusal = ZarvCheckNewProjectName(m_newProjectName);
  if (!refusal.empty()) {
    ShowWarning(refusal);
    return false;
  }
  CStringList projects;
  CQuvError error = ZarvGetListOfProjects(projects);
  if (error.IsError()) {
    ShowStop(QuvChainErrorMessageNormal(ZarvActionText(kFailedToGetListOfProjects), error.GetErrorMsg()));
    return false;
  }
  // Built once because two checks use it: the name can be taken in the list of projects or by an
  // object in the database. The directory check between them has its own message.
  const CString taken = ZarvActionString(kProject) + " \"" + m_newProjectName + "\" " +
                        ZarvActionString(kAlreadyExists) + ". " + ZarvActionText(kPleasePickAnotherProjectName);
  if (std::find(projects.begin(), projects.end(), m_newProjectName) != projects.end()) {
    ShowWarning(taken);
    return false;
  }
  if (QuvDoesDirectoryExist(m_location, true)) {
    ShowWarning(ZarvActionString(kDirectory) + " \"" + m_location + "\" " + ZarvActionString(kAlreadyExists) + ". " +
                ZarvActionText(kPleasePickAnotherProjectName));
    return false;
  }
  if (CQuvObjectReference(ProjectKey(m_newProjectName)).ObjectExists()) {
    ShowWarning(taken);
    return false;
  }

  // The refusals above return false and have changed nothing on disk. From here on the page
  // returns true in each case, failures and a cancelled save included.
  CZarvWaitCursor wait;
  m_baseProjectDirectory = QuvNormalizePath(m_projectRoot + "\\" + m_baseProject, false, true);
  // For a new workspace the modified files are saved before the current one is cleared, so a
  // cancelled or failed save leaves it as it was.
  if (!m_addToCurrentWorkspace) {
    error = m_app.SaveModifiedFiles();
    if (error.GetErrorCode() == QUV_CANCELLED) return true;
    if (error.IsError()) {
      ShowStop(QuvChainErrorMessageNormal(ZarvActionText(kFailedToSaveAllModifiedFiles), error.GetErrorMsg()));
      return true;
    }
    m_app.ClearWorkspace();
  }
  error = QuvCopyDirectory(m_baseProjectDirectory, m_location, false);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToCreateProject, error));
    return true;
  }
  // The copy still has files named after the base. With base "Demo" and the new name "MyProject",
  // Demo.BAT in the new directory is read, the name replaced in its text, and the result written
  // as MyProject.BAT.
  const CString batch = m_location + "\\" + m_baseProject + ".BAT";
  error = QuvSearchAndReplace(batch.c_str(), m_baseProject.c_str(), m_newProjectName.c_str(),
                              (m_location + "\\" + m_newProjectName + ".BAT").c_str());
  if (error.IsError())
    ShowWarning(CString(error.GetErrorMsg()) + " " + ZarvActionText(kSomeEnvironmentVariablesMayNotBe));
  QuvMoveFile(m_location + "\\" + m_baseProject + ".zvp", m_location + "\\" + m_newProjectName + ".zvp");
  IZarvActionTools* tools = m_app.ActionTools();
  // With no tool factory the pointer is null as well, so both cases end in the one message below.
  std::unique_ptr<CQuvTool> tool = tools ? tools->CreateLoadProject(m_newProjectName, m_rootDirectory) : nullptr;
  if (!tool) {
    ShowStop(ZarvActionText(kOutOfMemory));
    return true;
  }
  error = m_app.StartTool(tool);
  if (error.IsError()) ShowStop(ZarvActionTextChained(kFailedToRunTool, error));
  return true;
}

// ---- New: Workspaces

CZarvNewWorkspacePropertyPage::CZarvNewWorkspacePropertyPage(CZarvWorkbenchApp& app)
    : CZarvPropertyPage(NewWorkspaceTemplate(), "Workspaces"), m_app(app) {
  onClicked(kNewWorkspaceBrowse, [this] { Browse(); });
}

// The type list is not exchanged: it has a single entry, which onInitDialog selects.
void CZarvNewWorkspacePropertyPage::doDataExchange(plat::gui::DataExchange& dx) {
  dx.text(kNewWorkspaceLocation, m_location);
  dx.text(kNewWorkspaceName, m_workspaceName);
}

bool CZarvNewWorkspacePropertyPage::onInitDialog() {
  PropertyPage::onInitDialog();
  controls().addString(kNewWorkspaceType, "Workspace");
  controls().setCurSel(kNewWorkspaceType, 0);
  // The root is written straight into m_location and so becomes the proposed folder for the
  // workspace.
  CQuvError error = ZarvGetWinceRoot(m_location);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToLocateWINCEDirectory, error));
    return true;
  }
  m_workspaceName = "My Workspace";
  updateData(false);
  return true;
}

void CZarvNewWorkspacePropertyPage::Browse() {
  // Fetches what the user has typed first; otherwise the updateData(false) below would put the
  // older name back into its field. The folder dialog then changes m_location only.
  updateData(true);
  QuvSelectDirectoryDlg(window(), ZarvActionString(kWorkspaceLocation), m_location);
  updateData(false);
}

bool CZarvNewWorkspacePropertyPage::onApply() {
  if (!IsActivePage()) return true;
  if (m_app.FindRunningDependencyCheck()) {
    // Only a notice: the page cannot go on while the check reads the workspace.
    QuvShowAppError("The dependencies are being checked in one or more projects. You will have to wait until that "
                    "task is complete.",
                    MB_OK | MB_ICONINFORMATION, nullptr, 0);
    return false;
  }
  updateData(true);
  CString path, refusal;
  // On success path receives the full file path; on failure refusal receives the text to show.
  if (!ZarvMakeWorkspacePath(m_location, m_workspaceName, path, refusal)) {
    ShowWarning(refusal);
    return false;
  }
  if (QuvDoesFileExist(path, true)) {
    ShowWarning("\"" + path + "\" " + ZarvActionString(kAlreadyExists) + ". " +
                ZarvActionText(kPickAnotherWorkspaceNameOrLocation));
    return false;
  }
  // From here m_location holds the full path, no longer the folder. It is not written to the
  // control, so if the save is cancelled the next attempt reads the folder again through
  // updateData(true).
  m_location = path;
  // Saving comes before the workspace is emptied. Both a cancel and a failure return false at this
  // point, with the current workspace untouched.
  CQuvError error = m_app.SaveModifiedFiles();
  if (error.GetErrorCode() == QUV_CANCELLED) return false;
  if (error.IsError()) {
    ShowStop(QuvChainErrorMessageNormal(ZarvActionText(kFailedToSaveAllModifiedFiles), error.GetErrorMsg()));
    return false;
  }
  CZarvWaitCursor wait;
  CQuvObjectReference workspace(g_cWorkspaceKey);
  // There is one workspace object under a fixed key. It is not replaced: its children are deleted
  // and its path is updated to the new file.
  workspace.DeleteChildObjects(g_cContainsRelationshipKey);
  CQuvProperty update = List();
  update.AddProperty(CQuvProperty(g_cClassName, g_cCZarvWorkspace.str()));
  update.AddProperty(CQuvProperty(g_cPath, path));
  update.AddProperty(CQuvProperty(g_cRepresentsFile, 1));
  workspace.Update(update, true);
  if (m_app.MainWindow()) m_app.MainWindow()->SetDocumentTitle(path);
  return true;
}

// ---- the sheet

void ZarvRunNewSheet(CZarvWorkbenchApp& app) {
  // The children are read before the sheet is built, because their number decides which page opens
  // first.
  CQuvProperty children;
  if (CQuvObjectReference(g_cWorkspaceKey).GetChildObjects(g_cContainsRelationshipKey, children).IsError()) {
    ShowStop(ZarvActionText(kInternalError));
    return;
  }
  plat::gui::PropertySheet sheet(ZarvActionString(kNew));
  sheet.addHeaderFlags(plat::gui::PSH_NOAPPLYNOW);
  // The sheet receives pointers to these locals, so they must live until doModal returns.
  CZarvNewFilePropertyPage files;
  CZarvNewProjectPropertyPage projects(app);
  CZarvNewWorkspacePropertyPage workspaces(app);
  for (CZarvPropertyPage* page : std::initializer_list<CZarvPropertyPage*>{&files, &projects, &workspaces}) {
    page->m_pSheet = &sheet;
    sheet.addPage(page);
  }
  // With no project in the workspace the sheet opens on the Projects page; otherwise its own
  // starting page is kept.
  if (children.GetCount() == 0) sheet.setActivePage(&projects);
  sheet.doModal();
}
