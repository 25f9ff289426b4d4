// The project actions on the selection: set active, build, clean, open a console and check the
// dependencies, each on the selected projects, on a list of projects or on one project. Build and
// console first offer each project's modified files for saving.
//
// queryOnly asks (QUV_ANSWER_YES, or QUV_SKIPPED when the action does not apply); otherwise the
// action is done.
#pragma once

#include "quvstore/QuvProperty.h"
#include "quvutil/QuvError.h"

class CZarvWorkbenchApp;

class CZarvProjectActions {
 public:
  explicit CZarvProjectActions(CZarvWorkbenchApp& app);

  CQuvError SetActiveProjectSelection(const CQuvProperty& selection, bool queryOnly);
  CQuvError SetActiveProjectItem(const CQuvProperty& item, bool queryOnly);
  CQuvError BuildSelection(const CQuvProperty& selection, bool queryOnly);
  CQuvError BuildProjects(const CQuvProperty& projects, bool queryOnly);
  CQuvError BuildProject(const CQuvProperty& project, bool queryOnly);
  CQuvError CleanSelection(const CQuvProperty& selection, bool queryOnly);
  CQuvError CleanProjects(const CQuvProperty& projects, bool queryOnly);
  CQuvError CleanProject(const CQuvProperty& project, bool queryOnly);
  CQuvError OpenConsoleSelection(const CQuvProperty& selection, bool queryOnly);
  CQuvError OpenProjectConsoles(const CQuvProperty& projects, bool queryOnly);
  CQuvError CheckDependenciesSelection(const CQuvProperty& selection, bool queryOnly);
  CQuvError CheckDependenciesOfProjects(const CQuvProperty& projects, bool queryOnly);
  CQuvError CheckProjectDependencies(const CQuvProperty& project, bool queryOnly);
  // The dependency check asked for from the tree: only after the full ETK load, else a warning.
  CQuvError CheckDependenciesSelectionAfterFullLoad(const CQuvProperty& selection);

 private:
  using ProjectListAction = CQuvError (CZarvProjectActions::*)(const CQuvProperty&, bool);
  CQuvError OnSelectedProjects(ProjectListAction action, const CQuvProperty& selection, bool queryOnly);
  CQuvError ProjectListQuery(const CQuvProperty& projects);
  CQuvError SaveThenStart(const CString& className, const CQuvProperty& projects, bool clearOutput);
  CQuvError StartProjectTool(const CString& className, const CQuvProperty& projects, bool clearOutput);

  CZarvWorkbenchApp& m_app;
};
