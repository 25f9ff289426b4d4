// Edits by statement, on both drivers: what they change is read back through a second connection.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "OdbcWorld.h"
#include "pw/Exception.h"
#include "pw/OdbcEdit.h"
#include "pwtest/require.h"

using namespace odbctest;
using namespace pw;
using ::testing::HasSubstr;

namespace {

// Works with two connections to one data source: setup_ builds the tables and reads them back,
// while db_ runs the queries and edits. An edit is therefore seen only once it is committed.
class EditByStatement : public ::testing::TestWithParam<Driver> {
 protected:
  // Problem() comes first because it also registers the PostgreSQL data source, without which
  // neither connection could open. The tables are dropped before they are created because the data
  // source outlives a single test. keyed has a primary key, loose has none and holds two identical
  // rows, and odd has names that are valid only in quotes.
  void SetUp() override {
    std::string problem = World::Get().Problem(GetParam());
    PWTEST_REQUIRE(problem.empty(), problem);
    setup_ = std::make_unique<Direct>(GetParam());
    for (const char* t : {"drop table if exists keyed", "drop table if exists loose", "drop table if exists odd"}) {
      setup_->Exec(t);
    }
    setup_->Exec("create table keyed (id integer primary key, name varchar(40), city varchar(20), note text)");
    setup_->Exec("insert into keyed values (1, 'Smith', 'Leeds', 'one'), (2, 'Jones', 'York', 'two'), "
                 "(3, 'Brown', null, 'three')");
    setup_->Exec("create table loose (a varchar(10), b varchar(10), n integer)");
    setup_->Exec("insert into loose values ('p', 'q', 1), ('p', 'q', 1), ('p', null, 2), ('r', 's', 3)");
    setup_->Exec(R"(create table odd ("my id" integer primary key, "select" varchar(20), "we""ird" varchar(20)))");
    setup_->Exec(R"(insert into odd values (1, 'a', 'b'))");
    db_.setDataSource(World::Dsn(GetParam()));
    db_.setUserName("test");
    db_.connect();
  }

  // An open scrollable, updatable query on the agent's kind of connection.
  std::unique_ptr<plat::THstmt> Query(const std::string& Sql, SQLULEN Concurrency = SQL_CONCUR_LOCK) {
    // Concurrency and cursor type are set before the statement is executed, since ODBC does not
    // let them change under an open cursor. A static cursor keeps the rows and order it had when
    // opened, so the tests can go on addressing rows by position after the table has changed.
    auto s = db_.GetHstmt();
    s->setConcurrency(Concurrency);
    s->setCursorType(SQL_CURSOR_STATIC);
    s->setSql(Sql);
    s->prepare();
    s->execute();
    return s;
  }
  std::vector<std::string> Rows(const std::string& Sql) { return setup_->Select(Sql); }
  std::vector<std::string> Keyed() { return Rows("select id, name, city, note from keyed order by id"); }
  // The failure message of an edit that must fail.
  std::string Refusal(plat::THstmt& Q, bool OnRow, TEditKind Kind, const std::vector<plat::TColumnValue>& Values) {
    // An edit that succeeds yields "no failure", which matches none of the expected messages, so a
    // missing refusal fails the comparison.
    try {
      EditRowByStatement(db_, Q, OnRow, Kind, Values);
    } catch (const std::exception& e) {
      return e.what();
    }
    return "no failure";
  }

