// The project actions on the selection: set active, build, clean, console and the dependency
// check, with the save pass that comes before a build or a console.
#include "zarv10/ZarvProjectActions.h"

#include "zarv10/ZarvActionTools.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvActionsInternal.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::app;
using namespace zarvactions;

CZarvProjectActions::CZarvProjectActions(CZarvWorkbenchApp& app) : m_app(app) {}

// Yes when every element is a project, no at the first other class; an element without a class
// is an error.
CQuvError CZarvProjectActions::ProjectListQuery(const CQuvProperty& projects) {
  // An empty list is skipped, since the loop below would otherwise answer yes for it. The loop
  // stops at the first element that decides: a list of a project, an object of another class and
  // an element without a class is skipped at the second element, and the error of the third is not
  // reached.
  if (IsEmptyList(projects)) return QUV_SKIPPED;
  for (unsigned i = 0; i < projects.GetCount(); ++i) {
    const CString className = ClassOf(*projects.GetPropertyPointer(i));
    if (className.empty()) return InvalidSelected();
    if (className != g_cCZarvProject.str()) return QUV_SKIPPED;
  }
  return QUV_ANSWER_YES;
}

CQuvError CZarvProjectActions::StartProjectTool(const CString& className, const CQuvProperty& projects,
                                                bool clearOutput) {
  // Without action tools, or when they make no tool, the tool is null; the output view then keeps
  // its text and StartMadeTool gives the answer for the null tool. Otherwise the tool's ownership
  // moves to StartMadeTool.
  IZarvActionTools* tools = m_app.ActionTools();
  std::unique_ptr<CQuvTool> tool = tools ? tools->CreateProjectTool(className, projects) : nullptr;
  if (tool && clearOutput) m_app.ClearOutputView();
  return m_app.Tools().StartMadeTool(std::move(tool));
}

// Build and console first offer each project's modified files; a Cancel starts nothing and is
// no failure, but the output says so, with the reason (a file the user chose not to save).
CQuvError CZarvProjectActions::SaveThenStart(const CString& className, const CQuvProperty& projects,
                                             bool clearOutput) {
  // The whole list goes through the save pass before the tool is made. When the third of three
  // projects is cancelled, nothing here takes back what was saved for the first two.
  for (unsigned i = 0; i < projects.GetCount(); ++i) {
    CQuvError error = m_app.Saving().SaveModifiedFilesOf(*projects.GetPropertyPointer(i));
    // Tested before IsError, because a cancel ends in success for the caller while other errors
    // are passed on.
    if (error.GetErrorCode() == QUV_CANCELLED) {
      m_app.PostOutputText(ZarvProjectToolName(className) + " was not started. " +
                           (error.HasErrorMsg() ? CString(error.GetErrorMsg()) : "Saving the modified files was cancelled.") +
                           "\n");
      return {};
    }
    if (error.IsError()) return error;
  }
  return StartProjectTool(className, projects, clearOutput);
}

// ---- on lists of projects, and on one

CQuvError CZarvProjectActions::BuildProjects(const CQuvProperty& projects, bool queryOnly) {
  // A query looks only at the classes and neither saves nor starts anything. The real call does
  // not repeat that check and takes the list as it is; the other list actions below work the same
  // way.
  if (queryOnly) return ProjectListQuery(projects);
  return SaveThenStart(g_cCZarvBuildProject, projects, true);
}

CQuvError CZarvProjectActions::OpenProjectConsoles(const CQuvProperty& projects, bool queryOnly) {
  if (queryOnly) return ProjectListQuery(projects);
  // Saves first as a build does, but leaves the text in the output view.
  return SaveThenStart(g_cCZarvCreateProjectConsole, projects, false);
}

CQuvError CZarvProjectActions::CleanProjects(const CQuvProperty& projects, bool queryOnly) {
  if (queryOnly) return ProjectListQuery(projects);
  // Goes straight to the tool: cleaning offers no files for saving, though it clears the output
  // like a build.
  return StartProjectTool(g_cCZarvBuildCleanProject, projects, true);
}

