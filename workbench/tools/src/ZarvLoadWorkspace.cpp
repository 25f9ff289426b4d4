// Loading a workspace file: the workspace object, each project it names (one inline project
// load for all), and its active project.
#include <vector>

#include "ZarvLoadersInternal.h"
#include "quvstore/QuvClass.h"
#include "quvutil/QuvDialogs.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvTools.h"
#include "zarvtools/ZarvToolsUserInterface.h"

using namespace zarv::tools;

// Turns a saved workspace XML file into stored objects. DoToolAction settles the path and
// ProcessFile does the rest: it creates the workspace object, loads the named projects one after
// another through a single CZarvLoadProject, then sets the active project. A project that fails is
// reported and the loop goes on, while an abort or an unknown build root ends the load early. In
// both cases the names are recorded on the workspace object by ZarvMarkProjectsNotLoaded, and
// ZarvProjectsNotLoaded reads them back.
CZarvLoadWorkspace::CZarvLoadWorkspace() = default;

CZarvLoadWorkspace::~CZarvLoadWorkspace() { Join(); }

CString CZarvLoadWorkspace::GetClassNameA() { return g_cCZarvLoadWorkspace; }

CString CZarvLoadWorkspace::GetToolName() { return ZarvLoadToolString(kLoadWorkspace); }

CQuvError CZarvLoadWorkspace::DoToolAction() {
  // The dialog opens only when no path is set. Cancelling it counts as success with nothing
  // loaded, unless the tool itself was aborted.
  if (m_workspacePath.empty()) {
    CStringList chosen;
    if (!ZarvGetToolsUserInterface().GetOpenFileNames("Workspace (*.zvw)|*.zvw|All Files (*.*)|*.*||",
                                                      OFN_READONLY | OFN_PATHMUSTEXIST | OFN_SHAREAWARE, chosen) ||
        chosen.empty())
      return Aborted() ? ZarvUserAbort() : CQuvError();
    m_workspacePath = chosen.front();
  }
  return ProcessFile(m_workspacePath);
}

