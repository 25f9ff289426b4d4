/*
 * Runs one SQL statement through an ODBC statement handle and holds the row its cursor stands on.
 * The handle is allocated on first use with the remembered settings and given up when the
 * connection closes. The order of calls is prepare, bind parameters, execute, fetch; columns are
 * described and bound when first needed. The driver fills short columns through bound buffers,
 * while long ones are read in pieces after a successful fetch. Positioned edits turn texts into
 * bytes for those columns, call SQLSetPos and then put the bindings back. The driver keeps the
 * addresses of bound buffers, so these must outlive the bindings.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string.h>

#include "plat/odbc.h"
#include "plat/text.h"

namespace plat {

namespace {

// The C type a column is asked for and the room it gets. A long column is never bound for
// fetching; readLongColumns gets its value with SQLGetData instead.
struct Binding {
  SQLSMALLINT cType;
  SQLLEN size;  // bytes of the bound buffer; 0 for long columns
  bool isLong;
};

// How a column of a given SQL type is held (ODBC 2 and 3 codes alike).
Binding bindingFor(SQLSMALLINT sqlType, bool isUnsigned) {
  switch (sqlType) {
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    // As text a BIGINT keeps all its digits; a double would turn 9007199254740993 into
    // 9007199254740992. It also means that encode passes an edited BIGINT on as text without
    // checking that it is a number.
    case SQL_BIGINT:
      return {SQL_C_CHAR, kCharBufferSize, false};
    case SQL_LONGVARCHAR:
    case SQL_WLONGVARCHAR:
      return {SQL_C_CHAR, 0, true};
    case SQL_NUMERIC:
    case SQL_DECIMAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
      return {SQL_C_DOUBLE, sizeof(SQLDOUBLE), false};
    case SQL_REAL:
      return {SQL_C_FLOAT, sizeof(SQLREAL), false};
    case SQL_INTEGER:
      return {isUnsigned ? SQLSMALLINT(SQL_C_ULONG) : SQLSMALLINT(SQL_C_SLONG), sizeof(SQLINTEGER), false};
    case SQL_SMALLINT:
      return {isUnsigned ? SQLSMALLINT(SQL_C_USHORT) : SQLSMALLINT(SQL_C_SSHORT), sizeof(SQLSMALLINT), false};
    case SQL_TINYINT:
      return {isUnsigned ? SQLSMALLINT(SQL_C_UTINYINT) : SQLSMALLINT(SQL_C_STINYINT), 1, false};
    case SQL_BIT:
      return {SQL_C_BIT, 1, false};
    case SQL_DATE:
    case SQL_TYPE_DATE:
      return {SQL_C_TYPE_DATE, sizeof(SQL_DATE_STRUCT), false};
    case SQL_TIME:
    case SQL_TYPE_TIME:
      return {SQL_C_TYPE_TIME, sizeof(SQL_TIME_STRUCT), false};
    case SQL_TIMESTAMP:
    case SQL_TYPE_TIMESTAMP:
      return {SQL_C_TYPE_TIMESTAMP, sizeof(SQL_TIMESTAMP_STRUCT), false};
    case SQL_BINARY:
    case SQL_VARBINARY:
      return {SQL_C_BINARY, kCharBufferSize, false};
    // Any type not listed, SQL_LONGVARBINARY among them, is read as raw bytes of unknown length,
    // so no value is cut to a fixed buffer.
    default:
      return {SQL_C_BINARY, 0, true};
  }
}

template <class T>
T load(const std::vector<char>& buffer) {
  // The value starts zeroed and at most the buffer's size is copied, so a short or empty buffer
  // gives zeros in the missing bytes. Copying also avoids reading a T from an address that may not
  // be aligned for it.
  T v{};
  std::memcpy(&v, buffer.data(), std::min(sizeof v, buffer.size()));
  return v;
}

template <class T>
void store(std::vector<char>& bytes, const T& v) {
  bytes.resize(sizeof v);
  std::memcpy(bytes.data(), &v, sizeof v);
}

bool isTrailingJunk(char c) {
  // Where char is signed, bytes from 0x80 up are negative and would pass as smaller than a space;
  // without the cast the last bytes of a UTF-8 text would be cut off.
  auto u = static_cast<unsigned char>(c);
  return u <= ' ' || u == 0x7f;
}

std::string trimRight(std::string s, bool (*junk)(char)) {
  while (!s.empty() && junk(s.back())) s.pop_back();
  return s;
}

bool isBlank(char c) { return c == ' '; }

std::string trimmed(const std::string& s) {
  // For "  ab " the first kept position is 2 and the last is 3, so 3 - 2 + 1 = 2 characters are
  // taken. A text of spaces alone has no first position and gives an empty string.
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

std::string formatDouble(double v) {
  char buf[64];
  // Without a format or precision, to_chars writes the shortest text that reads back as the same
  // double, whatever the locale: 0.1 gives "0.1". Such a text fits well within 64 bytes.
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

std::invalid_argument conversionError(const TColumn& c, const std::string& value) {
  return std::invalid_argument("Cannot store '" + value + "' in column " + c.name);
}

std::optional<double> parseDouble(std::string s) {
  s = trimmed(s);
  // from_chars takes a leading minus but no plus, so "+1.5" has to lose its sign first.
  if (!s.empty() && s[0] == '+') s.erase(0, 1);
  double v = 0;
  auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The whole text must be used up, so "1.5x" and "1,5" are refused. from_chars also understands
  // "inf" and "nan", which the last test keeps out of the columns, and it reports "1e999" as out
  // of range.
  if (s.empty() || r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) {
    return std::nullopt;
  }
  return v;
}

std::optional<long long> parseInteger(const std::string& s, long long min, long long max) {
  std::optional<long long> v = parseDecimal<long long>(trimmed(s));
  if (!v || *v < min || *v > max) return std::nullopt;
  return v;
}

// An integer of type T (at most max when given) as the bytes of a T.
template <class T>
void storeInteger(std::vector<char>& bytes, const TColumn& c, const std::string& value,
                  long long max = std::numeric_limits<T>::max()) {
  // The range is checked in long long before the cast narrows the value: "300" for an unsigned
  // byte is refused instead of being stored as 44, and "-1" is refused for the unsigned types
  // because their minimum is 0.
  auto v = parseInteger(value, std::numeric_limits<T>::min(), max);
  if (!v) throw conversionError(c, value);
  store(bytes, static_cast<T>(*v));
}

// The bytes a value text is stored as in a column of the given C type; length is the data
// length to report (characters for text, the size of the value otherwise).
std::vector<char> encode(const TColumn& c, const std::string& value, SQLLEN& length) {
  std::vector<char> bytes;
  switch (c.cType) {
    case SQL_C_CHAR: {
      // Only trailing spaces go; leading ones are data. The terminator is added to the bytes but
      // not counted, so "ab  " becomes three bytes with a reported length of 2.
      std::string text = trimRight(value, isBlank);
      bytes.assign(text.begin(), text.end());
      bytes.push_back('\0');
      length = static_cast<SQLLEN>(text.size());
      return bytes;
    }
    case SQL_C_DOUBLE: {
      auto v = parseDouble(value);
      if (!v) throw conversionError(c, value);
      store(bytes, static_cast<SQLDOUBLE>(*v));
      break;
    }
    case SQL_C_FLOAT: {
      auto v = parseDouble(value);
      // A value such as 1e39 is a valid double but beyond the range of a float, and must be
      // refused before the cast below.
      if (!v || std::abs(*v) > std::numeric_limits<float>::max()) throw conversionError(c, value);
      store(bytes, static_cast<SQLREAL>(*v));
      break;
    }
    case SQL_C_SLONG:
      storeInteger<SQLINTEGER>(bytes, c, value);
      break;
    case SQL_C_ULONG:
      storeInteger<SQLUINTEGER>(bytes, c, value);
      break;
    case SQL_C_SSHORT:
      storeInteger<SQLSMALLINT>(bytes, c, value);
      break;
    case SQL_C_USHORT:
      storeInteger<SQLUSMALLINT>(bytes, c, value);
      break;
    case SQL_C_STINYINT:
      storeInteger<SQLSCHAR>(bytes, c, value);
      break;
    case SQL_C_UTINYINT:
      storeInteger<SQLCHAR>(bytes, c, value);
      break;
    case SQL_C_BIT:
      storeInteger<SQLCHAR>(bytes, c, value, 1);
      break;
    case SQL_C_TYPE_DATE: {
      auto v = ParseDate(trimmed(value));
      if (!v) throw conversionError(c, value);
      store(bytes, *v);
      break;
    }
    case SQL_C_TYPE_TIME: {
      auto v = ParseTime(trimmed(value));
      if (!v) throw conversionError(c, value);
      store(bytes, *v);
      break;
    }
    case SQL_C_TYPE_TIMESTAMP: {
      auto v = ParseTimestamp(trimmed(value));
      if (!v) throw conversionError(c, value);
      store(bytes, *v);
      break;
    }
    default:
      throw std::invalid_argument("Binary data types not supported");
  }
  length = static_cast<SQLLEN>(bytes.size());
  return bytes;
}

// The first diagnostic record of h with the given SQLSTATE.
std::optional<EODBC> diagnosticWithState(SQLHSTMT h, const char* wanted) {
  // Records are numbered from 1 and the loop ends when SQLGetDiagRec finds no further one. The
  // wanted state need not be first, as a driver may queue other warnings ahead of it. A message
  // longer than the buffer is cut, which still counts as success.
  for (SQLSMALLINT i = 1;; ++i) {
    SQLCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    SQLRETURN r = SQLGetDiagRec(SQL_HANDLE_STMT, h, i, state, &native, message, sizeof message, &length);
    if (!SQL_SUCCEEDED(r)) return std::nullopt;
    if (std::strcmp(reinterpret_cast<const char*>(state), wanted) == 0) {
      return EODBC(OneLine(reinterpret_cast<const char*>(message)), SQL_ERROR, wanted);
    }
  }
}

}  // namespace

// One result column with its current value. The driver is given the addresses of the buffer's
// bytes and of the indicator, so a bound Column must not move and its buffer must not be resized.
// The indicator holds the data length or SQL_NULL_DATA; while held is true, heldValue replaces the
// buffer.
struct THstmt::Column {
  TColumn info;
  std::vector<char> buffer;  // bound storage; empty for long columns
  SQLLEN indicator = SQL_NULL_DATA;
  // The value of a long column, or of a bound character column whose edited value outgrew its
  // buffer (until the next fetch).
  std::string heldValue;
  bool held = false;
};

// The driver reads both members when the statement executes, not when they are bound, so a Param
// has to stay in place in params_ until then.
struct THstmt::Param {
  std::vector<char> buffer;
  SQLLEN indicator = SQL_NULL_DATA;
};

// Registering lets the connection free this statement's handle before it disconnects.
THstmt::THstmt(THdbc& dbc) : dbc_(&dbc) { dbc.attach(this); }

// dbc_ is null if the connection was closed first; it has then already dropped this statement from
// its set.
THstmt::~THstmt() {
  freeHandle();
  if (dbc_) dbc_->detach(this);
}

THdbc& THstmt::hdbc() const {
  if (!dbc_) throw std::logic_error("The statement's connection is closed");
  return *dbc_;
}

// THdbc::detachStatements calls this while it holds its lock and walks its set, so this must not
// call THdbc::detach, which takes the same lock and erases from that set.
void THstmt::detachFromConnection() noexcept {
  freeHandle();
  dbc_ = nullptr;
}

// The handle goes before the columns, because until then the driver still holds the addresses of
// their buffers. The chosen cursor type and concurrency stay, and handle() applies them to the
// next handle.
void THstmt::freeHandle() noexcept {
  if (hstmt_ == SQL_NULL_HSTMT) return;
  SQLFreeHandle(SQL_HANDLE_STMT, hstmt_);
  hstmt_ = SQL_NULL_HSTMT;
  effectiveCursorType_.reset();
  described_ = false;
  columns_.clear();
}

// A success with warnings passes, but SQL_NO_DATA and SQL_NEED_DATA raise an error here, so
// callers for which these are ordinary results test for them first.
void THstmt::check(SQLRETURN rc) {
  if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_STMT, hstmt_, rc);
}

// Allocates the handle on first use, and again after freeHandle, as long as the connection object
// is still attached. Allocation errors are read from the connection handle, since there is no
// statement handle yet to ask.
SQLHSTMT THstmt::handle() {
  THdbc& dbc = hdbc();
  if (hstmt_ == SQL_NULL_HSTMT) {
    SQLHDBC hd = dbc.handle();
    SQLHSTMT h = SQL_NULL_HSTMT;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_STMT, hd, &h);
    if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_DBC, hd, rc);
    hstmt_ = h;
    // Options the driver does not take keep the driver's settings; what is in effect can be
    // read back (concurrency(), cursorType(), usesBookmarks()).
    SQLSetStmtAttr(h, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(concurrency_), 0);
    SQLSetStmtAttr(h, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursorType_), 0);
    // Rowsets hold a single row: rowStatus_ has room for one status, and setPos addresses row 1. A
    // larger rowset would make the driver write past both rowStatus_ and the column buffers.
    SQLSetStmtAttr(h, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN{1}), 0);
    SQLSetStmtAttr(h, SQL_ATTR_ROW_STATUS_PTR, &rowStatus_, 0);
    if (cursorType_ != SQL_CURSOR_FORWARD_ONLY) {
      SQLSetStmtAttr(h, SQL_ATTR_USE_BOOKMARKS, reinterpret_cast<SQLPOINTER>(SQL_UB_VARIABLE), 0);
    }
  }
  return hstmt_;
}

// The value is remembered for handles still to come and sent at once to an existing one. Unlike in
// handle(), a refusal by the driver is raised here.
void THstmt::setConcurrency(SQLULEN concurrency) {
  concurrency_ = concurrency;
  if (hstmt_ != SQL_NULL_HSTMT) {
    check(SQLSetStmtAttr(hstmt_, SQL_ATTR_CONCURRENCY, reinterpret_cast<SQLPOINTER>(concurrency), 0));
  }
}

SQLULEN THstmt::concurrency() {
  if (hstmt_ == SQL_NULL_HSTMT) return concurrency_;
  SQLULEN v = concurrency_;
  check(SQLGetStmtAttr(hstmt_, SQL_ATTR_CONCURRENCY, &v, 0, nullptr));
  return v;
}

void THstmt::setCursorType(SQLULEN cursorType) {
  cursorType_ = cursorType;
  effectiveCursorType_.reset();
  if (hstmt_ != SQL_NULL_HSTMT) {
    check(SQLSetStmtAttr(hstmt_, SQL_ATTR_CURSOR_TYPE, reinterpret_cast<SQLPOINTER>(cursorType), 0));
    if (cursorType != SQL_CURSOR_FORWARD_ONLY) {
      SQLSetStmtAttr(hstmt_, SQL_ATTR_USE_BOOKMARKS, reinterpret_cast<SQLPOINTER>(SQL_UB_VARIABLE), 0);
    }
  }
}

SQLULEN THstmt::cursorType() {
  if (hstmt_ == SQL_NULL_HSTMT) return cursorType_;
  // fetch asks for the type on every row, so the driver's answer is kept. Whatever may change it,
  // namely a new setting, a prepare, an execute or a new handle, has to reset it.
  if (!effectiveCursorType_) {
    SQLULEN v = cursorType_;
    check(SQLGetStmtAttr(hstmt_, SQL_ATTR_CURSOR_TYPE, &v, 0, nullptr));
    effectiveCursorType_ = v;
  }
  return *effectiveCursorType_;
}

bool THstmt::usesBookmarks() {
  SQLHSTMT h = handle();
  SQLULEN v = SQL_UB_OFF;
  check(SQLGetStmtAttr(h, SQL_ATTR_USE_BOOKMARKS, &v, 0, nullptr));
  return v != SQL_UB_OFF;
}

SQLULEN THstmt::queryTimeout() {
  SQLHSTMT h = handle();
  SQLULEN v = 0;
  check(SQLGetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, &v, 0, nullptr));
  return v;
}

void THstmt::setQueryTimeout(SQLULEN seconds) {
  SQLHSTMT h = handle();
  check(SQLSetStmtAttr(h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(seconds), 0));
}

void THstmt::prepare() {
  SQLHSTMT h = handle();
  // The driver must let go of the column and parameter buffers before columns_ and params_ free
  // them below. As this drops all parameters, they are bound after prepare, not before.
  SQLFreeStmt(h, SQL_CLOSE);
  SQLFreeStmt(h, SQL_UNBIND);
  SQLFreeStmt(h, SQL_RESET_PARAMS);
  columns_.clear();
  described_ = false;
  params_.clear();
  effectiveCursorType_.reset();
  check(SQLPrepare(h, reinterpret_cast<SQLCHAR*>(sql_.data()), static_cast<SQLINTEGER>(sql_.size())));
}

void THstmt::execute() {
  SQLHSTMT h = handle();
  effectiveCursorType_.reset();
  rowStatus_ = SQL_ROW_NOROW;
  SQLRETURN rc = SQLExecute(h);
  // An update or delete that matches no row ends with SQL_NO_DATA; that is not an error, though
  // check would raise it.
  if (rc == SQL_NO_DATA) return;
  // The driver is waiting for parameter data that this class never sends; without the cancel the
  // handle would stay in that state and refuse further calls.
  if (rc == SQL_NEED_DATA) {
    SQLCancel(h);
    throw EODBC("ODBC Return Code " + std::to_string(rc), rc);
  }
  check(rc);
}

void THstmt::closeCursor() {
  if (hstmt_ == SQL_NULL_HSTMT) return;
  // SQLFreeStmt accepts a statement without an open cursor, where SQLCloseCursor would report an
  // error. Column bindings and parameters survive, so the statement can be executed again without
  // a new prepare.
  check(SQLFreeStmt(hstmt_, SQL_CLOSE));
  rowStatus_ = SQL_ROW_NOROW;
}

SQLLEN THstmt::rowCount() {
  SQLHSTMT h = handle();
  // The -1 remains if the driver succeeds without giving a count.
  SQLLEN n = -1;
  check(SQLRowCount(h, &n));
  return n;
}

void THstmt::bindParameter(SQLUSMALLINT number, TParamType type,
                           const std::optional<std::string>& value) {
  SQLHSTMT h = handle();
  auto p = std::make_unique<Param>();
  // The extra byte is for the terminator. The minimum size leaves room for a value the driver
  // writes back into an output parameter, which may be longer than the one passed in. A null keeps
  // the indicator's initial SQL_NULL_DATA.
  size_t size = std::max<size_t>(static_cast<size_t>(kCharBufferSize), value ? value->size() + 1 : 0);
  p->buffer.assign(size, '\0');
  if (value) {
    std::copy(value->begin(), value->end(), p->buffer.begin());
    p->indicator = static_cast<SQLLEN>(value->size());
  }
  SQLULEN columnSize = std::max<SQLULEN>(kCharBufferSize, value ? value->size() : 0);
  check(SQLBindParameter(h, number, static_cast<SQLSMALLINT>(type), SQL_C_CHAR, SQL_CHAR, columnSize, 0,
                         p->buffer.data(), static_cast<SQLLEN>(p->buffer.size()), &p->indicator));
  // The previous Param of this number is freed only now, when the driver already points to the new
  // one; if the bind fails, the old binding and its buffer both stay.
  params_[number] = std::move(p);
}

void THstmt::bindDefaultParameter(SQLUSMALLINT number) {
  SQLHSTMT h = handle();
  auto p = std::make_unique<Param>();
  p->buffer.assign(static_cast<size_t>(kCharBufferSize), '\0');
  // This indicator asks for a procedure parameter's default value, so the buffer's contents do not
  // matter on input.
  p->indicator = SQL_DEFAULT_PARAM;
  check(SQLBindParameter(h, number, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_CHAR, kCharBufferSize, 0,
                         p->buffer.data(), static_cast<SQLLEN>(p->buffer.size()), &p->indicator));
  params_[number] = std::move(p);
}

std::optional<std::string> THstmt::parameterValue(SQLUSMALLINT number) const {
  auto it = params_.find(number);
  // An unbound number, a null and a default all give no value. After execution the buffer of an
  // output parameter holds what the driver wrote, and the text is taken up to its first NUL.
  if (it == params_.end() || it->second->indicator == SQL_NULL_DATA ||
      it->second->indicator == SQL_DEFAULT_PARAM) {
    return std::nullopt;
  }
  const std::vector<char>& b = it->second->buffer;
  return std::string(b.data(), strnlen(b.data(), b.size()));
}

void THstmt::resetParameters() {
  if (hstmt_ != SQL_NULL_HSTMT) check(SQLFreeStmt(hstmt_, SQL_RESET_PARAMS));
}

void THstmt::describe() {
  SQLHSTMT h = handle();
  SQLSMALLINT n = 0;
  check(SQLNumResultCols(h, &n));
  // Columns are allocated one by one so that their addresses, which SQLBindCol hands to the
  // driver, stay the same while the vector grows and when it is moved into columns_. A statement
  // without a result gives zero columns and still counts as described.
  std::vector<std::unique_ptr<Column>> columns;
  for (SQLUSMALLINT i = 1; i <= static_cast<SQLUSMALLINT>(n); ++i) {
    auto c = std::make_unique<Column>();
    TColumn& info = c->info;
    info.number = i;
    SQLCHAR name[256] = {};
    SQLSMALLINT nameLength = 0;
    check(SQLDescribeCol(h, i, name, sizeof name, &nameLength, &info.sqlType, &info.size,
                         &info.decimalDigits, &info.nullable));
    info.name = reinterpret_cast<const char*>(name);
    SQLLEN isUnsigned = SQL_FALSE;
    if (SQL_SUCCEEDED(SQLColAttribute(h, i, SQL_DESC_UNSIGNED, nullptr, 0, nullptr, &isUnsigned))) {
      info.isUnsigned = isUnsigned == SQL_TRUE;
    }
    auto attribute = [&](SQLUSMALLINT field) {
      char text[256] = {};
      SQLSMALLINT length = 0;
      if (!SQL_SUCCEEDED(SQLColAttribute(h, i, field, text, sizeof text, &length, nullptr))) return std::string();
      return std::string(text, strnlen(text, sizeof text));
    };
    info.schemaName = attribute(SQL_DESC_SCHEMA_NAME);
    info.tableName = attribute(SQL_DESC_BASE_TABLE_NAME);
    // Drivers may leave the base names empty; the name given in the query, possibly an alias, is
    // then used instead.
    if (info.tableName.empty()) info.tableName = attribute(SQL_DESC_TABLE_NAME);
    info.baseColumnName = attribute(SQL_DESC_BASE_COLUMN_NAME);
    if (info.baseColumnName.empty()) info.baseColumnName = info.name;
    Binding b = bindingFor(info.sqlType, info.isUnsigned);
    info.cType = b.cType;
    info.isLong = b.isLong;
    if (!b.isLong) {
      c->buffer.assign(static_cast<size_t>(b.size), '\0');
      check(SQLBindCol(h, i, b.cType, c->buffer.data(), b.size, &c->indicator));
    }
    columns.push_back(std::move(c));
  }
  columns_ = std::move(columns);
  described_ = true;
}

SQLSMALLINT THstmt::columnCount() {
  if (!described_) describe();
  return static_cast<SQLSMALLINT>(columns_.size());
}

// Numbers start at 1, so column 1 is columns_[0]. Number 0, which ODBC uses for the bookmark, is
// refused here; bookmark() reads it directly.
THstmt::Column& THstmt::col(SQLUSMALLINT number) {
  if (!described_) describe();
  if (number < 1 || number > columns_.size()) {
    throw std::out_of_range("Invalid column number: " + std::to_string(number));
  }
  return *columns_[number - 1];
}

const TColumn& THstmt::column(SQLUSMALLINT number) { return col(number).info; }

bool THstmt::fetch(SQLSMALLINT orientation, SQLLEN offset) {
  SQLHSTMT h = handle();
  if (!described_) describe();
  // A value held since an edit belongs to the row being left; if it stayed, text would prefer it
  // to the newly filled buffer. Long columns are renewed by readLongColumns.
  for (auto& c : columns_) {
    if (!c->info.isLong) {
      c->held = false;
      c->heldValue.clear();
    }
  }
  // The type in effect decides, not the one asked for, since the driver may have replaced it. A
  // forward-only cursor can only step to the next row, so orientation and offset are ignored for
  // it.
  SQLRETURN rc = cursorType() == SQL_CURSOR_FORWARD_ONLY ? SQLFetch(h) : SQLFetchScroll(h, orientation, offset);
  if (rc == SQL_NO_DATA) return false;
  check(rc);
  readLongColumns();
  return true;
}

bool THstmt::fetchBookmark(std::int64_t bookmark) {
  SQLHSTMT h = handle();
  // An eight-byte little-endian buffer serves drivers with four-byte bookmarks too: they read
  // its low half.
  bookmarkBuffer_ = bookmark;
  // The driver keeps this pointer and reads the bookmark during the fetch, which is why the value
  // sits in a member and not in a local variable.
  check(SQLSetStmtAttr(h, SQL_ATTR_FETCH_BOOKMARK_PTR, &bookmarkBuffer_, 0));
  return fetch(SQL_FETCH_BOOKMARK, 0);
}

std::int64_t THstmt::bookmark() {
  SQLHSTMT h = handle();
  unsigned char buf[16] = {};
  SQLLEN length = 0;
  check(SQLGetData(h, 0, SQL_C_VARBOOKMARK, buf, sizeof buf, &length));
  // Shorter bookmarks are widened with their sign, which keeps their low bytes intact: the four
  // bytes of 0xFFFFFFFE become -2, whose low half is again 0xFFFFFFFE when fetchBookmark passes it
  // back.
  switch (length) {
    case 2: {
      std::int16_t v;
      std::memcpy(&v, buf, sizeof v);
      return v;
    }
    case 4: {
      std::int32_t v;
      std::memcpy(&v, buf, sizeof v);
      return v;
    }
    case 8: {
      std::int64_t v;
      std::memcpy(&v, buf, sizeof v);
      return v;
    }
    default:
      throw EODBC("Bookmarks of " + std::to_string(length) + " bytes are not supported", SQL_ERROR);
  }
}

void THstmt::readLongColumns() {
  std::vector<char> piece;
  // columns_ is in ascending column order, and many drivers allow SQLGetData only in that order.
  for (auto& c : columns_) {
    if (!c->info.isLong) continue;
    if (piece.empty()) piece.resize(static_cast<size_t>(kLongPieceSize));
    c->heldValue.clear();
    c->held = true;
    c->indicator = 0;
    // Characters come NUL-terminated, so a full character piece holds one byte less.
    size_t room = piece.size() - (c->info.cType == SQL_C_CHAR ? 1 : 0);
    for (;;) {
      SQLLEN ind = 0;
      SQLRETURN rc = SQLGetData(hstmt_, c->info.number, c->info.cType, piece.data(),
                                static_cast<SQLLEN>(piece.size()), &ind);
      if (rc == SQL_NO_DATA) break;
      check(rc);
      if (ind == SQL_NULL_DATA) {
        c->indicator = SQL_NULL_DATA;
        break;
      }
      // The driver reports what was left before this call, or SQL_NO_TOTAL if it cannot tell. With
      // a piece of 10 bytes, a text of 20 characters has room 9 and reports 20, 11 and 2, so 9, 9
      // and 2 characters are appended. The terminator in each piece is left out.
      bool more = ind == SQL_NO_TOTAL || static_cast<size_t>(ind) > room;
      c->heldValue.append(piece.data(), more ? room : static_cast<size_t>(ind));
      if (rc == SQL_SUCCESS || !more) break;
    }
    // An empty value ends with length 0 and so stays distinct from a null.
    if (c->indicator != SQL_NULL_DATA) c->indicator = static_cast<SQLLEN>(c->heldValue.size());
  }
}

bool THstmt::isNull(SQLUSMALLINT column) { return col(column).indicator == SQL_NULL_DATA; }

// A null reads as an empty string, the same as an empty text; isNull tells them apart. Character
// values lose trailing spaces and control characters here, while exactText keeps them.
std::string THstmt::text(SQLUSMALLINT column) {
  Column& c = col(column);
  if (c.indicator == SQL_NULL_DATA) return {};
  const std::vector<char>& b = c.buffer;
  switch (c.info.cType) {
    case SQL_C_CHAR:
      if (c.held) return trimRight(c.heldValue, isTrailingJunk);
      return trimRight(std::string(b.data(), strnlen(b.data(), b.size())), isTrailingJunk);
    case SQL_C_BINARY:
      if (c.held) return c.heldValue;
      // The indicator is the full data length, which may exceed the buffer when the value was cut,
      // or be a negative code; both are brought within the bytes at hand.
      return std::string(b.data(), std::min(b.size(), static_cast<size_t>(std::max<SQLLEN>(c.indicator, 0))));
    case SQL_C_DOUBLE:
      return formatDouble(load<SQLDOUBLE>(b));
    case SQL_C_FLOAT:
      return formatDouble(load<SQLREAL>(b));
    case SQL_C_SLONG:
      return std::to_string(load<SQLINTEGER>(b));
    case SQL_C_ULONG:
      return std::to_string(load<SQLUINTEGER>(b));
    case SQL_C_SSHORT:
      return std::to_string(load<SQLSMALLINT>(b));
    case SQL_C_USHORT:
      return std::to_string(load<SQLUSMALLINT>(b));
    case SQL_C_STINYINT:
      // to_string promotes the one-byte value to int, so 65 reads as "65" and not as "A".
      return std::to_string(load<SQLSCHAR>(b));
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
      return std::to_string(load<SQLCHAR>(b));
    case SQL_C_TYPE_DATE:
      return FormatDate(load<SQL_DATE_STRUCT>(b));
    case SQL_C_TYPE_TIME:
      return FormatTime(load<SQL_TIME_STRUCT>(b));
    case SQL_C_TYPE_TIMESTAMP:
      return FormatTimestamp(load<SQL_TIMESTAMP_STRUCT>(b));
    default:
      return {};
  }
}

// The indicator is not looked at, so callers must rule out a null with isNull first; the buffer
// then has no meaningful value.
double THstmt::asDouble(SQLUSMALLINT column) {
  Column& c = col(column);
  if (c.info.cType == SQL_C_DOUBLE) return load<SQLDOUBLE>(c.buffer);
  if (c.info.cType == SQL_C_FLOAT) return load<SQLREAL>(c.buffer);
  throw std::invalid_argument("Column " + c.info.name + " does not hold a floating value");
}

// Gives a value only where the text can stand for what was fetched, and nothing for nulls, long,
// binary and date or time columns. REAL is left out too: 0.1 held as a float is widened and reads
// as 0.10000000149011612.
std::optional<std::string> THstmt::exactText(SQLUSMALLINT column) {
  Column& c = col(column);
  if (c.indicator == SQL_NULL_DATA || c.info.isLong) return std::nullopt;
  switch (c.info.cType) {
    case SQL_C_CHAR:
      if (c.held) return c.heldValue;
      // A length equal to the buffer size already means a cut value, as one byte went to the
      // terminator. Negative codes such as SQL_NO_TOTAL leave the length unknown.
      if (c.indicator < 0 || c.indicator >= static_cast<SQLLEN>(c.buffer.size())) return std::nullopt;
      return std::string(c.buffer.data(), static_cast<size_t>(c.indicator));
    case SQL_C_DOUBLE:
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_STINYINT:
    case SQL_C_UTINYINT:
    case SQL_C_BIT:
      return text(column);
    default:
      return std::nullopt;
  }
}

bool THstmt::supports(SQLUINTEGER posOperation) {
  // All requested bits must be offered, and a closed connection offers none.
  return dbc_ && (dbc_->positionedOperations() & posOperation) == posOperation;
}

void THstmt::requireSupport(SQLUINTEGER posOperation, const char* what) {
  if (!supports(posOperation)) {
    // If the connection is closed, hdbc() throws its own error while this message is being built,
    // so the caller learns the real cause.
    throw ENotSupported(std::string(what) + " is not supported by the driver " + hdbc().driverName());
  }
}

void THstmt::setPos(SQLUSMALLINT operation) {
  SQLHSTMT h = handle();
  // Acts on row 1, the only row of the rowset, and reads or fills the buffers bound at this
  // moment. Errors are turned into exceptions before anything else is called on the handle, since
  // the next ODBC call, such as a rebind in editRow, discards the diagnostics.
  SQLRETURN rc = SQLSetPos(h, 1, operation, SQL_LOCK_NO_CHANGE);
  if (rc == SQL_NEED_DATA) {
    SQLCancel(h);
    throw EODBC("ODBC Return Code " + std::to_string(rc), rc);
  }
  check(rc);
  // A driver may report a row it could not change (another user changed it since the fetch)
  // only as a warning; that is a failure all the same.
  if (rc == SQL_SUCCESS_WITH_INFO) {
    if (auto conflict = diagnosticWithState(h, "01001")) throw *conflict;
  }
  // The call as a whole can succeed while the row failed; the driver reports that only through the
  // status variable registered in handle().
  if (rowStatus_ == SQL_ROW_ERROR) {
    EODBC e = EODBC::fromHandle(SQL_HANDLE_STMT, h, SQL_ERROR);
    throw e;
  }
}

// Serves both update and insert: converts the values, points the driver at them, runs the
// operation and restores the bindings. Columns not named in values are left out of the operation.
// If a column is named twice, the last value counts.
void THstmt::editRow(SQLUSMALLINT operation, const std::vector<TColumnValue>& values) {
  requireSupport(operation == SQL_ADD ? SQL_POS_ADD : SQL_POS_UPDATE,
                 operation == SQL_ADD ? "Positioned insert" : "Positioned update");
  SQLHSTMT h = handle();
  if (!described_) describe();

  struct Edit {
    bool null = false;
    std::vector<char> bytes;
    SQLLEN length = 0;
    bool ownBuffer = false;  // bound for this operation in a buffer sized to the value
    SQLLEN ownIndicator = 0;
  };
  // Every value is converted before anything is written, so a bad one changes nothing.
  std::map<SQLUSMALLINT, Edit> edits;
  for (const TColumnValue& v : values) {
    Column& c = col(v.column);
    Edit e;
    // A null needs no conversion, so it can be set even in a binary column, for which encode would
    // throw. The single byte gives the binding a valid address.
    if (!v.value) {
      e.null = true;
      e.bytes.assign(1, '\0');
    } else {
      e.bytes = encode(c.info, *v.value, e.length);
    }
    // A long column has no bound buffer to write to, and a text may outgrow the one it has. With a
    // buffer of N bytes, a text of N characters needs N + 1 and therefore gets its own.
    e.ownBuffer = c.info.isLong || e.bytes.size() > c.buffer.size();
    e.ownIndicator = e.null ? SQL_NULL_DATA : e.length;
    edits[v.column] = std::move(e);
  }

  struct Saved {
    std::vector<char> buffer;
    SQLLEN indicator;
  };
  std::vector<Saved> saved;
  // Edits that fit are written over the fetched values in place, so copies are needed to show the
  // old row again if the operation fails.
  for (auto& c : columns_) saved.push_back({c->buffer, c->indicator});

  // Puts the bindings back on both paths, because edits and its buffers are gone once editRow
  // returns. After success the columns show the new values, after failure those from before the
  // call.
  auto restore = [&](bool succeeded) {
    for (size_t i = 0; i < columns_.size(); ++i) {
      Column& c = *columns_[i];
      auto it = edits.find(c.info.number);
      if (it == edits.end()) {
        if (!c.info.isLong) c.indicator = saved[i].indicator;
        continue;
      }
      Edit& e = it->second;
      if (e.ownBuffer) {
        if (c.info.isLong) {
          // A null address unbinds the column, so the next fetch leaves it to readLongColumns
          // again.
          SQLBindCol(h, c.info.number, c.info.cType, nullptr, 0, nullptr);
        } else {
          SQLBindCol(h, c.info.number, c.info.cType, c.buffer.data(), static_cast<SQLLEN>(c.buffer.size()),
                     &c.indicator);
        }
        if (succeeded) {
          // The stored text may not fit the column's buffer, so it is kept in heldValue, without
          // its terminator.
          c.held = true;
          c.heldValue.assign(e.bytes.data(), static_cast<size_t>(std::max<SQLLEN>(e.length, 0)));
          c.indicator = e.ownIndicator;
        }
      } else if (succeeded) {
        // The new value now sits in the bound buffer; clearing held keeps a longer text from an
        // earlier edit from hiding it.
        c.held = c.info.isLong;
      } else {
        c.buffer = saved[i].buffer;
        c.indicator = saved[i].indicator;
      }
    }
  };

  try {
    for (auto& cp : columns_) {
      Column& c = *cp;
      auto it = edits.find(c.info.number);
      if (it == edits.end()) {
        // Tells the driver to leave this column alone. Long columns are unbound at this point and
        // take no part anyway.
        if (!c.info.isLong) c.indicator = SQL_COLUMN_IGNORE;
        continue;
      }
      Edit& e = it->second;
      if (e.ownBuffer) {
        // The address of ownIndicator stays valid because map elements do not move; the driver
        // reads it during setPos.
        check(SQLBindCol(h, c.info.number, c.info.cType, e.bytes.data(), static_cast<SQLLEN>(e.bytes.size()),
                         &e.ownIndicator));
      } else {
        std::copy(e.bytes.begin(), e.bytes.end(), c.buffer.begin());
        c.indicator = e.ownIndicator;
      }
    }
    setPos(operation);
  } catch (...) {
    restore(false);
    throw;
  }
  restore(true);
}

void THstmt::doUpdate(const std::vector<TColumnValue>& values) { editRow(SQL_UPDATE, values); }

void THstmt::doInsert(const std::vector<TColumnValue>& values) { editRow(SQL_ADD, values); }

void THstmt::doDelete() {
  requireSupport(SQL_POS_DELETE, "Positioned delete");
  setPos(SQL_DELETE);
}

void THstmt::doRefresh() {
  requireSupport(SQL_POS_REFRESH, "Positioned refresh");
  if (hdbc().refreshesByFetch()) {
    // Fetching relative 0 reads the current row again only with a scrollable cursor; fetch would
    // move a forward-only one to the next row.
    if (cursorType() == SQL_CURSOR_FORWARD_ONLY) {
      throw ENotSupported("Positioned refresh needs a scrollable cursor with the driver " +
                          hdbc().driverName());
    }
    if (!fetch(SQL_FETCH_RELATIVE, 0)) throw std::runtime_error("There is no current row to refresh");
    return;
  }
  setPos(SQL_REFRESH);
  // SQLSetPos refills bound buffers only, so long columns are read again here. The branch above
  // needs no such call, as fetch makes it itself.
  readLongColumns();
}

}  // namespace plat
