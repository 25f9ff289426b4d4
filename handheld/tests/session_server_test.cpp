// The query session against the real programs: PwCom and PwOdbc in console mode on free ports,
// over a fresh copy of the sample database; every change is checked by a separate SQL read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "SessionHarness.h"
#include "plat/gui/win.h"
#include "SuitePrograms.h"
#include "pwtest/require.h"

namespace {

using palmtest::SessionGrid;
using palmtest::kNoReplyIn1s;
using Strings = std::vector<std::string>;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace win = plat::gui::win;

// The order makes grid positions predictable: row n holds title_id n + 1, so row 1 is title_id 2.
// Columns count from 0 too: title_id, title, kind, price.
const char* const kTitles = "select title_id, title, kind, price from titles order by title_id";

// googletest builds a new fixture object for each test, so the programs, the profile and the
// session are a test's own, and one test's edits don't show in the next.
class SessionPrograms : public ::testing::Test {
 protected:
  // The order matters: the profile is built from the port the started suite reports, and it must
  // be in place before a test calls Connect, which reads the server settings at that moment.
  void SetUp() override {
    std::string why;
    PWTEST_REQUIRE(suite_.Available(&why), why);
    ASSERT_TRUE(suite_.Start(settings_, &why)) << why;
    profile_ = std::make_unique<palmtest::ServerProfile>(suite_.ComPort());
    grid_ = std::make_unique<SessionGrid>();
  }
  // The session goes first, while the programs and the profile it works with still exist.
  void TearDown() override { grid_.reset(); }

  // Reads the database past the session, so a check here can't be satisfied by what the grid has
  // cached. One string stands for one row, with its values joined by |.
  static Strings Rows(const std::string& sql) { return palmtest::SuitePrograms::Rows(sql); }

  // Connects and runs the statement; the rows come as the grid paints.
  void Run(const std::string& sql) {
    // A failed ASSERT in this helper leaves the helper, not the test that called it; the test then
    // goes on with its own checks.
    grid().session.Connect();
    ASSERT_TRUE(grid().session.IsConnected()) << ::testing::PrintToString(grid().prompts.texts());
    grid().surface.sql = sql;
    // ExecuteQuery answers 1 when the query was opened and 0 when it was not. It brings the
    // columns but no rows; those are fetched by the Paint that follows.
    ASSERT_EQ(grid().session.ExecuteQuery(), 1) << ::testing::PrintToString(grid().prompts.texts());
    grid().Paint();
  }
  // Valid from the end of SetUp until TearDown lets the grid go.
  SessionGrid& grid() { return *grid_; }

