// The ODBC layer against the two drivers of the system: the SQLite driver on a database file and
// psqlODBC on a private PostgreSQL server.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "plat/odbc.h"
#include "pwtest/odbc.h"

using namespace plat;
using namespace pwtest;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// The parameter of the suite: each TEST_P below runs once per value, and pg() turns it into the
// branches where the drivers differ.
enum class Driver { SQLite, Postgres };

// GoogleTest appends this label to the test name, so it must be unique for each parameter and hold
// no blanks or punctuation.
std::string driverLabel(const ::testing::TestParamInfo<Driver>& info) {
  return info.param == Driver::SQLite ? "SQLite" : "Postgres";
}

// The data sources of this test program, registered before its first connection. The
// PostgreSQL server starts only when a test needs it.
class World {
 public:
  World() {
    odbc_.addSqlite("lite", dir_ / "lite.db");
    odbc_.apply();
  }
  // Built on the first call and then shared by the whole process. The database file therefore
  // outlives a single test, and tables left by one test are seen by the next.
  static World& get() {
    static World world;
    return world;
  }
  bool hasSqlite() const { return OdbcRegistration::sqliteDriver().has_value(); }
  // "" when PostgreSQL can be used, else why not.
  std::string postgresProblem() {
    if (!OdbcRegistration::postgresDriver()) return "the psqlODBC driver is not installed";
    PostgresServer& server = PostgresServer::shared();
    if (!server.running()) return "no private PostgreSQL server: " + server.error();
    // The flag is set only after the server was found running, so an earlier failure is tried
    // again on the next call, while a source that was added is not added twice.
    if (!postgresAdded_) odbc_.addPostgres("pg", server);
    postgresAdded_ = true;
    return "";
  }

 private:
  // Declared before odbc_ so that it is constructed first and destroyed last: the directory exists
  // for as long as the registration that points into it.
  TempDir dir_{"plat-odbc"};
  OdbcRegistration odbc_;
  bool postgresAdded_ = false;
};

using Row = std::vector<std::optional<std::string>>;

// Runs one statement on the given connection and ignores its results. Unlike the fixture's exec()
// it can use any connection, which the tests need to change a row behind the back of db.
void run(THdbc& c, const std::string& sql) {
  THstmt s(c);
  s.setSql(sql);
  s.prepare();
  s.execute();
}

// For the plain TEST cases, which have no fixture. The caller must have called postgresProblem()
// first, because that is what registers "pg".
void openPostgres(THdbc& c) {
  c.setDataSource("pg");
  c.setUserName("test");
  c.connect();
}

// Gives each test a fresh people table with three known rows and two connections to the same data
// source. Tests act through db and check through other, so what they compare is what was really
// stored, not what the acting connection or its cursor shows.
class OdbcTest : public ::testing::TestWithParam<Driver> {
 protected:
  // The driver is checked before the first connection, as open() needs a registered source. The
  // table is built again each time because the database is shared between tests.
  void SetUp() override {
    World& w = World::get();
    if (pg()) {
      std::string problem = w.postgresProblem();
      PWTEST_REQUIRE(problem.empty(), problem);
    } else {
      PWTEST_REQUIRE(w.hasSqlite(), "the SQLite ODBC driver is not installed");
    }
    open(db);
    open(other);
    exec("drop table if exists people");
    // Both variants give the same ten columns in the same order; only the spelling of the key,
    // floating-point and binary types differs. The new table numbers its rows from 1, and many
    // tests rely on ids 1, 2 and 3.
    exec(pg() ? "create table people (id serial primary key, name varchar(40), city char(10), "
                "score double precision, born date, seen timestamp, note text, flag smallint, "
                "big bigint, bin bytea)"
              : "create table people (id integer primary key, name varchar(40), city char(10), "
                "score double, born date, seen timestamp, note text, flag smallint, big bigint, "
                "bin blob)");
    // The rows cover the awkward values: a half second in seen, a big beyond 32 bits, and in the
    // third row a negative score with NULL in city and flag.
    insert({"Smith", "Leeds", "12.5", "1998-05-07", "1998-05-07 09:05:00.5", "long note", "1", "12345678901"});
    insert({"Jones", "York", "3", "1999-01-02", "1999-01-02 10:00:00", "n2", "0", "2"});
    insert({"Brown", std::nullopt, "-0.25", "2000-03-04", "2000-03-04 11:11:11", "n3", std::nullopt, "3"});
  }

  bool pg() const { return GetParam() == Driver::Postgres; }
  std::string dsn() const { return pg() ? "pg" : "lite"; }

  void open(THdbc& c) {
    c.setDataSource(dsn());
    c.setUserName("test");
    c.connect();
  }

