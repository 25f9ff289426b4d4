// Saving: one object through the writer of its class, the prompt-and-save pass, the passes over
// the workspace and over a project, and the save of the selection.
#include "zarv10/ZarvSaving.h"

#include <algorithm>

#include "quvstore/QuvClass.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvDialogs.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvActionStringIds.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvActionsInternal.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvToolsUserInterface.h"

using namespace zarv::app;
using namespace zarvactions;

namespace {

bool IsSavable(const CString& className) {
  const CString savable[] = {g_cCZarvWorkspace,  g_cCZarvProject, g_cCZarvProjectbatFile,
                             g_cCZarvCesysgenbatFile, g_cCZarvBibFile, g_cCZarvRegFile,
                             g_cCZarvDatFile,    g_cCZarvDbFile,  g_cCZarvStrFile};
  return std::find(std::begin(savable), std::end(savable), className) != std::end(savable);
}

}  // namespace

CZarvSaving::CZarvSaving(CZarvWorkbenchApp& app) : m_app(app) {}

CQuvError CZarvSaving::SaveObject(const CQuvProperty& object, bool queryOnly) {
  const CString className = ClassOf(object);
  if (className.empty())
    return Fail(ZarvActionString(kObjectInvalid) + ". " + ZarvActionText(kObjectPropertiesMustIncludeClass));
  if (!IsSavable(className)) return QUV_SKIPPED;
  if (queryOnly) return QUV_ANSWER_YES;

  CQuvObjectReference reference(object);
  CQuvProperty properties;
  CQuvError error = reference.GetProperties(properties);
  if (error.IsError()) return error;
  CString path = properties.GetString(g_cPath);
  // A workspace that was never saved has no file yet: the user names it, as a save-as does. The
  // name becomes the workspace's only once its file is written, so that a save that fails leaves
  // it untitled and the next save asks again.
  const bool named = path.empty();
  if (named) {
    if (className != g_cCZarvWorkspace.str())
      return Fail("\"" + reference.GetShortUserDescription() + "\" has no file name to save to.");
    if (!m_app.AskSaveWorkspacePath(path)) return QUV_CANCELLED;
  }
  IZarvActionTools* tools = m_app.ActionTools();
  if (!tools || !tools->HasWriter(className))
    return Fail("Files of class \"" + className + "\" cannot be written: there is no writer for them.");
  CQuvProperty key = reference.GetObjectKey();
  error = tools->WriteFile(className, key, path);
  if (error.IsError()) return error;
  if (named) {
    CQuvProperty update = List();
    update.AddProperty(CQuvProperty(g_cClassName, className));
    update.AddProperty(CQuvProperty(g_cPath, path));
    error = reference.Update(update, true);
    if (error.IsError()) return QuvChainError(error, ZarvActionString(kFailedToUpdateObjectPropertiesWith));
    if (m_app.MainWindow()) m_app.MainWindow()->SetDocumentTitle(path);
  }
  error = reference.SetModifiedFlag(false);
  if (error.IsError()) return QuvChainError(error, ZarvActionString(kFailedToMarkObjectAsUnmodified));
  return {};
}

CQuvError CZarvSaving::SaveObjectsWithPrompt(const CQuvProperty& keys, bool* saveFailed) {
  if (saveFailed) *saveFailed = false;
  bool ask = true;
  for (unsigned i = 0; i < keys.GetCount(); ++i) {
    const CQuvProperty& key = *keys.GetPropertyPointer(i);
    CQuvObjectReference object(key);
    bool save = true;
    if (ask) {
      CQuvProperty properties;
      CQuvError error = object.GetProperties(properties);
      if (error.IsError()) {
        ShowStop(ZarvActionTextChained(kFailedToGetObjectProperties, error));
        continue;
      }
      CString name = properties.GetString(g_cPath);
      if (name.empty()) name = object.GetShortUserDescription();
      const CQuvError answer = QuvShowQuestionYesNoAll(ZarvActionString(kSave) + " \"" + name + "\"?", "", 0);
      switch (answer.GetErrorCode()) {
        case QUV_ANSWER_YES:
          break;
        case QUV_ANSWER_YES_ALL:
          ask = false;
          break;
        case QUV_ANSWER_NO:
          save = false;
          break;
        case QUV_ANSWER_NO_ALL:
          return {};
        default:
          // Cancel, and a question that could not be put: nothing is saved without consent.
          return QUV_CANCELLED;
      }
    }
    if (!save) continue;
    const CQuvError savable = SaveObject(key, true);
    if (savable.IsError() || !IsYes(savable)) continue;
    const CQuvError error = SaveObject(key, false);
    // The cancel keeps its reason (a writer's "not saved" of a file), for the caller to tell.
    if (error.GetErrorCode() == QUV_CANCELLED) return error;
    if (error.IsError()) {
      ShowStop(QuvChainErrorMessageNormal(SaveFailureText(key), error.GetErrorMsg()));
      if (saveFailed) *saveFailed = true;
    }
  }
  return {};
}

