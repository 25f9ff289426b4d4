// The Set Active Project dialog.
#include "zarv10/ZarvActionsDialogs.h"

#include "plat/gui/win.h"
#include "quvstore/QuvObjectReference.h"
#include "quvutil/QuvMessages.h"
#include "zarv10/ZarvActionStringIds.h"
#include "zarv10/ZarvActions.h"
#include "zarv10/ZarvActionsInternal.h"
#include "zarv10/ZarvCommandIds.h"
#include "zarvobjects/ZarvVocabulary.h"
#include "zarvtools/ZarvTools.h"

using namespace zarv::app;
using namespace zarvactions;
using plat::gui::ControlKind;
using plat::gui::DialogTemplate;

namespace win = plat::gui::win;

namespace {

// The dialog's controls.
enum : int {
  // The template, the double-click handler and the data exchange all refer to the list by this id,
  // so they must keep using the same one.
  kActiveProjectList = 1009,
};

// Each control gives left, top, width and height. The buttons end at 120 + 50 = 170 within the
// width of 174, and the list ends at 15 + 120 = 135 within the height of 145.
DialogTemplate SetActiveProjectTemplate() {
  return {"Set Active Project",
          174,
          145,
          {
              {-1, ControlKind::Static, "Projects:", 5, 5, 50, 8},
              {kActiveProjectList, ControlKind::ListBox, "", 5, 15, 110, 120, plat::gui::kSorted | plat::gui::kVScroll},
              {win::IDOK, ControlKind::PushButton, "OK", 120, 5, 50, 15, plat::gui::kDefault},
              {ID_HELP, ControlKind::PushButton, "Help", 120, 25, 50, 15},
              {win::IDCANCEL, ControlKind::PushButton, "Cancel", 120, 45, 50, 15},
          },
          "id149"};
}

}  // namespace

CZarvSetActiveProjectDialog::CZarvSetActiveProjectDialog() : Dialog(SetActiveProjectTemplate()) {
  // A double click takes the same path as the OK button, including its checks.
  onDoubleClick(kActiveProjectList, [this] { onOK(); });
}

void CZarvSetActiveProjectDialog::doDataExchange(plat::gui::DataExchange& dx) {
  dx.control(kActiveProjectList, m_projectListBox);
  // The name is copied only from the list to m_projectName, so setting that member beforehand does
  // not preselect a project.
  if (dx.saving()) dx.lbString(kActiveProjectList, m_projectName);
}

bool CZarvSetActiveProjectDialog::onInitDialog() {
  Dialog::onInitDialog();
  std::vector<CString> names;
  CQuvError error = NamesOfClass(g_cCZarvProject, g_cProjectName, names);
  // A failed query is reported but does not close the dialog.
  if (error.IsError()) ShowStop(ZarvActionTextChained(kFailedToQueryDatabaseForProjects, error));
  for (const CString& name : names) controls().addString(kActiveProjectList, name);
  // The list is sorted, so index 0 is the first name in sorted order, not names[0]: with "B" then
  // "A" added, "A" is selected. An empty list gets no selection.
  if (controls().count(kActiveProjectList) > 0) controls().setCurSel(kActiveProjectList, 0);
  return true;
}

// The dialog closes with IDOK only once the project has been made active. Until then each failure
// returns early and leaves it open for another choice.
void CZarvSetActiveProjectDialog::onOK() {
  // This runs doDataExchange in its saving direction, so m_projectName must not be read before it.
  if (!updateData(true)) return;
  if (m_projectName.empty()) {
    ShowWarning(ZarvActionText(kSelectProject));
    return;
  }
  CQuvProperty key = ProjectKey(m_projectName);
  CQuvError error = ZarvSetActiveProject(key, false);
  if (error.IsError()) {
    ShowWarning(QuvChainErrorMessageNormal(
        ZarvActionString(kFailedToSet) + " \"" + m_projectName + "\" " + ZarvActionText(kAsActiveProject),
        error.GetErrorMsg()));
    return;
  }
  endDialog(win::IDOK);
}
