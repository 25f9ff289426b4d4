// The ODBC agent in the test process, on both drivers, talked to over the line protocol byte for
// byte; what a command changed is read back through a connection of the test's own.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "OdbcWorld.h"
#include "pwtest/postgres.h"
#include "pwtest/require.h"

using namespace odbctest;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

using Exchange = std::pair<std::string, std::string>;

// Fixture that runs against one Driver at a time. A test sends request lines through client_ to
// the agent running in its own process, then reads the people table through direct_, which
// bypasses the agent. Since direct_ is a separate connection, it sees what the agent has committed
// and nothing still pending in a transaction.
class OdbcAgent : public ::testing::TestWithParam<Driver> {
 protected:
  // Builds the table afresh before each test, so the three rows have ids 1 to 3 and a test may
  // change or delete them freely. The agent starts last, when the data its queries read is in
  // place.
  void SetUp() override {
    std::string problem = World::Get().Problem(GetParam());
    PWTEST_REQUIRE(problem.empty(), problem);
    direct_ = std::make_unique<Direct>(GetParam());
    // Dropping here rather than in TearDown also clears what an interrupted run left behind, and
    // it restarts the generated ids at 1. On PostgreSQL the drop takes the privileges granted on
    // the table with it.
    direct_->Exec("drop table if exists people");
    // The two statements declare the same columns in the same order and differ in type names
    // alone. In SQLite an integer primary key fills itself in, which is what serial does on
    // PostgreSQL.
    direct_->Exec(pg() ? "create table people (id serial primary key, name varchar(40), city char(10), "
                         "score double precision, born date, seen timestamp, note text, flag smallint, "
                         "big bigint, bin bytea, small real)"
                       : "create table people (id integer primary key, name varchar(40), city char(10), "
                         "score double, born date, seen timestamp, note text, flag smallint, big bigint, "
                         "bin blob, small real)");
    // The values are picked for their edge cases. Row 1 has a fraction of a second and a number
    // beyond 32 bits (12345678901), and row 3 has NULL in city and flag.
    Insert({"Smith", "Leeds", "12.5", "1998-05-07", "1998-05-07 09:05:00.5", "long note", "1", "12345678901", "0.1"});
    Insert({"Jones", "York", "3", "1999-01-02", "1999-01-02 10:00:00", "n2", "0", "2", "1"});
    Insert({"Brown", std::nullopt, "-0.25", "2000-03-04", "2000-03-04 11:11:11", "n3", std::nullopt, "3", "2"});
    // Insert does not name bin, and the two data sources write binary literals differently, so the
    // column is filled by a statement of its own.
    direct_->Exec(pg() ? "update people set bin = '\\x0102'" : "update people set bin = x'0102'");
    StartAgent();
  }
  // The agent may be null here, because SetUp can end before it reaches StartAgent.
  void TearDown() override {
    client_.close();
    if (agent_) agent_->Stop();
  }

  // Replaces any running agent with a new one and connects the client to it. The default settings
  // raise the command size so that an edit carrying a 40000 character value fits on one request
  // line. A caller that passes its own Settings replaces this text entirely, so the raised command
  // size goes unless it is repeated.
  void StartAgent(const std::string& Settings = "[Buffers]\nMaxCommandSize=100000\n") {
    std::string dsn = World::Dsn(GetParam());
    // The socket controls of a process live on one thread: an agent ends before the next starts.
    agent_.reset();
    // Pubs and XPubs lead to the same data source, so a test can hold two independent databases
    // over the same rows. Stored carries its own user and a password with a blank in it, and
    // Broken names a data source that does not exist.
    agent_ = std::make_unique<InProcessAgent>(std::vector<InProcessAgent::Alias>{{"Pubs", dsn, "test", ""},
                                                                               {"XPubs", dsn, "test", ""},
                                                                               {"Stored", dsn, "keeper", "St0red Secret"},
                                                                               {"Broken", "nosuchdsn", "", ""}},
                                              Settings);
    // On a restart the client still holds its connection to the previous agent, so that is closed
    // before it connects to the new port.
    client_.close();
    ASSERT_TRUE(client_.connect(agent_->Port()));
  }

