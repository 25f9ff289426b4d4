// PwComC: the configuration program of the communications server: the base form, the agent
// aliases by which the server reaches its agents (with a test that asks an agent for its name),
// and the time the server keeps the agents of a client that has lost its connection.
#pragma once

#include <memory>

#include "cfg/AliasList.h"
#include "cfg/CfgBase.h"
#include "pw/KvIni.h"
#include "pw/KvProgramIni.h"

enum : int {
  // Agents page
  lblAgentTab = cfg::idAliasTab, lstAgents = cfg::idAliasList, btnAdd = cfg::idAliasAdd, btnRemove = cfg::idAliasRemove,
  btnEdit = cfg::idAliasEdit, btnTest = cfg::idAliasTest, btnAgentDefaults = cfg::idAliasDefaults,
  lblAgentDesc = cfg::idAliasDesc,
  // Reconnect page
  lblReconnect = 800, cbReconnect,
  // Agent Alias dialog
  idEdtName = 1001, idCbProtocol, idEdtNetbiosName, idCbLana, idEdtTcpAddress, idEdtTcpPort, idEdtSpxNetwork,
  idEdtSpxNode, idEdtSpxSocket, idMemo1,
  idLblNetbiosName = 1020, idLblLana, idLblTcpAddress, idLblTcpPort, idLblSpxNetwork, idLblSpxNode, idLblSpxSocket,
};

class TConfigComForm : public cfg::TConfigFormOf<pw::TPelliwenComIniFile> {
 public:
  TConfigComForm();
  ~TConfigComForm() override;
  cfg::TConfigPage& Agents() { return Page("tabAgents"); }
  cfg::TConfigPage& Reconnect() { return Page("tabReconnect"); }
  cfg::TAliasList<pw::TAgentAlias>& AgentList() { return FAgents; }
  std::string ReceivedAgentName;

 protected:
  void LoadOwnSettings(pw::TPelliwenComIniFile& Ini) override;
  void SaveOwnSettings(pw::TPelliwenComIniFile& Ini) override;

 private:
  void DefaultAgents();
  void TestAgent();
  void EnableAgentButtons(bool Enabled);

  cfg::TAliasList<pw::TAgentAlias> FAgents;
  std::shared_ptr<pw::TClientSocket> ClientSocket1;
};