CQuvError CZarvProjectActions::CheckDependenciesOfProjects(const CQuvProperty& projects, bool queryOnly) {
  if (queryOnly) return ProjectListQuery(projects);
  return StartProjectTool(g_cCZarvCheckProjectDependencies, projects, false);
}

CQuvError CZarvProjectActions::BuildProject(const CQuvProperty& project, bool queryOnly) {
  // Wrapping the project in a list of one sends it down the same path as a selection, with the
  // same query, save pass and output handling.
  return BuildProjects(OneElementList(project), queryOnly);
}
CQuvError CZarvProjectActions::CleanProject(const CQuvProperty& project, bool queryOnly) {
  return CleanProjects(OneElementList(project), queryOnly);
}
CQuvError CZarvProjectActions::CheckProjectDependencies(const CQuvProperty& project, bool queryOnly) {
  return CheckDependenciesOfProjects(OneElementList(project), queryOnly);
}

// ---- on the selection

CQuvError CZarvProjectActions::OnSelectedProjects(ProjectListAction action, const CQuvProperty& selection,
                                                  bool queryOnly) {
  // The order matters: an empty selection is skipped before ZarvCheckSelection could judge it, and
  // the objects are taken out of the selection only after it has passed. The action then sees a
  // plain list of objects, in a query as well as in a real call.
  if (IsEmptyList(selection)) return QUV_SKIPPED;
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  return (this->*action)(ZarvGetSelectedObjects(selection), queryOnly);
}

CQuvError CZarvProjectActions::BuildSelection(const CQuvProperty& selection, bool queryOnly) {
  return OnSelectedProjects(&CZarvProjectActions::BuildProjects, selection, queryOnly);
}
CQuvError CZarvProjectActions::CleanSelection(const CQuvProperty& selection, bool queryOnly) {
  return OnSelectedProjects(&CZarvProjectActions::CleanProjects, selection, queryOnly);
}
CQuvError CZarvProjectActions::OpenConsoleSelection(const CQuvProperty& selection, bool queryOnly) {
  return OnSelectedProjects(&CZarvProjectActions::OpenProjectConsoles, selection, queryOnly);
}
CQuvError CZarvProjectActions::CheckDependenciesSelection(const CQuvProperty& selection, bool queryOnly) {
  return OnSelectedProjects(&CZarvProjectActions::CheckDependenciesOfProjects, selection, queryOnly);
}

CQuvError CZarvProjectActions::CheckDependenciesSelectionAfterFullLoad(const CQuvProperty& selection) {
  // Before the full load is complete the user gets a warning and the caller gets success, so the
  // refusal is not reported a second time as an error.
  if (!m_app.IsFullEtkLoadComplete()) {
    ShowWarning(ZarvActionText(kFullETKLoadMustBePerformed));
    return {};
  }
  return CheckDependenciesSelection(selection, false);
}

CQuvError CZarvProjectActions::SetActiveProjectSelection(const CQuvProperty& selection, bool queryOnly) {
  if (IsEmptyList(selection)) return QUV_SKIPPED;
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  // Only one project can be made active here, so a larger selection is skipped. The selection
  // check comes first, so a bad selection of two items still gives its error.
  if (selection.GetCount() > 1) return QUV_SKIPPED;
  return SetActiveProjectItem(*selection.GetPropertyPointer(0u), queryOnly);
}

CQuvError CZarvProjectActions::SetActiveProjectItem(const CQuvProperty& item, bool queryOnly) {
  // Takes an item as it stands in the selection, not the bare object that the list actions
  // receive. An item without object properties is an internal error, also in a query.
  const CQuvProperty* objectProperties = ObjectPropertiesOf(item);
  if (!objectProperties) return InternalError();
  CQuvProperty project(*objectProperties);
  return ZarvSetActiveProject(project, queryOnly);
}
