// PwMtsC: the configuration program of the transaction-server agent, the base form alone.
#pragma once

#include "cfg/CfgBase.h"
#include "pw/KvProgramIni.h"

class TConfigMtsForm : public cfg::TConfigFormOf<pw::TPelliwenMtsIniFile> {
 public:
  TConfigMtsForm() : TConfigFormOf("MtsAgent", "MtsAgent") {}
};
