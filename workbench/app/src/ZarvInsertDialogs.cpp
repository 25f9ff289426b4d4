// The insert dialogs: CE components and modules into a project's collection, and a project of
// the build tree into the workspace.
#include "zarv10/ZarvActionsDialogs.h"

#include <QListWidget>
#include <algorithm>

#include "plat/gui/win.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvDialogs.h"
#include "zarv10/ZarvActionStringIds.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvActionsInternal.h"
#include "zarv10/ZarvCommandIds.h"
#include "zarvobjects/ZarvBuildTree.h"
#include "zarvobjects/ZarvVocabulary.h"

using namespace zarv::app;
using namespace zarvactions;
using plat::gui::ControlKind;
using plat::gui::DialogTemplate;

namespace win = plat::gui::win;

namespace {

// Control ids of the dialogs and pages, by dialog (an id names a control of one dialog only).
enum : int {
  // Insert CE Component, Insert CE Module
  kInsertCeProjectName = 1001,
  kInsertCeModuleList = 1018,
  kInsertCeComponentList = 1019,
  // Insert Project into Workspace
  kInsertProjectList = 1001,
  kInsertProjectPublicDirectory = 1013,
};

// Serves both dialogs: the flag picks the captions, the label width, the list id and the last
// string. The list id has to agree with m_listId from the constructor, because filling, selecting
// and reading the list all go through that member.
DialogTemplate InsertCeObjectTemplate(bool components) {
  const int list = components ? kInsertCeComponentList : kInsertCeModuleList;
  return {components ? "Insert CE Component" : "Insert CE Module",
          202,
          161,
          {
              {-1, ControlKind::Static, "Insert in project:", 5, 5, 60, 10},
              {kInsertCeProjectName, ControlKind::Static, "Project name", 70, 5, 75, 10, plat::gui::kNoPrefix},
              {-1, ControlKind::Static, components ? "CE components:" : "CE modules:", 5, 20, components ? 80 : 50, 8},
              {list, ControlKind::ListBox, "", 5, 30, 110, 120,
               plat::gui::kSorted | plat::gui::kMultiSelect | plat::gui::kVScroll},
              {win::IDOK, ControlKind::PushButton, "OK", 145, 5, 50, 15, plat::gui::kDefault},
              {ID_HELP, ControlKind::PushButton, "Help", 145, 25, 50, 15},
              {win::IDCANCEL, ControlKind::PushButton, "Cancel", 145, 45, 50, 15},
          },
          components ? "id142" : "id143"};
}

DialogTemplate InsertProjectTemplate() {
  // The project comes from a combo box, so one is chosen at a time, where the CE dialogs let
  // several rows be marked.
  return {
      "Insert Project into Workspace",
      277,
      103,
      {
          // The directory below its label, on as many lines as it takes (the dialog grows to it).
          {-1, ControlKind::Static, "Public directory:", 5, 5, 60, 8},
          {kInsertProjectPublicDirectory, ControlKind::Static, "Path", 5, 15, 210, 8,
           plat::gui::kNoPrefix | plat::gui::kPathWrap},
          {-1, ControlKind::Static, "Project name:", 5, 28, 48, 8},
          {kInsertProjectList, ControlKind::ComboBox, "", 5, 38, 100, 100, plat::gui::kSorted | plat::gui::kVScroll},
          {-1, ControlKind::Static,
           "NOTE: It is recommended that you do not load the stock ETK projects (CONFIG1 - CONFIGx or DEMO1 - "
           "DEMOx) using Insert Project into Workspace as you may accidently modify them. Use File->New->Project "
           "instead.",
           5, 58, 200, 45, plat::gui::kMultiLine},
          {win::IDOK, ControlKind::PushButton, "OK", 220, 5, 50, 15, plat::gui::kDefault},
          {ID_HELP, ControlKind::PushButton, "Help", 220, 25, 50, 15},
          {win::IDCANCEL, ControlKind::PushButton, "Cancel", 220, 45, 50, 15},
      },
      "id144"};
}

// The chosen entries of a list in index order: every selected row of an extended-selection list
// with widgets, the current entry otherwise.
std::vector<int> SelectedIndexes(plat::gui::DialogBase& dialog, int id) {
  std::vector<int> indexes;
  // The cast gives null when the control is no QListWidget, and the current entry is used further
  // down instead.
  if (auto* list = qobject_cast<QListWidget*>(dialog.item(id))) {
    for (const QListWidgetItem* item : list->selectedItems()) indexes.push_back(list->row(item));
    // The selected items need not come in row order: rows 4, 1, 2 become 1, 2, 4, so callers work
    // from the top of the list down.
    std::sort(indexes.begin(), indexes.end());
    return indexes;
  }
  // A negative index means no current entry and leaves the result empty, so this path yields one
  // index at most.
  const int current = dialog.controls().curSel(id);
  if (current >= 0) indexes.push_back(current);
  return indexes;
}

}  // namespace

// ---- Insert CE Component / Module

