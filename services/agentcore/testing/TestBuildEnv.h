// The test builds of the programs (build/tests/bin, see pw_test_build) read the variables that let
// process tests shorten or stretch a program's waits; the shipped programs read none of them.
#pragma once

#include <cstdlib>
#include <optional>

#include "pw/Strings.h"

namespace pw::testbuild {

// The number in the environment variable Name; none when it is not set or holds no number.
inline std::optional<int> EnvNumber(const char* Name) {
  const char* value = std::getenv(Name);
  if (!value) return std::nullopt;
  try {
    return StrToInt(value);
  } catch (const EConvertError&) {
    return std::nullopt;
  }
}

}  // namespace pw::testbuild