  void exec(const std::string& sql, const std::vector<std::optional<std::string>>& params = {}) {
    THstmt s(db);
    s.setSql(sql);
    s.prepare();
    // ODBC numbers parameters from 1, so params[0] goes to parameter 1. A nullopt entry is bound
    // as NULL.
    for (size_t i = 0; i < params.size(); ++i) {
      s.bindParameter(static_cast<SQLUSMALLINT>(i + 1), TParamType::Input, params[i]);
    }
    s.execute();
  }

  // Takes exactly eight values in the order of the column list. The id comes from the database,
  // and bin is left out, so it is NULL in the rows inserted here.
  void insert(const Row& values) {
    exec("insert into people (name, city, score, born, seen, note, flag, big) values (?, ?, ?, ?, ?, ?, ?, ?)",
         values);
  }

  // Every row of a query, read through the second connection: what the data source holds.
  std::vector<Row> select(const std::string& sql) {
    THstmt s(other);
    s.setSql(sql);
    s.prepare();
    s.execute();
    std::vector<Row> rows;
    while (s.fetchNext()) {
      Row row;
      for (SQLUSMALLINT c = 1; c <= s.columnCount(); ++c) {
        // NULL must be asked for separately, because text() gives "" for it; without this test
        // NULL and an empty string would compare equal.
        row.push_back(s.isNull(c) ? std::nullopt : std::optional(s.text(c)));
      }
      rows.push_back(row);
    }
    return rows;
  }

  // Ordered by id, so that in an undisturbed table the row with id 2 is element 1. The bin column
  // is not part of the snapshot.
  std::vector<Row> people() {
    return select("select id, name, city, score, born, seen, note, flag, big from people order by id");
  }

  // An open scrollable query on people, as the agent opens one.
  std::unique_ptr<THstmt> query(const std::string& sql = "select id, name, city, score, born, seen, note, "
                                                         "flag, big, bin from people order by id") {
    auto s = std::make_unique<THstmt>(db);
    // Concurrency and cursor type are requested before prepare(). PostgreSQL gets row-version
    // checks on a keyset cursor, on which the tests of concurrent changes depend; the SQLite
    // driver gets a static cursor with locking.
    s->setConcurrency(pg() ? SQL_CONCUR_ROWVER : SQL_CONCUR_LOCK);
    s->setCursorType(pg() ? SQL_CURSOR_KEYSET_DRIVEN : SQL_CURSOR_STATIC);
    s->setSql(sql);
    s->prepare();
    s->execute();
    return s;
  }

  THdbc db, other;
};

INSTANTIATE_TEST_SUITE_P(Drivers, OdbcTest, ::testing::Values(Driver::SQLite, Driver::Postgres), driverLabel);

// ---------------------------------------------------------------- connections

TEST_P(OdbcTest, ConnectsDisconnectsAndReportsTheDriver) {
  EXPECT_TRUE(db.connected());
  EXPECT_THAT(db.driverName(), HasSubstr(pg() ? "psqlodbc" : "sqlite3odbc"));
  EXPECT_EQ(db.identifierQuote(), "\"");
  // A quote inside the name is doubled and the whole is then enclosed in quotes.
  EXPECT_EQ(db.quoteIdentifier("a\"b"), "\"a\"\"b\"");
  EXPECT_EQ(db.primaryKeys("", "people"), std::vector<std::string>{"id"});
  // Connecting twice is a misuse by the caller, hence logic_error and not the EODBC of a driver
  // failure.
  EXPECT_THROW(db.connect(), std::logic_error);
  db.disconnect();
  EXPECT_FALSE(db.connected());
  EXPECT_FALSE(db.hasHandle());
  db.disconnect();  // a second time is harmless
  db.setIsolationLevel(SQL_TXN_READ_COMMITTED);  // SQLite offers serializable only: kept
  db.connect();
  // people() reads through other, which stayed connected while db was closed and opened again.
  EXPECT_EQ(people().size(), 3u);
}

TEST_P(OdbcTest, LoginTimeoutIsAnOptionOfTheUnconnectedHandle) {
  THdbc c;
  // The timeout has to be set before connecting, so setting it already creates the handle:
  // hasHandle() is true while connected() is still false.
  c.setLoginTimeout(30);
  EXPECT_EQ(c.loginTimeout(), 30u);
  EXPECT_TRUE(c.hasHandle());
  EXPECT_FALSE(c.connected());
  open(c);
  EXPECT_TRUE(c.connected());
}