  std::unique_ptr<Direct> setup_;
  TKVHdbc db_;
};

TEST_P(EditByStatement, ChangesOneRowFoundByItsKey) {
  auto q = Query("select id, name, city, note from keyed order by id");
  ASSERT_TRUE(q->fetchAbsolute(2));
  // The numbers are positions in the select list, counted from 1: 2 is name and 3 is city. A
  // nullopt stores NULL.
  EditRowByStatement(db_, *q, true, TEditKind::Update, {{2, "Jonas"}, {3, std::nullopt}});
  EXPECT_EQ(Keyed(), (std::vector<std::string>{"1|Smith|Leeds|one", "2|Jonas|<NULL>|two", "3|Brown|<NULL>|three"}));
  // Values travel as parameters, never as SQL text.
  std::string evil = "x'); delete from keyed; --";
  // The cursor has not moved since the first update, and the name and city stored in the table are
  // no longer those fetched. The edit still reaches the row because its id is unchanged.
  EditRowByStatement(db_, *q, true, TEditKind::Update, {{4, evil}});
  EXPECT_EQ(Keyed().at(1), "2|Jonas|<NULL>|" + evil);
  // An insert takes nothing from the current row: city and note are not given and end up NULL, not
  // 'York' and 'two'.
  EditRowByStatement(db_, *q, true, TEditKind::Insert, {{1, "9"}, {2, "Newman"}});
  EXPECT_EQ(Keyed().back(), "9|Newman|<NULL>|<NULL>");
  EditRowByStatement(db_, *q, true, TEditKind::Delete, {});
  EXPECT_EQ(Keyed(), (std::vector<std::string>{"1|Smith|Leeds|one", "3|Brown|<NULL>|three", "9|Newman|<NULL>|<NULL>"}));
  // The row has gone: the same delete finds nothing and changes nothing.
  EXPECT_THAT(Refusal(*q, true, TEditKind::Delete, {}), HasSubstr("The row was not found"));
  EXPECT_EQ(Keyed().size(), 3u);
}

TEST_P(EditByStatement, WithoutAKeyTheRowIsFoundByItsValues) {
  auto q = Query("select a, b, n from loose order by n, a");
  // Ordered by n and a, positions 1 and 2 are the twins p|q|1, position 3 is p|<NULL>|2 and
  // position 4 is r|s|3. In SQL a comparison with NULL is never true, so the row at 3 is found
  // only if its b is tested for being null.
  ASSERT_TRUE(q->fetchAbsolute(3));  // p|<NULL>|2
  EditRowByStatement(db_, *q, true, TEditKind::Update, {{1, "t"}});
  ASSERT_TRUE(q->fetchAbsolute(4));  // r|s|3
  EditRowByStatement(db_, *q, true, TEditKind::Update, {{3, "4"}});
  EXPECT_EQ(Rows("select a, b, n from loose order by n, a"),
            (std::vector<std::string>{"p|q|1", "p|q|1", "t|<NULL>|2", "r|s|4"}));
  // Two rows alike: the edit would change both, so it changes neither.
  ASSERT_TRUE(q->fetchAbsolute(1));
  // Both twins match the fetched values p, q, 1, so the count is 2. The table is read again below
  // because the message alone would not show that the change was undone.
  EXPECT_EQ(Refusal(*q, true, TEditKind::Update, {{1, "z"}}), "The edit would change 2 rows, not one");
  EXPECT_EQ(Refusal(*q, true, TEditKind::Delete, {}), "The edit would change 2 rows, not one");
  EXPECT_EQ(Rows("select a, b, n from loose order by n, a"),
            (std::vector<std::string>{"p|q|1", "p|q|1", "t|<NULL>|2", "r|s|4"}));
}

// Rows that differ only where a fetched text is not the stored value (trailing blanks, a value
// cut to its buffer): the edit of the second row must change that row or nothing.
TEST_P(EditByStatement, ARowIsNeverTakenForALookAlike) {
  // The two keys share their first 254 characters, so the longer one, once cut to 254, reads
  // exactly like the shorter.
  const std::string cut(254, 'v'), whole(255, 'v');
  struct Case {
    const char* create;
    std::vector<std::string> inserts;
    std::string after;  // the table after the edit of row 2 (ordered by k), or "!" + the refusal
  } cases[] = {
      {"create table alike (k varchar(10) primary key, n integer)", {"insert into alike values ('pad', 1)",
                                                                     "insert into alike values ('pad   ', 1)"},
       "pad.|1,pad   .|2"},
      {"create table alike (k varchar(10), n integer)", {"insert into alike values ('pad', 1)",
                                                         "insert into alike values ('pad   ', 1)"},
       "pad.|1,pad   .|2"},
      {"create table alike (k varchar(255) primary key, n integer)",
       {"insert into alike values ('" + cut + "', 1)", "insert into alike values ('" + whole + "', 1)"},
       "!The edit would change 2 rows, not one"},
  };
  for (const Case& c : cases) {
    setup_->Exec("drop table if exists alike");
    setup_->Exec(c.create);
    for (const std::string& i : c.inserts) setup_->Exec(i);
    // (The key with a period after it: the reading trims trailing blanks.)
    const std::string table = "select k || '.', n from alike order by k";
    // Kept for the refused case, where the table must read the same afterwards.
    auto before = Rows(table);
    // The shorter key sorts first, so position 2 is the padded or the 255-character key.
    auto q = Query("select k, n from alike order by k");
    ASSERT_TRUE(q->fetchAbsolute(2));
    std::string got;
    // A leading "!" marks a case that must be refused. Otherwise the rows are joined by commas:
    // "pad.|1,pad   .|2" says that n became 2 in the padded row alone.
    if (c.after[0] == '!') {
      got = "!" + Refusal(*q, true, TEditKind::Update, {{2, "2"}});
      EXPECT_EQ(Rows(table), before) << c.create;
    } else {
      EditRowByStatement(db_, *q, true, TEditKind::Update, {{2, "2"}});
      for (const std::string& r : Rows(table)) got += (got.empty() ? "" : ",") + r;
    }
    EXPECT_EQ(got, c.after) << c.create;
    // Closes the cursor before the next pass drops the table it reads.
    q.reset();
  }
}

TEST_P(EditByStatement, InsideTheClientsTransactionAFailureUndoesOnlyItself) {
  auto q = Query("select a, b, n from loose order by n, a");
  db_.beginTransaction();
  {
    // The client's own change, made in the same transaction before the edit that fails. If the
    // failure rolled back the whole transaction, 'Kept' would be missing after the commit.
    auto w = db_.GetHstmt();
    w->setSql("update keyed set city = 'Kept' where id = 1");
    w->prepare();
    w->execute();
    db_.SaveHstmt(std::move(w));
  }
  ASSERT_TRUE(q->fetchAbsolute(1));
  EXPECT_EQ(Refusal(*q, true, TEditKind::Update, {{1, "z"}}), "The edit would change 2 rows, not one");
  ASSERT_TRUE(q->fetchAbsolute(4));
  EditRowByStatement(db_, *q, true, TEditKind::Update, {{2, "edited"}});
  // The edits must leave the transaction open: were autocommit on again here, the client's later
  // commit or rollback would no longer decide their fate.
  EXPECT_FALSE(db_.autoCommit());
  db_.commit();
  db_.endTransaction();
  EXPECT_EQ(Keyed().at(0), "1|Smith|Kept|one");
  EXPECT_EQ(Rows("select a, b, n from loose where n = 3"), std::vector<std::string>{"r|edited|3"});
  // A rolled-back transaction takes its edits with it.
  q = Query("select a, b, n from loose order by n, a");
  // The query was opened anew because loose has no key and its rows are found by their values. The
  // old cursor still held r|s|3, while the table now has r|edited|3.
  ASSERT_TRUE(q->fetchAbsolute(4));
  db_.beginTransaction();
  EditRowByStatement(db_, *q, true, TEditKind::Delete, {});
  db_.rollback();
  db_.endTransaction();
  EXPECT_EQ(Rows("select a, b, n from loose where n = 3"), std::vector<std::string>{"r|edited|3"});
}

// The names hold a blank, a reserved word and a double quote. Inside quotes the double quote is
// written twice, so "we""ird" names the column we"ird. Unquoted, each of them would break the
// statement or mean something else.
TEST_P(EditByStatement, QuotesEveryIdentifier) {
  auto q = Query(R"(select "my id", "select", "we""ird" from odd)");
  ASSERT_TRUE(q->fetchNext());
  EditRowByStatement(db_, *q, true, TEditKind::Update, {{2, "x"}, {3, "y"}});
  EXPECT_EQ(Rows(R"(select "my id", "select", "we""ird" from odd)"), std::vector<std::string>{"1|x|y"});
}

TEST_P(EditByStatement, RefusesWhatItCannotDoSafely) {
  auto q = Query("select id, name from keyed order by id");
  // Nothing has been fetched yet, and OnRow is false to say so.
  EXPECT_EQ(Refusal(*q, false, TEditKind::Update, {{2, "x"}}), "There is no current row");
  ASSERT_TRUE(q->fetchAbsolute(1));
  // Changed by someone else since it was fetched.
  setup_->Exec("update keyed set id = 10 where id = 1");
  // The edit looks for the fetched id 1, which is now 10, and finds no row.
  EXPECT_THAT(Refusal(*q, true, TEditKind::Update, {{2, "x"}}), HasSubstr("changed or deleted since it was fetched"));
  auto join = Query("select k.id, l.a from keyed k, loose l where l.n = 3 order by k.id");
  ASSERT_TRUE(join->fetchNext());
  // The query's first column, k.id, decides the table to edit, here keyed. Column 2 comes from
  // loose, so it cannot be set.
  EXPECT_EQ(Refusal(*join, true, TEditKind::Update, {{2, "x"}}), "Column a is not a column of table keyed");
  auto computed = Query("select 1 + 1 as two");
  ASSERT_TRUE(computed->fetchNext());
  // 1 + 1 belongs to no table, so there is nothing to edit.
  EXPECT_EQ(Refusal(*computed, true, TEditKind::Update, {{1, "3"}}), "The table of the query's first column is not known");
  // The refusals left every name as it was; only the id changed through setup_ differs, which
  // moves Smith to the end.
  EXPECT_EQ(Rows("select id, name from keyed order by id"),
            (std::vector<std::string>{"2|Jones", "3|Brown", "10|Smith"}));
}

INSTANTIATE_TEST_SUITE_P(Drivers, EditByStatement, ::testing::Values(Driver::SQLite, Driver::Postgres), DriverLabel);

}  // namespace
