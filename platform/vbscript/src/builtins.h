// The built-in functions and constants.
#pragma once

#include <string_view>

#include "internal.h"

namespace plat::vbs {

using BuiltinFn = ScriptVariant (*)(ScriptVariant* args, int argc);

struct Builtin {
  const char* name;
  int minArgs, maxArgs;  // maxArgs -1: any number
  BuiltinFn fn;
};

// By upper-case name; null when there is no such function.
const Builtin* findBuiltin(std::string_view upperName);
const ScriptVariant* findBuiltinConstant(std::string_view upperName);

}  // namespace plat::vbs