TEST_P(OdbcTest, FailedConnectIsAnEodbcOnOneLineWithoutThePassword) {
  THdbc c;
  c.setDataSource("nosuchsource");
  c.setUserName("test");
  c.setPassword("Secret-Pw-42");
  try {
    c.connect();
    FAIL() << "connected to a data source that does not exist";
  } catch (const EODBC& e) {
    // IM002 is the driver manager's state for a data source name it does not know, so this attempt
    // fails before any server is asked.
    EXPECT_EQ(e.sqlState(), "IM002");
    EXPECT_THAT(e.what(), Not(HasSubstr("Secret-Pw-42")));
  }
  EXPECT_FALSE(c.connected());
  // The second failure comes from the server itself. Its message must carry the server's text,
  // shown by the user name in it, but neither the password nor a line break.
  if (pg()) {
    c.setDataSource("pg");
    c.setUserName("nosuchuser");
    try {
      c.connect();
      FAIL() << "the server let an unknown user in";
    } catch (const EODBC& e) {
      EXPECT_THAT(e.what(), HasSubstr("nosuchuser"));
      EXPECT_THAT(e.what(), Not(HasSubstr("Secret-Pw-42")));
      EXPECT_THAT(e.what(), Not(HasSubstr("\n")));
    }
  }
  open(c);  // the same object connects once the settings are right
  EXPECT_TRUE(c.connected());
}

TEST_P(OdbcTest, RefusedDisconnectStillFreesTheHandle) {
  // The transaction is left open on purpose, with one row pending, so that disconnect() meets the
  // case in which the two drivers differ.
  db.beginTransaction();
  EXPECT_FALSE(db.autoCommit());
  insert({"Pending", "Hull", "1", "2001-01-01", "2001-01-01 00:00:00", "x", "1", "1"});
  bool refused = false;
  try {
    db.disconnect();
  } catch (const EODBC& e) {
    refused = true;  // the SQLite driver refuses to leave an open transaction
    EXPECT_EQ(e.sqlState(), "25000");
  }
  // Only the SQLite driver reports an error, yet the checks that follow hold for both: the object
  // ends up unconnected and without a handle either way.
  EXPECT_EQ(refused, !pg());
  EXPECT_FALSE(db.connected());
  EXPECT_FALSE(db.hasHandle());
  EXPECT_EQ(people().size(), 3u);  // the pending row was rolled back
  open(db);
  // The manual commit mode ended with the old connection; the new one starts in autocommit.
  EXPECT_TRUE(db.autoCommit());
}

TEST_P(OdbcTest, StatementsOfAClosedConnectionAreDetached) {
  auto s = query();
  ASSERT_TRUE(s->fetchNext());
  db.disconnect();
  // The statement no longer has a connection, so using it is reported as a logic_error without
  // reaching the driver.
  EXPECT_THROW(s->fetchNext(), std::logic_error);
  EXPECT_THROW(s->hdbc(), std::logic_error);
  s.reset();  // freeing it afterwards touches nothing
  open(db);
  EXPECT_EQ(query()->columnCount(), 10);
}

TEST_P(OdbcTest, TransactionsCommitAndRollBack) {
  db.beginTransaction();
  insert({"Rolled", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  // A rollback ends the work but not the manual mode: the next insert opens a new transaction, and
  // autocommit returns only with endTransaction().
  db.rollback();
  insert({"Kept", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt});
  db.commit();
  EXPECT_FALSE(db.autoCommit());
  db.endTransaction();
  EXPECT_TRUE(db.autoCommit());
  // Read through other, which sees committed rows only, so "Kept" proves the commit and the
  // absence of "Rolled" the rollback.
  auto names = select("select name from people where name in ('Rolled', 'Kept')");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0][0], "Kept");
}

// ---------------------------------------------------------------- statements

TEST_P(OdbcTest, ParametersAreDataNeverSql) {
  // Pasted into the SQL text, this value would close the string and empty the table. Bound as a
  // parameter it must come back unchanged, with the other rows still there.
  const std::string tricky = "O'Brien'); delete from people; --";
  insert({tricky, std::nullopt, "1", std::nullopt, std::nullopt, "Zo\xc3\xab", std::nullopt, std::nullopt});
  auto rows = select("select name, city, note from people where id = 4");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], tricky);
  EXPECT_EQ(rows[0][1], std::nullopt);
  EXPECT_EQ(rows[0][2], "Zo\xc3\xab");  // bytes pass unchanged
  EXPECT_EQ(people().size(), 4u);

  THstmt s(db);
  s.setSql("select count(*) from people where city = ? or name = ?");
  s.prepare();
  s.bindParameter(1, TParamType::Input, "York");
  s.bindParameter(2, TParamType::Input, tricky);
  s.execute();
  ASSERT_TRUE(s.fetchNext());
  // Two rows match: Jones by city York, and the row just inserted by its name, which fails to
  // match if the quote is altered on the way.
  EXPECT_EQ(s.text(1), "2");

  // A long value gets a buffer of its own size.
  std::string longText(100000, 'y');
  exec("update people set note = ? where id = 1", {longText});
  EXPECT_EQ(select("select note from people where id = 1")[0][0], longText);
}