  // Handed to Start in SetUp, so a derived fixture has to fill it in its constructor; later is too
  // late.
  std::string settings_;
  palmtest::SuitePrograms suite_;
  std::unique_ptr<palmtest::ServerProfile> profile_;
  std::unique_ptr<SessionGrid> grid_;
};

TEST_F(SessionPrograms, ListsTheAliasAndShowsTheRowsAsTheGridAsksForThem) {
  Run(kTitles);
  EXPECT_EQ(grid().surface.aliases, Strings{"Pubs"});
  EXPECT_EQ(grid().control.GetColumnCount(), 4);
  // Cell takes the column first and then the row, and row -1 is the column heading. Cell(1, 2)
  // below is therefore the title of title_id 3.
  EXPECT_EQ(grid().Cell(0, -1), "title_id");
  EXPECT_EQ(grid().Cell(3, -1), "price");
  EXPECT_EQ(grid().Cell(1, 0), "Bread Without Hurry");
  EXPECT_EQ(grid().Cell(1, 2), "Small Engines, Plainly");
  // Ten rows and the empty insert row.
  EXPECT_EQ(grid().session.InsertRow(), 10);
  EXPECT_EQ(grid().control.GetRowCount(), 11);
  EXPECT_EQ(grid().Cell(1, 10), "");
  EXPECT_TRUE(grid().prompts.texts().empty());
  // The wait display must be fully undone once the work is over, whatever was nested in it.
  EXPECT_EQ(grid().surface.waitDepth, 0);
}

TEST_F(SessionPrograms, SavesAnEditedCellWithPosUpdate) {
  Run(kTitles);
  // Two cells of one row are changed before the row is left. They are saved together, after a
  // single question.
  grid().EditCell(1, 1, "The Lighthouse Ledger, Revised");
  grid().EditCell(3, 1, "13.5");
  // The answer has to be ready before the Tap, because leaving the row asks the question during
  // that call.
  grid().prompts.answer(win::IDYES);
  grid().Tap(1, 4);
  EXPECT_EQ(grid().prompts.texts(), Strings{"Save changes to row?"});
  EXPECT_EQ(Rows("select title_id, title, kind, price from titles where title_id = 2"),
            Strings{"2|The Lighthouse Ledger, Revised|fiction|13.5"});
  EXPECT_EQ(Rows("select count(*) from titles"), Strings{"10"});
  // A saved row is dropped from the cache, so it has to be painted, and so fetched again, before
  // its cell can be read.
  grid().Paint();
  EXPECT_EQ(grid().Cell(1, 1), "The Lighthouse Ledger, Revised");
}

TEST_F(SessionPrograms, InsertsANewRowWithPosInsert) {
  Run(kTitles);
  // Row 10 is the insert row after rows 0 to 9. No title_id is typed; the read below expects the
  // database to have given the new row 11.
  grid().EditCell(1, 10, "Notes from the Server Room");
  grid().EditCell(2, 10, "technical");
  grid().prompts.answer(win::IDYES);
  grid().Tap(1, 0);
  EXPECT_EQ(grid().prompts.texts(), Strings{"Save new row?"});
  EXPECT_EQ(Rows("select title, kind from titles where title_id = 11"), Strings{"Notes from the Server Room|technical"});
  EXPECT_EQ(Rows("select count(*) from titles"), Strings{"11"});
  // The saved row takes index 10, so the empty insert row moves on from 10 to 11.
  EXPECT_EQ(grid().session.InsertRow(), 11);
  grid().Paint();
  EXPECT_EQ(grid().Cell(1, 10), "Notes from the Server Room");
}

TEST_F(SessionPrograms, DeletesAHighlightedRowWithPosDelete) {
  Run(kTitles);
  // Tapping the heading highlights the row, which DeleteRow requires. Row 9 is title_id 10.
  grid().TapRowHeading(9);
  ASSERT_TRUE(grid().session.IsRowHighlighted());
  grid().prompts.answer(win::IDYES);
  grid().session.DeleteRow();
  EXPECT_EQ(grid().prompts.texts(), Strings{"Delete selected row?"});
  EXPECT_EQ(Rows("select count(*) from titles where title_id = 10"), Strings{"0"});
  EXPECT_EQ(Rows("select count(*) from titles"), Strings{"9"});
  // The query ran again from the first row.
  grid().Paint();
  // The insert row is known again only when the paint has met the end of the rows: nine remain, so
  // it is index 9.
  EXPECT_EQ(grid().session.InsertRow(), 9);
}

TEST_F(SessionPrograms, ShowsFiveHundredRowsOfABigResultAndUpdatesTheLastOfThem) {
  Run("select id, name from big order by id");
  // The grid adds rows as it is moved down, up to the limit.
  for (int i = 0; i < 60 && grid().control.GetCurrentRow() != 499; ++i) grid().control.GotoRow(499);
  ASSERT_EQ(grid().control.GetCurrentRow(), 499);
  grid().Paint();
  // At the limit there is no insert row: 500 rows make a count of 500 and InsertRow is -1, where
  // ten rows gave a count of 11 and InsertRow 10.
  EXPECT_EQ(grid().control.GetRowCount(), 500);
  EXPECT_EQ(grid().session.InsertRow(), -1);
  EXPECT_EQ(grid().Cell(1, 499), "row 500");
  // Row 500 is an existing row: saving it updates it and inserts nothing.
  grid().EditCell(1, 499, "changed");
  grid().prompts.answer(win::IDYES);
  // Row 499 is the last one, so it is left upwards to bring up the question.
  grid().Tap(1, 498);
  // The limit was told once, when the last row came.
  EXPECT_EQ(grid().prompts.texts(),
            (Strings{"The result has more than 500 rows; only the first 500 are shown.", "Save changes to row?"}));
  EXPECT_EQ(Rows("select count(*) from big"), Strings{"600"});
  EXPECT_EQ(Rows("select name from big where id = 500"), Strings{"changed"});
}

// An agent and a server that pass rows on whole, however long they are.
class SessionLongReplies : public SessionPrograms {
 protected:
  // The base SetUp runs after this constructor, so the larger sizes reach the programs as they
  // start.
  SessionLongReplies() { settings_ = "[Buffers]\nMaxCommandSize=8000\nMaxResultSize=8000\n"; }
};

TEST_F(SessionLongReplies, DropsAReplyLongerThanTheBufferAndKeepsTheRepliesInStep) {
  // Row 3 carries ten long values: more than a reply line may hold.
  std::string values;
  // Runs from 'a' to 'j' and so adds ten columns, ", l.x a" up to ", l.x j", that all show the
  // same long value under different names.
  for (char c = 'a'; c < 'k'; ++c) values += std::string(", l.x ") + c;
  // hex writes two digits for each of the 120 bytes, so x is 240 characters and ten of them make
  // 2400. That stays below the 8000 set for the programs, so it is the session that drops the
  // reply. The join matches title_id 3 alone; the other rows stay short.
  Run("select t.title_id, t.title" + values +
      " from titles t left join (select 3 id, replace(hex(zeroblob(120)), '0', 'x') x) l on l.id = t.title_id "
      "order by t.title_id");
  EXPECT_EQ(grid().prompts.texts(), Strings{"The reply was too long to be read; it was dropped. (row 3)"});
  EXPECT_EQ(grid().Cell(1, 2), "<none>");
  EXPECT_EQ(grid().Cell(1, 1), "The Lighthouse Ledger");
  // The row after the dropped one has its own title, which shows that no leftover of the long
  // reply was taken for the answer to the next fetch.
  EXPECT_EQ(grid().Cell(1, 3), "Garden of Nine Winters");
  EXPECT_EQ(grid().Cell(0, 9), "10");
  EXPECT_EQ(grid().session.InsertRow(), 10);
}

TEST_F(SessionPrograms, ComesBackAfterTheServerWentAwayAndReturned) {
  Run(kTitles);
  ASSERT_EQ(suite_.Com().stop(), 0);
  EXPECT_EQ(grid().session.ExecuteQuery(), 0);
  EXPECT_THAT(grid().prompts.texts().back(), StartsWith("Submit failed on "));
  // The profile still holds the port read in SetUp, so the restarted program must listen on that
  // same port for Connect to find it.
  ASSERT_TRUE(suite_.Com().start()) << suite_.Com().output();
  grid().session.Disconnect();
  grid().session.Connect();
  ASSERT_TRUE(grid().session.IsConnected()) << grid().prompts.texts().back();
  // Connecting again replaces the list of aliases; adding to it would give "Pubs" twice.
  EXPECT_EQ(grid().surface.aliases, Strings{"Pubs"});
  EXPECT_EQ(grid().session.ExecuteQuery(), 1) << grid().prompts.texts().back();
  grid().Paint();
  EXPECT_EQ(grid().Cell(1, 0), "Bread Without Hurry");
  EXPECT_EQ(grid().session.InsertRow(), 10);
}

TEST_F(SessionPrograms, ShowsTheAgentsErrorReplies) {
  Run(kTitles);
  struct Case {
    std::string sql, alias, start;
  } cases[] = {
      {"select nothing from nowhere", "Pubs", "ODBC error > "},
      {"select 1", "Nope", "Invalid ODBC alias"},
  };
  // The alias list is overwritten by hand, which lets the session ask for an alias that the server
  // never listed. Just the start of the reply is compared, as the rest of an ODBC error is the
  // driver's wording.
  for (const Case& c : cases) {
    grid().surface.sql = c.sql;
    grid().surface.aliases = {c.alias};
    grid().surface.chosen = 0;
    EXPECT_EQ(grid().session.ExecuteQuery(), 0) << c.sql;
    EXPECT_THAT(grid().prompts.texts().back(), StartsWith(c.start)) << c.sql;
  }
  // A value the column cannot take: the reply is shown and the row shows the agent's data again.
  grid().surface.aliases = {"Pubs"};
  grid().surface.sql = kTitles;
  ASSERT_EQ(grid().session.ExecuteQuery(), 1);
  grid().Paint();
  // Text in the price column is taken by the grid and refused by the agent, so the refusal comes
  // when the row is left for row 2, not while typing.
  grid().EditCell(3, 0, "cheap");
  grid().prompts.answer(win::IDYES);
  grid().Tap(3, 2);
  EXPECT_THAT(grid().prompts.texts().back(), HasSubstr("cheap"));
  grid().Paint();
  // A refused update gives up the typed value and fetches the row again; a refused insert, by
  // contrast, keeps what was typed.
  EXPECT_EQ(grid().Cell(3, 0), "19.5");
  EXPECT_EQ(Rows("select price from titles where title_id = 1"), Strings{"19.5"});
}

// ---- Slow, stalled, lost and odd servers

TEST_F(SessionPrograms, ALateReplyFromAStalledAgentNeverAnswersTheNextQuery) {
  Run(kTitles);
  // The third limit is the wait for a reply. It is cut to 500 ms to keep the test short, while
  // connecting keeps its 5000 ms.
  grid().session.SetTimeouts({5000, 5000, 500});
  {
    // The agent is held for as long as this object lives. The block ends before the next Connect,
    // so the late answer can arrive while the new connection is in use.
    palmtest::Stalled agent(suite_.Agent());
    grid().surface.sql = "select count(*) from titles";
    EXPECT_EQ(grid().session.ExecuteQuery(), 0);
    EXPECT_THAT(grid().prompts.texts().back(), StartsWith("Submit failed on "));
    EXPECT_THAT(grid().prompts.texts().back(), ::testing::EndsWith(kNoReplyIn1s));
    // The connection is given up after a timeout: a reply still on its way would otherwise be read
    // as the answer to the next request.
    EXPECT_FALSE(grid().session.IsConnected());
  }
  // The agent answers what it was asked, late; the next query has a connection of its own.
  grid().session.Connect();
  ASSERT_TRUE(grid().session.IsConnected()) << grid().prompts.texts().back();
  grid().surface.sql = "select title from titles where title_id = 3";
  ASSERT_EQ(grid().session.ExecuteQuery(), 1) << grid().prompts.texts().back();
  grid().Paint();
  // The late answer belongs to a count(*). Had it been taken here, the heading and the value would
  // be those of that query.
  EXPECT_EQ(grid().control.GetColumnCount(), 1);
  EXPECT_EQ(grid().Cell(0, -1), "title");
  EXPECT_EQ(grid().Cell(0, 0), "Small Engines, Plainly");
  EXPECT_EQ(grid().session.InsertRow(), 1);
  // Zero shows that the late reply never reached the new connection, rather than being received
  // and thrown away there.
  EXPECT_EQ(grid().session.LineClient().DroppedReplies(), 0);
}

TEST_F(SessionPrograms, AStalledServerIsWaitedForOnceAndToldOnce) {
  Run("select id, name from big order by id");
  grid().session.SetTimeouts({5000, 5000, 500});
  {
    palmtest::Stalled com(suite_.Com());
    // Moves to rows that have not been fetched yet, so the paint below has to ask the server for
    // them.
    grid().control.MoveRow(pw::grid::kPageForward);
    const int before = grid().session.RequestsSent();
    const Strings painted = grid().Paint();
    // A page needs several rows, yet one request is sent: after the first wait fails the session
    // is closed and the other rows are not tried.
    EXPECT_EQ(grid().session.RequestsSent() - before, 1);
    ASSERT_EQ(grid().prompts.texts().size(), 1u);
    EXPECT_THAT(grid().prompts.texts()[0], StartsWith("Fetching row "));
    EXPECT_THAT(grid().prompts.texts()[0], ::testing::EndsWith(kNoReplyIn1s));
    EXPECT_FALSE(grid().session.IsConnected());
    // The names in this table read "row 1", "row 2" and so on, so no painted text may contain "row
    // " when nothing could be fetched.
    EXPECT_THAT(painted, ::testing::Not(::testing::Contains(::testing::HasSubstr("row "))));
  }
  grid().session.Connect();
  ASSERT_TRUE(grid().session.IsConnected()) << grid().prompts.texts().back();
  ASSERT_EQ(grid().session.ExecuteQuery(), 1);
  grid().Paint();
  EXPECT_EQ(grid().Cell(1, 0), "row 1");
}

TEST_F(SessionPrograms, ALostAgentIsToldOnceAndConnectThenConnectsAgain) {
  Run("select id, name from big order by id");
  grid().session.SetTimeouts({5000, 5000, 2000});
  ASSERT_EQ(suite_.Agent().stop(), 0);
  // Taken before the loop, so the count covers all three pages and not just the first.
  const int before = grid().session.RequestsSent();
  for (int i = 0; i < 3; ++i) {
    grid().control.MoveRow(pw::grid::kPageForward);
    grid().Paint();
  }
  // However the server learnt of it, one request found out and one notice says so.
  EXPECT_EQ(grid().session.RequestsSent() - before, 1);
  ASSERT_EQ(grid().prompts.texts().size(), 1u);
  EXPECT_THAT(grid().prompts.texts()[0],
              ::testing::AnyOf(StartsWith("Requested agent is not open\n\nThe connection was closed."),
                               StartsWith("Error sending command to agent\n\nThe connection was closed."),
                               StartsWith("Fetching row ")));
  EXPECT_THAT(grid().prompts.texts()[0], ::testing::EndsWith("Choose Connect to connect again."));
  EXPECT_FALSE(grid().session.IsConnected());
  // The agent has to run again before Connect, because connecting includes opening the agent.
  ASSERT_TRUE(suite_.Agent().start()) << suite_.Agent().output();
  grid().session.Connect();
  EXPECT_TRUE(grid().session.IsConnected()) << grid().prompts.texts().back();
  EXPECT_EQ(grid().prompts.texts().size(), 1u);  // no "Already connected to server."
  ASSERT_EQ(grid().session.ExecuteQuery(), 1);
  grid().Paint();
  EXPECT_EQ(grid().Cell(1, 0), "row 1");
}

TEST_F(SessionPrograms, AValueWithTheDelimiterIsRefusedAndARowHoldingItIsShownWhole) {
  Run(kTitles);
  grid().EditCell(1, 1, "Ledger|Pipe");
  // 0 means that the value was refused and the edit stays open. The message is put off until
  // RunLater and is not shown from inside EndEdit.
  EXPECT_EQ(grid().control.EndEdit(), 0);
  grid().surface.RunLater();
  EXPECT_EQ(grid().prompts.texts(),
            Strings{"A value cannot hold the character |: it separates the values of a row as they come from the server."});
  // The refused value must be dropped first; while it stands in the edit, the row can't be left.
  grid().control.CancelEdit();
  grid().Tap(1, 4);
  EXPECT_EQ(Rows("select title from titles where title_id = 2"), Strings{"The Lighthouse Ledger"});

  // A value that holds it already, and one the statement makes.
  palmtest::SuitePrograms::Sql("update titles set title = 'Ledger|Pipe' where title_id = 2");
  ASSERT_EQ(grid().session.ExecuteQuery(), 1);
  grid().Paint();
  // The reply splits into five parts for four columns, so no part can be given to a column with
  // certainty. The first column shows the whole line and the others stay empty.
  EXPECT_EQ(grid().Cell(0, 1), "2|Ledger|Pipe|fiction|12.99");
  EXPECT_EQ(grid().Cell(1, 1), "");
  EXPECT_EQ(grid().Cell(2, 1), "");
  EXPECT_EQ(grid().Cell(3, 1), "");
  EXPECT_EQ(grid().Cell(1, 2), "Small Engines, Plainly");
  EXPECT_EQ(grid().Cell(2, 2), "technical");
  grid().surface.sql = "select title_id, 'a|b|c' as piped, title from titles order by title_id";
  ASSERT_EQ(grid().session.ExecuteQuery(), 1);
  grid().Paint();
  EXPECT_EQ(grid().Cell(0, 0), "1|a|b|c|Bread Without Hurry");
  EXPECT_EQ(grid().Cell(2, 0), "");
  // The constant 'a|b|c' is in every row of this result, the tenth included.
  EXPECT_TRUE(grid().session.IsRowUnreadable(9));
  const Strings texts = grid().prompts.texts();
  // One notice for each of the two queries: the first had one such row, the second has them
  // throughout, and it is still told once.
  EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const std::string& t) { return t.find("holds a value") != t.npos; }), 2);
}

