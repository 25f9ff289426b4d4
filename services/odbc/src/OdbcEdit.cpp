// Positioned edits: the value list, its checks, and the edit through the driver or by statement.
#include "pw/OdbcEdit.h"

#include <algorithm>
#include <map>

#include "OdbcCommon.h"
#include "plat/text.h"
#include "pw/LineProtocol.h"
#include "pw/NTSrvc.h"
#include "pw/OdbcAgent.h"
#include "pw/OdbcReplies.h"
#include "pw/Strings.h"

namespace pw {

using namespace odbcagent;

namespace {

bool SameName(const std::string& A, const std::string& B) { return plat::equalsIgnoreCase(A, B); }

SQLUSMALLINT FindColumn(THstmt& Statement, const std::string& Text) {
  SQLSMALLINT count = Statement.columnCount();
  try {
    int n = StrToInt(Text);
    if (n < 1 || n > count) throw Exception("Invalid column number: " + std::to_string(n));
    return static_cast<SQLUSMALLINT>(n);
  } catch (const EConvertError&) {
    // Not a number: the text names the column.
  }
  for (SQLUSMALLINT c = 1; c <= count; ++c) {
    if (SameName(Statement.column(c).name, Text)) return c;
  }
  throw Exception("Invalid column name: " + Text);
}

// Runs one statement of the edit's transaction handling.
void RunSql(TKVHdbc& Database, const char* Sql) {
  std::unique_ptr<THstmt> s = Database.GetHstmt();
  s->setSql(Sql);
  s->prepare();
  s->execute();
  Database.SaveHstmt(std::move(s));
}

// Executes Statement so that it changes exactly one row or nothing at all.
void ExecuteForOneRow(TKVHdbc& Database, THstmt& Statement) {
  bool own = Database.autoCommit();
  if (own) {
    Database.beginTransaction();
  } else {
    RunSql(Database, "SAVEPOINT pwedit");
  }
  try {
    Statement.execute();
    SQLLEN n = Statement.rowCount();
    if (n == 0) throw Exception("The row was not found: it was changed or deleted since it was fetched");
    if (n != 1) throw Exception("The edit would change " + std::to_string(n) + " rows, not one");
    if (own) {
      Database.endTransaction();
    } else {
      RunSql(Database, "RELEASE SAVEPOINT pwedit");
    }
  } catch (...) {
    try {
      if (own) {
        Database.rollback();
        Database.endTransaction();
      } else {
        RunSql(Database, "ROLLBACK TO SAVEPOINT pwedit");
        RunSql(Database, "RELEASE SAVEPOINT pwedit");
      }
    } catch (...) {
      // The edit's own failure is the one answered; a rollback that fails as well leaves the
      // client's transaction to its own commit or rollback.
    }
    throw;
  }
}

struct TCondition {
  std::vector<std::string> Parts;
  std::vector<std::string> Values;
};

// The condition that finds the current row of Query in its table.
TCondition RowCondition(TKVHdbc& Database, THstmt& Query, const std::vector<SQLUSMALLINT>& TableColumns) {
  const plat::TColumn& first = Query.column(1);
  std::vector<std::string> keys;
  try {
    keys = Database.primaryKeys(first.schemaName, first.tableName);
  } catch (const EODBC&) {
    // A driver that cannot tell its keys: the row is found by its values.
  }
  TCondition byKey;
  for (const std::string& key : keys) {
    auto c = std::find_if(TableColumns.begin(), TableColumns.end(),
                          [&](SQLUSMALLINT c) { return SameName(Query.column(c).baseColumnName, key); });
    std::optional<std::string> value = c == TableColumns.end() ? std::nullopt : Query.exactText(*c);
    if (!value) {
      byKey.Parts.clear();
      break;
    }
    byKey.Parts.push_back(Database.quoteIdentifier(Query.column(*c).baseColumnName) + " = ?");
    byKey.Values.push_back(*value);
  }
  if (!byKey.Parts.empty()) return byKey;
  // Every part must hold for the current row, so that a statement changing one row changes that
  // row: a value known only cut or reformatted is left out (the condition gets weaker, never wrong).
  TCondition byValues;
  for (SQLUSMALLINT c : TableColumns) {
    std::string name = Database.quoteIdentifier(Query.column(c).baseColumnName);
    if (Query.isNull(c)) {
      byValues.Parts.push_back(name + " IS NULL");
    } else if (std::optional<std::string> value = Query.exactText(c)) {
      byValues.Parts.push_back(name + " = ?");
      byValues.Values.push_back(*value);
    }
  }
  if (byValues.Parts.empty()) throw Exception("The row cannot be identified in table " + first.tableName);
  return byValues;
}

std::string Joined(const std::vector<std::string>& Parts, const std::string& Separator) {
  std::string out;
  for (const std::string& p : Parts) out += (out.empty() ? "" : Separator) + p;
  return out;
}

// A driver that begins the client's transaction only at its next statement would commit a
// positioned change at once, out of reach of a later rollback: a statement of no effect makes it
// begin the transaction first.
void BeginDriversTransaction(TKVHdbc& Database) {
  if (!Database.transactionBeginsLate() || Database.autoCommit()) return;
  RunSql(Database, "SELECT 1");
}

// A static cursor of a driver whose static cursors do not see the changes made through them (the
// SQLite driver's is a snapshot taken when the query ran) would go on showing a row as it was
// before the edit: after an edit by statement the query runs again and its cursor goes back to
// the row number it stood on, so that fetching the row again shows what the data source holds.
void ShowEditInQuery(TOdbcQuery& Query, TEditKind Kind) {
  THstmt& s = *Query.Statement;
  if (s.cursorType() != SQL_CURSOR_STATIC) return;
  SQLUINTEGER seen = 0;
  try {
    seen = Query.Database->infoInteger(SQL_STATIC_SENSITIVITY);
  } catch (const EODBC&) {
    // A driver that does not tell is taken to show no change: the query runs again.
  }
  SQLUINTEGER needed = Kind == TEditKind::Insert ? SQL_SS_ADDITIONS
                       : Kind == TEditKind::Update ? SQL_SS_UPDATES
                                                   : SQL_SS_DELETIONS;
  if (seen & needed) return;
  // The edit itself is done and stays done: a failure here only leaves the query without a row.
  SQLLEN row = Query.Position;
  Query.OnRow = false;
  Query.Position = -1;
  try {
    s.closeCursor();
    s.execute();
    Query.Position = 0;
    if (row > 0) {
      Query.OnRow = s.fetchAbsolute(row);
      Query.Position = Query.OnRow ? row : -1;
    }
  } catch (const std::exception& e) {
    LogException(e, "PositionedEdit");
  }
}

}  // namespace

void EditRowByStatement(TKVHdbc& Database, THstmt& Query, bool OnRow, TEditKind Kind,
                        const std::vector<plat::TColumnValue>& Values) {
  if (Query.columnCount() < 1) throw Exception("The query has no columns");
  if (Kind != TEditKind::Insert && !OnRow) throw Exception("There is no current row");
  const plat::TColumn& first = Query.column(1);
  if (first.tableName.empty()) throw Exception("The table of the query's first column is not known");
  auto inTable = [&](const plat::TColumn& c) {
    return SameName(c.tableName, first.tableName) && SameName(c.schemaName, first.schemaName);
  };
  std::vector<SQLUSMALLINT> tableColumns;
  for (SQLUSMALLINT c = 1; c <= Query.columnCount(); ++c) {
    if (inTable(Query.column(c))) tableColumns.push_back(c);
  }
  for (const plat::TColumnValue& v : Values) {
    const plat::TColumn& c = Query.column(v.column);
    if (!inTable(c)) throw Exception("Column " + c.name + " is not a column of table " + first.tableName);
  }
  if (Query.concurrency() == SQL_CONCUR_READ_ONLY) throw Exception("The query was opened read-only");
  std::string table = Database.quoteIdentifier(first.tableName);
  if (!first.schemaName.empty()) table = Database.quoteIdentifier(first.schemaName) + "." + table;

  std::string sql;
  std::vector<std::optional<std::string>> parameters;
  std::vector<std::string> names, markers;
  for (const plat::TColumnValue& v : Values) {
    names.push_back(Database.quoteIdentifier(Query.column(v.column).baseColumnName));
    markers.push_back("?");
    parameters.push_back(v.value);
  }
  if (Kind == TEditKind::Insert) {
    sql = "INSERT INTO " + table + " (" + Joined(names, ", ") + ") VALUES (" + Joined(markers, ", ") + ")";
  } else {
    TCondition where = RowCondition(Database, Query, tableColumns);
    if (Kind == TEditKind::Update) {
      for (std::string& n : names) n += " = ?";
      sql = "UPDATE " + table + " SET " + Joined(names, ", ");
    } else {
      parameters.clear();
      sql = "DELETE FROM " + table;
    }
    sql += " WHERE " + Joined(where.Parts, " AND ");
    parameters.insert(parameters.end(), where.Values.begin(), where.Values.end());
  }

  std::unique_ptr<THstmt> edit = Database.GetHstmt();
  try {
    edit->setSql(sql);
    edit->prepare();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      edit->bindParameter(static_cast<SQLUSMALLINT>(i + 1), plat::TParamType::Input, parameters[i]);
    }
    ExecuteForOneRow(Database, *edit);
  } catch (...) {
    Database.SaveHstmt(std::move(edit));
    throw;
  }
  Database.SaveHstmt(std::move(edit));
}

