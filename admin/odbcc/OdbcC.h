// PwOdbcC: the configuration program of the ODBC agent: the base form and the ODBC aliases, named
// data sources with an optional user id and password, with a test that connects to one.
#pragma once

#include <string>
#include <vector>

#include "cfg/AliasList.h"
#include "cfg/CfgBase.h"
#include "pw/KvProgramIni.h"

enum : int { idEdtName = 1001, idCbDSN, idEdtUserID, idEdtPassword, idMemo1 };

// The data source names the driver manager reports, sorted.
std::vector<std::string> OdbcDataSourceNames();

class TConfigOdbcForm : public cfg::TConfigFormOf<pw::TPelliwenOdbcIniFile> {
 public:
  TConfigOdbcForm();
  cfg::TConfigPage& Aliases() { return Page("tabAliases"); }
  cfg::TAliasList<pw::TOdbcAlias>& AliasList() { return FAliases; }

 protected:
  void LoadOwnSettings(pw::TPelliwenOdbcIniFile& Ini) override;
  void SaveOwnSettings(pw::TPelliwenOdbcIniFile& Ini) override;

 private:
  void TestAlias();
  cfg::TAliasList<pw::TOdbcAlias> FAliases;
};
