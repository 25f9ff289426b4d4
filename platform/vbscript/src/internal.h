// Pieces of the engine shared by its source files.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plat/script_variant.h"
#include "plat/text.h"

namespace plat {

// The engine's access to the inside of variants and arrays.
struct ScriptVariantAccess {
  static bool isReference(const ScriptVariant& v) {
    return v.type_ == ScriptVariant::kReference || v.type_ == ScriptVariant::kElementReference;
  }
  // The variable a slot stands for: the target of a reference, or the slot itself.
  static ScriptVariant& deref(ScriptVariant& v) {
    if (v.type_ == ScriptVariant::kReference) return *v.p_;
    if (v.type_ == ScriptVariant::kElementReference) return *v.r_.target;
    return v;
  }
  static const ScriptVariant& deref(const ScriptVariant& v) { return deref(const_cast<ScriptVariant&>(v)); }
  // A reference to a variable; a reference to a reference refers to its target.
  static ScriptVariant makeReference(ScriptVariant& target);
  // A reference to an element of the array held in the variable; the array is made unshared and
  // stays locked (ReDim refused) while the reference lives.
  static ScriptVariant makeElementReference(ScriptVariant& arrayVariable, std::size_t index);

  static std::string& stringRef(ScriptVariant& v) { return v.s_; }
  // In-place stores of plain values, for the machine's fast paths.
  static void setWhole(ScriptVariant& v, ScriptType t, std::int32_t x) {
    if (!v.isPlain()) v.destroy();
    v.type_ = t;
    v.l_ = x;
  }
  static void setDouble(ScriptVariant& v, ScriptType t, double x) {
    if (!v.isPlain()) v.destroy();
    v.type_ = t;
    v.d_ = x;
  }
  static void setBool(ScriptVariant& v, bool x) {
    if (!v.isPlain()) v.destroy();
    v.type_ = ScriptType::Boolean;
    v.b_ = x;
  }
  // The array of the variable, unshared so that it may be changed in place.
  static ScriptArray& mutableArray(ScriptVariant& v);
  static ScriptVariant newArray(std::vector<std::int32_t> upper, bool fixed);

  static std::vector<ScriptVariant>& elements(ScriptArray& a) { return a.elements_; }
  static bool locked(const ScriptArray& a) { return a.locks_ > 0; }
  static bool fixed(const ScriptArray& a) { return a.fixed_; }
};

namespace vbs {

using V = ScriptVariant;
using T = ScriptType;
using Access = ScriptVariantAccess;

// Limits that keep a script from taking the process's memory.
inline constexpr std::size_t kMaxStringLength = std::size_t(1) << 26;
inline constexpr std::size_t kMaxArrayElements = std::size_t(1) << 24;

[[noreturn]] void raise(std::int32_t number);
[[noreturn]] void raise(std::int32_t number, std::string_view name);  // "<description>: 'name'"

// A numeric string as VBScript reads it: blanks around, sign, thousands separators, decimals,
// exponent, &H and &O numbers.
bool parseNumber(std::string_view text, double& out);
// CStr of a Double: up to 15 significant digits, "1E+20" for large and small magnitudes.
std::string formatDouble(double d);
// Round half to even.
double roundEven(double d);
// The value of a variant where a plain value is needed: an object gives its default member.
ScriptVariant valueOf(const ScriptVariant& v);
// Doubles rounded and checked as CInt and CLng do.
std::int32_t doubleToLong(double d);
void checkStringLength(std::size_t n);

}  // namespace vbs
}  // namespace plat
