// The project actions on the selection, the dependency check, the properties action and the
// editing actions (copy, cut, paste, delete) of the workbench.
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvActionTools.h"

#include <algorithm>
#include <unistd.h>

#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvActionsInternal.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::app;

namespace {

// Ids of the string table.
constexpr UINT kClipboardObjectInvalid = 202;
constexpr UINT kObjectPropertiesMustInclude = 205;
constexpr UINT kAttribute = 206;
constexpr UINT kParentOfSelectedObjectInvalid = 209;
constexpr UINT kComponentsMustInclude = 210;
constexpr UINT kFailedToRemoveComponent = 211;
constexpr UINT kModulesMustInclude = 212;
constexpr UINT kFailedToRemoveModule = 213;
constexpr UINT kSimilarBibFileEntryExists = 562;
constexpr UINT kSimilarRegFileKeyExists = 568;
constexpr UINT kSimilarRegFileValueExists = 571;
constexpr UINT kUserCancelledOperation = 572;
constexpr UINT kRemove = 573;
constexpr UINT kFromProjectAndDeleteFromDisk = 574;
constexpr UINT kFailedToBackup = 575;
constexpr UINT kContinue = 576;
constexpr UINT kFromWorkspace = 577;
constexpr UINT kProjectWillNotBeDeletedFrom = 578;
constexpr UINT kSimilarEnvironmentVariableExists = 621;

}  // namespace

namespace zarvactions {

CQuvError Fail(const CString& text) { return CQuvError(QUV_FAILURE, text.c_str()); }
CQuvError InternalError() { return Fail(ZarvActionText(kInternalError)); }
CQuvError InvalidSelected() {
  return Fail(ZarvActionString(kSelectedObjectInvalid) + ". " + ZarvActionText(kObjectPropertiesMustIncludeClass));
}

bool IsEmptyList(const CQuvProperty& list) {
  return list.GetType() == QUV_PROPERTY_TYPE_NULL ||
         (list.GetType() == QUV_PROPERTY_TYPE_PROPERTY_LIST && list.GetCount() == 0);
}

bool IsYes(const CQuvError& answer) { return answer.GetErrorCode() == QUV_ANSWER_YES; }

const CQuvProperty* ObjectPropertiesOf(const CQuvProperty& item) {
  return item.GetPropertyPointer(g_cObjectProperties);
}

CString ClassOf(const CQuvProperty& properties) { return QuvClassNameFromProperties(properties); }

void ShowStop(const CString& text) { QuvShowAppError(text, MB_ICONSTOP, nullptr, 0); }
void ShowWarning(const CString& text) { QuvShowAppError(text, MB_ICONEXCLAMATION, nullptr, 0); }
bool AskYesNo(const CString& text, UINT icon) {
  // A box that cannot be shown answers something other than Yes, so nothing is done unasked.
  return QuvShowAppError(text, MB_YESNO | icon, nullptr, 0).GetErrorCode() == QUV_ANSWER_YES;
}

CQuvProperty List() {
  CQuvProperty list;
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  return list;
}

CQuvProperty ProjectKey(const CString& projectName) {
  CQuvProperty key = List();
  key.AddProperty(CQuvProperty(g_cClassName, g_cCZarvProject.str()));
  key.AddProperty(CQuvProperty(g_cProjectName, projectName));
  return key;
}

CQuvProperty OneElementList(const CQuvProperty& element) {
  CQuvProperty list = List();
  CQuvProperty copy(element);
  copy.SetName("");
  list.AddProperty(copy);
  return list;
}

CQuvProperty ModifiedFileCriteria() {
  CQuvProperty criteria = List();
  criteria.AddProperty(CQuvProperty(g_cRepresentsFile, 1));
  criteria.AddProperty(CQuvProperty(g_cModified, 1));
  return criteria;
}

}  // namespace zarvactions

using namespace zarvactions;

