// The workbench's dialogs of the actions: inserting CE components and modules into a project,
// inserting a project of the build tree, choosing the active project, and the New sheet with its
// Files, Projects and Workspaces pages.
#pragma once

#include "plat/gui/dialog.h"
#include "plat/gui/propsheet.h"
#include "quvutil/QuvTypes.h"
#include "zarv10/ZarvDialogs.h"

class CZarvWorkbenchApp;

// Dialog 142 (components) or 143 (modules): the chosen objects go into the project's collection
// by reference; a failure keeps the dialog open.
class CZarvInsertCeObjectDialog : public plat::gui::Dialog {
 public:
  // className: CZarvCeComponent or CZarvCeModule.
  explicit CZarvInsertCeObjectDialog(const CString& className);
  CString m_projectName;
  plat::gui::ControlRef m_list;
  int ListId() const { return m_listId; }

 protected:
  bool onInitDialog() override;
  void doDataExchange(plat::gui::DataExchange& dx) override;
  void onOK() override;

 private:
  CString m_className;
  int m_listId;
};

class CZarvInsertCeComponentDialog : public CZarvInsertCeObjectDialog {
 public:
  CZarvInsertCeComponentDialog();
};

class CZarvInsertCeModuleDialog : public CZarvInsertCeObjectDialog {
 public:
  CZarvInsertCeModuleDialog();
};

// Dialog 144: a project directory of the build tree, chosen or typed.
class CZarvInsertProjectDialog : public plat::gui::Dialog {
 public:
  CZarvInsertProjectDialog();
  plat::gui::ControlRef m_projectCombo;
  CString m_publicDirectory;
  CString m_projectName;

 protected:
  bool onInitDialog() override;
  void doDataExchange(plat::gui::DataExchange& dx) override;
};

// Dialog 149: makes the chosen project the active one; a failure keeps the dialog open.
class CZarvSetActiveProjectDialog : public plat::gui::Dialog {
 public:
  CZarvSetActiveProjectDialog();
  plat::gui::ControlRef m_projectListBox;
  CString m_projectName;

 protected:
  bool onInitDialog() override;
  void doDataExchange(plat::gui::DataExchange& dx) override;
  void onOK() override;
};

// Page 146 "Files": a new .BIB or .REG file object in a loaded project.
class CZarvNewFilePropertyPage : public CZarvPropertyPage {
 public:
  CZarvNewFilePropertyPage();
  CString m_fileName = "PROJECT.BIB";
  CString m_location;
  CString m_fileType;
  CString m_targetProject;
  // The build tree's root (_WINCEROOT), below which the file's folder is proposed.
  CString m_rootDirectory;
  CString m_fileClass;

 protected:
  bool onInitDialog() override;
  void doDataExchange(plat::gui::DataExchange& dx) override;
  bool onApply() override;

 private:
  void TypeChanged();
  void ProjectChanged();
  void Relocate();
};

// Page 147 "Projects": a copy of a project of the build tree under a new name, then loaded.
class CZarvNewProjectPropertyPage : public CZarvPropertyPage {
 public:
  explicit CZarvNewProjectPropertyPage(CZarvWorkbenchApp& app);
  CString m_newProjectName = "MyProject";
  CString m_location;
  CString m_baseProject;
  CString m_projectRoot;
  CString m_rootDirectory;
  CString m_baseProjectDirectory;
  bool m_addToCurrentWorkspace = true;

 protected:
  bool onInitDialog() override;
  void doDataExchange(plat::gui::DataExchange& dx) override;
  bool onApply() override;

 private:
  void NameChanged();
  CZarvWorkbenchApp& m_app;
};

// Page 148 "Workspaces": a new, empty workspace under a chosen file name.
class CZarvNewWorkspacePropertyPage : public CZarvPropertyPage {
 public:
  explicit CZarvNewWorkspacePropertyPage(CZarvWorkbenchApp& app);
  CString m_location;
  CString m_workspaceName;

 protected:
  bool onInitDialog() override;
  void doDataExchange(plat::gui::DataExchange& dx) override;
  bool onApply() override;

 private:
  void Browse();
  CZarvWorkbenchApp& m_app;
};

// The New command: the sheet with the three pages, on the Projects page when the workspace is empty.
void ZarvRunNewSheet(CZarvWorkbenchApp& app);
