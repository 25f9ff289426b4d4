// PwPrintC: the configuration program of the print agent: the base form and the spool folder, the
// only folder the print agent writes output files of print jobs to.
#pragma once

#include <vector>

#include "cfg/CfgBase.h"

enum : int { lblSpoolDir = 1100, edtSpoolDir };

class TConfigPrinterForm : public cfg::TConfigForm {
 public:
  TConfigPrinterForm();
  cfg::TConfigPage& Spool() { return Page("tabSpool"); }
  bool ValidateSettings() override;
  void SaveSettings() override;

 protected:
  void FormCreate() override;
  // The spool folder, which the agent makes when it is missing.
  std::vector<cfg::TServicePlace> ServicePlaces() override;
};
