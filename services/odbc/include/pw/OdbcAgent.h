// The ODBC agent: clients name ODBC data sources by the aliases of the agent's settings file, open
// them as databases of their connection, run SQL on them, keep named queries (open result sets),
// fetch their rows as delimited text and change rows through them.
//
// Requests (after the transaction ID; words in any case, each with a short form):
//   OpenDatabase alias [user [password]]     CloseDatabase alias      SetDelimiter [d]   FetchAliases
//   alias.Execute [prefix] sql               alias.OpenQuery query [prefix] sql   alias.CloseQuery query
//   alias.StartTransaction | Commit | Rollback | EndTransaction
//   alias.query.Fetch | FetchNext | FetchPrev | FetchFirst | FetchLast | FetchRelative n |
//               FetchAbsolute n | FetchBookmark b | FetchColumns | Bookmark
//   alias.query.PosUpdate column=value,... | PosInsert column=value,... | PosDelete | PosRefresh
//
// The requests of one client connection run one at a time, in arrival order, so a connection's
// databases and queries are never used by two workers at once.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "pw/AgentThrd.h"
#include "pw/KvHdbc.h"
#include "pw/KvProgramIni.h"
#include "pw/OdbcText.h"

namespace pw {

// Process-wide state of the agent, made when it starts.
struct TOdbcAgentState {
  TOdbcAliasList OdbcAliases;             // names lower-cased; read-only once made
  std::vector<std::string> OdbcAliasNames;  // as configured, in the settings' order
  std::mutex OdbcAliasLock;
  std::shared_ptr<THdbcPool> HdbcPool = std::make_shared<THdbcPool>();
};

// An open query of a client connection.
struct TOdbcQuery {
  std::string Key;  // alias + "." + query name, lower-cased
  TKVHdbc* Database = nullptr;
  std::unique_ptr<THstmt> Statement;
  int32_t Concurrency = ConcurReadOnly;  // as the query was opened with
  bool OnRow = false;                    // the last move of its cursor landed on a row
  // The row number the cursor stands on, as far as the moves tell: 0 before the first row, -1
  // when not known (after the last row, after a move to the last row or to a bookmark).
  SQLLEN Position = 0;
};

// One client connection: its delimiter, its databases and their queries.
class TOdbcLineSocket : public TAgentLineSocket {
 public:
  explicit TOdbcLineSocket(std::shared_ptr<THdbcPool> Pool) : FPool(std::move(Pool)) {}
  // Frees every query, then gives every database back to the pool; failures are logged.
  ~TOdbcLineSocket() override;

  std::string FDelimiter = " ";
  std::vector<std::pair<std::string, std::unique_ptr<TKVHdbc>>> FDatabases;  // alias lower-cased
  std::vector<TOdbcQuery> FQueries;
  THdbcPool& Pool() const { return *FPool; }

 private:
  std::shared_ptr<THdbcPool> FPool;
};

class TOdbcSocketThread;

class TOdbcWorkerThread : public TWorkerThread {
 public:
  TOdbcWorkerThread(TSocketThread& SocketThread, std::string Name);

 protected:
  void ExecuteCommand() override;

 private:
  TOdbcLineSocket& CmdSocket() const { return ConnectionAs<TOdbcLineSocket>(); }
  TOdbcAgentState& State() const;
  void SendException(const std::string& StepReply);
  TKVHdbc* RetrieveHdbc(const std::string& Alias) const;
  TOdbcQuery* RetrieveHstmt(const std::string& Alias, const std::string& Query) const;
  // The query a query-level command names (alias FWords[2], query FWords[3]), or null after
  // answering kReplyQueryNotOpen (pw/OdbcReplies.h).
  TOdbcQuery* NamedQuery();

  // Connection level and transactions.
  void SetDelimiter();
  void OpenDatabase();
  void CloseDatabase();
  void FetchAliases();
  void Transaction(const std::string& Word);
  // Statements.
  void ExecuteSQL();
  void OpenQuery();
  void CloseQuery();
  // On an SQLite data source, a statement that would open or write files other than its
  // database is answered StepReply + " > " + why, and true returned (see pw/OdbcSqlite.h).
  bool RefuseForeignFiles(const TKVHdbc& Database, const std::string& Sql, const std::string& StepReply);
  void PrepareAndBind(THstmt& Statement, const TKVHdbc& Database, const std::string& Sql, int32_t Concurrency,
                      int32_t CursorType, const std::vector<TParamSlot>& Slots);
  void SendExecuteResult(const THstmt& Statement, const std::vector<TParamSlot>& Slots);
  // Fetches.
  void Fetch(int Mode);
  void Bookmark();
  void SendCurrentRow(THstmt& Statement);
  // Positioned edits.
  void PositionedEdit(int Mode);
  void CheckCursorPosition(TOdbcQuery& Query);

  TOdbcSocketThread& FOdbcThread;
};

class TOdbcSocketThread : public TSocketThread {
 public:
  // SettingsFile empty: the program's own settings file.
  explicit TOdbcSocketThread(std::filesystem::path SettingsFile = {}, TAgentTimings Timings = DefaultAgentTimings());

  // Valid from the start of the agent until its end (the workers use it only in between).
  TOdbcAgentState& State() const { return *FState; }

 protected:
  void Initialize() override;
  void Shutdown() override;

 private:
  std::filesystem::path FSettingsFile;
  std::shared_ptr<TOdbcAgentState> FState;
};

}  // namespace pw
