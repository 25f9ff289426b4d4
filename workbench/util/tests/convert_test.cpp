#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "quvutil/QuvConvert.h"

namespace {
// Local time in a fixed zone for the time cases.
class FixedZone {
 public:
  explicit FixedZone(const char* tz) {
    const char* old = std::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("TZ", tz, 1);
    ::tzset();
  }
  ~FixedZone() {
    if (had_)
      ::setenv("TZ", old_.c_str(), 1);
    else
      ::unsetenv("TZ");
    ::tzset();
  }

 private:
  bool had_;
  std::string old_;
};
}  // namespace

TEST(QuvConvert, TextFromValues) {
  EXPECT_EQ(QuvStringFromUINT(4294967295u), "4294967295");
  EXPECT_EQ(QuvStringFromInt32(-12), "-12");
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {{0.1, "0.1"},
                        {1.0, "1"},
                        {-2.5, "-2.5"},
                        {1e20, "1e+20"},
                        {123456789012345678.0, "1.23456789012346e+17"},
                        {1e-5, "1e-05"},
                        {0.0001, "0.0001"}};
  for (const Case& c : cases) EXPECT_EQ(QuvStringFromDouble(c.value), c.text);
}

TEST(QuvConvert, ValuesFromText) {
  UINT u = 99;
  int i = 99;
  double d = 9;
  EXPECT_TRUE(QuvUint32FromString("12abc", u));
  EXPECT_EQ(u, 12u);
  EXPECT_TRUE(QuvUint32FromString("  -1", u));
  EXPECT_EQ(u, 4294967295u);
  u = 5;
  EXPECT_FALSE(QuvUint32FromString("abc", u));
  EXPECT_FALSE(QuvUint32FromString("", u));
  EXPECT_EQ(u, 5u);
  EXPECT_TRUE(QuvUint32FromHexString("ff", u));
  EXPECT_EQ(u, 255u);
  EXPECT_TRUE(QuvInt32FromString("0x1F", i));
  EXPECT_EQ(i, 31);
  EXPECT_TRUE(QuvInt32FromString("010", i));
  EXPECT_EQ(i, 8);
  EXPECT_TRUE(QuvInt32FromString("-7", i));
  EXPECT_EQ(i, -7);
  EXPECT_TRUE(QuvDoubleFromString(" 2.5e3x", d));
  EXPECT_EQ(d, 2500.0);
  EXPECT_FALSE(QuvDoubleFromString("x", d));
  EXPECT_EQ(d, 2500.0);
}

TEST(QuvConvert, TimesRoundTripWithoutLocale) {
  FixedZone zone("UTC0");
  CTime t(2003, 7, 4, 15, 5, 9);
  EXPECT_EQ(QuvStringFromTime(t), "07/04/03 03:05:09 PM");
  EXPECT_EQ(QuvStringFromTime(CTime(1999, 12, 31, 0, 30, 0)), "12/31/99 12:30:00 AM");
  EXPECT_EQ(QuvStringFromTime(CTime(2000, 1, 1, 12, 0, 0)), "01/01/00 12:00:00 PM");

  struct Case {
    const char* text;
    bool ok;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  };
  const Case cases[] = {
      {"07/04/03 03:05:09 PM", true, 2003, 7, 4, 15, 5, 9},
      {"12/31/99 12:30:00 AM", true, 1999, 12, 31, 0, 30, 0},
      {"01/01/69 12:00:00 pm", true, 2069, 1, 1, 12, 0, 0},
      {"01/01/70 01:00:00 AM", true, 1970, 1, 1, 1, 0, 0},
      {"2/29/2004 23:59", true, 2004, 2, 29, 23, 59, 0},
      {" 3/4/1998 ", true, 1998, 3, 4, 0, 0, 0},
      {"02/29/03 01:00:00 AM", false},
      {"13/01/03 01:00:00 AM", false},
      {"01/01/03 13:00:00 PM", false},
      {"01/01/03 01:00:00 XM", false},
      {"not a date", false},
      {"", false},
      {"01/01/003", false},
  };
  for (const Case& c : cases) {
    CTime out;
    std::int64_t before = CTime::GetCurrentTime().GetTime();
    EXPECT_EQ(QuvTimeFromString(c.text, out), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(out, CTime(c.year, c.month, c.day, c.hour, c.minute, c.second)) << c.text;
    } else {
      EXPECT_GE(out.GetTime(), before) << c.text;  // the current time stays
      EXPECT_LE(out.GetTime(), CTime::GetCurrentTime().GetTime()) << c.text;
    }
  }
  // Every written time reads back as itself.
  for (std::int64_t s = 0; s < 3000000000LL; s += 77777777) {
    CTime back;
    ASSERT_TRUE(QuvTimeFromString(QuvStringFromTime(CTime(s)), back));
    EXPECT_EQ(back, CTime(s));
  }
}

