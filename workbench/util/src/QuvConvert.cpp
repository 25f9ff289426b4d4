#include "quvutil/QuvConvert.h"

#include <locale.h>
#include <stdlib.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "QuvInternal.h"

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

bool QuvUint32FromString(const CString& text, UINT& out) {
  unsigned value;
  if (std::sscanf(text.c_str(), "%u", &value) != 1) return false;
  out = value;
  return true;
}

bool QuvUint32FromHexString(const CString& text, UINT& out) {
  unsigned value;
  if (std::sscanf(text.c_str(), "%x", &value) != 1) return false;
  out = value;
  return true;
}

bool QuvInt32FromString(const CString& text, int& out) {
  int value;
  if (std::sscanf(text.c_str(), "%i", &value) != 1) return false;
  out = value;
  return true;
}

bool QuvDoubleFromString(const CString& text, double& out) {
  // strtod in the C locale reads what "%lg" reads, whatever the user's locale says.
  static locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  const char* start = text.c_str();
  char* end = nullptr;
  double value = strtod_l(start, &end, c);
  if (end == start) return false;
  out = value;
  return true;
}

namespace {

// Digits at p: at most maxDigits of them, at least one.
bool ReadNumber(const char*& p, int maxDigits, int& value, int& digits) {
  value = 0;
  digits = 0;
  while (digits < maxDigits && *p >= '0' && *p <= '9') {
    value = value * 10 + (*p - '0');
    ++p;
    ++digits;
  }
  return digits > 0;
}

void SkipBlanks(const char*& p) {
  while (*p == ' ' || *p == '\t') ++p;
}

bool ParseTime(const CString& text, int& year, int& month, int& day, int& hour, int& minute, int& second) {
  const char* p = text.c_str();
  int digits = 0;
  SkipBlanks(p);
  if (!ReadNumber(p, 2, month, digits) || *p++ != '/') return false;
  if (!ReadNumber(p, 2, day, digits) || *p++ != '/') return false;
  if (!ReadNumber(p, 4, year, digits) || (digits != 2 && digits != 4)) return false;
  if (digits == 2) year += year < 70 ? 2000 : 1900;
  hour = minute = second = 0;
  SkipBlanks(p);
  if (*p) {
    if (!ReadNumber(p, 2, hour, digits) || *p++ != ':') return false;
    if (!ReadNumber(p, 2, minute, digits) || digits != 2) return false;
    if (*p == ':') {
      ++p;
      if (!ReadNumber(p, 2, second, digits) || digits != 2) return false;
    }
    SkipBlanks(p);
    if (*p) {
      char a = quv::UpperAscii(p[0]);
      if ((a != 'A' && a != 'P') || quv::UpperAscii(p[1]) != 'M') return false;
      p += 2;
      if (hour < 1 || hour > 12) return false;
      hour = hour % 12 + (a == 'P' ? 12 : 0);
      SkipBlanks(p);
      if (*p) return false;
    }
  }
  static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1 || day > kDays[month - 1]) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (month == 2 && day == 29 && !leap) return false;
  return hour <= 23 && minute <= 59 && second <= 59;
}

}  // namespace

bool QuvTimeFromString(const CString& text, CTime& out) {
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
      if (eq && quv::EqualsIgnoreCase(CString(*e, static_cast<size_t>(eq - *e)), name)) {
        found = eq + 1;
        break;
      }
    }
  }
  CString expansion = found && !name.empty() ? CString(found) : "%" + name + "%";
  if (expansion.size() + 1 > 260) {
    quv::SetLastSystemError(122);  // the buffer is too small
    return false;
  }
  value = expansion;
  return true;
}
