// ODBC environment, connection and statement objects over unixODBC.
//
// The classes keep the names the suite's ODBC code is written against: THenv (environment),
// THdbc (connection), THstmt (statement) and EODBC (a failed ODBC call). They live in namespace
// plat; the suite brings them in with `using plat::THenv;` and the like.
//
// Threads: one object is used by one thread at a time. Different statements and connections may
// be used on different threads at once (the driver manager serialises what it must).
// Lifetimes: a statement must not outlive its connection; a connection that is disconnected or
// destroyed first detaches its statements, whose later use raises instead of touching a freed
// handle.
//
// Nothing here logs. Diagnostics are put on one line; the password of a connection is kept in
// memory only, never put into a message, and wiped when replaced.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// ---------------------------------------------------------------- failures

// An ODBC call failed. The message is the text of the first diagnostic record of the failing
// handle, on one line; "ODBC Invalid Handle" for SQL_INVALID_HANDLE, "ODBC Return Code <n>" for
// another unexpected return code without a diagnostic, and "Unable to retrieve ODBC error." when
// no diagnostic can be read.
class EODBC : public std::runtime_error {
 public:
  EODBC(const std::string& message, SQLRETURN returnCode, std::string sqlState = {});
  SQLRETURN returnCode() const noexcept { return returnCode_; }
  // Five-character SQLSTATE of the diagnostic ("" when there was none).
  const std::string& sqlState() const noexcept { return sqlState_; }

  // The exception for a call on handle that returned rc.
  static EODBC fromHandle(SQLSMALLINT handleType, SQLHANDLE handle, SQLRETURN rc);

 private:
  SQLRETURN returnCode_;
  std::string sqlState_;
};

// The layer refuses an operation that the driver cannot do correctly (for example a positioned
// update on a driver known to write columns it was told to leave alone). Nothing was changed.
class ENotSupported : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// CR and LF become blanks and trailing blanks are dropped, so that a diagnostic fits one line.
std::string OneLine(std::string text);

// ---------------------------------------------------------------- value texts

// Texts of date and time values: year-mm-dd (the year as it is), hh:mm:ss, and
// year-mm-dd hh:mm:ss.fffffffff (nine digits of nanoseconds).
std::string FormatDate(const SQL_DATE_STRUCT& d);
std::string FormatTime(const SQL_TIME_STRUCT& t);
std::string FormatTimestamp(const SQL_TIMESTAMP_STRUCT& ts);

// Parsers for edited values. A date has exactly 10 characters: year in 1-4, month in 6-7, day in
// 9-10 (the characters between are not looked at), forming a valid date of the years 1 to 9999.
// A time has exactly 8: hours 0-23 in 1-2, minutes 0-59 in 4-5, seconds 0-59 in 7-8. A timestamp
// is a date (then midnight) or 19 characters: a date, one character, a time; fraction 0.
std::optional<SQL_DATE_STRUCT> ParseDate(std::string_view text);
std::optional<SQL_TIME_STRUCT> ParseTime(std::string_view text);
std::optional<SQL_TIMESTAMP_STRUCT> ParseTimestamp(std::string_view text);

// ---------------------------------------------------------------- environment

// The ODBC environment (ODBC version 3 behaviour). shared() is the process-wide one that
// connections use unless they are given another.
class THenv {
 public:
  THenv();
  virtual ~THenv();
  THenv(const THenv&) = delete;
  THenv& operator=(const THenv&) = delete;

  SQLHENV handle() const noexcept { return henv_; }
  static THenv& shared();

 private:
  SQLHENV henv_ = SQL_NULL_HENV;
};

class THstmt;

// ---------------------------------------------------------------- connection

// One ODBC connection. The ODBC handle is allocated at its first use (an option or connect) and
// freed by disconnect; a later use allocates a new one.
class THdbc {
 public:
  explicit THdbc(THenv& env = THenv::shared());
  // Disconnects (rolling back an open transaction) and frees the handle; never throws.
  virtual ~THdbc();
  THdbc(const THdbc&) = delete;
  THdbc& operator=(const THdbc&) = delete;

  // What connect uses: data source name, user name and password.
  void setDataSource(const std::string& name) { dataSource_ = name; }
  void setUserName(const std::string& name) { userName_ = name; }
  void setPassword(const std::string& password);

  // Transaction isolation (an SQL_TXN_* value; 0 keeps the driver's default). It is applied right
  // after connecting, when the driver offers that level and reports another one; a driver that
  // does not offer it keeps its default.
  void setIsolationLevel(SQLUINTEGER level) { isolation_ = level; }

