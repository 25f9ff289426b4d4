#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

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
