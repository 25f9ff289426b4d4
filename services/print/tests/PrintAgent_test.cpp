// The print agent's logic that needs no print server: output file names, reply texts, its own job
// numbers and the connection's texts.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "pw/PrintAgent.h"
#include "pwtest/support.h"

namespace {

using namespace pw;

TEST(OutputFileName, OnlyPlainNamesAreAccepted) {
  const std::string refused = "Only a plain file name is allowed; output files go to the spool folder";
  // "..." is accepted as it is no parent step, and so is a name with a byte above 127. The name
  // with a NUL inside is built with its length, since it would otherwise end at the NUL and pass
  // as "out".
  struct Case {
    std::string name;
    bool plain;
  } cases[] = {
      {"out.prn", true},
      {"label 1.txt", true},
      {".hidden", true},
      {"...", true},
      {"caf\xe9.prn", true},
      {"", false},
      {".", false},
      {"..", false},
      {"../out.prn", false},
      {"sub/out.prn", false},
      {"/etc/passwd", false},
      {"out.prn/", false},
      {"..\\out.prn", false},
      {"C:\\out.prn", false},
      {"C:out.prn", false},
      {"\\\\server\\share\\out.prn", false},
      {"out\tprn", false},
      {std::string("out\0prn", 7), false},
      {"out\x7f", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(OutputFileNameProblem(c.name), c.plain ? "" : refused);
  }
}

TEST(SpoolErrorText, IsOneLineWithoutTrailingPeriods) {
  struct Case {
    std::string text, reply;
  } cases[] = {
      {"The printer or class does not exist.", "The printer or class does not exist"},
      {"Job #5 does not exist.  ", "Job #5 does not exist"},
      {"first\r\nsecond\nthird\r", "first second third"},
      {"No such file or directory", "No such file or directory"},
      {"...", "Unknown error"},
      {"", "Unknown error"},
  };
  for (const auto& c : cases) {
    // SpoolErrorText uses only the text, so one error code does for all cases.
    plat::SpoolError error{plat::kErrorGenFailure, c.text};
    EXPECT_EQ(SpoolErrorText(error), c.reply) << c.text;
  }
}

TEST(JobStatusReply, ReportsTheFirstSetBitOfPrinterAndJob) {
  // Where several bits are set, the reply shows which one wins. Paper out is reported ahead of
  // both paused and error, and a deleted job ahead of a paused one.
  struct Case {
    bool queued;
    uint32_t position, count, printer, job;
    std::string reply;
  } cases[] = {
      {true, 1, 1, 0, 0, "000 1/1||Waiting"},
      // Printing and spooling have no text of their own.
      {true, 2, 3, plat::kPrinterPrinting, plat::kJobPrinting | plat::kJobSpooling, "000 2/3||Waiting"},
      {true, 1, 2, plat::kPrinterPaused, plat::kJobPaused, "000 1/2|Printer que paused|Job paused"},
      {true, 1, 1, plat::kPrinterPaused | plat::kPrinterPaperOut | plat::kPrinterError,
       plat::kJobPaused | plat::kJobPaperOut | plat::kJobError, "000 1/1|Out of paper|Out of paper"},
      {true, 1, 1, plat::kPrinterOffline | plat::kPrinterPaperJam, plat::kJobOffline | plat::kJobError,
       "000 1/1|Paper jam|Off line"},
      {true, 1, 1, plat::kPrinterNotAvailable | plat::kPrinterPaused,
       plat::kJobBlockedDevQueue | plat::kJobUserIntervention, "000 1/1|Not available|User intervention required"},
      {true, 1, 1, plat::kPrinterUserIntervention, plat::kJobPrinted | plat::kJobDeleted,
       "000 1/1|User intervention required|Printed"},
      {true, 1, 1, plat::kPrinterDoorOpen | plat::kPrinterOutOfMemory, plat::kJobDeleted | plat::kJobPaused,
       "000 1/1|Out of memory|Deleted"},
      // A job that is no longer queued has no place and no status of its own.
      {false, 7, 4, plat::kPrinterNoToner, plat::kJobPaused, "000 0/4|Out of toner|Not in que"},
      {false, 0, 0, 0, 0, "000 0/0||Not in que"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JobStatusReply(c.queued, c.position, c.count, c.printer, c.job), c.reply);
  }
}

TEST(SubmittedJobs, KnowsItsJobsAndForgetsTheOldestBeyondTheLimit) {
  TSubmittedJobs jobs(3);
  EXPECT_FALSE(jobs.Contains(1));
  // Were the second 2 to take a place of its own, four entries would exceed the limit of 3 and job
  // 1 would be gone already at the next check.
  for (int job : {1, 2, 3, 2}) jobs.Add(job);  // adding a known job again changes nothing
  EXPECT_TRUE(jobs.Contains(1));
  EXPECT_TRUE(jobs.Contains(3));
  // The fourth different number pushes out 1, the oldest, and leaves 2, 3 and 4.
  jobs.Add(4);
  EXPECT_FALSE(jobs.Contains(1));
  for (int job : {2, 3, 4}) EXPECT_TRUE(jobs.Contains(job)) << job;
  EXPECT_FALSE(jobs.Contains(0));
}

TEST(PrinterLineSocket, StartsEmptyAndKeepsItsThreeTexts) {
  TPrinterLineSocket c;
  EXPECT_EQ(c.Buffer(), "");
  EXPECT_EQ(c.PrinterName(), "");
  EXPECT_EQ(c.OutputFile(), "");
  c.Append("ab");
  // One code split over two appends: the buffer must join the pieces as text and not drop or
  // convert the unfinished half.
  c.Append("[1");
  c.Append("3]");
  c.SetPrinterName("capture");
  c.SetOutputFile("out.prn");
  EXPECT_EQ(c.Buffer(), "ab[13]");  // codes become bytes only when printed
  EXPECT_EQ(c.PrinterName(), "capture");
  EXPECT_EQ(c.OutputFile(), "out.prn");
  c.Clear();
  EXPECT_EQ(c.Buffer(), "");
  // Clear is about the buffer alone, so the printer name survives it.
  EXPECT_EQ(c.PrinterName(), "capture");
}

TEST(PrinterLineSocket, AnAppendPastTheLimitLeavesTheBufferAsItWas) {
  TPrinterLineSocket c;
  // The steps build on each other with a limit of 10: 5 bytes fit, 6 more are refused, 5 more fill
  // it exactly, and one more is refused. An empty text is still accepted by a full buffer.
  const struct {
    std::string text;
    bool appended;
    std::string buffer;
  } steps[] = {
      {"abcde", true, "abcde"},      {"fghijk", false, "abcde"}, {"fghij", true, "abcdefghij"},
      {"k", false, "abcdefghij"},    {"", true, "abcdefghij"},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(c.Append(step.text, 10), step.appended) << step.text;
    EXPECT_EQ(c.Buffer(), step.buffer) << step.text;
  }
  c.Clear();
  // After Clear the whole limit can be used again, and a text of exactly that size fits.
  EXPECT_TRUE(c.Append("0123456789", 10));
}

TEST(PrinterLineSocket, TheBufferTakesNoMoreMemoryThanItsLimit) {
  // Filled in pieces that each make the buffer grow.
  for (std::size_t limit : {1000u, 4096u, 100000u, 1u << 20}) {
    TPrinterLineSocket c;
    // The length of 7 divides none of the limits, so the last piece is always refused with a few
    // bytes still free.
    const std::string piece(7, 'p');
    std::size_t held = 0;
    while (c.Append(piece, limit)) held += piece.size();
    // The loop stops at the first refusal. For a limit of 1000 the remainder is 6, so 994 bytes
    // must be held, which is 142 pieces.
    EXPECT_EQ(held, limit - limit % piece.size()) << limit;
    // Looks at the memory taken and not the text's length: plain doubling could pass the limit
    // even though the text stays below it.
    EXPECT_LE(c.Capacity(), limit) << limit;
  }
}

TEST(MaxPrintBuffer, ComesFromTheSettings) {
  pwtest::TempDir dir("pwprint");
  const std::pair<const char*, std::size_t> cases[] = {
      {"", 64u << 20},
      {"[Buffers]\nMaxPrintBuffer=10000\n", 10000},
      {"[Buffers]\nMaxPrintBuffer=0\n", 64u << 20},
      {"[Buffers]\nMaxPrintBuffer=-1\n", 64u << 20},
      {"[Buffers]\nMaxPrintBuffer=lots\n", 64u << 20},
  };
  for (const auto& [text, bound] : cases) {
    // Each case overwrites the same file and reads it with a new settings object, so nothing
    // carries over from the case before.
    pwtest::writeFile(dir / "PwPrint.ini", text);
    EXPECT_EQ(MaxPrintBufferOf(TPelliwenPrinterIniFile(dir / "PwPrint.ini")), bound) << text;
  }
}

TEST(PrinterLineSocket, AReaderBesideAppendsSeesWholePiecesOnly) {
  TPrinterLineSocket c;
  // Every writer appends the same piece, so the content can be checked whatever order the threads
  // run in.
  const std::string piece = "0123456789";
  constexpr int kWriters = 4, kPieces = 500;
  std::atomic<bool> done{false};
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&] {
      for (int i = 0; i < kPieces; ++i) c.Append(piece);
    });
  std::thread reader([&] {
    while (!done) {
      std::string snapshot = c.Buffer();
      // A size that is no multiple of 10 would mean the copy was taken in the middle of an append.
      // A failed ASSERT leaves only the reader's lambda, so the joins below still finish.
      ASSERT_EQ(snapshot.size() % piece.size(), 0u);
      for (size_t i = 0; i < snapshot.size(); i += piece.size()) ASSERT_EQ(snapshot.compare(i, piece.size(), piece), 0);
    }
  });
  for (auto& t : writers) t.join();
  // Set only when all writers have finished, so the reader can go on taking copies for as long as
  // appends are running.
  done = true;
  reader.join();
  // No append may be lost: 4 writers with 500 pieces of 10 bytes make 20000.
  EXPECT_EQ(c.Buffer().size(), piece.size() * kWriters * kPieces);
}

}  // namespace
