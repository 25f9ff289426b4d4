// What the database's sources share: the tables and the guard of the database lock.
#pragma once

#include "QuvDatabaseInternal.h"
#include "QuvKeyMap.h"
#include "quvstore/QuvObjectDatabase.h"

// Holds the database lock for a scope; every exit, failures included, releases it.
class CQuvObjectDatabase::Guard {
 public:
  explicit Guard(CQuvObjectDatabase& database) : m_database(database) { m_database.Lock(); }
  ~Guard() { m_database.Unlock(); }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  CQuvObjectDatabase& m_database;
};