  // SQL_ATTR_LOGIN_TIMEOUT in seconds.
  SQLUINTEGER loginTimeout();
  void setLoginTimeout(SQLUINTEGER seconds);

  // SQLConnect with the data source, user and password; never prompts. Raises EODBC.
  void connect();
  // SQLDisconnect. When the driver refuses (for example over an open transaction), the
  // transaction is rolled back and the disconnect retried; the handle is freed in every case, and
  // the refusal is then raised as EODBC.
  void disconnect();
  bool connected() const noexcept { return connected_; }

  // The connection handle, allocated when missing.
  SQLHDBC handle();
  bool hasHandle() const noexcept { return hdbc_ != SQL_NULL_HDBC; }

  // Transactions. beginTransaction switches automatic commit off; commit and rollback end the
  // current transaction (SQLEndTran); endTransaction commits and switches automatic commit on.
  void beginTransaction();
  void commit();
  void rollback();
  void endTransaction();
  bool autoCommit();

  // SQLGetInfo. infoInteger reads 16- and 32-bit items alike.
  SQLUINTEGER infoInteger(SQLUSMALLINT infoType);
  std::string infoString(SQLUSMALLINT infoType);

  // SQL_DRIVER_NAME of the connected driver ("" before the first connect).
  const std::string& driverName() const noexcept { return driverName_; }
  // SQL_POS_* bits (SQL_POS_REFRESH, SQL_POS_UPDATE, SQL_POS_DELETE, SQL_POS_ADD) of the
  // positioned operations this layer carries out correctly on this connection: the driver's
  // SQL_POS_OPERATIONS without those the driver is known to get wrong. 0 before connecting.
  SQLUINTEGER positionedOperations() const noexcept { return posOperations_; }
  // SQL_POS_OPERATIONS as the driver reports it.
  SQLUINTEGER driverPositionedOperations() const noexcept { return driverPosOperations_; }

  // For statements built from a result's description: the identifier quote (SQL_IDENTIFIER_
  // QUOTE_CHAR; "" when the driver has none), an identifier quoted with it (inner quotes doubled;
  // raises ENotSupported when the driver has no quote), and the primary key columns of a table
  // in key order.
  std::string identifierQuote();
  std::string quoteIdentifier(const std::string& name);
  std::vector<std::string> primaryKeys(const std::string& schema, const std::string& table);

  // True when the driver's SQLSetPos(SQL_REFRESH) is known to fill the buffers wrongly, so that
  // THstmt::doRefresh re-reads the current row with a fetch instead.
  bool refreshesByFetch() const noexcept { return refreshByFetch_; }
  // True when the driver is known to begin a transaction (automatic commit off) only at the next
  // statement it executes, so that a positioned operation before it would be committed at once.
  bool transactionBeginsLate() const noexcept { return transactionBeginsLate_; }

 private:
  friend class THstmt;
  void attach(THstmt* stmt);
  void detach(THstmt* stmt);
  void detachStatements();
  void freeHandle() noexcept;
  void learnDriver();

  THenv& env_;
  SQLHDBC hdbc_ = SQL_NULL_HDBC;
  bool connected_ = false;
  std::string dataSource_, userName_, password_;
  SQLUINTEGER isolation_ = 0;
  std::string driverName_;
  SQLUINTEGER driverPosOperations_ = 0;
  SQLUINTEGER posOperations_ = 0;
  bool refreshByFetch_ = false;
  bool transactionBeginsLate_ = false;
  std::mutex statementsLock_;
  std::set<THstmt*> statements_;
};

// ---------------------------------------------------------------- statement

// A result column as described by the driver and bound by the statement.
struct TColumn {
  SQLUSMALLINT number = 0;      // 1 is the first result column
  std::string name;             // at most 255 characters
  SQLSMALLINT sqlType = 0;      // SQL type as the driver reports it (ODBC 3 codes)
  SQLULEN size = 0;
  SQLSMALLINT decimalDigits = 0;
  SQLSMALLINT nullable = SQL_NULLABLE_UNKNOWN;
  bool isUnsigned = false;
  // The C type the value is held in: SQL_C_CHAR (character types and BIGINT), SQL_C_DOUBLE
  // (NUMERIC, DECIMAL, FLOAT, DOUBLE), SQL_C_FLOAT (REAL), SQL_C_SLONG / SQL_C_ULONG (INTEGER),
  // SQL_C_SSHORT / SQL_C_USHORT (SMALLINT), SQL_C_STINYINT / SQL_C_UTINYINT (TINYINT),
  // SQL_C_BIT, SQL_C_TYPE_DATE, SQL_C_TYPE_TIME, SQL_C_TYPE_TIMESTAMP, or SQL_C_BINARY
  // (binary and every other type).
  SQLSMALLINT cType = SQL_C_BINARY;
  // Long columns (long character, long binary and unknown types) are not bound: they are read
  // whole with SQLGetData after each fetch. A bound character column holds at most
  // kCharBufferSize - 1 characters, a bound binary one kCharBufferSize bytes (a longer value
  // arrives cut).
  bool isLong = false;
  // Where the column comes from, for statements built from the result ("" when unknown).
  std::string schemaName;
  std::string tableName;
  std::string baseColumnName;
};