CQuvProperty ZarvGetSelectedObjects(const CQuvProperty& selection) {
  CQuvProperty objects = List();
  if (ZarvCheckSelection(selection).IsError()) return objects;
  for (unsigned i = 0; i < selection.GetCount(); ++i) {
    CQuvProperty copy(*ObjectPropertiesOf(*selection.GetPropertyPointer(i)));
    copy.SetName("");
    objects.AddProperty(copy);
  }
  return objects;
}

CZarvWorkbenchApp::CZarvWorkbenchApp() { RegisterCommands(); }
CZarvWorkbenchApp::CZarvWorkbenchApp(Options options) : CZarvApp(std::move(options)) { RegisterCommands(); }

void CZarvWorkbenchApp::LogOnce(const CString& text) {
  if (std::find(m_logged.begin(), m_logged.end(), text) != m_logged.end()) return;
  m_logged.push_back(text);
  PostOutputText(text + "\r\n");
}

// ---- project actions

// Yes when every element is a project, no at the first other class; an element without a class
// is an error.
CQuvError CZarvWorkbenchApp::ProjectListQuery(const CQuvProperty& projects) {
  if (IsEmptyList(projects)) return QUV_SKIPPED;
  for (unsigned i = 0; i < projects.GetCount(); ++i) {
    const CString className = ClassOf(*projects.GetPropertyPointer(i));
    if (className.empty()) return InvalidSelected();
    if (className != g_cCZarvProject.str()) return QUV_SKIPPED;
  }
  return QUV_ANSWER_YES;
}

// Offers the modified files under the project for saving; 4 when the user cancelled.
CQuvError CZarvWorkbenchApp::SaveModifiedUnder(const CQuvProperty& project) {
  CQuvProperty keys;
  CQuvError error = Database().SelectObjects(project, g_cContainsRelationshipKey, ModifiedFileCriteria(), keys);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToDetermineWhichObjectsNeed, error));
    return CQuvError(QUV_FAILURE);
  }
  return SaveObjectsWithPrompt(keys);
}

CQuvError CZarvWorkbenchApp::StartMadeTool(std::unique_ptr<CQuvTool> tool) {
  if (!tool) {
    ShowStop(ZarvActionText(kOutOfMemory));
    return CQuvError(QUV_FAILURE);
  }
  CQuvError error = StartTool(tool);
  if (error.IsError()) {
    tool.reset();
    return QuvChainError(error, ZarvActionString(kFailedToRunTool));
  }
  return {};
}

CQuvError CZarvWorkbenchApp::StartProjectTool(const CString& className, const CQuvProperty& projects, bool clearOutput) {
  std::unique_ptr<CQuvTool> tool = m_actionTools ? m_actionTools->CreateProjectTool(className, projects) : nullptr;
  if (tool && clearOutput) ClearOutputView();
  return StartMadeTool(std::move(tool));
}

// Build and console first offer each project's modified files; a Cancel starts nothing and is
// no failure, but the output says so, with the reason (a file the user chose not to save).
CQuvError CZarvWorkbenchApp::SaveThenStart(const CString& className, const CQuvProperty& projects, bool clearOutput) {
  for (unsigned i = 0; i < projects.GetCount(); ++i) {
    CQuvError error = SaveModifiedUnder(*projects.GetPropertyPointer(i));
    if (error.GetErrorCode() == QUV_CANCELLED) {
      PostOutputText(ZarvProjectToolName(className) + " was not started. " +
                     (error.HasErrorMsg() ? CString(error.GetErrorMsg()) : "Saving the modified files was cancelled.") +
                     "\n");
      return {};
    }
    if (error.IsError()) return error;
  }
  return StartProjectTool(className, projects, clearOutput);
}

CQuvError CZarvWorkbenchApp::BuildProjects(const CQuvProperty& projects, bool queryOnly) {
  if (queryOnly) return ProjectListQuery(projects);
  return SaveThenStart(g_cCZarvBuildProject, projects, true);
}

