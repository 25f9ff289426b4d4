// CUPS printer and job states as the spooler's status words.
#include <cups/ipp.h>

#include <string_view>

#include "plat/spool.h"

namespace plat {

namespace {

// IPP reason keywords may carry a severity suffix; the condition is the same whatever it says (CUPS
// itself reports an off-line device as "offline-report").
std::string_view stripSeverity(std::string_view reason, bool* isError = nullptr) {
  // The first suffix that fits is cut off: "toner-empty-error" gives "toner-empty" with isError
  // true, "media-empty-warning" gives "media-empty" with isError false.
  for (std::string_view suffix : {"-error", "-warning", "-report"}) {
    // The keyword must be longer than the suffix, so the result is never empty.
    if (reason.size() > suffix.size() && reason.substr(reason.size() - suffix.size()) == suffix) {
      if (isError) *isError = suffix == "-error";
      // The result is a view into the caller's string and must not outlive it.
      return reason.substr(0, reason.size() - suffix.size());
    }
  }
  if (isError) *isError = false;
  return reason;
}

// Pairs a reason keyword with the printer status bit it sets.
struct ReasonBit {
  std::string_view keyword;
  uint32_t bit;
};

// Several keywords may share a bit, since the status word is coarser than the IPP reasons.
// Keywords are compared after stripSeverity, and those not listed, such as "none", set no bit from
// this table.
constexpr ReasonBit kPrinterReasons[] = {
    {"paused", kPrinterPaused},
    {"media-empty", kPrinterPaperOut},
    {"media-needed", kPrinterPaperOut},
    {"media-path-input-empty", kPrinterPaperOut},
    {"media-jam", kPrinterPaperJam},
    {"media-path-jam", kPrinterPaperJam},
    {"media-path-input-jam", kPrinterPaperJam},
    {"media-path-output-jam", kPrinterPaperJam},
    {"input-media-tray-jam", kPrinterPaperJam},
    {"output-media-tray-jam", kPrinterPaperJam},
    {"input-tray-missing", kPrinterPaperProblem},
    {"input-media-tray-feed-error", kPrinterPaperProblem},
    {"media-path-input-feed-error", kPrinterPaperProblem},
    {"media-path-failure", kPrinterPaperProblem},
    {"input-cannot-feed-size-selected", kPrinterPaperProblem},
    {"output-area-full", kPrinterOutputBinFull},
    {"media-path-output-full", kPrinterOutputBinFull},
    {"offline", kPrinterOffline},
    {"shutdown", kPrinterOffline},
    {"timed-out", kPrinterOffline},
    {"interpreter-resource-unavailable", kPrinterOutOfMemory},
    {"spool-area-full", kPrinterOutOfMemory},
    {"door-open", kPrinterDoorOpen},
    {"cover-open", kPrinterDoorOpen},
    {"interlock-open", kPrinterDoorOpen},
    {"input-manual-input-request", kPrinterManualFeed},
    {"media-path-input-request", kPrinterManualFeed},
    {"toner-empty", kPrinterNoToner},
    {"marker-supply-empty", kPrinterNoToner},
    {"marker-ink-empty", kPrinterNoToner},
    {"marker-waste-full", kPrinterUserIntervention},
    {"opc-life-over", kPrinterUserIntervention},
    {"developer-empty", kPrinterUserIntervention},
};

// Compares without the severity suffix, so callers pass the bare keyword.
bool has(const std::vector<std::string>& reasons, std::string_view keyword) {
  for (auto& r : reasons)
    if (stripSeverity(r) == keyword) return true;
  return false;
}

}  // namespace

// Bits add up from state, acceptance and reasons. A stopped queue that accepts jobs and reports
// "media-empty-error" gives 0x1 | 0x2 | 0x10 = 0x13: paused, error, out of paper.
uint32_t printerStatusFromCups(int printerState, const std::vector<std::string>& reasons, bool accepting) {
  uint32_t status = 0;
  // A stopped queue holds its jobs, which is what a paused queue does.
  if (printerState == IPP_PSTATE_STOPPED) status |= kPrinterPaused;
  if (printerState == IPP_PSTATE_PROCESSING) status |= kPrinterPrinting;
  if (!accepting) status |= kPrinterNotAvailable;
  for (auto& reason : reasons) {
    bool isError = false;
    std::string_view keyword = stripSeverity(reason, &isError);
    // Set before the table is searched, so an error with an unlisted keyword still shows as an
    // error.
    if (isError) status |= kPrinterError;
    for (auto& rb : kPrinterReasons)
      if (rb.keyword == keyword) status |= rb.bit;
  }
  return status;
}

// A pending job without reasons gets 0. A processing job on a printer with status 0x410, printing
// and out of paper, gets 0x10 | 0x40 = 0x50.
uint32_t jobStatusFromCups(int jobState, const std::vector<std::string>& reasons, uint32_t printerStatus) {
  uint32_t status = 0;
  // Tested before the held state, because CUPS may hold a job while its data comes in. The state
  // test further down is separate, so a job that is processed while still arriving gets 0x8 | 0x10
  // = 0x18.
  if (has(reasons, "job-incoming")) {
    // Held only while its document is still arriving: that is spooling, not a pause.
    status |= kJobSpooling;
  } else if (jobState == IPP_JSTATE_HELD) {
    status |= kJobPaused;
    // These holds wait for a person to act, so the job shows 0x401, paused and needing
    // intervention, instead of a plain pause.
    if (has(reasons, "cups-held-for-authentication") || has(reasons, "job-password-wait") ||
        has(reasons, "account-info-needed") || has(reasons, "job-held-for-review"))
      status |= kJobUserIntervention;
  }
  // Pending and held jobs are not on the device, so the printer's status is ignored for them.
  if (jobState == IPP_JSTATE_PROCESSING || jobState == IPP_JSTATE_STOPPED) {
    status |= jobState == IPP_JSTATE_PROCESSING ? kJobPrinting : kJobBlockedDevQueue;
    // The device's trouble is the trouble of the job it is printing.
    if (printerStatus & kPrinterPaperOut) status |= kJobPaperOut;
    if (printerStatus & kPrinterOffline) status |= kJobOffline;
    // Job status has no bit for lack of memory, so it is folded into the error bit.
    if (printerStatus & (kPrinterError | kPrinterOutOfMemory)) status |= kJobError;
    if (printerStatus & (kPrinterPaperJam | kPrinterPaperProblem | kPrinterOutputBinFull | kPrinterDoorOpen |
                         kPrinterManualFeed | kPrinterNoToner | kPrinterUserIntervention))
      status |= kJobUserIntervention;
  }
  return status;
}

}  // namespace plat
