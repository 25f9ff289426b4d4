// The query session against a scripted server: the exact requests it sends, what it refuses to
// send, and how it treats the replies the real agent seldom gives.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <poll.h>

#include <map>

#include "ScriptedAgent.h"
#include "SessionHarness.h"
#include "plat/gui/win.h"

namespace {

using palmtest::ScriptServer;
using palmtest::ScriptedAgent;
using palmtest::SendAll;
using palmtest::SessionGrid;
using palmtest::kNoReplyIn1s;
using Strings = std::vector<std::string>;
namespace win = plat::gui::win;

// The members are built in this order because the profile needs the agent's port. They go in
// reverse, so the session ends before the server it talks to.
class SessionScript : public ::testing::Test {
 protected:
  void Connect() {
    grid.session.Connect();
    ASSERT_TRUE(grid.session.IsConnected()) << ::testing::PrintToString(grid.prompts.texts());
    // Sets the mark after the opening requests, so that Sent lists what the test itself caused.
    mark = agent.server.requests().size();
  }
  // Connects and runs a query on the agent's table; the rows come as the grid paints.
  void Query() {
    Connect();
    grid.surface.sql = "select * from t";
    // The mark still stands where Connect put it: unless a test calls Mark after Query, Sent
    // includes the requests that opened the query and fetched its rows.
    ASSERT_EQ(grid.session.ExecuteQuery(), 1);
    grid.Paint();
  }
  std::size_t Mark() { return mark = agent.server.requests().size(); }
  // The requests since the mark, without the running number that starts each line on the wire:
  // "04.Odbc.OpenDatabase Pubs" would be listed as "Odbc.OpenDatabase Pubs".
  Strings Sent() const { return agent.Since(mark); }