// The buffer of a bound character or binary column, terminating NUL included.
inline constexpr SQLLEN kCharBufferSize = 255;
// Piece size of long columns read with SQLGetData.
inline constexpr SQLLEN kLongPieceSize = 32768;

enum class TParamType : SQLSMALLINT {
  Input = SQL_PARAM_INPUT,
  InputOutput = SQL_PARAM_INPUT_OUTPUT,
  Output = SQL_PARAM_OUTPUT,
};

// One column value of a positioned update or insert: the column number and its value as text
// (nullopt for NULL). The text is converted to the column's C type: character data with trailing
// blanks removed, a decimal number, an integer (range checked), a date, time or timestamp as
// ParseDate, ParseTime and ParseTimestamp take them.
struct TColumnValue {
  SQLUSMALLINT column = 0;
  std::optional<std::string> value;
};

class THstmt {
 public:
  explicit THstmt(THdbc& dbc);
  // Closes and frees the handle; never throws.
  virtual ~THstmt();
  THstmt(const THstmt&) = delete;
  THstmt& operator=(const THstmt&) = delete;

  // The connection; raises when it was disconnected or destroyed since.
  THdbc& hdbc() const;

  // The statement handle, allocated at first use. Allocation applies, in this order and each only
  // when the driver accepts it (otherwise the driver's setting stays): SQL_ATTR_CONCURRENCY,
  // SQL_ATTR_CURSOR_TYPE, a row set of one row, and variable bookmarks for every cursor type
  // but forward-only. The cursor library is never used.
  SQLHSTMT handle();

  // Scroll concurrency (SQL_CONCUR_*) and cursor type (SQL_CURSOR_*). Setting one on an allocated
  // handle applies it at once (raises EODBC when refused). Reading gives what the driver uses
  // once the handle exists (a driver may fall back, for example from keyset-driven to static),
  // else the value asked for. Defaults: read-only, forward-only.
  void setConcurrency(SQLULEN concurrency);
  SQLULEN concurrency();
  void setCursorType(SQLULEN cursorType);
  SQLULEN cursorType();
  // True when the statement keeps bookmarks (SQL_ATTR_USE_BOOKMARKS is on).
  bool usesBookmarks();

  // SQL_ATTR_QUERY_TIMEOUT in seconds.
  SQLULEN queryTimeout();
  void setQueryTimeout(SQLULEN seconds);

  // The SQL text, sent as it is: no parameter-name translation, colons stay as they are.
  void setSql(const std::string& sql) { sql_ = sql; }
  // Closes any cursor, drops the column and parameter bindings and prepares the SQL text.
  void prepare();
  // Executes the prepared statement (again). An UPDATE or DELETE that matched no row succeeds.
  void execute();
  // Closes the cursor; the statement stays prepared. No effect without an open cursor.
  void closeCursor();
  // SQLRowCount: rows changed by the last INSERT, UPDATE or DELETE (-1 when unknown).
  SQLLEN rowCount();

  // Parameters, bound as character data (SQL_C_CHAR to SQL_CHAR), in buffers this object owns:
  // at least 255 bytes, more for a longer input value. value nullopt binds NULL.
  void bindParameter(SQLUSMALLINT number, TParamType type, const std::optional<std::string>& value);
  // An input parameter that takes the parameter's default (SQL_DEFAULT_PARAM).
  void bindDefaultParameter(SQLUSMALLINT number);
  // The value of a parameter after execution (output and input/output ones carry the driver's
  // value); nullopt for NULL or an unknown parameter. Readable until the next prepare or bind.
  std::optional<std::string> parameterValue(SQLUSMALLINT number) const;
  // SQLFreeStmt(SQL_RESET_PARAMS): the driver lets go of the buffers; their values stay readable.
  void resetParameters();

  // The result columns, described and bound at the first request for them or the first fetch.
  SQLSMALLINT columnCount();
  const TColumn& column(SQLUSMALLINT number);

