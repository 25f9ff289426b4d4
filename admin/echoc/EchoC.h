// PwEchoC: the configuration program of the echo agent, the base form alone.
#pragma once

#include "cfg/CfgBase.h"
#include "pw/KvErrors.h"
#include "pw/KvProgramIni.h"

class TConfigEchoForm : public cfg::TConfigForm {
 protected:
  void FormCreate() override {
    IniFileClass = cfg::IniFileClassOf<pw::TPelliwenEchoIniFile>();
    ProgramName = pw::ProductDisplayName + " EchoAgent";
    ServiceName = pw::ProductNamePrefix + "EchoAgent";
    ShowStandardPages(true, false, false);
    TConfigForm::FormCreate();
  }
};
