/*
 * Wraps the SQLite calls so that failures surface as MqError, sorted by fail() into disk full,
 * busy, unusable and other. Database prepares each statement once and hands it out again, so a
 * user must reset it, through Use or run(), before its next turn. WriteTransaction runs its BEGIN
 * and COMMIT through the same cache.
 */
#include "sqlite.h"

#include <cerrno>

#include "plat/mq.h"

namespace plat::mqdetail {

namespace {
// Long enough for any other process's write transaction; they are all short.
constexpr int kBusyTimeoutMs = 30000;
}  // namespace

void fail(sqlite3* db, int rc, const std::string& what) {
  std::string detail = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // Extended codes keep the primary one in the low byte: SQLITE_IOERR_WRITE is 778, and 778 & 0xFF
  // is 10, SQLITE_IOERR.
  int primary = rc & 0xFF;
  int os = db ? sqlite3_system_errno(db) : 0;
  bool noSpace = os == ENOSPC || os == EDQUOT;
  // The store gives up its disk reserve and tries again on InsufficientResources alone, so every
  // form of a full disk has to end in this code.
  if (primary == SQLITE_FULL || ((primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) && noSpace))
    throw MqError(MqErrc::InsufficientResources,
                  "The disk of the message queue store is full (" + what + ": " + detail + ").");
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    throw MqError(MqErrc::ServiceNotAvailable, "The message queue store is busy (" + what + ": " + detail + ").");
  if (primary == SQLITE_CANTOPEN || primary == SQLITE_PERM || primary == SQLITE_READONLY || primary == SQLITE_NOTADB ||
      primary == SQLITE_CORRUPT)
    throw MqError(MqErrc::ServiceNotAvailable,
                  "The message queue store cannot be used (" + what + ": " + detail + ").");
  throw MqError(MqErrc::Generic, "The message queue store failed (" + what + ": " + detail + ").");
}

Statement& Statement::bind(int i, int64_t v) {
  int rc = sqlite3_bind_int64(s_, i, v);
  if (rc != SQLITE_OK) fail(sqlite3_db_handle(s_), rc, "bind");
  return *this;
}

Statement& Statement::bind(int i, const std::string& v) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so v may be a temporary.
  int rc = sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(sqlite3_db_handle(s_), rc, "bind");
  return *this;
}

Statement& Statement::bindBlob(int i, const std::string& v) {
  // A zero-length blob, not NULL, for an empty value.
  int rc = sqlite3_bind_blob(s_, i, v.empty() ? "" : v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
  if (rc != SQLITE_OK) fail(sqlite3_db_handle(s_), rc, "bind");
  return *this;
}

Statement& Statement::bindNull(int i) {
  int rc = sqlite3_bind_null(s_, i);
  if (rc != SQLITE_OK) fail(sqlite3_db_handle(s_), rc, "bind");
  return *this;
}

bool Statement::step() {
  int rc = sqlite3_step(s_);
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  fail(sqlite3_db_handle(s_), rc, "step");
}

void Statement::run() {
  // Resets the statement even when step() throws.
  Use use(*this);
  while (step()) {
  }
}

void Statement::reset() {
  // The result is ignored because it repeats the error of the last step, which step() has already
  // thrown.
  sqlite3_reset(s_);
  sqlite3_clear_bindings(s_);
}

std::string Statement::text(int col) const {
  const void* p = sqlite3_column_blob(s_, col);
  int n = sqlite3_column_bytes(s_, col);
  // Built from the length, so zero bytes inside a value survive; NULL and a zero-length blob both
  // give an empty string.
  return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
}

Database::Database(const std::string& file) {
  // NOMUTEX leaves locking to the caller: two threads must not use this connection at once.
  int rc =
      sqlite3_open_v2(file.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string msg = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
    // SQLite can hand out a handle even when opening fails, and the destructor does not run after
    // a throwing constructor.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw MqError(MqErrc::ServiceNotAvailable, "The message queue store " + file + " cannot be opened: " + msg + ".");
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

Database::~Database() {
  // Statements are finalized before their connection closes.
  statements_.clear();
  sqlite3_close_v2(db_);
}

void Database::exec(const char* sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &err);
  if (rc != SQLITE_OK) {
    sqlite3_free(err);
    fail(db_, rc, "exec");
  }
}

Statement& Database::prepare(const char* sql) {
  // The map compares pointers, not text, so sql must keep its address and content, as a literal
  // does.
  auto it = statements_.find(sql);
  if (it != statements_.end()) return *it->second;
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  if (rc != SQLITE_OK) fail(db_, rc, "prepare");
  return *statements_.emplace(sql, std::make_unique<Statement>(s)).first->second;
}

WriteTransaction::WriteTransaction(Database& db) : db_(db) { db_.prepare("BEGIN IMMEDIATE").run(); }

WriteTransaction::~WriteTransaction() {
  if (open_) sqlite3_exec(db_.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void WriteTransaction::commit() {
  db_.prepare("COMMIT").run();
  // Reached only after COMMIT succeeded; if it throws, the destructor still rolls back.
  open_ = false;
}

}  // namespace plat::mqdetail