TEST_P(OdbcTest, ExecutesStatementsWithoutResultsAndReportsRowCounts) {
  THstmt s(db);
  s.setSql("update people set flag = 5 where id > 1");
  s.prepare();
  s.execute();
  // Rows 2 and 3 match the condition.
  EXPECT_EQ(s.rowCount(), 2);
  s.setSql("update people set flag = 5 where id > 100");
  s.prepare();
  // ODBC 3 drivers may answer an update that matches nothing with SQL_NO_DATA, which must not be
  // taken for an error.
  s.execute();  // no row matched: still a success
  EXPECT_EQ(s.rowCount(), 0);
  s.setSql("select 'a:b', '10:20:30'");  // colons reach the driver unchanged
  s.prepare();
  s.execute();
  ASSERT_TRUE(s.fetchNext());
  EXPECT_EQ(s.text(1), "a:b");
  EXPECT_EQ(s.text(2), "10:20:30");
}

TEST_P(OdbcTest, DriverErrorsAreEodbcOnOneLine) {
  THstmt s(db);
  s.setSql("selec broken from nowhere");
  try {
    // Both calls are inside the try block because a driver may report a syntax error at either
    // one. The states differ as well, so only their length of five characters is checked.
    s.prepare();
    s.execute();
    FAIL() << "a broken statement ran";
  } catch (const EODBC& e) {
    EXPECT_THAT(e.what(), HasSubstr("syntax error"));
    EXPECT_THAT(e.what(), Not(HasSubstr("\n")));
    EXPECT_THAT(e.what(), Not(HasSubstr("\r")));
    EXPECT_EQ(e.sqlState().size(), 5u);
    EXPECT_EQ(e.returnCode(), SQL_ERROR);
  }
}

TEST_P(OdbcTest, DescribesAndBindsColumns) {
  auto s = query();
  ASSERT_EQ(s->columnCount(), 10);
  struct Expected {
    const char* name;
    SQLSMALLINT cType;
    bool isLong;
  };
  // The expected C type and long flag for each column. The 64-bit big is fetched as text, and bin
  // counts as long only with PostgreSQL, where its type is bytea.
  const Expected expected[] = {
      {"id", SQL_C_SLONG, false},          {"name", SQL_C_CHAR, false},
      {"city", SQL_C_CHAR, false},         {"score", SQL_C_DOUBLE, false},
      {"born", SQL_C_TYPE_DATE, false},    {"seen", SQL_C_TYPE_TIMESTAMP, false},
      {"note", SQL_C_CHAR, true},          {"flag", SQL_C_SSHORT, false},
      {"big", SQL_C_CHAR, false},          {"bin", SQL_C_BINARY, pg()},
  };
  // Column numbers start at 1, so the array is read at i - 1; numbers 0 and 11 lie just outside
  // the range and must throw.
  for (SQLUSMALLINT i = 1; i <= 10; ++i) {
    const TColumn& c = s->column(i);
    const Expected& e = expected[i - 1];
    EXPECT_EQ(c.number, i);
    EXPECT_EQ(c.name, e.name);
    EXPECT_EQ(c.cType, e.cType) << e.name;
    EXPECT_EQ(c.isLong, e.isLong) << e.name;
    EXPECT_EQ(c.tableName, "people") << e.name;
    EXPECT_EQ(c.baseColumnName, e.name);
  }
  EXPECT_THROW(s->column(11), std::out_of_range);
  EXPECT_THROW(s->column(0), std::out_of_range);

  ASSERT_TRUE(s->fetchFirst());
  // The texts of columns 1 to 9 in the first row; the tenth, bin, is NULL and checked on its own.
  // The half second inserted as ".5" comes back with all nine digits.
  const char* texts[] = {"1", "Smith", "Leeds", "12.5", "1998-05-07", "1998-05-07 09:05:00.500000000",
                         "long note", "1", "12345678901"};
  for (SQLUSMALLINT i = 1; i <= 9; ++i) EXPECT_EQ(s->text(i), texts[i - 1]) << i;
  EXPECT_DOUBLE_EQ(s->asDouble(4), 12.5);
  // Column 1 is an integer column, and asDouble() refuses it instead of converting.
  EXPECT_THROW(s->asDouble(1), std::invalid_argument);
  EXPECT_TRUE(s->isNull(10));
  ASSERT_TRUE(s->fetchLast());
  EXPECT_TRUE(s->isNull(3));
  // NULL reads as an empty string, so callers that care have to ask isNull().
  EXPECT_EQ(s->text(3), "");
  EXPECT_TRUE(s->isNull(8));
  EXPECT_EQ(s->text(4), "-0.25");
}

