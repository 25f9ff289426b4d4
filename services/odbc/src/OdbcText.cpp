/*
 * Turns the text of commands into statement settings, parameters and column values, and turns
 * floating-point and timestamp results back into reply text. ParseTypes and then MassageSQL work
 * on the same SQL string, each taking its part out of it in place, so that order matters.
 * ParseValueList splits a list into columns and raw values, and CheckColumnValue checks one such
 * value against its column's type and rewrites it in a uniform form. Bad column values are
 * reported by throwing Exception with a message that names the problem. The functions share no
 * state.
 */
#include "pw/OdbcText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "plat/text.h"
#include "pw/LineProtocol.h"
#include "pw/Strings.h"

namespace pw {

namespace {

bool IsNullWord(const std::string& Value) { return LowerCaseWord(Value) == "null"; }

// Numbers may have blanks around them, as the quotes of the value list allow.
std::optional<double> ParseDecimal(const std::string& Text) {
  std::string t = Trim(Text);
  std::string_view S = t;
  // std::from_chars does not accept a leading plus sign, so it is removed first.
  if (!S.empty() && S.front() == '+') S.remove_prefix(1);
  if (S.empty()) return std::nullopt;
  double v = 0;
  auto r = std::from_chars(S.data(), S.data() + S.size(), v, std::chars_format::general);
  // The whole text must be used up, so "1.5x" is refused. The finite check is needed because
  // from_chars also reads "inf" and "nan".
  if (r.ec != std::errc() || r.ptr != S.data() + S.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Gives nothing both for text that is not a number and for a number outside Min to Max, bounds
// included.
std::optional<long long> ParseInteger(const std::string& Text, long long Min, long long Max) {
  std::optional<long long> v = plat::parseDecimal<long long>(Trim(Text));
  if (!v || *v < Min || *v > Max) return std::nullopt;
  return v;
}

std::string ShortestDecimal(double V) {
  char buf[64];
  // Without a precision, std::to_chars writes the shortest text that reads back as the same
  // double, at most 24 characters, so the buffer is large enough.
  auto r = std::to_chars(buf, buf + sizeof buf, V);
  return std::string(buf, r.ptr);
}

std::string TwoDigits(int V) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", V);
  return buf;
}

std::string DateText(const SQL_DATE_STRUCT& D) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-", static_cast<int>(D.year));
  return buf + TwoDigits(D.month) + "-" + TwoDigits(D.day);
}

std::string TimeText(int H, int M, int S) { return TwoDigits(H) + ":" + TwoDigits(M) + ":" + TwoDigits(S); }

// A character, date, time or timestamp value must stand between single quotes.
std::string Unquoted(const std::string& Value) {
  // The length check refuses a lone quote, which would otherwise pass as both the opening and the
  // closing one.
  if (Value.size() < 2 || Value.front() != '\'' || Value.back() != '\'') {
    throw Exception("Requires single quoted data value");
  }
  return Value.substr(1, Value.size() - 2);
}

struct TIntegerRange {
  long long Min, Max;
};

// A type without a range here is not an integer type this code accepts, and CheckColumnValue then
// refuses it.
std::optional<TIntegerRange> IntegerRange(SQLSMALLINT CType) {
  switch (CType) {
    case SQL_C_STINYINT: return TIntegerRange{-128, 127};
    case SQL_C_UTINYINT: return TIntegerRange{0, 255};
    case SQL_C_SSHORT: return TIntegerRange{-32768, 32767};
    case SQL_C_USHORT: return TIntegerRange{0, 65535};
    case SQL_C_SLONG: return TIntegerRange{std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
    case SQL_C_ULONG: return TIntegerRange{0, std::numeric_limits<uint32_t>::max()};
    case SQL_C_BIT: return TIntegerRange{0, 1};
    default: return std::nullopt;
  }
}

}  // namespace

// Takes an optional concurrency word and then an optional cursor word off the front of Sql. "lock
// keyset select 1" gives 2 and 1 and leaves "select 1". The order is fixed: in "static lock ..."
// only "static" is taken and "lock" stays in the SQL.
TStatementTypes ParseTypes(std::string& Sql) {
  TStatementTypes t;
  Sql = Trim(Sql);
  if (Sql.empty()) return t;
  std::string head;
  std::string w = LowerCaseWord(FirstToken(Sql, " "));
  const std::pair<const char*, int32_t> concurrencies[] = {{"readonly", 1}, {"lock", 2}, {"rowver", 3}, {"values", 4}};
  for (const auto& [word, value] : concurrencies) {
    if (w != word) continue;
    t.Concurrency = value;
    SplitFirst(Sql, " ", head);
    // The next word has to be read again, since the cursor word may follow the one just removed.
    w = LowerCaseWord(FirstToken(Sql, " "));
    break;
  }
  const std::pair<const char*, int32_t> cursors[] = {{"forward", 0}, {"static", 3}, {"keyset", 1}, {"dynamic", 2}};
  for (const auto& [word, value] : cursors) {
    if (w != word) continue;
    t.CursorType = value;
    SplitFirst(Sql, " ", head);
    break;
  }
  return t;
}

std::string CleanParamValue(const std::string& Value) { return LeftStr(StripQuotes(Value), 254); }

// Replaces the arguments of a procedure call by markers and collects their values in Slots, which
// should be empty on entry. "{call p(1,null)}" becomes "{call p(?,?)}" with an input slot holding
// 1 and a null one. Other SQL is only trimmed.
void MassageSQL(std::string& Sql, std::vector<TParamSlot>& Slots) {
  Sql = Trim(Sql);
  if (Sql.empty()) return;
  std::string head;
  // Blanks are dropped before the comparison, so "{ ? = call p" is recognised as "{?=ca" too.
  for (char c : LeftStr(Sql, 10)) {
    if (c != ' ') head += c;
  }
  head = LowerCaseWord(LeftStr(head, 5));
  if (head != "{call" && head != "{?=ca") return;
  // The return value takes the first slot because its marker comes first in the text, which makes
  // it parameter 1.
  if (head == "{?=ca") Slots.push_back({TParamKind::Return, TParamState::Value, ""});
  std::string args = Sql, prefix;
  SplitFirst(args, "(", prefix);
  std::size_t close = args.rfind(')');
  args = close == std::string::npos || close == 0 ? std::string() : Trim(args.substr(0, close));
  // A call without arguments keeps its text as written; a return slot added above stays.
  if (args.empty()) return;
  // An end mark is needed because an empty argument is valid and means null: "1,,2" gives three
  // slots, the middle one null.
  args += ",###";
  while (Slots.size() < kMaxParamSlots) {
    bool output = !args.empty() && args.front() == '?';
    if (output) args.front() = ' ';
    std::string value;
    SplitFirstEscaped(args, ",", value);
    if (value == "###") break;
    TParamSlot slot;
    slot.Kind = output ? TParamKind::InputOutput : TParamKind::Input;
    if (value.empty() || IsNullWord(value)) {
      slot.State = TParamState::Null;
    } else if (LowerCaseWord(value) == "default") {
      slot.State = TParamState::Default;
    } else {
      slot.Value = CleanParamValue(value);
    }
    Slots.push_back(std::move(slot));
  }
  std::string call = prefix + "(";
  for (const TParamSlot& s : Slots) {
    // The marker of the return value is already in the prefix, so that slot adds none here.
    if (s.Kind != TParamKind::Return) call += "?,";
  }
  call.pop_back();
  Sql = call + ")}";
}

std::string FormatTimeStamp(std::string Text) {
  while (!Text.empty()) {
    char c = Text.back();
    if (c == '0') {
      Text.pop_back();
    } else {
      if (c == '.') Text.pop_back();
      break;
    }
  }
  return Text;
}

// Writes at most 15 significant digits without trailing zeros. The digits and the exponent are
// taken from the scientific form and the point is then placed by hand: 1234.5 has digits "12345"
// and exponent 3, so four digits stand before the point.
std::string FormatFloat(double Value) {
  if (std::isnan(Value)) return "NAN";
  if (std::isinf(Value)) return Value < 0 ? "-INF" : "INF";
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, Value, std::chars_format::scientific, 14);
  std::string text(buf, r.ptr);  // [-]d.ddddddddddddddde[+-]xx
  bool negative = text.front() == '-';
  if (negative) text.erase(0, 1);
  std::size_t e = text.find('e');
  int exponent = std::stoi(text.substr(e + 1));
  std::string digits = text.substr(0, 1) + text.substr(2, e - 2);
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  // The sign is dropped here, so negative zero is answered as "0" too.
  if (digits == "0") return "0";
  std::string out;
  // Plain notation covers exponents from -5 to 14: 0.00001 is written out, while 0.000001 becomes
  // "1E-6" and 1e15 becomes "1E15".
  if (exponent < -5 || exponent >= 15) {
    out = digits.substr(0, 1);
    if (digits.size() > 1) out += "." + digits.substr(1);
    out += "E" + std::to_string(exponent);
  } else if (exponent < 0) {
    // An exponent of -3 puts two zeros after the point, so the digit "1" gives "0.001".
    out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
  } else {
    auto whole = static_cast<std::size_t>(exponent) + 1;
    if (digits.size() <= whole) {
      // Pads up to the point: digits "15" with exponent 3 give "1500".
      out = digits + std::string(whole - digits.size(), '0');
    } else {
      out = digits.substr(0, whole) + "." + digits.substr(whole);
    }
  }
  return negative ? "-" + out : out;
}

// Nothing returned means SQL NULL; otherwise the result is the value in uniform text without
// quotes. Character, date and time values must be quoted, while numbers may be.
std::optional<std::string> CheckColumnValue(const plat::TColumn& Column, const std::string& Value) {
  SQLSMALLINT type = Column.cType;
  // Tested before the null word, so a binary column refuses even a null.
  if (type == SQL_C_BINARY) throw Exception("Binary data types not supported");
  if (IsNullWord(Value)) return std::nullopt;
  switch (type) {
    case SQL_C_CHAR: {
      std::string text = Unquoted(Value);
      // For a character column the quoted word 'null' also means NULL, so that word cannot be
      // stored as text.
      if (IsNullWord(text)) return std::nullopt;
      while (!text.empty() && text.back() == ' ') text.pop_back();
      return text;
    }
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE: {
      std::string text = StripQuotes(Value);
      auto v = ParseDecimal(text);
      // A single-precision column also refuses what a float cannot hold, such as 1e39.
      if (!v || (type == SQL_C_FLOAT && std::abs(*v) > std::numeric_limits<float>::max())) {
        throw Exception("Error converting float: " + text);
      }
      return ShortestDecimal(*v);
    }
    case SQL_C_TYPE_DATE: {
      std::string text = Unquoted(Value);
      auto d = plat::ParseDate(text);
      if (!d) throw Exception("Error converting date: " + text);
      return DateText(*d);
    }
    case SQL_C_TYPE_TIME: {
      std::string text = Unquoted(Value);
      auto t = plat::ParseTime(text);
      if (!t) throw Exception("Error converting time: " + text);
      return TimeText(t->hour, t->minute, t->second);
    }
    case SQL_C_TYPE_TIMESTAMP: {
      std::string text = Unquoted(Value);
      // Ten characters are a date alone, which gets midnight: '2024-03-07' becomes "2024-03-07
      // 00:00:00". After that only the 19-character form is accepted, so a value with fractions of
      // a second is refused.
      if (text.size() == 10) text += " 00:00:00";
      auto ts = text.size() == 19 ? plat::ParseTimestamp(text) : std::nullopt;
      if (!ts) throw Exception("Error converting timestamp: " + text);
      return DateText({ts->year, ts->month, ts->day}) + " " + TimeText(ts->hour, ts->minute, ts->second);
    }
    default:
      break;
  }
  if (auto range = IntegerRange(type)) {
    std::string text = StripQuotes(Value);
    auto v = ParseInteger(text, range->Min, range->Max);
    if (!v) throw Exception("Error converting integer: " + text);
    return std::to_string(*v);
  }
  throw Exception("Data type not supported");
}

std::vector<TValueItem> ParseValueList(std::string List) {
  std::vector<TValueItem> items;
  List = Trim(List);
  for (;;) {
    std::string item;
    SplitFirstEscaped(List, ",", item);
    // Only an empty item with nothing left after it ends the list. An empty item between two
    // commas is kept, with an empty column name.
    if (item.empty() && List.empty()) break;
    TValueItem v;
    // Splits at the first equals sign only, so "a=b=c" gives column "a" and value "b=c".
    SplitFirst(item, "=", v.Column);
    v.Value = Trim(item);
    items.push_back(std::move(v));
  }
  return items;
}

}  // namespace pw
