// Loading one project: its project file, the project object with its CESYSGEN.BAT file, platform
// and lists, and then its batch files, PROJECT.BIB and PROJECT.REG through inline loaders.
#include "ZarvLoadersInternal.h"
#include "quvstore/QuvClass.h"
#include "quvutil/QuvPath.h"
#include "quvutil/QuvUserInterface.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvFileImports.h"
#include "zarvtools/ZarvLoaders.h"
#include "zarvtools/ZarvToolDialogs.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::tools;

CZarvLoadProject::CZarvLoadProject() = default;

CZarvLoadProject::~CZarvLoadProject() { Join(); }

CString CZarvLoadProject::GetClassNameA() { return g_cCZarvLoadProject; }

CString CZarvLoadProject::GetToolName() { return ZarvLoadToolString(kLoadProject); }

CQuvError CZarvLoadProject::DoToolAction() {
  if (m_winceRoot.empty() || m_projectName.empty()) {
    CZarvLoadProjectDialog dialog;
    if (dialog.doModal() != IDOK) return Aborted() ? ZarvUserAbort() : CQuvError();
    if (CQuvError error = ZarvGetWinceRoot(m_winceRoot); error.IsError())
      return QuvChainError(error, ZarvLoadToolString(kFailedToLocateWinceDirectory));
    m_projectName = dialog.m_projectName;
  }
  return LoadProject(m_winceRoot, m_projectName);
}

namespace {

// On every way out of a load: what was read from files is as the files are; a project completed
// through the dialog stays modified, so that the next save writes its choices.
struct ClearModified {
  CQuvProperty& project;
  CQuvProperty& cesysgen;
  bool keepProject;
  ~ClearModified() {
    if (!project.IsEmpty() && !keepProject) (void)CQuvObjectReference(project).SetModifiedFlag(false);
    if (!cesysgen.IsEmpty()) (void)CQuvObjectReference(cesysgen).SetModifiedFlag(false);
  }
};

}  // namespace

CQuvError CZarvLoadProject::LoadProject(const CString& winceRoot, const CString& projectName) {
  // The name, typed or read from a workspace, becomes a folder, a file and a command word.
  if (CQuvError error = ZarvCheckFolderName(kProjectNameText, projectName, projectName); error.IsError()) return error;
  const CString path = QuvNormalizePath(ZarvProjectFilePath(winceRoot, projectName), false, true);
  CQuvProperty properties;
  if (CQuvError error = ReadProjectFile(path, projectName, properties); error.IsError()) return error;
  bool fromDialog = false;
  if (CQuvError error = CompleteBuildParameters(path, projectName, properties, fromDialog); error.IsError())
    return error;

  CQuvObjectReference project;
  CQuvProperty projectKey, cesysgenKey;
  const ClearModified clearModified{projectKey, cesysgenKey, fromDialog};
  if (CQuvError error = CreateProject(projectName, properties, project, projectKey); error.IsError()) return error;
  if (CQuvError error =
          CreateCesysgenBat(winceRoot, projectName, properties.GetString(g_cPlatform), project, cesysgenKey);
      error.IsError())
    return error;
  ReportPercentComplete(100);

  if (CQuvError error = LoadProjectbatFile(winceRoot, projectKey); error.IsError()) return error;
  if (CQuvError error = LoadCesysgenbatFile(winceRoot, projectName, projectKey, cesysgenKey); error.IsError())
    return error;
  if (CQuvError error = ImportProjectFile<CZarvBibFileImport>(ZarvProjectBibPath(winceRoot, projectName), projectKey);
      error.IsError())
    return error;
  return ImportProjectFile<CZarvRegFileImport>(ZarvProjectRegPath(winceRoot, projectName), projectKey);
}

