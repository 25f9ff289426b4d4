// The tools' dialogs: their templates and the rules of their controls.
#include "zarvtools/ZarvToolDialogs.h"

#include "plat/text.h"
#include "quvutil/QuvUserInterface.h"
#include "zarvobjects/ZarvBuildTree.h"

using plat::gui::ControlKind;
using plat::gui::DataExchange;
using plat::gui::DialogTemplate;
namespace gui = plat::gui;

namespace {

// Control ids of the dialogs, by dialog.
enum : int {
  // Load Project
  kLoadProjectName = 1001,
  // Project Properties
  kProjectCpuType = 1005,
  kProjectCpu = 1006,
  kProjectPlatform = 1007,
  kProjectPath = 1008,
  // Clean Project
  kCleanProject = 1013,
  kCleanPlatform = 1014,
  kCleanFlatReleaseDir = 1015,
  // Not a clean of its own: OnAll ticks the three boxes above when this one is ticked, and OnOne
  // unticks it as soon as one of them is cleared.
  kCleanAll = 1016,
};

// The template is a function-local static, built on the first call and kept until the program
// ends, so the reference handed to the Dialog base stays valid however long the dialog lives.
const DialogTemplate& LoadProjectTemplate() {
  static const DialogTemplate t{
      "Load Project",
      152,
      46,
      {
          {-1, ControlKind::Static, "Project Name:", 5, 5, 85, 8},
          {kLoadProjectName, ControlKind::ComboBox, "", 5, 15, 85, 55, gui::kSorted | gui::kVScroll},
          {IDOK, ControlKind::PushButton, "OK", 97, 5, 50, 14, gui::kDefault},
          {IDCANCEL, ControlKind::PushButton, "Cancel", 97, 22, 50, 14},
      },
      "id124"};
  return t;
}

const DialogTemplate& ProjectPropertiesTemplate() {
  // Shared by the three lists of this dialog, whose values are picked and not typed. Since the
  // entries are asked to be sorted, entry 0, which the code below preselects, need not be the
  // first name of the fetched list.
  static const unsigned kList = gui::kDropDownList | gui::kSorted | gui::kVScroll;
  static const DialogTemplate t{
      "Project Properties",
      262,
      111,
      {
          {-1, ControlKind::Static, "Project:", 7, 9, 40, 8},
          // The project file's path: read-only, and scrollable, since a path can be longer than
          // any line of the dialog.
          {kProjectPath, ControlKind::Edit, "Path", 50, 7, 148, 12,
           gui::kReadOnly | gui::kAutoHScroll | gui::kNoTabStop},
          {-1, ControlKind::Static, "Platform:", 7, 34, 40, 8},
          {kProjectPlatform, ControlKind::ComboBox, "", 50, 32, 100, 100, kList},
          {-1, ControlKind::Static, "CPU Type:", 7, 52, 40, 8},
          {kProjectCpuType, ControlKind::ComboBox, "", 50, 50, 100, 100, kList},
          {-1, ControlKind::Static, "CPU:", 7, 70, 40, 8},
          {kProjectCpu, ControlKind::ComboBox, "", 50, 68, 100, 100, kList},
          {IDOK, ControlKind::PushButton, "OK", 205, 7, 50, 14, gui::kDefault},
          {IDCANCEL, ControlKind::PushButton, "Cancel", 205, 24, 50, 14},
          {-1, ControlKind::Static,
           "NOTE: ZW for CE does not currently support modification of these parameters after the project has "
           "been loaded by ZW for CE.",
           160, 50, 95, 50},
      },
      "id125"};
  return t;
}

const DialogTemplate& CleanProjectTemplate() {
  static const unsigned kBox = gui::kMultiLine;
  static const DialogTemplate t{
      "Clean Project",
      280,
      154,
      {
          {kCleanProject, ControlKind::CheckBox,
           "Project (executes SYSGEN -C CLEAN and deletes all BUILD.DAT, .LOG, .WRN, .ERR and SOURCES.GEN files)", 7, 7,
           200, 31, kBox},
          {kCleanPlatform, ControlKind::CheckBox,
           "Platform (executes BUILD -CLEAN and deletes all BUILD.DAT, .LOG, .WRN, .ERR, SOURCES.GEN and *.BIF files)",
           7, 42, 200, 31, kBox},
          {kCleanFlatReleaseDir, ControlKind::CheckBox, "_FLATRELEASEDIR (deletes every file in _FLATRELEASEDIR)", 7,
           77, 200, 31, kBox},
          {kCleanAll, ControlKind::CheckBox, "All (executes all of the above cleans)", 7, 112, 140, 25, kBox},
          {IDOK, ControlKind::PushButton, "OK", 223, 7, 50, 14, gui::kDefault},
          {IDCANCEL, ControlKind::PushButton, "Cancel", 223, 24, 50, 14},
      },
      "id120"};
  return t;
}

// The error's text in a box with the stop icon.
void ShowError(const CQuvError& error) { (void)QuvShowAppError(static_cast<const char*>(error), MB_OK | MB_ICONSTOP, nullptr, 0); }

}  // namespace

