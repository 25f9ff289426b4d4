// Printers, RAW print jobs, job and printer status and job control over CUPS.
//
// The shape follows the print spooler calls the suite grew up with: open a printer by name, read its
// status word and job count, start a document (its job number is CUPS's job id), write the bytes, end
// it; read one job's status word and queue position; pause, resume, cancel or restart a job. Status
// words and error codes carry the Windows values, so callers keep the numbers they know; error texts
// are CUPS's own.
//
// The print server is libcups's default: CUPS_SERVER, the client configuration, or cupsSetServer on
// the calling thread. A Printer belongs to one thread at a time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// ---------------------------------------------------------------- errors

// Error codes of the spooler calls (Windows values).
inline constexpr uint32_t kErrorPathNotFound = 3;
inline constexpr uint32_t kErrorAccessDenied = 5;
inline constexpr uint32_t kErrorInvalidHandle = 6;  // call out of sequence (no document started ...)
inline constexpr uint32_t kErrorGenFailure = 31;
inline constexpr uint32_t kErrorInvalidParameter = 87;  // the job is not in the printer's queue
inline constexpr uint32_t kErrorDiskFull = 112;
inline constexpr uint32_t kErrorServerUnavailable = 1722;  // the print server cannot be reached
inline constexpr uint32_t kErrorInvalidPrinterName = 1801;  // no such printer

struct SpoolError {
  uint32_t code = 0;  // 0: no error
  std::string text;   // one line: CUPS's status message, or the system's text of a file error
  explicit operator bool() const { return code != 0; }
};

// ---------------------------------------------------------------- status words

// Printer status bits.
inline constexpr uint32_t kPrinterPaused = 0x1;
inline constexpr uint32_t kPrinterError = 0x2;
inline constexpr uint32_t kPrinterPaperJam = 0x8;
inline constexpr uint32_t kPrinterPaperOut = 0x10;
inline constexpr uint32_t kPrinterManualFeed = 0x20;
inline constexpr uint32_t kPrinterPaperProblem = 0x40;
inline constexpr uint32_t kPrinterOffline = 0x80;
inline constexpr uint32_t kPrinterPrinting = 0x400;
inline constexpr uint32_t kPrinterOutputBinFull = 0x800;
inline constexpr uint32_t kPrinterNotAvailable = 0x1000;
inline constexpr uint32_t kPrinterNoToner = 0x40000;
inline constexpr uint32_t kPrinterPagePunt = 0x80000;  // CUPS reports nothing that maps here
inline constexpr uint32_t kPrinterUserIntervention = 0x100000;
inline constexpr uint32_t kPrinterOutOfMemory = 0x200000;
inline constexpr uint32_t kPrinterDoorOpen = 0x400000;

// Job status bits.
inline constexpr uint32_t kJobPaused = 0x1;
inline constexpr uint32_t kJobError = 0x2;
inline constexpr uint32_t kJobSpooling = 0x8;
inline constexpr uint32_t kJobPrinting = 0x10;
inline constexpr uint32_t kJobOffline = 0x20;
inline constexpr uint32_t kJobPaperOut = 0x40;
inline constexpr uint32_t kJobPrinted = 0x80;
inline constexpr uint32_t kJobDeleted = 0x100;
inline constexpr uint32_t kJobBlockedDevQueue = 0x200;
inline constexpr uint32_t kJobUserIntervention = 0x400;

// The printer status word of a CUPS queue: printer-state (3 idle, 4 processing, 5 stopped),
// printer-state-reasons (keywords with or without their -error, -warning or -report suffix) and
// printer-is-accepting-jobs.
uint32_t printerStatusFromCups(int printerState, const std::vector<std::string>& reasons, bool accepting);

// The job status word of an unfinished CUPS job: job-state (3 pending, 4 held, 5 processing,
// 6 stopped), job-state-reasons, and the status word of its printer, whose device conditions
// (out of paper, off line, ...) belong to the job that is on the device.
uint32_t jobStatusFromCups(int jobState, const std::vector<std::string>& reasons, uint32_t printerStatus);

// The text of the first set bit of a status word, in the order the print agent reports them:
// empty for a printer with none of them, "Waiting" for a job with none of them.
std::string printerStatusText(uint32_t status);
std::string jobStatusText(uint32_t status);

// ---------------------------------------------------------------- printers and jobs

struct PrinterInfo {
  std::string name;          // the queue's own name (CUPS names ignore case)
  uint32_t status = 0;       // printer status bits
  uint32_t jobCount = 0;     // unfinished jobs in the queue
  std::string stateMessage;  // printer-state-message
};

struct JobInfo {
  int id = 0;
  std::string printerName;
  std::string document;  // job-name (empty when CUPS keeps it private from this user)
  std::string userName;  // job-originating-user-name (likewise)
  uint32_t status = 0;   // job status bits
  uint32_t position = 0; // 1-based place among the printer's unfinished jobs
};

// Job control commands (the spooler's values).
enum class JobControl { Pause = 1, Resume = 2, Cancel = 3, Restart = 4 };
// Printer control commands (the spooler's values).
enum class PrinterControl { Pause = 1, Resume = 2 };

class Printer {
 public:
  // Connects to the print server and looks the queue up; nullptr and error set when that fails
  // (kErrorInvalidPrinterName with CUPS's text for a queue it does not know).
  static std::unique_ptr<Printer> open(const std::string& name, SpoolError& error);

  // A document that was started and not ended is cancelled, never printed in part.
  ~Printer();
  Printer(const Printer&) = delete;
  Printer& operator=(const Printer&) = delete;

  // The queue's name as CUPS spells it.
  const std::string& name() const { return name_; }

  bool getInfo(PrinterInfo& info, SpoolError& error);
  bool control(PrinterControl command, SpoolError& error);

  // Starts a RAW document and returns its job number, 0 on failure. The document name becomes the
  // job's title. With an output file the bytes go to that file instead of the device: the job
  // number still comes from the queue, the file is replaced as a whole when the document ends, and
  // the job leaves the queue then.
  int startDoc(const std::string& document, const std::string& outputFile, SpoolError& error);
  // Sends bytes of the started document; all of them or a failure.
  bool write(std::string_view data, SpoolError& error);
  // Ends the document: the job is complete and can print. A document without a byte leaves CUPS
  // nothing to print and its job ends at once.
  bool endDoc(SpoolError& error);
  // Abandons the started document and cancels its job.
  bool abortDoc(SpoolError& error);

  // One unfinished job of this printer. A job that CUPS keeps only in its history (completed,
  // cancelled, aborted), an unknown job and a job of another printer fail with
  // kErrorInvalidParameter.
  bool getJob(int job, JobInfo& info, SpoolError& error);
  // Pause holds the job, Resume releases a held job, Cancel cancels it and Restart prints it again
  // from the beginning (a job that has not started printing is left as it is). Jobs as for getJob.
  bool setJob(int job, JobControl command, SpoolError& error);

 private:
  struct Impl;
  Printer(std::unique_ptr<Impl> impl, std::string name);
  std::unique_ptr<Impl> impl_;
  std::string name_;
};

}  // namespace plat
