// A thin owner of one SQLite connection and its prepared statements. Every failure becomes an MqError.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace plat::mqdetail {

class Statement {
 public:
  explicit Statement(sqlite3_stmt* s) : s_(s) {}
  ~Statement() { sqlite3_finalize(s_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, int64_t v);
  Statement& bind(int i, const std::string& v);  // as text
  Statement& bindBlob(int i, const std::string& v);
  Statement& bindNull(int i);
  // True while there is a row; false when done.
  bool step();
  // Runs a statement that returns no rows and resets it.
  void run();
  void reset();
  int64_t integer(int col) const { return sqlite3_column_int64(s_, col); }
  std::string text(int col) const;

 private:
  sqlite3_stmt* s_;
};

// A statement in use: reset (and its bindings kept harmlessly) when the scope ends.
class Use {
 public:
  explicit Use(Statement& s) : s_(s) {}
  ~Use() { s_.reset(); }
  Statement* operator->() { return &s_; }
  Statement& operator*() { return s_; }

 private:
  Statement& s_;
};

class Database {
 public:
  explicit Database(const std::string& file);
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  void exec(const char* sql);
  // The statement for sql, prepared once and kept.
  Statement& prepare(const char* sql);
  int64_t lastInsertId() const { return sqlite3_last_insert_rowid(db_); }
  int changes() const { return sqlite3_changes(db_); }
  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::map<const char*, std::unique_ptr<Statement>> statements_;
};

// Throws the MqError for a failed SQLite call.
[[noreturn]] void fail(sqlite3* db, int rc, const std::string& what);

// BEGIN IMMEDIATE ... COMMIT; rolled back unless committed. The write lock is taken at once, so two
// writers never meet halfway and the busy wait covers the whole transaction.
class WriteTransaction {
 public:
  explicit WriteTransaction(Database& db);
  ~WriteTransaction();
  void commit();

 private:
  Database& db_;
  bool open_ = true;
};

}  // namespace plat::mqdetail