CQuvError CZarvWorkbenchApp::OpenProjectConsoles(const CQuvProperty& projects, bool queryOnly) {
  if (queryOnly) return ProjectListQuery(projects);
  return SaveThenStart(g_cCZarvCreateProjectConsole, projects, false);
}

CQuvError CZarvWorkbenchApp::CleanProjects(const CQuvProperty& projects, bool queryOnly) {
  if (queryOnly) return ProjectListQuery(projects);
  return StartProjectTool(g_cCZarvBuildCleanProject, projects, true);
}

CQuvError CZarvWorkbenchApp::CheckDependenciesOfProjects(const CQuvProperty& projects, bool queryOnly) {
  if (queryOnly) return ProjectListQuery(projects);
  return StartProjectTool(g_cCZarvCheckProjectDependencies, projects, false);
}

CQuvError CZarvWorkbenchApp::BuildProject(const CQuvProperty& project, bool queryOnly) {
  return BuildProjects(OneElementList(project), queryOnly);
}
CQuvError CZarvWorkbenchApp::CleanProject(const CQuvProperty& project, bool queryOnly) {
  return CleanProjects(OneElementList(project), queryOnly);
}
CQuvError CZarvWorkbenchApp::CheckProjectDependencies(const CQuvProperty& project, bool queryOnly) {
  return CheckDependenciesOfProjects(OneElementList(project), queryOnly);
}

namespace {

using ProjectListAction = CQuvError (CZarvWorkbenchApp::*)(const CQuvProperty&, bool);

CQuvError OnSelectedProjects(CZarvWorkbenchApp& app, ProjectListAction action, const CQuvProperty& selection,
                             bool queryOnly) {
  if (IsEmptyList(selection)) return QUV_SKIPPED;
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  return (app.*action)(ZarvGetSelectedObjects(selection), queryOnly);
}

}  // namespace

CQuvError CZarvWorkbenchApp::BuildSelection(const CQuvProperty& selection, bool queryOnly) {
  return OnSelectedProjects(*this, &CZarvWorkbenchApp::BuildProjects, selection, queryOnly);
}
CQuvError CZarvWorkbenchApp::CleanSelection(const CQuvProperty& selection, bool queryOnly) {
  return OnSelectedProjects(*this, &CZarvWorkbenchApp::CleanProjects, selection, queryOnly);
}
CQuvError CZarvWorkbenchApp::OpenConsoleSelection(const CQuvProperty& selection, bool queryOnly) {
  return OnSelectedProjects(*this, &CZarvWorkbenchApp::OpenProjectConsoles, selection, queryOnly);
}
CQuvError CZarvWorkbenchApp::CheckDependenciesSelection(const CQuvProperty& selection, bool queryOnly) {
  return OnSelectedProjects(*this, &CZarvWorkbenchApp::CheckDependenciesOfProjects, selection, queryOnly);
}

CQuvError CZarvWorkbenchApp::SetActiveProjectSelection(const CQuvProperty& selection, bool queryOnly) {
  if (IsEmptyList(selection)) return QUV_SKIPPED;
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  if (selection.GetCount() > 1) return QUV_SKIPPED;
  return SetActiveProjectItem(*selection.GetPropertyPointer(0u), queryOnly);
}

CQuvError CZarvWorkbenchApp::SetActiveProjectItem(const CQuvProperty& item, bool queryOnly) {
  const CQuvProperty* objectProperties = ObjectPropertiesOf(item);
  if (!objectProperties) return InternalError();
  CQuvProperty project(*objectProperties);
  return ZarvSetActiveProject(project, queryOnly);
}

