// The rows a query gives on a data source, for tests that check what an ODBC data source holds.
// Header-only: it needs the ODBC layer (plat_odbc), which the support library does not link.
#pragma once

#include <string>
#include <vector>

#include "plat/odbc.h"

namespace pwtest {

// Each row as its values joined by "|", a NULL value written "<NULL>".
inline std::vector<std::string> SelectRows(plat::THdbc& Db, const std::string& Sql) {
  plat::THstmt s(Db);
  s.setSql(Sql);
  s.prepare();
  s.execute();
  std::vector<std::string> rows;
  while (s.fetchNext()) {
    std::string row;
    for (SQLUSMALLINT c = 1; c <= s.columnCount(); ++c) {
      row += (c > 1 ? "|" : "") + (s.isNull(c) ? std::string("<NULL>") : s.text(c));
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// The same on a new connection to the data source Dsn.
inline std::vector<std::string> SelectRows(const std::string& Dsn, const std::string& Sql,
                                           const std::string& User = "") {
  plat::THdbc db;
  db.setDataSource(Dsn);
  db.setUserName(User);
  db.connect();
  return SelectRows(db, Sql);
}

}  // namespace pwtest
