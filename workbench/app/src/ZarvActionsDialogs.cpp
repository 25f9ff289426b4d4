// The dialogs and New pages of the workbench's actions.
#include "zarv10/ZarvActionsDialogs.h"

#include <QListWidget>
#include <algorithm>

#include "plat/gui/prompts.h"
#include "plat/gui/win.h"
#include "quvstore/QuvClass.h"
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
#include "zarv10/ZarvAppStrings.h"
#include "zarv10/ZarvCommandIds.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvTools.h"
#include "zarvtools/ZarvToolsUserInterface.h"

using namespace zarv::app;
using plat::gui::ControlKind;
using plat::gui::DialogTemplate;
using namespace zarvactions;

namespace win = plat::gui::win;

namespace {

// Control ids of the dialogs and pages, by dialog (an id names a control of one dialog only).
enum : int {
  // Insert CE Component, Insert CE Module
  kInsertCeProjectName = 1001,
  kInsertCeModuleList = 1018,
  kInsertCeComponentList = 1019,
  // Insert Project into Workspace
  kInsertProjectList = 1001,
  kInsertProjectPublicDirectory = 1013,
  // Set Active Project
  kActiveProjectList = 1009,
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

DialogTemplate InsertCeObjectTemplate(bool components) {
  const int list = components ? kInsertCeComponentList : kInsertCeModuleList;
  return {components ? "Insert CE Component" : "Insert CE Module",
          202,
          161,
          {
              {-1, ControlKind::Static, "Insert in project:", 5, 5, 60, 10},
              {kInsertCeProjectName, ControlKind::Static, "Project name", 70, 5, 75, 10, plat::gui::kNoPrefix},
              {-1, ControlKind::Static, components ? "CE components:" : "CE modules:", 5, 20, components ? 80 : 50, 8},
              {list, ControlKind::ListBox, "", 5, 30, 110, 120,
               plat::gui::kSorted | plat::gui::kMultiSelect | plat::gui::kVScroll},
              {win::IDOK, ControlKind::PushButton, "OK", 145, 5, 50, 15, plat::gui::kDefault},
              {ID_HELP, ControlKind::PushButton, "Help", 145, 25, 50, 15},
              {win::IDCANCEL, ControlKind::PushButton, "Cancel", 145, 45, 50, 15},
          },
          components ? "id142" : "id143"};
}

DialogTemplate InsertProjectTemplate() {
  return {
      "Insert Project into Workspace",
      277,
      103,
      {
          // The directory below its label, on as many lines as it takes (the dialog grows to it).
          {-1, ControlKind::Static, "Public directory:", 5, 5, 60, 8},
          {kInsertProjectPublicDirectory, ControlKind::Static, "Path", 5, 15, 210, 8,
           plat::gui::kNoPrefix | plat::gui::kPathWrap},
          {-1, ControlKind::Static, "Project name:", 5, 28, 48, 8},
          {kInsertProjectList, ControlKind::ComboBox, "", 5, 38, 100, 100, plat::gui::kSorted | plat::gui::kVScroll},
          {-1, ControlKind::Static,
           "NOTE: It is recommended that you do not load the stock ETK projects (CONFIG1 - CONFIGx or DEMO1 - "
           "DEMOx) using Insert Project into Workspace as you may accidently modify them. Use File->New->Project "
           "instead.",
           5, 58, 200, 45, plat::gui::kMultiLine},
          {win::IDOK, ControlKind::PushButton, "OK", 220, 5, 50, 15, plat::gui::kDefault},
          {ID_HELP, ControlKind::PushButton, "Help", 220, 25, 50, 15},
          {win::IDCANCEL, ControlKind::PushButton, "Cancel", 220, 45, 50, 15},
      },
      "id144"};
}

DialogTemplate SetActiveProjectTemplate() {
  return {"Set Active Project",
          174,
          145,
          {
              {-1, ControlKind::Static, "Projects:", 5, 5, 50, 8},
              {kActiveProjectList, ControlKind::ListBox, "", 5, 15, 110, 120, plat::gui::kSorted | plat::gui::kVScroll},
              {win::IDOK, ControlKind::PushButton, "OK", 120, 5, 50, 15, plat::gui::kDefault},
              {ID_HELP, ControlKind::PushButton, "Help", 120, 25, 50, 15},
              {win::IDCANCEL, ControlKind::PushButton, "Cancel", 120, 45, 50, 15},
          },
          "id149"};
}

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

// The names of the objects of the class (the attribute given), or false when the query failed.
CQuvError NamesOfClass(const CString& className, const CString& attribute, std::vector<CString>& names) {
  CQuvObjectDatabase* database = QuvGetObjectDatabase();
  if (!database) return Fail("There is no object database.");
  CQuvProperty criteria = List();
  criteria.AddProperty(CQuvProperty(g_cClassName, className));
  CQuvProperty keys;
  CQuvError error = database->SelectObjects(criteria, keys, false);
  if (error.IsError()) return error;
  for (unsigned i = 0; i < keys.GetCount(); ++i) {
    CQuvProperty properties;
    if (CQuvObjectReference(*keys.GetPropertyPointer(i)).GetProperties(properties).IsError()) continue;
    const CString name = properties.GetString(attribute);
    if (!name.empty()) names.push_back(name);
  }
  return {};
}

// The chosen entries of a list in index order: every selected row of an extended-selection list
// with widgets, the current entry otherwise.
std::vector<int> SelectedIndexes(plat::gui::DialogBase& dialog, int id) {
  std::vector<int> indexes;
  if (auto* list = qobject_cast<QListWidget*>(dialog.item(id))) {
    for (const QListWidgetItem* item : list->selectedItems()) indexes.push_back(list->row(item));
    std::sort(indexes.begin(), indexes.end());
    return indexes;
  }
  const int current = dialog.controls().curSel(id);
  if (current >= 0) indexes.push_back(current);
  return indexes;
}

}  // namespace

// ---- Insert CE Component / Module

CZarvInsertCeObjectDialog::CZarvInsertCeObjectDialog(const CString& className)
    : Dialog(InsertCeObjectTemplate(className == g_cCZarvCeComponent.str())),
      m_className(className),
      m_listId(className == g_cCZarvCeComponent.str() ? kInsertCeComponentList : kInsertCeModuleList) {
  onDoubleClick(m_listId, [this] { onOK(); });
}

CZarvInsertCeComponentDialog::CZarvInsertCeComponentDialog() : CZarvInsertCeObjectDialog(g_cCZarvCeComponent) {}
CZarvInsertCeModuleDialog::CZarvInsertCeModuleDialog() : CZarvInsertCeObjectDialog(g_cCZarvCeModule) {}

void CZarvInsertCeObjectDialog::doDataExchange(plat::gui::DataExchange& dx) {
  dx.control(m_listId, m_list);
  dx.text(kInsertCeProjectName, m_projectName);
}

bool CZarvInsertCeObjectDialog::onInitDialog() {
  Dialog::onInitDialog();
  const bool components = m_className == g_cCZarvCeComponent.str();
  std::vector<CString> names;
  CQuvError error = NamesOfClass(m_className, g_cName, names);
  if (error.IsError())
    ShowStop(ZarvActionTextChained(components ? kFailedToQueryDatabaseForComponents : kFailedToQueryDatabaseForModules,
                                   error));
  for (const CString& name : names) controls().addString(m_listId, name);
  if (controls().count(m_listId) > 0) controls().setCurSel(m_listId, 0);
  return true;
}

void CZarvInsertCeObjectDialog::onOK() {
  const bool components = m_className == g_cCZarvCeComponent.str();
  CQuvProperty collectionKey = List();
  collectionKey.AddProperty(CQuvProperty(g_cClassName, (components ? g_cCZarvCeComponents : g_cCZarvCeModules).str()));
  collectionKey.AddProperty(CQuvProperty(g_cProjectName, m_projectName));
  CQuvObjectReference collection(collectionKey);
  for (int index : SelectedIndexes(*this, m_listId)) {
    CQuvProperty childKey = List();
    childKey.AddProperty(CQuvProperty(g_cClassName, m_className));
    childKey.AddProperty(CQuvProperty(g_cName, controls().itemText(m_listId, index)));
    CQuvError error = collection.AddChild(childKey, g_cReferencesRelationshipKey);
    if (error.IsError()) {
      ShowWarning(
          ZarvActionTextChained(components ? kFailedToAddComponentToComponents : kFailedToAddModuleToModules, error));
      return;
    }
  }
  endDialog(win::IDOK);
}

// ---- Insert Project into Workspace

CZarvInsertProjectDialog::CZarvInsertProjectDialog() : Dialog(InsertProjectTemplate()) {}

void CZarvInsertProjectDialog::doDataExchange(plat::gui::DataExchange& dx) {
  dx.control(kInsertProjectList, m_projectCombo);
  dx.text(kInsertProjectPublicDirectory, m_publicDirectory);
  dx.cbString(kInsertProjectList, m_projectName);
}

bool CZarvInsertProjectDialog::onInitDialog() {
  Dialog::onInitDialog();
  growToText(kInsertProjectPublicDirectory);
  CStringList projects;
  CQuvError error = ZarvGetListOfProjects(projects);
  if (error.IsError()) {
    ShowStop(error.GetErrorMsg());
    return true;
  }
  QuvFillComboBox(m_projectCombo, projects, true);
  if (controls().count(kInsertProjectList) > 0) controls().setCurSel(kInsertProjectList, 0);
  return true;
}

// ---- Set Active Project

CZarvSetActiveProjectDialog::CZarvSetActiveProjectDialog() : Dialog(SetActiveProjectTemplate()) {
  onDoubleClick(kActiveProjectList, [this] { onOK(); });
}

void CZarvSetActiveProjectDialog::doDataExchange(plat::gui::DataExchange& dx) {
  dx.control(kActiveProjectList, m_projectListBox);
  if (dx.saving()) dx.lbString(kActiveProjectList, m_projectName);
}

bool CZarvSetActiveProjectDialog::onInitDialog() {
  Dialog::onInitDialog();
  std::vector<CString> names;
  CQuvError error = NamesOfClass(g_cCZarvProject, g_cProjectName, names);
  if (error.IsError()) ShowStop(ZarvActionTextChained(kFailedToQueryDatabaseForProjects, error));
  for (const CString& name : names) controls().addString(kActiveProjectList, name);
  if (controls().count(kActiveProjectList) > 0) controls().setCurSel(kActiveProjectList, 0);
  return true;
}

void CZarvSetActiveProjectDialog::onOK() {
  if (!updateData(true)) return;
  if (m_projectName.empty()) {
    ShowWarning(ZarvActionText(kSelectProject));
    return;
  }
  CQuvProperty key = ProjectKey(m_projectName);
  CQuvError error = ZarvSetActiveProject(key, false);
  if (error.IsError()) {
    ShowWarning(QuvChainErrorMessageNormal(
        ZarvActionString(kFailedToSet) + " \"" + m_projectName + "\" " + ZarvActionText(kAsActiveProject),
        error.GetErrorMsg()));
    return;
  }
  endDialog(win::IDOK);
}

// ---- New: Files

CZarvNewFilePropertyPage::CZarvNewFilePropertyPage() : CZarvPropertyPage(NewFileTemplate(), "Files") {
  onSelChange(kNewFileType, [this] { TypeChanged(); });
  onSelChange(kNewFileProject, [this] { ProjectChanged(); });
}

void CZarvNewFilePropertyPage::doDataExchange(plat::gui::DataExchange& dx) {
  dx.text(kNewFileName, m_fileName);
  dx.text(kNewFileLocation, m_location);
  dx.lbString(kNewFileType, m_fileType);
}

void CZarvNewFilePropertyPage::Relocate() {
  if (controls().count(kNewFileProject) == 0) return;
  const int selected = controls().curSel(kNewFileProject);
  const CString project = selected >= 0 ? controls().itemText(kNewFileProject, selected) : CString();
  if (project.empty()) return;
  m_location = QuvNormalizePath(ZarvProjectFilesFolder(m_rootDirectory, project) + "\\" + m_fileName, false, true);
}

bool CZarvNewFilePropertyPage::onInitDialog() {
  PropertyPage::onInitDialog();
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
  m_fileType = ".BIB File";
  m_fileName = "PROJECT.BIB";
  m_fileClass = g_cCZarvBibFile;
  if (controls().count(kNewFileProject) > 0) controls().setCurSel(kNewFileProject, 0);
  Relocate();
  updateData(false);
  return true;
}

void CZarvNewFilePropertyPage::TypeChanged() {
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
  CQuvProperty criteria = List();
  criteria.AddProperty(CQuvProperty(g_cClassName, m_fileClass));
  criteria.AddProperty(CQuvProperty(g_cPath, m_location));
  CQuvProperty found;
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
  file.SetModifiedFlag(true);
  return true;
}

// ---- New: Projects

CZarvNewProjectPropertyPage::CZarvNewProjectPropertyPage(CZarvWorkbenchApp& app)
    : CZarvPropertyPage(NewProjectTemplate(), "Projects"), m_app(app) {
  onEditChange(kNewProjectName, [this] { NameChanged(); });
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
  CQuvError error = ZarvGetWinceRoot(m_rootDirectory);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToLocateWINCEDirectory, error));
  } else if ((error = ZarvGetProjectRoot(m_projectRoot)).IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToLocateProjectRootDirectory, error));
  } else if ((error = ZarvGetListOfProjects(projects)).IsError()) {
    ShowStop(QuvChainErrorMessageNormal(ZarvActionText(kFailedToGetListOfProjects), error.GetErrorMsg()));
  }
  if (error.IsError()) {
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
  updateData(true);
  CQuvError error = ZarvGetProjectRoot(m_projectRoot);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToLocateProjectRootDirectory, error));
    return;
  }
  m_location = QuvNormalizePath(m_projectRoot + "\\" + m_newProjectName, false, true);
  controls().setText(kNewProjectLocation, m_location);
}

