// The editing actions on the selection: cut, paste into a target, and delete.
#include "zarv10/ZarvEditActions.h"

#include <unistd.h>

#include <algorithm>
#include <vector>

#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvFile.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvActionStringIds.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvActionsInternal.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarvobjects/ZarvVocabulary.h"

using namespace zarv::app;
using namespace zarvactions;

namespace {

// One row of the paste table.
struct PasteRow {
  // The class of the pasted object; PasteSelectionItem takes the first row whose source matches,
  // so a class should have one row.
  const CZarvName* source;
  // The classes of tree objects that accept the source. For modules and components these are three
  // different places that lead to the same collection.
  std::vector<const CZarvName*> targets;
  // Copies re-keyed to the target (the new property, the target's property it takes); none for a
  // reference added to the project's collection.
  std::vector<std::pair<const CString*, const CString*>> rekey;
  const CZarvName* collection;  // the collection class a reference goes to
  // Message ids for a duplicate, a failed creation and a failed link. Rows with a collection leave
  // the first two at 0, because that path creates no object.
  UINT existsText, createText, relateText;
};

const std::vector<PasteRow>& PasteTable() {
  // Rows point to the global names rather than copying them. In a rekey pair the first name is set
  // on the copy and the second is read from the target: a pasted bib file entry gets as
  // g_cSourceFile the g_cPath of the bib file that receives it.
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

// Compares the key with every child under the relationship; a comparison without error means equal
// keys. If the children cannot be listed the answer is false, the same as for an absent child.
bool HasChild(CQuvObjectReference& parent, const CQuvProperty& relationship, const CQuvProperty& childKey) {
  CQuvProperty children;
  if (parent.GetChildObjects(relationship, children).IsError()) return false;
  for (unsigned i = 0; i < children.GetCount(); ++i)
    if (!QuvCompareObjectKeys(*children.GetPropertyPointer(i), childKey).IsError()) return true;
  return false;
}

}  // namespace

CZarvEditActions::CZarvEditActions(CZarvWorkbenchApp& app) : m_app(app) {}

// A cut is a copy followed by a deletion, so both must be allowed. An answer other than yes from
// the copy check is returned as it is, and the deletion is then not asked.
CQuvError CZarvEditActions::CanCutSelection(const CQuvProperty& selection) {
  CQuvError answer = m_app.CanCopySelection(selection);
  if (answer.IsError() || !IsYes(answer)) return answer;
  return m_app.CanDeleteSelection(selection);
}

CQuvError CZarvEditActions::CutSelection(const CQuvProperty& selection) {
  // The copy comes first, so a failing copy leaves the selection in place. If the deletion fails
  // afterwards, the copy has already been made.
  CQuvError error = m_app.CopySelection(selection);
  if (error.IsError()) return error;
  error = m_app.DeleteSelection(selection);
  if (error.IsError()) return error;
  return {};
}

// Serves the query and the paste with the same class checks, so both agree on what fits where.
// With queryOnly set it answers before anything is changed. madeNewObject may be null; it is only
// ever set to true here, so the caller clears it first.
CQuvError CZarvEditActions::PasteSelectionItem(const CQuvProperty& pasted, const CQuvProperty& target, bool queryOnly,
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
  // A class without a row is an ordinary refusal in a query, but an internal error in a real
  // paste, which should have been preceded by one.
  if (row == table.end()) return queryOnly ? CQuvError(QUV_SKIPPED) : InternalError();
  // A known class on an unsuitable target gives a plain result without error in both modes.
  // CanPasteSelection turns it into QUV_SKIPPED, and PasteSelection goes on with the next item.
  if (std::none_of(row->targets.begin(), row->targets.end(), [&](const CZarvName* t) { return *t == targetClass; }))
    return {};
  if (queryOnly) return QUV_ANSWER_YES;

  if (row->collection) {
    // Modules and components are not copied: the project's collection references them.
    const CQuvProperty* projectName = targetObject->GetPropertyPointer(g_cProjectName);
    if (!projectName || projectName->GetType() != QUV_PROPERTY_TYPE_STRING)
      return Fail(ZarvActionString(kSelectedObjectInvalid) + ". " + ZarvActionString(kObjectPropertiesMustInclude) +
                  " \"" + g_cProjectName.str() + "\" " + ZarvActionText(kAttribute));
    // The key is formed from the collection's class and the project name alone. Pasting on the
    // project, its collection or its batch file therefore reaches the same collection, as long as
    // the target carries that name.
    CQuvProperty collectionKey = List();
    collectionKey.AddProperty(CQuvProperty(g_cClassName, row->collection->str()));
    collectionKey.AddProperty(CQuvProperty(g_cProjectName, projectName->GetString()));
    CQuvObjectReference collection(collectionKey);
    CQuvObjectReference sourceObject(*source);
    const CQuvProperty sourceKey = sourceObject.GetObjectKey();
    // Must be asked before AddChild; afterwards the child would be found even if it had just been
    // added, and madeNewObject would stay unset.
    const bool already = HasChild(collection, g_cReferencesRelationshipKey, sourceKey);
    CQuvError error = collection.AddChild(sourceKey, g_cReferencesRelationshipKey);
    if (error.IsError()) return QuvChainError(error, ZarvActionString(row->relateText));
    if (madeNewObject && !already) *madeNewObject = true;
    return {};
  }

  // Works on a copy, so the pasted data keeps its own keys and can be pasted again elsewhere.
  CQuvProperty properties(*source);
  properties.SetName("");
  for (const auto& [attribute, from] : row->rekey) {
    const CQuvProperty* value = targetObject->GetPropertyPointer(*from);
    if (!value || value->GetType() != QUV_PROPERTY_TYPE_STRING) return InternalError();
    // The old value is removed before the new one is added, so the attribute occurs once and ties
    // the copy to the target instead of to its former owner.
    properties.RemoveProperty(*attribute);
    properties.AddProperty(CQuvProperty(*attribute, value->GetString()));
  }
  CQuvObjectReference created;
  CQuvError error = created.Create(properties, false, false);
  // A duplicate keeps its own code, which PasteSelection needs to tell it from errors that stop
  // the paste.
  if (error.GetErrorCode() == QUV_ALREADY_EXISTS)
    return CQuvError(QUV_ALREADY_EXISTS, ZarvActionText(row->existsText).c_str());
  if (error.IsError()) return QuvChainError(error, ZarvActionString(row->createText));
  // Set before the link to the parent is made: the object exists from here on, even if AddChild
  // fails.
  if (madeNewObject) *madeNewObject = true;
  CQuvObjectReference parent(*targetObject);
  error = parent.AddChild(created.GetObjectKey(), g_cContainsRelationshipKey);
  if (error.IsError()) return QuvChainError(error, ZarvActionString(row->relateText));
  return {};
}

CQuvError CZarvEditActions::CanPasteSelection(const CQuvProperty& pasted, const CQuvProperty& target) {
  if (IsEmptyList(pasted) || IsEmptyList(target)) return QUV_SKIPPED;
  CQuvError error = ZarvCheckSelection(pasted);
  if (error.IsError()) return error;
  error = ZarvCheckSelection(target);
  if (error.IsError()) return error;
  // A paste needs exactly one target; several selected targets are a refusal, not an error.
  if (target.GetCount() != 1) return QUV_SKIPPED;
  if (!m_app.MainWindow()) return Fail(ZarvActionText(kFailedToGetMainApplicationWindow));
  const CQuvProperty& targetItem = *target.GetPropertyPointer(0u);
  for (unsigned i = 0; i < pasted.GetCount(); ++i) {
    CQuvError answer = PasteSelectionItem(*pasted.GetPropertyPointer(i), targetItem, true);
    if (answer.IsError()) return answer;
    // One unsuitable item refuses the whole selection. This also catches the plain result given
    // for a known class on the wrong target.
    if (!IsYes(answer)) return QUV_SKIPPED;
  }
  return QUV_ANSWER_YES;
}

CQuvError CZarvEditActions::PasteSelection(const CQuvProperty& pasted, const CQuvProperty& target, bool& madeNewObject) {
  // Cleared before the first check, so the caller gets a defined value on the error paths too.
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
    // A duplicate does not stop the others. If the second of three items exists already, the first
    // and third are still pasted and the final result is QUV_ALREADY_EXISTS.
    if (error.GetErrorCode() == QUV_ALREADY_EXISTS) {
      similar = true;
      continue;
    }
    // Other errors end the paste at once; items pasted before it stay where they are.
    if (error.IsError()) return error;
  }
  return similar ? CQuvError(QUV_ALREADY_EXISTS) : CQuvError();
}

