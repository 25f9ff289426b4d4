#include "quvutil/QuvTypes.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "QuvInternal.h"

CString QuvFormat(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  va_copy(copy, args);
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  CString out;
  if (n > 0) {
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
  }
  va_end(args);
  return out;
}

namespace quv {
bool LocalTime(int year, int month, int day, int hour, int minute, int second, int dst, std::int64_t& out) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = dst;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return false;
  out = static_cast<std::int64_t>(t);
  return true;
}
}  // namespace quv

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
  if (!quv::LocalTime(year, month, day, hour, minute, second, dst, m_time)) m_time = 0;
}

CTime CTime::GetCurrentTime() { return CTime(static_cast<std::int64_t>(std::time(nullptr))); }
