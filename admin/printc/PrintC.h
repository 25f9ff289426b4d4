// PwPrintC: the configuration program of the print agent: the base form and the spool folder, the
// only folder the print agent writes output files of print jobs to.
#pragma once

#include <vector>

#include "cfg/CfgBase.h"
#include "pw/KvProgramIni.h"

enum : int { lblSpoolDir = 1100, edtSpoolDir };

class TConfigPrinterForm : public cfg::TConfigFormOf<pw::TPelliwenPrinterIniFile> {
 public:
  TConfigPrinterForm();
  cfg::TConfigPage& Spool() { return Page("tabSpool"); }
  bool ValidateSettings() override;

 protected:
  void LoadOwnSettings(pw::TPelliwenPrinterIniFile& Ini) override;
  void SaveOwnSettings(pw::TPelliwenPrinterIniFile& Ini) override;
  // The spool folder, which the agent makes when it is missing.
  std::vector<cfg::TServicePlace> ServicePlaces() override;
};
