// The ODBC agent's database connections: one ODBC connection per database that a client
// connection has open, with the scroll concurrency and cursor type the data source offers, and the
// pool that makes and frees them one at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "plat/odbc.h"

namespace pw {

using plat::EODBC;
using plat::THdbc;
using plat::THenv;
using plat::THstmt;

// Scroll concurrency (SQL_CONCURRENCY values) and cursor type (SQL_CURSOR_TYPE values) as the
// agent names them.
enum : int32_t { ConcurReadOnly = 1, ConcurLock = 2, ConcurRowVer = 3, ConcurValues = 4 };
enum : int32_t { CursorForwardOnly = 0, CursorKeysetDriven = 1, CursorDynamic = 2, CursorStatic = 3 };

struct TCursorCapabilities {
  int32_t Concurrency = ConcurReadOnly;
  int32_t CursorType = CursorForwardOnly;
};

// The defaults a data source gets from its SQL_SCROLL_CONCURRENCY and SQL_SCROLL_OPTIONS masks:
// the highest concurrency it offers (values, row versions, lock, read-only), and keyset-driven
// when offered, else static, else forward-only (dynamic cursors are never chosen).
TCursorCapabilities CursorCapabilitiesFrom(uint32_t ScrollConcurrency, uint32_t ScrollOptions);
// "Lock/KeysetDriven" and the like: the words of a concurrency and a cursor type.
std::string CapabilitiesText(int32_t Concurrency, int32_t CursorType);

class TKVHdbc : public THdbc {
 public:
  TKVHdbc();
  ~TKVHdbc() override;

  int32_t Concurrency() const { return FCapabilities.Concurrency; }
  int32_t CursorType() const { return FCapabilities.CursorType; }
  // The data source is an SQLite database, which the agent's process opens itself (see
  // pw/OdbcSqlite.h); known after ReadDataSourceKind.
  bool IsSqlite() const { return FSqlite; }

  // A new statement on this connection (its ODBC handle is made at its first use). Statements of
  // one connection are made and freed one at a time; a failure is raised again with
  // "[GetHstmt] " in front.
  std::unique_ptr<THstmt> GetHstmt();
  // Frees the statement (closing its cursor); "[SaveHstmt] " in front of a failure.
  void SaveHstmt(std::unique_ptr<THstmt> Statement);
  // Waits until no statement of this connection is being made or freed.
  void ClearHstmtPool();
  // Reads the defaults from the connected data source (raises EODBC when it cannot tell).
  void ReadCursorCapabilities();
  // Reads what kind of database the connected data source is (raises EODBC when it cannot tell).
  void ReadDataSourceKind();

 private:
  std::mutex FStatementLock;
  TCursorCapabilities FCapabilities;
  bool FSqlite = false;
};

// Makes and frees the agent's connections, one at a time. It keeps none for reuse.
class THdbcPool {
 public:
  // A new connection, not yet connected; "[GetHdbc] " in front of a failure.
  std::unique_ptr<TKVHdbc> GetHdbc();
  // Rolls back what the connection left open (ignoring failures), switches automatic commit back
  // on, disconnects and frees it. A failing disconnect still frees the connection and its handle,
  // and is then raised with "[SaveHdbc] " in front.
  void SaveHdbc(std::unique_ptr<TKVHdbc> Connection);

 private:
  std::mutex FPoolLock;
};

}  // namespace pw