TEST_F(SessionPrograms, AnEditThrownAwayNeverComesBackWhenItsRowCannotBeFetched) {
  Run(kTitles);
  grid().EditCell(1, 1, "thrown away");
  grid().prompts.answer(win::IDNO);
  grid().Tap(1, 4);
  ASSERT_EQ(grid().prompts.texts(), Strings{"Save changes to row?"});
  ASSERT_EQ(grid().session.ExecuteQuery(), 1);
  // The agent stops after the query has been opened and before any row is painted, so the fetch of
  // row 1 must fail with nothing cached to show instead.
  ASSERT_EQ(suite_.Agent().stop(), 0);
  const Strings painted = grid().Paint();
  EXPECT_THAT(painted, ::testing::Not(::testing::Contains("thrown away")));
  pw::CCellGridCell cell;
  // Asks the control itself, since a value left in it could come up in a later paint even if this
  // one did not show it.
  grid().control.GetCell(1, 1, &cell);
  EXPECT_EQ(cell.text, "");
  EXPECT_EQ(Rows("select title from titles where title_id = 2"), Strings{"The Lighthouse Ledger"});
}

TEST_F(SessionPrograms, SaysWhenAResultHasNoRows) {
  // No title has the id 0. The insert row is then row 0, and it is the one row the grid counts.
  Run("select title from titles where title_id = 0");
  EXPECT_EQ(grid().prompts.texts(), Strings{"The query returned no rows."});
  EXPECT_EQ(grid().session.InsertRow(), 0);
  EXPECT_EQ(grid().control.GetRowCount(), 1);
}

}  // namespace