// The tree's own entries: queries first, then the perform forms.
CQuvError CZarvWorkbenchApp::CanSetActiveProject(const CQuvProperty& s) { return SetActiveProjectSelection(s, true); }
CQuvError CZarvWorkbenchApp::SetActiveProjectSelection(const CQuvProperty& s) { return SetActiveProjectSelection(s, false); }
CQuvError CZarvWorkbenchApp::CanBuildSelection(const CQuvProperty& s) { return BuildSelection(s, true); }
CQuvError CZarvWorkbenchApp::BuildSelection(const CQuvProperty& s) { return BuildSelection(s, false); }
CQuvError CZarvWorkbenchApp::CleanSelection(const CQuvProperty& s) { return CleanSelection(s, false); }
CQuvError CZarvWorkbenchApp::CheckDependenciesSelection(const CQuvProperty& s) {
  if (!IsFullEtkLoadComplete()) {
    ShowWarning(ZarvActionText(kFullETKLoadMustBePerformed));
    return {};
  }
  return CheckDependenciesSelection(s, false);
}
CQuvError CZarvWorkbenchApp::CanOpenConsoleSelection(const CQuvProperty& s) { return OpenConsoleSelection(s, true); }
CQuvError CZarvWorkbenchApp::OpenConsoleSelection(const CQuvProperty& s) { return OpenConsoleSelection(s, false); }

// ---- properties

CQuvError CZarvWorkbenchApp::ShowSelectionProperties(const CQuvProperty& selection, bool readOnly, bool queryOnly) {
  if (IsEmptyList(selection)) return QUV_SKIPPED;
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  if (selection.GetCount() == 1) return ShowSelectionItemProperties(*selection.GetPropertyPointer(0u), readOnly, queryOnly);
  if (queryOnly) return QUV_ANSWER_YES;
  ShowMultipleSelectionSheet();
  return {};
}

CQuvError CZarvWorkbenchApp::ShowSelectionItemProperties(const CQuvProperty& item, bool readOnly, bool queryOnly) {
  const CQuvProperty* objectProperties = ObjectPropertiesOf(item);
  if (!objectProperties) return InternalError();
  if (ClassOf(*objectProperties).empty()) return InvalidSelected();
  if (queryOnly) return QUV_ANSWER_YES;
  CQuvObjectReference object(*objectProperties);
  ShowObjectSheet(object, readOnly);  // OK, Cancel and a sheet that could not open all end here
  return {};
}

CQuvError CZarvWorkbenchApp::CanShowSelectionProperties(const CQuvProperty& s) { return ShowSelectionProperties(s, false, true); }
CQuvError CZarvWorkbenchApp::ShowSelectionProperties(const CQuvProperty& s, bool readOnly) {
  return ShowSelectionProperties(s, readOnly, false);
}

CQuvError CZarvWorkbenchApp::ShowObjectSheet(CQuvObjectReference& object, bool readOnly) {
  return object.ShowPropertySheet(readOnly);
}

// ---- copy, cut, paste, delete

