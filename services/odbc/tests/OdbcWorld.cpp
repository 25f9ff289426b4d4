/*
 * Registers the data sources, opens direct connections to them and runs the agent on a thread of
 * the test process. World adds the SQLite source when it is first used and the PostgreSQL one when
 * Problem() is first asked about it, so Problem() has to be called before a Direct is made for
 * PostgreSQL. InProcessAgent writes its settings file before starting the thread that is given it,
 * and resets the process-wide service host both before and after its run.
 */
#include "OdbcWorld.h"

#include "plat/thread.h"
#include "pw/KVStart.h"
#include "pw/NTSrvc.h"
#include "pw/dWinsock.h"
#include "pwtest/odbc_rows.h"
#include "pwtest/postgres.h"

namespace odbctest {

World::World() {
  FOdbc.addSqlite("lite", SqliteFile());
  FOdbc.apply();
}

// Asking about PostgreSQL also registers its source, once; the flag keeps later calls from adding
// it again.
std::string World::Problem(Driver D) {
  if (D == Driver::SQLite) {
    return pwtest::OdbcRegistration::sqliteDriver() ? "" : "the SQLite ODBC driver is not installed";
  }
  if (!pwtest::OdbcRegistration::postgresDriver()) return "the psqlODBC driver is not installed";
  pwtest::PostgresServer& server = pwtest::PostgresServer::shared();
  if (!server.running()) return "no private PostgreSQL server: " + server.error();
  if (!FPostgresAdded) FOdbc.addPostgres("pg", server);
  FPostgresAdded = true;
  return "";
}

// The file is overwritten on each call, which discards what earlier tests changed, while the
// registration is made only once.
bool World::FreshSample() {
  std::filesystem::path sample = pwtest::binDir() / "Pubs.db";
  if (!std::filesystem::exists(sample)) return false;
  std::filesystem::copy_file(sample, FDir / "Pubs.db", std::filesystem::copy_options::overwrite_existing);
  if (!FSampleAdded) FOdbc.addSqlite("Pelliwen Pubs", FDir / "Pubs.db");
  FSampleAdded = true;
  return true;
}

Direct::Direct(Driver D) {
  FDb.setDataSource(World::Dsn(D));
  FDb.setUserName("test");
  FDb.connect();
}

void Direct::Exec(const std::string& Sql, const Row& Params) {
  plat::THstmt s(FDb);
  s.setSql(Sql);
  s.prepare();
  for (std::size_t i = 0; i < Params.size(); ++i) {
    s.bindParameter(static_cast<SQLUSMALLINT>(i + 1), plat::TParamType::Input, Params[i]);
  }
  s.execute();
}

std::vector<std::string> Direct::Select(const std::string& Sql) { return pwtest::SelectRows(FDb, Sql); }

InProcessAgent::InProcessAgent(const std::vector<Alias>& Aliases, const std::string& MoreSettings) {
  pw::ResetServiceHostForTests();
  pw::AssignServiceName("PelliwenODBCAgent");
  pw::AssignServiceDisplayName("Pelliwen OdbcAgent");
  pw::ListenTimings.PauseMs = 0;
  pw::WinsockCleanupPauseMs = 0;
  ::setenv("PW_SCM_DIR", FDir.path().c_str(), 1);
  FPort = pwtest::freePort();
  std::filesystem::path ini = FDir / "PwOdbc.INI";
  pwtest::writeFile(ini, "[Listen]\nTcpListenPort=" + std::to_string(FPort) + "\n" + MoreSettings);
  pw::TPelliwenOdbcIniFile settings(ini);
  pw::TOdbcAliasList list;
  for (const Alias& a : Aliases) list.push_back({a.Name, "test alias", a.Dsn, a.User, a.Password});
  settings.WriteOdbcAliases(list);
  pw::TAgentTimings timings;
  timings.BusyPauseMs = 20;
  timings.IdlePauseMs = 10;
  timings.ShutdownWaitMs = 15000;
  FThread = std::make_shared<pw::TOdbcSocketThread>(ini, timings);
  FThread->Start();
}

InProcessAgent::~InProcessAgent() { Stop(); }

void InProcessAgent::Stop() {
  // A second call finds no thread and returns, so a test may stop the agent itself before the
  // destructor does.
  if (!FThread) return;
  FThread->Terminate();
  FThread->WaitFor(30000);
  FThread.reset();
  pw::ResetServiceHostForTests();
}

}  // namespace odbctest
