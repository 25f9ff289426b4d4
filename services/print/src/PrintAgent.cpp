/*
 * Carries out the print agent's commands. A connection keeps printer name, output file and buffer
 * between requests, each read or changed under its lock; ExecuteCommand picks the command by its
 * word and leaves the answer in FReply. Print sends the buffer as one document and records the job
 * number with the socket thread, and ControlJob touches a queued job only if its number is
 * recorded there. The printer is opened anew for each request that needs it, so a wrong printer
 * name shows up then and not at setname. Initialize has to run first, as it supplies the settings,
 * the buffer limit and the two classes.
 */
#include "pw/PrintAgent.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

#include "pw/KvErrors.h"
#include "pw/LineProtocol.h"
#include "pw/PrintReplies.h"
#include "pw/Strings.h"

namespace pw {

using namespace printagent;

namespace {

// Both spellings must be in lower case, because ExecuteCommand lowers the word before it is
// compared.
struct TJobCommand {
  const char* Word;
  const char* Short;
  plat::JobControl Command;
};
constexpr TJobCommand kJobCommands[] = {
    {"canceljob", "cj", plat::JobControl::Cancel},
    {"pausejob", "pj", plat::JobControl::Pause},
    {"resumejob", "rj", plat::JobControl::Resume},
    {"restartjob", "sj", plat::JobControl::Restart},
};

// The job control of a command word, or null.
const plat::JobControl* JobControlOf(const std::string& Word) {
  // The loop variable has to be a reference: the address returned then points into the constant
  // table and stays valid, where that of a copy would not.
  for (const TJobCommand& c : kJobCommands)
    if (Word == c.Word || Word == c.Short) return &c.Command;
  // Null sends ExecuteCommand on to the unknown command reply.
  return nullptr;
}

}  // namespace

// ---- the connection -------------------------------------------------------------------------------

void TPrinterLineSocket::Clear() {
  std::lock_guard lock(FLock);
  // Printer name and output file stay, so the next document needs no new setname or setfile.
  FBuffer.clear();
}

bool TPrinterLineSocket::Append(const std::string& Text, std::size_t Limit) {
  std::lock_guard lock(FLock);
  // Written as a subtraction because the sum of the two sizes could wrap around; the first test
  // keeps the subtraction itself from wrapping. With a limit of 10 and 5 bytes held, 5 more fit
  // and 6 are refused.
  if (FBuffer.size() > Limit || Text.size() > Limit - FBuffer.size()) return false;
  // Grown as a string grows, but never past the limit (a string's own reserve may round a
  // request up to twice what it had).
  std::size_t size = FBuffer.size() + Text.size();
  if (size > FBuffer.capacity()) {
    std::string grown;
    // Doubling keeps the number of copies low, and the limit caps it: with a capacity of 600, a
    // limit of 1000 and 607 bytes needed, 1200 is cut to 1000. The result is never below the size
    // needed, since that was checked against the limit above.
    grown.reserve(std::min(std::max(size, 2 * FBuffer.capacity()), Limit));
    grown.append(FBuffer);
    // Swapped in only when the copy is complete, so a failed allocation leaves the old buffer as
    // it was.
    FBuffer.swap(grown);
  }
  FBuffer += Text;
  return true;
}

std::string TPrinterLineSocket::Buffer() const {
  std::lock_guard lock(FLock);
  // The copy is made while the lock is held; a reference would let the caller read while another
  // thread appends.
  return FBuffer;
}

std::size_t TPrinterLineSocket::Capacity() const {
  std::lock_guard lock(FLock);
  return FBuffer.capacity();
}

std::string TPrinterLineSocket::PrinterName() const {
  std::lock_guard lock(FLock);
  return FPrinterName;
}

void TPrinterLineSocket::SetPrinterName(const std::string& Name) {
  std::lock_guard lock(FLock);
  FPrinterName = Name;
}

std::string TPrinterLineSocket::OutputFile() const {
  std::lock_guard lock(FLock);
  return FOutputFile;
}

void TPrinterLineSocket::SetOutputFile(const std::string& Name) {
  std::lock_guard lock(FLock);
  // Stored unchecked: setfile must have passed the name through OutputFileNameProblem before.
  FOutputFile = Name;
}

// ---- the agent's own jobs -------------------------------------------------------------------------

void TSubmittedJobs::Add(int Job) {
  std::lock_guard lock(FLock);
  // A number already known keeps its old place. This keeps set and queue in step, each number
  // standing once in both.
  if (!FJobs.insert(Job).second) return;
  FOrder.push_back(Job);
  // With a limit of 3 and jobs 1, 2, 3 recorded, adding 4 forgets 1. The set is cleared first,
  // while the front of the queue still holds the number.
  while (FOrder.size() > FLimit) {
    FJobs.erase(FOrder.front());
    FOrder.pop_front();
  }
}

bool TSubmittedJobs::Contains(int Job) const {
  std::lock_guard lock(FLock);
  return FJobs.count(Job) != 0;
}

// ---- texts ----------------------------------------------------------------------------------------

std::string OutputFileNameProblem(const std::string& Name) {
  bool plain = !Name.empty() && Name != "." && Name != "..";
  // The unsigned type matters: a byte such as 0xE9 counts as 233 and passes, where a signed char
  // would be negative and be refused as a control character. Backslash and colon are refused on
  // every platform.
  for (unsigned char c : Name)
    if (c == '/' || c == '\\' || c == ':' || c < 32 || c == 127) plain = false;
  if (plain) return "";
  return "Only a plain file name is allowed; output files go to the spool folder";
}

std::string SpoolErrorText(const plat::SpoolError& Error) {
  // The pair goes first so that it gives one blank; a CR or LF standing alone is replaced below.
  // "first\r\nsecond\nthird\r" ends as "first second third".
  std::string text = ReplacesStr("\r\n", Error.text, " ");
  for (char& c : text)
    if (c == '\r' || c == '\n') c = ' ';
  while (!text.empty() && (text.back() == ' ' || text.back() == '.')) text.pop_back();
  // A text of nothing but blanks and periods, such as "...", is used up by the trimming and counts
  // as none.
  return text.empty() ? "Unknown error" : text;
}

namespace {

std::string OpenPrinterFailed(const plat::SpoolError& Error) {
  return kReplyOpenPrinterFailed + SpoolErrorText(Error);
}

}  // namespace

std::string JobStatusReply(bool Queued, uint32_t Position, uint32_t JobCount, uint32_t PrinterStatus,
                           uint32_t JobStatus) {
  // For a job not in the queue the given position and job status are ignored, but the printer's
  // status and job count are still reported, as in "000 0/4|Out of toner|Not in que".
  return kReplyOkWith + std::to_string(Queued ? Position : 0) + "/" + std::to_string(JobCount) + "|" +
         plat::printerStatusText(PrinterStatus) + "|" + (Queued ? plat::jobStatusText(JobStatus) : kNotInQue);
}

// ---- the interpreter ------------------------------------------------------------------------------

void TPrinterWorkerThread::ExecuteCommand() {
  std::string word = LowerCaseWord(Word(2));
  TPrinterLineSocket& connection = ConnectionAs<TPrinterLineSocket>();
  // A failure inside a command answers with the command's own reply and the failure's message.
  auto run = [this](const char* FailureReplyText, auto Command) {
    try {
      // Error replies that Print, JobStatus and ControlJob return, such as 205, are set here
      // unchanged. Only an exception gets the command's own failure text in front.
      FReply = Command();
    } catch (...) {
      FReply = std::string(FailureReplyText) + " > " + CurrentExceptionMessage();
    }
  };
  if (word == "clear" || word == "c") {
    connection.Clear();
    FReply = kReplyOk;
  } else if (word == "append" || word == "a") {
    run(kReplyAppendFailed, [&] {
      std::size_t limit = dynamic_cast<TPrinterSocketThread&>(SocketThread()).MaxPrintBuffer();
      // The limit counts the text as sent, without its enclosing quotes, so the code "[13]" takes
      // four bytes and not one.
      if (!connection.Append(StripQuotes(Arguments()), limit))
        throw Exception("The print buffer holds at most " + std::to_string(limit) + " bytes");
      return std::string(kReplyOk);
    });
  } else if (word == "setname" || word == "sn") {
    run(kReplySetNameFailed, [&] {
      connection.SetPrinterName(StripQuotes(Arguments()));
      return std::string(kReplyOk);
    });
  } else if (word == "setfile" || word == "sf") {
    run(kReplySetFileFailed, [&] {
      std::string name = StripQuotes(Arguments());
      // A blank name switches printing to a file off. It is caught before the name check, which
      // would refuse an empty name.
      if (Trim(name).empty()) {
        name.clear();
      } else if (std::string problem = OutputFileNameProblem(name); !problem.empty()) {
        // Thrown before the name is stored, so the output file set earlier stays in force.
        throw Exception(problem);
      }
      connection.SetOutputFile(name);
      return std::string(kReplyOk);
    });
  } else if (word == "print" || word == "p") {
    run(kReplyPrintFailed, [&] { return Print(connection); });
  } else if (word == "jobstatus" || word == "js") {
    run(kReplyJobStatusFailed, [&] { return JobStatus(connection); });
  } else if (const plat::JobControl* command = JobControlOf(word)) {
    run(kReplyControlJobFailed, [&] { return ControlJob(connection, *command); });
  } else {
    FReply = kReplyUnknownCommand;
  }
}

bool TPrinterWorkerThread::JobNumber(int& Job) const {
  try {
    // Only a failed conversion becomes false; any other exception goes on to the handler in
    // ExecuteCommand.
    Job = StrToInt(Word(3));
    return true;
  } catch (const EConvertError&) {
    return false;
  }
}

std::string TPrinterWorkerThread::Print(TPrinterLineSocket& Connection) {
  auto& thread = dynamic_cast<TPrinterSocketThread&>(SocketThread());
  std::string document = StripQuotes(Arguments());
  if (Trim(document).empty()) document = ProductDisplayName + " PrintAgent";

  plat::SpoolError error;
  // The unique_ptr gives the printer up on every way out of this method, the early error returns
  // included.
  std::unique_ptr<plat::Printer> printer = plat::Printer::open(Connection.PrinterName(), error);
  if (!printer) return OpenPrinterFailed(error);
  plat::PrinterInfo info;
  if (!printer->getInfo(info, error)) return kReplyGetPrinterFailed + SpoolErrorText(error);

  std::string outputFile = Connection.OutputFile();
  std::string outputPath;
  if (!outputFile.empty()) {
    if (info.status & plat::kPrinterPaused) return kReplyPausedForFile;
    // setfile let only plain names in; the folder comes from the settings alone.
    std::filesystem::path folder = thread.PrinterIniFile().GetSpoolDir();
    std::error_code ignored;
    // The error code keeps a failure from throwing; it gets no reply of its own here.
    std::filesystem::create_directories(folder, ignored);
    outputPath = (folder / outputFile).string();
  }

  int job = printer->startDoc(document, outputPath, error);
  if (job <= 0) return kReplyStartDocFailed + SpoolErrorText(error);
  // Codes are turned into bytes over the whole buffer, so "[1" and "3]" from two appends become
  // the one byte 13. The buffer is copied at this moment: a later append is not part of this
  // document, and the buffer itself is kept.
  std::string data = UnescapeControlChars(Connection.Buffer());
  if (!printer->write(data, error)) {
    // The reply is built before the abort, which reports into a variable of its own, so the client
    // learns why the write failed.
    std::string reply = kReplyWriteFailed + SpoolErrorText(error);
    // Whatever part of the document went out is never printed.
    plat::SpoolError ignored;
    printer->abortDoc(ignored);
    return reply;
  }
  // This failure has no reply number of its own; the exception makes it "202 Error printing >
  // EndDocPrinter() failed: ..." and the job is not recorded.
  if (!printer->endDoc(error)) throw Exception("EndDocPrinter() failed: " + SpoolErrorText(error));
  // A document that went to a file leaves no job behind to control.
  if (outputFile.empty()) thread.SubmittedJobs().Add(job);
  return kReplyOkWith + std::to_string(job);
}

std::string TPrinterWorkerThread::JobStatus(TPrinterLineSocket& Connection) {
  int job = 0;
  if (!JobNumber(job)) return SyntaxErrorReply(kNeedJobNumber);
  plat::SpoolError error;
  std::unique_ptr<plat::Printer> printer = plat::Printer::open(Connection.PrinterName(), error);
  if (!printer) return OpenPrinterFailed(error);
  plat::PrinterInfo info;
  if (!printer->getInfo(info, error)) return kReplyGetPrinterFailed + SpoolErrorText(error);
  plat::JobInfo jobInfo;
  if (printer->getJob(job, jobInfo, error))
    return JobStatusReply(true, jobInfo.position, info.jobCount, info.status, jobInfo.status);
  // This code is taken to mean that the job has left the queue, which is a normal answer starting
  // with 000 and not an error.
  if (error.code == plat::kErrorInvalidParameter) return JobStatusReply(false, 0, info.jobCount, info.status, 0);
  return kReplyGetJobFailed + SpoolErrorText(error);
}

std::string TPrinterWorkerThread::ControlJob(TPrinterLineSocket& Connection, plat::JobControl Command) {
  int job = 0;
  if (!JobNumber(job)) return SyntaxErrorReply(kNeedJobNumber);
  plat::SpoolError error;
  std::unique_ptr<plat::Printer> printer = plat::Printer::open(Connection.PrinterName(), error);
  if (!printer) return OpenPrinterFailed(error);
  // Reads error when it is called, so it serves the failed getJob and the failed setJob alike.
  auto failure = [&] {
    if (error.code == plat::kErrorInvalidParameter) return std::string(kReplyJobNotInQue);
    return kReplySetJobFailed + SpoolErrorText(error);
  };
  // A job that has left the queue is gone whoever printed it; a queued one must be ours.
  plat::JobInfo info;
  if (!printer->getJob(job, info, error)) return failure();
  if (!dynamic_cast<TPrinterSocketThread&>(SocketThread()).SubmittedJobs().Contains(job))
    return std::string(kReplySetJobFailed) + kNotOurJob;
  // The job can leave the queue after the lookup above; the failure is then read from the new
  // error.
  if (!printer->setJob(job, Command, error)) return failure();
  return kReplyOk;
}

// ---- the socket thread ----------------------------------------------------------------------------

TPelliwenPrinterIniFile& TPrinterSocketThread::PrinterIniFile() const {
  // Works only after Initialize, which hands over settings of this class; for any other class the
  // cast throws.
  return dynamic_cast<TPelliwenPrinterIniFile&>(IniFile());
}

std::size_t MaxPrintBufferOf(const TPelliwenIniFile& IniFile) {
  // The fallback of 0 sends a missing entry the same way as 0 or a negative number: to the
  // default.
  int value = IniFile.ReadInteger(kBuffersSection, "MaxPrintBuffer", 0);
  return value > 0 ? static_cast<std::size_t>(value) : kMaxPrintBufferDefault;
}

void TPrinterSocketThread::Initialize() {
  auto iniFile = std::make_unique<TPelliwenPrinterIniFile>();
  // Has to come before the settings are moved into InitializeAgent, because iniFile is null
  // afterwards.
  FMaxPrintBuffer = MaxPrintBufferOf(*iniFile);
  InitializeAgent(std::move(iniFile), LineSocketClassOf<TPrinterLineSocket>(), WorkerThreadClassOf<TPrinterWorkerThread>());
}

}  // namespace pw
