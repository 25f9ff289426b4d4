#include <dlfcn.h>

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string.h>

#include "plat/odbc.h"
#include "plat/text.h"

namespace plat {

namespace {

void wipe(std::string& secret) {
  if (!secret.empty()) explicit_bzero(secret.data(), secret.size());
  secret.clear();
}

SQLCHAR* sqlText(std::string& s) { return reinterpret_cast<SQLCHAR*>(s.data()); }

// Drivers whose positioned operations are known to be wrong, found by their SQL_DRIVER_NAME.
struct DriverFault {
  const char* namePart;
  SQLUINTEGER wrongOperations;
  bool refreshByFetch;
  bool transactionBeginsLate;
};

const DriverFault kDriverFaults[] = {
    // The SQLite driver writes the bound buffers of columns marked SQL_COLUMN_IGNORE on update
    // and insert (so an edit of one column rewrites the others from their fetched, possibly cut
    // or reformatted, buffers), and refuses the operation unless every column is bound.
    {"sqlite3odbc", SQL_POS_UPDATE | SQL_POS_ADD, false, false},
    // psqlODBC's SQLSetPos(SQL_REFRESH) fills the buffers with the row after the current one; a
    // fetch relative 0 re-reads the current row correctly. It begins a transaction of the
    // client's only when it next executes a statement: a positioned operation of a cursor opened
    // before the transaction began does not count, so its change would be committed at once.
    {"psqlodbc", 0, true, true},
};

}  // namespace

// ---------------------------------------------------------------- sanitizers

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define PLAT_ODBC_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define PLAT_ODBC_ASAN 1
#endif

#ifdef PLAT_ODBC_ASAN
// In sanitizer builds, faults inside the (uninstrumented) drivers are not ours to report:
// psqlODBC reads a byte past one of its own buffers while it executes a keyset-driven query and
// leaks a few hundred bytes per such query. Every program linking this library gets these
// suppressions; no other code of the project defines these two hooks.
extern "C" const char* __asan_default_suppressions() {
  return "interceptor_via_lib:psqlodbcw.so\ninterceptor_via_lib:psqlodbca.so\n";
}
extern "C" const char* __lsan_default_suppressions() {
  return "leak:psqlodbcw.so\nleak:psqlodbca.so\nleak:libodbcinst.so\n";
}

namespace {
// The SQLite driver loads the installer library for each connection and unloads it afterwards,
// leaving its settings cache behind; kept loaded, the leak report can name it.
void keepInstallerLibraryLoaded() {
  static void* keep = ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_NODELETE);
  (void)keep;
}
}  // namespace
#endif

// ---------------------------------------------------------------- THenv

THenv::THenv() {
#ifdef PLAT_ODBC_ASAN
  keepInstallerLibraryLoaded();
#endif
  SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &henv_);
  if (!SQL_SUCCEEDED(rc)) {
    henv_ = SQL_NULL_HENV;
    throw EODBC("Unable to allocate an ODBC environment", rc);
  }
  rc = SQLSetEnvAttr(henv_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
  if (!SQL_SUCCEEDED(rc)) {
    EODBC e = EODBC::fromHandle(SQL_HANDLE_ENV, henv_, rc);
    SQLFreeHandle(SQL_HANDLE_ENV, henv_);
    throw e;
  }
}

THenv::~THenv() {
  if (henv_ != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, henv_);
}

THenv& THenv::shared() {
  static THenv env;
  return env;
}

// ---------------------------------------------------------------- THdbc

THdbc::THdbc(THenv& env) : env_(env) {}

THdbc::~THdbc() {
  try {
    disconnect();
  } catch (...) {
    // disconnect has freed the handle; a destructor has nobody to tell.
  }
  detachStatements();
  freeHandle();
  wipe(password_);
}

void THdbc::setPassword(const std::string& password) {
  wipe(password_);
  password_ = password;
}

SQLHDBC THdbc::handle() {
  if (hdbc_ == SQL_NULL_HDBC) {
    SQLHDBC h = SQL_NULL_HDBC;
    SQLRETURN rc = SQLAllocHandle(SQL_HANDLE_DBC, env_.handle(), &h);
    if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_ENV, env_.handle(), rc);
    hdbc_ = h;
    // The driver manager's cursor library breaks drivers that have scrollable cursors of their
    // own (the SQLite driver among them); both drivers of the system have their own.
    SQLSetConnectAttr(hdbc_, SQL_ATTR_ODBC_CURSORS, reinterpret_cast<SQLPOINTER>(SQL_CUR_USE_DRIVER),
                      SQL_IS_UINTEGER);
  }
  return hdbc_;
}