namespace {

bool IsCopyable(const CString& className) {
  const CString copyable[] = {g_cCZarvEnvironmentVar, g_cCZarvCeModule,   g_cCZarvCeComponent,
                              g_cCZarvBibFileFile,    g_cCZarvRegFileKey, g_cCZarvRegFileValue};
  return std::find(std::begin(copyable), std::end(copyable), className) != std::end(copyable);
}

// Visits every item with the query; the first answer that is not yes ends the visit.
template <typename ItemQuery>
CQuvError EveryItem(const CQuvProperty& selection, ItemQuery query) {
  if (IsEmptyList(selection)) return QUV_SKIPPED;
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  for (unsigned i = 0; i < selection.GetCount(); ++i) {
    CQuvError answer = query(*selection.GetPropertyPointer(i));
    if (answer.IsError() || !IsYes(answer)) return answer;
  }
  return QUV_ANSWER_YES;
}

// One row of the paste table.
struct PasteRow {
  const CZarvName* source;
  std::vector<const CZarvName*> targets;
  // Copies re-keyed to the target (the new property, the target's property it takes); none for a
  // reference added to the project's collection.
  std::vector<std::pair<const CString*, const CString*>> rekey;
  const CZarvName* collection;  // the collection class a reference goes to
  UINT existsText, createText, relateText;
};

const std::vector<PasteRow>& PasteTable() {
  static const std::vector<PasteRow> table = {
      {&g_cCZarvEnvironmentVar,
       {&g_cCZarvProjectbatFile},
       {{&g_cProjectName.str(), &g_cProjectName.str()}},
       nullptr,
       kSimilarEnvironmentVariableExists,
       kFailedToCreateEnvironmentVariable,
       kFailedToAddEnvironmentVariable},
      {&g_cCZarvCeModule,
       {&g_cCZarvCesysgenbatFile, &g_cCZarvCeModules, &g_cCZarvProject},
       {},
       &g_cCZarvCeModules,
       0,
       0,
       kFailedToAddModuleToModules},
      {&g_cCZarvCeComponent,
       {&g_cCZarvCesysgenbatFile, &g_cCZarvCeComponents, &g_cCZarvProject},
       {},
       &g_cCZarvCeComponents,
       0,
       0,
       kFailedToAddComponentToComponents},
      {&g_cCZarvBibFileFile,
       {&g_cCZarvBibFile},
       {{&g_cSourceFile.str(), &g_cPath.str()}},
       nullptr,
       kSimilarBibFileEntryExists,
       kFailedToCreateBibFileEntry,
       kFailedToAddBibFileEntry},
      {&g_cCZarvRegFileKey,
       {&g_cCZarvRegFile},
       {{&g_cSourceFile.str(), &g_cPath.str()}},
       nullptr,
       kSimilarRegFileKeyExists,
       kFailedToCreateRegFileKey,
       kFailedToAddRegFileKey},
      {&g_cCZarvRegFileValue,
       {&g_cCZarvRegFileKey},
       {{&g_cPath.str(), &g_cPath.str()}, {&g_cSourceFile.str(), &g_cSourceFile.str()}},
       nullptr,
       kSimilarRegFileValueExists,
       kFailedToCreateRegFileValue,
       kFailedToAddRegFileValue},
  };
  return table;
}

bool HasChild(CQuvObjectReference& parent, const CQuvProperty& relationship, const CQuvProperty& childKey) {
  CQuvProperty children;
  if (parent.GetChildObjects(relationship, children).IsError()) return false;
  for (unsigned i = 0; i < children.GetCount(); ++i)
    if (!QuvCompareObjectKeys(*children.GetPropertyPointer(i), childKey).IsError()) return true;
  return false;
}

}  // namespace

CQuvError CZarvWorkbenchApp::CopySelectionItem(const CQuvProperty& item, bool queryOnly) {
  const CQuvProperty* objectProperties = ObjectPropertiesOf(item);
  if (!objectProperties) return InternalError();
  const CString className = ClassOf(*objectProperties);
  if (className.empty()) return InvalidSelected();
  if (IsCopyable(className)) return queryOnly ? CQuvError(QUV_ANSWER_YES) : CQuvError();
  return queryOnly ? CQuvError(QUV_SKIPPED) : InternalError();
}

CQuvError CZarvWorkbenchApp::CanCopySelection(const CQuvProperty& selection) {
  return EveryItem(selection, [this](const CQuvProperty& item) { return CopySelectionItem(item, true); });
}

CQuvError CZarvWorkbenchApp::CanCutSelection(const CQuvProperty& selection) {
  CQuvError answer = CanCopySelection(selection);
  if (answer.IsError() || !IsYes(answer)) return answer;
  return CanDeleteSelection(selection);
}

CQuvError CZarvWorkbenchApp::CutSelection(const CQuvProperty& selection) {
  CQuvError error = CopySelection(selection);
  if (error.IsError()) return error;
  error = DeleteSelection(selection);
  if (error.IsError()) return error;
  return {};
}