CQuvError CZarvLoadWorkspace::ProcessFile(const CString& path) {
  ReportPercentComplete(path, 0);
  CQuvProperty properties;
  // Reading comes before Create, so a file that cannot be parsed leaves no workspace object
  // behind.
  if (CQuvError error = properties.FromXmlFile(path, 0); error.IsError()) return error;
  ReportPercentComplete(50);
  properties.AddProperty(CQuvProperty(g_cClassName, g_cCZarvWorkspace.str()));
  properties.AddProperty(CQuvProperty(g_cPath, path));
  properties.AddProperty(CQuvProperty(g_cRepresentsFile, 1));

  CQuvProperty projectNames, activeProject;
  properties.GetProperty(g_cProjectNames, projectNames);
  // A missing or malformed project list becomes an empty one: the workspace then loads without
  // projects instead of failing.
  if (projectNames.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) {
    projectNames.Clear();
    projectNames.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  }
  const bool hasActive = properties.GetProperty(g_cActiveProject, activeProject) &&
                         activeProject.GetType() == QUV_PROPERTY_TYPE_STRING;
  // Both values were read out above. They come off before Create so that the object does not carry
  // them; the project loads and ZarvSetActiveProject apply them below.
  properties.RemoveProperty(g_cProjectNames);
  properties.RemoveProperty(g_cActiveProject);

  CQuvObjectReference workspace;
  if (CQuvError error = workspace.Create(properties, true, false); error.IsError()) return error;
  // The project loads mark the workspace modified as they add to it; as read it is the file.
  struct ClearModified {
    CQuvObjectReference& workspace;
    // Runs on every return from here on, after keepNotLoaded has updated the object. Being
    // declared after workspace, it is destroyed first, while the reference is still valid.
    ~ClearModified() { (void)workspace.SetModifiedFlag(false); }
  } clearModified{workspace};

  // A project that did not load stays in the workspace: the next save writes it to the file again.
  std::vector<CString> notLoaded;
  auto keepNotLoaded = [&] {
    if (!notLoaded.empty()) (void)ZarvMarkProjectsNotLoaded(workspace, notLoaded, true);
  };
  auto nameOf = [&](unsigned i) {
    const CQuvProperty* child = projectNames.GetPropertyPointer(i);
    // An entry that is not a string yields an empty name, which ZarvMarkProjectsNotLoaded leaves
    // out of the record.
    return child->GetType() == QUV_PROPERTY_TYPE_STRING ? child->GetString() : CString();
  };
  // Every project from the one given on is not loaded.
  auto stopAt = [&](unsigned from, CQuvError error) {
    // With five projects and a stop at index 2, entries 2, 3 and 4 join whatever failed earlier.
    for (unsigned i = from; i < projectNames.GetCount(); ++i) notLoaded.push_back(nameOf(i));
    keepNotLoaded();
    return error;
  };

  CString root;
  if (CQuvError error = ZarvGetWinceRoot(root); error.IsError())
    return stopAt(0, QuvChainError(error, ZarvLoadToolString(kFailedToLocateWinceDirectory)));
  ReportPercentComplete(100);

  CZarvLoadProject load;
  load.Create(this);
  for (unsigned i = 0; i < projectNames.GetCount(); ++i) {
    // An abort ends the whole load, not only the project that was loading.
    if (Aborted()) return stopAt(i, ZarvUserAbort());
    const CString name = nameOf(i);
    CQuvError error = load.LoadProject(root, name);
    if (!error.IsError()) continue;
    // The interrupted project counts as not loaded, so stopAt starts at i. An error other than
    // QUV_ABORTED is replaced, so the caller sees an abort and not a failed project.
    if (Aborted()) return stopAt(i, error == QUV_ABORTED ? error : ZarvUserAbort());
    notLoaded.push_back(name);
    CString outer = ZarvLoadToolString(kFailedToLoadProject) + " " + ZarvQuoted(name) + " " +
                    ZarvLoadToolString(kFrom) + " " + ZarvQuoted(path) + ".";
    (void)QuvShowAppError(QuvChainErrorMessageNormal(outer, static_cast<const char*>(error)), MB_OK | MB_ICONSTOP,
                          nullptr, 0);
  }
  keepNotLoaded();
  if (!notLoaded.empty()) {
    const unsigned count = static_cast<unsigned>(notLoaded.size()), all = projectNames.GetCount();
    // Three failures of five take the plural text, one of five the singular, and one of one the
    // text for an only project.
    const UINT text = count > 1 ? kProjectsNotLoaded : all > 1 ? kProjectNotLoaded : kOnlyProjectNotLoaded;
    ReportMessage(QuvFormat(ZarvLoadToolString(text).c_str(), count, all) + ".");
  }

  if (hasActive) {
    CQuvProperty key = ZarvPropertyList(
        {CQuvProperty(g_cClassName, g_cCZarvProject.str()), CQuvProperty(g_cProjectName, activeProject.GetString())});
    // This follows the loop because the key names a project object by class and name. A failure is
    // shown but the load still succeeds.
    if (CQuvError error = ZarvSetActiveProject(key, false); error.IsError()) {
      CString outer =
          ZarvLoadToolString(kFailedToSetActiveProject) + " " + ZarvQuoted(activeProject.GetString()) + ".";
      (void)QuvShowAppError(QuvChainErrorMessageNormal(outer, static_cast<const char*>(error)), MB_OK | MB_ICONSTOP,
                            nullptr, 0);
    }
  }
  return CQuvError();
}

std::vector<CString> ZarvProjectsNotLoaded(const CQuvProperty& workspaceProperties) {
  std::vector<CString> names;
  const CQuvProperty* list = workspaceProperties.GetPropertyPointer(g_cProjectsNotLoaded);
  if (!list || list->GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST) return names;
  for (unsigned i = 0; i < list->GetCount(); ++i) {
    const CQuvProperty& entry = *list->GetPropertyPointer(i);
    // Only entries with the value 1 count; those written with kept false hold 0 and are passed
    // over.
    if (entry.GetType() == QUV_PROPERTY_TYPE_INT32 && entry.GetInt32() == 1 && !entry.GetName().empty())
      names.push_back(entry.GetName());
  }
  return names;
}

CQuvError ZarvMarkProjectsNotLoaded(CQuvObjectReference& workspace, const std::vector<CString>& names, bool kept) {
  CQuvProperty list(g_cProjectsNotLoaded.str());
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  // Each name becomes a property of its own: A and B with kept true give A=1 and B=1.
  for (const CString& name : names)
    if (!name.empty()) list.AddProperty(CQuvProperty(name, kept ? 1 : 0));
  return workspace.Update(ZarvPropertyList({CQuvProperty(g_cClassName, g_cCZarvWorkspace.str()), list}), true);
}
