// Dates as VBScript keeps them: days since 30 December 1899, the fraction being the time of day
// (for days before that date the fraction still counts forward from midnight).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace plat::vbs {

struct DateParts {
  int year = 1899, month = 12, day = 30;
  int hour = 0, minute = 0, second = 0;
};

inline constexpr int kMinYear = 100;
inline constexpr int kMaxYear = 9999;

// a / b rounded towards minus infinity: the day of a moment before day 0 is the one it falls in.
inline std::int64_t floorDiv(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Seconds from the date 0 (30 December 1899, midnight), rounded to whole seconds.
std::int64_t dateToSeconds(double date);
double secondsToDate(std::int64_t seconds);
// Whole days since day 0 of a date, counted chronologically.
std::int64_t dateDay(double date);

DateParts splitDate(double date);
// Out-of-range months and days are not normalised here: the caller checks them.
double joinDate(const DateParts& parts);
bool validDate(double date);
bool validCivil(int year, int month, int day);
int daysInMonth(int year, int month);

// "1/2/2003", "3:04:05 PM", or both, as CStr writes a date in English (United States).
std::string formatDate(double date);

// The date formats of English (United States): "1/2/2003", "2003-01-02", "January 2, 2003",
// "2 Jan 2003", "3:04 PM", "15:04:05", and a date followed by a time. nowYear fills a missing year.
std::optional<double> parseDate(std::string_view text, int nowYear);

// Local date and time now.
double nowDate();
int currentYear();

}  // namespace plat::vbs