// ----------------------------------------------------------------- Load Project

CZarvLoadProjectDialog::CZarvLoadProjectDialog() : Dialog(LoadProjectTemplate()) {}

// This dialog binds its combo box only here, while Project Properties does so in its constructor.
// An exchange therefore has to run before onInitDialog fills m_projectCombo, which is why the base
// call comes first there.
void CZarvLoadProjectDialog::doDataExchange(DataExchange& dx) {
  dx.control(kLoadProjectName, m_projectCombo);
  dx.cbString(kLoadProjectName, m_projectName);
}

bool CZarvLoadProjectDialog::onInitDialog() {
  Dialog::onInitDialog();
  CStringList projects;
  // A failed query is shown to the user and the dialog still opens, with its list unfilled; true
  // is returned on both paths.
  if (CQuvError error = ZarvGetListOfProjects(projects); error.IsError()) {
    ShowError(error);
    return true;
  }
  QuvFillComboBox(m_projectCombo, projects, true);
  // This selects in the control only. m_projectName receives the name at the next saving exchange.
  m_projectCombo.controls().setCurSel(kLoadProjectName, 0);
  return true;
}

// ----------------------------------------------------------------- Project Properties

CZarvProjectPropertiesDialog::CZarvProjectPropertiesDialog() : Dialog(ProjectPropertiesTemplate()) {
  // Bound from the start: the initialisation fills them before any exchange.
  m_platformCombo = {this, kProjectPlatform};
  m_cpuTypeCombo = {this, kProjectCpuType};
  m_cpuCombo = {this, kProjectCpu};
  // The handlers run on a selection change in either list. A new CPU type reloads the CPU list; a
  // new platform may first force the CPU type and then calls the same reload itself.
  onSelChange(kProjectCpuType, [this] { OnCpuTypeChanged(); });
  onSelChange(kProjectPlatform, [this] { OnPlatformChanged(); });
}

void CZarvProjectPropertiesDialog::doDataExchange(DataExchange& dx) {
  dx.text(kProjectPath, m_path);
  // A combo box selects the entry that begins with its value; an empty value its first entry.
  auto combo = [&](int id, CString& value) {
    // Only the way from fields to controls needs this case, because an empty value names no entry.
    // It selects entry 0, or -1 for no selection when the list is empty. When saving, the value is
    // always read through cbString.
    if (!dx.saving() && value.empty()) {
      gui::Controls& c = controls();
      c.setCurSel(id, c.count(id) > 0 ? 0 : -1);
      return;
    }
    dx.cbString(id, value);
  };
  combo(kProjectPlatform, m_platform);
  combo(kProjectCpuType, m_cpuType);
  combo(kProjectCpu, m_cpu);
  dx.control(kProjectPlatform, m_platformCombo);
  dx.control(kProjectCpu, m_cpuCombo);
  dx.control(kProjectCpuType, m_cpuTypeCombo);
}

