// PwEchoC: the configuration program of the echo agent, the base form alone.
#pragma once

#include "cfg/CfgBase.h"
#include "pw/KvProgramIni.h"

class TConfigEchoForm : public cfg::TConfigFormOf<pw::TPelliwenEchoIniFile> {
 public:
  TConfigEchoForm() : TConfigFormOf("EchoAgent", "EchoAgent") {}
};
