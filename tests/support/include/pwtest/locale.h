// A locale of the kind a user may have, for tests of code that must not depend on it: built for the
// test from the C library's sources (localedef into a temporary folder, found there through
// LOCPATH), so that it exists whatever locales the machine has installed.
#pragma once

#include <string>

#include "pwtest/support.h"

namespace pwtest {

// Sets one category (LC_CTYPE, LC_NUMERIC, ... or LC_ALL) of the process to the locale built from
// source and charmap ("de_DE", "ISO-8859-1") for its lifetime, and that category back to "C" at its
// end. Not for tests that run threads meanwhile: the locale is the whole process's.
class UserLocale {
 public:
  UserLocale(int category, const std::string& source, const std::string& charmap);
  ~UserLocale();
  UserLocale(const UserLocale&) = delete;
  UserLocale& operator=(const UserLocale&) = delete;

  // Empty when the locale is in force; otherwise why it is not.
  const std::string& failure() const { return failure_; }

 private:
  TempDir dir_{"pwlocale"};
  int category_;
  std::string failure_;
};

}  // namespace pwtest
