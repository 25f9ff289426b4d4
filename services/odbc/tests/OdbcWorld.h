// The data sources of the ODBC agent's tests: a SQLite database file and, when a test needs it, a
// database of a private PostgreSQL server, registered privately (ODBCSYSINI, ODBCINI) before the
// test program's first connection. Also the agent itself, run in the test process on a loopback
// port with a settings file of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plat/odbc.h"
#include "pw/OdbcAgent.h"
#include "pwtest/odbc.h"
#include "pwtest/support.h"

namespace odbctest {

enum class Driver { SQLite, Postgres };

inline std::string DriverLabel(const ::testing::TestParamInfo<Driver>& Info) {
  return Info.param == Driver::SQLite ? "SQLite" : "Postgres";
}

class World {
 public:
  static World& Get() {
    static World world;
    return world;
  }
  // "" when the driver's data source can be used, else why not.
  std::string Problem(Driver D);
  // The data source of a driver: "lite" or "pg".
  static std::string Dsn(Driver D) { return D == Driver::SQLite ? "lite" : "pg"; }
  const pwtest::OdbcRegistration& Registration() const { return FOdbc; }
  std::filesystem::path SqliteFile() const { return FDir / "lite.db"; }
  // The data source "Pelliwen Pubs" (the one the built-in alias Pubs names) on a fresh copy of the
  // sample database the build made; false when there is none. The driver manager keeps what it
  // read of the registration, so the copy always has the same place.
  bool FreshSample();

 private:
  World();
  pwtest::TempDir FDir{"odbcagent"};
  pwtest::OdbcRegistration FOdbc;
  bool FPostgresAdded = false;
  bool FSampleAdded = false;
};

using Row = std::vector<std::optional<std::string>>;

// A connection of the test's own to a driver's data source, to set tables up and to read what
// the data source holds.
class Direct {
 public:
  explicit Direct(Driver D);
  void Exec(const std::string& Sql, const Row& Params = {});
  // Each row as its values joined by "|", NULL as "<NULL>".
  std::vector<std::string> Select(const std::string& Sql);
  plat::THdbc& Connection() { return FDb; }

 private:
  plat::THdbc FDb;
};

// The agent in the test process, listening on a free loopback port, with the ODBC aliases of
// Aliases (name, DSN, user, password) in its settings file.
class InProcessAgent {
 public:
  struct Alias {
    std::string Name, Dsn, User, Password;
  };
  explicit InProcessAgent(const std::vector<Alias>& Aliases, const std::string& MoreSettings = "");
  ~InProcessAgent();
  uint16_t Port() const { return FPort; }
  // Stops the agent and waits for its end.
  void Stop();

 private:
  pwtest::TempDir FDir{"odbcagent-ini"};
  uint16_t FPort = 0;
  std::shared_ptr<pw::TOdbcSocketThread> FThread;
};

}  // namespace odbctest
