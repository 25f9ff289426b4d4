/*
 * Converts between calendar dates, text and a double whose whole part counts days from 30 December
 * 1899 and whose fraction is the time of day. Most conversions go through a signed count of whole
 * seconds from that same day zero, so rounding is settled in one place before day and time are
 * split. Splitting and formatting read that count, while parsing and the clock build a DateParts
 * and hand it to joinDate. joinDate checks no ranges, so parseDate validates the fields before
 * calling it.
 */
#include "dates.h"
#include "plat/text.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <vector>

namespace plat::vbs {
namespace {

// Days from 1 January 1970 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as months of the previous year, which puts the leap day at the end
  // of the counted year.
  y -= m <= 2;
  // Division truncates toward zero, so negative years are shifted first to get the floor;
  // otherwise yoe would leave 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // March is month 0 here, and the formula gives the days before each month: April gives 155 / 5 =
  // 31, May 308 / 5 = 61.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 1 January 1970 gives era 4 and doe 135080, so 584388 + 135080 - 719468 = 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void civilFromDays(std::int64_t z, int& y, int& m, int& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes out the leap days gathered so far, so that dividing by 365 does not run into the next
  // year early.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t yy = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Undoes the March-based year: January and February belong to the following civil year.
  y = static_cast<int>(yy + (m <= 2));
}

const std::int64_t kEpochOffset = daysFromCivil(1899, 12, 30);

const char* const kMonthNames[12] = {"january", "february", "march",     "april",   "may",      "june",
                                     "july",    "august",   "september", "october", "november", "december"};

}  // namespace

// The fraction counts forward from midnight even when the day is negative: -1.25 is 06:00 on day
// -1, giving -86400 + 21600 = -64800. Rounding to the nearest second may yield a full 86400, which
// carries into the next day.
std::int64_t dateToSeconds(double date) {
  double day = std::trunc(date);
  double frac = std::fabs(date - day);
  return static_cast<std::int64_t>(day) * 86400 + static_cast<std::int64_t>(std::llround(frac * 86400.0));
}

double secondsToDate(std::int64_t seconds) {
  std::int64_t day = floorDiv(seconds, 86400);
  double t = static_cast<double>(seconds - day * 86400) / 86400.0;
  // Below day zero the time is subtracted, mirroring dateToSeconds: -64800 has day -1 and t 0.25,
  // giving -1.25 and not -0.75.
  return day >= 0 ? static_cast<double>(day) + t : static_cast<double>(day) - t;
}

std::int64_t dateDay(double date) { return floorDiv(dateToSeconds(date), 86400); }

DateParts splitDate(double date) {
  std::int64_t s = dateToSeconds(date);
  // The day comes from the rounded seconds, not from the double, so a time that rounds up to
  // midnight also moves the date.
  std::int64_t day = floorDiv(s, 86400);
  std::int64_t t = s - day * 86400;
  DateParts p;
  civilFromDays(day + kEpochOffset, p.year, p.month, p.day);
  p.hour = static_cast<int>(t / 3600);
  p.minute = static_cast<int>(t / 60 % 60);
  p.second = static_cast<int>(t % 60);
  return p;
}

double joinDate(const DateParts& p) {
  std::int64_t day = daysFromCivil(p.year, static_cast<unsigned>(p.month), static_cast<unsigned>(p.day)) - kEpochOffset;
  std::int64_t secs = day * 86400 + p.hour * 3600 + p.minute * 60 + p.second;
  return secondsToDate(secs);
}

bool validCivil(int year, int month, int day) {
  // The month range is tested before daysInMonth, which indexes its table with month - 1 and needs
  // 1 to 12.
  return year >= kMinYear && year <= kMaxYear && month >= 1 && month <= 12 && day >= 1 &&
         day <= daysInMonth(year, month);
}

bool validDate(double date) {
  if (!std::isfinite(date)) return false;
  // 1 January 100 and 31 December 9999 at 23:59:59.
  return date >= -657434.0 && date < 2958466.0;
}