// The lists are filled in order of dependence: platforms first, since the first one may decide the
// CPU type, then the CPU types, then the CPUs of the chosen type. Each failure shows its error and
// ends the filling there, so updateData(false) at the end is not reached.
bool CZarvProjectPropertiesDialog::onInitDialog() {
  // The fields go into the controls only once the lists are there; a list that cannot be read
  // leaves everything as the template has it.
  gui::Controls& c = controls();
  CStringList platforms;
  if (CQuvError error = ZarvGetListOfPlatforms(platforms); error.IsError()) {
    ShowError(error);
    return true;
  }
  QuvFillComboBox(m_platformCombo, platforms, true);
  c.setCurSel(kProjectPlatform, 0);
  // Setting the type before the type list is filled keeps the fallback below from taking that
  // list's first entry. The comparison ignores case, so "cepc" counts too.
  if (c.count(kProjectPlatform) > 0 && plat::equalsIgnoreCase(c.itemText(kProjectPlatform, 0), "CEPC"))
    m_cpuType = "X86";

  CStringList cpuTypes;
  if (CQuvError error = ZarvGetListOfCPUTypes(cpuTypes); error.IsError()) {
    ShowError(error);
    return true;
  }
  QuvFillComboBox(m_cpuTypeCombo, cpuTypes, true);
  // The CPU query takes the type from the field and not from the control, so the field needs a
  // value before the query. With entries "ARM" and "X86" and no type chosen yet, m_cpuType becomes
  // "ARM" if that is entry 0.
  if (m_cpuType.empty() && c.count(kProjectCpuType) > 0) m_cpuType = c.itemText(kProjectCpuType, 0);

  if (!cpuTypes.empty()) {
    CStringList cpus;
    if (CQuvError error = ZarvGetListOfCPUsForCPUType(m_cpuType, cpus); error.IsError()) {
      ShowError(error);
      return true;
    }
    QuvFillComboBox(m_cpuCombo, cpus, true);
    c.setCurSel(kProjectCpu, 0);
  }
  // Now that the lists are there, the fields can select their entries; fields that are still
  // empty, such as an unset platform, select the first one.
  updateData(false);
  return true;
}

// Reads the controls first, so that m_cpuType is the type just picked. With no type, or when the
// query fails, the CPU list stays as it was.
void CZarvProjectPropertiesDialog::OnCpuTypeChanged() {
  updateData(true);
  if (m_cpuType.empty()) return;
  CStringList cpus;
  if (CQuvError error = ZarvGetListOfCPUsForCPUType(m_cpuType, cpus); error.IsError()) {
    ShowError(error);
    return;
  }
  QuvFillComboBox(m_cpuCombo, cpus, true);
  // The CPU shown now is the first of the new list, while m_cpu still holds what was read at the
  // top of this method until the next saving exchange.
  controls().setCurSel(kProjectCpu, 0);
}

// The order matters. The forced "X86" has to be written to the control before OnCpuTypeChanged,
// because that method begins by reading the controls again and would replace the field with the
// type still shown. For platforms other than CEPC the type stays as selected, and its CPU list is
// loaded anew.
void CZarvProjectPropertiesDialog::OnPlatformChanged() {
  updateData(true);
  if (plat::equalsIgnoreCase(m_platform, "CEPC")) m_cpuType = "X86";
  updateData(false);
  OnCpuTypeChanged();
}

// ----------------------------------------------------------------- Clean Project

CZarvCleanProjectDialog::CZarvCleanProjectDialog() : Dialog(CleanProjectTemplate()) {
  onClicked(kCleanAll, [this] { OnAll(); });
  // The id is captured by value, since the loop variable is gone by the time a click calls the
  // handler.
  for (int id : {kCleanProject, kCleanPlatform, kCleanFlatReleaseDir}) onClicked(id, [this, id] { OnOne(id); });
}

void CZarvCleanProjectDialog::doDataExchange(DataExchange& dx) {
  dx.check(kCleanFlatReleaseDir, m_flatReleaseDir);
  dx.check(kCleanPlatform, m_platform);
  dx.check(kCleanProject, m_project);
  dx.check(kCleanAll, m_all);
}

// The starting state is set on the controls after the base call, so it holds whatever the fields
// contained: Project ticked, the other three clear.
bool CZarvCleanProjectDialog::onInitDialog() {
  Dialog::onInitDialog();
  gui::Controls& c = controls();
  c.setCheck(kCleanProject, 1);
  for (int id : {kCleanPlatform, kCleanFlatReleaseDir, kCleanAll}) c.setCheck(id, 0);
  return true;
}

// Works in one direction only: ticking All ticks the three boxes, but clearing All returns early
// and leaves them as they are.
void CZarvCleanProjectDialog::OnAll() {
  updateData(true);
  if (!m_all) return;
  for (int id : {kCleanProject, kCleanPlatform, kCleanFlatReleaseDir}) controls().setCheck(id, 1);
}

// Keeps All from staying ticked while a part is clear. With everything ticked, clearing Platform
// also clears All and leaves Project and _FLATRELEASEDIR ticked. Ticking the last of the three by
// hand does not tick All.
void CZarvCleanProjectDialog::OnOne(int id) {
  updateData(true);
  if (!controls().check(id)) controls().setCheck(kCleanAll, 0);
}
