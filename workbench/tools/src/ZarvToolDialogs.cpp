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

const DialogTemplate& LoadProjectTemplate() {
  static const DialogTemplate t{"Load Project",
                                152,
                                46,
                                {
                                    {-1, ControlKind::Static, "Project Name:", 5, 5, 85, 8},
                                    {1001, ControlKind::ComboBox, "", 5, 15, 85, 55, gui::kSorted | gui::kVScroll},
                                    {IDOK, ControlKind::PushButton, "OK", 97, 5, 50, 14, gui::kDefault},
                                    {IDCANCEL, ControlKind::PushButton, "Cancel", 97, 22, 50, 14},
                                },
                                "id124"};
  return t;
}

const DialogTemplate& ProjectPropertiesTemplate() {
  static const unsigned kList = gui::kDropDownList | gui::kSorted | gui::kVScroll;
  static const DialogTemplate t{
      "Project Properties",
      262,
      111,
      {
          {-1, ControlKind::Static, "Project:", 7, 9, 40, 8},
          // The project file's path: read-only, and scrollable, since a path can be longer than
          // any line of the dialog.
          {1008, ControlKind::Edit, "Path", 50, 7, 148, 12, gui::kReadOnly | gui::kAutoHScroll | gui::kNoTabStop},
          {-1, ControlKind::Static, "Platform:", 7, 34, 40, 8},
          {1007, ControlKind::ComboBox, "", 50, 32, 100, 100, kList},
          {-1, ControlKind::Static, "CPU Type:", 7, 52, 40, 8},
          {1005, ControlKind::ComboBox, "", 50, 50, 100, 100, kList},
          {-1, ControlKind::Static, "CPU:", 7, 70, 40, 8},
          {1006, ControlKind::ComboBox, "", 50, 68, 100, 100, kList},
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
          {1013, ControlKind::CheckBox,
           "Project (executes SYSGEN -C CLEAN and deletes all BUILD.DAT, .LOG, .WRN, .ERR and SOURCES.GEN files)", 7, 7,
           200, 31, kBox},
          {1014, ControlKind::CheckBox,
           "Platform (executes BUILD -CLEAN and deletes all BUILD.DAT, .LOG, .WRN, .ERR, SOURCES.GEN and *.BIF files)", 7,
           42, 200, 31, kBox},
          {1015, ControlKind::CheckBox, "_FLATRELEASEDIR (deletes everything in _FLATRELEASEDIR)", 7, 77, 200, 31, kBox},
          {1016, ControlKind::CheckBox, "All (executes all of the above cleans)", 7, 112, 140, 25, kBox},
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

void CZarvLoadProjectDialog::doDataExchange(DataExchange& dx) {
  dx.control(1001, m_projectCombo);
  dx.cbString(1001, m_projectName);
}

bool CZarvLoadProjectDialog::onInitDialog() {
  Dialog::onInitDialog();
  CStringList projects;
  if (CQuvError error = ZarvGetListOfProjects(projects); error.IsError()) {
    ShowError(error);
    return true;
  }
  QuvFillComboBox(m_projectCombo, projects, true);
  m_projectCombo.controls().setCurSel(1001, 0);
  return true;
}

// ----------------------------------------------------------------- Project Properties

CZarvProjectPropertiesDialog::CZarvProjectPropertiesDialog() : Dialog(ProjectPropertiesTemplate()) {
  // Bound from the start: the initialisation fills them before any exchange.
  m_platformCombo = {this, 1007};
  m_cpuTypeCombo = {this, 1005};
  m_cpuCombo = {this, 1006};
  onSelChange(1005, [this] { OnCpuTypeChanged(); });
  onSelChange(1007, [this] { OnPlatformChanged(); });
}

void CZarvProjectPropertiesDialog::doDataExchange(DataExchange& dx) {
  dx.text(1008, m_path);
  // A combo box selects the entry that begins with its value; an empty value its first entry.
  auto combo = [&](int id, CString& value) {
    if (!dx.saving() && value.empty()) {
      gui::Controls& c = controls();
      c.setCurSel(id, c.count(id) > 0 ? 0 : -1);
      return;
    }
    dx.cbString(id, value);
  };
  combo(1007, m_platform);
  combo(1005, m_cpuType);
  combo(1006, m_cpu);
  dx.control(1007, m_platformCombo);
  dx.control(1006, m_cpuCombo);
  dx.control(1005, m_cpuTypeCombo);
}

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
  c.setCurSel(1007, 0);
  if (c.count(1007) > 0 && plat::equalsIgnoreCase(c.itemText(1007, 0), "CEPC")) m_cpuType = "X86";

  CStringList cpuTypes;
  if (CQuvError error = ZarvGetListOfCPUTypes(cpuTypes); error.IsError()) {
    ShowError(error);
    return true;
  }
  QuvFillComboBox(m_cpuTypeCombo, cpuTypes, true);
  if (m_cpuType.empty() && c.count(1005) > 0) m_cpuType = c.itemText(1005, 0);

  if (!cpuTypes.empty()) {
    CStringList cpus;
    if (CQuvError error = ZarvGetListOfCPUsForCPUType(m_cpuType, cpus); error.IsError()) {
      ShowError(error);
      return true;
    }
    QuvFillComboBox(m_cpuCombo, cpus, true);
    c.setCurSel(1006, 0);
  }
  updateData(false);
  return true;
}

void CZarvProjectPropertiesDialog::OnCpuTypeChanged() {
  updateData(true);
  if (m_cpuType.empty()) return;
  CStringList cpus;
  if (CQuvError error = ZarvGetListOfCPUsForCPUType(m_cpuType, cpus); error.IsError()) {
    ShowError(error);
    return;
  }
  QuvFillComboBox(m_cpuCombo, cpus, true);
  controls().setCurSel(1006, 0);
}

void CZarvProjectPropertiesDialog::OnPlatformChanged() {
  updateData(true);
  if (plat::equalsIgnoreCase(m_platform, "CEPC")) m_cpuType = "X86";
  updateData(false);
  OnCpuTypeChanged();
}

// ----------------------------------------------------------------- Clean Project

CZarvCleanProjectDialog::CZarvCleanProjectDialog() : Dialog(CleanProjectTemplate()) {
  onClicked(1016, [this] { OnAll(); });
  for (int id : {1013, 1014, 1015}) onClicked(id, [this, id] { OnOne(id); });
}

void CZarvCleanProjectDialog::doDataExchange(DataExchange& dx) {
  dx.check(1015, m_flatReleaseDir);
  dx.check(1014, m_platform);
  dx.check(1013, m_project);
  dx.check(1016, m_all);
}

bool CZarvCleanProjectDialog::onInitDialog() {
  Dialog::onInitDialog();
  gui::Controls& c = controls();
  c.setCheck(1013, 1);
  for (int id : {1014, 1015, 1016}) c.setCheck(id, 0);
  return true;
}

void CZarvCleanProjectDialog::OnAll() {
  updateData(true);
  if (!m_all) return;
  for (int id : {1013, 1014, 1015}) controls().setCheck(id, 1);
}

void CZarvCleanProjectDialog::OnOne(int id) {
  updateData(true);
  if (!controls().check(id)) controls().setCheck(1016, 0);
}
