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
using Strings = std::vector<std::string>;
using ::testing::HasSubstr;
using ::testing::StartsWith;
namespace win = plat::gui::win;

const char* const kTitles = "select title_id, title, kind, price from titles order by title_id";

class SessionPrograms : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    PWTEST_REQUIRE(suite_.Available(&why), why);
    ASSERT_TRUE(suite_.Start(settings_, &why)) << why;
    profile_ = std::make_unique<palmtest::ServerProfile>(suite_.ComPort());
    grid_ = std::make_unique<SessionGrid>();
  }
  void TearDown() override { grid_.reset(); }

  static Strings Rows(const std::string& sql) { return palmtest::SuitePrograms::Rows(sql); }

  // Connects and runs the statement; the rows come as the grid paints.
  void Run(const std::string& sql) {
    grid().session.Connect();
    ASSERT_TRUE(grid().session.IsConnected()) << ::testing::PrintToString(grid().prompts.texts());
    grid().surface.sql = sql;
    ASSERT_EQ(grid().session.ExecuteQuery(), 1) << ::testing::PrintToString(grid().prompts.texts());
    grid().Paint();
  }
  SessionGrid& grid() { return *grid_; }

  std::string settings_;
  palmtest::SuitePrograms suite_;
  std::unique_ptr<palmtest::ServerProfile> profile_;
  std::unique_ptr<SessionGrid> grid_;
};

TEST_F(SessionPrograms, ListsTheAliasAndShowsTheRowsAsTheGridAsksForThem) {
  Run(kTitles);
  EXPECT_EQ(grid().surface.aliases, Strings{"Pubs"});
  EXPECT_EQ(grid().control.GetColumnCount(), 4);
  EXPECT_EQ(grid().Cell(0, -1), "title_id");
  EXPECT_EQ(grid().Cell(3, -1), "price");
  EXPECT_EQ(grid().Cell(1, 0), "Bread Without Hurry");
  EXPECT_EQ(grid().Cell(1, 2), "Small Engines, Plainly");
  // Ten rows and the empty insert row.
  EXPECT_EQ(grid().session.InsertRow(), 10);
  EXPECT_EQ(grid().control.GetRowCount(), 11);
  EXPECT_EQ(grid().Cell(1, 10), "");
  EXPECT_TRUE(grid().prompts.texts().empty());
  EXPECT_EQ(grid().surface.waitDepth, 0);
}

TEST_F(SessionPrograms, SavesAnEditedCellWithPosUpdate) {
  Run(kTitles);
  grid().EditCell(1, 1, "The Lighthouse Ledger, Revised");
  grid().EditCell(3, 1, "13.5");
  grid().prompts.answer(win::IDYES);
  grid().Tap(1, 4);
  EXPECT_EQ(grid().prompts.texts(), Strings{"Save changes to row?"});
  EXPECT_EQ(Rows("select title_id, title, kind, price from titles where title_id = 2"),
            Strings{"2|The Lighthouse Ledger, Revised|fiction|13.5"});
  EXPECT_EQ(Rows("select count(*) from titles"), Strings{"10"});
  grid().Paint();
  EXPECT_EQ(grid().Cell(1, 1), "The Lighthouse Ledger, Revised");
}

TEST_F(SessionPrograms, InsertsANewRowWithPosInsert) {
  Run(kTitles);
  grid().EditCell(1, 10, "Notes from the Server Room");
  grid().EditCell(2, 10, "technical");
  grid().prompts.answer(win::IDYES);
  grid().Tap(1, 0);
  EXPECT_EQ(grid().prompts.texts(), Strings{"Save new row?"});
  EXPECT_EQ(Rows("select title, kind from titles where title_id = 11"), Strings{"Notes from the Server Room|technical"});
  EXPECT_EQ(Rows("select count(*) from titles"), Strings{"11"});
  EXPECT_EQ(grid().session.InsertRow(), 11);
  grid().Paint();
  EXPECT_EQ(grid().Cell(1, 10), "Notes from the Server Room");
}