  ScriptedAgent agent;
  palmtest::ServerProfile profile{agent.server.port()};
  SessionGrid grid;
  std::size_t mark = 0;
};

TEST_F(SessionScript, ConnectsOpensTheAgentAndListsTheAliases) {
  Connect();
  // Compared with their numbers, as requests gives the lines just as they came.
  EXPECT_EQ(agent.server.requests(), (Strings{"01.OpenAgent ODBC", "02.Odbc.SetDelimiter |", "03.Odbc.FetchAliases |"}));
  EXPECT_EQ(grid.surface.aliases, (Strings{"Pubs", "Other"}));
  EXPECT_EQ(grid.surface.AliasText(), "Pubs");
  EXPECT_EQ(grid.surface.waitDepth, 0);
  // A second Connect on a live connection tells the user and leaves it alone; the server still
  // counts one connection.
  grid.session.Connect();
  EXPECT_EQ(grid.prompts.texts(), Strings{"Already connected to server."});
  EXPECT_EQ(agent.server.connections(), 1);
}

TEST_F(SessionScript, ExecutesOpeningTheAliasOnceAndClosingWhatWentBefore) {
  Connect();
  // The carriage return, the line feed and the tab each become one blank, which gives the three
  // blanks in the request below.
  grid.surface.sql = "select id,\r\n\tname from t";
  EXPECT_EQ(grid.session.ExecuteQuery(), 1);
  EXPECT_EQ(Sent(), (Strings{"Odbc.OpenDatabase Pubs", "Odbc.Pubs.OpenQuery Query1 select id,   name from t",
                             "Odbc.Pubs.Query1.FetchColumns"}));
  // The scripted agent answers with its own table whatever the statement selects, so there are
  // three columns: id, name and note.
  EXPECT_EQ(grid.control.GetColumnCount(), 3);
  Mark();
  EXPECT_EQ(grid.session.ExecuteQuery(), 1);
  // The query name Query1 is used again, so the old query is closed before the new one opens. The
  // database stays open, as the alias is the same.
  EXPECT_EQ(Sent()[0], "Odbc.Pubs.CloseQuery Query1");
  EXPECT_EQ(Sent()[1].rfind("Odbc.Pubs.OpenQuery", 0), 0u);
  Mark();
  // Another alias closes the whole database; the first request is CloseDatabase, with no
  // CloseQuery before it.
  grid.surface.chosen = 1;
  EXPECT_EQ(grid.session.ExecuteQuery(), 1);
  EXPECT_EQ(Sent()[0], "Odbc.CloseDatabase Pubs");
  EXPECT_EQ(Sent()[1], "Odbc.OpenDatabase Other");
  EXPECT_EQ(grid.session.OpenDatabaseName(), "Other");
  EXPECT_TRUE(grid.prompts.texts().empty());
}

TEST_F(SessionScript, RefusesStatementsAndStateItCannotSendWithoutSendingAnything) {
  // The last case has 7 characters for "select ", two quotes and 1000 x, which makes 1009. The
  // request's start is 30 characters and the CR one more, and 1023 - 31 = 992.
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
      // The request's start ("01.Odbc.Pubs.OpenQuery Query1 " and its CR) leaves 992 for the statement.
      {true, "select '" + std::string(1000, 'x') + "'",
       "The statement is 1009 characters long and can be at most 992: a request holds at most 1023 characters, its "
       "own start included. It was not sent."},
  };
  // The case without a connection has to come first, because the session stays connected once a
  // later case has connected it.
  for (const Case& c : cases) {
    if (c.connected && !grid.session.IsConnected()) Connect();
    grid.surface.sql = c.sql;
    // Marked after the possible Connect, whose own requests would otherwise count as sent.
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
    // Looks for the line anywhere in the list, because the first round also opens the database and
    // later rounds close the previous query first.
    EXPECT_THAT(Sent(), ::testing::Contains("Odbc.Pubs.OpenQuery Query1 " + c.line)) << c.sql;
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
  // Three rows of the agent and the insert row make four.
  EXPECT_EQ(grid.control.GetRowCount(), 4);
  EXPECT_EQ(grid.session.InsertRow(), 3);
  // Until the end of the rows is seen the limit is 500; once it is, the limit falls to the rows
  // there are and the insert row.
  EXPECT_EQ(grid.session.RowLimit(), 4);
  EXPECT_EQ(grid.Cell(1, 3), "");
  // Cached rows are not asked for again.
  Strings first = Sent();
  // Several cells of row 2 are painted, but the row is asked for once.
  EXPECT_EQ(std::count(first.begin(), first.end(), "Odbc.Pubs.Query1.FetchAbsolute 2"), 1);
  Mark();
  grid.Paint();
  EXPECT_TRUE(Sent().empty());
}

TEST_F(SessionScript, AFetchErrorWithAReasonIsToldOnceAndEndsNoRows) {
  agent.rows = 30;
  // special maps one exact request to the reply it gets. The reply starts with a code and a blank;
  // the notice shows just the text after them.
  agent.special["Odbc.Pubs.Query1.FetchAbsolute 2"] = "150 Fetch error > disk I/O error";
  Query();
  grid.Paint();
  EXPECT_EQ(grid.prompts.texts(), Strings{"Fetching row 2 failed: Fetch error > disk I/O error"});
  // An error must not be taken for the end of the rows. If it were, row 2 would become the insert
  // row and the rows after it would be lost to the user.
  EXPECT_EQ(grid.session.InsertRow(), -1);
  EXPECT_EQ(grid.session.RowLimit(), 500);
  EXPECT_EQ(grid.Cell(1, 1), "<none>");
  EXPECT_EQ(grid.Cell(1, 2), "name 3");
  // Running the query again asks for the row again.
  agent.special.clear();
  // Running the query forgets the failure too; a further paint alone would not ask for the row
  // again.
  ASSERT_EQ(grid.session.ExecuteQuery(), 1);
  grid.Paint();
  EXPECT_EQ(grid.Cell(1, 1), "name 2");
}

TEST_F(SessionScript, SavesAnEditedRowWithItsChangedColumnsAndCommasEscaped) {
  Query();
  // A comma also separates the changes in a request, as in 2='new',3='row', so one inside a value
  // is sent with a backslash before it.
  grid.EditCell(1, 0, "a,b");
  grid.prompts.answer(win::IDYES);
  Mark();
  grid.Tap(1, 2);
  EXPECT_EQ(grid.prompts.texts(), Strings{"Save changes to row?"});
  EXPECT_EQ(grid.prompts.boxes().at(0).title, "Save");
  // PosUpdate names no row: it changes the one last fetched, so the row is fetched just before,
  // even though it is cached. The request counts from 1, which turns row 0 into 1 and column 1
  // into 2.
  EXPECT_EQ(Sent(), (Strings{"Odbc.Pubs.Query1.FetchAbsolute 1", "Odbc.Pubs.Query1.PosUpdate 2='a\\,b'"}));
  EXPECT_FALSE(grid.session.IsEditing());
  EXPECT_EQ(grid.Cell(1, 0), "<none>");  // fetched again when drawn
  grid.Paint();
  // The scripted table does not take up the update, so the old name shows that the value came from
  // the agent and not from the edit.
  EXPECT_EQ(grid.Cell(1, 0), "name 1");

  // No drops the edit: nothing is sent and the row shows the agent's values again.
  grid.EditCell(2, 1, "changed");
  grid.prompts.answer(win::IDNO);
  Mark();
  grid.Tap(2, 0);
  // Declining needs no request at all; the row is merely forgotten and comes back with the next
  // paint.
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
  // An insert needs no current row, so no fetch goes first. Both typed columns travel in one
  // request, and the id, which was not typed, is left out.
  EXPECT_EQ(Sent(), Strings{"Odbc.Pubs.Query1.PosInsert 2='new',3='row'"});
  EXPECT_EQ(grid.session.InsertRow(), 4);
  EXPECT_EQ(grid.control.GetRowCount(), 5);
  // The row just inserted is an existing row now: editing it updates.
  agent.rows = 4;
  grid.EditCell(1, 3, "renamed");
  grid.prompts.answer(win::IDYES);
  Mark();
  grid.Tap(1, 0);
  EXPECT_EQ(Sent(), (Strings{"Odbc.Pubs.Query1.FetchAbsolute 4", "Odbc.Pubs.Query1.PosUpdate 2='renamed'"}));
}

TEST_F(SessionScript, RefusesAValueThatWouldBreakTheRequestLine) {
  Query();
  // The long value is 1024 characters, one more than may be typed.
  struct Case {
    std::string value, message;
  } cases[] = {
      {"two\nlines", "A value cannot hold a line break."},
      {"cr\rhere", "A value cannot hold a line break."},
      {"Ledger|Pipe", "A value cannot hold the character |: it separates the values of a row as they come from the server."},
      {std::string(1024, 'v'), "A value can be at most 1023 characters long."},
  };
  for (const Case& c : cases) {
    grid.EditCell(1, 1, c.value);
    EXPECT_EQ(grid.control.EndEdit(), 0);  // refused: the edit stays open
    grid.surface.RunLater();
    EXPECT_EQ(grid.prompts.texts().back(), c.message);
    EXPECT_NE(grid.Cell(1, 1), c.value);
    // Drops the refused value and closes the edit, so that the next case starts with a new one.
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
  // The count of editors made so far tells whether a command used the open editor or made another.
  const int made = grid.view.editorsCreated;
  EXPECT_EQ(grid.session.EditCut(), 1);
  EXPECT_EQ(grid.session.EditPaste(), 1);
  EXPECT_EQ(grid.view.editorsCreated, made);
  EXPECT_EQ(grid.view.box->text, u"typed");
  // Losing the focus closes the editor but does not leave the row, so the session still counts the
  // row as being edited.
  grid.control.GetEdit().FocusOut();  // the edit ends; the row is still being edited
  ASSERT_FALSE(grid.view.editorOpen);
  EXPECT_EQ(grid.session.EditUndo(), 1);
  // Undo has no editor to act on, so one is opened for it, and that is the one more.
  EXPECT_EQ(grid.view.editorsCreated, made + 1);
  using C = pw::QuerySurface::EditCommand;
  // The Copy at the start, refused because no row was being edited, never reached the surface.
  EXPECT_EQ(grid.surface.editCommands, (std::vector<C>{C::kCut, C::kPaste, C::kUndo}));
}

TEST_F(SessionScript, RunningTheQueryAgainOffersAnEditNotYetSentForSaving) {
  Query();
  // The order of the cases matters. Cancel leaves the edit standing and the No case takes it over;
  // after No nothing is left, so the Yes case types the value again.
  struct Case {
    int answer;
    int result;
    Strings sentFirst;   // before the query runs again
    std::string shown;   // the cell once the rows are painted
  } cases[] = {
      {win::IDCANCEL, 0, {}, "half typed"},
      {win::IDNO, 1, {"Odbc.Pubs.CloseQuery Query1"}, "name 2"},
      {win::IDYES, 1, {"Odbc.Pubs.Query1.FetchAbsolute 2", "Odbc.Pubs.Query1.PosUpdate 2='half typed'"}, "name 2"},
  };
  for (const Case& c : cases) {
    if (!grid.session.IsEditing()) grid.EditCell(1, 1, "half typed");
    // The first case has to begin with the editor still open, to show that a value not yet taken
    // from it is offered for saving too.
    ASSERT_TRUE(grid.view.editorOpen || c.answer != win::IDCANCEL);
    grid.prompts.answer(c.answer);
    const std::size_t boxes = grid.prompts.boxes().size();
    Mark();
    EXPECT_EQ(grid.session.ExecuteQuery(), c.result) << c.answer;
    ASSERT_EQ(grid.prompts.boxes().size(), boxes + 1) << c.answer;
    EXPECT_EQ(grid.prompts.texts().back(), "Save changes to row?");
    // Cancel is offered here because the query can still be called off, and ExecuteQuery then
    // answers 0.
    EXPECT_EQ(grid.prompts.boxes().back().style & win::MB_TYPEMASK, static_cast<unsigned>(win::MB_YESNOCANCEL));
    const Strings sent = Sent();
    // Compares just the leading requests, since the opening of the new query follows them. The
    // smaller of the two sizes keeps the range inside the list when less was sent.
    EXPECT_EQ(Strings(sent.begin(), sent.begin() + static_cast<long>(std::min(sent.size(), c.sentFirst.size()))),
              c.sentFirst)
        << c.answer;
    if (c.answer == win::IDCANCEL) {
      // Nothing went, and the value typed is still the row's, to be saved later.
      EXPECT_TRUE(sent.empty());
      EXPECT_TRUE(grid.session.IsEditing());
      EXPECT_FALSE(grid.view.editorOpen);
      grid.Paint();
      EXPECT_EQ(grid.Cell(1, 1), c.shown);
      continue;
    }
    EXPECT_FALSE(grid.session.IsEditing());
    grid.Paint();
    EXPECT_EQ(grid.Cell(1, 1), c.shown) << c.answer;
    // Nothing is left to ask about.
    Mark();
    // A second run asks nothing, which shows that neither answer left a change behind.
    EXPECT_EQ(grid.session.ExecuteQuery(), 1);
    EXPECT_EQ(grid.prompts.boxes().size(), boxes + 1);
  }
}

TEST_F(SessionScript, ARefusedInsertKeepsItsValuesForTheUserToFixAndSendAgain) {
  Query();
  ASSERT_EQ(grid.session.InsertRow(), 3);
  const std::string refused = "140 ODBC error > NOT NULL constraint failed: t.name";
  // The refusal is tied to this exact request. Once a name is added the line is a different one,
  // and the agent accepts it.
  agent.special["Odbc.Pubs.Query1.PosInsert 3='a note'"] = refused;
  grid.EditCell(2, 3, "a note");
  grid.prompts.answer(win::IDYES);
  grid.Tap(2, 0);
  // The first four characters of the reply, the code and its blank, are not shown to the user.
  EXPECT_EQ(grid.prompts.texts(), (Strings{"Save new row?", refused.substr(4)}));
  EXPECT_EQ(grid.Cell(2, 3), "a note");
  // Once the box is gone, the user is back in the new row with what was typed, still editing it.
  grid.surface.RunLater();
  EXPECT_EQ(grid.control.GetCurrentRow(), 3);
  EXPECT_TRUE(grid.session.IsEditing());
  grid.Paint();
  EXPECT_EQ(grid.Cell(2, 3), "a note");

  // Executing again asks first; the agent refuses once more, and nothing else is sent.
  grid.prompts.answer(win::IDYES);
  Mark();
  // A save that fails stops the run. Closing the query here would lose the row the user still has
  // to correct.
  EXPECT_EQ(grid.session.ExecuteQuery(), 0);
  EXPECT_EQ(Sent(), Strings{"Odbc.Pubs.Query1.PosInsert 3='a note'"});
  EXPECT_EQ(grid.Cell(2, 3), "a note");

  // The missing value typed, both go.
  grid.Tap(1, 3);
  grid.Type("a name");
  grid.prompts.answer(win::IDYES);
  Mark();
  grid.Tap(1, 0);
  EXPECT_EQ(Sent(), Strings{"Odbc.Pubs.Query1.PosInsert 2='a name',3='a note'"});
  EXPECT_EQ(grid.session.InsertRow(), 4);
  EXPECT_FALSE(grid.session.IsEditing());
}

TEST_F(SessionScript, DeletesOnlyAHighlightedRowThatExists) {
  Query();
  Mark();
  // With no row highlighted the command just explains itself; no question is asked and nothing is
  // sent.
  grid.session.DeleteRow();
  EXPECT_EQ(grid.prompts.texts().back(),
            "Click a row number to highlight a row, and then execute the delete command again.");
  // Row 3 does not exist at the agent yet, so there is nothing that could be deleted and it takes
  // no highlight.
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
  // At least three, because the new run goes on with requests that are not checked here; fewer
  // would make the indexing below invalid.
  ASSERT_GE(sent.size(), 3u);
  // PosDelete acts on the current row, just as PosUpdate does, so row 1 is made current by
  // fetching it as number 2.
  EXPECT_EQ(sent[0], "Odbc.Pubs.Query1.FetchAbsolute 2");
  EXPECT_EQ(sent[1], "Odbc.Pubs.Query1.PosDelete");
  EXPECT_EQ(sent[2], "Odbc.Pubs.CloseQuery Query1");  // the query runs again
  EXPECT_FALSE(grid.session.IsRowHighlighted());
}

TEST_F(SessionScript, ReportsTheAgentsReplyOrTheStepsFailure) {
  // A refused alias is a proper answer: its text is shown and the connection stays. A connection
  // that is lost, as below, is reported by the step that failed.
  agent.special["Odbc.OpenDatabase Pubs"] = "160 Invalid ODBC alias";
  Connect();
  grid.surface.sql = "select 1";
  EXPECT_EQ(grid.session.ExecuteQuery(), 0);
  EXPECT_EQ(grid.prompts.texts().back(), "Invalid ODBC alias");
  EXPECT_FALSE(grid.session.IsDatabaseOpen());
  EXPECT_TRUE(grid.session.IsConnected());
  agent.special.clear();
  agent.server.dropConnection();
  EXPECT_EQ(grid.session.ExecuteQuery(), 0);
  // Whether the session notices the loss when it sends or when it reads depends on timing, so both
  // wordings are accepted.
  EXPECT_THAT(grid.prompts.texts().back(),
              ::testing::AnyOf("Submit failed on OpenDatabase.\nAre you connected?\n\nThe server closed the connection. "
                               "Choose Connect to connect again.",
                               "Submit failed on OpenDatabase.\nAre you connected?\n\nThe request could not be sent: the "
                               "connection is gone. Choose Connect to connect again."));
  // The connection is known to be gone: Connect connects again.
  EXPECT_FALSE(grid.session.IsConnected());
  grid.session.Connect();
  EXPECT_TRUE(grid.session.IsConnected());
  EXPECT_EQ(agent.server.connections(), 2);
}

// ---- Slow, stalled, lost and odd servers

// Ends the waits it is given to end as the user's Escape does; the others it waits out.
struct EscapeWaiter : pw::CTcpLineClient::Waiter {
  bool escape = false;
  // Counts the waits cut short, so a test can tell that one Escape was enough.
  int escaped = 0;
  // A result above 0 from poll means the socket is ready. Both 0 and an error are passed on as a
  // timeout.
  pw::CTcpLineClient::WaitResult Wait(int socket, bool forWriting, int ms) override {
    if (escape) {
      ++escaped;
      return pw::CTcpLineClient::kWaitCancelled;
    }
    pollfd p{socket, static_cast<short>(forWriting ? POLLOUT : POLLIN), 0};
    return ::poll(&p, 1, ms) > 0 ? pw::CTcpLineClient::kReady : pw::CTcpLineClient::kTimedOut;
  }
};

TEST_F(SessionScript, ALateReplyNeverAnswersALaterRequest) {
  Connect();
  grid.session.SetTimeouts({2000, 2000, 300});
  // The agent keeps back its reply to this request until Release, while the connection itself
  // stays up.
  agent.Hold("Odbc.Pubs.OpenQuery Query1 select slow");
  grid.surface.sql = "select slow";
  EXPECT_EQ(grid.session.ExecuteQuery(), 0);
  EXPECT_EQ(grid.prompts.texts().back(), std::string("Submit failed on OpenQuery.\nAre you connected?") + kNoReplyIn1s);
  // Nothing more went on the connection that the late reply belongs to, and it is closed.
  EXPECT_EQ(Sent(), (Strings{"Odbc.OpenDatabase Pubs", "Odbc.Pubs.OpenQuery Query1 select slow"}));
  EXPECT_FALSE(grid.session.IsConnected());
  // Released once the session has closed its side, so the reply has just the old connection to go
  // to.
  agent.Release();
  // The next query runs on a connection of its own and gets its own replies.
  grid.session.Connect();
  ASSERT_TRUE(grid.session.IsConnected()) << grid.prompts.texts().back();
  grid.surface.sql = "select * from t";
  ASSERT_EQ(grid.session.ExecuteQuery(), 1) << grid.prompts.texts().back();
  EXPECT_EQ(grid.control.GetColumnCount(), 3);
  grid.Paint();
  EXPECT_EQ(grid.Cell(1, 0), "name 1");
  EXPECT_EQ(grid.session.InsertRow(), 3);
  EXPECT_EQ(agent.server.connections(), 2);
}

TEST_F(SessionScript, AStalledServerIsWaitedForOnceAndToldOnce) {
  agent.rows = 100;
  Query();
  // With 100 rows the first paint does not reach the end, so there are rows left to ask for and no
  // insert row yet.
  ASSERT_EQ(grid.session.InsertRow(), -1);
  grid.session.SetTimeouts({2000, 2000, 300});
  // The row number is left off, so the fetch of whichever row is asked for first is held back.
  agent.Hold("Odbc.Pubs.Query1.FetchAbsolute");
  grid.control.MoveRow(pw::grid::kPageForward);
  Mark();
  const int before = grid.session.RequestsSent();
  const Strings painted = grid.Paint();
  // One request waited its time; the rows it could not bring, and those after it, show empty.
  EXPECT_EQ(grid.session.RequestsSent() - before, 1);
  ASSERT_EQ(Sent().size(), 1u);
  EXPECT_EQ(Sent()[0].rfind("Odbc.Pubs.Query1.FetchAbsolute ", 0), 0u);
  ASSERT_EQ(grid.prompts.texts().size(), 1u);
  // "Odbc.Pubs.Query1.FetchAbsolute " is 31 characters long; what remains is the row number,
  // counted from 1 as in the message.
  EXPECT_EQ(grid.prompts.texts()[0], "Fetching row " + Sent()[0].substr(31) + " failed." + kNoReplyIn1s);
  EXPECT_FALSE(grid.session.IsConnected());
  EXPECT_THAT(painted, ::testing::Not(::testing::Contains(::testing::HasSubstr("name"))));
  agent.Release();
}

TEST_F(SessionScript, EscapeEndsTheWaitAndIsToldOnce) {
  agent.rows = 100;
  Query();
  EscapeWaiter waiter;
  // Set after Query, so that connecting and the first rows run with the session's own way of
  // waiting.
  grid.session.SetWaiter(&waiter);
  waiter.escape = true;
  grid.control.MoveRow(pw::grid::kPageForward);
  const int before = grid.session.RequestsSent();
  grid.Paint();
  // A single wait was ended although a whole page was missing: the cancelled wait closes the
  // connection, and the remaining rows are not asked for.
  EXPECT_EQ(waiter.escaped, 1);
  EXPECT_EQ(grid.session.RequestsSent() - before, 1);
  ASSERT_EQ(grid.prompts.texts().size(), 1u);
  EXPECT_THAT(grid.prompts.texts()[0], ::testing::MatchesRegex("You cancelled the wait for row [0-9]+, so the connection "
                                                                "was closed. Choose Connect to connect again."));
  EXPECT_FALSE(grid.session.IsConnected());
  // A command cancelled so says what it was waiting for, and that the user ended the wait.
  waiter.escape = false;
  Connect();
  waiter.escape = true;
  grid.surface.sql = "select * from t";
  EXPECT_EQ(grid.session.ExecuteQuery(), 0);
  EXPECT_EQ(grid.prompts.texts().back(),
            "You cancelled the wait for the reply to OpenDatabase, so the connection was closed. Choose Connect to "
            "connect again.");
  // And so does a connect.
  grid.session.Connect();
  EXPECT_THAT(grid.prompts.texts().back(), ::testing::MatchesRegex("You cancelled the connection to 127\\.0\\.0\\.1 port [0-9]+\\."));
}

TEST_F(SessionScript, ALostAgentIsToldOnceAndConnectThenConnectsAgain) {
  agent.rows = 100;
  Query();
  // Answers a fetch of any row. This reply ends the connection, unlike the disk errors elsewhere,
  // which fail one row and leave the session connected.
  agent.fetchReply = "104 Requested agent is not open";
  Mark();
  for (int i = 0; i < 3; ++i) {
    grid.control.MoveRow(pw::grid::kPageForward);
    grid.Paint();
  }
  // Three pages were painted, but the first failed fetch closed the session and nothing more was
  // sent.
  EXPECT_EQ(Sent().size(), 1u);
  EXPECT_THAT(grid.prompts.texts(),
              ::testing::ElementsAre(::testing::MatchesRegex("Fetching row [0-9]+ failed: Requested agent is not open\n\n"
                                                             "The connection was closed. Choose Connect to connect again.")));
  EXPECT_FALSE(grid.session.IsConnected());
  agent.fetchReply.clear();
  grid.session.Connect();
  EXPECT_TRUE(grid.session.IsConnected());
  EXPECT_EQ(grid.prompts.texts().size(), 1u);  // no "Already connected to server."
  EXPECT_EQ(agent.server.connections(), 2);
}

TEST_F(SessionScript, RowsThatCameAfterFailedOnesAreRepaintedAsTheyCome) {
  agent.rows = 100;
  // Row 3 fails during the first paint, so the session remembers a failed row while later ones
  // still arrive.
  agent.special["Odbc.Pubs.Query1.FetchAbsolute 3"] = "140 ODBC error > disk I/O error";
  Query();
  EXPECT_EQ(grid.prompts.texts(), Strings{"Fetching row 3 failed: ODBC error > disk I/O error"});
  grid.control.MoveRow(pw::grid::kPageForward);
  grid.control.MoveRow(pw::grid::kPageBack);
  grid.control.MoveRow(pw::grid::kPageForward);
  // The rows scrolled in paint empty first; each one repaints as it arrives.
  grid.PaintOnce();
  // Clears the areas recorded up to now, so that what is found afterwards was marked by the
  // arriving rows.
  grid.view.Reset();
  Mark();
  grid.surface.RunLater();
  const Strings sent = Sent();
  ASSERT_FALSE(sent.empty());
  for (const std::string& fetch : sent) {
    // The number after the last blank counts from 1 and the grid from 0: "FetchAbsolute 9" is row
    // 8.
    const int row = std::stoi(fetch.substr(fetch.rfind(' ') + 1)) - 1;
    pw::grid::Rect cell;
    ASSERT_EQ(grid.control.CellRect(1, row, &cell), 0) << row;
    // It is enough that some marked area touches the cell; rows may be marked one by one or
    // together.
    EXPECT_TRUE(std::any_of(grid.view.invalidated.begin(), grid.view.invalidated.end(),
                            [&](const pw::grid::Rect& r) { return r.Intersects(cell); }))
        << "row " << row + 1 << " was not repainted";
    EXPECT_EQ(grid.Cell(1, row), "name " + std::to_string(row + 1));
  }
  // The failed row was not asked for again, nor told again.
  EXPECT_THAT(sent, ::testing::Not(::testing::Contains("Odbc.Pubs.Query1.FetchAbsolute 3")));
  EXPECT_EQ(grid.prompts.texts().size(), 1u);
}

TEST_F(SessionScript, ARowHoldingTheDelimiterIsShownWholeAndCannotBeEdited) {
  // Five values for three columns: any of the extra delimiters could belong to the id, the name or
  // the note.
  agent.special["Odbc.Pubs.Query1.FetchAbsolute 2"] = "000 2|a|b|name 2|note 2";
  Query();
  EXPECT_TRUE(grid.session.IsRowUnreadable(1));
  EXPECT_EQ(grid.Cell(0, 1), "2|a|b|name 2|note 2");
  EXPECT_EQ(grid.Cell(1, 1), "");
  EXPECT_EQ(grid.Cell(2, 1), "");
  // The rows around it keep their own values in their own columns.
  EXPECT_EQ(grid.Cell(1, 0), "name 1");
  EXPECT_EQ(grid.Cell(1, 2), "name 3");
  EXPECT_EQ(grid.prompts.texts(),
            Strings{"Row 2 holds a value with the character | in it, which also separates the values, so they cannot be "
                    "told apart. Such a row is shown whole in its first column and cannot be edited."});
  // Such a row must not be edited, as a save would be built from columns whose values are unknown.
  // The reason is told later, in RunLater.
  grid.DoubleTap(1, 1);
  grid.surface.RunLater();
  EXPECT_FALSE(grid.session.IsEditing());
  EXPECT_FALSE(grid.view.editorOpen);
  EXPECT_EQ(grid.prompts.texts().back(),
            "Row 2 cannot be edited: a value in it holds the character |, so its values cannot be told apart.");
}

TEST_F(SessionScript, AnEditThrownAwayNeverShowsAsTheCellsValue) {
  Query();
  // The first round paints right after the edit was dropped, the second after the query has run
  // again; the two drop the cached row in different ways.
  for (bool again : {false, true}) {
    grid.EditCell(1, 1, "thrown away");
    grid.prompts.answer(win::IDNO);
    // The row cannot be read back: from here on its fetch fails.
    agent.special["Odbc.Pubs.Query1.FetchAbsolute 2"] = "140 ODBC error > disk I/O error";
    grid.Tap(1, 0);
    if (again) {
      ASSERT_EQ(grid.session.ExecuteQuery(), 1);
    }
    const Strings painted = grid.Paint();
    EXPECT_THAT(painted, ::testing::Not(::testing::Contains("thrown away"))) << again;
    pw::CCellGridCell cell;
    // An empty cell is right here: the agent's value can't be had, and the discarded one must not
    // stand in for it.
    grid.control.GetCell(1, 1, &cell);
    EXPECT_EQ(cell.text, "") << again;
    EXPECT_EQ(grid.prompts.texts().back(), "Fetching row 2 failed: ODBC error > disk I/O error") << again;
    agent.special.clear();
    // Brings the true values back, so the next round starts from "name 2".
    ASSERT_EQ(grid.session.ExecuteQuery(), 1);
    grid.Paint();
    ASSERT_EQ(grid.Cell(1, 1), "name 2");
  }
}

TEST_F(SessionScript, ARefusedValueIsToldOnceAndStaysInTheEditUntilItIsFixed) {
  Query();
  const std::string tooLong(1100, 'v');
  grid.EditCell(1, 1, tooLong);
  EXPECT_EQ(grid.control.EndEdit(), 0);
  grid.surface.RunLater();
  // The box took the focus from the edit and gave it back; that ended the edit once more.
  grid.control.GetEdit().FocusOut();
  grid.surface.RunLater();
  EXPECT_EQ(grid.prompts.texts(), Strings{"A value can be at most 1023 characters long."});
  // Another row is not gone to: the row, the typed value and the edit stay; nothing is asked or sent.
  Mark();
  // Leaving the row would mean either losing the value or sending what was refused, so the move
  // itself is turned down.
  grid.Tap(1, 2);
  grid.surface.RunLater();
  EXPECT_EQ(grid.control.GetCurrentRow(), 1);
  ASSERT_TRUE(grid.view.editorOpen);
  EXPECT_EQ(grid.view.box->text, std::u16string(tooLong.begin(), tooLong.end()));
  EXPECT_EQ(grid.prompts.texts().size(), 1u);
  EXPECT_TRUE(Sent().empty());
  // Shortened, it is taken, and the row is saved when it is left.
  grid.Type("short");
  grid.prompts.answer(win::IDYES);
  grid.Tap(1, 2);
  EXPECT_EQ(grid.prompts.texts().back(), "Save changes to row?");
  EXPECT_EQ(Sent(), (Strings{"Odbc.Pubs.Query1.FetchAbsolute 2", "Odbc.Pubs.Query1.PosUpdate 2='short'"}));
}

TEST_F(SessionScript, ARowWhoseChangesWouldNotFitOneRequestIsRefusedBeforeTheQuestion) {
  Query();
  // Either value alone is below 1023 characters, but the two make 1200 before the rest of the
  // request is added, so the second is refused as its edit ends.
  grid.EditCell(1, 1, std::string(600, 'a'));
  grid.EditCell(2, 1, std::string(600, 'b'));
  EXPECT_EQ(grid.control.EndEdit(), 0);
  grid.surface.RunLater();
  EXPECT_EQ(grid.prompts.texts(),
            Strings{"With this value the changes to the row would make a request longer than 1023 characters, which "
                    "cannot be sent. Make the value shorter."});
  ASSERT_TRUE(grid.view.editorOpen);
  EXPECT_EQ(grid.view.box->text.size(), 600u);
  // Escape drops the value that did not fit; the other one is saved.
  grid.control.CancelEdit();
  grid.prompts.answer(win::IDYES);
  Mark();
  grid.Tap(1, 2);
  EXPECT_EQ(grid.prompts.texts().back(), "Save changes to row?");
  ASSERT_EQ(Sent().size(), 2u);
  EXPECT_EQ(Sent()[1], "Odbc.Pubs.Query1.PosUpdate 2='" + std::string(600, 'a') + "'");
}

TEST_F(SessionScript, SaysOnceWhenTheRowsStopAtTheLimitAndWhenThereAreNone) {
  // Exactly 500 rows is the edge: nothing is cut off, so there is no notice, but the limit leaves
  // no room for an insert row either.
  struct Case {
    int rows;
    Strings notices;
  } cases[] = {
      {600, {"The result has more than 500 rows; only the first 500 are shown."}},
      {500, {}},
      {0, {"The query returned no rows."}},
  };
  Connect();
  grid.surface.sql = "select * from t";
  for (const Case& c : cases) {
    agent.rows = c.rows;
    // The notices of all cases pile up in one list, so each case compares what was added after
    // this point.
    const std::size_t before = grid.prompts.texts().size();
    ASSERT_EQ(grid.session.ExecuteQuery(), 1);
    grid.Paint();
    // The grid grows as it is moved down, so the move is repeated. With no rows it never reaches
    // 499, and the count ends the loop.
    for (int i = 0; i < 60 && grid.control.GetCurrentRow() != 499; ++i) grid.control.GotoRow(499);
    grid.Paint();
    // Going up and down again passes the end a second time, which must not bring the notice back.
    grid.control.GotoRow(0);
    grid.Paint();
    grid.control.GotoRow(499);
    grid.Paint();
    const Strings all = grid.prompts.texts();
    EXPECT_EQ(Strings(all.begin() + static_cast<long>(before), all.end()), c.notices) << c.rows;
    EXPECT_EQ(grid.session.InsertRow(), c.rows < 500 ? c.rows : -1) << c.rows;
  }
}

TEST(SessionSettings, DefaultToTheLoopbackServerAndSayWhyOneCannotBeReached) {
  pwtest::TempDir dir("palmsift-registry");
  ::setenv("PW_REGISTRY_USER", (dir / "user.reg").string().c_str(), 1);
  pw::palmsift::ServerSettings s = pw::palmsift::LoadServerSettings();
  EXPECT_EQ(s.address, "127.0.0.1");
  EXPECT_EQ(s.port, "25250");
  ScriptServer server([](const std::string&, int) {});
  // This one takes connections and sends no greeting, which the session has to tell apart from a
  // refused connection.
  ScriptServer silent([](const std::string&, int) {}, "");
  const std::string port = std::to_string(server.port());
  // The server ends as the lambda returns, which leaves a port that was in use a moment ago and
  // that nobody listens on now.
  const std::string nobody = [] {
    ScriptServer gone([](const std::string&, int) {});
    return std::to_string(gone.port());
  }();
  const std::string failed = "Connection attempt failed\n\n";
  struct Case {
    std::string address, port, message;
  } cases[] = {
      {"localhost", port, failed + "\"localhost\" is not a dotted IPv4 address; names are not looked up."},
      {"127.0.0.1", "0", failed + "The port \"0\" is not a number from 1 to 65535."},
      {"127.0.0.1", "port", failed + "The port \"port\" is not a number from 1 to 65535."},
      {"127.0.0.1", "99999", failed + "The port \"99999\" is not a number from 1 to 65535."},
      {"127.0.0.1", nobody, failed + "127.0.0.1 port " + nobody + ": Connection refused."},
      {"127.0.0.1", std::to_string(silent.port()),
       failed + "127.0.0.1 port " + std::to_string(silent.port()) +
           " took the connection but sent no greeting within 1 second."},
      {std::string(32, '1'), port, "The server address is longer than 31 characters."},
  };
  for (const Case& c : cases) {
    SessionGrid grid;
    // The second limit is the wait for the greeting. It is cut to 300 ms, which the message gives
    // as 1 second.
    grid.session.SetTimeouts({2000, 300, 2000});
    // Saved after the session was made: Connect reads the settings anew, so a change takes effect
    // without a restart.
    pw::palmsift::SaveServerSettings({c.address, c.port});
    grid.session.Connect();
    EXPECT_EQ(grid.prompts.texts(), Strings{c.message}) << c.address << ":" << c.port;
    EXPECT_FALSE(grid.session.IsConnected());
  }
  // The faulty addresses were turned down before anything was opened, even where the port was that
  // of a running server.
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(silent.connections(), 1);
  ::unsetenv("PW_REGISTRY_USER");
}

}  // namespace