void THdbc::freeHandle() noexcept {
  if (hdbc_ == SQL_NULL_HDBC) return;
  // A handle the driver manager still holds as connected cannot be freed; it is dropped all the
  // same so that this object stays usable.
  SQLFreeHandle(SQL_HANDLE_DBC, hdbc_);
  hdbc_ = SQL_NULL_HDBC;
}

SQLUINTEGER THdbc::loginTimeout() {
  SQLUINTEGER v = 0;
  SQLHDBC h = handle();
  SQLRETURN rc = SQLGetConnectAttr(h, SQL_ATTR_LOGIN_TIMEOUT, &v, SQL_IS_UINTEGER, nullptr);
  if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_DBC, h, rc);
  return v;
}

void THdbc::setLoginTimeout(SQLUINTEGER seconds) {
  SQLHDBC h = handle();
  SQLRETURN rc = SQLSetConnectAttr(h, SQL_ATTR_LOGIN_TIMEOUT,
                                   reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(seconds)),
                                   SQL_IS_UINTEGER);
  if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_DBC, h, rc);
}

void THdbc::connect() {
  if (connected_) throw std::logic_error("The connection is already open");
  SQLHDBC h = handle();
  SQLRETURN rc = SQLConnect(h, sqlText(dataSource_), SQL_NTS, sqlText(userName_), SQL_NTS,
                            sqlText(password_), SQL_NTS);
  if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_DBC, h, rc);
  connected_ = true;
  learnDriver();
  if (isolation_ != 0) {
    SQLUINTEGER offered = 0, current = 0;
    bool known =
        SQL_SUCCEEDED(SQLGetInfo(h, SQL_TXN_ISOLATION_OPTION, &offered, sizeof offered, nullptr)) &&
        SQL_SUCCEEDED(SQLGetConnectAttr(h, SQL_ATTR_TXN_ISOLATION, &current, SQL_IS_UINTEGER, nullptr));
    if (known && (offered & isolation_) != 0 && current != isolation_) {
      rc = SQLSetConnectAttr(h, SQL_ATTR_TXN_ISOLATION,
                             reinterpret_cast<SQLPOINTER>(static_cast<SQLULEN>(isolation_)),
                             SQL_IS_UINTEGER);
      if (!SQL_SUCCEEDED(rc)) {
        EODBC e = EODBC::fromHandle(SQL_HANDLE_DBC, h, rc);
        try {
          disconnect();
        } catch (...) {
          // The connection is given up either way; the refused isolation level is the error to raise.
        }
        throw e;
      }
    }
  }
}

void THdbc::learnDriver() {
  driverName_.clear();
  driverPosOperations_ = posOperations_ = 0;
  refreshByFetch_ = false;
  transactionBeginsLate_ = false;
  try {
    driverName_ = infoString(SQL_DRIVER_NAME);
    driverPosOperations_ = infoInteger(SQL_POS_OPERATIONS);
  } catch (const EODBC&) {
    // A driver that cannot tell is taken to offer no positioned operations.
  }
  posOperations_ = driverPosOperations_;
  for (const DriverFault& f : kDriverFaults) {
    if (findIgnoreCase(driverName_, f.namePart) == std::string::npos) continue;
    posOperations_ &= ~f.wrongOperations;
    refreshByFetch_ = refreshByFetch_ || f.refreshByFetch;
    transactionBeginsLate_ = transactionBeginsLate_ || f.transactionBeginsLate;
  }
}

void THdbc::disconnect() {
  detachStatements();
  if (!connected_) {
    freeHandle();
    return;
  }
  std::optional<EODBC> failure;
  SQLRETURN rc = SQLDisconnect(hdbc_);
  if (!SQL_SUCCEEDED(rc)) {
    // Drivers refuse to disconnect inside a transaction; rolling it back lets the handle go.
    failure = EODBC::fromHandle(SQL_HANDLE_DBC, hdbc_, rc);
    SQLEndTran(SQL_HANDLE_DBC, hdbc_, SQL_ROLLBACK);
    SQLDisconnect(hdbc_);
  }
  connected_ = false;
  freeHandle();
  if (failure) throw *failure;
}

void THdbc::attach(THstmt* stmt) {
  std::lock_guard lock(statementsLock_);
  statements_.insert(stmt);
}