TEST_P(OdbcTest, LongValuesAreReadWholeAndBoundOnesCut) {
  std::string longNote(100000, 'n');
  // The different ending makes a value that lost its tail fail the comparison, which then covers
  // 100003 characters.
  longNote += "end";
  exec("update people set note = ? where id = 2", {longNote});
  exec("create table wide (id integer primary key, v varchar(255))");
  exec("insert into wide (id, v) values (1, ?)", {std::string(255, 'w')});
  auto s = query();
  ASSERT_TRUE(s->fetchAbsolute(2));
  EXPECT_EQ(s->text(7), longNote);
  // Going back to a short note after the long one shows that nothing of the previous value remains
  // in the result.
  ASSERT_TRUE(s->fetchRelative(-1));
  EXPECT_EQ(s->text(7), "long note");

  THstmt w(db);
  w.setSql("select v from wide");
  w.prepare();
  w.execute();
  ASSERT_TRUE(w.fetchNext());
  // A column that is not long is read through a fixed buffer, where one place goes to the
  // terminating zero. Of the 255 characters stored, the last is therefore cut.
  EXPECT_FALSE(w.column(1).isLong);
  EXPECT_EQ(w.text(1), std::string(kCharBufferSize - 1, 'w'));  // the buffer keeps 254 characters
}

TEST_P(OdbcTest, FetchesInEveryDirection) {
  auto s = query();
  EXPECT_NE(s->cursorType(), SQLULEN(SQL_CURSOR_FORWARD_ONLY));
  // The fetch is the argument and so runs before the lambda body, which then reads the name from
  // the new row or reports that there is none.
  auto at = [&](bool moved) { return moved ? s->text(2) : std::string("(none)"); };
  EXPECT_THROW(s->bookmark(), EODBC);  // no current row yet
  EXPECT_EQ(at(s->fetchNext()), "Smith");
  EXPECT_EQ(at(s->fetchNext()), "Jones");
  EXPECT_EQ(at(s->fetchPrior()), "Smith");
  EXPECT_EQ(at(s->fetchPrior()), "(none)");  // before the first row
  EXPECT_EQ(at(s->fetchLast()), "Brown");
  EXPECT_EQ(at(s->fetchNext()), "(none)");   // after the last row
  EXPECT_THROW(s->bookmark(), EODBC);
  EXPECT_EQ(at(s->fetchFirst()), "Smith");
  EXPECT_EQ(at(s->fetchAbsolute(2)), "Jones");
  EXPECT_EQ(at(s->fetchRelative(0)), "Jones");
  EXPECT_EQ(at(s->fetchRelative(1)), "Brown");
  // Relative moves count from the current row: from row 3, two back is row 1. A negative absolute
  // position counts from the end, so -1 is the last row.
  EXPECT_EQ(at(s->fetchRelative(-2)), "Smith");
  EXPECT_EQ(at(s->fetchAbsolute(-1)), "Brown");
  EXPECT_EQ(at(s->fetchAbsolute(9)), "(none)");
  // The fetch before this one ran past the end, and a further move forward must stay there.
  EXPECT_EQ(at(s->fetchRelative(5)), "(none)");

  ASSERT_TRUE(s->usesBookmarks());
  ASSERT_TRUE(s->fetchAbsolute(2));
  std::int64_t jones = s->bookmark();
  ASSERT_TRUE(s->fetchAbsolute(3));
  std::int64_t brown = s->bookmark();
  EXPECT_NE(jones, brown);
  // Moves away from both marked rows first, so that the bookmark fetches have to find their rows
  // and cannot succeed by standing still.
  ASSERT_TRUE(s->fetchFirst());
  EXPECT_EQ(at(s->fetchBookmark(jones)), "Jones");
  EXPECT_EQ(at(s->fetchBookmark(brown)), "Brown");
  EXPECT_EQ(s->bookmark(), brown);
}

TEST_P(OdbcTest, ForwardOnlyCursorsOnlyMoveForward) {
  THstmt s(db);
  // No cursor type is requested, and the result is the forward-only default. The three rows are
  // then used up by three fetches whatever their direction, and the fourth finds nothing.
  s.setSql("select name from people order by id");
  s.prepare();
  s.execute();
  EXPECT_EQ(s.cursorType(), SQLULEN(SQL_CURSOR_FORWARD_ONLY));
  EXPECT_FALSE(s.usesBookmarks());
  ASSERT_TRUE(s.fetchNext());
  EXPECT_EQ(s.text(1), "Smith");
  ASSERT_TRUE(s.fetchPrior());  // every orientation is a forward fetch
  EXPECT_EQ(s.text(1), "Jones");
  ASSERT_TRUE(s.fetchFirst());
  EXPECT_EQ(s.text(1), "Brown");
  EXPECT_FALSE(s.fetchNext());
  EXPECT_THROW(s.bookmark(), EODBC);
}

