#include "pwtest/odbc.h"

#include <odbcinst.h>

#include <cstdlib>

namespace pwtest {

namespace fs = std::filesystem;

namespace {

// The driver library in one of the ODBC driver folders of the machine (/usr/lib/<triplet>/odbc
// on Debian).
std::optional<fs::path> findDriver(const std::string& file) {
  std::vector<fs::path> folders = {"/usr/lib/odbc", "/usr/lib64/odbc"};
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/usr/lib", ec)) {
    if (entry.is_directory(ec)) folders.push_back(entry.path() / "odbc");
  }
  for (const fs::path& folder : folders) {
    if (fs::exists(folder / file, ec)) return folder / file;
  }
  return std::nullopt;
}

std::string iniText(const std::map<std::string, std::map<std::string, std::string>>& sections) {
  std::string text;
  for (const auto& [name, keys] : sections) {
    text += "[" + name + "]\n";
    for (const auto& [k, v] : keys) text += k + " = " + v + "\n";
    text += "\n";
  }
  return text;
}

}  // namespace

std::optional<fs::path> OdbcRegistration::sqliteDriver() { return findDriver("libsqlite3odbc.so"); }

std::optional<fs::path> OdbcRegistration::postgresDriver() { return findDriver("psqlodbcw.so"); }

const TempDir& OdbcRegistration::processFolder() {
  static const TempDir folder{"pwtest-odbc"};
  return folder;
}

OdbcRegistration::OdbcRegistration() {
  std::map<std::string, std::map<std::string, std::string>> drivers;
  if (auto d = sqliteDriver()) drivers["SQLite3"] = {{"Driver", d->string()}};
  // The driver's communication log would hold the password in clear: keep it off.
  if (auto d = postgresDriver()) {
    drivers["PostgreSQL Unicode"] = {{"Driver", d->string()}, {"CommLog", "0"}, {"Debug", "0"}};
  }
  writeFile(dir_ / "odbcinst.ini", iniText(drivers));
  writeDataSources();
}

void OdbcRegistration::addSqlite(const std::string& name, const fs::path& database) {
  (system_ ? systemSources_ : sources_)[name] = {{"Driver", "SQLite3"}, {"Database", database.string()}, {"Timeout", "10000"}};
  writeDataSources();
}

void OdbcRegistration::addPostgres(const std::string& name, const PostgresServer& server,
                                   const std::string& database) {
  (system_ ? systemSources_ : sources_)[name] = {{"Driver", "PostgreSQL Unicode"},
                    {"Servername", server.host()},
                    {"Port", std::to_string(server.port())},
                    {"Database", database},
                    {"UseServerSidePrepare", "0"}};
  writeDataSources();
}

void OdbcRegistration::writeDataSources() const {
  writeFile(odbcIni(), iniText(sources_));
  writeFile(dir_ / "odbc.ini", iniText(systemSources_));
  // The driver manager keeps what it read of its files for the life of the process and forgets
  // it only when a file is written through it: write an empty file of our own so.
  SQLWritePrivateProfileString("pwtest", nullptr, nullptr, (dir_ / "forget.ini").c_str());
}

std::map<std::string, std::string> OdbcRegistration::environment() const {
  return {{"ODBCSYSINI", dir_.path().string()}, {"ODBCINI", odbcIni().string()}};
}

void OdbcRegistration::apply() const {
  for (const auto& [k, v] : environment()) ::setenv(k.c_str(), v.c_str(), 1);
}

}  // namespace pwtest