int daysInMonth(int year, int month) {
  static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2) return (year % 4 == 0 && (year % 100 != 0 || year % 400 == 0)) ? 29 : 28;
  return days[month - 1];
}

std::string formatDate(double date) {
  DateParts p = splitDate(date);
  std::int64_t s = dateToSeconds(date);
  bool hasDate = floorDiv(s, 86400) != 0;
  bool hasTime = s % 86400 != 0;
  std::string out;
  // Day zero with a time prints the time alone; day zero at midnight still prints 12/30/1899, so
  // the result is not empty.
  if (hasDate || !hasTime) {
    out = std::to_string(p.month) + "/" + std::to_string(p.day) + "/" + std::to_string(p.year);
  }
  if (hasTime) {
    if (!out.empty()) out += ' ';
    int h12 = p.hour % 12 == 0 ? 12 : p.hour % 12;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d %s", h12, p.minute, p.second, p.hour < 12 ? "AM" : "PM");
    out += buf;
  }
  return out;
}

namespace {

struct DateToken {
  enum Kind { Number, Month, AmPm, Sep } kind;
  int value = 0;      // number, month (1-12), 0 AM / 1 PM, separator character
  // Counts digits as typed, leading zeros included, which lets fixYear tell 29 from 0029.
  int digits = 0;
};

}  // namespace