TEST_F(SessionPrograms, DeletesAHighlightedRowWithPosDelete) {
  Run(kTitles);
  grid().TapRowHeading(9);
  ASSERT_TRUE(grid().session.IsRowHighlighted());
  grid().prompts.answer(win::IDYES);
  grid().session.DeleteRow();
  EXPECT_EQ(grid().prompts.texts(), Strings{"Delete selected row?"});
  EXPECT_EQ(Rows("select count(*) from titles where title_id = 10"), Strings{"0"});
  EXPECT_EQ(Rows("select count(*) from titles"), Strings{"9"});
  // The query ran again from the first row.
  grid().Paint();
  EXPECT_EQ(grid().session.InsertRow(), 9);
}

TEST_F(SessionPrograms, ShowsFiveHundredRowsOfABigResultAndUpdatesTheLastOfThem) {
  Run("select id, name from big order by id");
  // The grid adds rows as it is moved down, up to the limit.
  for (int i = 0; i < 60 && grid().control.GetCurrentRow() != 499; ++i) grid().control.GotoRow(499);
  ASSERT_EQ(grid().control.GetCurrentRow(), 499);
  grid().Paint();
  EXPECT_EQ(grid().control.GetRowCount(), 500);
  EXPECT_EQ(grid().session.InsertRow(), -1);
  EXPECT_EQ(grid().Cell(1, 499), "row 500");
  // Row 500 is an existing row: saving it updates it and inserts nothing.
  grid().EditCell(1, 499, "changed");
  grid().prompts.answer(win::IDYES);
  grid().Tap(1, 498);
  EXPECT_EQ(grid().prompts.texts(), Strings{"Save changes to row?"});
  EXPECT_EQ(Rows("select count(*) from big"), Strings{"600"});
  EXPECT_EQ(Rows("select name from big where id = 500"), Strings{"changed"});
}

// An agent and a server that pass rows on whole, however long they are.
class SessionLongReplies : public SessionPrograms {
 protected:
  SessionLongReplies() { settings_ = "[Buffers]\nMaxCommandSize=8000\nMaxResultSize=8000\n"; }
};

TEST_F(SessionLongReplies, DropsAReplyLongerThanTheBufferAndKeepsTheRepliesInStep) {
  // Row 3 carries ten long values: more than a reply line may hold.
  std::string values;
  for (char c = 'a'; c < 'k'; ++c) values += std::string(", l.x ") + c;
  Run("select t.title_id, t.title" + values +
      " from titles t left join (select 3 id, replace(hex(zeroblob(120)), '0', 'x') x) l on l.id = t.title_id "
      "order by t.title_id");
  EXPECT_EQ(grid().prompts.texts(), Strings{"The reply was too long to be read; it was dropped. (row 3)"});
  EXPECT_EQ(grid().Cell(1, 2), "<none>");
  EXPECT_EQ(grid().Cell(1, 1), "The Lighthouse Ledger");
  EXPECT_EQ(grid().Cell(1, 3), "Garden of Nine Winters");
  EXPECT_EQ(grid().Cell(0, 9), "10");
  EXPECT_EQ(grid().session.InsertRow(), 10);
}

TEST_F(SessionPrograms, ComesBackAfterTheServerWentAwayAndReturned) {
  Run(kTitles);
  ASSERT_EQ(suite_.Com().stop(), 0);
  EXPECT_EQ(grid().session.ExecuteQuery(), 0);
  EXPECT_THAT(grid().prompts.texts().back(), StartsWith("Submit failed on "));
  ASSERT_TRUE(suite_.Com().start()) << suite_.Com().output();
  grid().session.Disconnect();
  grid().session.Connect();
  ASSERT_TRUE(grid().session.IsConnected()) << grid().prompts.texts().back();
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
  grid().EditCell(3, 0, "cheap");
  grid().prompts.answer(win::IDYES);
  grid().Tap(3, 2);
  EXPECT_THAT(grid().prompts.texts().back(), HasSubstr("cheap"));
  grid().Paint();
  EXPECT_EQ(grid().Cell(3, 0), "19.5");
  EXPECT_EQ(Rows("select price from titles where title_id = 1"), Strings{"19.5"});
}

}  // namespace
