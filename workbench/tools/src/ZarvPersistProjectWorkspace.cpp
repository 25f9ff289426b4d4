// The project and workspace writers: the object's stored properties as property text, without
// the ones the loaders add again, after a ".bak" copy of the file they replace.
#include "ZarvLoadersInternal.h"
#include "ZarvWriterSupport.h"
#include "plat/text.h"
#include "quvutil/QuvFile.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvWriters.h"

using namespace zarv::tools;

namespace {

// Returned when a project object that has to be named in the workspace file has no project name
// property.
CQuvError InternalError() { return CQuvError(QUV_FAILURE, ZarvLoadToolString(kInternalError).c_str()); }

void RemoveAll(CQuvProperty& properties, std::initializer_list<CString> names) {
  for (const CString& name : names) properties.RemoveProperty(name);
}

// The ".bak" copy of the old file, then the text, which takes the file's place once complete.
CQuvError WriteWithBackup(const CQuvProperty& properties, const CString& path) {
  // The order protects the old file: if the backup fails, the error is returned before the new
  // text is written, so a file is not replaced without its copy.
  if (CQuvError error = QuvMakeFileBackup(path, ".bak", true); error.IsError()) return error;
  return properties.ToXmlFile(path, true);
}

}  // namespace

CZarvPersistProject::CZarvPersistProject() = default;
CZarvPersistProject::~CZarvPersistProject() { Join(); }
CString CZarvPersistProject::GetClassNameA() { return g_cCZarvPersistProject; }
CString CZarvPersistProject::GetToolName() { return ZarvLoadToolString(kSaveProject); }

CQuvError CZarvPersistProject::PersistProject(CQuvProperty& projectKey, const CString& path) {
  ReportPercentComplete(path, 0);
  CQuvProperty properties;
  if (CQuvError error = CQuvObjectReference(projectKey).GetCleanProperties(properties); error.IsError()) return error;
  // Whether the project is the active one is left out here because the workspace file records it:
  // PersistWorkspace stores the active project's name.
  RemoveAll(properties, {g_cClassName, g_cModified, g_cDisplayBold, g_cIsActiveProject, g_cPath, g_cProjectName,
                         g_cRepresentsFile});
  if (CQuvError error = WriteWithBackup(properties, path); error.IsError()) return error;
  ReportPercentComplete(100);
  return CQuvError();
}

CZarvPersistWorkspace::CZarvPersistWorkspace() = default;
CZarvPersistWorkspace::~CZarvPersistWorkspace() { Join(); }
CString CZarvPersistWorkspace::GetClassNameA() { return g_cCZarvPersistWorkspace; }
CString CZarvPersistWorkspace::GetToolName() { return ZarvLoadToolString(kSaveWorkspace); }

// The property text is put together from four sources: the names of the child projects, the
// workspace's own clean properties, the names of projects that did not load, and the name of the
// active project. The file is written last, so an error while gathering these returns before
// backup or file is touched.
CQuvError CZarvPersistWorkspace::PersistWorkspace(CQuvProperty& workspaceKey, const CString& path) {
  ReportPercentComplete(path, 0);
  CQuvObjectReference workspace(workspaceKey);
  CQuvProperty children;
  if (CQuvError error = workspace.GetChildObjects(g_cContainsRelationshipKey, children); error.IsError()) return error;
  CQuvProperty projectNames(g_cProjectNames.str());
  // The entries of this list have an empty property name and carry the project name as their
  // string value.
  projectNames.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (unsigned i = 0; i < children.GetCount(); ++i) {
    CQuvProperty child;
    if (CQuvError error = CQuvObjectReference(children.GetProperty(i)).GetProperties(child); error.IsError())
      return error;
    CQuvProperty name;
    // A child without a project name stops the save with an error, so no workspace file is written
    // that silently lacks one of its projects.
    if (!child.GetProperty(g_cProjectName, name)) return InternalError();
    projectNames.AddProperty(CQuvProperty(CString(), name.GetString()));
  }
  CQuvProperty properties;
  if (CQuvError error = workspace.GetCleanProperties(properties); error.IsError()) return error;
  // The projects that did not load are the file's as much as those that did.
  for (const CString& name : ZarvProjectsNotLoaded(properties)) {
    // Names are compared ignoring case, so "Shell" among the children and "SHELL" among those not
    // loaded give one entry. As the loop searches the list it is adding to, a name repeated among
    // the projects not loaded is also added once.
    bool listed = false;
    for (unsigned j = 0; j < projectNames.GetCount() && !listed; ++j)
      listed = plat::equalsIgnoreCase(projectNames.GetPropertyPointer(j)->GetString(), name);
    if (!listed) projectNames.AddProperty(CQuvProperty(CString(), name));
  }
  properties.AddProperty(projectNames);

  CQuvProperty active;
  // The query asks the object database for project objects whose active flag is 1; it does not go
  // through the children gathered above.
  const CQuvProperty criteria =
      ZarvPropertyList({CQuvProperty(g_cClassName, g_cCZarvProject.str()), CQuvProperty(g_cIsActiveProject, 1)});
  if (CQuvError error = QuvGetObjectDatabase()->SelectObjects(criteria, active, false); error.IsError())
    return QuvChainError(error, ZarvLoadToolString(kFailedToQueryProjects));
  // The name is added only when the query finds exactly one active project. With none, or with
  // several, this step adds nothing and the save goes on.
  if (active.GetCount() == 1) {
    CQuvProperty project;
    if (CQuvError error = CQuvObjectReference(active.GetProperty(0u)).GetProperties(project); error.IsError())
      return error;
    CQuvProperty name;
    if (!project.GetProperty(g_cProjectName, name)) return InternalError();
    properties.AddProperty(CQuvProperty(g_cActiveProject.str(), name.GetString()));
  }
  // This has to follow the loop above, which takes its names from the list of projects not loaded.
  // By now they are part of the project names, so the separate list is not needed in the file.
  RemoveAll(properties, {g_cClassName, g_cPath, g_cModified, g_cRepresentsFile, g_cProjectsNotLoaded});
  ReportPercentComplete(50);
  if (CQuvError error = WriteWithBackup(properties, path); error.IsError()) return error;
  ReportPercentComplete(100);
  return CQuvError();
}
