// The relay's pieces that have no state: connection IDs, transaction IDs, the debug console's
// masks, the time text and peer addresses.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>

#include "pw/ComThread.h"

using namespace pw;

namespace {

TEST(ConnectionIds, CountFrom1000To9999AndSkipThoseInUseOrParked) {
  struct Case {
    // The counter as it stands before the call; the search begins at the number after it, so 9998
    // gives 9999 and 9999 wraps to 1000.
    int Last;
    std::set<int> Taken;
    std::string Id;
    // The counter is left at the number just handed out, so that the next call goes on from there.
    int LastAfter;
  };
  const Case cases[] = {
      {9999, {}, "1000", 1000},                  // the first after start
      {1000, {}, "1001", 1001},
      {9998, {}, "9999", 9999},
      {9999, {1000, 1001}, "1002", 1002},        // after the wrap, IDs in use are skipped
      {9998, {9999, 1000}, "1001", 1001},
      {500, {}, "1000", 1000},                   // a counter outside the range starts again
  };
  for (const auto& c : cases) {
    // A copy, because the cases are const and the call moves the counter it is given.
    int last = c.Last;
    EXPECT_EQ(NextConnectionId(last, [&](int id) { return c.Taken.count(id) > 0; }), c.Id) << c.Last;
    EXPECT_EQ(last, c.LastAfter) << c.Last;
  }
  int last = 4321;
  // With every number taken the search must end after one round, give an empty ID and leave the
  // counter as it was.
  EXPECT_EQ(NextConnectionId(last, [](int) { return true; }), "");
  EXPECT_EQ(last, 4321);
  // Only one free: found from anywhere.
  last = 1000;
  // Only 1000 is free and the counter already stands on it, so the search has to run from 1001 to
  // 9999, wrap, and still try its own starting number last.
  EXPECT_EQ(NextConnectionId(last, [](int id) { return id != 999 + 1; }), "1000");
}

TEST(TransactionIds, TwoDigitsOtherThan00) {
  for (const char* good : {"01", "09", "10", "90", "99"}) EXPECT_TRUE(ValidTransactionId(good)) << good;
  // "/" and ":" are the ASCII neighbours of "0" and "9", so a digit range that is one too wide on
  // either side fails here.
  for (const char* bad : {"", "1", "001", "00x", "ab", "0a", "a0", "00", " 1", "1 ", "+1", "/0", ":0"})
    EXPECT_FALSE(ValidTransactionId(bad)) << bad;
}

TEST(DebugConsole, HidesAppendedTextAndDatabaseCredentials) {
  const struct {
    const char* Line;
    // The command text gathered by earlier appends; a submit shows it after its own line, with the
    // credentials cut in the same way.
    const char* Pending;
    const char* Shown;
  } cases[] = {
      {"01.ECHO.echo hi", "", "01.ECHO.echo hi"},
      {"01.ODBC.OpenDatabase Pubs sa secret", "", "01.ODBC.OpenDatabase Pubs"},
      {"01.odbc.od.pubs.sa secret", "", "01.odbc.od.pubs"},
      {"01.Db1.OD   Pubs   sa secret", "", "01.Db1.OD   Pubs"},
      {"01.ODBC.opendatabase", "", "01.ODBC.opendatabase"},
      {"01.ODBC.odx Pubs sa", "", "01.ODBC.odx Pubs sa"},
      {"01.CMDAPPEND ODBC.OpenDatabase Pubs sa secret", "", "01.CMDAPPEND ..."},
      {"01.cmdappend", "", "01.cmdappend"},
      {"01. CmdAppendsecret", "", "01. CmdAppend ..."},
      {"02.CMDSUBMIT", "ODBC.od Pubs sa secret", "02.CMDSUBMIT ODBC.od Pubs"},
      {"02.CMDSUBMIT", "ECHO.echo x", "02.CMDSUBMIT ECHO.echo x"},
      {"02.CMDSUBMIT", "", "02.CMDSUBMIT"},
      {"hello", "", "hello"},
      {"01.OpenAgent ODBC", "", "01.OpenAgent ODBC"},
  };
  for (const auto& c : cases) EXPECT_EQ(ComDebugRequestText(c.Line, c.Pending), c.Shown) << c.Line;
}

TEST(TimeText, MonthDayYearAnd24HourClock) {
  std::string t = FormatComTime(std::chrono::system_clock::now());
  EXPECT_TRUE(std::regex_match(t, std::regex(R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d)"))) << t;
  std::tm tm{};
  tm.tm_year = 2001 - 1900;
  // Months count from 0 in std::tm, so 1 is February and prints as 02.
  tm.tm_mon = 1;
  tm.tm_mday = 3;
  tm.tm_hour = 14;
  tm.tm_min = 5;
  tm.tm_sec = 9;
  // A negative value lets mktime work out daylight saving itself; the expected text is local time,
  // so it holds in whatever time zone the test runs.
  tm.tm_isdst = -1;
  EXPECT_EQ(FormatComTime(std::chrono::system_clock::from_time_t(std::mktime(&tm))), "02/03/2001 14:05:09");
}

TEST(PeerAddresses, NameTheMachineNotTheConnection) {
  plat::net::SockAddr a{};
  plat::net::SockAddrIn in{};
  in.family = plat::net::kAfInet;
  in.port = 0x3412;
  const unsigned char ip[4] = {127, 0, 0, 2};
  // Copied byte by byte, so the address is in network order whatever the byte order of the
  // machine.
  std::memcpy(&in.address, ip, 4);
  std::memcpy(&a, &in, sizeof in);
  EXPECT_EQ(PeerAddressText(a), "127.0.0.2");
  in.port = 0x9999;  // another connection from the same machine
  std::memcpy(&a, &in, sizeof in);
  EXPECT_EQ(PeerAddressText(a), "127.0.0.2");

  plat::net::SockAddrIpx ipx{};
  ipx.family = plat::net::kAfIpx;
  // The last of the network's bytes, so the expected text also proves that leading zeros are kept.
  ipx.network[3] = 0x1A;
  ipx.node[5] = 0xFF;
  a = {};
  std::memcpy(&a, &ipx, sizeof ipx);
  EXPECT_EQ(PeerAddressText(a), "0000001A.0000000000FF");

  plat::net::SockAddrNb nb{};
  nb.family = plat::net::kAfNetbios;
  // The name fills all 16 bytes, padded with blanks and with no terminator; the text must drop the
  // padding.
  std::memcpy(nb.name, "HANDHELD        ", 16);
  std::memcpy(&a, &nb, sizeof nb);
  EXPECT_EQ(PeerAddressText(a), "HANDHELD");
}

}  // namespace
