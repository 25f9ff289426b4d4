// Running SQL: Execute (once, answered at once) and OpenQuery / CloseQuery (kept under a name).
#include <algorithm>

#include "OdbcCommon.h"
#include "pw/LineProtocol.h"
#include "pw/NTSrvc.h"
#include "pw/OdbcAgent.h"
#include "pw/OdbcReplies.h"
#include "pw/OdbcSqlite.h"
#include "pw/Strings.h"

namespace pw {

using namespace odbcagent;

namespace {

// How many command words the first token of a command text holds (the parse of the protocol:
// an empty part ends it).
int FirstTokenWords(const std::string& CommandText) {
  // Counting stops at four because OpenQuery only asks whether there are fewer than four. A first
  // token "a.b.c.d" gives 4, while "a.b..d" gives 2, since the empty third part ends the count.
  std::string token = FirstToken(CommandText, " ");
  int words = 0;
  while (words < 4) {
    std::string w;
    SplitFirst(token, ".", w);
    if (w.empty()) break;
    ++words;
  }
  return words;
}

// Frees a statement of a request when the request ends, whatever its outcome.
class TStatementGuard {
 public:
  TStatementGuard(TKVHdbc& Database, std::unique_ptr<THstmt> Statement)
      : FDatabase(Database), FStatement(std::move(Statement)) {}
  // An exception leaving a destructor would end the process, so a failure to hand the statement
  // back is only logged. After Release the pointer is null and nothing is handed back.
  ~TStatementGuard() {
    try {
      if (FStatement) FDatabase.SaveHstmt(std::move(FStatement));
    } catch (const std::exception& e) {
      LogException(e, "ExecuteSQL");
    }
  }
  THstmt& operator*() const { return *FStatement; }
  THstmt* operator->() const { return FStatement.get(); }
  // Passes ownership to the caller. The guard must not be dereferenced afterwards, because its
  // pointer is then null.
  std::unique_ptr<THstmt> Release() { return std::move(FStatement); }

