/*
 * Computes the script's operators on variants. Arithmetic, comparison and logic work alike:
 * objects are replaced by their plain values, arrays are refused, Null is settled, and what
 * remains is reduced to numbers by toNum or toWhole. The operands' types then choose the result's
 * type, with fromInt64 widening whole results that do not fit. Failures leave through raise. No
 * state is kept between calls, and appendConcat alone changes an operand.
 */
#include "operators.h"

#include "dates.h"

#include <cmath>
#include <cstring>

namespace plat::vbs {
namespace {

// The order matters: arith takes the larger of two kinds as the wider type. Dates are dealt with
// before that step.
enum class Num { Int, Long, Double, Date };

// i holds the value for Int and Long, d for Double and Date; the other member stays 0. Read it
// through asDouble unless the kind is known.
struct NumVal {
  Num kind;
  std::int64_t i = 0;
  double d = 0;
  double asDouble() const { return kind == Num::Int || kind == Num::Long ? static_cast<double>(i) : d; }
};

ScriptVariant plainValue(const ScriptVariant& v) {
  if (v.type() == T::Object) return valueOf(v);
  return v;
}

NumVal toNum(const ScriptVariant& v) {
  switch (v.type()) {
    case T::Empty: return {Num::Int, 0};
    // True is -1, all bits set, so it takes part in sums as -1 and in bitwise logic as a full
    // mask.
    case T::Boolean: return {Num::Int, v.boolValue() ? -1 : 0};
    case T::Integer: return {Num::Int, v.intValue()};
    case T::Long: return {Num::Long, v.intValue()};
    case T::Double: return {Num::Double, 0, v.doubleValue()};
    case T::Date: return {Num::Date, 0, v.doubleValue()};
    case T::String: {
      double d;
      if (!parseNumber(v.stringValue(), d)) raise(ScriptException::kTypeMismatch);
      // A numeric string counts as a Double even if it is whole, so "2" * 3 is the Double 6.
      return {Num::Double, 0, d};
    }
    case T::Null: raise(ScriptException::kInvalidUseOfNull);
    default: raise(ScriptException::kTypeMismatch);
  }
}

// allowInteger says that both operands were of Integer size. Then 32767 + 1 becomes the Long
// 32768, while a Long 1 plus 1 stays a Long 2. Beyond 32 bits the result is a Double.
ScriptVariant fromInt64(std::int64_t r, bool allowInteger) {
  if (allowInteger && r >= -32768 && r <= 32767) return V::fromInteger(static_cast<std::int16_t>(r));
  if (r >= INT32_MIN && r <= INT32_MAX) return V::fromLong(static_cast<std::int32_t>(r));
  return V::fromDouble(static_cast<double>(r));
}

double checked(double d) {
  // NaN, as from a negative base with a fractional exponent, is an invalid call; infinity is an
  // overflow.
  if (!std::isfinite(d)) raise(std::isnan(d) ? ScriptException::kInvalidCall : ScriptException::kOverflow);
  return d;
}

ScriptVariant dateResult(double d) {
  if (!validDate(d)) raise(ScriptException::kOverflow);
  return V::fromDate(d);
}

// Integer operand of \, Mod, And, Or, Xor, Not: (value, fits Integer).
std::pair<std::int32_t, bool> toWhole(const ScriptVariant& v) {
  switch (v.type()) {
    case T::Empty: return {0, true};
    case T::Boolean: return {v.boolValue() ? -1 : 0, true};
    case T::Integer: return {v.intValue(), true};
    case T::Long: return {v.intValue(), false};
    case T::String: {
      double d;
      if (parseNumber(v.stringValue(), d)) return {doubleToLong(d), false};
      // Text that is not a number is left to toBool and becomes -1 or 0.
      return {v.toBool() ? -1 : 0, true};
    }
    default: return {doubleToLong(toNum(v).asDouble()), false};
  }
}

// Reduced to -1, 0 or 1, so that compare can swap the sides by changing the sign.
int compareStrings(const std::string& a, const std::string& b) {
  int c = a.compare(b);  // char_traits<char> compares as unsigned bytes
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

ScriptVariant fromComparison(BinOp op, int c) {
  bool r = false;
  switch (op) {
    case BinOp::Eq: r = c == 0; break;
    case BinOp::Ne: r = c != 0; break;
    case BinOp::Lt: r = c < 0; break;
    case BinOp::Gt: r = c > 0; break;
    case BinOp::Le: r = c <= 0; break;
    case BinOp::Ge: r = c >= 0; break;
    default: break;
  }
  return V::fromBool(r);
}

void appendText(std::string& s, const ScriptVariant& value) {
  if (value.isString()) {
    // Checked before anything is added, so a refused text leaves s as it was.
    checkStringLength(s.size() + value.stringValue().size());
    s += value.stringValue();
  } else {
    std::string t = value.toString();
    checkStringLength(s.size() + t.size());
    s += t;
  }
}

}  // namespace

ScriptVariant arith(BinOp op, const ScriptVariant& ain, const ScriptVariant& bin) {
  ScriptVariant a = plainValue(ain), b = plainValue(bin);
  if (a.isArray() || b.isArray()) raise(ScriptException::kTypeMismatch);
  if (a.isNull() || b.isNull()) return V::null();
  if (op == BinOp::Add) {
    // + joins when both sides are strings, so "1" + "2" is "12". With a number on one side it
    // falls through to toNum, and "1" + 2 is the Double 3.
    if (a.isString() && (b.isString() || b.isEmpty())) return concat(a, b);
    if (b.isString() && a.isEmpty()) return b;
  }
  if (op == BinOp::IDiv || op == BinOp::Mod) {
    auto [x, xs] = toWhole(a);
    auto [y, ys] = toWhole(b);
    if (y == 0) raise(ScriptException::kDivisionByZero);
    std::int64_t r = op == BinOp::IDiv ? static_cast<std::int64_t>(x) / y : static_cast<std::int64_t>(x) % y;
    if (r > INT32_MAX) raise(ScriptException::kOverflow);
    return fromInt64(r, xs && ys);
  }
  NumVal x = toNum(a), y = toNum(b);
  switch (op) {
    case BinOp::Div: {
      double q = y.asDouble();
      // 0 / 0 is an overflow, other numbers over zero a division by zero. The result is a Double
      // even when whole.
      if (q == 0) raise(x.asDouble() == 0 ? ScriptException::kOverflow : ScriptException::kDivisionByZero);
      return V::fromDouble(checked(x.asDouble() / q));
    }
    case BinOp::Pow: {
      double base = x.asDouble(), e = y.asDouble();
      // Tested first, since pow would give infinity here and checked() would call it an overflow.
      if (base == 0 && e < 0) raise(ScriptException::kDivisionByZero);
      return V::fromDouble(checked(std::pow(base, e)));
    }
    default: break;
  }
  bool dateA = x.kind == Num::Date, dateB = y.kind == Num::Date;
  if (dateA || dateB) {
    double r;
    if (op == BinOp::Add) return dateResult(x.asDouble() + y.asDouble());
    if (op == BinOp::Sub) {
      r = x.asDouble() - y.asDouble();
      // The difference of two dates is a plain number of days. With one date in a sum or
      // difference the result is a date again and must be in range.
      if (dateA && dateB) return V::fromDouble(r);
      return dateResult(r);
    }
    return V::fromDouble(checked(x.asDouble() * y.asDouble()));
  }
  Num kind = std::max(x.kind, y.kind);
  if (kind == Num::Double) {
    double r = op == BinOp::Add ? x.asDouble() + y.asDouble()
               : op == BinOp::Sub ? x.asDouble() - y.asDouble()
                                  : x.asDouble() * y.asDouble();
    return V::fromDouble(checked(r));
  }
  // Both values fit in 32 bits, so 64 bits hold even their product. 200 * 200 of two Integers
  // gives the Long 40000, and 100000 * 100000 a Double.
  std::int64_t r = op == BinOp::Add ? x.i + y.i : op == BinOp::Sub ? x.i - y.i : x.i * y.i;
  return fromInt64(r, kind == Num::Int);
}

ScriptVariant concat(const ScriptVariant& ain, const ScriptVariant& bin) {
  ScriptVariant a = plainValue(ain), b = plainValue(bin);
  // Null results only from two Nulls; a single one adds no text.
  if (a.isNull() && b.isNull()) return V::null();
  std::string s = a.isNull() ? std::string() : a.toString();
  if (!b.isNull()) appendText(s, b);
  return V::fromString(std::move(s));
}

// Grows the target's own string instead of building a new one, which keeps repeated appending
// cheap. Objects take the long way because their plain value is needed first.
void appendConcat(ScriptVariant& target, const ScriptVariant& value) {
  if (target.isString() && !value.isObject()) {
    if (value.isNull()) return;
    appendText(Access::stringRef(target), value);
    return;
  }
  target = concat(target, value);
}

ScriptVariant compare(BinOp op, const ScriptVariant& ain, const ScriptVariant& bin, bool aLiteral, bool bLiteral) {
  ScriptVariant a = plainValue(ain), b = plainValue(bin);
  if (a.isArray() || b.isArray()) raise(ScriptException::kTypeMismatch);
  if (a.isNull() || b.isNull()) return V::null();
  bool sa = a.isString(), sb = b.isString();
  if (sa && sb) return fromComparison(op, compareStrings(a.stringValue(), b.stringValue()));
  // Against a string, Empty compares as "".
  if (sa && b.isEmpty()) return fromComparison(op, compareStrings(a.stringValue(), std::string()));
  if (sb && a.isEmpty()) return fromComparison(op, compareStrings(std::string(), b.stringValue()));
  if (sa || sb) {
    // A number against a string: a literal operand decides the conversion; between variables the
    // number is the smaller.
    const ScriptVariant& num = sa ? b : a;
    const ScriptVariant& str = sa ? a : b;
    bool numLiteral = sa ? bLiteral : aLiteral;
    bool strLiteral = sa ? aLiteral : bLiteral;
    int c;
    double d;
    // With a literal number the string is read as a number: a variable holding "10" is > 9. Text
    // that is not numeric falls through to the rules below.
    if (numLiteral && parseNumber(str.stringValue(), d)) {
      double n = toNum(num).asDouble();
      c = d < n ? -1 : (d > n ? 1 : 0);
      // c was worked out as string against number, so it is turned round when the number is on the
      // left.
      return fromComparison(op, sa ? c : -c);
    }
    // With a literal string the number is turned into text: a variable holding 10 is < "9", since
    // "1" sorts before "9".
    if (strLiteral) {
      c = compareStrings(num.toString(), str.stringValue());
      return fromComparison(op, sa ? -c : c);
    }
    // Without a deciding literal the values play no part, so variables holding 10 and "10" are not
    // equal.
    return fromComparison(op, sa ? 1 : -1);
  }
  NumVal x = toNum(a), y = toNum(b);
  int c;
  // Whole numbers are compared as such. If either side is a Double or a date, both go through
  // Double, which holds 32-bit values exactly.
  if ((x.kind == Num::Int || x.kind == Num::Long) && (y.kind == Num::Int || y.kind == Num::Long)) {
    c = x.i < y.i ? -1 : (x.i > y.i ? 1 : 0);
  } else {
    double p = x.asDouble(), q = y.asDouble();
    c = p < q ? -1 : (p > q ? 1 : 0);
  }
  return fromComparison(op, c);
}

ScriptVariant logic(BinOp op, const ScriptVariant& ain, const ScriptVariant& bin) {
  ScriptVariant a = plainValue(ain), b = plainValue(bin);
  if (a.isArray() || b.isArray()) raise(ScriptException::kTypeMismatch);
  if (a.isNull() || b.isNull()) {
    if (a.isNull() && b.isNull()) return V::null();
    const ScriptVariant& other = a.isNull() ? b : a;
    // Null gives way where the other operand settles the answer alone: False or 0 for And, True or
    // -1 for Or. 0 And Null is 0, but 6 And Null is Null.
    if (op == BinOp::And) {
      if (other.type() == T::Boolean) return other.boolValue() ? V::null() : other;
      auto [v, small] = toWhole(other);
      return v == 0 ? fromInt64(0, small) : V::null();
    }
    if (op == BinOp::Or) {
      if (other.type() == T::Boolean) return other.boolValue() ? other : V::null();
      auto [v, small] = toWhole(other);
      return v == -1 ? fromInt64(-1, small) : V::null();
    }
    return V::null();
  }
  if (a.type() == T::Boolean && b.type() == T::Boolean) {
    bool x = a.boolValue(), y = b.boolValue();
    // An operator other than And and Or is worked out as Xor, here and in the bitwise case below.
    return V::fromBool(op == BinOp::And ? (x && y) : op == BinOp::Or ? (x || y) : (x != y));
  }
  auto [x, xs] = toWhole(a);
  auto [y, ys] = toWhole(b);
  // Numbers combine bit by bit: 6 And 3 is 2, and True And 6 is 6.
  std::int32_t r = op == BinOp::And ? (x & y) : op == BinOp::Or ? (x | y) : (x ^ y);
  return fromInt64(r, xs && ys);
}

bool isSame(const ScriptVariant& a, const ScriptVariant& b) {
  if (!a.isObject() || !b.isObject()) raise(ScriptException::kObjectRequired);
  // Compares identity, not contents, which is why the operands are not replaced by their plain
  // values.
  return a.objectValue() == b.objectValue();
}

ScriptVariant negate(const ScriptVariant& ain) {
  ScriptVariant a = plainValue(ain);
  switch (a.type()) {
    case T::Null: return a;
    case T::Empty: return V::fromInteger(0);
    case T::Boolean: return V::fromInteger(a.boolValue() ? 1 : 0);
    // Widened before the sign changes: the Integer -32768 becomes the Long 32768, and the Long
    // -2147483648 a Double.
    case T::Integer: return fromInt64(-static_cast<std::int64_t>(a.intValue()), true);
    case T::Long: return fromInt64(-static_cast<std::int64_t>(a.intValue()), false);
    case T::Double: return V::fromDouble(-a.doubleValue());
    case T::Date: return dateResult(-a.doubleValue());
    default: return V::fromDouble(-toNum(a).asDouble());
  }
}

ScriptVariant logicalNot(const ScriptVariant& ain) {
  ScriptVariant a = plainValue(ain);
  switch (a.type()) {
    case T::Null: return a;
    case T::Boolean: return V::fromBool(!a.boolValue());
    case T::String: {
      double d;
      // A string that is not a number gets a Boolean result; a numeric one is inverted bit by bit,
      // so Not "5" is the Long -6.
      if (!parseNumber(a.stringValue(), d)) return V::fromBool(!a.toBool());
      return V::fromLong(~doubleToLong(d));
    }
    case T::Array: raise(ScriptException::kTypeMismatch);
    default: {
      // Empty counts as 0 here, so its inverse is the Integer -1.
      auto [v, small] = toWhole(a);
      return fromInt64(~v, small);
    }
  }
}

bool condition(const ScriptVariant& v) {
  // Null counts as false, so a condition that compares with Null does not hold and raises no
  // error.
  if (v.isNull()) return false;
  if (v.type() == T::Boolean) return v.boolValue();
  return v.toBool();
}

}  // namespace plat::vbs
