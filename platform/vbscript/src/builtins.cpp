/*
 * Carries out the functions and constants that scripts can use without declaring them. The
 * compiler looks a name up here, checks the argument count against the table entry and keeps a
 * pointer to that entry for the call, so the functions read their required arguments without
 * testing argc and use argc for the optional ones. Unsuitable values end in a raised script
 * exception, while a Null text or date often comes back as Null. String positions are byte
 * positions, counted from 1 on the script side and from 0 inside.
 */
#include "builtins.h"

#include <cmath>
#include <string>
#include <unordered_map>

#include "dates.h"
#include "operators.h"

namespace plat::vbs {
namespace {

using Args = ScriptVariant*;

// Being noreturn, this can end a function that returns a value, as at the bottom of intervalArg.
[[noreturn]] void invalid() { raise(ScriptException::kInvalidCall); }

std::int32_t longArg(const V& v) { return v.toLong(); }

// 0 binary, 1 text.
bool textCompare(const V& v) {
  // The mode is converted to a whole number first; anything but 0 or 1 raises instead of falling
  // back to binary.
  std::int32_t c = v.toLong();
  if (c != 0 && c != 1) invalid();
  return c == 1;
}

// Text mode searches lowered copies of both strings, yet callers use the position with the
// original, so lowering must keep the length in bytes.
std::size_t findFrom(const std::string& hay, const std::string& needle, std::size_t from, bool text) {
  if (text) return lowerAscii(hay).find(lowerAscii(needle), from);
  return hay.find(needle, from);
}

// The cast does not check its range, so n has to fit in a signed 32-bit number.
V fromSize(std::size_t n) { return V::fromLong(static_cast<std::int32_t>(n)); }

V bCStr(Args a, int) { return V::fromString(a[0].toString()); }
V bCInt(Args a, int) { return V::fromInteger(a[0].toInteger()); }
V bCLng(Args a, int) { return V::fromLong(a[0].toLong()); }
V bCDbl(Args a, int) { return V::fromDouble(a[0].toDouble()); }
V bCBool(Args a, int) { return V::fromBool(a[0].toBool()); }
V bCDate(Args a, int) { return V::fromDate(a[0].toDate()); }

// A string is measured in place to save a copy. Other types are measured by their text form, and
// Null stays Null.
V bLen(Args a, int) {
  if (a[0].isNull()) return V::null();
  if (a[0].isString()) return fromSize(a[0].stringValue().size());
  return fromSize(a[0].toString().size());
}

// The count is checked before the text, so Left(Null, -1) raises while Left(Null, 1) gives Null. A
// count beyond the end is cut by substr: Left("abc", 5) is "abc".
V bLeft(Args a, int) {
  std::int32_t n = longArg(a[1]);
  if (n < 0) invalid();
  if (a[0].isNull()) return V::null();
  std::string s = a[0].toString();
  return V::fromString(s.substr(0, static_cast<std::size_t>(n)));
}

V bRight(Args a, int) {
  std::int32_t n = longArg(a[1]);
  if (n < 0) invalid();
  if (a[0].isNull()) return V::null();
  std::string s = a[0].toString();
  // Without this minimum the unsigned subtraction below would wrap for a count longer than the
  // text. For "abc" and 5, k is 3 and the whole text is returned.
  std::size_t k = std::min(s.size(), static_cast<std::size_t>(n));
  return V::fromString(s.substr(s.size() - k));
}

V bMid(Args a, int argc) {
  std::int32_t start = longArg(a[1]);
  if (start < 1) invalid();
  // -1 stands for a missing length and means up to the end; a script cannot pass it, because
  // negative lengths raise. Mid("hello", 2, 3) takes 3 bytes from offset 1, which is "ell".
  std::int32_t len = -1;
  if (argc > 2) {
    len = longArg(a[2]);
    if (len < 0) invalid();
  }
  if (a[0].isNull()) return V::null();
  std::string s = a[0].toString();
  std::size_t from = static_cast<std::size_t>(start - 1);
  // A start past the end gives an empty string. The test is needed because substr throws
  // std::out_of_range for an offset beyond the size.
  if (from >= s.size()) return V::fromString({});
  return V::fromString(len < 0 ? s.substr(from) : s.substr(from, static_cast<std::size_t>(len)));
}

V bInStr(Args a, int argc) {
  std::int32_t start = 1;
  int k = 0;
  bool text = false;
  // With three or more arguments the first one is the start position and the two strings move up
  // by one, which k accounts for. A compare mode is therefore accepted only as the fourth
  // argument, after a start.
  if (argc >= 3) {
    start = longArg(a[0]);
    if (start < 1) invalid();
    k = 1;
    if (argc == 4) text = textCompare(a[3]);
  }
  if (a[k].isNull() || a[k + 1].isNull()) return V::null();
  std::string s1 = a[k].toString(), s2 = a[k + 1].toString();
  std::size_t from = static_cast<std::size_t>(start - 1);
  // This comes before the test for an empty search string, so InStr("", "") is 0, while InStr(3,
  // "hello", "") is 3.
  if (from >= s1.size()) return V::fromLong(0);
  if (s2.empty()) return V::fromLong(start);
  std::size_t p = findFrom(s1, s2, from, text);
  return V::fromLong(p == std::string::npos ? 0 : static_cast<std::int32_t>(p + 1));
}

// Searches backwards for a match that lies wholly within the first start bytes. InStrRev("abcabc",
// "bc", 5) lets a match begin at offset 3 at the latest, so the one at offset 4 is passed over and
// the one at offset 1 gives 2.
V bInStrRev(Args a, int argc) {
  std::int32_t start = -1;
  bool text = false;
  if (argc >= 3) {
    start = longArg(a[2]);
    if (start < 1 && start != -1) invalid();
  }
  if (argc == 4) text = textCompare(a[3]);
  if (a[0].isNull() || a[1].isNull()) return V::null();
  std::string s1 = a[0].toString(), s2 = a[1].toString();
  // -1 means the end of the text, so it has to be turned into the length before the range tests
  // below.
  if (start == -1) start = static_cast<std::int32_t>(s1.size());
  if (static_cast<std::size_t>(start) > s1.size()) return V::fromLong(0);
  if (s2.empty()) return V::fromLong(start);
  // Guards the unsigned subtraction in the rfind call, which would wrap if the search string were
  // longer than the part searched.
  if (s2.size() > static_cast<std::size_t>(start)) return V::fromLong(0);
  if (text) {
    s1 = lowerAscii(s1);
    s2 = lowerAscii(s2);
  }
  std::size_t p = s1.rfind(s2, static_cast<std::size_t>(start) - s2.size());
  return V::fromLong(p == std::string::npos ? 0 : static_cast<std::int32_t>(p + 1));
}

V bReplace(Args a, int argc) {
  std::int32_t start = 1, count = -1;
  bool text = false;
  if (argc > 3) {
    start = longArg(a[3]);
    if (start < 1) invalid();
  }
  if (argc > 4) {
    count = longArg(a[4]);
    if (count < -1) invalid();
  }
  if (argc > 5) text = textCompare(a[5]);
  if (a[0].isNull()) return V::null();
  // Null is treated differently by position: a Null text gives Null, but a Null search or
  // replacement string raises.
  if (a[1].isNull() || a[2].isNull()) raise(ScriptException::kInvalidUseOfNull);
  std::string s = a[0].toString(), find = a[1].toString(), repl = a[2].toString();
  std::size_t from = static_cast<std::size_t>(start - 1);
  if (from > s.size()) return V::fromString({});
  // The part before start is dropped from the result and not merely skipped. Replace("abcabc",
  // "b", "x", 3) works on "cabc" and gives "caxc".
  s = s.substr(from);
  // An empty search string must leave here: it would be found at every position without moving
  // pos, and the loop below would make no progress.
  if (find.empty() || count == 0) return V::fromString(std::move(s));
  // The search runs on hay, but the pieces are copied from s, so in text mode whatever is not
  // replaced keeps its case.
  std::string hay = text ? lowerAscii(s) : s;
  std::string needle = text ? lowerAscii(find) : find;
  std::string out;
  std::size_t pos = 0;
  for (std::int32_t done = 0; count < 0 || done < count; ++done) {
    std::size_t p = hay.find(needle, pos);
    if (p == std::string::npos) break;
    out.append(s, pos, p - pos);
    out += repl;
    // Checked in every round, so that a long replacement raises while the result is growing and
    // not after it has used up the memory.
    checkStringLength(out.size());
    pos = p + needle.size();
  }
  out.append(s, pos, std::string::npos);
  checkStringLength(out.size());
  return V::fromString(std::move(out));
}

V bSplit(Args a, int argc) {
  std::string delim = " ";
  std::int32_t count = -1;
  bool text = false;
  if (argc > 1) delim = a[1].toString();
  if (argc > 2) {
    count = longArg(a[2]);
    if (count < -1) invalid();
  }
  if (argc > 3) text = textCompare(a[3]);
  if (a[0].isNull()) raise(ScriptException::kInvalidUseOfNull);
  std::string s = a[0].toString();
  std::vector<V> parts;
  // An empty text or a count of 0 skips this block and gives an array without elements.
  if (!s.empty() && count != 0) {
    // With no delimiter there is nothing to cut at, so the whole text becomes the single element.
    // The search loop would not move forward with an empty needle.
    if (delim.empty()) {
      parts.push_back(V::fromString(s));
    } else {
      std::string hay = text ? lowerAscii(s) : s;
      std::string needle = text ? lowerAscii(delim) : delim;
      std::size_t pos = 0;
      for (;;) {
        // Stops one short of the limit because the rest of the text becomes the last element.
        // Split("a,b,c", ",", 2) cuts once and gives "a" and "b,c".
        if (count > 0 && static_cast<std::int32_t>(parts.size()) == count - 1) break;
        std::size_t p = hay.find(needle, pos);
        if (p == std::string::npos) break;
        parts.push_back(V::fromString(s.substr(pos, p - pos)));
        pos = p + needle.size();
        if (parts.size() > kMaxArrayElements) raise(ScriptException::kOutOfMemory);
      }
      // Runs even when the text ends in a delimiter, so "a," gives "a" and an empty string.
      parts.push_back(V::fromString(s.substr(pos)));
    }
  }
  return V::fromArray(std::make_shared<ScriptArray>(std::move(parts)));
}

V bJoin(Args a, int argc) {
  if (!a[0].isArray() || a[0].arrayValue().dimensions() != 1) raise(ScriptException::kTypeMismatch);
  std::string delim = argc > 1 ? a[1].toString() : std::string(" ");
  std::string out;
  // A flag is needed, since testing out for emptiness would lose the delimiter after an empty
  // first element: joining "" and "a" with "," must give ",a".
  bool first = true;
  for (const V& e : a[0].arrayValue().elements()) {
    if (!first) out += delim;
    first = false;
    out += e.toString();
    checkStringLength(out.size());
  }
  return V::fromString(std::move(out));
}

V bUCase(Args a, int) {
  if (a[0].isNull()) return V::null();
  return V::fromString(upperAscii(a[0].toString()));
}
V bLCase(Args a, int) {
  if (a[0].isNull()) return V::null();
  return V::fromString(lowerAscii(a[0].toString()));
}

// Strips spaces only; tabs and line breaks stay. Both loops stop where b meets e, so a text of
// nothing but spaces ends as an empty string.
V trimmed(const V& v, bool left, bool right) {
  if (v.isNull()) return V::null();
  std::string s = v.toString();
  std::size_t b = 0, e = s.size();
  if (left)
    while (b < e && s[b] == ' ') ++b;
  if (right)
    while (e > b && s[e - 1] == ' ') --e;
  return V::fromString(s.substr(b, e - b));
}
V bTrim(Args a, int) { return trimmed(a[0], true, true); }
V bLTrim(Args a, int) { return trimmed(a[0], true, false); }
V bRTrim(Args a, int) { return trimmed(a[0], false, true); }

V bSpace(Args a, int) {
  std::int32_t n = longArg(a[0]);
  if (n < 0) invalid();
  // The length is checked before the string is built, so a huge count raises without the memory
  // being asked for.
  checkStringLength(static_cast<std::size_t>(n));
  return V::fromString(std::string(static_cast<std::size_t>(n), ' '));
}

V bString(Args a, int) {
  std::int32_t n = longArg(a[0]);
  if (n < 0) invalid();
  if (a[1].isNull()) return V::null();
  char c;
  if (a[1].isString()) {
    if (a[1].stringValue().empty()) invalid();
    c = a[1].stringValue()[0];
  } else {
    // A number is cut to its low byte and not refused as in Chr: 321 is 0x141, which leaves 0x41,
    // or "A".
    c = static_cast<char>(a[1].toLong() & 0xFF);
  }
  checkStringLength(static_cast<std::size_t>(n));
  return V::fromString(std::string(static_cast<std::size_t>(n), c));
}

V bChr(Args a, int) {
  std::int32_t n = longArg(a[0]);
  if (n < 0 || n > 255) invalid();
  return V::fromString(std::string(1, static_cast<char>(n)));
}

V bAsc(Args a, int) {
  if (a[0].isNull()) raise(ScriptException::kInvalidUseOfNull);
  std::string s = a[0].toString();
  if (s.empty()) invalid();
  // The byte goes through unsigned char so that values above 127 stay positive: byte 0xE9 gives
  // 233, not a negative number.
  return V::fromInteger(static_cast<unsigned char>(s[0]));
}

V bIsNumeric(Args a, int) {
  const V& v = a[0];
  // Empty counts as numeric, but Null, dates, arrays and objects do not. A string is numeric when
  // parseNumber accepts it; the parsed value itself is dropped.
  switch (v.type()) {
    case T::Empty: case T::Boolean: case T::Integer: case T::Long: case T::Double: return V::fromBool(true);
    case T::String: {
      double d;
      try {
        return V::fromBool(parseNumber(v.stringValue(), d));
      } catch (const ScriptException&) {
        return V::fromBool(true);  // numeric, only too large
      }
    }
    default: return V::fromBool(false);
  }
}
V bIsEmpty(Args a, int) { return V::fromBool(a[0].isEmpty()); }
V bIsNull(Args a, int) { return V::fromBool(a[0].isNull()); }
V bIsArray(Args a, int) { return V::fromBool(a[0].isArray()); }
V bIsObject(Args a, int) { return V::fromBool(a[0].isObject()); }

V bTypeName(Args a, int) {
  const V& v = a[0];
  switch (v.type()) {
    case T::Empty: return V::fromString("Empty");
    case T::Null: return V::fromString("Null");
    case T::Integer: return V::fromString("Integer");
    case T::Long: return V::fromString("Long");
    case T::Double: return V::fromString("Double");
    case T::Date: return V::fromString("Date");
    case T::String: return V::fromString("String");
    case T::Boolean: return V::fromString("Boolean");
    // An object variant can hold a null pointer, which is reported as "Nothing" and must not be
    // dereferenced.
    case T::Object: return V::fromString(v.objectValue() ? v.objectValue()->typeName() : "Nothing");
    default: return V::fromString("Variant()");
  }
}
// The enumerator's own value is what the script sees, so renumbering the type enum would change
// the results of scripts.
V bVarType(Args a, int) { return V::fromInteger(static_cast<std::int16_t>(a[0].type())); }

// The reference points into the argument and is valid only as long as that variant keeps its
// array.
const ScriptArray& arrayArg(const V& v) {
  if (!v.isArray()) raise(ScriptException::kTypeMismatch);
  return v.arrayValue();
}
// Turns the script's dimension number, counted from 1 and 1 when left out, into an index from 0.
// Anything outside the array's dimensions raises.
std::size_t dimensionArg(const ScriptArray& arr, Args a, int argc) {
  std::int32_t dim = argc > 1 ? longArg(a[1]) : 1;
  if (dim < 1 || static_cast<std::size_t>(dim) > arr.dimensions()) raise(ScriptException::kSubscriptOutOfRange);
  return static_cast<std::size_t>(dim - 1);
}
V bUBound(Args a, int argc) {
  const ScriptArray& arr = arrayArg(a[0]);
  return V::fromLong(arr.upperBound(dimensionArg(arr, a, argc)));
}
V bLBound(Args a, int argc) {
  const ScriptArray& arr = arrayArg(a[0]);
  // Called only for its check: the lower bound is 0 in every dimension, but a dimension the array
  // lacks still has to raise.
  dimensionArg(arr, a, argc);
  return V::fromLong(0);
}

// The arguments are copied into a new one-dimensional list; without arguments it has no elements.
V bArray(Args a, int argc) {
  std::vector<V> values(a, a + argc);
  return V::fromArray(std::make_shared<ScriptArray>(std::move(values)));
}

// What Int, Fix and Round give for a value that is whole already (or Null).
std::optional<V> wholeAlready(const V& v) {
  // Empty becomes 0 and True becomes -1, both as Integer. No value tells the caller to carry on
  // with the floating-point path, which is also where strings go.
  switch (v.type()) {
    case T::Null:
    case T::Integer:
    case T::Long: return v;
    case T::Empty: return V::fromInteger(0);
    case T::Boolean: return V::fromInteger(v.boolValue() ? -1 : 0);
    default: return std::nullopt;
  }
}

// Int and Fix keep integer subtypes; a Date stays a Date.
V wholePart(const V& in, bool floorIt) {
  // An object is replaced by what valueOf gives, so that the type switches below see a plain
  // value.
  V v = in.isObject() ? valueOf(in) : in;
  if (auto w = wholeAlready(v)) return *w;
  switch (v.type()) {
    case T::Date: return V::fromDate(floorIt ? std::floor(v.doubleValue()) : std::trunc(v.doubleValue()));
    default: {
      double d = v.toDouble();
      // The two functions differ only for negative numbers: Int(-2.5) is -3 and Fix(-2.5) is -2.
      return V::fromDouble(floorIt ? std::floor(d) : std::trunc(d));
    }
  }
}
V bInt(Args a, int) { return wholePart(a[0], true); }
V bFix(Args a, int) { return wholePart(a[0], false); }

V bAbs(Args a, int) {
  V v = a[0].isObject() ? valueOf(a[0]) : a[0];
  switch (v.type()) {
    case T::Null: return v;
    case T::Empty: return V::fromInteger(0);
    case T::Boolean: return V::fromInteger(v.boolValue() ? 1 : 0);
    case T::Integer:
      // -32768 has no positive counterpart in 16 bits, so this one value widens to Long.
      if (v.intValue() == -32768) return V::fromLong(32768);
      return V::fromInteger(static_cast<std::int16_t>(std::abs(v.intValue())));
    case T::Long:
      // std::abs is undefined for the smallest 32-bit number, so the result is given as a Double
      // instead.
      if (v.intValue() == INT32_MIN) return V::fromDouble(2147483648.0);
      return V::fromLong(std::abs(v.intValue()));
    default: return V::fromDouble(std::fabs(v.toDouble()));
  }
}

V bRound(Args a, int argc) {
  std::int32_t places = argc > 1 ? longArg(a[1]) : 0;
  if (places < 0) invalid();
  V v = a[0].isObject() ? valueOf(a[0]) : a[0];
  if (auto w = wholeAlready(v)) return *w;
  double d = v.toDouble();
  if (places == 0) return V::fromDouble(roundEven(d));
  // Scaling by more than 15 decimal places would ask for more digits than a double holds, so the
  // number is returned unchanged.
  if (places > 15) return V::fromDouble(d);
  double scale = std::pow(10.0, places);
  double scaled = d * scale;
  double f = std::floor(scaled);
  double diff = scaled - f;
  // A half that the binary form misses by a rounding error still counts as a half.
  double eps = std::fabs(scaled) * 4 * 2.220446049250313e-16;
  double r;
  // A half goes to the even neighbour. Round(2.345, 2) scales to about 234.5, so f is 234, which
  // is even, and the result is 2.34; 2.355 has f at 235 and goes up to 2.36. As f comes from
  // floor, negative numbers follow the same rule.
  if (std::fabs(diff - 0.5) <= eps)
    r = std::fmod(f, 2.0) != 0 ? f + 1 : f;
  else
    r = diff > 0.5 ? f + 1 : f;
  return V::fromDouble(r / scale);
}

V bHex(Args a, int) {
  V v = a[0].isObject() ? valueOf(a[0]) : a[0];
  std::uint32_t bits;
  switch (v.type()) {
    case T::Null: return v;
    case T::Empty: return V::fromString("0");
    // Boolean and Integer are shown in 16 bits and the rest in 32. An Integer -1 gives "FFFF" and
    // a Long -1 gives "FFFFFFFF".
    case T::Boolean: bits = v.boolValue() ? 0xFFFFu : 0; break;
    case T::Integer: bits = static_cast<std::uint16_t>(v.intValue()); break;
    default: bits = static_cast<std::uint32_t>(v.toLong()); break;
  }
  char buf[16];
  std::snprintf(buf, sizeof buf, "%X", static_cast<unsigned>(bits));
  return V::fromString(buf);
}

V bNow(Args, int) { return V::fromDate(nowDate()); }
V bDate(Args, int) { return V::fromDate(static_cast<double>(dateDay(nowDate()))); }
V bTime(Args, int) {
  // The clock is read once, so the day taken off belongs to the same moment as the seconds. What
  // remains is the share of the day: six o'clock is 21600 / 86400, or 0.25.
  double now = nowDate();
  std::int64_t s = dateToSeconds(now);
  return V::fromDate(static_cast<double>(s - dateDay(now) * 86400) / 86400.0);
}

template <int DateParts::*Field>
V datePart(Args a, int) {
  // The field is chosen by the template argument, so one body serves the six table entries from
  // Year to Second.
  if (a[0].isNull()) return V::null();
  return V::fromInteger(static_cast<std::int16_t>(splitDate(a[0].toDate()).*Field));
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

Interval intervalArg(const V& v) {
  std::string s = lowerAscii(v.toString());
  if (s == "yyyy") return Interval::Year;
  if (s == "q") return Interval::Quarter;
  // "m" is the month and "n" the minute. Case does not matter, and an unknown code raises.
  if (s == "m") return Interval::Month;
  if (s == "y") return Interval::DayOfYear;
  if (s == "d") return Interval::Day;
  if (s == "w") return Interval::Weekday;
  if (s == "ww") return Interval::Week;
  if (s == "h") return Interval::Hour;
  if (s == "n") return Interval::Minute;
  if (s == "s") return Interval::Second;
  invalid();
}

V bDateAdd(Args a, int) {
  Interval iv = intervalArg(a[0]);
  if (a[2].isNull()) return V::null();
  // Held in 64 bits so that multiplying a 32-bit count by the seconds of a week or by twelve
  // months cannot overflow.
  std::int64_t n = a[1].toLong();
  double date = a[2].toDate();
  double result;
  switch (iv) {
    case Interval::Year:
    case Interval::Quarter:
    case Interval::Month: {
      std::int64_t months = iv == Interval::Year ? n * 12 : iv == Interval::Quarter ? n * 3 : n;
      DateParts p = splitDate(date);
      std::int64_t total = static_cast<std::int64_t>(p.year) * 12 + (p.month - 1) + months;
      // Division that rounds down for negative totals too, so the month stays from 1 to 12. A
      // total of -1 gives y = -1 and month -1 + 12 + 1 = 12.
      std::int64_t y = total >= 0 ? total / 12 : -((-total + 11) / 12);
      // The year is checked before it is narrowed to int and before daysInMonth is asked about it.
      if (y < kMinYear || y > kMaxYear) invalid();
      p.year = static_cast<int>(y);
      p.month = static_cast<int>(total - y * 12) + 1;
      // Keeps the day inside the new month: 31 January plus one month is the last day of February.
      p.day = std::min(p.day, daysInMonth(p.year, p.month));
      result = joinDate(p);
      break;
    }
    default: {
      // Day, day of year and weekday each add plain days; a week adds seven.
      std::int64_t unit = iv == Interval::Hour ? 3600 : iv == Interval::Minute ? 60 : iv == Interval::Second ? 1
                          : iv == Interval::Week ? 7 * 86400 : 86400;
      result = secondsToDate(dateToSeconds(date) + n * unit);
      break;
    }
  }
  if (!validDate(result)) invalid();
  return V::fromDate(result);
}

// Counts the borders crossed between the two dates for most intervals, not the time elapsed. From
// 31 December to the next day is already one year.
V bDateDiff(Args a, int argc) {
  Interval iv = intervalArg(a[0]);
  std::int32_t firstDay = 1;
  if (argc > 3) {
    firstDay = longArg(a[3]);
    if (firstDay < 0 || firstDay > 7) invalid();
    if (firstDay == 0) firstDay = 1;
  }
  if (a[1].isNull() || a[2].isNull()) return V::null();
  double d1 = a[1].toDate(), d2 = a[2].toDate();
  std::int64_t s1 = dateToSeconds(d1), s2 = dateToSeconds(d2);
  std::int64_t r = 0;
  switch (iv) {
    case Interval::Year:
    case Interval::Quarter:
    case Interval::Month: {
      DateParts p = splitDate(d1), q = splitDate(d2);
      std::int64_t m1 = static_cast<std::int64_t>(p.year) * 12 + p.month - 1;
      std::int64_t m2 = static_cast<std::int64_t>(q.year) * 12 + q.month - 1;
      if (iv == Interval::Year) r = q.year - p.year;
      else if (iv == Interval::Quarter) r = floorDiv(m2, 3) - floorDiv(m1, 3);
      else r = m2 - m1;
      break;
    }
    case Interval::DayOfYear:
    // floorDiv keeps the day borders even before day 0, where plain division would merge the days
    // on both sides of zero.
    case Interval::Day: r = floorDiv(s2, 86400) - floorDiv(s1, 86400); break;
    // Unlike "ww", this counts full spans of seven days: 13 days apart gives 1.
    case Interval::Weekday: r = (floorDiv(s2, 86400) - floorDiv(s1, 86400)) / 7; break;
    case Interval::Week: {
      // Counts the first days of the week passed; day 1 was a Sunday.
      std::int64_t base = 1 + (firstDay - 1);
      // The quotient goes up by one on each first day of the week. With firstDay 1 the base is 1,
      // so day 7, a Saturday, gives 0 and day 8, a Sunday, gives 1. With firstDay 2 the step falls
      // on Mondays.
      r = floorDiv(floorDiv(s2, 86400) - base, 7) - floorDiv(floorDiv(s1, 86400) - base, 7);
      break;
    }
    case Interval::Hour: r = floorDiv(s2, 3600) - floorDiv(s1, 3600); break;
    case Interval::Minute: r = floorDiv(s2, 60) - floorDiv(s1, 60); break;
    case Interval::Second: r = s2 - s1; break;
  }
  // The difference is computed in 64 bits and must fit a Long. Seconds run out of that range after
  // about 68 years and then raise.
  if (r < INT32_MIN || r > INT32_MAX) raise(ScriptException::kOverflow);
  return V::fromLong(static_cast<std::int32_t>(r));
}

// Does nothing but raise; the requested name goes along as the detail of the error.
V bCreateObject(Args a, int) { raise(ScriptException::kCannotCreateObject, a[0].toString()); }
V bGetObject(Args a, int argc) {
  std::string what;
  // The second argument is named in the error when it is given and not Empty, otherwise the first.
  if (argc > 1 && !a[1].isEmpty()) what = a[1].toString();
  else if (argc > 0 && !a[0].isEmpty()) what = a[0].toString();
  raise(ScriptException::kCannotCreateObject, what);
}

// The counts are what protects the functions: a minimum set too low would let one read past its
// arguments. Names are kept in mixed case and upper-cased for the lookup table.
const Builtin kBuiltins[] = {
    {"CStr", 1, 1, bCStr},         {"CInt", 1, 1, bCInt},           {"CLng", 1, 1, bCLng},
    {"CDbl", 1, 1, bCDbl},         {"CBool", 1, 1, bCBool},         {"CDate", 1, 1, bCDate},
    {"Len", 1, 1, bLen},           {"Left", 2, 2, bLeft},           {"Right", 2, 2, bRight},
    {"Mid", 2, 3, bMid},           {"InStr", 2, 4, bInStr},         {"InStrRev", 2, 4, bInStrRev},
    {"Replace", 3, 6, bReplace},   {"Split", 1, 4, bSplit},         {"Join", 1, 2, bJoin},
    {"UCase", 1, 1, bUCase},       {"LCase", 1, 1, bLCase},         {"Trim", 1, 1, bTrim},
    {"LTrim", 1, 1, bLTrim},       {"RTrim", 1, 1, bRTrim},         {"Space", 1, 1, bSpace},
    {"String", 2, 2, bString},     {"Chr", 1, 1, bChr},             {"Asc", 1, 1, bAsc},
    {"IsNumeric", 1, 1, bIsNumeric}, {"IsEmpty", 1, 1, bIsEmpty},   {"IsNull", 1, 1, bIsNull},
    {"IsArray", 1, 1, bIsArray},   {"IsObject", 1, 1, bIsObject},   {"TypeName", 1, 1, bTypeName},
    {"VarType", 1, 1, bVarType},   {"UBound", 1, 2, bUBound},       {"LBound", 1, 2, bLBound},
    {"Array", 0, -1, bArray},      {"Int", 1, 1, bInt},             {"Fix", 1, 1, bFix},
    {"Abs", 1, 1, bAbs},           {"Round", 1, 2, bRound},         {"Hex", 1, 1, bHex},
    {"Now", 0, 0, bNow},           {"Date", 0, 0, bDate},           {"Time", 0, 0, bTime},
    {"Year", 1, 1, datePart<&DateParts::year>},     {"Month", 1, 1, datePart<&DateParts::month>},
    {"Day", 1, 1, datePart<&DateParts::day>},       {"Hour", 1, 1, datePart<&DateParts::hour>},
    {"Minute", 1, 1, datePart<&DateParts::minute>}, {"Second", 1, 1, datePart<&DateParts::second>},
    {"DateAdd", 3, 3, bDateAdd},   {"DateDiff", 3, 5, bDateDiff},
    {"CreateObject", 1, 2, bCreateObject}, {"GetObject", 0, 2, bGetObject},
};

}  // namespace

const Builtin* findBuiltin(std::string_view upperName) {
  // Built on the first call. The entries it points to live in a static table, so the compiler can
  // keep the pointers in its own tables.
  static const std::unordered_map<std::string, const Builtin*> map = [] {
    std::unordered_map<std::string, const Builtin*> m;
    for (const Builtin& b : kBuiltins) m[upperAscii(b.name)] = &b;
    return m;
  }();
  auto it = map.find(std::string(upperName));
  return it == map.end() ? nullptr : it->second;
}

// Expects the name in upper case already; a mixed-case name is simply not found. The pointer leads
// into a static map that is not changed after it is built, so it stays valid.
const ScriptVariant* findBuiltinConstant(std::string_view upperName) {
  static const std::unordered_map<std::string, ScriptVariant> map = {
      {"VBCRLF", V::fromString("\r\n")},
      {"VBCR", V::fromString("\r")},
      {"VBLF", V::fromString("\n")},
      {"VBTAB", V::fromString("\t")},
      {"VBNULLSTRING", V::fromString("")},
      {"VBBINARYCOMPARE", V::fromInteger(0)},
      {"VBTEXTCOMPARE", V::fromInteger(1)},
      {"VBOBJECTERROR", V::fromLong(static_cast<std::int32_t>(0x80040000u))},
  };
  auto it = map.find(std::string(upperName));
  return it == map.end() ? nullptr : &it->second;
}

}  // namespace plat::vbs