  // Moves the cursor (SQL_FETCH_NEXT, _PRIOR, _FIRST, _LAST, _ABSOLUTE, _RELATIVE, _BOOKMARK with
  // offset). True when a row came; false for no row (SQL_NO_DATA); raises EODBC otherwise. On a
  // forward-only cursor every orientation is a forward fetch (SQLFetch). After a row came, long
  // columns are read.
  bool fetch(SQLSMALLINT orientation, SQLLEN offset = 0);
  bool fetchNext() { return fetch(SQL_FETCH_NEXT); }
  bool fetchPrior() { return fetch(SQL_FETCH_PRIOR); }
  bool fetchFirst() { return fetch(SQL_FETCH_FIRST); }
  bool fetchLast() { return fetch(SQL_FETCH_LAST); }
  bool fetchAbsolute(SQLLEN row) { return fetch(SQL_FETCH_ABSOLUTE, row); }
  bool fetchRelative(SQLLEN rows) { return fetch(SQL_FETCH_RELATIVE, rows); }
  bool fetchBookmark(std::int64_t bookmark);
  // The bookmark of the current row; raises EODBC when there is none or bookmarks are off.
  std::int64_t bookmark();
  // SQL_ROW_* status of the current row as the driver reported it with the last fetch or
  // positioned operation.
  SQLUSMALLINT rowStatus() const noexcept { return rowStatus_; }

  // Values of the current row.
  bool isNull(SQLUSMALLINT column);
  // Text of a value: character data up to its end, dates and times as FormatDate, FormatTime and
  // FormatTimestamp give them, integers in decimal; trailing blanks and control characters are
  // removed from all of these. Floating values in their shortest exact form; binary data as its
  // bytes. "" for NULL.
  std::string text(SQLUSMALLINT column);
  // SQL_C_DOUBLE and SQL_C_FLOAT values (a float widened); raises for other types.
  double asDouble(SQLUSMALLINT column);
  // The value exactly as the data source holds it, for finding its row again: character data as
  // the driver gave it (trailing blanks kept), integers in decimal, doubles in their shortest
  // exact form. nullopt for NULL and wherever the fetched value may differ from the stored one: a
  // character value cut to its buffer, long and binary columns, single-precision values, dates,
  // times and timestamps (whose stored text the driver may have reformatted).
  std::optional<std::string> exactText(SQLUSMALLINT column);

  // Positioned operations on the current row (row 1 of the one-row row set). supports() tells
  // whether the connection can do an operation (an SQL_POS_* bit) correctly; the operations
  // raise ENotSupported otherwise, before any ODBC call. doUpdate and doInsert write exactly the
  // given columns, columns not given are left as they are (for an insert: their defaults); long
  // and long character values are bound in buffers sized to the value. A driver's report of a
  // conflict (SQLSTATE 01001, or a row status of SQL_ROW_ERROR) raises EODBC; so does a driver's
  // request for data at execution. Every value is converted before anything is written: a value
  // that does not convert (std::invalid_argument) or an unknown column (std::out_of_range)
  // changes nothing, and after any failure the row holds its fetched values again. On a driver
  // whose refresh is known to be wrong, doRefresh re-reads the current row with a fetch
  // relative 0 (so it needs a scrollable cursor there: ENotSupported on a forward-only one).
  bool supports(SQLUINTEGER posOperation);
  void doUpdate(const std::vector<TColumnValue>& values);
  void doInsert(const std::vector<TColumnValue>& values);
  void doDelete();
  void doRefresh();

 private:
  struct Column;
  struct Param;
  friend class THdbc;
  void detachFromConnection() noexcept;
  void freeHandle() noexcept;
  void check(SQLRETURN rc);
  void describe();
  Column& col(SQLUSMALLINT number);
  void readLongColumns();
  void editRow(SQLUSMALLINT operation, const std::vector<TColumnValue>& values);
  void setPos(SQLUSMALLINT operation);
  void requireSupport(SQLUINTEGER posOperation, const char* what);

  THdbc* dbc_;
  SQLHSTMT hstmt_ = SQL_NULL_HSTMT;
  SQLULEN concurrency_ = SQL_CONCUR_READ_ONLY;
  SQLULEN cursorType_ = SQL_CURSOR_FORWARD_ONLY;
  std::optional<SQLULEN> effectiveCursorType_;
  std::string sql_;
  bool described_ = false;
  std::vector<std::unique_ptr<Column>> columns_;
  std::map<SQLUSMALLINT, std::unique_ptr<Param>> params_;
  SQLUSMALLINT rowStatus_ = SQL_ROW_NOROW;
  std::int64_t bookmarkBuffer_ = 0;
};

}  // namespace plat
