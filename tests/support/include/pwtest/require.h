// A test that needs something the machine may lack (a server, a driver) skips visibly when it is
// missing, except under CI (CI=true), where a missing dependency fails the test.
#pragma once

#include <gtest/gtest.h>

#include "pwtest/support.h"

#define PWTEST_REQUIRE(condition, reason)    \
  do {                                       \
    if (!(condition)) {                      \
      if (::pwtest::inCi()) {                \
        FAIL() << (reason);                  \
      } else {                               \
        GTEST_SKIP() << (reason);            \
      }                                      \
    }                                        \
  } while (0)
