#include "quvutil/QuvTypes.h"

#include <time.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>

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

namespace {

bool MakeTime(int year, int month, int day, int hour, int minute, int second, int dst, std::int64_t& out) {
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

bool IsPlainDate(int year, int month, int day, int hour, int minute, int second) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap)) return false;
  return hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
}

// The seconds of a date and time read as if it were UTC, from the day count of the civil
// calendar.
std::int64_t FieldSeconds(int year, int month, int day, int hour, int minute, int second) {
  const std::int64_t y = year - (month <= 2 ? 1 : 0);
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yearOfEra = y - era * 400;
  const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
  const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  const std::int64_t days = era * 146097 + dayOfEra - 719468;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

// mktime reads the time zone anew on every call (with TZ unset, a look at /etc/localtime each
// time), which costs more than everything else of reading a time. It first tries the local
// time minus the offset of its previous answer and takes that when it converts back to the
// local time asked for. This cache makes the same first try with the same offset, checks it with
// localtime_r (which uses the zone as it stands) and leaves every other case to mktime itself,
// so the answers stay mktime's, also in the hour that a change of daylight saving repeats.
// mktime is asked again whenever TZ changes and at least once a second, which re-reads the
// zone as often as anybody would notice.
struct LocalTimeCache {
  std::mutex mutex;
  bool valid = false;
  bool hasZone = false;      // whether TZ was set at the last call to mktime
  CString zone;              // and its value
  std::int64_t offset = 0;   // that answer minus the field seconds of its local time
  std::int64_t checked = 0;  // the coarse monotonic second of that call
};

LocalTimeCache& Cache() {
  static auto* cache = new LocalTimeCache;  // never destroyed: threads may convert during exit
  return *cache;
}

}  // namespace

namespace quv {
bool LocalTime(int year, int month, int day, int hour, int minute, int second, int dst, std::int64_t& out) {
  if (dst != -1 || !IsPlainDate(year, month, day, hour, minute, second))
    return MakeTime(year, month, day, hour, minute, second, dst, out);
  const std::int64_t fields = FieldSeconds(year, month, day, hour, minute, second);
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  LocalTimeCache& cache = Cache();
  std::lock_guard<std::mutex> lock(cache.mutex);
  const char* zone = std::getenv("TZ");
  const bool sameZone = zone ? cache.hasZone && cache.zone == zone : !cache.hasZone;
  if (cache.valid && sameZone && cache.checked == now.tv_sec) {
    const std::time_t t = static_cast<std::time_t>(fields + cache.offset);
    std::tm tm{};
    // -1 is mktime's failure, so that answer is left to mktime as well.
    if (t != static_cast<std::time_t>(-1) && localtime_r(&t, &tm) && tm.tm_year == year - 1900 &&
        tm.tm_mon == month - 1 && tm.tm_mday == day && tm.tm_hour == hour && tm.tm_min == minute &&
        tm.tm_sec == second) {
      out = static_cast<std::int64_t>(t);
      return true;
    }
  }
  std::int64_t t = 0;
  if (!MakeTime(year, month, day, hour, minute, second, dst, t)) return false;
  cache.valid = true;
  cache.hasZone = zone != nullptr;
  cache.zone = zone ? zone : "";
  cache.offset = t - fields;
  cache.checked = now.tv_sec;
  out = t;
  return true;
}
}  // namespace quv

CTime::CTime(int year, int month, int day, int hour, int minute, int second, int dst) {
  if (!quv::LocalTime(year, month, day, hour, minute, second, dst, m_time)) m_time = 0;
}

CTime CTime::GetCurrentTime() { return CTime(static_cast<std::int64_t>(std::time(nullptr))); }
