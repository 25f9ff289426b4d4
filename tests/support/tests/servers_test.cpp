/*
 * Checks the private PostgreSQL server and the ODBC configuration files. The server tests see from
 * outside, through a TCP connection and the folder's existence, whether the server is gone: once
 * after its destructor, once after a process that ended without running it. The ODBC test only
 * reads back the files written, so it passes without any driver installed.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pwtest/odbc.h"
#include "pwtest/postgres.h"

using namespace pwtest;
namespace fs = std::filesystem;

namespace {

// A refused connection is retried for 200 ms before the answer is no; the client closes an
// accepted one on return.
bool accepts(uint16_t port) {
  LineClient c;
  return c.connect(port, "127.0.0.1", 200ms);
}

}  // namespace

TEST(PostgresServer, RunsPrivatelyAndStopsOnDestruction) {
  uint16_t port = 0;
  fs::path folder;
  {
    PostgresServer server;
    PWTEST_REQUIRE(server.running(), "no private PostgreSQL server: " + server.error());
    port = server.port();
    folder = server.folder();
    EXPECT_TRUE(accepts(port));
    EXPECT_EQ(server.psql("select 40 + 2"), "42\n");
    EXPECT_EQ(server.psql("select current_user"), "test\n");
    if (::geteuid() == 0) {
      struct stat st{};
      ASSERT_EQ(::stat(folder.c_str(), &st), 0);
      EXPECT_NE(st.st_uid, 0u) << "the server folder must not belong to root";
    }
    // psql ends with a non-zero status on the SQL error, which becomes the exception.
    EXPECT_THROW(server.psql("select * from no_such_table"), std::runtime_error);
  }
  EXPECT_FALSE(accepts(port));
  EXPECT_FALSE(fs::exists(folder));
}

TEST(PostgresServer, GuardStopsServerOfDeadProgram) {
  PWTEST_REQUIRE(PostgresServer::binDir().has_value(), "PostgreSQL is not installed");
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The program dies with its server running, as a crashed test would.
    ::close(fds[0]);
    auto* server = new PostgresServer;
    std::string report = server->running() ? std::to_string(server->port()) + " " + server->folder().string() : "";
    [[maybe_unused]] ssize_t n = ::write(fds[1], report.data(), report.size());
    // _exit runs no destructors, so the guard gets no "done" and sees only the end of its pipe; it
    // also keeps the child out of the test runner.
    _exit(0);
  }
  ::close(fds[1]);
  std::string report;
  char buf[512];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  PWTEST_REQUIRE(!report.empty(), "no private PostgreSQL server in the child");
  uint16_t port = static_cast<uint16_t>(std::stoi(report.substr(0, report.find(' '))));
  fs::path folder = report.substr(report.find(' ') + 1);
  // The guard does its work after the child is gone, so its effects are polled for.
  EXPECT_TRUE(waitUntil([&] { return !accepts(port) && !fs::exists(folder); }, 30s));
}

TEST(OdbcRegistration, WritesDriversAndDataSources) {
  OdbcRegistration odbc;
  odbc.addSqlite("Lite", odbc.folder() / "x.db");
  std::string drivers = readFile(odbc.folder() / "odbcinst.ini");
  if (OdbcRegistration::sqliteDriver()) {
    EXPECT_NE(drivers.find("[SQLite3]"), std::string::npos);
  }
  if (OdbcRegistration::postgresDriver()) {
    EXPECT_NE(drivers.find("[PostgreSQL Unicode]"), std::string::npos);
    EXPECT_NE(drivers.find("CommLog = 0"), std::string::npos);
  }
  std::string sources = readFile(odbc.odbcIni());
  // The keys come from a std::map and are written in sorted order, so Database directly follows
  // the heading, before Driver.
  EXPECT_NE(sources.find("[Lite]\nDatabase = " + (odbc.folder() / "x.db").string()), std::string::npos);
  EXPECT_NE(sources.find("Driver = SQLite3"), std::string::npos);
  auto env = odbc.environment();
  EXPECT_EQ(env["ODBCSYSINI"], odbc.folder().string());
  EXPECT_EQ(env["ODBCINI"], odbc.odbcIni().string());
}
