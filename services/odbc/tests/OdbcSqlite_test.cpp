// What the ODBC agent refuses on an SQLite data source: the statement text as SQLite reads it, and
// the guard every SQLite connection of the agent's process gets, which refuses the same through
// SQLite's own parser when a statement reaches the driver unchecked.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "OdbcWorld.h"
#include "pw/OdbcSqlite.h"
#include "pwtest/require.h"

using namespace odbctest;
using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

struct Case {
  const char* Sql;
  const char* Refusal;  // how the reason begins; "" when the statement passes
};

TEST(SqliteRefusal, ReadsTheTextAsSqliteAndTheDriverDo) {
  const Case cases[] = {
      // Attaching, in every spelling SQLite or the driver's ODBC escapes take.
      {"attach database '/tmp/x.db' as x", "ATTACH is refused"},
      {"  AtTaCh\t'/tmp/x.db'\vAS x", "ATTACH is refused"},
      {"attach'/tmp/x.db'as x", "ATTACH is refused"},
      {"attach ('/tmp/' || 'x.db') as x", "ATTACH is refused"},
      {"/* c */attach '/tmp/x.db' as x", "ATTACH is refused"},
      {"/* unterminated", ""},
      {"explain query plan attach '/tmp/x.db' as x", "ATTACH is refused"},
      {"{fn attach '/tmp/x.db' as x}", "ATTACH is refused"},
      {"{ OJ attach '/tmp/x.db' as x}", "ATTACH is refused"},
      {"{escape attach '/tmp/x.db' as x}", "ATTACH is refused"},
      {"{?=call attach '/tmp/x.db' as x}", "ATTACH is refused"},
      {"select 1; attach '/tmp/x.db' as x", "ATTACH is refused"},
      {"create table t(a);;attach '/tmp/x.db' as x", "ATTACH is refused"},
      {"create table [t;u](a); attach '/tmp/x.db' as x", "ATTACH is refused"},
      {"create table \"t;\"\"u\"(a); attach '/tmp/x.db' as x", "ATTACH is refused"},
      {"create table `t;``u`(a); attach '/tmp/x.db' as x", "ATTACH is refused"},
      {"insert into t values('a'';'); attach '/tmp/x.db' as x", "ATTACH is refused"},
      {"create table t(a) /* ; */; attach '/tmp/x.db' as x", "ATTACH is refused"},
      {"detach x", "DETACH is refused"},
      {"DETACH DATABASE x", "DETACH is refused"},
      // What only looks like it: inside a string, a quoted name, a comment, a parameter.
      {"select 'attach ''/tmp/x.db'' as x'", ""},
      {"select \"attach\" from t", ""},
      {"select 1 -- ; attach '/tmp/x.db' as x", ""},
      {"select 1 /* ; attach '/tmp/x.db' as x */", ""},
      {"select :x(a); attach '/tmp/x.db' as x", "ATTACH is refused"},
      {"select :x(a;attach'/tmp/x.db'as\"x\")", "ATTACH is refused"},
      {"select :x(ab), $y::z, @w, #v from t", ""},
      {"select 1attach", ""},
      {"update t set attach = 1", ""},
      // Vacuuming into a file; a plain VACUUM rewrites the database itself.
      {"vacuum into '/tmp/v.db'", "VACUUM INTO is refused"},
      {"VACUUM main INTO '/tmp/v.db'", "VACUUM INTO is refused"},
      {"vacuum \"main\"/**/into'/tmp/v.db'", "VACUUM INTO is refused"},
      {"{fn vacuum into '/tmp/v.db'}", "VACUUM INTO is refused"},
      {"vacuum", ""},
      {"vacuum main", ""},
      {"vacuum [into]", ""},
      // The journal, in SQLite's reading of a mode: the first one the value begins.
      {"pragma journal_mode=off", "PRAGMA journal_mode off is refused"},
      {"PRAGMA main.journal_mode = 'OFF'", "PRAGMA journal_mode off is refused"},
      {"pragma \"journal_mode\" = \"o\"", "PRAGMA journal_mode off is refused"},
      {"pragma [main].[journal_mode]('m')", "PRAGMA journal_mode memory is refused"},
      {"pragma 'journal_mode' = memory", "PRAGMA journal_mode memory is refused"},
      {"pragma journal_mode", ""},
      {"pragma journal_mode = ''", ""},
      {"pragma journal_mode=delete", ""},
      {"pragma journal_mode = wal", ""},
      {"pragma journal_mode = -1", ""},
      {"select * from pragma_journal_mode", ""},
      // Pragmas that name files, or let statements into the schema unchecked.
      {"pragma temp_store_directory = '/tmp'", "PRAGMA temp_store_directory is refused"},
      {"PRAGMA DATA_STORE_DIRECTORY('/tmp')", "PRAGMA data_store_directory is refused"},
      {"pragma main.lock_proxy_file = '/tmp/l'", "PRAGMA lock_proxy_file is refused"},
      {"pragma writable_schema = on", "PRAGMA writable_schema is refused"},
      {"pragma temp_store_directory", ""},
      {"pragma table_info(titles)", ""},
      // Loading a library, however the function's name is written.
      {"select load_extension('/tmp/evil.so')", "load_extension is refused"},
      {"select {fn LOAD_EXTENSION('/tmp/evil')}", "load_extension is refused"},
      {"select \"load_extension\" /* */ ('/tmp/evil')", "load_extension is refused"},
      {"create trigger g after insert on t begin select [load_extension]('/tmp/evil'); end",
       "load_extension is refused"},
      {"select load_extension from t", ""},
      {"select 'load_extension(1)'", ""},
  };
  for (const Case& c : cases) {
    std::string why = pw::SqliteRefusal(c.Sql);
    if (*c.Refusal) {
      EXPECT_THAT(why, StartsWith(c.Refusal)) << c.Sql;
    } else {
      EXPECT_EQ(why, "") << c.Sql;
    }
  }
}

// A statement that reaches the driver without the agent's check (as one the driver builds itself
// would) is refused by SQLite, through the guard of the connection.
TEST(SqliteGuard, SqliteItselfRefusesWhatTheCheckRefuses) {
  std::string problem = World::Get().Problem(Driver::SQLite);
  PWTEST_REQUIRE(problem.empty(), problem);
  pw::InstallSqliteGuard();
  pwtest::TempDir dir("sqlite-guard");
  Direct db(Driver::SQLite);
  db.Exec("create table if not exists guarded(a)");
  const std::string target = (dir / "made.db").string();
  const std::vector<std::string> refused = {
      "attach '" + target + "' as x", "vacuum into '" + target + "'", "detach main",
      "pragma temp_store_directory = '" + dir.path().string() + "'", "pragma journal_mode = off",
      "pragma writable_schema = 1", "select load_extension('" + target + "')"};
  for (const std::string& sql : refused) {
    try {
      db.Exec(sql);
      ADD_FAILURE() << "ran: " << sql;
    } catch (const plat::EODBC& e) {
      // "not authorized", or "authorization denied" for what SQLite runs on its own behalf.
      EXPECT_THAT(e.what(), HasSubstr("authoriz")) << sql;
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  EXPECT_EQ(db.Select("pragma journal_mode"), std::vector<std::string>{"delete"});
  // What the guard lets through: a plain VACUUM (it attaches a temporary database of its own),
  // a journal kept on disk, and the driver's own look at a table.
  db.Exec("vacuum");
  db.Exec("pragma journal_mode = delete");
  EXPECT_EQ(db.Select("select name from pragma_table_info('guarded')"), std::vector<std::string>{"a"});
}

}  // namespace
