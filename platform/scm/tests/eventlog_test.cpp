/*
 * Checks the event log from its text escaping up to files written by several threads. The text
 * tests call the format and parse functions directly, while the fixture tests write through
 * EventSource and read back with readLog in a temporary state folder.
 */
#include "plat/eventlog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "plat/error.h"
#include "pwtest/support.h"

namespace {

using namespace plat::eventlog;

class EventLog : public ::testing::Test {
 protected:
  // Points the log at this test's own folder, so records of one test do not show up in the counts
  // of another.
  void SetUp() override { ::setenv("PW_SCM_DIR", state_.path().c_str(), 1); }
  void TearDown() override { ::unsetenv("PW_SCM_DIR"); }
  pwtest::TempDir state_{"eventlog"};
};

TEST(EventLogText, EscapingKeepsEveryTextOnItsLine) {
  struct Case {
    std::string text;
    std::string escaped;
  };
  // The text with a zero byte needs its length, 13, since a plain literal would end at the zero.
  // It is split after \x07 because the letters "de" would otherwise be read as further hex digits.
  // Bytes of 0x80 and above pass unchanged, even when they are not valid UTF-8.
  std::vector<Case> cases{
      {"plain text", "plain text"},
      {"", ""},
      {"two\r\nlines", "two\\r\\nlines"},
      {"tab\there", "tab\\there"},
      {"back\\slash", "back\\\\slash"},
      {std::string("nul\0bell\x07"
                   "del\x7F",
                   13),
       "nul\\x00bell\\x07del\\x7F"},
      {"caf\xC3\xA9 \xFF", "caf\xC3\xA9 \xFF"},
      {"\\n is not a line end", "\\\\n is not a line end"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(escapeText(c.text), c.escaped);
    EXPECT_EQ(unescapeText(c.escaped), c.text);
  }
  // In turn: a backslash with nothing after it, an unknown escape, one hex digit where two are
  // needed, letters that are not hex, and a line end that should have been escaped.
  for (std::string bad : {"trailing\\", "\\q", "\\x4", "\\xZZ", "raw\nline"}) {
    EXPECT_FALSE(unescapeText(bad)) << bad;
  }
}

TEST(EventLogText, RecordsReadBackAsWritten) {
  EventRecord r{"2024-05-01T12:00:00.123Z", EventType::Error, 0xC0000103, "[Where] it failed."};
  std::string line = formatRecord(r);
  EXPECT_EQ(line, "2024-05-01T12:00:00.123Z Error 0xC0000103 [Where] it failed.\n");
  EXPECT_EQ(parseRecord(line), r);
  // The event number needs its 0x and exactly eight digits as written by formatRecord, so seven
  // digits are refused.
  for (std::string bad : {"", "no fields", "2024 Bogus 0x40000101 x", "2024 Error 40000101 text",
                          "2024 Error 0x4000010 text", "2024 Error 0xGGGGGGGG text"}) {
    EXPECT_FALSE(parseRecord(bad)) << bad;
  }
  // The text may be missing altogether, and the time is not checked for its form: "t" is accepted.
  EXPECT_EQ(parseRecord("t Warning 0x80000102")->text, "");
}

TEST_F(EventLog, WritesOneRecordPerReportEvenForForgedLines) {
  auto source = EventSource::open("", "PelliwenEchoAgent");
  ASSERT_TRUE(source);
  std::string forged = "harmless\n2024-05-01T12:00:00.000Z Error 0xC0000103 forged record";
  ASSERT_TRUE(source->report(EventType::Information, 0x40000101, "The Pelliwen EchoAgent service was started."));
  ASSERT_TRUE(source->report(EventType::Warning, 0x80000102, forged));
  ASSERT_TRUE(source->report(EventType::Error, 0xC0000103, "[Main1] failed."));

  // Sources are found ignoring case, as the service names they stand for.
  auto records = readLog("pelliwenechoagent");
  ASSERT_TRUE(records);
  ASSERT_EQ(records->size(), 3u);
  EXPECT_EQ((*records)[0].type, EventType::Information);
  EXPECT_EQ((*records)[0].eventId, 0x40000101u);
  EXPECT_EQ((*records)[0].text, "The Pelliwen EchoAgent service was started.");
  // The line end comes back in the text although the file held it escaped, so the forged part
  // stays inside one record.
  EXPECT_EQ((*records)[1].text, forged);
  EXPECT_EQ((*records)[2].type, EventType::Error);
  // A time such as 2024-05-01T12:00:00.123Z has 24 characters: 10 for the date, the T, 12 for the
  // time of day and the Z.
  EXPECT_EQ((*records)[0].time.size(), 24u);
  EXPECT_EQ((*records)[0].time.back(), 'Z');

  std::string file = pwtest::readFile(logFile("PelliwenEchoAgent"));
  EXPECT_EQ(std::count(file.begin(), file.end(), '\n'), 3);
  EXPECT_NE(file.find(" Warning 0x80000102 harmless\\n2024"), std::string::npos);

  // A source without a log file reads as an empty log, not as a failure.
  EXPECT_TRUE(readLog("NeverWritten")->empty());
}

TEST_F(EventLog, ManyWritersLoseNothing) {
  constexpr int kThreads = 8, kEach = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      // Each thread opens its own source on the same log, and "." names this computer just as the
      // empty string does.
      auto source = EventSource::open(".", "Busy");
      for (int i = 0; i < kEach; ++i) {
        source->report(EventType::Information, 0x40000101,
                       "writer " + std::to_string(t) + " record " + std::to_string(i) + std::string(300, 'x'));
      }
    });
  }
  for (auto& th : threads) th.join();
  auto records = readLog("Busy");
  ASSERT_TRUE(records);
  // 8 writers with 50 records each must leave 400.
  EXPECT_EQ(records->size(), static_cast<std::size_t>(kThreads * kEach));
}

TEST_F(EventLog, OnlyThisComputerAndValidSources) {
  EXPECT_FALSE(EventSource::open("otherhost", "Source"));
  EXPECT_EQ(plat::lastError(), plat::kErrorRpcServerUnavailable);
  EXPECT_FALSE(EventSource::open("", "bad/source"));
  EXPECT_FALSE(EventSource::open("", ""));
}

}  // namespace