TEST_P(OdbcTest, CursorTypeReportsWhatTheDriverUses) {
  THstmt s(db);
  s.setCursorType(SQL_CURSOR_KEYSET_DRIVEN);
  // Before there is a handle the answer is the requested type; after execute() it is the type the
  // driver really chose, which may be another one.
  EXPECT_EQ(s.cursorType(), SQLULEN(SQL_CURSOR_KEYSET_DRIVEN));  // asked for, no handle yet
  s.setSql("select id, name from people");
  s.prepare();
  s.execute();
  // The SQLite driver has static cursors only; psqlODBC keeps keyset cursors on tables with a
  // serial column.
  EXPECT_EQ(s.cursorType(), pg() ? SQLULEN(SQL_CURSOR_KEYSET_DRIVEN) : SQLULEN(SQL_CURSOR_STATIC));
  s.setQueryTimeout(60);
  EXPECT_EQ(s.queryTimeout(), pg() ? 60u : 0u);  // the SQLite driver has no query time-out
}

TEST_P(OdbcTest, CapabilitiesOfTheDataSource) {
  SQLUINTEGER scroll = db.infoInteger(SQL_SCROLL_OPTIONS);
  SQLUINTEGER concurrency = db.infoInteger(SQL_SCROLL_CONCURRENCY);
  EXPECT_TRUE(scroll & SQL_SO_FORWARD_ONLY);
  EXPECT_TRUE(scroll & SQL_SO_STATIC);
  EXPECT_EQ((scroll & SQL_SO_KEYSET_DRIVEN) != 0, pg());
  EXPECT_NE(concurrency, 0u);
  // The driver fills only two bytes for this item, so infoInteger() has to return the value
  // without stray upper bits for the comparison to hold.
  EXPECT_EQ(db.infoInteger(SQL_TXN_CAPABLE), SQLUINTEGER(SQL_TC_ALL));  // a 16-bit item
  EXPECT_EQ(db.infoString(SQL_DBMS_NAME), pg() ? "PostgreSQL" : "SQLite");
}

// A plain TEST, as only PostgreSQL is concerned. It opens its own connection and needs the
// registration done by postgresProblem().
TEST(OdbcPostgres, CallsProceduresWithReturnValuesAndOutputParameters) {
  std::string problem = World::get().postgresProblem();
  PWTEST_REQUIRE(problem.empty(), problem);
  THdbc db;
  openPostgres(db);
  run(db, "create or replace function addone(a integer) returns integer language sql as $$ select a + 1 $$");
  run(db, "create or replace function twice(a integer, inout b text, out c integer) language sql "
          "as $$ select coalesce(b, 'nil') || '!', a * 2 $$");
  THstmt s(db);
  s.setSql("{?=call addone(?)}");
  s.prepare();
  // Parameter 1 is the return value, and the argument follows as parameter 2. An output parameter
  // has no input, hence nullopt; the function then gives 40 + 1 = 41.
  s.bindParameter(1, TParamType::Output, std::nullopt);
  s.bindParameter(2, TParamType::Input, "40");
  s.execute();
  EXPECT_EQ(s.parameterValue(1), "41");
  EXPECT_EQ(s.parameterValue(2), "40");
  s.resetParameters();  // the values stay readable
  EXPECT_EQ(s.parameterValue(1), "41");

  s.setSql("{call twice(?,?,?)}");
  s.prepare();
  EXPECT_EQ(s.parameterValue(1), std::nullopt);  // prepare dropped the old bindings
  s.bindParameter(1, TParamType::Input, "7");
  // This parameter travels both ways: "abc" goes in and "abc!" comes back under the same number.
  // The third returns 7 * 2 = 14.
  s.bindParameter(2, TParamType::InputOutput, "abc");
  s.bindParameter(3, TParamType::Output, std::nullopt);
  s.execute();
  EXPECT_EQ(s.parameterValue(2), "abc!");
  EXPECT_EQ(s.parameterValue(3), "14");
}

// ---------------------------------------------------------------- positioned operations

TEST(OdbcPostgres, TablesWithoutSerialColumnGetStaticCursorsThatStillEditCorrectly) {
  std::string problem = World::get().postgresProblem();
  PWTEST_REQUIRE(problem.empty(), problem);
  THdbc db;
  openPostgres(db);
  run(db, "drop table if exists plain");
  run(db, "create table plain (k integer primary key, name varchar(20), city varchar(20))");
  run(db, "insert into plain values (1, 'a', 'x'), (2, 'b', 'y'), (3, 'c', 'z')");
  THstmt q(db);
  q.setConcurrency(SQL_CONCUR_ROWVER);
  // A keyset cursor is requested, but without a serial column in the table the driver settles for
  // a static one, as the check after execute() shows.
  q.setCursorType(SQL_CURSOR_KEYSET_DRIVEN);
  q.setSql("select k, name, city from plain order by k");
  q.prepare();
  q.execute();
  EXPECT_EQ(q.cursorType(), SQLULEN(SQL_CURSOR_STATIC));
  ASSERT_TRUE(q.fetchAbsolute(2));
  q.doUpdate({{2, "B"}});
  q.doRefresh();
  // After the update and the refresh the cursor must still stand on row 2.
  EXPECT_EQ(q.text(1), "2");
  THstmt check(db);
  check.setSql("select k, name, city from plain order by k");
  check.prepare();
  check.execute();
  std::vector<std::string> rows;
  while (check.fetchNext()) rows.push_back(check.text(1) + check.text(2) + check.text(3));
  // The whole table is compared, each row joined into one string: "2By" shows that only the name
  // changed and that the neighbours were left alone.
  EXPECT_EQ(rows, (std::vector<std::string>{"1ax", "2By", "3cz"}));
}