// The project file's properties with the project's own; a project without a file starts empty.
CQuvError CZarvLoadProject::ReadProjectFile(const CString& path, const CString& projectName, CQuvProperty& properties) {
  ReportPercentComplete(path, 0);
  if (CQuvError error = properties.FromXmlFile(path, 0); error.IsError()) {
    if (error != QUV_NOT_FOUND) return error;
    properties.Clear();
  }
  ReportPercentComplete(50);
  properties.AddProperty(CQuvProperty(g_cClassName, g_cCZarvProject.str()));
  properties.AddProperty(CQuvProperty(g_cProjectName, projectName));
  properties.AddProperty(CQuvProperty(g_cPath, path));
  properties.AddProperty(CQuvProperty(g_cRepresentsFile, 1));
  return CQuvError();
}

// The three build parameters: from the file when it has them all as texts, else from the user
// (fromDialog tells which).
CQuvError CZarvLoadProject::CompleteBuildParameters(const CString& path, const CString& projectName,
                                                    CQuvProperty& properties, bool& fromDialog) {
  CZarvProjectPropertiesDialog dialog;
  dialog.m_path = path;
  bool complete = true;
  struct Parameter {
    const CZarvName& name;
    UINT text;
    CString& field;
  } parameters[] = {{g_cCPUType, kCpuTypeText, dialog.m_cpuType}, {g_cCPU, kCpuText, dialog.m_cpu},
                    {g_cPlatform, kPlatformText, dialog.m_platform}};
  for (Parameter& p : parameters) {
    const CQuvProperty* value = properties.GetPropertyPointer(p.name);
    if (!value || value->GetType() != QUV_PROPERTY_TYPE_STRING) {
      complete = false;
      continue;
    }
    p.field = value->GetString();
    // A project file may come from anyone; its names become paths and command words.
    if (!p.field.empty())
      if (CQuvError error = ZarvCheckFolderName(p.text, p.field, projectName); error.IsError()) return error;
  }
  fromDialog = !complete;
  if (!fromDialog) return CQuvError();
  if (dialog.doModal() != IDOK) {
    if (Aborted()) return ZarvUserAbort();
    return CQuvError(QUV_CANCELLED,
                     (ZarvLoadToolString(kUserCancelledLoadForProject) + " " + ZarvQuoted(projectName) + ".").c_str());
  }
  for (Parameter& p : parameters) properties.AddProperty(CQuvProperty(p.name, p.field));
  return CQuvError();
}

// The project object, made the active project when there is none, in the workspace.
CQuvError CZarvLoadProject::CreateProject(const CString& projectName, CQuvProperty& properties,
                                          CQuvObjectReference& project, CQuvProperty& projectKey) {
  if (CQuvError error = project.Create(properties, true, false); error.IsError()) return error;
  projectKey = project.GetObjectKey();

  CQuvProperty active;
  if (ZarvGetActiveProject(active) == QUV_NOT_FOUND) {
    if (CQuvError error = ZarvSetActiveProject(properties, false); error.IsError()) {
      CString outer = ZarvLoadToolString(kFailedToSet) + " " + ZarvQuoted(projectName) + " " +
                      ZarvLoadToolString(kAsTheActiveProject) + ".";
      (void)QuvShowAppError(QuvChainErrorMessageNormal(outer, static_cast<const char*>(error)),
                            MB_OK | MB_ICONEXCLAMATION, nullptr, 0);
      return QUV_FAILURE;
    }
  }
  return CQuvObjectReference(g_cWorkspaceKey).AddChild(projectKey, g_cContainsRelationshipKey);
}

