// The dialogs the tools show from their own threads: Load Project (template 124), Project
// Properties (125) and Clean Project (120). They run on the GUI thread while the tool waits (an
// abort of the tool rejects them); their rules live in their handlers and work the same on
// controls in memory, so tests drive them without a display.
#pragma once

#include "plat/gui/dialog.h"
#include "quvutil/QuvDialogs.h"

// Which project to load: combo box 1001, filled with the projects of the tree; a name may be
// typed too.
class CZarvLoadProjectDialog : public plat::gui::Dialog {
 public:
  CZarvLoadProjectDialog();
  CString m_projectName;
  CComboBox m_projectCombo;

 protected:
  void doDataExchange(plat::gui::DataExchange& dx) override;
  bool onInitDialog() override;
};

// The three build parameters of a project that lacks them: platform (1007), CPU type (1005) and
// CPU (1006), refilled as the choices change; the project file's path shows in 1008.
class CZarvProjectPropertiesDialog : public plat::gui::Dialog {
 public:
  CZarvProjectPropertiesDialog();
  CString m_path;
  CString m_platform;
  CString m_cpuType;
  CString m_cpu;
  CComboBox m_platformCombo;
  CComboBox m_cpuCombo;
  CComboBox m_cpuTypeCombo;

 protected:
  void doDataExchange(plat::gui::DataExchange& dx) override;
  bool onInitDialog() override;

 private:
  void OnCpuTypeChanged();
  void OnPlatformChanged();
};

// Which cleans to run: project (1013), platform (1014), release folder (1015), or all (1016).
class CZarvCleanProjectDialog : public plat::gui::Dialog {
 public:
  CZarvCleanProjectDialog();
  BOOL m_flatReleaseDir = 0;
  BOOL m_platform = 0;
  BOOL m_project = 0;
  BOOL m_all = 0;

 protected:
  void doDataExchange(plat::gui::DataExchange& dx) override;
  bool onInitDialog() override;

 private:
  void OnAll();
  void OnOne(int id);
};