void THdbc::detach(THstmt* stmt) {
  std::lock_guard lock(statementsLock_);
  statements_.erase(stmt);
}

void THdbc::detachStatements() {
  std::lock_guard lock(statementsLock_);
  for (THstmt* s : statements_) s->detachFromConnection();
  statements_.clear();
}

void THdbc::beginTransaction() {
  SQLHDBC h = handle();
  SQLRETURN rc = SQLSetConnectAttr(h, SQL_ATTR_AUTOCOMMIT,
                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER);
  if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_DBC, h, rc);
}

void THdbc::commit() {
  SQLHDBC h = handle();
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, h, SQL_COMMIT);
  if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_DBC, h, rc);
}

void THdbc::rollback() {
  SQLHDBC h = handle();
  SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, h, SQL_ROLLBACK);
  if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_DBC, h, rc);
}

void THdbc::endTransaction() {
  commit();
  SQLHDBC h = handle();
  SQLRETURN rc = SQLSetConnectAttr(h, SQL_ATTR_AUTOCOMMIT,
                                   reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER);
  if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_DBC, h, rc);
}

bool THdbc::autoCommit() {
  SQLUINTEGER v = SQL_AUTOCOMMIT_ON;
  SQLHDBC h = handle();
  SQLRETURN rc = SQLGetConnectAttr(h, SQL_ATTR_AUTOCOMMIT, &v, SQL_IS_UINTEGER, nullptr);
  if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_DBC, h, rc);
  return v == SQL_AUTOCOMMIT_ON;
}

SQLUINTEGER THdbc::infoInteger(SQLUSMALLINT infoType) {
  static_assert(std::endian::native == std::endian::little,
                "16-bit information items are read into the low half of a 32-bit value");
  SQLUINTEGER v = 0;
  SQLHDBC h = handle();
  SQLRETURN rc = SQLGetInfo(h, infoType, &v, sizeof v, nullptr);
  if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_DBC, h, rc);
  return v;
}

std::string THdbc::infoString(SQLUSMALLINT infoType) {
  SQLHDBC h = handle();
  std::vector<char> buf(512);
  SQLSMALLINT length = 0;
  SQLRETURN rc = SQLGetInfo(h, infoType, buf.data(), static_cast<SQLSMALLINT>(buf.size()), &length);
  if (rc == SQL_SUCCESS_WITH_INFO && length >= static_cast<SQLSMALLINT>(buf.size())) {
    buf.assign(static_cast<size_t>(length) + 1, 0);
    rc = SQLGetInfo(h, infoType, buf.data(), static_cast<SQLSMALLINT>(buf.size()), &length);
  }
  if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_DBC, h, rc);
  return std::string(buf.data(), strnlen(buf.data(), buf.size()));
}

std::string THdbc::identifierQuote() {
  std::string q = infoString(SQL_IDENTIFIER_QUOTE_CHAR);
  return q == " " ? std::string() : q;
}

std::string THdbc::quoteIdentifier(const std::string& name) {
  std::string q = identifierQuote();
  if (q.empty()) throw ENotSupported("The driver " + driverName_ + " has no identifier quote");
  std::string out = q;
  for (size_t i = 0; i < name.size();) {
    if (name.compare(i, q.size(), q) == 0) {
      out += q + q;
      i += q.size();
    } else {
      out += name[i++];
    }
  }
  return out + q;
}

std::vector<std::string> THdbc::primaryKeys(const std::string& schema, const std::string& table) {
  THstmt s(*this);
  std::string sch = schema, tab = table;
  SQLHSTMT h = s.handle();
  SQLRETURN rc = SQLPrimaryKeys(h, nullptr, 0, sch.empty() ? nullptr : sqlText(sch),
                                sch.empty() ? 0 : SQL_NTS, sqlText(tab), SQL_NTS);
  if (!SQL_SUCCEEDED(rc)) throw EODBC::fromHandle(SQL_HANDLE_STMT, h, rc);
  std::vector<std::pair<long, std::string>> keys;
  while (s.fetchNext()) {  // COLUMN_NAME is column 4, KEY_SEQ column 5
    keys.emplace_back(std::strtol(s.text(5).c_str(), nullptr, 10), s.text(4));
  }
  std::stable_sort(keys.begin(), keys.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> names;
  for (auto& k : keys) names.push_back(std::move(k.second));
  return names;
}

}  // namespace plat
