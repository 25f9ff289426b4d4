// The query session against a scripted server: the exact requests it sends, what it refuses to
// send, and how it treats the replies the real agent seldom gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "ScriptedAgent.h"
#include "SessionHarness.h"
#include "plat/gui/win.h"

namespace {

using palmtest::ScriptServer;
using palmtest::ScriptedAgent;
using palmtest::SendAll;
using palmtest::SessionGrid;
using Strings = std::vector<std::string>;
namespace win = plat::gui::win;

class SessionScript : public ::testing::Test {
 protected:
  void Connect() {
    grid.session.Connect();
    ASSERT_TRUE(grid.session.IsConnected()) << ::testing::PrintToString(grid.prompts.texts());
    mark = agent.server.requests().size();
  }
  // Connects and runs a query on the agent's table; the rows come as the grid paints.
  void Query() {
    Connect();
    grid.surface.sql = "select * from t";
    ASSERT_EQ(grid.session.ExecuteQuery(), 1);
    grid.Paint();
  }
  std::size_t Mark() { return mark = agent.server.requests().size(); }
  Strings Sent() const { return agent.Since(mark); }

  ScriptedAgent agent;
  palmtest::ServerProfile profile{agent.server.port()};
  SessionGrid grid;
  std::size_t mark = 0;
};

TEST_F(SessionScript, ConnectsOpensTheAgentAndListsTheAliases) {
  Connect();
  EXPECT_EQ(agent.server.requests(), (Strings{"01.OpenAgent ODBC", "01.Odbc.SetDelimiter |", "01.Odbc.FetchAliases |"}));
  EXPECT_EQ(grid.surface.aliases, (Strings{"Pubs", "Other"}));
  EXPECT_EQ(grid.surface.AliasText(), "Pubs");
  EXPECT_EQ(grid.surface.waitDepth, 0);
  grid.session.Connect();
  EXPECT_EQ(grid.prompts.texts(), Strings{"Already connected to server."});
  EXPECT_EQ(agent.server.connections(), 1);
}

TEST_F(SessionScript, ExecutesOpeningTheAliasOnceAndClosingWhatWentBefore) {
  Connect();
  grid.surface.sql = "select id,\r\n\tname from t";
  EXPECT_EQ(grid.session.ExecuteQuery(), 1);
  EXPECT_EQ(Sent(), (Strings{"01.Odbc.OpenDatabase Pubs", "01.Odbc.Pubs.OpenQuery Query1 select id,   name from t",
                             "01.Odbc.Pubs.Query1.FetchColumns"}));
  EXPECT_EQ(grid.control.GetColumnCount(), 3);
  Mark();
  EXPECT_EQ(grid.session.ExecuteQuery(), 1);
  EXPECT_EQ(Sent()[0], "01.Odbc.Pubs.CloseQuery Query1");
  EXPECT_EQ(Sent()[1].rfind("01.Odbc.Pubs.OpenQuery", 0), 0u);
  Mark();
  grid.surface.chosen = 1;
  EXPECT_EQ(grid.session.ExecuteQuery(), 1);
  EXPECT_EQ(Sent()[0], "01.Odbc.CloseDatabase Pubs");
  EXPECT_EQ(Sent()[1], "01.Odbc.OpenDatabase Other");
  EXPECT_EQ(grid.session.OpenDatabaseName(), "Other");
  EXPECT_TRUE(grid.prompts.texts().empty());
}

TEST_F(SessionScript, RefusesStatementsAndStateItCannotSendWithoutSendingAnything) {
  struct Case {
    bool connected;
    std::string sql;
    std::string message;
  } cases[] = {
      {false, "select 1", "Not connected to server."},
      {true, "", "Sql statement is empty."},
      {true, "select 'two\nlines' from t", "The statement holds a line break or another control character inside quotes; it cannot be sent."},
      {true, "select \"col\tname\" from t", "The statement holds a line break or another control character inside quotes; it cannot be sent."},
      {true, "select * from t where n = 'caf\xC3\xA9'", "The statement holds a character outside ASCII inside quotes; it cannot be sent."},
      {true, "select '" + std::string(1000, 'x') + "'",
       "The request would be longer than 1023 characters; it was not sent. Make the statement or the values shorter."},
  };
  for (const Case& c : cases) {
    if (c.connected && !grid.session.IsConnected()) Connect();
    grid.surface.sql = c.sql;
    Mark();
    const std::size_t boxes = grid.prompts.texts().size();
    EXPECT_EQ(grid.session.ExecuteQuery(), 0) << c.sql;
    EXPECT_TRUE(Sent().empty()) << c.sql;
    ASSERT_EQ(grid.prompts.texts().size(), boxes + 1) << c.sql;
    EXPECT_EQ(grid.prompts.texts().back(), c.message);
  }
  // Outside quotes, characters that cannot travel become blanks; a doubled quote stays inside, and
  // a quote in a comment opens nothing.
  struct Joined {
    std::string sql, line;
  } joined[] = {
      {"select 'it''s', n\xC3\xA9 from t", "select 'it''s', n   from t"},
      {"select 1 /* don't\r\n stop */\tfrom t", "select 1 /* don't   stop */ from t"},
      {"select \"a\"\"b\"\nfrom t", "select \"a\"\"b\" from t"},
  };
  for (const Joined& c : joined) {
    grid.surface.sql = c.sql;
    Mark();
    EXPECT_EQ(grid.session.ExecuteQuery(), 1) << c.sql;
    EXPECT_THAT(Sent(), ::testing::Contains("01.Odbc.Pubs.OpenQuery Query1 " + c.line)) << c.sql;
  }
}

TEST_F(SessionScript, PaintingFetchesRowsUpToTheEmptyInsertRow) {
  Connect();
  grid.surface.sql = "select * from t";
  ASSERT_EQ(grid.session.ExecuteQuery(), 1);
  Mark();
  Strings painted = grid.Paint();
  // Two columns fit the width; the row headings number the rows and the insert row.
  EXPECT_THAT(painted, ::testing::IsSupersetOf({"id", "name", "1", "name 1", "3", "name 3", "4"}));
  EXPECT_EQ(grid.control.GetRowCount(), 4);
  EXPECT_EQ(grid.session.InsertRow(), 3);
  EXPECT_EQ(grid.session.RowLimit(), 4);
  EXPECT_EQ(grid.Cell(1, 3), "");
  // Cached rows are not asked for again.
  Strings first = Sent();
  EXPECT_EQ(std::count(first.begin(), first.end(), "01.Odbc.Pubs.Query1.FetchAbsolute 2"), 1);
  Mark();
  grid.Paint();
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SessionScript, AFetchErrorWithAReasonIsToldOnceAndEndsNoRows) {
  agent.rows = 30;
  agent.special["01.Odbc.Pubs.Query1.FetchAbsolute 2"] = "150 Fetch error > disk I/O error";
  Query();
  grid.Paint();
  EXPECT_EQ(grid.prompts.texts(), Strings{"Fetch error > disk I/O error"});
  EXPECT_EQ(grid.session.InsertRow(), -1);
  EXPECT_EQ(grid.session.RowLimit(), 500);
  EXPECT_EQ(grid.Cell(1, 1), "<none>");
  EXPECT_EQ(grid.Cell(1, 2), "name 3");
  // Running the query again asks for the row again.
  agent.special.clear();
  ASSERT_EQ(grid.session.ExecuteQuery(), 1);
  grid.Paint();
  EXPECT_EQ(grid.Cell(1, 1), "name 2");
}

TEST_F(SessionScript, SavesAnEditedRowWithItsChangedColumnsAndCommasEscaped) {
  Query();
  grid.EditCell(1, 0, "a,b");
  grid.prompts.answer(win::IDYES);
  Mark();
  grid.Tap(1, 2);
  EXPECT_EQ(grid.prompts.texts(), Strings{"Save changes to row?"});
  EXPECT_EQ(grid.prompts.boxes().at(0).title, "Save");
  EXPECT_EQ(Sent(), (Strings{"01.Odbc.Pubs.Query1.FetchAbsolute 1", "01.Odbc.Pubs.Query1.PosUpdate 2='a\\,b'"}));
  EXPECT_FALSE(grid.session.IsEditing());
  EXPECT_EQ(grid.Cell(1, 0), "<none>");  // fetched again when drawn
  grid.Paint();
  EXPECT_EQ(grid.Cell(1, 0), "name 1");

  // No drops the edit: nothing is sent and the row shows the agent's values again.
  grid.EditCell(2, 1, "changed");
  grid.prompts.answer(win::IDNO);
  Mark();
  grid.Tap(2, 0);
  EXPECT_TRUE(Sent().empty());
  grid.Paint();
  EXPECT_EQ(grid.Cell(2, 1), "note 2");
}

TEST_F(SessionScript, ANewRowIsInsertedOnceAndAFreshInsertRowFollows) {
  Query();
  ASSERT_EQ(grid.session.InsertRow(), 3);
  grid.EditCell(1, 3, "new");
  grid.EditCell(2, 3, "row");
  grid.prompts.answer(win::IDYES);
  Mark();
  grid.Tap(1, 0);
  EXPECT_EQ(grid.prompts.texts(), Strings{"Save new row?"});
  EXPECT_EQ(Sent(), Strings{"01.Odbc.Pubs.Query1.PosInsert 2='new',3='row'"});
  EXPECT_EQ(grid.session.InsertRow(), 4);
  EXPECT_EQ(grid.control.GetRowCount(), 5);
  // The row just inserted is an existing row now: editing it updates.
  agent.rows = 4;
  grid.EditCell(1, 3, "renamed");
  grid.prompts.answer(win::IDYES);
  Mark();
  grid.Tap(1, 0);
  EXPECT_EQ(Sent(), (Strings{"01.Odbc.Pubs.Query1.FetchAbsolute 4", "01.Odbc.Pubs.Query1.PosUpdate 2='renamed'"}));
}

TEST_F(SessionScript, RefusesAValueThatWouldBreakTheRequestLine) {
  Query();
  struct Case {
    std::string value, message;
  } cases[] = {
      {"two\nlines", "A value cannot hold a line break."},
      {"cr\rhere", "A value cannot hold a line break."},
      {std::string(1024, 'v'), "A value can be at most 1023 characters long."},
  };
  for (const Case& c : cases) {
    grid.EditCell(1, 1, c.value);
    EXPECT_EQ(grid.control.EndEdit(), 0);  // refused: the edit stays open
    grid.surface.RunLater();
    EXPECT_EQ(grid.prompts.texts().back(), c.message);
    EXPECT_NE(grid.Cell(1, 1), c.value);
    grid.control.CancelEdit();
  }
  // Nothing was kept to save when the row is left.
  Mark();
  grid.Tap(1, 0);
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SessionScript, EditCommandsActOnTheOpenEditAndBeginOneOnlyWhenNoneIsOpen) {
  Query();
  EXPECT_EQ(grid.session.EditCopy(), 0);  // no row is being edited
  grid.EditCell(1, 1, "typed");
  const int made = grid.view.editorsCreated;
  EXPECT_EQ(grid.session.EditCut(), 1);
  EXPECT_EQ(grid.session.EditPaste(), 1);
  EXPECT_EQ(grid.view.editorsCreated, made);
  EXPECT_EQ(grid.view.box->text, u"typed");
  grid.control.GetEdit().FocusOut();  // the edit ends; the row is still being edited
  ASSERT_FALSE(grid.view.editorOpen);
  EXPECT_EQ(grid.session.EditUndo(), 1);
  EXPECT_EQ(grid.view.editorsCreated, made + 1);
  using C = pw::QuerySurface::EditCommand;
  EXPECT_EQ(grid.surface.editCommands, (std::vector<C>{C::kCut, C::kPaste, C::kUndo}));
}

TEST_F(SessionScript, RunningTheQueryAgainDropsAnEditWithoutAsking) {
  Query();
  grid.EditCell(1, 1, "half typed");
  ASSERT_TRUE(grid.view.editorOpen);
  EXPECT_EQ(grid.session.ExecuteQuery(), 1);
  EXPECT_FALSE(grid.view.editorOpen);
  EXPECT_FALSE(grid.session.IsEditing());
  grid.Paint();
  Mark();
  grid.Tap(1, 2);
  EXPECT_TRUE(grid.prompts.texts().empty());
  EXPECT_EQ(grid.Cell(1, 1), "name 2");
  EXPECT_THAT(Sent(), ::testing::Not(::testing::Contains(::testing::HasSubstr("PosUpdate"))));
}

TEST_F(SessionScript, DeletesOnlyAHighlightedRowThatExists) {
  Query();
  Mark();
  grid.session.DeleteRow();
  EXPECT_EQ(grid.prompts.texts().back(),
            "Click a row number to highlight a row, and then execute the delete command again.");
  grid.TapRowHeading(3);  // the insert row
  EXPECT_FALSE(grid.session.IsRowHighlighted());
  grid.TapRowHeading(1);
  EXPECT_TRUE(grid.session.IsRowHighlighted());
  EXPECT_TRUE(grid.control.GetRowHighlight());
  grid.prompts.answer(win::IDNO);
  grid.session.DeleteRow();
  EXPECT_TRUE(Sent().empty());
  grid.prompts.answer(win::IDYES);
  grid.session.DeleteRow();
  EXPECT_EQ(grid.prompts.boxes().back().title, "Delete");
  const Strings sent = Sent();
  ASSERT_GE(sent.size(), 3u);
  EXPECT_EQ(sent[0], "01.Odbc.Pubs.Query1.FetchAbsolute 2");
  EXPECT_EQ(sent[1], "01.Odbc.Pubs.Query1.PosDelete");
  EXPECT_EQ(sent[2], "01.Odbc.Pubs.CloseQuery Query1");  // the query runs again
  EXPECT_FALSE(grid.session.IsRowHighlighted());
}

TEST_F(SessionScript, ReportsTheAgentsReplyOrTheStepsFailure) {
  agent.special["01.Odbc.OpenDatabase Pubs"] = "160 Invalid ODBC alias";
  Connect();
  grid.surface.sql = "select 1";
  EXPECT_EQ(grid.session.ExecuteQuery(), 0);
  EXPECT_EQ(grid.prompts.texts().back(), "Invalid ODBC alias");
  EXPECT_FALSE(grid.session.IsDatabaseOpen());
  agent.special.clear();
  agent.server.dropConnection();
  EXPECT_EQ(grid.session.ExecuteQuery(), 0);
  EXPECT_EQ(grid.prompts.texts().back(), "Submit failed on OpenDatabase.\nAre you connected?");
}

TEST(SessionSettings, DefaultToTheLoopbackServerAndRefuseWhatCannotBeReached) {
  pwtest::TempDir dir("palmsift-registry");
  ::setenv("PW_REGISTRY_USER", (dir / "user.reg").string().c_str(), 1);
  pw::palmsift::ServerSettings s = pw::palmsift::LoadServerSettings();
  EXPECT_EQ(s.address, "127.0.0.1");
  EXPECT_EQ(s.port, "25250");
  ScriptServer server([](const std::string&, int) {});
  const std::string port = std::to_string(server.port());
  struct Case {
    std::string address, port, message;
  } cases[] = {
      {"localhost", port, "Connection attempt failed"},  // no names are looked up
      {"127.0.0.1", "0", "Connection attempt failed"},
      {"127.0.0.1", "port", "Connection attempt failed"},
      {"127.0.0.1", "99999", "Connection attempt failed"},
      {std::string(32, '1'), port, "The server address is longer than 31 characters."},
  };
  for (const Case& c : cases) {
    SessionGrid grid;
    pw::palmsift::SaveServerSettings({c.address, c.port});
    grid.session.Connect();
    EXPECT_EQ(grid.prompts.texts(), Strings{c.message}) << c.address << ":" << c.port;
    EXPECT_FALSE(grid.session.IsConnected());
  }
  EXPECT_EQ(server.connections(), 0);
  ::unsetenv("PW_REGISTRY_USER");
}

}  // namespace
