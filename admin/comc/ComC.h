// PwComC: the configuration program of the communications server: the base form, the agent
// aliases by which the server reaches its agents (with a test that asks an agent for its name),
// and the time the server keeps the agents of a client that has lost its connection.
#pragma once

#include <memory>

#include "cfg/AliasList.h"
#include "cfg/CfgBase.h"
#include "pw/KvIni.h"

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

// The dialog "Agent Alias": edits the record it is given.
class TAgentForm : public cfg::TAliasDialog {
 public:
  explicit TAgentForm(QWidget* Owner = nullptr);
  pw::TAgentAlias* EditedAlias = nullptr;

 protected:
  bool onInitDialog() override;
  void onOK() override;

 private:
  void cbProtocolChange();
  bool ValidateAgent();
};

class TConfigComForm : public cfg::TConfigForm {
 public:
  TConfigComForm();
  ~TConfigComForm() override;
  cfg::TConfigPage& Agents() { return Page("tabAgents"); }
  cfg::TConfigPage& Reconnect() { return Page("tabReconnect"); }
  cfg::TAliasList<pw::TAgentAlias>& AgentList() { return FAgents; }
  std::string ReceivedAgentName;
  void SaveSettings() override;

 protected:
  void FormCreate() override;

 private:
  void DefaultAgents();
  void TestAgent();
  void EnableAgentButtons(bool Enabled);

  cfg::TAliasList<pw::TAgentAlias> FAgents;
  std::shared_ptr<pw::TClientSocket> ClientSocket1;
};
