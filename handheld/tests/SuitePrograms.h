// PwOdbc and PwCom in console mode on free ports, over a fresh copy of the sample database
// registered privately as "Pelliwen Pubs" (with a table "big" of 600 rows beside its own), and
// SQL reads of that database for checking what the programs changed.
#pragma once

#include <signal.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pwtest/agent.h"
#include "pwtest/odbc.h"
#include "pwtest/odbc_rows.h"
#include "pwtest/support.h"

namespace palmtest {

// Stops a program with SIGSTOP, as a stalled server, until the scope ends.
class Stalled {
 public:
  explicit Stalled(pwtest::AgentProcess& program) : program_(program) {
    if (!program_.process().stop()) ADD_FAILURE() << "the program did not stop";
  }
  ~Stalled() { Resume(); }
  void Resume() {
    if (!resumed_) program_.process().signal(SIGCONT);
    resumed_ = true;
  }
  Stalled(const Stalled&) = delete;
  Stalled& operator=(const Stalled&) = delete;

 private:
  pwtest::AgentProcess& program_;
  bool resumed_ = false;
};

class SuitePrograms {
 public:
  // False (with the reason) when the machine lacks the driver; settings go to both programs.
  bool Available(std::string* why) const {
    if (pwtest::OdbcRegistration::sqliteDriver()) return true;
    *why = "the SQLite ODBC driver is not installed";
    return false;
  }
  // Starts both; false with their output in why.
  bool Start(const std::string& settings, std::string* why) {
    std::filesystem::copy_file(pwtest::binDir() / "Pubs.db", dir_ / "Pubs.db");
    odbc_.addSqlite("Pelliwen Pubs", dir_ / "Pubs.db");
    odbc_.apply();
    Sql("create table big (id integer primary key, name text)");
    Sql("with recursive n(x) as (select 1 union all select x + 1 from n where x < 600) "
        "insert into big select x, 'row ' || x from n");
    pwtest::AgentProcess::Options o;
    o.env = odbc_.environment();
    o.settings = settings;
    agent_ = std::make_unique<pwtest::AgentProcess>("PwOdbc", o);
    if (!agent_->start()) {
      *why = agent_->output();
      return false;
    }
    pwtest::AgentProcess::Options c;
    c.settings = settings + "[Agent Aliases]\nODBC=Pelliwen OdbcAgent\n[ODBC]\nProtocol=TCP/IP\nTcpAddress=127.0.0.1\nTcpPort=" +
                 std::to_string(agent_->port()) + "\n[Reconnect]\nTimeout=0\n";
    com_ = std::make_unique<pwtest::AgentProcess>("PwCom", c);
    if (!com_->start()) {
      *why = com_->output();
      return false;
    }
    return true;
  }
  ~SuitePrograms() {
    for (pwtest::AgentProcess* p : {com_.get(), agent_.get()}) {
      if (p && p->process().running()) p->process().signal(SIGINT);
    }
  }

  pwtest::AgentProcess& Com() { return *com_; }
  pwtest::AgentProcess& Agent() { return *agent_; }
  int ComPort() const { return com_->port(); }

  static void Sql(const std::string& statement) {
    plat::THdbc db;
    db.setDataSource("Pelliwen Pubs");
    db.connect();
    plat::THstmt s(db);
    s.setSql(statement);
    s.prepare();
    s.execute();
  }
  static std::vector<std::string> Rows(const std::string& sql) { return pwtest::SelectRows("Pelliwen Pubs", sql); }

 private:
  pwtest::TempDir dir_{"palmsift-suite"};
  pwtest::OdbcRegistration odbc_;
  std::unique_ptr<pwtest::AgentProcess> agent_, com_;
};

}  // namespace palmtest