void TOdbcWorkerThread::CheckCursorPosition(TOdbcQuery& Query) {
  if (Query.OnRow) return;
  THstmt& s = *Query.Statement;
  bool forwardOnly = s.cursorType() == SQL_CURSOR_FORWARD_ONLY;
  if (s.fetchNext()) {
    Query.OnRow = true;
    Query.Position = Query.Position >= 0 ? Query.Position + 1 : -1;
  } else if (!forwardOnly && s.fetchPrior()) {
    Query.OnRow = true;
    Query.Position = -1;
  }
  if (!Query.OnRow) {
    throw Exception(forwardOnly ? "Not allowed when cursor is past end of result set"
                                : "Not allowed in empty result set");
  }
}

void TOdbcWorkerThread::PositionedEdit(int Mode) {
  Named("PositionedEdit", [&] {
    static const char* const kStepReplies[] = {kReplyInsertError, kReplyUpdateError, kReplyDeleteError,
                                               kReplyRefreshError};
    const std::string stepReply = kStepReplies[Mode];
    bool withValues = Mode == EditInsert || Mode == EditUpdate;
    std::string list = Trim(Arguments());
    if (withValues && list.empty()) {
      FReply = SyntaxErrorReply(kNeedUpdateValues);
      return;
    }
    TOdbcQuery* q = NamedQuery();
    if (!q) return;
    THstmt& s = *q->Statement;
    try {
      if (Mode == EditInsert) CheckCursorPosition(*q);
      // Every value is checked before anything is written; a column named twice takes the last.
      std::map<SQLUSMALLINT, std::optional<std::string>> named;
      if (withValues) {
        for (const TValueItem& item : ParseValueList(list)) {
          SQLUSMALLINT c = FindColumn(s, item.Column);
          named[c] = CheckColumnValue(s.column(c), item.Value);
        }
      }
      std::vector<plat::TColumnValue> values;
      for (auto& [column, value] : named) values.push_back({column, value});
      // A query opened read-only changes nothing, whatever the driver would let through (the
      // SQLite driver deletes through a read-only cursor).
      if (Mode != EditRefresh && q->Concurrency == ConcurReadOnly) throw Exception("The query was opened read-only");
      if (Mode != EditRefresh) BeginDriversTransaction(*q->Database);
      static const SQLUINTEGER kOperations[] = {SQL_POS_ADD, SQL_POS_UPDATE, SQL_POS_DELETE};
      static const TEditKind kKinds[] = {TEditKind::Insert, TEditKind::Update, TEditKind::Delete};
      if (Mode == EditRefresh) {
        s.doRefresh();
      } else if (s.supports(kOperations[Mode])) {
        if (Mode == EditInsert) {
          s.doInsert(values);
        } else if (Mode == EditUpdate) {
          s.doUpdate(values);
        } else {
          s.doDelete();
        }
      } else {
        EditRowByStatement(*q->Database, s, q->OnRow, kKinds[Mode], values);
        ShowEditInQuery(*q, kKinds[Mode]);
      }
      FReply = kReplyOk;
    } catch (...) {
      SendException(stepReply);
    }
  });
}

}  // namespace pw