// Answers whether an item can be deleted, or deletes it, branching on its class. Each branch
// returns its yes for a query before it asks the user or changes anything, so a query opens no
// box.
CQuvError CZarvEditActions::DeleteSelectionItem(const CQuvProperty& item, bool queryOnly) {
  if (queryOnly) {
    const CQuvProperty* readOnly = item.GetPropertyPointer(g_cIsReadOnly);
    if (!readOnly) return InternalError();
    // A read-only item is skipped, and so is one whose process id is not that of the running
    // process. If either attribute is absent the item is malformed, which is an internal error
    // rather than a refusal.
    if (readOnly->GetInt32() != 0) return QUV_SKIPPED;
    const CQuvProperty* processId = item.GetPropertyPointer(g_cProcessID);
    if (!processId) return InternalError();
    if (processId->GetUint32() != static_cast<unsigned>(getpid())) return QUV_SKIPPED;
  }
  const CQuvProperty* objectProperties = ObjectPropertiesOf(item);
  if (!objectProperties) return InternalError();
  const CQuvProperty* parentKey = item.GetPropertyPointer(g_cParentObjectKey);
  const CQuvProperty* relationshipKey = item.GetPropertyPointer(g_cRelationshipObjectKey);
  // Without a parent and a relationship there is no link to remove, so the item is skipped in both
  // modes.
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
    // A module or component qualifies only as a reference inside the collection of its own kind: a
    // module below the component collection does not pass.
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
    // Takes away the reference only; the module or component itself stays in the store.
    CQuvError error = collection.RemoveChild(object.GetObjectKey(), *relationshipKey);
    if (error.IsError())
      return QuvChainError(error, ZarvActionString(isModule ? kFailedToRemoveModule : kFailedToRemoveComponent));
    return {};
  }
  const CString removedWithChildren[] = {g_cCZarvEnvironmentVar, g_cCZarvBibFileFile, g_cCZarvRegFileKey,
                                         g_cCZarvRegFileValue};
  // These four classes go without a question, together with the objects they contain.
  if (std::find(std::begin(removedWithChildren), std::end(removedWithChildren), className) != std::end(removedWithChildren)) {
    if (queryOnly) return QUV_ANSWER_YES;
    return object.DeleteThisObjectAndChildObjects(g_cContainsRelationshipKey);
  }
  if (className == g_cCZarvBibFile.str() || className == g_cCZarvRegFile.str()) {
    if (queryOnly) return QUV_ANSWER_YES;
    CQuvProperty current;
    // The path is read from the store, not from the selected item, whose properties need not
    // include it.
    CQuvError error = object.GetProperties(current);
    if (error.IsError()) return error;
    const CQuvProperty* path = current.GetPropertyPointer(g_cPath);
    if (!path || path->GetType() != QUV_PROPERTY_TYPE_STRING) return InternalError();
    const CString description = object.GetShortUserDescription();
    if (!AskYesNo(ZarvActionString(kRemove) + " \"" + description + "\" " +
                      ZarvActionString(kFromProjectAndDeleteFromDisk) + "?",
                  MB_ICONQUESTION))
      return {};
    // The second question appears only if the backup failed. Answering no there returns
    // QUV_CANCELLED, while answering no to the first question returned without error, so that the
    // rest of a selection went on.
    if (QuvMakeFileBackup(path->GetString(), ".bak", true).IsError() &&
        !AskYesNo(ZarvActionString(kFailedToBackup) + " \"" + description + "\". " + ZarvActionString(kContinue) + "?",
                  MB_ICONEXCLAMATION))
      return CQuvError(QUV_CANCELLED, ZarvActionText(kUserCancelledOperation).c_str());
    // The file goes before its object: if it cannot be deleted, the object stays and still
    // describes it.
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
    // Changed files of the project are saved before its objects disappear, since afterwards they
    // could no longer be found through the project.
    CQuvError error = m_app.Saving().SaveModifiedFilesOf(object.GetObjectKey());
    // Cancelling the save also cancels the removal. It is reported as success, so it must be
    // tested before the general error check.
    if (error.GetErrorCode() == QUV_CANCELLED) return {};
    if (error.IsError()) return error;
    return object.DeleteThisObjectAndChildObjects(g_cContainsRelationshipKey);
  }
  return queryOnly ? CQuvError(QUV_SKIPPED) : InternalError();
}

CQuvError CZarvEditActions::CanDeleteSelection(const CQuvProperty& selection) {
  // Runs the item check in query mode, so nothing is deleted.
  return EveryItem(selection, [this](const CQuvProperty& item) { return DeleteSelectionItem(item, true); });
}

CQuvError CZarvEditActions::DeleteSelection(const CQuvProperty& selection) {
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  for (unsigned i = 0; i < selection.GetCount(); ++i) {
    error = DeleteSelectionItem(*selection.GetPropertyPointer(i), false);
    // Stops at the first error; items deleted before it are not restored.
    if (error.IsError()) return error;
  }
  return {};
}