CZarvInsertCeObjectDialog::CZarvInsertCeObjectDialog(const CString& className)
    : Dialog(InsertCeObjectTemplate(className == g_cCZarvCeComponent.str())),
      m_className(className),
      m_listId(className == g_cCZarvCeComponent.str() ? kInsertCeComponentList : kInsertCeModuleList) {
  // A double click takes the same way as the OK button, so it adds every selected row and not just
  // the one under the pointer.
  onDoubleClick(m_listId, [this] { onOK(); });
}

// The derived classes only fix the class name. The shared base compares it with the component
// class and treats anything else as a module.
CZarvInsertCeComponentDialog::CZarvInsertCeComponentDialog() : CZarvInsertCeObjectDialog(g_cCZarvCeComponent) {}
CZarvInsertCeModuleDialog::CZarvInsertCeModuleDialog() : CZarvInsertCeObjectDialog(g_cCZarvCeModule) {}

// Going through m_listId lets one exchange serve both dialogs. The project name shown here is also
// the one onOK puts into the collection's key, so the children go to the project the user sees.
void CZarvInsertCeObjectDialog::doDataExchange(plat::gui::DataExchange& dx) {
  dx.control(m_listId, m_list);
  dx.text(kInsertCeProjectName, m_projectName);
}

bool CZarvInsertCeObjectDialog::onInitDialog() {
  Dialog::onInitDialog();
  const bool components = m_className == g_cCZarvCeComponent.str();
  std::vector<CString> names;
  CQuvError error = NamesOfClass(m_className, g_cName, names);
  // A failed query is reported but does not end the dialog; whatever names were returned are still
  // listed.
  if (error.IsError())
    ShowStop(ZarvActionTextChained(components ? kFailedToQueryDatabaseForComponents : kFailedToQueryDatabaseForModules,
                                   error));
  for (const CString& name : names) controls().addString(m_listId, name);
  // Row 0 is preselected so that OK has something to add; an empty list has no such row, hence the
  // count.
  if (controls().count(m_listId) > 0) controls().setCurSel(m_listId, 0);
  return true;
}

// Links the selected objects to the project's collection one by one, in row order. The dialog
// closes only when no link fails; with nothing selected the loop does not run and it closes with
// IDOK as well.
void CZarvInsertCeObjectDialog::onOK() {
  const bool components = m_className == g_cCZarvCeComponent.str();
  CQuvProperty collectionKey = List();
  // The collection has a class of its own, distinct from that of its members, and is identified by
  // that class together with the project name.
  collectionKey.AddProperty(CQuvProperty(g_cClassName, (components ? g_cCZarvCeComponents : g_cCZarvCeModules).str()));
  collectionKey.AddProperty(CQuvProperty(g_cProjectName, m_projectName));
  CQuvObjectReference collection(collectionKey);
  for (int index : SelectedIndexes(*this, m_listId)) {
    // The child is named by class and name, as listed from the store: it is an existing object
    // that gets a references relation, not a new one.
    CQuvProperty childKey = List();
    childKey.AddProperty(CQuvProperty(g_cClassName, m_className));
    // The text is read back from the row, because the list sorts its entries and an index need not
    // match the order in which the names were added.
    childKey.AddProperty(CQuvProperty(g_cName, controls().itemText(m_listId, index)));
    CQuvError error = collection.AddChild(childKey, g_cReferencesRelationshipKey);
    if (error.IsError()) {
      ShowWarning(
          ZarvActionTextChained(components ? kFailedToAddComponentToComponents : kFailedToAddModuleToModules, error));
      // The first failure ends the run and leaves the dialog open. If the second of three rows
      // fails, the first is already linked and the third has not been tried.
      return;
    }
  }
  endDialog(win::IDOK);
}

// ---- Insert Project into Workspace

CZarvInsertProjectDialog::CZarvInsertProjectDialog() : Dialog(InsertProjectTemplate()) {}

// The combo box is bound twice: m_projectCombo is the control that onInitDialog fills,
// m_projectName carries its text.
void CZarvInsertProjectDialog::doDataExchange(plat::gui::DataExchange& dx) {
  dx.control(kInsertProjectList, m_projectCombo);
  dx.text(kInsertProjectPublicDirectory, m_publicDirectory);
  dx.cbString(kInsertProjectList, m_projectName);
}

bool CZarvInsertProjectDialog::onInitDialog() {
  Dialog::onInitDialog();
  // The template gives the path a height of 8, the same as a one-line label; a long path wraps and
  // needs more.
  growToText(kInsertProjectPublicDirectory);
  CStringList projects;
  CQuvError error = ZarvGetListOfProjects(projects);
  // Without a project list the dialog still opens after the message, but with the combo box left
  // unfilled and nothing preselected.
  if (error.IsError()) {
    ShowStop(error.GetErrorMsg());
    return true;
  }
  QuvFillComboBox(m_projectCombo, projects, true);
  // Preselects the first project, if there is one.
  if (controls().count(kInsertProjectList) > 0) controls().setCurSel(kInsertProjectList, 0);
  return true;
}
