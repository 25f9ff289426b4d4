/*
 * Checks, without a print server, how CUPS states and reason keywords turn into status bits and
 * how those bits turn into text. The table tests feed each case through the conversion and then
 * pass the result to the text function, so both steps are checked on the same status. The order
 * tests look at the text functions alone and compare them with tables kept here. Job cases also
 * take a printer status, since trouble at the device can show up on the job being printed.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/spool.h"

namespace {

using namespace plat;

// These are the state numbers of IPP. Printers and jobs number their states separately: 3 is idle
// for a printer but pending for a job, so the two sets must not be mixed.
constexpr int kIdle = 3, kProcessing = 4, kStopped = 5;
constexpr int kJobPending = 3, kJobHeld = 4, kJobProcessing = 5, kJobStopped = 6;

struct PrinterCase {
  int state;
  std::vector<std::string> reasons;
  bool accepting;
  uint32_t status;
  std::string text;
};

// Several bits can come from one keyword: "media-empty-error" gives paper out plus error, while a
// "-warning" or "-report" ending adds no error bit. The text then follows the priority of the
// bits, so "toner-empty-error" reads "Error state" because error ranks above toner. In the last
// case state, reasons and the refusing queue all add bits, and the jam ranks highest among them.
TEST(PrinterStatus, CupsStateAndReasonsBecomeStatusBits) {
  const PrinterCase cases[] = {
      {kIdle, {"none"}, true, 0, ""},
      {kProcessing, {"none"}, true, kPrinterPrinting, ""},
      {kStopped, {"paused"}, true, kPrinterPaused, "Printer que paused"},
      // A queue stopped after a device failure holds its jobs as well.
      {kStopped, {"none"}, true, kPrinterPaused, "Printer que paused"},
      {kIdle, {"none"}, false, kPrinterNotAvailable, "Not available"},
      {kIdle, {"media-empty-error"}, true, kPrinterPaperOut | kPrinterError, "Out of paper"},
      {kIdle, {"media-needed"}, true, kPrinterPaperOut, "Out of paper"},
      {kIdle, {"media-jam-error"}, true, kPrinterPaperJam | kPrinterError, "Paper jam"},
      {kIdle, {"input-tray-missing-warning"}, true, kPrinterPaperProblem, "Paper problem"},
      {kIdle, {"output-area-full-warning"}, true, kPrinterOutputBinFull, "Output bin full"},
      // CUPS's own backends report an unreachable device this way.
      {kIdle, {"offline-report"}, true, kPrinterOffline, "Off line"},
      {kIdle, {"timed-out"}, true, kPrinterOffline, "Off line"},
      {kIdle, {"spool-area-full"}, true, kPrinterOutOfMemory, "Out of memory"},
      {kIdle, {"cover-open-warning"}, true, kPrinterDoorOpen, "Door open"},
      {kIdle, {"door-open"}, true, kPrinterDoorOpen, "Door open"},
      {kIdle, {"other-error"}, true, kPrinterError, "Error state"},
      {kIdle, {"input-manual-input-request"}, true, kPrinterManualFeed, "Manual feed required"},
      {kIdle, {"toner-empty-error"}, true, kPrinterNoToner | kPrinterError, "Error state"},
      {kIdle, {"marker-supply-empty-warning"}, true, kPrinterNoToner, "Out of toner"},
      {kIdle, {"marker-waste-full"}, true, kPrinterUserIntervention, "User intervention required"},
      // Warnings and reports of conditions that need nobody change nothing.
      {kIdle, {"toner-low-report", "media-low-warning", "cups-waiting-for-job-completed"}, true, 0, ""},
      // A suffix alone is no keyword.
      {kIdle, {"-error"}, true, 0, ""},
      {kStopped, {"paused", "media-jam-error", "offline-report"}, false,
       kPrinterPaused | kPrinterPaperJam | kPrinterError | kPrinterOffline | kPrinterNotAvailable, "Paper jam"},
  };
  for (auto& c : cases) {
    // Names the failing row, since all cases run in one loop.
    SCOPED_TRACE(::testing::PrintToString(c.reasons) + " state " + std::to_string(c.state));
    uint32_t status = printerStatusFromCups(c.state, c.reasons, c.accepting);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(printerStatusText(status), c.text);
  }
}

// The tables below spell out the bits as numbers instead of using the constants from plat, so a
// changed constant fails the test just as a changed order does.
struct BitText {
  uint32_t bit;
  const char* text;
};

// The order in which the first set bit is reported.
const std::vector<BitText> kPrinterOrder = {
    {0x10, "Out of paper"},       {0x8, "Paper jam"},        {0x40, "Paper problem"},
    {0x800, "Output bin full"},   {0x80, "Off line"},        {0x200000, "Out of memory"},
    {0x400000, "Door open"},      {0x2, "Error state"},      {0x20, "Manual feed required"},
    {0x40000, "Out of toner"},    {0x1000, "Not available"}, {0x80000, "Page punt"},
    {0x100000, "User intervention required"},                {0x1, "Printer que paused"},
};

// Job bits are numbered apart from printer bits: 0x80 is "Printed" here but "Off line" for a
// printer.
const std::vector<BitText> kJobOrder = {
    {0x80, "Printed"},    {0x100, "Deleted"},
    {0x40, "Out of paper"}, {0x20, "Off line"},
    {0x2, "Error state"}, {0x400, "User intervention required"},
    {0x200, "Blocked device que"}, {0x1, "Job paused"},
};

// Tests each listed bit together with the unlisted ones, which must not affect the text, and then
// each pair of listed bits. The 14 printer rows give 91 pairs and the 8 job rows 28, which fixes
// the whole order and not just that of neighbours.
void expectFirstSetBitWins(const std::vector<BitText>& order, std::string (*text)(uint32_t), uint32_t unlisted,
                           const std::string& none) {
  EXPECT_EQ(text(0), none);
  EXPECT_EQ(text(unlisted), none);
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(text(order[i].bit | unlisted), order[i].text);
    // Starting at i + 1 takes each pair once, always with the earlier row as the expected winner.
    for (size_t j = i + 1; j < order.size(); ++j)
      EXPECT_EQ(text(order[i].bit | order[j].bit), order[i].text) << order[i].text << " before " << order[j].text;
  }
}

TEST(PrinterStatus, TextIsThatOfTheFirstSetBitInOrder) {
  // Printing (0x400) and the bits nobody reports have no text.
  expectFirstSetBitWins(kPrinterOrder, printerStatusText, 0x400 | 0x4 | 0x80000000u, "");
}

TEST(JobStatus, TextIsThatOfTheFirstSetBitInOrder) {
  // Spooling (0x8), printing (0x10) and the rest say "Waiting".
  expectFirstSetBitWins(kJobOrder, jobStatusText, 0x8 | 0x10 | 0x1000, "Waiting");
}

// printerStatus is an input, the bits of the printer the job belongs to; status is the expected
// result for the job.
struct JobCase {
  int state;
  std::vector<std::string> reasons;
  uint32_t printerStatus;
  uint32_t status;
  std::string text;
};

// Printer bits carry over only for processing and stopped jobs, and not always one to one: a jam
// or an open door becomes user intervention, and out of memory becomes an error. For a stopped job
// with the door open and the printer paused, the result is blocked plus user intervention. The
// paused bit is not passed on, and the intervention text wins because its row comes before the
// blocked one.
TEST(JobStatus, CupsJobStateBecomesStatusBits) {
  const JobCase cases[] = {
      {kJobPending, {"none"}, 0, 0, "Waiting"},
      {kJobHeld, {"job-hold-until-specified"}, 0, kJobPaused, "Job paused"},
      // A job whose document is still arriving is spooling, not paused.
      {kJobHeld, {"job-incoming"}, 0, kJobSpooling, "Waiting"},
      {kJobHeld, {"cups-held-for-authentication"}, 0, kJobPaused | kJobUserIntervention,
       "User intervention required"},
      {kJobProcessing, {"job-printing"}, 0, kJobPrinting, "Waiting"},
      {kJobStopped, {"printer-stopped"}, 0, kJobBlockedDevQueue, "Blocked device que"},
      // The device's trouble belongs to the job on it ...
      {kJobProcessing, {"job-printing"}, kPrinterPaperOut | kPrinterError, kJobPrinting | kJobPaperOut | kJobError,
       "Out of paper"},
      {kJobProcessing, {"job-printing"}, kPrinterOffline, kJobPrinting | kJobOffline, "Off line"},
      {kJobProcessing, {"job-printing"}, kPrinterPaperJam, kJobPrinting | kJobUserIntervention,
       "User intervention required"},
      {kJobStopped, {"none"}, kPrinterDoorOpen | kPrinterPaused, kJobBlockedDevQueue | kJobUserIntervention,
       "User intervention required"},
      {kJobProcessing, {"none"}, kPrinterOutOfMemory, kJobPrinting | kJobError, "Error state"},
      // ... and not to the jobs waiting behind it.
      {kJobPending, {"none"}, kPrinterPaperOut | kPrinterOffline | kPrinterPaused, 0, "Waiting"},
      {kJobHeld, {"job-hold-until-specified"}, kPrinterPaperJam, kJobPaused, "Job paused"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.reasons) + " state " + std::to_string(c.state));
    uint32_t status = jobStatusFromCups(c.state, c.reasons, c.printerStatus);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(jobStatusText(status), c.text);
  }
}

}  // namespace