CQuvError CZarvWorkbenchApp::PasteSelectionItem(const CQuvProperty& pasted, const CQuvProperty& target, bool queryOnly,
                                                bool* madeNewObject) {
  const CQuvProperty* source = ObjectPropertiesOf(pasted);
  if (!source) return InternalError();
  const CString sourceClass = ClassOf(*source);
  if (sourceClass.empty())
    return Fail(ZarvActionString(kClipboardObjectInvalid) + ". " + ZarvActionText(kObjectPropertiesMustIncludeClass));
  const CQuvProperty* targetObject = ObjectPropertiesOf(target);
  if (!targetObject) return InternalError();
  const CString targetClass = ClassOf(*targetObject);
  if (targetClass.empty()) return InvalidSelected();

  const auto& table = PasteTable();
  const auto row = std::find_if(table.begin(), table.end(), [&](const PasteRow& r) { return *r.source == sourceClass; });
  if (row == table.end()) return queryOnly ? CQuvError(QUV_SKIPPED) : InternalError();
  if (std::none_of(row->targets.begin(), row->targets.end(), [&](const CZarvName* t) { return *t == targetClass; }))
    return {};
  if (queryOnly) return QUV_ANSWER_YES;

  if (row->collection) {
    // Modules and components are not copied: the project's collection references them.
    const CQuvProperty* projectName = targetObject->GetPropertyPointer(g_cProjectName);
    if (!projectName || projectName->GetType() != QUV_PROPERTY_TYPE_STRING)
      return Fail(ZarvActionString(kSelectedObjectInvalid) + ". " + ZarvActionString(kObjectPropertiesMustInclude) +
                  " \"" + g_cProjectName.str() + "\" " + ZarvActionText(kAttribute));
    CQuvProperty collectionKey = List();
    collectionKey.AddProperty(CQuvProperty(g_cClassName, row->collection->str()));
    collectionKey.AddProperty(CQuvProperty(g_cProjectName, projectName->GetString()));
    CQuvObjectReference collection(collectionKey);
    CQuvObjectReference sourceObject(*source);
    const CQuvProperty sourceKey = sourceObject.GetObjectKey();
    const bool already = HasChild(collection, g_cReferencesRelationshipKey, sourceKey);
    CQuvError error = collection.AddChild(sourceKey, g_cReferencesRelationshipKey);
    if (error.IsError()) return QuvChainError(error, ZarvActionString(row->relateText));
    if (madeNewObject && !already) *madeNewObject = true;
    return {};
  }

  CQuvProperty properties(*source);
  properties.SetName("");
  for (const auto& [attribute, from] : row->rekey) {
    const CQuvProperty* value = targetObject->GetPropertyPointer(*from);
    if (!value || value->GetType() != QUV_PROPERTY_TYPE_STRING) return InternalError();
    properties.RemoveProperty(*attribute);
    properties.AddProperty(CQuvProperty(*attribute, value->GetString()));
  }
  CQuvObjectReference created;
  CQuvError error = created.Create(properties, false, false);
  if (error.GetErrorCode() == QUV_ALREADY_EXISTS)
    return CQuvError(QUV_ALREADY_EXISTS, ZarvActionText(row->existsText).c_str());
  if (error.IsError()) return QuvChainError(error, ZarvActionString(row->createText));
  if (madeNewObject) *madeNewObject = true;
  CQuvObjectReference parent(*targetObject);
  error = parent.AddChild(created.GetObjectKey(), g_cContainsRelationshipKey);
  if (error.IsError()) return QuvChainError(error, ZarvActionString(row->relateText));
  return {};
}

