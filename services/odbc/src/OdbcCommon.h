// What the units of the ODBC agent share among themselves.
#pragma once

#include <string>

#include "pw/Exception.h"

namespace pw {

// The modes of the fetches, one per fetch word: fetch (the current row again), fetchnext,
// fetchprev, fetchfirst, fetchlast, fetchrelative, fetchabsolute, fetchbookmark, fetchcolumns.
enum : int {
  FetchCurrent = 0,
  FetchNext = 1,
  FetchPrev = 2,
  FetchFirst = 3,
  FetchLast = 4,
  FetchRelative = 5,
  FetchAbsolute = 6,
  FetchBookmark = 7,
  FetchColumns = 8,
};

// The modes of the positioned edits.
enum : int { EditInsert = 0, EditUpdate = 1, EditDelete = 2, EditRefresh = 3 };

// Runs Step; a failure is raised again as a plain exception with "[Where] " in front, so that a
// logged message shows the chain of operations.
template <class F>
auto Named(const char* Where, F Step) {
  try {
    return Step();
  } catch (...) {
    throw Exception(std::string("[") + Where + "] " + CurrentExceptionMessage());
  }
}

}  // namespace pw
