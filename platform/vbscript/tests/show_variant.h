// A script value as the tests compare it: its type and its text ("Integer:8", "Array(...)").
#pragma once

#include <string>

#include "plat/vbscript.h"

// Turns a script value into its type name and text, so that a test comparing strings also catches
// a wrong type, such as Long where Integer is due. Arrays are shown by recursion.
inline std::string show(const plat::ScriptVariant& v) {
  switch (v.type()) {
    case plat::ScriptType::Empty: return "Empty";
    case plat::ScriptType::Null: return "Null";
    // Nothing is tested first, so that typeName is asked only of an actual object.
    case plat::ScriptType::Object: return v.isNothing() ? "Nothing" : "Object:" + v.objectValue()->typeName();
    case plat::ScriptType::Array: {
      std::string s = "Array(";
      for (std::size_t i = 0; i < v.arrayValue().elements().size(); ++i) s += (i ? "," : "") + show(v.arrayValue().elements()[i]);
      return s + ")";
    }
    case plat::ScriptType::Integer: return "Integer:" + v.toString();
    case plat::ScriptType::Long: return "Long:" + v.toString();
    case plat::ScriptType::Double: return "Double:" + v.toString();
    case plat::ScriptType::Date: return "Date:" + v.toString();
    case plat::ScriptType::String: return "String:" + v.toString();
    case plat::ScriptType::Boolean: return "Boolean:" + v.toString();
  }
  // Reached only by a type without a case above.
  return "?";
}