CQuvError CZarvWorkbenchApp::CanPasteSelection(const CQuvProperty& pasted, const CQuvProperty& target) {
  if (IsEmptyList(pasted) || IsEmptyList(target)) return QUV_SKIPPED;
  CQuvError error = ZarvCheckSelection(pasted);
  if (error.IsError()) return error;
  error = ZarvCheckSelection(target);
  if (error.IsError()) return error;
  if (target.GetCount() != 1) return QUV_SKIPPED;
  if (!MainWindow()) return Fail(ZarvActionText(kFailedToGetMainApplicationWindow));
  const CQuvProperty& targetItem = *target.GetPropertyPointer(0u);
  for (unsigned i = 0; i < pasted.GetCount(); ++i) {
    CQuvError answer = PasteSelectionItem(*pasted.GetPropertyPointer(i), targetItem, true);
    if (answer.IsError()) return answer;
    if (!IsYes(answer)) return QUV_SKIPPED;
  }
  return QUV_ANSWER_YES;
}

CQuvError CZarvWorkbenchApp::PasteSelection(const CQuvProperty& pasted, const CQuvProperty& target, bool& madeNewObject) {
  madeNewObject = false;
  CQuvError error = ZarvCheckSelection(pasted);
  if (error.IsError()) return error;
  error = ZarvCheckSelection(target);
  if (error.IsError()) return error;
  if (target.GetType() != QUV_PROPERTY_TYPE_PROPERTY_LIST || target.GetCount() != 1) return InternalError();
  const CQuvProperty& targetItem = *target.GetPropertyPointer(0u);
  bool similar = false;
  for (unsigned i = 0; i < pasted.GetCount(); ++i) {
    error = PasteSelectionItem(*pasted.GetPropertyPointer(i), targetItem, false, &madeNewObject);
    if (error.GetErrorCode() == QUV_ALREADY_EXISTS) {
      similar = true;
      continue;
    }
    if (error.IsError()) return error;
  }
  return similar ? CQuvError(QUV_ALREADY_EXISTS) : CQuvError();
}

