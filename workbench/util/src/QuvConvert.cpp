#include "quvutil/QuvConvert.h"

#include <locale.h>
#include <stdlib.h>

#include <atomic>
#include <cctype>
#include <cfenv>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "QuvInternal.h"
#include "plat/text.h"

extern char** environ;

CString QuvStringFromUINT(UINT value) { return std::to_string(value); }

CString QuvStringFromInt32(int value) { return std::to_string(value); }

CString QuvStringFromDouble(double value) {
  // "%.15lg", independent of the user's locale.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 15);
  return CString(buf, r.ptr);
}

CString QuvStringFromTime(const CTime& time) {
  std::time_t t = static_cast<std::time_t>(time.GetTime());
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return "";
  int hour12 = tm.tm_hour % 12 == 0 ? 12 : tm.tm_hour % 12;
  return QuvFormat("%02d/%02d/%02d %02d:%02d:%02d %s", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100, hour12, tm.tm_min,
                   tm.tm_sec, tm.tm_hour < 12 ? "AM" : "PM");
}

namespace {

// Plain decimal digits, no more than fit in 32 bits whatever they are: the form the writer of the
// property text gives, read here without the C library's scanner.
bool PlainDigits(std::string_view text, unsigned& value) {
  if (text.empty() || text.size() > 9) return false;
  unsigned v = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  value = v;
  return true;
}

}  // namespace

bool QuvUint32FromString(const CString& text, UINT& out) { return QuvUint32FromText(text, out); }

bool QuvUint32FromText(std::string_view text, UINT& out) {
  unsigned value;
  if (PlainDigits(text, value)) {
    out = value;
    return true;
  }
  if (std::sscanf(CString(text).c_str(), "%u", &value) != 1) return false;
  out = value;
  return true;
}

bool QuvUint32FromHexString(const CString& text, UINT& out) {
  unsigned value;
  if (std::sscanf(text.c_str(), "%x", &value) != 1) return false;
  out = value;
  return true;
}

bool QuvInt32FromString(const CString& text, int& out) { return QuvInt32FromText(text, out); }

bool QuvInt32FromText(std::string_view text, int& out) {
  const bool negative = !text.empty() && text[0] == '-';
  const std::string_view digits = negative ? text.substr(1) : text;
  unsigned plain;
  // A leading 0 makes the rest octal: only "0" itself and digits from 1 on are plain decimal.
  if (PlainDigits(digits, plain) && (digits[0] != '0' || digits.size() == 1)) {
    out = negative ? -static_cast<int>(plain) : static_cast<int>(plain);
    return true;
  }
  int value;
  if (std::sscanf(CString(text).c_str(), "%i", &value) != 1) return false;
  out = value;
  return true;
}

bool QuvDoubleFromString(const CString& text, double& out) { return QuvDoubleFromText(text, out); }

bool QuvDoubleFromText(std::string_view text, double& out) {
  // A whole text of decimal digits, point and exponent reads the same through from_chars as
  // through strtod, both rounding correctly to nearest. Anything else (blanks, '+', hexadecimal,
  // infinity, trailing text, a value out of range, another rounding mode) goes to strtod.
  const char* first = text.data();
  const char* last = first + text.size();
  const char* digit = first != last && *first == '-' ? first + 1 : first;
  if (digit != last && *digit >= '0' && *digit <= '9' && std::fegetround() == FE_TONEAREST) {
    double value;
    auto result = std::from_chars(first, last, value);
    if (result.ec == std::errc() && result.ptr == last) {
      out = value;
      return true;
    }
  }
  // strtod in the C locale reads what "%lg" reads, whatever the user's locale says.
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  const CString copy(text);
  const char* start = copy.c_str();
  char* end = nullptr;
  double value = strtod_l(start, &end, c);
  if (end == start) return false;
  out = value;
  return true;
}

namespace {

// A text read byte by byte, whose end reads as a NUL as the end of a C string does.
class TimeText {
 public:
  explicit TimeText(std::string_view text) : m_text(text) {}
  char Peek(std::size_t ahead = 0) const { return m_at + ahead < m_text.size() ? m_text[m_at + ahead] : '\0'; }
  char Take() {
    char c = Peek();
    ++m_at;
    return c;
  }
  void Skip(std::size_t n) { m_at += n; }

  // Digits here: at most maxDigits of them, at least one.
  bool ReadNumber(int maxDigits, int& value, int& digits) {
    value = 0;
    digits = 0;
    while (digits < maxDigits && Peek() >= '0' && Peek() <= '9') {
      value = value * 10 + (Take() - '0');
      ++digits;
    }
    return digits > 0;
  }

  void SkipBlanks() {
    while (Peek() == ' ' || Peek() == '\t') Skip(1);
  }

 private:
  std::string_view m_text;
  std::size_t m_at = 0;
};

bool ParseTime(std::string_view text, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  TimeText p(text);
  int digits = 0;
  p.SkipBlanks();
  if (!p.ReadNumber(2, month, digits) || p.Take() != '/') return false;
  if (!p.ReadNumber(2, day, digits) || p.Take() != '/') return false;
  if (!p.ReadNumber(4, year, digits) || (digits != 2 && digits != 4)) return false;
  if (digits == 2) year += year < 70 ? 2000 : 1900;
  hour = minute = second = 0;
  p.SkipBlanks();
  if (p.Peek()) {
    if (!p.ReadNumber(2, hour, digits) || p.Take() != ':') return false;
    if (!p.ReadNumber(2, minute, digits) || digits != 2) return false;
    if (p.Peek() == ':') {
      p.Skip(1);
      if (!p.ReadNumber(2, second, digits) || digits != 2) return false;
    }
    p.SkipBlanks();
    if (p.Peek()) {
      char a = plat::toUpperAscii(p.Peek());
      if ((a != 'A' && a != 'P') || plat::toUpperAscii(p.Peek(1)) != 'M') return false;
      p.Skip(2);
      if (hour < 1 || hour > 12) return false;
      hour = hour % 12 + (a == 'P' ? 12 : 0);
      p.SkipBlanks();
      if (p.Peek()) return false;
    }
  }
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return false;
  return hour <= 23 && minute <= 59 && second <= 59;
}

}  // namespace

bool QuvTimeFromString(const CString& text, CTime& out) { return QuvTimeFromText(text, out); }

bool QuvTimeFromText(std::string_view text, CTime& out) {
  out = CTime::GetCurrentTime();
  int year, month, day, hour, minute, second;
  if (!ParseTime(text, year, month, day, hour, minute, second)) return false;
  std::int64_t t = 0;
  if (!quv::LocalTime(year, month, day, hour, minute, second, -1, t)) return false;
  out = CTime(t);
  return true;
}

LONG QuvGetUniqueValue() {
  static std::atomic<LONG> counter{0};
  return ++counter;
}

bool QuvIsWindows95() { return false; }

bool QuvExpandEnvironmentVariable(const CString& name, CString& value) {
  // Windows looks names up ignoring case: an exact match first, then any case.
  const char* found = std::getenv(name.c_str());
  if (!found && !name.empty()) {
    for (char** e = environ; *e; ++e) {
      const char* eq = std::strchr(*e, '=');
      if (eq && plat::equalsIgnoreCase(CString(*e, static_cast<size_t>(eq - *e)), name)) {
        found = eq + 1;
        break;
      }
    }
  }
  CString expansion = found && !name.empty() ? CString(found) : "%" + name + "%";
  if (expansion.size() + 1 > 260) {
    quv::SetLastSystemError(quv::kInsufficientBuffer);
    return false;
  }
  value = expansion;
  return true;
}