  bool pg() const { return GetParam() == Driver::Postgres; }
  // The PostgreSQL role Role logs in with Password only (every other role keeps trust), so that
  // the password an open sends shows.
  void RequirePasswordOf(const std::string& Role, const std::string& Password) {
    // The steps run in this order because the role must exist before it can be altered or granted
    // anything, and the rule must be written before the server is told to reload.
    pwtest::PostgresServer& server = pwtest::PostgresServer::shared();
    // PostgreSQL has no "create role if not exists", so a block looks in pg_roles first. The role
    // belongs to the server and outlives the test that made it.
    server.psql("do $$ begin if not exists (select from pg_roles where rolname = '" + Role + "') then create role " +
                Role + " login; end if; end $$");
    // Set on every call, so the password is the expected one even if the role was already there.
    server.psql("alter role " + Role + " password '" + Password + "'");
    // Needed again in each test that uses the role, since SetUp drops the table and its grants
    // with it.
    server.psql("grant all on people to " + Role);
    std::filesystem::path hba = server.folder() / "data" / "pg_hba.conf";
    std::string rules = pwtest::readFile(hba);
    // The server uses the first line of pg_hba.conf that matches a connection, so this rule has to
    // stand before the general ones; appended after them it could have no effect.
    std::string rule = "host all " + Role + " 127.0.0.1/32 scram-sha-256\n";
    // Comparing at position 0 asks whether the file already begins with the rule, so repeated
    // calls do not pile up copies of it.
    if (rules.rfind(rule, 0) != 0) pwtest::writeFile(hba, rule + rules);
    // This call merely signals the server, which rereads its rules a little later. Hence the wait
    // below.
    server.psql("select pg_reload_conf()");
    // Tries to log in as Role with no password set. Success means the old rules still hold, and an
    // EODBC exception is taken as the sign that the new rule is in force.
    auto refusesEmptyPassword = [&] {
      plat::THdbc c;
      c.setDataSource(World::Dsn(GetParam()));
      c.setUserName(Role);
      try {
        c.connect();
      } catch (const plat::EODBC&) {
        return true;
      }
      return false;
    };
    // Without this wait a test could open its database under the old rules, where a wrong or empty
    // password would be let in.
    ASSERT_TRUE(pwtest::waitUntil(refusesEmptyPassword, std::chrono::seconds(20)));
  }
  // The text a successful OpenDatabase returns after its code, which depends on the driver.
  std::string Capabilities() const { return pg() ? "RowVer/KeysetDriven" : "Lock/Static"; }
  // Takes nine values in the order of the column list, with nullopt stored as NULL. The id is left
  // to the data source to generate and bin stays NULL.
  void Insert(const Row& v) {
    direct_->Exec("insert into people (name, city, score, born, seen, note, flag, big, small) "
                  "values (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                  v);
  }
  std::string R(const std::string& Line) { return client_.request(Line); }
  // Sends the requests in order and compares whole replies, tag included. Later entries usually
  // depend on state set by earlier ones, such as an open database, the delimiter or the current
  // row, so entries cannot be reordered freely. A mismatch is reported with its request and the
  // run goes on, so one failure may bring others after it.
  void Expect(const std::vector<Exchange>& Table) {
    for (const auto& [request, reply] : Table) EXPECT_EQ(R(request), reply) << request;
  }
  // What the data source holds, as "id|name|city|score|born|seen|note|flag|big" per row.
  std::vector<std::string> People(const std::string& Where = "") {
    // Where is placed in the statement as it stands, so it must include the word "where" or be
    // empty. Ordering by id keeps comparisons of the whole table stable. NULL reads as <NULL> and
    // timestamps carry nine decimals, unlike the agent's replies.
    return direct_->Select("select id, name, city, score, born, seen, note, flag, big from people " + Where +
                           " order by id");
  }
  std::string Person(int Id) {
    auto rows = People("where id = " + std::to_string(Id));
    return rows.empty() ? "<none>" : rows.front();
  }
  // The stored row 2 as People gives it, with one field replaced.
  std::string Row2With(int Field, const std::string& Value) {
    // Field counts from 0 in the order People selects: 0 is id, 1 is name, 8 is big. Row2With(1,
    // "Renamed") changes the name, while Row2With(0, "2") puts the same id back and so gives the
    // untouched row.
    std::vector<std::string> f = {"2", "Jones", "York", "3", "1999-01-02", "1999-01-02 10:00:00.000000000",
                                  "n2", "0", "2"};
    f[static_cast<std::size_t>(Field)] = Value;
    std::string out;
    for (std::size_t i = 0; i < f.size(); ++i) out += (i ? "|" : "") + f[i];
    return out;
  }

  // Declared before the agent and the client, so it is destroyed after them.
  std::unique_ptr<Direct> direct_;
  std::unique_ptr<InProcessAgent> agent_;
  pwtest::LineClient client_;
};

// Each request starts with a tag that its reply repeats, followed by a three-digit code, 000 for
// success. The table shows that commands and aliases ignore case, that the delimiter lasts until
// it is set again, and that SetDelimiter takes the first word only ("<> more" sets "<>") and
// returns to a blank when given none.
TEST_P(OdbcAgent, ConnectionCommands) {
  Expect({
      {"01.OpenDatabase", "01 050 Command syntax error - Need ODBC alias name"},
      {"02.OpenDatabase Nosuch", "02 160 Invalid ODBC alias"},
      {"03.FetchAliases", "03 000 Pubs XPubs Stored Broken"},
      {"04.SetDelimiter |", "04 000"},
      {"05.FetchAliases", "05 000 Pubs|XPubs|Stored|Broken"},
      {"06.sd ~", "06 000"},
      {"07.fs", "07 000 Pubs~XPubs~Stored~Broken"},
      {"08.SetDelimiter <> more", "08 000"},
      {"09.FetchAliases", "09 000 Pubs<>XPubs<>Stored<>Broken"},
      {"10.SetDelimiter", "10 000"},
      {"11.FetchAliases", "11 000 Pubs XPubs Stored Broken"},
      {"12.Pubs.Commit", "12 143 Database not open"},
      {"13.opendatabase PUBS", "13 000 " + Capabilities()},
      {"14.OpenDatabase Pubs", "14 142 Database already open"},
      {"15.od pubs", "15 142 Database already open"},
      {"16.pubs.execute select name from people where id = 2", "16 000 Jones"},
      {"17.PUBS.EX select name from people where id = 2", "17 000 Jones"},
      {"18.frobnicate", "18 051 Unknown command"},
      {"19.Pubs.Query1.Frobnicate", "19 051 Unknown command"},
      {"20.Pubs.Frobnicate", "20 051 Unknown command"},
      // "od" is a connection-level word: this opens the alias "execute".
      {"21.od.execute select 1", "21 160 Invalid ODBC alias"},
      {"22.CloseDatabase", "22 050 Command syntax error - Need ODBC alias name"},
      {"23.CloseDatabase XPubs", "23 143 Database not open"},
      {"24.cd pubs", "24 000"},
      {"25.Pubs.Execute select 1", "25 143 Database not open"},
      {"26.CloseDatabase Pubs", "26 143 Database not open"},
      {"27.OpenDatabase Pubs", "27 000 " + Capabilities()},
  });
  // A data source that cannot be reached leaves no trace: the same open can be tried again.
  for (const char* tag : {"30", "31"}) {
    // The alias is opened twice on purpose. Had the first failure left it marked as open, the
    // second reply would be 142 instead of 140.
    std::string reply = R(std::string(tag) + ".OpenDatabase Broken");
    // What follows the code is the driver's own message, which differs between the two, so just
    // the start and a phrase common to both are compared.
    EXPECT_THAT(reply, StartsWith(std::string(tag) + " 140 ODBC error > ")) << reply;
    EXPECT_THAT(reply, HasSubstr("not found")) << reply;
  }
  EXPECT_EQ(R("32.Broken.Execute select 1"), "32 143 Database not open");
}

// Covers which user and password an open uses: those stored with the alias, or those given in the
// request. On PostgreSQL "select current_user" tells which role really logged in.
TEST_P(OdbcAgent, UserIdsAndPasswords) {
  if (!pg()) {
    // The SQLite driver ignores credentials: any user and password open the file.
    EXPECT_EQ(R("01.OpenDatabase Pubs someone pass word with blanks"), "01 000 " + Capabilities());
    return;
  }
  // PostgreSQL refuses to drop a role that still holds privileges. The drop works on a later run
  // because SetUp has just dropped the table on which this role had its grant.
  direct_->Exec("drop role if exists other");
  direct_->Exec("create role other login");
  direct_->Exec("grant all on people to other");
  // The password contains a blank, so request 05 succeeds only if the agent takes the whole rest
  // of the line as the password.
  RequirePasswordOf("keeper", "St0red Secret");
  // A user id without a password connects with an empty password, not the stored one.
  std::string refused = R("01.OpenDatabase Stored keeper");
  EXPECT_THAT(refused, StartsWith("01 140 ODBC error > ")) << refused;
  // The error text goes back to the client, so it must not reveal the password stored with the
  // alias.
  EXPECT_THAT(refused, Not(HasSubstr("St0red"))) << refused;
  Expect({
      // Without a user id the alias's stored user and password are taken.
      {"02.OpenDatabase Stored", "02 000 " + Capabilities()},
      {"03.Stored.Execute select current_user", "03 000 keeper"},
  });
  // Being trusted does not help a role that does not exist, so this open fails on the user name,
  // and the driver's message naming it must reach the client.
  refused = R("04.OpenDatabase Pubs nosuchuser");
  EXPECT_THAT(refused, StartsWith("04 140 ODBC error > ")) << refused;
  EXPECT_THAT(refused, HasSubstr("nosuchuser")) << refused;
  Expect({
      // The password is the rest of the line, inner blanks kept.
      {"05.OpenDatabase Pubs keeper St0red Secret", "05 000 " + Capabilities()},
      {"06.Pubs.Execute select current_user", "06 000 keeper"},
      // A user id of the request replaces the stored one.
      {"07.OpenDatabase XPubs other pass word", "07 000 " + Capabilities()},
      {"08.XPubs.Execute select current_user", "08 000 other"},
  });
}

// Both aliases have a query named q1, so the test can tell a close by database from a close by
// query name. After Pubs is closed, its q1 and q2 answer 147 while the q1 of XPubs still returns
// its first city. Opening Pubs again starts without queries, so q1 can be given a different
// statement.
TEST_P(OdbcAgent, CloseDatabaseClosesOnlyItsOwnQueries) {
  Expect({
      {"01.OpenDatabase Pubs", "01 000 " + Capabilities()},
      {"02.OpenDatabase XPubs", "02 000 " + Capabilities()},
      {"03.Pubs.OpenQuery q1 select id from people order by id", "03 000"},
      {"04.Pubs.OpenQuery q2 select name from people order by id", "04 000"},
      {"05.XPubs.OpenQuery q1 select city from people order by id", "05 000"},
      {"06.CloseDatabase Pubs", "06 000"},
      {"07.Pubs.q1.FetchNext", "07 147 Query not open"},
      {"08.Pubs.q2.FetchNext", "08 147 Query not open"},
      {"09.XPubs.q1.FetchNext", "09 000 Leeds"},
      {"10.OpenDatabase Pubs", "10 000 " + Capabilities()},
      {"11.Pubs.OpenQuery q1 select name from people order by id", "11 000"},
      {"12.Pubs.q1.FetchNext", "12 000 Smith"},
  });
}

// Each step writes a new name, T1 to T6, into row 1 and reads it back through direct_. The name
// found there tells which updates were committed and which were rolled back.
TEST_P(OdbcAgent, Transactions) {
  Expect({
      {"01.OpenDatabase Pubs", "01 000 " + Capabilities()},
      {"02.Pubs.Commit", "02 000"},  // passed to the driver in automatic-commit mode
      {"03.Pubs.StartTransaction", "03 000"},
      {"04.Pubs.Execute update people set name = 'T1' where id = 1", "04 000"},
      {"05.Pubs.Rollback", "05 000"},
  });
  // The full row is compared once, to show that the rollback restored the name and left the other
  // columns as they were.
  EXPECT_EQ(Person(1), "1|Smith|Leeds|12.5|1998-05-07|1998-05-07 09:05:00.500000000|long note|1|12345678901");
  // Automatic commit stays off until EndTransaction.
  Expect({
      {"06.Pubs.Execute update people set name = 'T2' where id = 1", "06 000"},
      {"07.Pubs.ct", "07 000"},
  });
  EXPECT_THAT(Person(1), StartsWith("1|T2|"));
  Expect({
      {"08.Pubs.Execute update people set name = 'T3' where id = 1", "08 000"},
      {"09.Pubs.et", "09 000"},
      {"10.Pubs.Execute update people set name = 'T4' where id = 1", "10 000"},
  });
  // T4 was written after EndTransaction with no commit of its own, so seeing it here shows that
  // automatic commit is back on.
  EXPECT_THAT(Person(1), StartsWith("1|T4|"));
  // Closing a database rolls back what it left open.
  Expect({
      {"11.Pubs.st", "11 000"},
      {"12.Pubs.Execute update people set name = 'T5' where id = 1", "12 000"},
      {"13.CloseDatabase Pubs", "13 000"},
  });
  EXPECT_THAT(Person(1), StartsWith("1|T4|"));
  // So does the end of the client's connection.
  Expect({
      {"14.OpenDatabase Pubs", "14 000 " + Capabilities()},
      {"15.Pubs.StartTransaction", "15 000"},
      {"16.Pubs.Execute update people set name = 'T6' where id = 1", "16 000"},
  });
  // The client goes away with a transaction open and no CloseDatabase. The agent deals with that
  // in its own time, hence the polling for up to ten seconds.
  client_.close();
  EXPECT_TRUE(pwtest::waitUntil([&] { return Person(1).rfind("1|T4|", 0) == 0; }, std::chrono::seconds(10)))
      << Person(1);
  ASSERT_TRUE(client_.connect(agent_->Port()));
  // Open databases belong to the client's connection, so a new connection to the same agent starts
  // with none.
  EXPECT_EQ(R("17.Pubs.Rollback"), "17 143 Database not open");
}

// Execute returns the first row of a result, an empty reply when the statement gives none, and 151
// when a select finds no rows. Words such as static, lock and keyset before the statement are
// options, so "lock keyset" alone still lacks its SQL.
TEST_P(OdbcAgent, ExecuteAndTheRowText) {
  // Becomes row 4, with trailing blanks, a number in exponent form, a NULL date and a note of 300
  // characters, for the requests on id 4 below.
  Insert({"pad   ", "Hull", "1.5E20", std::nullopt, "2001-01-01 00:00:00", std::string(300, 'L'), std::nullopt,
          std::nullopt, std::nullopt});
  // Ends with the delimiter because the last column asked for is bin, whose value appears as an
  // empty field. The fraction of a second is .5 here, where direct_ shows .500000000.
  std::string row1 = "1|Smith|Leeds|12.5|1998-05-07|1998-05-07 09:05:00.5|long note|1|12345678901|";
  Expect({
      {"01.OpenDatabase Pubs", "01 000 " + Capabilities()},
      {"02.Pubs.Execute update people set score = score", "02 000"},
      {"03.Pubs.Execute select name from people order by id", "03 000 Smith"},
      {"04.Pubs.Execute SELECT name from people order by id", "04 000 Smith"},
      {"05.Pubs.Execute select name from people where id = 99", "05 151 End of data"},
      {"06.Pubs.Execute static select name from people order by id desc", "06 000 pad"},
      {"07.Pubs.Execute", "07 050 Command syntax error - Need SQL statement"},
      {"08.Pubs.Execute lock keyset", "08 050 Command syntax error - Need SQL statement"},
      {"09.SetDelimiter |", "09 000"},
      {"10.Pubs.Execute select id, name, city, score, born, seen, note, flag, big, bin from people where id = 1",
       "10 000 " + row1},
      // NULL and binary values are empty fields; CHAR padding and trailing blanks go.
      {"11.Pubs.Execute select name, city, note from people where id = 3", "11 000 Brown||n3"},
      {"12.Pubs.Execute select name, city, score, born, seen from people where id = 4",
       "12 000 pad|Hull|1.5E20||2001-01-01 00:00:00"},
      {"13.Pubs.Execute select score from people where id = 3", "13 000 -0.25"},
      {"14.Pubs.Execute select score from people where id = 2", "14 000 3"},
      {"15.Pubs.Execute select note from people where id = 4", "15 000 " + std::string(300, 'L')},
      // Colons reach the driver unchanged.
      {"16.Pubs.Execute select '10:20:30', 'a::b'", "16 000 10:20:30|a::b"},
      {"17.SetDelimiter <>", "17 000"},
      // With a delimiter of several characters only its last one goes after the last value.
      {"18.Pubs.Execute select name, city from people where id = 1", "18 000 Smith<>Leeds<"},
      {"19.SetDelimiter", "19 000"},
  });
  // A PostgreSQL real has four bytes. The nearest such value to 0.1, written with 15 significant
  // digits, is 0.100000001490116. SQLite stores real in eight bytes, so 0.1 comes back as entered.
  EXPECT_EQ(R("21.Pubs.Execute select small from people where id = 1"),
            pg() ? "21 000 0.100000001490116" : "21 000 0.1");
  std::string failed = R("20.Pubs.Execute select nosuch from people");
  EXPECT_THAT(failed, StartsWith("20 140 ODBC error > ")) << failed;
  // A reply is a single line of the protocol, so a line break inside a driver's message would be
  // taken for the end of the reply.
  EXPECT_EQ(failed.find('\n'), std::string::npos);
}

TEST_P(OdbcAgent, LongValuesAndTheResultSize) {
  // SetUp does not know this table, so the test clears away one left by an earlier run itself.
  direct_->Exec("drop table if exists texts");
  // Both drivers report a VARCHAR of more than 255 characters as a long character column.
  direct_->Exec("create table texts (id integer primary key, v varchar(255), w varchar(400), l text)");
  // SQLite does not enforce the length of a VARCHAR, so v can hold 300 characters there, while
  // PostgreSQL allows at most 255. Both exceed the 254 that arrive. The "end" after 40000 letters
  // shows that the tail of a long value is not lost.
  direct_->Exec("insert into texts values (1, ?, ?, ?)",
                {std::string(pg() ? 255 : 300, 'v'), std::string(300, 'w'), std::string(40000, 'l') + "end"});
  direct_->Exec("insert into texts values (2, 'short', 'short', ?)", {std::string(3000, 's')});
  // In request 04 the prefix "04 110 " takes 7 characters and 2048 - 4 - 7 = 2037 letters follow,
  // so the reply is 2044 characters long although the value has 3000.
  Expect({
      {"01.OpenDatabase Pubs", "01 000 " + Capabilities()},
      // A VARCHAR value arrives cut to 254 characters, a long one whole.
      {"02.Pubs.Execute select v from texts where id = 1", "02 000 " + std::string(254, 'v')},
      {"03.Pubs.Execute select w from texts where id = 1", "03 000 " + std::string(300, 'w')},
      // A reply longer than the result size is cut, with 110 for 000.
      {"04.Pubs.Execute select l from texts where id = 2", "04 110 " + std::string(2048 - 4 - 7, 's')},
  });
  // A long character value is read whole, in pieces.
  StartAgent("[Buffers]\nMaxResultSize=100000\n");
  // The restart ended the earlier session, so Pubs has to be opened again. The table was made
  // through direct_ and is still there.
  EXPECT_EQ(R("05.OpenDatabase Pubs"), "05 000 " + Capabilities());
  // The value has 40003 characters, which fits the larger result size, so the code is 000 and not
  // 110.
  EXPECT_EQ(R("06.Pubs.Execute select l from texts where id = 1"), "06 000 " + std::string(40000, 'l') + "end");
}

// Each kind of edit is refused with its own code: 156 for update, 157 for insert, 158 for delete.
// A refresh writes nothing and is accepted.
TEST_P(OdbcAgent, ReadOnlyQueriesChangeNothing) {
  Expect({
      {"01.OpenDatabase Pubs", "01 000 " + Capabilities()},
      {"02.Pubs.OpenQuery R readonly select id, name from people order by id", "02 000"},
      {"03.Pubs.R.FetchAbsolute 2", "03 000 2 Jones"},
      {"04.Pubs.R.PosUpdate 2='x'", "04 156 Positioned update error > The query was opened read-only"},
      {"05.Pubs.R.PosInsert 2='x'", "05 157 Positioned insert error > The query was opened read-only"},
      {"06.Pubs.R.PosDelete", "06 158 Positioned delete error > The query was opened read-only"},
      {"07.Pubs.R.PosRefresh", "07 000"},
  });
  // Read from the data source, because an error reply alone would not prove that nothing was
  // written.
  EXPECT_EQ(People().size(), 3u);
  EXPECT_EQ(Person(2), Row2With(0, "2"));
}

// The query is opened before StartTransaction, yet edits made through it are undone by the
// Rollback. The tags 061 and 062 also show that a tag is returned as sent, whatever its length.
TEST_P(OdbcAgent, PositionedEditsBelongToTheClientsTransaction) {
  Expect({
      {"01.OpenDatabase Pubs", "01 000 " + Capabilities()},
      {"02.Pubs.OpenQuery Q select id, name, city from people order by id", "02 000"},
      {"03.Pubs.StartTransaction", "03 000"},
      {"04.Pubs.Q.FetchAbsolute 1", "04 000 1 Smith Leeds"},
      {"05.Pubs.Q.PosUpdate 2='Inside'", "05 000"},
      {"06.Pubs.Q.PosInsert 2='Added'", "06 000"},
      {"061.Pubs.Q.FetchAbsolute 3", "061 000 3 Brown "},
      {"062.Pubs.Q.PosDelete", "062 000"},
      {"07.Pubs.Rollback", "07 000"},
  });
  EXPECT_EQ(People().size(), 3u);
  EXPECT_THAT(Person(1), StartsWith("1|Smith|"));
  // (A snapshot taken inside the transaction still shows its rows as they were then.)
  EXPECT_THAT(R("08.Pubs.Q.FetchAbsolute 1"), StartsWith("08 000 1 "));
  // Rollback leaves automatic commit off, so this edit stays pending until EndTransaction commits
  // it.
  Expect({
      {"09.Pubs.Q.PosUpdate 2='Kept'", "09 000"},
      {"10.Pubs.EndTransaction", "10 000"},
  });
  EXPECT_THAT(Person(1), StartsWith("1|Kept|Leeds|"));
}

// PostgreSQL only: the SQLite driver has no procedures.
class OdbcAgentPostgres : public OdbcAgent {};

// The server ends the agent's session in the middle of a transaction with a query open. The close
// must still succeed, since otherwise the alias would remain open and a new OpenDatabase would
// answer 142.
TEST_P(OdbcAgentPostgres, ABrokenConnectionIsStillClosed) {
  Expect({
      {"01.OpenDatabase Pubs", "01 000 " + Capabilities()},
      {"02.Pubs.OpenQuery Q select id from people order by id", "02 000"},
      {"03.Pubs.StartTransaction", "03 000"},
  });
  // Ends all client sessions of the user test except the one running this statement, so direct_
  // survives to be used again.
  direct_->Exec("select pg_terminate_backend(pid) from pg_stat_activity where pid <> pg_backend_pid() "
                "and usename = 'test' and backend_type = 'client backend'");
  // The agent learns of the loss when it next uses the connection, so the error shows on this
  // command.
  std::string lost = R("04.Pubs.Execute select 1");
  EXPECT_THAT(lost, StartsWith("04 140 ODBC error > ")) << lost;
  Expect({
      {"05.CloseDatabase Pubs", "05 000"},
      {"06.OpenDatabase Pubs", "06 000 " + Capabilities()},
      {"07.Pubs.Execute select count(*) from people", "07 000 3"},
  });
}

// With "{?=call ...}" the return value is the reply. Inside the call "?abc" passes the text abc, a
// bare "?" passes NULL, and a comma within a quoted value is written with a backslash before it,
// doubled here for C++.
TEST_P(OdbcAgentPostgres, ProcedureCalls) {
  direct_->Exec("create or replace function add1(x integer) returns integer as 'select x + 1' language sql");
  // The added "!" shows that the function ran, and coalesce turns a NULL argument into "none", so
  // NULL can be told from an empty text.
  direct_->Exec("create or replace function mark(inout x text) returns text as "
                "'select coalesce(x, ''none'') || ''!''' language sql");
  // (psqlODBC takes no output parameter besides a return value: "{?=call f(?x)}" on a function
  // with an INOUT parameter fails in the driver, so return values are shown with inputs only.)
  Expect({
      {"01.OpenDatabase Pubs", "01 000 " + Capabilities()},
      {"02.SetDelimiter |", "02 000"},
      {"03.Pubs.Execute {?=call add1(40)}", "03 000 41"},
      {"04.Pubs.Execute { ? = call add1('1')}", "04 000 2"},
      {"05.Pubs.Execute {call mark(?abc)}", "05 000 abc!"},
      {"06.Pubs.Execute {call mark(?)}", "06 000 none!"},
      {"07.Pubs.Execute {call mark(?'a\\,b')}", "07 000 a,b!"},
      {"08.Pubs.Execute {call add1(1)}", "08 000"},
      {"09.Pubs.OpenQuery P {?=call add1(9)}", "09 000 10"},
      // A NULL return value is an empty field.
      {"10.Pubs.Execute {?=call add1(NULL)}", "10 000 "},
  });
}

// Arguments are checked before the database is looked up: with Pubs still closed, a request
// without its name or statement gets 050 and a complete one gets 143. Query names ignore case, and
// each name belongs to one alias, so closing q4 under XPubs does not find the q4 of Pubs.
TEST_P(OdbcAgent, OpenAndCloseQueries) {
  Expect({
      {"01.Pubs.OpenQuery Q select 1", "01 143 Database not open"},
      {"02.Pubs.OpenQuery", "02 050 Command syntax error - Need query name"},
      {"03.Pubs.OpenQuery Q", "03 050 Command syntax error - Need SQL statement"},
      {"04.OpenDatabase Pubs", "04 000 " + Capabilities()},
      {"05.Pubs.OpenQuery Query1 select name from people order by id", "05 000"},
      {"06.Pubs.OpenQuery Query1 select * from people", "06 146 Query already open"},
      {"07.pubs.openquery QUERY1 select 1", "07 146 Query already open"},
      {"08.Pubs.Query1.FetchNext", "08 000 Smith"},
      // The query name is the first argument: text of the statement that matches it stays.
      {"09.Pubs.OpenQuery Query3 select 'query3', 'Query3'", "09 000"},
      {"10.SetDelimiter |", "10 000"},
      {"11.Pubs.Query3.FetchNext", "11 000 query3|Query3"},
      {"12.Pubs.oq q4 lock select 'q4'", "12 000"},
      {"13.Pubs.q4.fn", "13 000 q4"},
      {"14.Pubs.CloseQuery", "14 050 Command syntax error - Need query name"},
      {"15.Pubs.CloseQuery Query1", "15 000"},
      {"16.Pubs.CloseQuery Query1", "16 147 Query not open"},
      {"17.Pubs.cq QUERY3", "17 000"},
      {"18.Pubs.Query3.FetchNext", "18 147 Query not open"},
      {"19.XPubs.CloseQuery q4", "19 147 Query not open"},
  });
  // A query that fails to open is not kept.
  std::string failed = R("20.Pubs.OpenQuery Bad select nosuch from people");
  EXPECT_THAT(failed, StartsWith("20 140 ODBC error > ")) << failed;
  EXPECT_EQ(R("21.Pubs.Bad.FetchNext"), "21 147 Query not open");
  // Had the failed open kept the name, this would answer 146.
  EXPECT_EQ(R("22.Pubs.OpenQuery Bad select 1"), "22 000");
}

// Follows the position through three rows. A negative FetchAbsolute counts from the end, so -1 is
// row 3, and FetchRelative 0 reads the current row again. After FetchRelative -10 the position is
// before row 1, and 5 further on is past row 3, hence 151. A parameter is checked before the query
// is looked up, so an unknown query with no number gets 050, not 147.
TEST_P(OdbcAgent, FetchCommands) {
  Expect({
      {"01.OpenDatabase Pubs", "01 000 " + Capabilities()},
      {"02.SetDelimiter |", "02 000"},
      {"03.Pubs.OpenQuery Q select id, name from people order by id", "03 000"},
      {"04.Pubs.Q.FetchColumns", "04 000 id|name"},
      {"05.Pubs.Q.FetchNext", "05 000 1|Smith"},
      {"06.Pubs.Q.FetchAbsolute 3", "06 000 3|Brown"},
      {"07.Pubs.Q.FetchAbsolute 4", "07 150 Fetch error"},
      {"08.Pubs.Q.fl", "08 000 3|Brown"},
      {"09.Pubs.Q.fn", "09 151 End of data"},
      {"10.Pubs.Q.FetchFirst", "10 000 1|Smith"},
      {"11.Pubs.Q.FetchPrev", "11 152 Beginning of data"},
      {"12.Pubs.Q.FetchAbsolute -1", "12 000 3|Brown"},
      {"13.Pubs.Q.FetchRelative -1", "13 000 2|Jones"},
      {"14.Pubs.Q.FetchRelative 0", "14 000 2|Jones"},
      {"15.Pubs.Q.Fetch", "15 000 2|Jones"},
      {"16.Pubs.Q.f", "16 000 2|Jones"},
      {"17.Pubs.Q.fp", "17 000 1|Smith"},
      {"18.Pubs.Q.FetchRelative -10", "18 152 Beginning of data"},
      {"19.Pubs.Q.FetchRelative 5", "19 151 End of data"},
      {"20.Pubs.Q.FetchAbsolute 0", "20 050 Command syntax error - Invalid fetch parameter"},
      {"21.Pubs.Q.FetchBookmark 0", "21 050 Command syntax error - Invalid fetch parameter"},
      {"22.Pubs.Q.FetchAbsolute x", "22 050 Command syntax error - Invalid fetch parameter"},
      {"23.Pubs.Q.FetchRelative", "23 050 Command syntax error - Invalid fetch parameter"},
      {"24.Pubs.Q.FetchAbsolute 1 2", "24 050 Command syntax error - Invalid fetch parameter"},
      {"25.Pubs.Q.FetchAbsolute 99999999999", "25 050 Command syntax error - Invalid fetch parameter"},
      {"26.Pubs.Nosuch.FetchAbsolute 5", "26 147 Query not open"},
      {"27.Pubs.Nosuch.FetchAbsolute", "27 050 Command syntax error - Invalid fetch parameter"},
      {"28.Pubs.Nosuch.Bookmark", "28 147 Query not open"},
      {"29.Pubs.Q.FetchAbsolute 2", "29 000 2|Jones"},
  });
  // The text of a bookmark is up to the agent and the driver, so it is taken from the reply and
  // not written into the test.
  std::string bookmark = R("30.Pubs.Q.Bookmark");
  // Stops the test on failure, because the lines below cut off this prefix of 7 characters to get
  // the bookmark itself.
  ASSERT_THAT(bookmark, StartsWith("30 000 "));
  // Request 31 moves to row 1 first, so that 32 can return row 2 only by following the bookmark.
  // On the forward query F, FetchColumns uses up rows 1 and 2, so the next fetch gives id 3.
  Expect({
      {"31.Pubs.Q.FetchFirst", "31 000 1|Smith"},
      {"32.Pubs.Q.FetchBookmark " + bookmark.substr(7), "32 000 2|Jones"},
      {"33.Pubs.Q.bm", "33 000 " + bookmark.substr(7)},
      // A forward-only query moves forwards only; its columns cost two rows.
      {"34.Pubs.OpenQuery F forward select id from people order by id", "34 000"},
      {"35.Pubs.F.FetchFirst", "35 150 Fetch error"},
      {"36.Pubs.F.FetchColumns", "36 000 id"},
      {"37.Pubs.F.FetchNext", "37 000 3"},
      {"38.Pubs.F.FetchAbsolute 1", "38 150 Fetch error"},
      {"39.Pubs.F.Fetch", "39 150 Fetch error"},
      {"40.Pubs.F.FetchNext", "40 151 End of data"},
      {"41.Pubs.OpenQuery E select id from people where id < 0", "41 000"},
      {"42.Pubs.E.FetchColumns", "42 000 id"},
      {"43.Pubs.E.FetchNext", "43 151 End of data"},
      {"44.Pubs.E.FetchAbsolute 1", "44 150 Fetch error"},
      {"45.Pubs.E.FetchLast", "45 150 Fetch error"},
  });
  // A query without bookmarks cannot tell one.
  std::string none = R("46.Pubs.F.Bookmark");
  EXPECT_THAT(none, StartsWith("46 140 ODBC error > ")) << none;
}

// Items are separated by commas and name a column by its number in the query or by its name in any
// case. Text needs single quotes, while a number or null may go without. When a column appears
// twice the last value counts, and 'NULL' in quotes also stores NULL. A doubled quote is stored as
// two.
TEST_P(OdbcAgent, PositionedUpdatesChangeExactlyTheNamedColumns) {
  const std::string big(40000, 'n');
  Expect({
      {"01.OpenDatabase Pubs", "01 000 " + Capabilities()},
      {"02.SetDelimiter |", "02 000"},
      {"03.Pubs.OpenQuery Q select id, name, city, score, born, seen, note, flag, big, bin from people order by id",
       "03 000"},
  });
  // Before any fetch there is no current row to change.
  std::string early = R("04.Pubs.Q.PosUpdate 2='Early'");
  // On PostgreSQL the refusal comes as a driver error with 140, on SQLite as the positioned update
  // error 156, so the expected text depends on the driver.
  EXPECT_THAT(early, StartsWith(pg() ? "04 140 ODBC error > " : "04 156 Positioned update error > There is no current row"))
      << early;
  EXPECT_EQ(People(), (std::vector<std::string>{
                          "1|Smith|Leeds|12.5|1998-05-07|1998-05-07 09:05:00.500000000|long note|1|12345678901",
                          Row2With(0, "2"),
                          "3|Brown|<NULL>|-0.25|2000-03-04|2000-03-04 11:11:11.000000000|n3|<NULL>|3"}))
      << "an edit without a current row wrote something";
  // Makes row 2 current for all the cases below; without it they would mean nothing, so a failure
  // ends the test. The reply ends with a delimiter because bin is an empty field.
  ASSERT_EQ(R("05.Pubs.Q.FetchAbsolute 2"), "05 000 2|Jones|York|3|1999-01-02|1999-01-02 10:00:00|n2|0|2|");
  // One edit of row 2 with its reply. The field counts from 0 as in Row2With, one less than the
  // column number: "PosUpdate 2=" changes field 1. When it is -1 the stored value is not used.
  struct Case {
    std::string request, reply;
    int field;  // of row 2 that changes (-1: none)
    std::string stored;
  } cases[] = {
      {"PosUpdate 2='Smythe'", "000", 1, "Smythe"},
      {"PosUpdate NAME='Upper'", "000", 1, "Upper"},
      {"pu name = 'lower' ", "000", 1, "lower"},
      {"PosUpdate 2='a\\,b'", "000", 1, "a,b"},
      {"PosUpdate 2=null", "000", 1, "<NULL>"},
      {"PosUpdate 2='x', 2='NULL'", "000", 1, "<NULL>"},
      {"PosUpdate 2='It''s'", "000", 1, "It''s"},
      {"PosUpdate 3='Hull'", "000", 2, "Hull"},
      {"PosUpdate 4=12.5", "000", 3, "12.5"},
      {"PosUpdate 4='7.25'", "000", 3, "7.25"},
      {"PosUpdate 5='1997/12/31'", "000", 4, "1997-12-31"},
      {"PosUpdate 6='1998-02-03'", "000", 5, "1998-02-03 00:00:00.000000000"},
      {"PosUpdate 6='1998-02-03 04:05:06'", "000", 5, "1998-02-03 04:05:06.000000000"},
      {"PosUpdate 7='" + std::string(300, 'm') + "'", "000", 6, std::string(300, 'm')},
      {"PosUpdate note='" + big + "'", "000", 6, big},
      {"PosUpdate 8='7'", "000", 7, "7"},
      {"PosUpdate 9='9876543210'", "000", 8, "9876543210"},
      {"PosUpdate 2='a,b'", "156 Positioned update error > Requires single quoted data value", -1, ""},
      {"PosUpdate 2=Smith", "156 Positioned update error > Requires single quoted data value", -1, ""},
      {"PosUpdate 11='x'", "156 Positioned update error > Invalid column number: 11", -1, ""},
      {"PosUpdate 0='x'", "156 Positioned update error > Invalid column number: 0", -1, ""},
      {"PosUpdate nmae='x'", "156 Positioned update error > Invalid column name: nmae", -1, ""},
      {"PosUpdate 5='1998-02-30'", "156 Positioned update error > Error converting date: 1998-02-30", -1, ""},
      {"PosUpdate 4=abc", "156 Positioned update error > Error converting float: abc", -1, ""},
      {"PosUpdate 8='40000'", "156 Positioned update error > Error converting integer: 40000", -1, ""},
      {"PosUpdate 10='x'", "156 Positioned update error > Binary data types not supported", -1, ""},
      {"PosUpdate 10=NULL", "156 Positioned update error > Binary data types not supported", -1, ""},
      // A bad item anywhere in the list changes nothing.
      {"PosUpdate 3='Nowhere', 8='x'", "156 Positioned update error > Error converting integer: x", -1, ""},
      {"PosUpdate", "050 Command syntax error - Need update values", -1, ""},
      {"PosUpdate   ", "050 Command syntax error - Need update values", -1, ""},
  };
  // Carried from case to case, so each comparison also shows that earlier edits are still in place
  // and that a refused one changed nothing.
  std::string expected = Row2With(0, "2");
  // The 30 cases take the tags 10 to 39, clear of the 80 and 81 used after the loop.
  int n = 10;
  for (const Case& c : cases) {
    std::string tag = std::to_string(n++);
    // One request is over 40000 characters long, so just its first 80 go into a failure message.
    EXPECT_EQ(R(tag + ".Pubs.Q." + c.request), tag + " " + c.reply) << c.request.substr(0, 80);
    if (c.field >= 0) {
      std::vector<std::string> fields;
      std::string rest = expected;
      // Splits the expected row at each bar, which works because none of the values in the cases
      // contains one. The text after the last bar is added after the loop.
      for (std::size_t bar; (bar = rest.find('|')) != std::string::npos; rest.erase(0, bar + 1)) {
        fields.push_back(rest.substr(0, bar));
      }
      fields.push_back(rest);
      fields[static_cast<std::size_t>(c.field)] = c.stored;
      expected.clear();
      for (std::size_t i = 0; i < fields.size(); ++i) expected += (i ? "|" : "") + fields[i];
    }
    // Compared after refused edits too, since an error reply does not show that the row was left
    // alone.
    EXPECT_EQ(Person(2), expected) << c.request.substr(0, 80);
  }
  // The other rows were never touched.
  EXPECT_EQ(Person(1), "1|Smith|Leeds|12.5|1998-05-07|1998-05-07 09:05:00.500000000|long note|1|12345678901");
  EXPECT_EQ(Person(3), "3|Brown|<NULL>|-0.25|2000-03-04|2000-03-04 11:11:11.000000000|n3|<NULL>|3");
  EXPECT_EQ(R("80.Pubs.Nosuch.PosUpdate 2='x'"), "80 147 Query not open");
  // The missing values are reported before the unknown query, the same order of checks as for the
  // fetch parameters.
  EXPECT_EQ(R("81.Pubs.Nosuch.PosUpdate"), "81 050 Command syntax error - Need update values");
}

// Positioned edits act on the query's current row, so each depends on the fetch before it. An
// insert adds a new row and does not alter the current one.
TEST_P(OdbcAgent, PositionedInsertsDeletesAndRefreshes) {
  Expect({
      {"01.OpenDatabase Pubs", "01 000 " + Capabilities()},
      {"02.SetDelimiter |", "02 000"},
      {"03.Pubs.OpenQuery Q select id, name, city, score, born from people order by id", "03 000"},
      {"04.Pubs.Q.FetchAbsolute 1", "04 000 1|Smith|Leeds|12.5|1998-05-07"},
      {"05.Pubs.Q.PosInsert 2='Newman',3='Bath',5='2002-02-02'", "05 000"},
      {"06.Pubs.Q.PosInsert 2=Newman", "06 157 Positioned insert error > Requires single quoted data value"},
      {"07.Pubs.Q.PosInsert", "07 050 Command syntax error - Need update values"},
  });
  // Columns the insert did not name are not written.
  EXPECT_EQ(People("where name = 'Newman'"),
            (std::vector<std::string>{"4|Newman|Bath|<NULL>|2002-02-02|<NULL>|<NULL>|<NULL>|<NULL>"}));
  Expect({
      {"08.Pubs.Q.FetchAbsolute 2", "08 000 2|Jones|York|3|1999-01-02"},
      // A changed row fetched again shows what the data source now holds.
      {"081.Pubs.Q.PosUpdate 2='Renamed'", "081 000"},
      {"082.Pubs.Q.FetchAbsolute 2", "082 000 2|Renamed|York|3|1999-01-02"},
      {"083.Pubs.Q.Fetch", "083 000 2|Renamed|York|3|1999-01-02"},
  });
  // Compares the whole row, so a rename that also wrote the query's other columns with different
  // values would show.
  EXPECT_EQ(Person(2), Row2With(1, "Renamed"));
  // PosDelete takes no argument and ignores the words after it. The refresh before it leaves row 2
  // current, so that is the row deleted.
  Expect({
      {"09.Pubs.Q.PosRefresh", "09 000"},
      {"10.Pubs.Q.PosDelete extra words", "10 000"},
  });
  // Only the current row went.
  EXPECT_EQ(People(), (std::vector<std::string>{
                          "1|Smith|Leeds|12.5|1998-05-07|1998-05-07 09:05:00.500000000|long note|1|12345678901",
                          "3|Brown|<NULL>|-0.25|2000-03-04|2000-03-04 11:11:11.000000000|n3|<NULL>|3",
                          "4|Newman|Bath|<NULL>|2002-02-02|<NULL>|<NULL>|<NULL>|<NULL>"}));
  EXPECT_EQ(R("11.Pubs.Nosuch.PosDelete"), "11 147 Query not open");
  // An insert needs a current row; an empty result has none.
  Expect({
      {"12.Pubs.OpenQuery E select id, name from people where id < 0", "12 000"},
      {"13.Pubs.E.PosInsert 2='x'", "13 157 Positioned insert error > Not allowed in empty result set"},
      {"14.Pubs.OpenQuery F forward select id, name from people where id < 0", "14 000"},
      {"15.Pubs.F.PosInsert 2='x'",
       "15 157 Positioned insert error > Not allowed when cursor is past end of result set"},
      // Right after the open the check moves to the first row.
      {"16.Pubs.OpenQuery N select id, name from people order by id", "16 000"},
      {"17.Pubs.N.PosInsert 2='Later'", "17 000"},
      {"18.Pubs.N.Fetch", "18 000 1|Smith"},
  });
  // Exactly one new row, although the agent had to move to the first row before it could insert.
  EXPECT_EQ(People("where name = 'Later'").size(), 1u);
}

// Runs every OdbcAgent test once for each driver, with DriverLabel supplying the name of each
// variant.
INSTANTIATE_TEST_SUITE_P(Drivers, OdbcAgent, ::testing::Values(Driver::SQLite, Driver::Postgres), DriverLabel);
// The derived fixture is a suite of its own, so just its own tests run here and the inherited ones
// are not repeated.
INSTANTIATE_TEST_SUITE_P(Drivers, OdbcAgentPostgres, ::testing::Values(Driver::Postgres), DriverLabel);

}  // namespace
