// A private PostgreSQL server for tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "pwtest/require.h"
#include "pwtest/support.h"

namespace pwtest {

// A cluster of its own: initdb and pg_ctl in a temporary folder (owned by the postgres account
// when the test runs as root, since the server refuses to run as root), listening on 127.0.0.1 on
// a free port and on a socket in that folder, with trust authentication for the superuser
// user(). The destructor stops it and removes the folder; a guard process does the same if the
// test program dies first.
class PostgresServer {
 public:
  PostgresServer();
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool running() const { return running_; }
  // Why the server is not running ("" when it is).
  const std::string& error() const { return error_; }
  std::string host() const { return "127.0.0.1"; }
  uint16_t port() const { return port_; }
  const std::string& user() const { return user_; }
  const std::filesystem::path& folder() const { return dir_->path(); }

  // Runs SQL with psql as the superuser; returns the unaligned output (rows one a line).
  // Throws std::runtime_error with psql's output when it fails.
  std::string psql(const std::string& sql, const std::string& database = "postgres") const;

  // The folder of the PostgreSQL programs (the highest version installed), if any.
  static std::optional<std::filesystem::path> binDir();
  // One server for all tests of a program, started at the first call and stopped at exit.
  static PostgresServer& shared();

 private:
  int runTool(const std::vector<std::string>& argv, std::string* output) const;
  void startGuard();
  std::optional<std::filesystem::path> templateCluster(std::string& output) const;

  std::unique_ptr<TempDir> dir_;
  std::filesystem::path bin_;
  std::string user_ = "test";
  uint16_t port_ = 0;
  bool running_ = false;
  bool asPostgres_ = false;
  std::string error_;
  pid_t guard_ = -1;
  int guardPipe_ = -1;
};

}  // namespace pwtest

// Skips (fails under CI) when the shared server cannot run; otherwise server names it.
#define PWTEST_REQUIRE_POSTGRES(server)                                              \
  ::pwtest::PostgresServer& server = ::pwtest::PostgresServer::shared();            \
  PWTEST_REQUIRE(server.running(), "no private PostgreSQL server: " + server.error())
