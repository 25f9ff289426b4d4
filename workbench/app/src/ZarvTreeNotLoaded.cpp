// The workspace's projects that were not loaded: shown greyed in a folder of their own below the
// root, and taken from the workspace on request.
#include "zarv10/ZarvTree.h"

#include <vector>

#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvMessages.h"
#include "quvutil/QuvUserInterface.h"
#include "zarv10/ZarvActionStringIds.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvApp.h"
#include "zarv10/ZarvAppStringIds.h"
#include "zarv10/ZarvAppStrings.h"
#include "zarv10/ZarvTreeInternal.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvLoaders.h"

using namespace zarv::app;
using namespace zarvtree;
using plat::gui::TVE_EXPAND;
using plat::gui::TVIS_CUT;
using plat::gui::TVIS_EXPANDED;
using plat::gui::TVIS_SELECTED;

namespace {

CQuvProperty PropertyList(std::initializer_list<CQuvProperty> children) {
  CQuvProperty list;
  list.SetType(QUV_PROPERTY_TYPE_PROPERTY_LIST);
  for (const CQuvProperty& child : children) list.AddProperty(child);
  return list;
}

}  // namespace

void CZarvRelationshipTree::ShowProjectsNotLoaded(bool rootOpening) {
  if (m_destroying || !m_rootItem) return;
  const Record* root = RecordOf(m_rootItem);
  if (!root || QuvClassNameFromProperties(root->key) != g_cCZarvWorkspace.str()) return;
  if (m_notLoadedFolder) DeleteItemTree(m_notLoadedFolder);
  if (!rootOpening && !m_tree.GetItemState(m_rootItem, TVIS_EXPANDED)) return;
  CQuvObjectReference workspace(root->key);
  CQuvProperty properties;
  if (workspace.GetProperties(properties).IsError()) return;
  // A project inserted since is loaded now.
  std::vector<CString> shown;
  for (const CString& name : ZarvProjectsNotLoaded(properties)) {
    CQuvProperty project;
    if (CQuvObjectReference(PropertyList({CQuvProperty(g_cClassName, g_cCZarvProject.str()),
                                          CQuvProperty(g_cProjectName, name)}))
            .GetProperties(project)
            .IsError())
      shown.push_back(name);
  }
  if (shown.empty()) return;
  // The folder has the pictures of the relationship folders, each name those of a project.
  auto images = [](const CString& className, int& image) {
    CQuvProperty classProperties;
    CQuvObjectReference object(PropertyList({CQuvProperty(g_cClassName, className)}));
    image = 0;
    if (!object.GetClassProperties(classProperties).IsError())
      Int32Entry(classProperties, g_cNormal16x16BitmapIndex, image);
  };
  int folderImage = 0, projectImage = 0;
  images(g_cCQuvRelationship, folderImage);
  images(g_cCZarvProject.str(), projectImage);
  m_notLoadedFolder = m_tree.InsertItem(m_rootItem, ZarvLoadAppString(kProjectsNotLoaded), folderImage, folderImage, false);
  if (!m_notLoadedFolder) return;
  m_tree.SetItemState(m_notLoadedFolder, TVIS_CUT, TVIS_CUT);
  m_tree.SetChildCount(m_notLoadedFolder, static_cast<int>(shown.size()));
  for (const CString& name : shown) {
    const ZarvTreeItem item = m_tree.InsertItem(m_notLoadedFolder, name, projectImage, projectImage, false);
    if (!item) continue;
    m_tree.SetItemState(item, TVIS_CUT, TVIS_CUT);
    m_tree.SetChildCount(item, 0);
    m_notLoaded[item] = name;
  }
  m_tree.Expand(m_notLoadedFolder, TVE_EXPAND);
  m_tree.RefreshChildCount(m_rootItem);
}

std::vector<CString> CZarvRelationshipTree::SelectedProjectsNotLoaded() const {
  std::vector<CString> names;
  for (ZarvTreeItem item = m_tree.GetRootItem(); item; item = m_tree.GetNextVisibleItem(item)) {
    auto found = m_notLoaded.find(item);
    if (found != m_notLoaded.end() && m_tree.GetItemState(item, TVIS_SELECTED)) names.push_back(found->second);
  }
  return names;
}

bool CZarvRelationshipTree::CanRemoveProjectsNotLoaded() {
  if (m_readOnly || m_app.IsClosing() || !m_app.IsReady() || m_app.FindRunningLoad()) return false;
  if (SelectedProjectsNotLoaded().empty()) return false;
  // Only when nothing else is selected: the other items' commands are their own.
  CQuvProperty selection;
  return !GetSelection(selection).IsError() && selection.GetCount() == 0;
}

void CZarvRelationshipTree::RemoveProjectsNotLoaded() {
  if (!CanRemoveProjectsNotLoaded()) return;
  const Record* root = RecordOf(m_rootItem);
  if (!root) return;
  const CQuvProperty rootKey = root->key;
  for (const CString& name : SelectedProjectsNotLoaded()) {
    const CString question = ZarvActionString(kRemove) + " \"" + name + "\" " + ZarvActionString(kFromWorkspace) +
                             "? (" + ZarvActionString(kProjectWillNotBeDeletedFrom) + ")";
    // A box that cannot be shown answers something other than Yes: nothing goes unasked.
    if (QuvShowAppError(question, MB_YESNO | MB_ICONEXCLAMATION, nullptr, 0).GetErrorCode() != QUV_ANSWER_YES) continue;
    // The workspace file still names the project until the workspace is saved: the update marks
    // the workspace modified.
    CQuvObjectReference workspace(rootKey);
    CQuvError error = ZarvMarkProjectsNotLoaded(workspace, {name}, false);
    if (!error.IsError()) error = workspace.SetModifiedFlag(true);
    if (error.IsError()) {
      ShowError(QuvChainErrorMessageNormal(ZarvLoadAppString(kFailedToRemoveProjectFromWorkspace) + " \"" + name + "\".",
                                           error.GetErrorMsg()));
      break;
    }
  }
  ShowProjectsNotLoaded();
}
