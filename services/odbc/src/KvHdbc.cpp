#include "pw/KvHdbc.h"

#include <optional>

#include "OdbcCommon.h"
#include "pw/LineProtocol.h"

namespace pw {

TCursorCapabilities CursorCapabilitiesFrom(uint32_t ScrollConcurrency, uint32_t ScrollOptions) {
  TCursorCapabilities c;
  if (ScrollConcurrency & SQL_SCCO_READ_ONLY) c.Concurrency = ConcurReadOnly;
  if (ScrollConcurrency & SQL_SCCO_LOCK) c.Concurrency = ConcurLock;
  if (ScrollConcurrency & SQL_SCCO_OPT_ROWVER) c.Concurrency = ConcurRowVer;
  if (ScrollConcurrency & SQL_SCCO_OPT_VALUES) c.Concurrency = ConcurValues;
  if (ScrollOptions & SQL_SO_FORWARD_ONLY) c.CursorType = CursorForwardOnly;
  if (ScrollOptions & SQL_SO_STATIC) c.CursorType = CursorStatic;
  if (ScrollOptions & SQL_SO_KEYSET_DRIVEN) c.CursorType = CursorKeysetDriven;
  return c;
}

std::string CapabilitiesText(int32_t Concurrency, int32_t CursorType) {
  std::string text;
  switch (Concurrency) {
    case ConcurReadOnly: text = "ReadOnly"; break;
    case ConcurLock: text = "Lock"; break;
    case ConcurRowVer: text = "RowVer"; break;
    case ConcurValues: text = "Values"; break;
  }
  switch (CursorType) {
    case CursorForwardOnly: text += "/ForwardOnly"; break;
    case CursorKeysetDriven: text += "/KeysetDriven"; break;
    case CursorDynamic: text += "/Dynamic"; break;
    case CursorStatic: text += "/Static"; break;
  }
  return text;
}

// The driver manager's cursor library is left off (the layer never switches it on): it breaks
// drivers that have scrollable cursors of their own, and both drivers of the system have them.
TKVHdbc::TKVHdbc() = default;

TKVHdbc::~TKVHdbc() { ClearHstmtPool(); }

std::unique_ptr<THstmt> TKVHdbc::GetHstmt() {
  return Named("GetHstmt", [&] {
    std::lock_guard lock(FStatementLock);
    return std::make_unique<THstmt>(*this);
  });
}

void TKVHdbc::SaveHstmt(std::unique_ptr<THstmt> Statement) {
  Named("SaveHstmt", [&] {
    std::lock_guard lock(FStatementLock);
    Statement.reset();
  });
}

void TKVHdbc::ClearHstmtPool() { std::lock_guard lock(FStatementLock); }

void TKVHdbc::ReadCursorCapabilities() {
  FCapabilities = {};
  FCapabilities = CursorCapabilitiesFrom(infoInteger(SQL_SCROLL_CONCURRENCY), infoInteger(SQL_SCROLL_OPTIONS));
}

void TKVHdbc::ReadDataSourceKind() { FSqlite = LowerCaseWord(infoString(SQL_DBMS_NAME)) == "sqlite"; }

std::unique_ptr<TKVHdbc> THdbcPool::GetHdbc() {
  return Named("GetHdbc", [&] {
    std::lock_guard lock(FPoolLock);
    return std::make_unique<TKVHdbc>();
  });
}

void THdbcPool::SaveHdbc(std::unique_ptr<TKVHdbc> Connection) {
  if (!Connection) return;
  Named("SaveHdbc", [&] {
    std::lock_guard lock(FPoolLock);
    Connection->ClearHstmtPool();
    std::optional<Exception> failure;
    if (Connection->connected()) {
      // A broken connection must still be freed: only the disconnect itself is reported.
      try {
        Connection->rollback();
      } catch (...) {
        // Rolling back and ending the transaction are tried for a clean disconnect; when the
        // connection is broken, the disconnect below reports it.
      }
      try {
        Connection->endTransaction();
      } catch (...) {
        // See above: the disconnect reports a broken connection.
      }
      try {
        Connection->disconnect();
      } catch (...) {
        failure.emplace(CurrentExceptionMessage());
      }
    }
    Connection->setDataSource("");
    Connection->setUserName("");
    Connection->setPassword("");
    Connection.reset();
    if (failure) throw *failure;
  });
}

}  // namespace pw
