// A private ODBC registration for tests: drivers and data sources in a temporary folder, found
// through ODBCSYSINI and ODBCINI, so that nothing system-wide is read or changed. One registration
// at a time in a process: each new one starts with no data sources.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "pwtest/postgres.h"
#include "pwtest/support.h"

namespace pwtest {

class OdbcRegistration {
 public:
  // Registers the drivers "SQLite3" and "PostgreSQL Unicode" (those that are installed).
  OdbcRegistration();

  // The installed driver libraries, if any.
  static std::optional<std::filesystem::path> sqliteDriver();
  static std::optional<std::filesystem::path> postgresDriver();

  // A data source for a SQLite database file (created by the driver when missing).
  void addSqlite(const std::string& name, const std::filesystem::path& database);
  // Data sources added from now on are system data sources (found by every account, in the
  // odbc.ini of ODBCSYSINI's folder), or with false again the user's.
  void systemWide(bool on = true) { system_ = on; }
  // A data source for a database of a private PostgreSQL server. Server-side prepare is off, so
  // that procedure calls with a return value work.
  void addPostgres(const std::string& name, const PostgresServer& server,
                   const std::string& database = "postgres");

  // ODBCSYSINI and ODBCINI for child processes.
  std::map<std::string, std::string> environment() const;
  // Sets them in this process (before its first connection).
  void apply() const;

  const std::filesystem::path& folder() const { return dir_.path(); }
  std::filesystem::path odbcIni() const { return dir_ / "user-odbc.ini"; }

 private:
  void writeDataSources() const;
  static const TempDir& processFolder();

  // One folder for the whole test process: the driver manager finds its files once per process,
  // so a later registration rewrites them where the first one put them.
  const TempDir& dir_{processFolder()};
  std::map<std::string, std::map<std::string, std::string>> sources_;
  std::map<std::string, std::map<std::string, std::string>> systemSources_;
  bool system_ = false;
};

}  // namespace pwtest
