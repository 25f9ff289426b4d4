/*
 * Converts between the ODBC date, time and timestamp structures and their text forms, with no
 * state kept between calls. Formatting pads month, day and clock fields to two digits. Parsing
 * checks the length first, then reads fixed digit positions, and gives nullopt for a wrong length,
 * a non-digit in a field or a value out of range. The timestamp functions build on the date and
 * time ones in both directions, so the range checks exist only once.
 */
#include <charconv>
#include <cstdio>

#include "plat/odbc.h"

namespace plat {

namespace {

std::string twoDigits(unsigned v) {
  char buf[8];
  // The remainder keeps the result at two characters: 7 gives "07".
  std::snprintf(buf, sizeof buf, "%02u", v % 100);
  return buf;
}

// Digits at [pos, pos + count) of text as a number; nullopt when any of them is not a digit.
std::optional<unsigned> digitsAt(std::string_view text, size_t pos, size_t count) {
  unsigned v = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  return v;
}

bool isLeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned daysInMonth(unsigned y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must be 1 to 12, as it indexes the table. February has 29 days in 2000 but 28 in 1900.
  return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

}  // namespace

std::string FormatDate(const SQL_DATE_STRUCT& d) {
  return std::to_string(d.year) + "-" + twoDigits(d.month) + "-" + twoDigits(d.day);
}

std::string FormatTime(const SQL_TIME_STRUCT& t) {
  return twoDigits(t.hour) + ":" + twoDigits(t.minute) + ":" + twoDigits(t.second);
}

std::string FormatTimestamp(const SQL_TIMESTAMP_STRUCT& ts) {
  char fraction[16];
  // The fraction counts billionths of a second, hence nine digits: half a second is 500000000.
  std::snprintf(fraction, sizeof fraction, "%09u", static_cast<unsigned>(ts.fraction % 1000000000u));
  return FormatDate(SQL_DATE_STRUCT{ts.year, ts.month, ts.day}) + " " +
         FormatTime(SQL_TIME_STRUCT{ts.hour, ts.minute, ts.second}) + "." + fraction;
}

std::optional<SQL_DATE_STRUCT> ParseDate(std::string_view text) {
  if (text.size() != 10) return std::nullopt;
  auto y = digitsAt(text, 0, 4), m = digitsAt(text, 5, 2), d = digitsAt(text, 8, 2);
  // The month range is tested before daysInMonth() runs; month 13 would index past its table.
  if (!y || !m || !d || *y < 1 || *m < 1 || *m > 12 || *d < 1 || *d > daysInMonth(*y, *m)) {
    return std::nullopt;
  }
  return SQL_DATE_STRUCT{static_cast<SQLSMALLINT>(*y), static_cast<SQLUSMALLINT>(*m),
                         static_cast<SQLUSMALLINT>(*d)};
}

std::optional<SQL_TIME_STRUCT> ParseTime(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  auto h = digitsAt(text, 0, 2), m = digitsAt(text, 3, 2), s = digitsAt(text, 6, 2);
  if (!h || !m || !s || *h > 23 || *m > 59 || *s > 59) return std::nullopt;
  return SQL_TIME_STRUCT{static_cast<SQLUSMALLINT>(*h), static_cast<SQLUSMALLINT>(*m),
                         static_cast<SQLUSMALLINT>(*s)};
}

std::optional<SQL_TIMESTAMP_STRUCT> ParseTimestamp(std::string_view text) {
  std::string full(text);
  // A date alone means midnight: "1998-05-07" becomes "1998-05-07 00:00:00".
  if (full.size() == 10) full += " 00:00:00";
  if (full.size() != 19) return std::nullopt;
  auto d = ParseDate(std::string_view(full).substr(0, 10));
  auto t = ParseTime(std::string_view(full).substr(11, 8));
  if (!d || !t) return std::nullopt;
  return SQL_TIMESTAMP_STRUCT{d->year, d->month, d->day, t->hour, t->minute, t->second, 0};
}

}  // namespace plat