TEST(QuvConvert, SystemQueries) {
  LONG a = QuvGetUniqueValue();
  EXPECT_EQ(QuvGetUniqueValue(), a + 1);
  EXPECT_FALSE(QuvIsWindows95());

  ::setenv("QUV_TEST_VAR", "value one", 1);
  CString v = "before";
  EXPECT_TRUE(QuvExpandEnvironmentVariable("QUV_TEST_VAR", v));
  EXPECT_EQ(v, "value one");
  EXPECT_TRUE(QuvExpandEnvironmentVariable("quv_test_var", v));  // names ignore case
  EXPECT_EQ(v, "value one");
  EXPECT_TRUE(QuvExpandEnvironmentVariable("QUV_UNDEFINED_VAR", v));
  EXPECT_EQ(v, "%QUV_UNDEFINED_VAR%");
  ::setenv("QUV_TEST_VAR", std::string(300, 'x').c_str(), 1);
  v = "kept";
  EXPECT_FALSE(QuvExpandEnvironmentVariable("QUV_TEST_VAR", v));
  EXPECT_EQ(v, "kept");
  ::unsetenv("QUV_TEST_VAR");
}

namespace {
// What the C library's readers make of a text, to compare the readers of views with.
bool ScanUint32(const CString& text, UINT& out) { return std::sscanf(text.c_str(), "%u", &out) == 1; }
bool ScanInt32(const CString& text, int& out) { return std::sscanf(text.c_str(), "%i", &out) == 1; }
bool ScanDouble(const CString& text, double& out) {
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  if (end == text.c_str()) return false;
  out = value;
  return true;
}
}  // namespace

TEST(QuvConvert, ViewsReadAsTheCLibraryReads) {
  std::mt19937 random(5);
  static const char* const kPieces[] = {"0", "1", "7", "9", "00", "123456789", "4294967295", "4294967296", "-",
                                        "+", " ", "\t", ".", "e", "E", "x", "0x", "ff", "inf", "nan", "1e400", "1e-400",
                                        "2147483648", "a"};
  std::vector<CString> texts = {"", "0", "-0", "010", "08", "0x1F", "999999999", "1000000000", "-999999999",
                                "0.1", "-0.", ".5", "1e5", "1.5E-3", "14285.7142857143", "-1", "12abc", " 5"};
  for (int n = 0; n < 3000; ++n) {
    CString text;
    for (int k = static_cast<int>(random() % 4) + 1; k > 0; --k) text += kPieces[random() % 24];
    texts.push_back(text);
  }
  for (const CString& text : texts) {
    // The view ends the text although more digits follow in memory.
    const CString buffer = text + "77";
    const std::string_view view(buffer.data(), text.size());
    UINT u1 = 11, u2 = 11;
    EXPECT_EQ(QuvUint32FromText(view, u1), ScanUint32(text, u2)) << text;
    EXPECT_EQ(u1, u2) << text;
    int i1 = 11, i2 = 11;
    EXPECT_EQ(QuvInt32FromText(view, i1), ScanInt32(text, i2)) << text;
    EXPECT_EQ(i1, i2) << text;
    double d1 = 11, d2 = 11;
    EXPECT_EQ(QuvDoubleFromText(view, d1), ScanDouble(text, d2)) << text;
    EXPECT_TRUE(std::memcmp(&d1, &d2, sizeof d1) == 0 || (d1 != d1 && d2 != d2)) << text;
  }
  // A NUL byte ends the text, as it ends the C string.
  const CString withNul("12\0" "34", 5);
  UINT u = 0;
  EXPECT_TRUE(QuvUint32FromText(withNul, u));
  EXPECT_EQ(u, 12u);
  double d = 0;
  EXPECT_TRUE(QuvDoubleFromText(CString("2.5\0" "9", 5), d));
  EXPECT_EQ(d, 2.5);
  CTime t;
  FixedZone zone("UTC0");
  EXPECT_TRUE(QuvTimeFromText(CString("01/02/03\0" " 04:05", 14), t));
  EXPECT_EQ(t, CTime(2003, 1, 2, 0, 0, 0));
  const CString longer = "01/02/03 04:05:06 AMjunk";
  EXPECT_TRUE(QuvTimeFromText(std::string_view(longer).substr(0, 20), t));
  EXPECT_EQ(t, CTime(2003, 1, 2, 4, 5, 6));
  EXPECT_FALSE(QuvTimeFromString(longer, t));
}

namespace {
std::int64_t MakeTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  tm.tm_isdst = -1;
  return static_cast<std::int64_t>(std::mktime(&tm));
}
}  // namespace