TEST_P(OdbcTest, ReportsThePositionedOperationsDoneCorrectly) {
  auto s = query();
  EXPECT_TRUE(s->supports(SQL_POS_DELETE));
  EXPECT_TRUE(s->supports(SQL_POS_REFRESH));
  // The SQLite driver rewrites columns it was told to leave alone on update and insert.
  EXPECT_EQ(s->supports(SQL_POS_UPDATE), pg());
  EXPECT_EQ(s->supports(SQL_POS_ADD), pg());
  // The driver claims positioned updates in both cases. supports() is stricter than this claim:
  // with SQLite it answers false although the bit is set.
  EXPECT_EQ((db.driverPositionedOperations() & SQL_POS_UPDATE) != 0, true);
  EXPECT_EQ(db.refreshesByFetch(), pg());
  EXPECT_EQ(db.transactionBeginsLate(), pg());
}

TEST_P(OdbcTest, UpdateWritesExactlyTheNamedColumns) {
  auto before = people();
  auto s = query();
  ASSERT_TRUE(s->fetchAbsolute(2));
  // Where the update is not supported, the test demands a refusal with ENotSupported and an
  // untouched table.
  if (!s->supports(SQL_POS_UPDATE)) {
    EXPECT_THROW(s->doUpdate({{3, "Hull"}}), ENotSupported);
    EXPECT_EQ(people(), before);
    return;
  }
  s->doUpdate({{3, "Hull  "}});
  EXPECT_EQ(s->text(3), "Hull");
  auto after = people();
  // The expected table is the old snapshot with this one field replaced, so a change in any other
  // column or row fails the comparison.
  before[1][2] = "Hull";  // trailing blanks of character values are not stored
  EXPECT_EQ(after, before);

  // Every kind of value, NULL and a long one; the other columns stay as they are.
  std::string longNote(70000, 'L');
  ASSERT_TRUE(s->fetchAbsolute(1));
  // Eight columns in one call, among them a leap day, a NULL, a long text and a big below the
  // 32-bit range. Only id and bin are not named.
  s->doUpdate({{2, std::nullopt}, {4, "7.25"}, {5, "2004-02-29"}, {6, "2004-02-29 23:59:58"}, {7, longNote}, {8, "-3"},
               {9, "-9000000000"}});
  EXPECT_EQ(s->text(7), longNote);
  EXPECT_TRUE(s->isNull(2));
  after = people();
  Row expected = {"1", std::nullopt, "Leeds", "7.25", "2004-02-29", "2004-02-29 23:59:58.000000000", longNote, "-3",
                  "-9000000000"};
  EXPECT_EQ(after[0], expected);
  EXPECT_EQ(after[1], before[1]);
  EXPECT_EQ(after[2], before[2]);

  // The fetch shows the stored values.
  ASSERT_TRUE(s->fetchAbsolute(1));
  // text() gave the long value right after the update too; this time it comes from a new fetch of
  // the row.
  EXPECT_EQ(s->text(7), longNote);
  EXPECT_EQ(s->text(6), "2004-02-29 23:59:58.000000000");
}

TEST_P(OdbcTest, BadEditValuesChangeNothing) {
  auto before = people();
  auto s = query();
  ASSERT_TRUE(s->fetchAbsolute(2));
  if (!s->supports(SQL_POS_UPDATE)) {
    EXPECT_THROW(s->doUpdate({{2, "Changed"}, {8, "99999"}}), ENotSupported);
    EXPECT_EQ(people(), before);
    return;
  }
  struct Case {
    SQLUSMALLINT column;
    const char* value;
  } cases[] = {
      {8, "99999"},       // beyond SMALLINT
      {8, "12abc"},       // not an integer
      {1, "4294967296"},  // beyond INTEGER
      {4, "1.5.2"},       // not a number
      {5, "1998-02-30"},  // no such day
      {6, "1998-02-03 24:00:00"},
      {10, "'x'"},        // binary values are refused
  };
  for (const Case& c : cases) {
    // Each bad value follows a valid change of column 2, so an update that stored values as it
    // went would leave "Changed" behind. The values just miss their types: SMALLINT ends at 32767,
    // 4294967296 is 2 to the power of 32 and would become 0 in 32 bits, and February 1998 has 28
    // days.
    EXPECT_THROW(s->doUpdate({{2, "Changed"}, {c.column, c.value}}), std::invalid_argument) << c.value;
  }
  EXPECT_THROW(s->doUpdate({{11, "x"}}), std::out_of_range);
  EXPECT_EQ(people(), before);
  EXPECT_EQ(s->text(2), "Jones");  // the row as fetched
}