bool CZarvNewProjectPropertyPage::onApply() {
  if (!IsActivePage()) return true;
  updateData(true);
  if (m_baseProject.empty()) {
    ShowWarning(ZarvActionText(kSelectExistingProjectOrConfigurationOn));
    return false;
  }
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

  CZarvWaitCursor wait;
  m_baseProjectDirectory = QuvNormalizePath(m_projectRoot + "\\" + m_baseProject, false, true);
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
  const CString batch = m_location + "\\" + m_baseProject + ".BAT";
  error = QuvSearchAndReplace(batch.c_str(), m_baseProject.c_str(), m_newProjectName.c_str(),
                              (m_location + "\\" + m_newProjectName + ".BAT").c_str());
  if (error.IsError())
    ShowWarning(CString(error.GetErrorMsg()) + " " + ZarvActionText(kSomeEnvironmentVariablesMayNotBe));
  QuvMoveFile(m_location + "\\" + m_baseProject + ".zvp", m_location + "\\" + m_newProjectName + ".zvp");
  IZarvActionTools* tools = m_app.ActionTools();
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

void CZarvNewWorkspacePropertyPage::doDataExchange(plat::gui::DataExchange& dx) {
  dx.text(kNewWorkspaceLocation, m_location);
  dx.text(kNewWorkspaceName, m_workspaceName);
}

bool CZarvNewWorkspacePropertyPage::onInitDialog() {
  PropertyPage::onInitDialog();
  controls().addString(kNewWorkspaceType, "Workspace");
  controls().setCurSel(kNewWorkspaceType, 0);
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
  if (!ZarvMakeWorkspacePath(m_location, m_workspaceName, path, refusal)) {
    ShowWarning(refusal);
    return false;
  }
  if (QuvDoesFileExist(path, true)) {
    ShowWarning("\"" + path + "\" " + ZarvActionString(kAlreadyExists) + ". " +
                ZarvActionText(kPickAnotherWorkspaceNameOrLocation));
    return false;
  }
  m_location = path;
  CQuvError error = m_app.SaveModifiedFiles();
  if (error.GetErrorCode() == QUV_CANCELLED) return false;
  if (error.IsError()) {
    ShowStop(QuvChainErrorMessageNormal(ZarvActionText(kFailedToSaveAllModifiedFiles), error.GetErrorMsg()));
    return false;
  }
  CZarvWaitCursor wait;
  CQuvObjectReference workspace(g_cWorkspaceKey);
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
  CQuvProperty children;
  if (CQuvObjectReference(g_cWorkspaceKey).GetChildObjects(g_cContainsRelationshipKey, children).IsError()) {
    ShowStop(ZarvActionText(kInternalError));
    return;
  }
  plat::gui::PropertySheet sheet(ZarvActionString(kNew));
  sheet.addHeaderFlags(plat::gui::PSH_NOAPPLYNOW);
  CZarvNewFilePropertyPage files;
  CZarvNewProjectPropertyPage projects(app);
  CZarvNewWorkspacePropertyPage workspaces(app);
  for (CZarvPropertyPage* page : std::initializer_list<CZarvPropertyPage*>{&files, &projects, &workspaces}) {
    page->m_pSheet = &sheet;
    sheet.addPage(page);
  }
  if (children.GetCount() == 0) sheet.setActivePage(&projects);
  sheet.doModal();
}

// ---- the application's dialogs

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

bool AskFile(plat::gui::FileDialogRequest request, CString& path) {
  const auto chosen = plat::gui::prompts().fileDialog(request);
  if (!chosen || chosen->empty()) return false;
  path = chosen->front();
  return true;
}

const char kWorkspaceFilter[] = "Workspace (*.zvw)|*.zvw|All Files (*.*)|*.*||";

}  // namespace

bool CZarvWorkbenchApp::AskOpenWorkspacePath(CString& path) {
  plat::gui::FileDialogRequest request;
  request.filter = kWorkspaceFilter;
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