TEST(QuvConvert, LocalTimesAcrossDaylightSaving) {
  FixedZone zone("Europe/Berlin");
  struct Case {
    const char* text;
    std::int64_t utc;
  };
  // Winter is an hour ahead of UTC, summer two; in 2021 the clocks went on at 2:00 on March 28
  // and back at 3:00 on October 31.
  const Case cases[] = {
      {"01/15/21 12:00:00 PM", 1610708400}, {"07/01/21 12:00:00 PM", 1625133600},
      {"03/28/21 01:59:59 AM", 1616893199}, {"03/28/21 03:00:00 AM", 1616893200},
      {"10/31/21 01:59:59 AM", 1635638399}, {"10/31/21 03:00:00 AM", 1635645600},
      {"12/31/21 11:59:59 PM", 1640991599}, {"06/30/1960 12:00", -299941200},
  };
  // Back and forth, so that each answer follows one from the other side of a change.
  for (int round = 0; round < 3; ++round) {
    for (const Case& c : cases) {
      CTime t;
      ASSERT_TRUE(QuvTimeFromString(c.text, t)) << c.text;
      EXPECT_EQ(t.GetTime(), c.utc) << c.text;
    }
  }

  // The hour that is skipped and the hour that comes twice are mktime's to settle: its answer
  // for the hour that comes twice depends on the time it converted before, and the cache must
  // follow it there too. The same sequence goes through mktime first.
  const int fields[][6] = {{2021, 7, 1, 12, 0, 0},    {2021, 10, 31, 2, 30, 0}, {2021, 1, 15, 12, 0, 0},
                           {2021, 10, 31, 2, 30, 0},  {2021, 3, 28, 2, 30, 0},  {2021, 10, 31, 2, 30, 0},
                           {2021, 7, 1, 12, 0, 0},    {2021, 10, 31, 2, 0, 0},  {2021, 3, 28, 2, 0, 0},
                           {2021, 10, 31, 2, 59, 59}, {2021, 10, 31, 2, 59, 59}};
  std::vector<std::int64_t> expected;
  for (const auto& f : fields) expected.push_back(MakeTime(f[0], f[1], f[2], f[3], f[4], f[5]));
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& f = fields[i];
    CString text = QuvFormat("%02d/%02d/%04d %02d:%02d:%02d", f[1], f[2], f[0], f[3], f[4], f[5]);
    CTime t;
    ASSERT_TRUE(QuvTimeFromString(text, t)) << text;
    EXPECT_EQ(t.GetTime(), expected[i]) << text << " in step " << i;
  }
  EXPECT_NE(expected[1], expected[3]);  // the sequence does reach both answers

  // A year in quarter hours: each text reads as mktime reads it, and times outside the repeated
  // hour come back as themselves.
  for (std::int64_t s = 1609459200; s < 1640995200; s += 900) {
    CString text = QuvStringFromTime(CTime(s));
    std::time_t raw = static_cast<std::time_t>(s);
    std::tm tm{};
    localtime_r(&raw, &tm);
    CTime t;
    ASSERT_TRUE(QuvTimeFromString(text, t)) << text;
    ASSERT_EQ(t.GetTime(), MakeTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec))
        << text;
    if (s < 1635638400 || s >= 1635645600) {
      ASSERT_EQ(t.GetTime(), s) << text;
    }
  }

  // An explicit daylight-saving flag, and fields out of range, are mktime's as before.
  EXPECT_EQ(CTime(2021, 10, 31, 2, 30, 0, 0).GetTime(), 1635643800);
  EXPECT_EQ(CTime(2021, 10, 31, 2, 30, 0, 1).GetTime(), 1635640200);
  EXPECT_EQ(CTime(2021, 13, 1, 0, 0, 0), CTime(2022, 1, 1, 0, 0, 0));
}

TEST(QuvConvert, LocalTimesFollowTheZone) {
  FixedZone zone("UTC0");
  CTime t;
  ASSERT_TRUE(QuvTimeFromString("07/01/21 12:00:00 PM", t));
  EXPECT_EQ(t.GetTime(), 1625140800);
  // mktime reads TZ on every call, tzset or not, and so does the conversion.
  ::setenv("TZ", "Europe/Berlin", 1);
  ASSERT_TRUE(QuvTimeFromString("07/01/21 12:00:00 PM", t));
  EXPECT_EQ(t.GetTime(), 1625133600);
  ::setenv("TZ", "UTC0", 1);
  ASSERT_TRUE(QuvTimeFromString("07/01/21 12:00:00 PM", t));
  EXPECT_EQ(t.GetTime(), 1625140800);
  ::unsetenv("TZ");
  ASSERT_TRUE(QuvTimeFromString("07/01/21 12:00:00 PM", t));
  EXPECT_EQ(t.GetTime(), MakeTime(2021, 7, 1, 12, 0, 0));
  ::setenv("TZ", "UTC0", 1);
  ASSERT_TRUE(QuvTimeFromString("07/01/21 12:00:00 PM", t));
  EXPECT_EQ(t.GetTime(), 1625140800);
  // The second before 1970 is the value mktime fails with: no time, as before.
  std::int64_t before = CTime::GetCurrentTime().GetTime();
  EXPECT_FALSE(QuvTimeFromString("12/31/1969 23:59:59", t));
  EXPECT_GE(t.GetTime(), before);
  ASSERT_TRUE(QuvTimeFromString("12/31/1969 23:59:58", t));
  EXPECT_EQ(t.GetTime(), -2);
}
