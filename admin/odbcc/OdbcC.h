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

// The dialog "ODBC Alias".
class TAliasForm : public cfg::TAliasDialog {
 public:
  explicit TAliasForm(QWidget* Owner = nullptr);
  pw::TOdbcAlias* EditedAlias = nullptr;

 protected:
  bool onInitDialog() override;
  void onOK() override;

 private:
  bool ValidateAlias();
};

class TConfigOdbcForm : public cfg::TConfigForm {
 public:
  TConfigOdbcForm();
  cfg::TConfigPage& Aliases() { return Page("tabAliases"); }
  cfg::TAliasList<pw::TOdbcAlias>& AliasList() { return FAliases; }
  void SaveSettings() override;

 protected:
  void FormCreate() override;

 private:
  void TestAlias();
  cfg::TAliasList<pw::TOdbcAlias> FAliases;
};
