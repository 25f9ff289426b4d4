// Texts of the printer and job status bits, in the order the print agent reports the first one set.
#include "plat/spool.h"

namespace plat {

namespace {

struct BitText {
  uint32_t bit;
  const char* text;
};

// Row order is the priority, whatever the numeric value of the bits. A status with both
// kPrinterPaperOut and kPrinterError reads "Out of paper" because that row comes first, so moving
// a row changes what is reported.
constexpr BitText kPrinterTexts[] = {
    {kPrinterPaperOut, "Out of paper"},
    {kPrinterPaperJam, "Paper jam"},
    {kPrinterPaperProblem, "Paper problem"},
    {kPrinterOutputBinFull, "Output bin full"},
    {kPrinterOffline, "Off line"},
    {kPrinterOutOfMemory, "Out of memory"},
    {kPrinterDoorOpen, "Door open"},
    {kPrinterError, "Error state"},
    {kPrinterManualFeed, "Manual feed required"},
    {kPrinterNoToner, "Out of toner"},
    {kPrinterNotAvailable, "Not available"},
    {kPrinterPagePunt, "Page punt"},
    {kPrinterUserIntervention, "User intervention required"},
    {kPrinterPaused, "Printer que paused"},
};

// kJobPrinting and kJobSpooling have no row, so a job with just one of these bits falls through to
// "Waiting".
constexpr BitText kJobTexts[] = {
    {kJobPrinted, "Printed"},
    {kJobDeleted, "Deleted"},
    {kJobPaperOut, "Out of paper"},
    {kJobOffline, "Off line"},
    {kJobError, "Error state"},
    {kJobUserIntervention, "User intervention required"},
    {kJobBlockedDevQueue, "Blocked device que"},
    {kJobPaused, "Job paused"},
};

// The array reference lets N be deduced, so both tables share this scan whatever their length. A
// status of 0, or one with only unlisted bits, gives none.
template <size_t N>
const char* firstSet(const BitText (&table)[N], uint32_t status, const char* none) {
  for (auto& entry : table)
    if (status & entry.bit) return entry.text;
  return none;
}

}  // namespace

std::string printerStatusText(uint32_t status) { return firstSet(kPrinterTexts, status, ""); }

std::string jobStatusText(uint32_t status) { return firstSet(kJobTexts, status, "Waiting"); }

}  // namespace plat