CQuvError CZarvWorkbenchApp::DeleteSelectionItem(const CQuvProperty& item, bool queryOnly) {
  if (queryOnly) {
    const CQuvProperty* readOnly = item.GetPropertyPointer(g_cIsReadOnly);
    if (!readOnly) return InternalError();
    if (readOnly->GetInt32() != 0) return QUV_SKIPPED;
    const CQuvProperty* processId = item.GetPropertyPointer(g_cProcessID);
    if (!processId) return InternalError();
    if (processId->GetUint32() != static_cast<unsigned>(getpid())) return QUV_SKIPPED;
  }
  const CQuvProperty* objectProperties = ObjectPropertiesOf(item);
  if (!objectProperties) return InternalError();
  const CQuvProperty* parentKey = item.GetPropertyPointer(g_cParentObjectKey);
  const CQuvProperty* relationshipKey = item.GetPropertyPointer(g_cRelationshipObjectKey);
  if (!parentKey || !relationshipKey) return QUV_SKIPPED;
  const CString className = ClassOf(*objectProperties);
  if (className.empty()) return InvalidSelected();
  const CString parentClass = ClassOf(*parentKey);
  if (parentClass.empty())
    return Fail(ZarvActionString(kParentOfSelectedObjectInvalid) + ". " +
                ZarvActionText(kObjectPropertiesMustIncludeClass));

  CQuvObjectReference object(*objectProperties);
  const bool isModule = className == g_cCZarvCeModule.str();
  const bool isComponent = className == g_cCZarvCeComponent.str();
  if (isModule || isComponent) {
    const CZarvName& collectionClass = isModule ? g_cCZarvCeModules : g_cCZarvCeComponents;
    const bool referenced = !QuvCompareObjectKeys(*relationshipKey, g_cReferencesRelationshipKey).IsError() &&
                            parentClass == collectionClass.str();
    if (!referenced) return queryOnly ? CQuvError(QUV_SKIPPED) : InternalError();
    if (queryOnly) return QUV_ANSWER_YES;
    const CQuvProperty* projectName = parentKey->GetPropertyPointer(g_cProjectName);
    if (!projectName)
      return Fail(ZarvActionString(kParentOfSelectedObjectInvalid) + ". " +
                  ZarvActionString(isModule ? kModulesMustInclude : kComponentsMustInclude) + " \"" +
                  g_cProjectName.str() + "\" " + ZarvActionText(kAttribute));
    CQuvProperty collectionKey = List();
    collectionKey.AddProperty(CQuvProperty(g_cClassName, collectionClass.str()));
    collectionKey.AddProperty(CQuvProperty(g_cProjectName, projectName->GetString()));
    CQuvObjectReference collection(collectionKey);
    CQuvError error = collection.RemoveChild(object.GetObjectKey(), *relationshipKey);
    if (error.IsError())
      return QuvChainError(error, ZarvActionString(isModule ? kFailedToRemoveModule : kFailedToRemoveComponent));
    return {};
  }
  const CString removedWithChildren[] = {g_cCZarvEnvironmentVar, g_cCZarvBibFileFile, g_cCZarvRegFileKey,
                                         g_cCZarvRegFileValue};
  if (std::find(std::begin(removedWithChildren), std::end(removedWithChildren), className) != std::end(removedWithChildren)) {
    if (queryOnly) return QUV_ANSWER_YES;
    return object.DeleteThisObjectAndChildObjects(g_cContainsRelationshipKey);
  }
  if (className == g_cCZarvBibFile.str() || className == g_cCZarvRegFile.str()) {
    if (queryOnly) return QUV_ANSWER_YES;
    CQuvProperty current;
    CQuvError error = object.GetProperties(current);
    if (error.IsError()) return error;
    const CQuvProperty* path = current.GetPropertyPointer(g_cPath);
    if (!path || path->GetType() != QUV_PROPERTY_TYPE_STRING) return InternalError();
    const CString description = object.GetShortUserDescription();
    if (!AskYesNo(ZarvActionString(kRemove) + " \"" + description + "\" " +
                      ZarvActionString(kFromProjectAndDeleteFromDisk) + "?",
                  MB_ICONQUESTION))
      return {};
    if (QuvMakeFileBackup(path->GetString(), ".bak", true).IsError() &&
        !AskYesNo(ZarvActionString(kFailedToBackup) + " \"" + description + "\". " + ZarvActionString(kContinue) + "?",
                  MB_ICONEXCLAMATION))
      return CQuvError(QUV_CANCELLED, ZarvActionText(kUserCancelledOperation).c_str());
    error = QuvDeleteFile(path->GetString());
    if (error.IsError()) return error;
    return object.DeleteThisObjectAndChildObjects(g_cContainsRelationshipKey);
  }
  if (className == g_cCZarvProject.str()) {
    if (queryOnly) return QUV_ANSWER_YES;
    const CString description = object.GetShortUserDescription();
    if (!AskYesNo(ZarvActionString(kRemove) + " \"" + description + "\" " + ZarvActionString(kFromWorkspace) + "? (" +
                      ZarvActionString(kProjectWillNotBeDeletedFrom) + ")",
                  MB_ICONEXCLAMATION))
      return {};
    CQuvError error = SaveModifiedUnder(object.GetObjectKey());
    if (error.GetErrorCode() == QUV_CANCELLED) return {};
    if (error.IsError()) return error;
    return object.DeleteThisObjectAndChildObjects(g_cContainsRelationshipKey);
  }
  return queryOnly ? CQuvError(QUV_SKIPPED) : InternalError();
}

CQuvError CZarvWorkbenchApp::CanDeleteSelection(const CQuvProperty& selection) {
  return EveryItem(selection, [this](const CQuvProperty& item) { return DeleteSelectionItem(item, true); });
}

CQuvError CZarvWorkbenchApp::DeleteSelection(const CQuvProperty& selection) {
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  for (unsigned i = 0; i < selection.GetCount(); ++i) {
    error = DeleteSelectionItem(*selection.GetPropertyPointer(i), false);
    if (error.IsError()) return error;
  }
  return {};
}