TEST_P(OdbcTest, InsertWritesTheNamedColumnsAndLeavesTheRestToDefaults) {
  auto s = query();
  // The cursor stands on Jones, whose city is York. The new row must have NULL there, which proves
  // that unnamed columns are not filled from the current row.
  ASSERT_TRUE(s->fetchAbsolute(2));
  auto before = people();
  if (!s->supports(SQL_POS_ADD)) {
    EXPECT_THROW(s->doInsert({{2, "Added"}}), ENotSupported);
    EXPECT_EQ(people(), before);
    return;
  }
  s->doInsert({{2, "Added"}, {4, "8.5"}, {7, std::string(40000, 'i')}});
  auto after = people();
  ASSERT_EQ(after.size(), 4u);
  EXPECT_EQ(std::vector<Row>(after.begin(), after.begin() + 3), before);
  // The id 4 is the default of the serial column; the remaining unnamed columns have no default
  // and become NULL.
  Row expected = {"4", "Added", std::nullopt, "8.5", std::nullopt, std::nullopt, std::string(40000, 'i'),
                  std::nullopt, std::nullopt};
  EXPECT_EQ(after[3], expected);
}

TEST_P(OdbcTest, DeleteRemovesTheCurrentRowOnly) {
  auto before = people();
  auto s = query();
  ASSERT_TRUE(s->fetchAbsolute(2));
  ASSERT_TRUE(s->supports(SQL_POS_DELETE));
  s->doDelete();
  // The cursor keeps its place on the deleted row and reports it as deleted; it does not move on
  // to the next one.
  EXPECT_EQ(s->rowStatus(), SQLUSMALLINT(SQL_ROW_DELETED));
  auto after = people();
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0], before[0]);
  EXPECT_EQ(after[1], before[2]);
}

TEST_P(OdbcTest, RefreshRereadsTheCurrentRow) {
  auto s = query();
  ASSERT_TRUE(s->fetchAbsolute(2));
  // The change is made through the second connection, so the open cursor can learn of it only by
  // the refresh.
  run(other, "update people set name = 'Changed' where id = 2");
  s->doRefresh();
  EXPECT_EQ(s->text(1), "2");  // still the current row, not its neighbour
  // A keyset-driven cursor sees the change; the SQLite driver's static cursor is a snapshot.
  EXPECT_EQ(s->text(2), pg() ? "Changed" : "Jones");
  EXPECT_EQ(s->text(7), "n2");
  // The refresh must leave the position alone: the next row after 2 is 3, neither skipped nor
  // repeated.
  ASSERT_TRUE(s->fetchNext());
  EXPECT_EQ(s->text(1), "3");
}

TEST_P(OdbcTest, UpdateOfARowChangedSinceTheFetchFails) {
  auto s = query();
  ASSERT_TRUE(s->fetchAbsolute(2));
  run(other, "update people set name = 'Other' where id = 2");
  if (s->supports(SQL_POS_UPDATE)) {
    // The cursor was opened with row-version concurrency, so the driver finds that the row is no
    // longer the one fetched and refuses the write.
    EXPECT_THROW(s->doUpdate({{3, "Hull"}}), EODBC);
  } else {
    EXPECT_THROW(s->doUpdate({{3, "Hull"}}), ENotSupported);
  }
  auto rows = select("select name, city from people where id = 2");
  // The other connection's name has survived and the city was not written. The cursor also shows
  // York again, not the rejected value.
  EXPECT_EQ(rows[0], (Row{"Other", "York"}));
  EXPECT_EQ(s->text(3), "York");
}

TEST_P(OdbcTest, DeleteOfARowChangedSinceTheFetchFails) {
  auto s = query();
  ASSERT_TRUE(s->fetchAbsolute(2));
  run(other, "update people set name = 'Other' where id = 2");
  if (!pg()) {
    // The SQLite driver deletes by key; the row goes whatever changed in it.
    s->doDelete();
    EXPECT_EQ(people().size(), 2u);
    return;
  }
  // The same row-version check protects the delete, and the changed row stays in the table.
  EXPECT_THROW(s->doDelete(), EODBC);
  EXPECT_EQ(people().size(), 3u);
}

}  // namespace
