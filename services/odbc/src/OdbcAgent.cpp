// The agent's part of the framework, its command interpreter and the connection-level commands.
#include "pw/OdbcAgent.h"

#include <algorithm>

#include "pw/LineProtocol.h"
#include "pw/NTSrvc.h"
#include "pw/OdbcReplies.h"
#include "pw/OdbcSqlite.h"
#include "OdbcCommon.h"
#include "pw/Strings.h"

namespace pw {

using namespace odbcagent;

// ---- the connection ---------------------------------------------------------------------------

TOdbcLineSocket::~TOdbcLineSocket() {
  // A destructor must not let an exception out, so what can fail below is caught and logged
  // instead.
  FDelimiter.clear();
  try {
    // Statements go back before the connections: each query only points to its connection, which
    // FDatabases owns and the next loop gives up.
    for (TOdbcQuery& q : FQueries) q.Database->SaveHstmt(std::move(q.Statement));
    FQueries.clear();
  } catch (...) {
    LogException(Exception("[FreeOdbcLineSocket] " + CurrentExceptionMessage()), "SocketThread.Disconnect");
  }
  for (auto& [alias, database] : FDatabases) {
    // Each connection has its own try, so one that fails to disconnect does not keep the rest from
    // being released.
    try {
      FPool->SaveHdbc(std::move(database));
    } catch (...) {
      LogException(Exception("[FreeOdbcLineSocket] " + CurrentExceptionMessage()), "SocketThread.Disconnect");
    }
  }
  FDatabases.clear();
}

// ---- the socket thread ----------------------------------------------------------------------------

TOdbcSocketThread::TOdbcSocketThread(std::filesystem::path SettingsFile, TAgentTimings Timings)
    : TSocketThread(Timings), FSettingsFile(std::move(SettingsFile)) {}

void TOdbcSocketThread::Initialize() {
  auto settings = FSettingsFile.empty() ? std::make_unique<TPelliwenOdbcIniFile>()
                                       : std::make_unique<TPelliwenOdbcIniFile>(FSettingsFile);
  auto state = std::make_shared<TOdbcAgentState>();
  state->OdbcAliases = settings->ReadOdbcAliases();
  // Two forms of each alias are kept: OdbcAliasNames has the spelling of the settings for
  // FetchAliases to list, while Name is lower-cased because OpenDatabase compares it with a
  // lower-cased word.
  for (TOdbcAlias& a : state->OdbcAliases) {
    state->OdbcAliasNames.push_back(a.Name);
    a.Name = LowerCaseWord(a.Name);
  }
  FState = state;
  FOneRequestPerConnection = true;
  // Before the first data source is opened: SQLite runs in this process, with its rights.
  InstallSqliteGuard();
  InitializeAgent(std::move(settings), [pool = state->HdbcPool] { return std::make_shared<TOdbcLineSocket>(pool); },
                  WorkerThreadClassOf<TOdbcWorkerThread>());
}

// The base class shuts down first and the state is dropped after it, since commands reach the
// aliases through State().
void TOdbcSocketThread::Shutdown() {
  TSocketThread::Shutdown();
  FState.reset();
}

// ---- the interpreter --------------------------------------------------------------------------------

TOdbcWorkerThread::TOdbcWorkerThread(TSocketThread& SocketThread, std::string Name)
    : TWorkerThread(SocketThread, std::move(Name)), FOdbcThread(dynamic_cast<TOdbcSocketThread&>(SocketThread)) {}

TOdbcAgentState& TOdbcWorkerThread::State() const { return FOdbcThread.State(); }

namespace {

// The comparison is exact, so Word must already be in lower case; ExecuteCommand sees to that for
// its callers.
bool Is(const std::string& Word, const char* Long, const char* Short) { return Word == Long || Word == Short; }

struct TWordMode {
  const char* Long;
  const char* Short;
  int Mode;
};

const TWordMode kFetchWords[] = {
    {"fetch", "f", FetchCurrent},
    {"fetchnext", "fn", FetchNext},
    {"fetchprev", "fp", FetchPrev},
    {"fetchfirst", "ff", FetchFirst},
    {"fetchlast", "fl", FetchLast},
    {"fetchrelative", "fr", FetchRelative},
    {"fetchabsolute", "fa", FetchAbsolute},
    {"fetchbookmark", "fb", FetchBookmark},
    {"fetchcolumns", "fc", FetchColumns},
};

// PositionedEdit uses these modes as indexes into its tables of replies, operations and edit
// kinds, so a new mode or a changed value must be matched there.
const TWordMode kEditWords[] = {
    {"posinsert", "pi", EditInsert},
    {"posupdate", "pu", EditUpdate},
    {"posdelete", "pd", EditDelete},
    {"posrefresh", "pr", EditRefresh},
};

template <std::size_t N>
const TWordMode* Find(const TWordMode (&Table)[N], const std::string& Word) {
  for (const TWordMode& w : Table) {
    if (Is(Word, w.Long, w.Short)) return &w;
  }
  return nullptr;
}

}  // namespace

// The command word's place depends on what the command addresses: word 2 for the connection, word
// 3 after a database alias, word 4 after an alias and a query name. The first match wins, so the
// order of the tests matters: "od" as word 2 is taken before "ex" as word 3 is looked at.
void TOdbcWorkerThread::ExecuteCommand() {
  try {
    std::string w2 = LowerCaseWord(Word(2)), w3 = LowerCaseWord(Word(3)), w4 = LowerCaseWord(Word(4));
    if (Is(w2, "opendatabase", "od")) {
      OpenDatabase();
    } else if (Is(w2, "closedatabase", "cd")) {
      CloseDatabase();
    } else if (Is(w2, "setdelimiter", "sd")) {
      SetDelimiter();
    } else if (Is(w3, "execute", "ex")) {
      ExecuteSQL();
    } else if (Is(w3, "openquery", "oq")) {
      OpenQuery();
    } else if (Is(w3, "closequery", "cq")) {
      CloseQuery();
    } else if (Is(w3, "starttransaction", "st") || Is(w3, "endtransaction", "et") || Is(w3, "commit", "ct") ||
               Is(w3, "rollback", "rt")) {
      Transaction(w3);
    } else if (const TWordMode* f = Find(kFetchWords, w4)) {
      Fetch(f->Mode);
    } else if (Is(w2, "fetchaliases", "fs")) {
      FetchAliases();
    } else if (Is(w4, "bookmark", "bm")) {
      Bookmark();
    } else if (const TWordMode* e = Find(kEditWords, w4)) {
      PositionedEdit(e->Mode);
    } else {
      FReply = kReplyUnknownCommand;
    }
  } catch (...) {
    throw Exception("[ExecuteCommand] " + CurrentExceptionMessage());
  }
}

// Call this only from within a catch block: the bare throw raises the current exception again to
// learn its type, and without one the program terminates. An EODBC replaces StepReply by
// kReplyOdbcError. It must be used inside the Named step, because Named turns an EODBC into a
// plain exception and the distinction is lost.
void TOdbcWorkerThread::SendException(const std::string& StepReply) {
  try {
    throw;
  } catch (const EODBC& e) {
    FReply = std::string(kReplyOdbcError) + " > " + e.what();
  } catch (...) {
    FReply = StepReply + " > " + CurrentExceptionMessage();
  }
}

// Finds a connection this client has open, or gives null. The pointer stays owned by FDatabases
// and is good only until the alias is closed.
TKVHdbc* TOdbcWorkerThread::RetrieveHdbc(const std::string& Alias) const {
  std::string key = LowerCaseWord(Alias);
  for (auto& [alias, database] : CmdSocket().FDatabases) {
    if (alias == key) return database.get();
  }
  return nullptr;
}

// Queries are found by one joined key: alias "Sales" and query "Q1" give "sales.q1". CloseDatabase
// relies on the same form to find the queries of a database.
TOdbcQuery* TOdbcWorkerThread::RetrieveHstmt(const std::string& Alias, const std::string& Query) const {
  std::string key = LowerCaseWord(Alias + "." + Query);
  for (TOdbcQuery& q : CmdSocket().FQueries) {
    if (q.Key == key) return &q;
  }
  return nullptr;
}

// On null the reply is already set, so a caller only has to return.
TOdbcQuery* TOdbcWorkerThread::NamedQuery() {
  TOdbcQuery* q = RetrieveHstmt(Word(2), Word(3));
  if (!q) FReply = kReplyQueryNotOpen;
  return q;
}

// ---- connection-level commands ---------------------------------------------------------------------

void TOdbcWorkerThread::SetDelimiter() {
  Named("SetDelimiter", [&] {
    // Leaving out word 3 sets the delimiter back to one blank.
    CmdSocket().FDelimiter = Word(3).empty() ? " " : Word(3);
    FReply = kReplyOk;
  });
}

void TOdbcWorkerThread::FetchAliases() {
  Named("FetchAliases", [&] {
    const std::string& delimiter = CmdSocket().FDelimiter;
    std::string text;
    // The delimiter goes in front of each name but the first: "Sales" and "Stock" with ";" give
    // "Sales;Stock".
    for (const std::string& name : State().OdbcAliasNames) text += (text.empty() ? "" : delimiter) + name;
    FReply = kReplyOkWith + text;
  });
}

void TOdbcWorkerThread::OpenDatabase() {
  Named("OpenDatabase", [&] {
    std::string alias = LowerCaseWord(Word(3));
    std::string user = LeftStr(Word(4), 255);
    std::string password = LeftStr(Word(5), 255);
    if (alias.empty()) {
      FReply = SyntaxErrorReply(kNeedAliasName);
      return;
    }
    // A client has at most one connection per alias; it must close the alias before opening it
    // again.
    if (RetrieveHdbc(alias)) {
      FReply = kReplyDatabaseAlreadyOpen;
      return;
    }
    std::string dsn;
    {
      // The lock covers only the search and the copying of the alias's values, so a slow connect
      // does not hold up other clients.
      TOdbcAgentState& state = State();
      std::lock_guard lock(state.OdbcAliasLock);
      auto found = std::find_if(state.OdbcAliases.begin(), state.OdbcAliases.end(),
                                [&](const TOdbcAlias& a) { return a.Name == alias; });
      if (found == state.OdbcAliases.end()) {
        FReply = kReplyInvalidAlias;
        return;
      }
      dsn = LeftStr(found->DSN, 255);
      // User and password are taken as a pair: a client that names a user gets its own password
      // word, even an empty one, and not the configured password.
      if (user.empty()) {
        user = LeftStr(found->UserId, 255);
        password = LeftStr(found->Password, 255);
      }
    }
    THdbcPool& pool = CmdSocket().Pool();
    std::unique_ptr<TKVHdbc> database = pool.GetHdbc();
    try {
      database->setDataSource(dsn);
      database->setUserName(user);
      database->setPassword(password);
      database->setIsolationLevel(SQL_TXN_READ_COMMITTED);
      try {
        // ODBC applies the login time-out while connecting, so it has to be set before connect.
        // Zero would mean waiting without limit.
        if (database->loginTimeout() == 0) database->setLoginTimeout(30);
      } catch (...) {
        // A driver that does not take a login time-out keeps its own.
      }
      database->connect();
      // Both reads ask the driver for information and so need the open connection.
      database->ReadCursorCapabilities();
      database->ReadDataSourceKind();
    } catch (...) {
      SendException(kReplyOpenDatabaseFailed);
      // The connection has not entered FDatabases yet, so it is released here; SaveHdbc also
      // disconnects it when connect worked and a later step failed.
      pool.SaveHdbc(std::move(database));
      return;
    }
    // The text is made before the move below, which leaves database null.
    std::string capabilities = CapabilitiesText(database->Concurrency(), database->CursorType());
    CmdSocket().FDatabases.emplace_back(alias, std::move(database));
    FReply = kReplyOkWith + capabilities;
  });
}

void TOdbcWorkerThread::CloseDatabase() {
  Named("CloseDatabase", [&] {
    std::string alias = LowerCaseWord(Word(3));
    if (alias.empty()) {
      FReply = SyntaxErrorReply(kNeedAliasName);
      return;
    }
    TOdbcLineSocket& socket = CmdSocket();
    auto db = std::find_if(socket.FDatabases.begin(), socket.FDatabases.end(),
                           [&](const auto& d) { return d.first == alias; });
    if (db == socket.FDatabases.end()) {
      FReply = kReplyDatabaseNotOpen;
      return;
    }
    // The period keeps other aliases out: "sales." matches "sales.q1" but not "sales2.q1".
    std::string prefix = alias + ".";
    try {
      // Walking backwards allows erasing on the way: erase gives the entry after the removed one,
      // already visited, and the next decrement reaches the one before. With A, B, C, erasing B
      // gives C, and then A follows.
      for (auto q = socket.FQueries.end(); q != socket.FQueries.begin();) {
        --q;
        if (q->Key.compare(0, prefix.size(), prefix) != 0) continue;
        TKVHdbc* owner = q->Database;
        // The statement is taken out before the entry is erased, so the entry is gone even if
        // releasing the statement fails.
        std::unique_ptr<THstmt> statement = std::move(q->Statement);
        q = socket.FQueries.erase(q);
        owner->SaveHstmt(std::move(statement));
      }
    } catch (const std::exception& e) {
      // A failure is only logged: the connection must still be released and the client still gets
      // its OK.
      LogException(e, "CloseDatabase1");
    }
    try {
      socket.Pool().SaveHdbc(std::move(db->second));
    } catch (const std::exception& e) {
      LogException(e, "CloseDatabase2");
    }
    // The entry goes even after a failed disconnect, since its pointer has been moved away; the
    // alias can then be opened again.
    socket.FDatabases.erase(db);
    FReply = kReplyOk;
  });
}

void TOdbcWorkerThread::Transaction(const std::string& Word3) {
  Named("Transaction", [&] {
    TKVHdbc* database = RetrieveHdbc(Word(2));
    if (!database) {
      FReply = kReplyDatabaseNotOpen;
      return;
    }
    try {
      if (Is(Word3, "starttransaction", "st")) {
        database->beginTransaction();
      } else if (Is(Word3, "commit", "ct")) {
        database->commit();
      } else if (Is(Word3, "rollback", "rt")) {
        database->rollback();
      } else {
        // Only "endtransaction" or "et" is left here, as ExecuteCommand passes no other words.
        database->endTransaction();
      }
      FReply = kReplyOk;
    } catch (...) {
      SendException(kReplyTransactionError);
    }
  });
}

}  // namespace pw
