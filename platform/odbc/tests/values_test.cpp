/*
 * Checks how ODBC diagnostics, dates and times are turned into text and back, and which message an
 * error carries when no diagnostics can be read. The tests pass literals and a null handle, so
 * they need no database connection. Dates and times that do not parse are expected as an empty
 * optional, not as an exception.
 */
#include <gtest/gtest.h>

#include "plat/odbc.h"

using namespace plat;

TEST(OdbcText, DiagnosticsGoOnOneLine) {
  EXPECT_EQ(OneLine("ERROR: no table;\nError while executing\r\n"), "ERROR: no table; Error while executing");
  // Carriage return and newline each become a space, hence two spaces here; in the case above the
  // trailing ones are dropped.
  EXPECT_EQ(OneLine("a\r\nb"), "a  b");
  EXPECT_EQ(OneLine(""), "");
}

TEST(OdbcText, FormatsDatesAndTimes) {
  EXPECT_EQ(FormatDate({1998, 5, 7}), "1998-05-07");
  // Years are not padded to four digits.
  EXPECT_EQ(FormatDate({998, 12, 31}), "998-12-31");
  EXPECT_EQ(FormatTime({9, 5, 0}), "09:05:00");
  // The fraction counts billionths of a second, so 500000000 is half a second.
  EXPECT_EQ(FormatTimestamp({1998, 5, 7, 9, 5, 0, 500000000}), "1998-05-07 09:05:00.500000000");
  EXPECT_EQ(FormatTimestamp({1998, 5, 7, 9, 5, 0, 0}), "1998-05-07 09:05:00.000000000");
}

TEST(OdbcText, ParsesDates) {
  // 2000 is a leap year because 400 divides it; 1900 is divisible by 100 but not by 400.
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"1998-02-28", true}, {"2000-02-29", true}, {"1998/02/03", true},  // separators are not looked at
      {"1998-02-30", false}, {"1900-02-29", false}, {"1998-13-01", false}, {"1998-00-10", false},
      {"0000-01-01", false}, {"1998-2-3", false},   {"98-02-03xx", false}, {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseDate(c.text).has_value(), c.ok) << c.text;
  auto d = ParseDate("2004-02-29");
  ASSERT_TRUE(d);
  EXPECT_EQ(d->year, 2004);
  EXPECT_EQ(d->month, 2);
  EXPECT_EQ(d->day, 29);
}

TEST(OdbcText, ParsesTimesAndTimestamps) {
  EXPECT_TRUE(ParseTime("23:59:59"));
  EXPECT_FALSE(ParseTime("24:00:00"));
  EXPECT_FALSE(ParseTime("10:60:00"));
  EXPECT_FALSE(ParseTime("10:20"));
  auto ts = ParseTimestamp("1998-02-03");
  ASSERT_TRUE(ts);
  EXPECT_EQ(FormatTimestamp(*ts), "1998-02-03 00:00:00.000000000");
  ts = ParseTimestamp("1998-02-03 10:20:30");
  ASSERT_TRUE(ts);
  EXPECT_EQ(FormatTimestamp(*ts), "1998-02-03 10:20:30.000000000");
  EXPECT_FALSE(ParseTimestamp("1998-02-03 10:20"));
  EXPECT_FALSE(ParseTimestamp("1998-02-30 10:20:30"));
  EXPECT_FALSE(ParseTimestamp("1998-02-03 25:20:30"));
}

TEST(OdbcErrors, MessageForHandleWithoutDiagnostics) {
  EXPECT_STREQ(EODBC::fromHandle(SQL_HANDLE_STMT, SQL_NULL_HANDLE, SQL_INVALID_HANDLE).what(),
               "ODBC Invalid Handle");
  EXPECT_STREQ(EODBC::fromHandle(SQL_HANDLE_STMT, SQL_NULL_HANDLE, SQL_ERROR).what(),
               "Unable to retrieve ODBC error.");
  // SQL_NEED_DATA has the value 99, which the message shows as a bare number.
  EXPECT_STREQ(EODBC::fromHandle(SQL_HANDLE_STMT, SQL_NULL_HANDLE, SQL_NEED_DATA).what(),
               "ODBC Return Code 99");
}
