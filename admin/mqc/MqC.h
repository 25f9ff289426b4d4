// PwMqC: the configuration program of the message-queue agent: the base form and the message
// queue aliases, names for a queue on a computer, with a test that sends a message to an alias's
// queue and waits for the acknowledgement of its arrival.
#pragma once

#include <string>

#include "cfg/AliasList.h"
#include "cfg/CfgBase.h"
#include "pw/KvProgramIni.h"

enum : int { idEdtName = 1001, idEdtComputer, idEdtQueue, idChkTransactional, idMemo1 };

// The text of a message class code.
std::string MqMessageClassText(int Code);

class TConfigMqForm : public cfg::TConfigFormOf<pw::TPelliwenMqIniFile> {
 public:
  TConfigMqForm();
  cfg::TConfigPage& Aliases() { return Page("tabAliases"); }
  cfg::TAliasList<pw::TMqAlias>& AliasList() { return FAliases; }
  // How long the test waits for the acknowledgement (tests shorten it).
  int ReceiveTimeoutMs = 15000;

 protected:
  void LoadOwnSettings(pw::TPelliwenMqIniFile& Ini) override;
  void SaveOwnSettings(pw::TPelliwenMqIniFile& Ini) override;
  // The store of this computer's queues, and the queues of the aliases that lie on it.
  void PrepareOtherPlaces(const plat::scm::ServiceAccount& Account,
                          const std::function<void(const std::string&)>& Warn) override;

 private:
  void TestAlias();
  cfg::TAliasList<pw::TMqAlias> FAliases;
};