// Works in three passes: split the text into tokens, lift out one time, then read what remains as
// a date. nowYear fills in a year the text omits.
std::optional<double> parseDate(std::string_view text, int nowYear) {
  std::vector<DateToken> toks;
  std::size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    if (c == ' ' || c == '\t') {
      ++i;
    } else if (c >= '0' && c <= '9') {
      int v = 0, n = 0;
      while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        // Stops accumulating after nine digits so v cannot overflow before the length check
        // rejects the number.
        if (n < 9) v = v * 10 + (text[i] - '0');
        ++n;
        ++i;
      }
      if (n > 4) return std::nullopt;
      toks.push_back({DateToken::Number, v, n});
    } else if (plat::isAsciiLetter(c)) {
      std::string w;
      while (i < text.size() && plat::isAsciiLetter(text[i])) {
        w += plat::toLowerAscii(text[i]);
        ++i;
      }
      if (w == "am" || w == "a") {
        toks.push_back({DateToken::AmPm, 0});
      } else if (w == "pm" || w == "p") {
        toks.push_back({DateToken::AmPm, 1});
      } else {
        int found = 0;
        for (int m = 0; m < 12 && !found; ++m) {
          std::string_view full = kMonthNames[m];
          // Accepts any prefix of three letters or more, such as "sep" or "sept"; three letters
          // already tell all twelve names apart.
          if (w.size() >= 3 && w.size() <= full.size() && full.substr(0, w.size()) == w) found = m + 1;
        }
        if (!found) return std::nullopt;
        toks.push_back({DateToken::Month, found});
      }
    } else if (c == '/' || c == '-' || c == ',' || c == ':' || c == '.') {
      toks.push_back({DateToken::Sep, c});
      ++i;
    } else {
      return std::nullopt;
    }
  }
  // The time: numbers joined by ':' with an optional AM or PM, or a number followed by AM or PM.
  bool hasTime = false;
  int hh = 0, mi = 0, ss = 0;
  std::vector<DateToken> rest;
  for (std::size_t k = 0; k < toks.size(); ++k) {
    bool colonTime = toks[k].kind == DateToken::Number && k + 2 < toks.size() && toks[k + 1].kind == DateToken::Sep &&
                     toks[k + 1].value == ':' && toks[k + 2].kind == DateToken::Number;
    bool ampmTime = toks[k].kind == DateToken::Number && k + 1 < toks.size() && toks[k + 1].kind == DateToken::AmPm;
    // Only the first time is taken. A second one leaves its ':' or AM/PM behind, and that makes
    // the parse fail.
    if (!hasTime && (colonTime || ampmTime)) {
      hasTime = true;
      hh = toks[k].value;
      std::size_t j = k + 1;
      if (colonTime) {
        mi = toks[k + 2].value;
        j = k + 3;
        if (j + 1 < toks.size() && toks[j].kind == DateToken::Sep && toks[j].value == ':' &&
            toks[j + 1].kind == DateToken::Number) {
          ss = toks[j + 1].value;
          j += 2;
        }
      }
      if (j < toks.size() && toks[j].kind == DateToken::AmPm) {
        if (hh < 1 || hh > 12) return std::nullopt;
        // 3 PM becomes 15, 12 PM stays 12, and 12 AM becomes 0.
        if (toks[j].value == 1 && hh != 12) hh += 12;
        if (toks[j].value == 0 && hh == 12) hh = 0;
        ++j;
      }
      if (hh > 23 || mi > 59 || ss > 59) return std::nullopt;
      // The loop's own increment then lands on j, the first token after the time.
      k = j - 1;
      continue;
    }
    if (toks[k].kind == DateToken::AmPm) return std::nullopt;
    rest.push_back(toks[k]);
  }
  // The date: numbers and at most one month name, separated by '/', '-', ',', '.' or blanks.
  std::vector<DateToken> nums;
  int monthName = 0;
  bool lastWasSep = true;
  for (const auto& t : rest) {
    if (t.kind == DateToken::Sep) {
      if (t.value == ':') return std::nullopt;
      lastWasSep = true;
      continue;
    }
    // Before a month name appears, two numbers need a separator token between them: "1 2 2020"
    // fails, "5 March 2020" passes.
    if (!lastWasSep && t.kind == DateToken::Number && !nums.empty() && monthName == 0) return std::nullopt;
    lastWasSep = false;
    if (t.kind == DateToken::Month) {
      if (monthName) return std::nullopt;
      monthName = t.value;
    } else {
      nums.push_back(t);
    }
  }
  // Years of one or two digits map to 1930 through 2029: 29 gives 2029, 30 gives 1930.
  auto fixYear = [](const DateToken& t) { return t.digits <= 2 ? (t.value < 30 ? 2000 + t.value : 1900 + t.value) : t.value; };
  DateParts p;
  bool hasDate = !nums.empty() || monthName;
  if (hasDate) {
    int y = 0, m = 0, d = 0;
    if (monthName) {
      m = monthName;
      if (nums.size() == 2) {
        d = nums[0].value;
        y = fixYear(nums[1]);
      } else if (nums.size() == 1) {
        // "March 2020" and "March 45" name a year and mean its first of March; "March 31" is a day
        // in nowYear.
        if (nums[0].digits > 2 || nums[0].value > 31) {
          y = fixYear(nums[0]);
          d = 1;
        } else {
          d = nums[0].value;
          y = nowYear;
        }
      } else {
        return std::nullopt;
      }
    } else if (nums.size() == 3) {
      if (nums[0].digits > 2) {
        y = nums[0].value;
        m = nums[1].value;
        d = nums[2].value;
      } else {
        m = nums[0].value;
        d = nums[1].value;
        y = fixYear(nums[2]);
        // Month comes first unless it cannot be one: 25/12/2020 is read as 25 December.
        if (m > 12 && d <= 12) std::swap(m, d);
      }
    } else if (nums.size() == 2) {
      if (nums[1].digits > 2 || nums[1].value > 31) {
        m = nums[0].value;
        y = fixYear(nums[1]);
        d = 1;
      } else {
        m = nums[0].value;
        d = nums[1].value;
        y = nowYear;
        if (m > 12 && d <= 12) std::swap(m, d);
      }
    } else {
      return std::nullopt;
    }
    if (!validCivil(y, m, d)) return std::nullopt;
    p.year = y;
    p.month = m;
    p.day = d;
  } else if (!hasTime) {
    // Neither a date nor a time was found, as with empty text.
    return std::nullopt;
  }
  p.hour = hh;
  p.minute = mi;
  p.second = ss;
  return joinDate(p);
}

double nowDate() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  // tm counts years from 1900 and months from 0, hence the two adjustments.
  DateParts p{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
  return joinDate(p);
}

int currentYear() { return splitDate(nowDate()).year; }

}  // namespace plat::vbs
