// The one active project of the workspace: the project whose "Is Active Project" is 1, shown bold.
#include "ZarvToolsInternal.h"
#include "quvstore/QuvClass.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

namespace {

CQuvProperty ProjectCriteria() {
  CQuvProperty criteria;
  criteria.AddProperty(CQuvProperty(g_cClassName, g_cCZarvProject.str()));
  return criteria;
}

// Sets the project's active mark; a change of the mark alone does not count as a modification
// of the project. A project that is gone is passed over when skipMissing is set.
CQuvError MarkProject(const CQuvProperty& key, int active, bool skipMissing) {
  CQuvObjectReference project(key);
  CQuvProperty properties;
  CQuvError error = project.GetProperties(properties);
  if (skipMissing && error == QUV_NOT_FOUND) return CQuvError();
  if (error.IsError()) return QuvChainError(error, ZarvLoadToolString(kFailedToGetProjectProperties));
  properties.AddProperty(CQuvProperty(g_cIsActiveProject, active));
  properties.AddProperty(CQuvProperty(g_cDisplayBold, active));
  const CQuvProperty* modified = properties.GetPropertyPointer(g_cModified);
  bool wasModified = modified && modified->GetType() == QUV_PROPERTY_TYPE_INT32 && modified->GetInt32() != 0;
  error = project.Update(properties, true);
  if (skipMissing && error == QUV_NOT_FOUND) return CQuvError();
  if (error.IsError()) return QuvChainError(error, ZarvLoadToolString(kFailedToSetProjectProperties));
  if (!wasModified) (void)project.SetModifiedFlag(false);
  return CQuvError();
}

}  // namespace

CQuvError ZarvSetActiveProject(CQuvProperty& projectKey, bool askOnly) {
  CString className = QuvClassNameFromProperties(projectKey);
  if (className.empty())
    return CQuvError(QUV_FAILURE,
                     (ZarvLoadToolString(kObjectIsInvalid) + ". " + ZarvLoadToolString(kMustIncludeClass) + ".").c_str());
  if (className != g_cCZarvProject.str()) {
    if (askOnly) return CQuvError(QUV_SKIPPED);
    return CQuvError(QUV_FAILURE, (ZarvLoadToolString(kInternalError) + ".").c_str());
  }
  if (askOnly) return CQuvError(QUV_ANSWER_YES);

  // The project to make active is looked for first: one that is not there leaves the active
  // project as it was, and the message names it in words.
  const CString name = ZarvGetStringProperty(projectKey, g_cProjectName);
  {
    CQuvProperty properties;
    CQuvError error = CQuvObjectReference(projectKey).GetProperties(properties);
    if (error == QUV_NOT_FOUND)
      return CQuvError(QUV_NOT_FOUND, (ZarvLoadToolString(kTheProject) + " " + ZarvQuoted(name) + " " +
                                     ZarvLoadToolString(kIsNotLoaded) + ".")
                                        .c_str());
    if (error.IsError()) return QuvChainError(error, ZarvLoadToolString(kFailedToGetProjectProperties));
  }

  CQuvObjectDatabase* database = QuvGetObjectDatabase();
  CQuvProperty projects, wasActive;
  CQuvError error = database ? database->SelectObjects(ProjectCriteria(), projects, false)
                             : CQuvError(QUV_FAILURE, "Database not open.");
  if (!error.IsError()) {
    CQuvProperty criteria = ProjectCriteria();
    criteria.AddProperty(CQuvProperty(g_cIsActiveProject, 1));
    error = database->SelectObjects(criteria, wasActive, false);
  }
  if (error.IsError()) return QuvChainError(error, ZarvLoadToolString(kFailedToQueryProjects));
  // A failure half way gives the active mark back to the projects that had it.
  auto restore = [&](CQuvError failure) {
    for (unsigned i = 0; i < projects.GetCount(); ++i) (void)MarkProject(projects.GetProperty(i), 0, true);
    for (unsigned i = 0; i < wasActive.GetCount(); ++i) (void)MarkProject(wasActive.GetProperty(i), 1, true);
    return failure;
  };
  for (unsigned i = 0; i < projects.GetCount(); ++i)
    if ((error = MarkProject(projects.GetProperty(i), 0, true)).IsError()) return restore(error);
  if ((error = MarkProject(projectKey, 1, false)).IsError()) return restore(error);
  CQuvObjectReference workspace(g_cWorkspaceKey);
  (void)workspace.SetModifiedFlag(true);
  return CQuvError();
}

CQuvError ZarvGetActiveProject(CQuvProperty& projectKey) {
  projectKey.Clear();
  CQuvProperty criteria = ProjectCriteria();
  criteria.AddProperty(CQuvProperty(g_cIsActiveProject, 1));
  CQuvObjectDatabase* database = QuvGetObjectDatabase();
  CQuvProperty found;
  CQuvError error = database ? database->SelectObjects(criteria, found, false)
                             : CQuvError(QUV_FAILURE, "Database not open.");
  if (error.IsError()) return QuvChainError(error, ZarvLoadToolString(kFailedToQueryProjects));
  if (found.GetCount() == 0)
    return CQuvError(QUV_NOT_FOUND, (ZarvLoadToolString(kNoActiveProject) + ".").c_str());
  if (found.GetCount() > 1) return CQuvError(QUV_NOT_FOUND, (ZarvLoadToolString(kInternalError) + ".").c_str());
  projectKey = found.GetProperty(0u);
  return CQuvError();
}
