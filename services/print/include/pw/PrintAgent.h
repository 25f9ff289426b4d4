// The print agent: a client builds print data in a buffer of its connection, sends it to a printer
// of the server as one RAW document (the client speaks the printer's own language), and watches
// and controls the job the print server made of it.
//
//   clear       c    empties the buffer                                        "000"
//   append      a    adds the text to the buffer                               "000"
//   setname     sn   the printer (a print server queue name)                   "000"
//   setfile     sf   an output file in the agent's spool folder; empty: none   "000"
//   print       p    prints the buffer; the text names the document            "000 " + job number
//   jobstatus   js   position/count|printer status|job status of a job         "000 1/2||Waiting"
//   canceljob   cj   cancels a job                                             "000"
//   pausejob    pj   holds a job                                               "000"
//   resumejob   rj   releases a held job                                       "000"
//   restartjob  sj   prints a job again from its start                         "000"
// The job commands act only on jobs that this agent printed.
//
// Control characters reach the buffer as "[n]" codes (n from 0 to 255) and become bytes when the
// buffer is printed, so codes split over several appends still count. The buffer is kept after a
// print. It holds at most [Buffers] MaxPrintBuffer bytes as appended (default 64 MiB): an append
// past that answers kReplyAppendFailed and leaves the buffer as it was. Output files are plain
// names; they land in the spool folder of the agent's settings ([General] SpoolDir) and nowhere
// else. A document that cannot be sent whole is cancelled, never printed in part. The replies are
// listed in pw/PrintReplies.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <unordered_set>

#include "plat/spool.h"
#include "pw/AgentThrd.h"
#include "pw/KvProgramIni.h"

namespace pw {

// One client connection: its printer, its output file and its print buffer. Each read or change
// of one of them is one indivisible step, so a print running beside an append prints the buffer
// as it was before the append or after it.
class TPrinterLineSocket : public TAgentLineSocket {
 public:
  void Clear();
  // Appends Text unless the buffer would then hold more than Limit bytes; false (and the buffer
  // unchanged) when it would. The buffer never takes much more memory than Limit.
  bool Append(const std::string& Text, std::size_t Limit = kNoLimit);
  std::string Buffer() const;
  // The bytes the buffer takes in memory.
  std::size_t Capacity() const;
  std::string PrinterName() const;
  void SetPrinterName(const std::string& Name);
  std::string OutputFile() const;
  void SetOutputFile(const std::string& Name);

  static constexpr std::size_t kNoLimit = static_cast<std::size_t>(-1);

 private:
  mutable std::mutex FLock;
  std::string FPrinterName;
  std::string FOutputFile;
  std::string FBuffer;
};

// The job numbers this agent has printed, for as long as it runs: job control acts on these only.
// The oldest numbers are forgotten beyond the limit. Any thread.
class TSubmittedJobs {
 public:
  static constexpr std::size_t kDefaultLimit = 100000;
  explicit TSubmittedJobs(std::size_t Limit = kDefaultLimit) : FLimit(Limit) {}
  void Add(int Job);
  bool Contains(int Job) const;

 private:
  const std::size_t FLimit;
  mutable std::mutex FLock;
  std::unordered_set<int> FJobs;
  std::deque<int> FOrder;
};

// Why Name cannot be an output file (empty when it can): it must be one plain file name, with no
// folder, drive or parent step and no control character.
std::string OutputFileNameProblem(const std::string& Name);

// The text of a spooler failure as a reply ends with it: one line, without trailing blanks and
// periods ("Unknown error" when there is none).
std::string SpoolErrorText(const plat::SpoolError& Error);

// The jobstatus reply: "000 " + position + "/" + job count + "|" + printer status text + "|" + job
// status text; Queued false for a job that is not in the queue ("0" and "Not in que").
std::string JobStatusReply(bool Queued, uint32_t Position, uint32_t JobCount, uint32_t PrinterStatus,
                           uint32_t JobStatus);

class TPrinterWorkerThread : public TWorkerThread {
 public:
  using TWorkerThread::TWorkerThread;

 protected:
  void ExecuteCommand() override;

 private:
  std::string Print(TPrinterLineSocket& Connection);
  std::string JobStatus(TPrinterLineSocket& Connection);
  std::string ControlJob(TPrinterLineSocket& Connection, plat::JobControl Command);
  // The job number of the request (its first argument), false when it is not a number.
  bool JobNumber(int& Job) const;
};

inline constexpr std::size_t kMaxPrintBufferDefault = std::size_t(64) << 20;

// The most a connection's print buffer holds: [Buffers] MaxPrintBuffer, or the default when it is
// missing or not above 0.
std::size_t MaxPrintBufferOf(const TPelliwenIniFile& IniFile);

class TPrinterSocketThread : public TSocketThread {
 public:
  using TSocketThread::TSocketThread;

  TSubmittedJobs& SubmittedJobs() { return FSubmittedJobs; }
  // The agent's settings as the print agent's settings class.
  TPelliwenPrinterIniFile& PrinterIniFile() const;
  std::size_t MaxPrintBuffer() const { return FMaxPrintBuffer; }

 protected:
  void Initialize() override;

 private:
  TSubmittedJobs FSubmittedJobs;
  std::size_t FMaxPrintBuffer = kMaxPrintBufferDefault;
};

}  // namespace pw
