// PwMtsC: the configuration program of the transaction-server agent, the base form alone.
#pragma once

#include "cfg/CfgBase.h"
#include "pw/KvErrors.h"
#include "pw/KvProgramIni.h"

class TConfigMtsForm : public cfg::TConfigForm {
 protected:
  void FormCreate() override {
    IniFileClass = cfg::IniFileClassOf<pw::TPelliwenMtsIniFile>();
    ProgramName = pw::ProductDisplayName + " MtsAgent";
    ServiceName = pw::ProductNamePrefix + "MtsAgent";
    ShowStandardPages(true, false, false);
    TConfigForm::FormCreate();
  }
};