// "Failed to save", the object in double quotes, the project it belongs to and the file, so that
// the user knows which of the files of that name it was.
CString CZarvSaving::SaveFailureText(const CQuvProperty& key) {
  CQuvObjectReference object(key);
  CString text = ZarvActionString(kFailedToSave) + " \"" + object.GetShortUserDescription() + "\"";
  if (ClassOf(key) != g_cCZarvProject.str()) {
    // The nearest project above the file over Contains.
    CQuvProperty level = key;
    for (int depth = 0; depth < 16; ++depth) {
      CQuvProperty parents;
      if (CQuvObjectReference(level).GetParentObjects(g_cContainsRelationshipKey, parents).IsError() ||
          parents.GetCount() == 0)
        break;
      level = *parents.GetPropertyPointer(0u);
      if (ClassOf(level) == g_cCZarvProject.str()) {
        text += " of project \"" + CQuvObjectReference(level).GetShortUserDescription() + "\"";
        break;
      }
    }
  }
  CQuvProperty properties;
  if (!object.GetProperties(properties).IsError() && !properties.GetString(g_cPath).empty())
    text += " to \"" + properties.GetString(g_cPath) + "\"";
  return text + ".";
}

CQuvError CZarvSaving::SaveModifiedFiles() {
  CZarvWaitCursor wait;
  CQuvProperty keys;
  CQuvError error = m_app.Database().SelectObjects(g_cWorkspaceKey, g_cContainsRelationshipKey, ModifiedFileCriteria(), keys);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToDetermineWhichObjectsNeed, error));
    return CQuvError(QUV_FAILURE, ZarvActionText(kFailedToDetermineWhichObjectsNeed).c_str());
  }
  bool saveFailed = false;
  error = SaveObjectsWithPrompt(keys, &saveFailed);
  // A file that could not be saved keeps its change only while the workspace stays: the callers
  // (exit, opening or closing a workspace) must not go on as after a save. Its box was shown.
  if (!error.IsError() && saveFailed) return CQuvError(QUV_FAILURE);
  return error;
}

CQuvError CZarvSaving::SaveModifiedFilesOf(const CQuvProperty& project) {
  CQuvProperty keys;
  CQuvError error = m_app.Database().SelectObjects(project, g_cContainsRelationshipKey, ModifiedFileCriteria(), keys);
  if (error.IsError()) {
    ShowStop(ZarvActionTextChained(kFailedToDetermineWhichObjectsNeed, error));
    return CQuvError(QUV_FAILURE);
  }
  return SaveObjectsWithPrompt(keys);
}

CQuvError CZarvSaving::SaveSelectionItem(const CQuvProperty& item, bool queryOnly) {
  const CQuvProperty* objectProperties = ObjectPropertiesOf(item);
  if (!objectProperties) return InternalError();
  return SaveObject(*objectProperties, queryOnly);
}

CQuvError CZarvSaving::SaveSelection(const CQuvProperty& selection, bool queryOnly) {
  if (IsEmptyList(selection)) return QUV_SKIPPED;
  CQuvError error = ZarvCheckSelection(selection);
  if (error.IsError()) return error;
  for (unsigned i = 0; i < selection.GetCount(); ++i) {
    CQuvError answer = SaveSelectionItem(*selection.GetPropertyPointer(i), queryOnly);
    if (queryOnly && (answer.IsError() || !IsYes(answer))) return answer;
    if (!queryOnly && (answer.IsError() || answer.GetErrorCode() == QUV_CANCELLED)) return answer;
  }
  return queryOnly ? CQuvError(QUV_ANSWER_YES) : CQuvError();
}