 private:
  TKVHdbc& FDatabase;
  std::unique_ptr<THstmt> FStatement;
};

}  // namespace

// True means that FReply already holds the refusal and the caller must return without running the
// text. Data sources other than SQLite are not checked here.
bool TOdbcWorkerThread::RefuseForeignFiles(const TKVHdbc& Database, const std::string& Sql,
                                           const std::string& StepReply) {
  if (!Database.IsSqlite()) return false;
  std::string why = SqliteRefusal(Sql);
  if (why.empty()) return false;
  FReply = StepReply + " > " + why;
  return true;
}

// Leaves the statement ready for execute. Options and SQL text are set before prepare, and
// parameters are bound after it. Errors from prepare or a bind go to the caller, which turns them
// into its own reply.
void TOdbcWorkerThread::PrepareAndBind(THstmt& Statement, const TKVHdbc& Database, const std::string& Sql,
                                       int32_t Concurrency, int32_t CursorType, const std::vector<TParamSlot>& Slots) {
  Statement.setConcurrency(static_cast<SQLULEN>(Concurrency == kTypeNotGiven ? Database.Concurrency() : Concurrency));
  Statement.setCursorType(static_cast<SQLULEN>(CursorType == kTypeNotGiven ? Database.CursorType() : CursorType));
  Statement.setSql(Sql);
  // The statement's first use makes its handle with the options above; what the driver does not
  // take keeps the driver's setting.
  try {
    // A time-out already set on the statement is kept; only the value 0 is replaced by 60.
    if (Statement.queryTimeout() == 0) Statement.setQueryTimeout(60);
  } catch (...) {
    // A driver that does not take a query time-out keeps its own.
  }
  Statement.prepare();
  for (std::size_t i = 0; i < Slots.size(); ++i) {
    const TParamSlot& s = Slots[i];
    // ODBC numbers parameters from 1, so slot 0 is parameter 1. SendExecuteResult relies on the
    // same mapping when it reads the values back.
    auto number = static_cast<SQLUSMALLINT>(i + 1);
    if (s.Kind == TParamKind::Return || s.Kind == TParamKind::Output) {
      Statement.bindParameter(number, plat::TParamType::Output, std::string());
    } else if (s.State == TParamState::Default) {
      Statement.bindDefaultParameter(number);
    } else {
      // A null slot is bound as nullopt, which keeps it apart from a slot whose value is an empty
      // string.
      Statement.bindParameter(number, s.Kind == TParamKind::InputOutput ? plat::TParamType::InputOutput
                                                                          : plat::TParamType::Input,
                              s.State == TParamState::Null ? std::nullopt : std::optional(s.Value));
    }
  }
}

// Answers with the output parameters in slot order, each cut to 255 characters and then trimmed.
// An output without a value still adds its delimiter, so the fields after it keep their place.
void TOdbcWorkerThread::SendExecuteResult(const THstmt& Statement, const std::vector<TParamSlot>& Slots) {
  Named("SendExecuteResult", [&] {
    const std::string& delimiter = CmdSocket().FDelimiter;
    std::string text = kReplyOkWith;
    for (std::size_t i = 0; i < Slots.size(); ++i) {
      if (!Slots[i].IsOutput()) continue;
      if (auto v = Statement.parameterValue(static_cast<SQLUSMALLINT>(i + 1))) text += Trim(LeftStr(*v, 255));
      text += delimiter;
    }
    // Drops the character left over after the last field. With no output slot, that is the last
    // character of kReplyOkWith itself.
    text.pop_back();
    FReply = text;
  });
}

void TOdbcWorkerThread::ExecuteSQL() {
  Named("ExecuteSQL", [&] {
    std::string sql = Arguments();
    std::vector<TParamSlot> slots;
    // The type words have to be taken off first: MassageSQL recognises a procedure call only at
    // the very start of the text.
    TStatementTypes types = ParseTypes(sql);
    MassageSQL(sql, slots);
    if (sql.empty()) {
      FReply = SyntaxErrorReply(kNeedSql);
      return;
    }
    TKVHdbc* database = RetrieveHdbc(Word(2));
    if (!database) {
      FReply = kReplyDatabaseNotOpen;
      return;
    }
    // Checked before a statement is taken, so a refused text never reaches the driver.
    if (RefuseForeignFiles(*database, sql, kReplyExecuteFailed)) return;
    TStatementGuard statement(*database, database->GetHstmt());
    try {
      PrepareAndBind(*statement, *database, sql, types.Concurrency, types.CursorType, slots);
      statement->execute();
    } catch (...) {
      SendException(kReplyExecuteFailed);
      return;
    }
    // Only a text beginning with "select" is fetched from, and just its first row is answered. Any
    // other text is answered with its output parameters. The guard hands the statement back on
    // either path.
    if (LowerCaseWord(LeftStr(sql, 6)) == "select") {
      bool row = false;
      try {
        row = statement->fetchNext();
      } catch (...) {
        SendException(kReplySelectTestFailed);
        return;
      }
      if (row) {
        SendCurrentRow(*statement);
      } else {
        FReply = kReplyEndOfData;
      }
    } else {
      SendExecuteResult(*statement, slots);
    }
  });
}

void TOdbcWorkerThread::OpenQuery() {
  Named("OpenQuery", [&] {
    std::string alias = Word(2);
    std::string query = Word(4);
    std::string sql = Arguments();
    // The query name is the first argument unless the command's first token named it.
    if (FirstTokenWords(CommandText()) < 4) {
      // With fewer than four words in the first token, the arguments read "name [types] sql". The
      // name is cut off here so that ParseTypes finds the type words at the start.
      std::string name;
      SplitFirst(sql, " ", name);
    }
    std::vector<TParamSlot> slots;
    TStatementTypes types = ParseTypes(sql);
    MassageSQL(sql, slots);
    if (query.empty()) {
      FReply = SyntaxErrorReply(kNeedQueryName);
      return;
    }
    if (sql.empty()) {
      FReply = SyntaxErrorReply(kNeedSql);
      return;
    }
    TKVHdbc* database = RetrieveHdbc(alias);
    if (!database) {
      FReply = kReplyDatabaseNotOpen;
      return;
    }
    // A name can be open only once per alias on this connection. The existing query is left
    // untouched.
    if (RetrieveHstmt(alias, query)) {
      FReply = kReplyQueryAlreadyOpen;
      return;
    }
    if (RefuseForeignFiles(*database, sql, kReplyOpenQueryFailed)) return;
    TStatementGuard statement(*database, database->GetHstmt());
    try {
      PrepareAndBind(*statement, *database, sql, types.Concurrency, types.CursorType, slots);
      try {
        statement->execute();
      } catch (...) {
        // A failing reset is swallowed here so that the rethrow below still carries the error of
        // execute to the outer handler.
        try {
          statement->resetParameters();
        } catch (...) {
          // The failed execute is the error answered; the statement is freed with the request,
          // its parameters and all.
        }
        throw;
      }
      statement->resetParameters();
    } catch (...) {
      SendException(kReplyOpenQueryFailed);
      return;
    }
    TOdbcQuery q;
    // The key is lower-cased, so alias "Db" and query "Q1" are kept as "db.q1".
    q.Key = LowerCaseWord(alias + "." + query);
    q.Database = database;
    // Stores the concurrency in effect, with the database's default already filled in.
    q.Concurrency = types.Concurrency == kTypeNotGiven ? database->Concurrency() : types.Concurrency;
    // From here the query owns the statement. Without the release, the guard would hand it back at
    // the end of the request while the query still used it.
    q.Statement = statement.Release();
    // The reference is to the statement itself, which stays where it is when q is moved into the
    // list; only the pointer to it moves.
    THstmt& kept = *q.Statement;
    CmdSocket().FQueries.push_back(std::move(q));
    SendExecuteResult(kept, slots);
  });
}

void TOdbcWorkerThread::CloseQuery() {
  Named("CloseQuery", [&] {
    std::string query = Word(4);
    if (query.empty()) {
      FReply = SyntaxErrorReply(kNeedQueryName);
      return;
    }
    TOdbcQuery* q = RetrieveHstmt(Word(2), query);
    if (!q) {
      FReply = kReplyQueryNotOpen;
      return;
    }
    // A failure here is logged and the entry is still removed, so the name becomes free and the
    // client gets an OK.
    try {
      q->Database->SaveHstmt(std::move(q->Statement));
    } catch (const std::exception& e) {
      LogException(e, "CloseQuery");
    }
    auto& queries = CmdSocket().FQueries;
    // The pointer's distance from the start of the vector is the index to erase. This needs q to
    // point into this same list, and q is invalid afterwards.
    queries.erase(queries.begin() + (q - queries.data()));
    FReply = kReplyOk;
  });
}

}  // namespace pw
