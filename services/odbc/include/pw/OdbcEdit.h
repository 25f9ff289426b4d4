// Positioned edits for drivers whose own positioned update or insert cannot be trusted (the SQLite
// driver writes columns it was told to leave alone): the edit becomes one INSERT, UPDATE or DELETE
// on the table of the query's first column, with quoted identifiers and parameter markers for
// every value. The row is found by the table's primary key when the query holds all of its
// columns, else by every comparable value of the row. The statement must change exactly one row;
// otherwise it is rolled back (to a savepoint inside a transaction of the client's) and the edit
// fails.
#pragma once

#include <vector>

#include "pw/KvHdbc.h"

namespace pw {

enum class TEditKind { Insert, Update, Delete };

// Query is an open query of Database; OnRow tells whether its cursor stands on a row (needed for
// update and delete). Values name result columns of Query (at most one value per column). Raises
// plain exceptions for edits that cannot be made and EODBC for failures of the driver.
void EditRowByStatement(TKVHdbc& Database, THstmt& Query, bool OnRow, TEditKind Kind,
                        const std::vector<plat::TColumnValue>& Values);

}  // namespace pw