// The project's CESYSGEN.BAT object with its platform and its module and component lists.
CQuvError CZarvLoadProject::CreateCesysgenBat(const CString& winceRoot, const CString& projectName,
                                              const CString& platformName, CQuvObjectReference& project,
                                              CQuvProperty& cesysgenKey) {
  CQuvObjectReference cesysgen;
  if (CQuvError error = cesysgen.Create(
          ZarvPropertyList({CQuvProperty(g_cClassName, g_cCZarvCesysgenbatFile.str()),
                            CQuvProperty(g_cProjectName, projectName),
                            CQuvProperty(g_cPath, ZarvCesysgenBatPath(winceRoot, projectName)),
                            CQuvProperty(g_cRepresentsFile, 1),
                            // Until its load gives the selection, no save replaces the file unasked.
                            CQuvProperty(g_cLoadIncomplete, ZarvLoadToolString(kLoadEndedBeforeFile) + ".")}),
          true, false);
      error.IsError())
    return error;
  cesysgenKey = cesysgen.GetObjectKey();
  if (CQuvError error = project.AddChild(cesysgenKey, g_cContainsRelationshipKey); error.IsError()) return error;
  CQuvObjectReference platform;
  if (CQuvError error = platform.Create(ZarvPropertyList({CQuvProperty(g_cClassName, g_cCZarvPlatform.str()),
                                                          CQuvProperty(g_cName, platformName)}),
                                        true, false);
      error.IsError())
    return error;
  if (CQuvError error = cesysgen.AddChild(platform.GetObjectKey(), g_cReferencesRelationshipKey); error.IsError())
    return error;
  CQuvObjectReference modules, components;
  for (auto [list, className] : {std::pair{&modules, &g_cCZarvCeModules}, std::pair{&components, &g_cCZarvCeComponents}})
    if (CQuvError error = list->Create(ZarvPropertyList({CQuvProperty(g_cClassName, className->str()),
                                                         CQuvProperty(g_cProjectName, projectName)}),
                                       true, false);
        error.IsError())
      return error;
  for (CQuvObjectReference* list : {&modules, &components})
    if (CQuvError error = cesysgen.AddChild(list->GetObjectKey(), g_cContainsRelationshipKey); error.IsError())
      return error;
  return CQuvError();
}

// The project's batch file with its environment, inline.
CQuvError CZarvLoadProject::LoadProjectbatFile(const CString& winceRoot, CQuvProperty& projectKey) {
  CZarvLoadProjectbatFile batch;
  batch.Create(this);
  ReportInlineToolStart(&batch);
  if (CQuvError error = batch.LoadProjectbatFile(winceRoot, projectKey); error.IsError()) return error;
  ReportInlineToolCompletion(&batch);
  return CQuvError();
}

// The project's module and component selection from its CESYSGEN.BAT, inline.
CQuvError CZarvLoadProject::LoadCesysgenbatFile(const CString& winceRoot, const CString& projectName,
                                                const CQuvProperty& projectKey, const CQuvProperty& cesysgenKey) {
  CZarvCesysgenbatFileImport selection;
  selection.Create(this);
  selection.m_projectKey = projectKey;
  ReportInlineToolStart(&selection);
  const CString file = ZarvCesysgenBatPath(winceRoot, projectName);
  if (CQuvError error = selection.ProcessFile(file); error.IsError()) {
    // The file object says why its selection is missing.
    const CString why = error.GetErrorMsg();
    if (!why.empty()) (void)ZarvMarkLoadIncomplete(cesysgenKey, why);
    if (error == QUV_ABORTED) return error;
    return QuvChainError(error, ZarvLoadToolString(kFailedToLoad) + ": " + ZarvQuoted(file));
  }
  ReportInlineToolCompletion(&selection);
  return CQuvError();
}

// One of the project's image and registry files, inline: a failure other than an abort does not
// stop the load, and the user reads what went wrong among the tool's messages.
template <typename Importer>
CQuvError CZarvLoadProject::ImportProjectFile(const CString& file, const CQuvProperty& projectKey) {
  Importer importer;
  importer.Create(this);
  importer.m_importInto = projectKey;
  importer.m_fileParent = projectKey;
  ReportInlineToolStart(&importer);
  CQuvError error = importer.ProcessFile(file);
  if (error == QUV_ABORTED) return error;
  if (error.IsError())
    ReportMessage(QuvChainErrorMessageNormal(ZarvLoadToolString(kFailedToLoad) + ": " + ZarvQuoted(file) + ". " +
                                                 ZarvLoadToolString(kContinuing) + "...",
                                             static_cast<const char*>(error)));
  ReportInlineToolCompletion(&importer);
  return CQuvError();
}
