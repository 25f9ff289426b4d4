// Printers and jobs over libcups: every call is one or a few IPP requests to the print server.
#include <cups/cups.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "plat/spool.h"

namespace plat {

namespace {

// Limits only the time to connect; once connected, kRequestTimeoutSeconds applies to the traffic.
constexpr int kConnectTimeoutMs = 30000;
// A server that accepted the connection but stops answering must not hold a caller for ever.
constexpr double kRequestTimeoutSeconds = 60.0;
// IPP names (job-name) hold at most this many octets.
constexpr size_t kMaxNameOctets = 255;

// Line breaks inside a message become blanks (a CR LF pair one blank).
std::string oneLine(const std::string& text) {
  // The result is never longer than the input, since each byte is copied or replaced by one blank
  // and a CR LF pair shrinks by one.
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The CR is skipped and its LF becomes the blank, so "a\r\nb" gives "a b", while two LFs in a
    // row give two blanks.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    out += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
  }
  return out;
}

// Successful IPP status codes run from 0x0000 to 0x0007, and the constant is the last of them.
// Error codes lie above it, so not-found, 0x0406, counts as failed.
bool failed(ipp_status_t status) { return status > IPP_STATUS_OK_EVENTS_COMPLETE; }

// CUPS's text for the last failure of this thread.
std::string cupsText() {
  // libcups keeps the last error per thread and the next request on the thread replaces it. The
  // text must be read before any further CUPS call.
  const char* text = cupsLastErrorString();
  if (text && *text) return oneLine(text);
  return ippErrorString(cupsLastError());
}

// Returns false so that a failing bool method can set the error and leave in one statement.
bool setError(SpoolError& error, uint32_t code, const std::string& text) {
  error.code = code;
  error.text = oneLine(text);
  return false;
}

// The last CUPS failure, with notFound as the code of "no such object".
bool setCupsError(SpoolError& error, uint32_t notFound) {
  // Codes without a case of their own stay a general failure; the text still carries the details.
  uint32_t code = kErrorGenFailure;
  switch (cupsLastError()) {
    case IPP_STATUS_ERROR_NOT_FOUND:
      // The same IPP status means a missing queue for one request and a missing job for another,
      // so the caller chooses: kErrorInvalidPrinterName or kErrorInvalidParameter.
      code = notFound;
      break;
    case IPP_STATUS_ERROR_FORBIDDEN:
    case IPP_STATUS_ERROR_NOT_AUTHENTICATED:
    case IPP_STATUS_ERROR_NOT_AUTHORIZED:
    case IPP_STATUS_ERROR_CUPS_AUTHENTICATION_CANCELED:
      code = kErrorAccessDenied;
      break;
    case IPP_STATUS_ERROR_SERVICE_UNAVAILABLE:
      code = kErrorServerUnavailable;
      break;
    default:
      break;
  }
  return setError(error, code, cupsText());
}

// Takes the errno value as an argument, so a caller can also pass a code of its own choosing, such
// as EISDIR for a directory given as output file.
bool setFileError(SpoolError& error, int err) {
  uint32_t code = kErrorGenFailure;
  switch (err) {
    case ENOENT:
    case ENOTDIR:
      code = kErrorPathNotFound;
      break;
    case EACCES:
    case EPERM:
    case EROFS:
    // A directory in place of the file is reported as access denied, not as a missing path.
    case EISDIR:
      code = kErrorAccessDenied;
      break;
    case ENOSPC:
    case EDQUOT:
      code = kErrorDiskFull;
      break;
    default:
      break;
  }
  return setError(error, code, std::strerror(err));
}

http_t* connectServer(SpoolError& error) {
  // Server and encryption are read at the time of each connection and belong to the calling
  // thread, so the second connection that write opens follows the settings in force then.
  http_t* http = httpConnect2(cupsServer(), ippPort(), nullptr, AF_UNSPEC, cupsEncryption(), 1,
                              kConnectTimeoutMs, nullptr);
  if (!http) {
    setError(error, kErrorServerUnavailable, cupsText());
    return nullptr;
  }
  // With no timeout callback to ask for more time, a read or write that exceeds the limit fails
  // instead of waiting again.
  httpSetTimeout(http, kRequestTimeoutSeconds, nullptr, nullptr);
  return http;
}

struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

// Owns a request or a response; the one exception is a request handed to cupsDoRequest, which send
// releases first.
struct IppDeleter {
  void operator()(ipp_t* ipp) const { ippDelete(ipp); }
};
using Ipp = std::unique_ptr<ipp_t, IppDeleter>;

// The queue's URI; the name is percent-encoded, so no name can reach another resource.
bool printerUri(const std::string& name, std::string& uri) {
  // A name whose encoded form does not fit the buffer makes this return false, and open reports
  // that as a name that is too long.
  char buf[HTTP_MAX_URI];
  if (httpAssembleURIf(HTTP_URI_CODING_ALL, buf, sizeof buf, "ipp", nullptr, "localhost", ippPort(),
                       "/printers/%s", name.c_str()) < HTTP_URI_STATUS_OK)
    return false;
  uri = buf;
  return true;
}

// Job numbers are unique across the server, so the URI names no printer: job 42 becomes
// "/jobs/42". That is why findJob has to check which queue a job is in.
std::string jobUri(int job) {
  char buf[HTTP_MAX_URI];
  httpAssembleURIf(HTTP_URI_CODING_ALL, buf, sizeof buf, "ipp", nullptr, "localhost", ippPort(), "/jobs/%d",
                   job);
  return buf;
}

Ipp newRequest(ipp_op_t op, const char* uriName, const std::string& uri) {
  Ipp request(ippNewRequest(op));
  // IPP wants the target URI right after the charset and language that ippNewRequest puts in, so
  // it is added before everything else.
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_URI, uriName, nullptr, uri.c_str());
  // The server judges by this name, among other things, whether the user may control a job or see
  // its private attributes.
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
  return request;
}

// Must run before the request is sent; the list tells the server to return these attributes
// instead of its default set.
void requestAttributes(ipp_t* request, const std::vector<const char*>& names) {
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                static_cast<int>(names.size()), nullptr, names.data());
}

// Sends the request; the response, or nullptr when the request failed.
Ipp send(http_t* http, Ipp request) {
  // cupsDoRequest frees the request itself, hence release and not get; keeping ownership here
  // would free it twice.
  Ipp response(cupsDoRequest(http, request.release(), "/"));
  // An error response is freed on return, but its status and text stay in the thread's last error,
  // where setCupsError picks them up.
  if (failed(cupsLastError())) return nullptr;
  return response;
}

// A missing attribute gives an empty string: ippGetString returns null for a null attribute, so
// callers can pass the result of ippFindAttribute directly.
std::string text(ipp_attribute_t* attr) {
  const char* s = ippGetString(attr, 0, nullptr);
  return s ? s : "";
}

std::vector<std::string> texts(ipp_attribute_t* attr) {
  std::vector<std::string> out;
  // The count of a null attribute is 0, so a missing attribute gives an empty list.
  for (int i = 0, n = ippGetCount(attr); i < n; ++i) {
    const char* s = ippGetString(attr, i, nullptr);
    if (s) out.emplace_back(s);
  }
  return out;
}

// Returns how many bytes the UTF-8 sequence at i takes, 1 to 4, or 0 when the lead byte, the
// remaining length or a continuation byte does not fit. For C3 A9 the lead gives 2 and A9 passes
// as continuation; a lone E9 at the end of the string announces 3 bytes and gives 0.
size_t utf8Length(const std::string& s, size_t i) {
  auto b = static_cast<unsigned char>(s[i]);
  size_t n = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 0;
  return n;
}

// A job title CUPS accepts: UTF-8 kept, other bytes read as Latin-1, control characters as blanks,
// cut at a character boundary to the length of an IPP name.
std::string jobTitle(const std::string& document) {
  std::string out;
  for (size_t i = 0; i < document.size();) {
    std::string piece;
    size_t n = utf8Length(document, i);
    auto b = static_cast<unsigned char>(document[i]);
    if (n == 0) {
      // Latin-1 codes from 0x80 up need two bytes in UTF-8. E9 becomes C0 | 3 = C3 and 80 | 29 =
      // A9, the sequence for the same letter.
      piece += static_cast<char>(0xC0 | (b >> 6));
      piece += static_cast<char>(0x80 | (b & 0x3F));
      // Only the one bad byte is consumed, so decoding starts afresh at the byte after it.
      n = 1;
    } else if (b < 0x20 || b == 0x7F) {
      piece = " ";
    } else {
      piece = document.substr(i, n);
    }
    // The length is checked for whole pieces, so a character is never split: with 254 bytes in
    // out, a two-byte character would make 256 and the title ends at 254.
    if (out.size() + piece.size() > kMaxNameOctets) break;
    out += piece;
    i += n;
  }
  return out;
}

// Shared by all printers in the process, so two threads printing to the same file at once still
// try different temporary names.
std::atomic<unsigned> tempCounter{0};

}  // namespace

// State behind one Printer. A nonzero job means that a document is in progress; the fields after
// it belong to that document, and endDocument resets them except for the title. A document goes
// either to fd or to stream, never to both.
struct Printer::Impl {
  Http http;  // requests
  // Built by open from the name as CUPS spells it, and used for the requests that address the
  // queue.
  std::string uri;

  // The document in progress.
  int job = 0;
  // Kept after the job is created because the first write sends it again as the document's name.
  std::string title;
  // Separate from http because a Send-Document stays open between writes, and a connection in the
  // middle of a request cannot carry another one. Job queries and cancels can thus go on over http
  // while data is being sent.
  Http stream;      // its Send-Document request, opened by the first byte
  // Set by a failed write. From then on write and endDoc refuse, so a document with a gap in it
  // cannot be completed; abortDoc is the way out.
  bool broken = false;
  // outputFile is the name the caller wants, tempFile the one being written. A non-empty
  // outputFile also tells abortDoc that the job is only a placeholder.
  std::string outputFile, tempFile;
  int fd = -1;  // the temporary output file, when printing to a file

  bool cancelJob(int id, bool purge, SpoolError& error) {
    Ipp request = newRequest(IPP_OP_CANCEL_JOB, "job-uri", jobUri(id));
    // purge-job asks CUPS to remove the job from its history too, not just to cancel it.
    if (purge) ippAddBoolean(request.get(), IPP_TAG_OPERATION, "purge-job", 1);
    if (!send(http.get(), std::move(request))) return setCupsError(error, kErrorInvalidParameter);
    return true;
  }

  // A job created only for its number leaves no trace; where CUPS refuses that, it is cancelled.
  bool dropPlaceholder(SpoolError& error) {
    SpoolError ignored;
    // The refusal of the purge is discarded because the plain cancel is tried next; only the
    // failure of that second attempt reaches the caller.
    return cancelJob(job, true, ignored) || cancelJob(job, false, error);
  }

  // Local cleanup that sends no cancel and cannot report failure. It runs after the job has been
  // dealt with, because it clears the job number, and it works from any stage, even when startDoc
  // got no job.
  void endDocument() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    // tempFile is still set only when the output was not renamed into place, so a finished file is
    // not touched and an abandoned one is removed.
    if (!tempFile.empty()) ::unlink(tempFile.c_str());
    tempFile.clear();
    outputFile.clear();
    stream.reset();
    broken = false;
    job = 0;
  }
};

Printer::Printer(std::unique_ptr<Impl> impl, std::string name) : impl_(std::move(impl)), name_(std::move(name)) {}

Printer::~Printer() {
  if (impl_->job) {
    // A destructor has nobody to report to, so a cancel that fails here goes unnoticed; callers
    // who need to know call abortDoc themselves.
    SpoolError ignored;
    abortDoc(ignored);
  }
}

std::unique_ptr<Printer> Printer::open(const std::string& name, SpoolError& error) {
  error = {};
  auto impl = std::make_unique<Impl>();
  std::string uri;
  // The URI is built before connecting, so a name that does not fit fails without network traffic.
  if (!printerUri(name, uri)) {
    setError(error, kErrorInvalidPrinterName, "The printer name is too long.");
    return nullptr;
  }
  impl->http.reset(connectServer(error));
  if (!impl->http) return nullptr;
  Ipp request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", uri);
  // The request serves as the existence check, so one attribute is enough; it is also the one that
  // gives the queue's own spelling.
  requestAttributes(request.get(), {"printer-name"});
  Ipp response = send(impl->http.get(), std::move(request));
  if (!response) {
    setCupsError(error, kErrorInvalidPrinterName);
    return nullptr;
  }
  // Later requests use the name as CUPS spells it.
  std::string canonical = text(ippFindAttribute(response.get(), "printer-name", IPP_TAG_NAME));
  // Falls back to the caller's spelling, which the server has just accepted.
  if (canonical.empty()) canonical = name;
  if (!printerUri(canonical, impl->uri)) impl->uri = uri;
  return std::unique_ptr<Printer>(new Printer(std::move(impl), canonical));
}

bool Printer::getInfo(PrinterInfo& info, SpoolError& error) {
  error = {};
  Ipp request = newRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, "printer-uri", impl_->uri);
  requestAttributes(request.get(), {"printer-name", "printer-state", "printer-state-reasons",
                                    "printer-state-message", "printer-is-accepting-jobs", "queued-job-count"});
  Ipp response = send(impl_->http.get(), std::move(request));
  if (!response) return setCupsError(error, kErrorInvalidPrinterName);
  ipp_t* r = response.get();
  // Cleared only once the response is there, so a failed call leaves the caller's struct as it
  // was.
  info = {};
  info.name = text(ippFindAttribute(r, "printer-name", IPP_TAG_NAME));
  if (info.name.empty()) info.name = name_;
  int state = ippGetInteger(ippFindAttribute(r, "printer-state", IPP_TAG_ENUM), 0);
  auto reasons = texts(ippFindAttribute(r, "printer-state-reasons", IPP_TAG_KEYWORD));
  ipp_attribute_t* accepting = ippFindAttribute(r, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN);
  // A response without the attribute counts as accepting; otherwise a server that omits it would
  // make each of its queues look unavailable.
  info.status = printerStatusFromCups(state, reasons, !accepting || ippGetBoolean(accepting, 0));
  // A negative number must not reach the cast, where -1 would become 4294967295 jobs.
  info.jobCount = static_cast<uint32_t>(
      std::max(0, ippGetInteger(ippFindAttribute(r, "queued-job-count", IPP_TAG_INTEGER), 0)));
  info.stateMessage = oneLine(text(ippFindAttribute(r, "printer-state-message", IPP_TAG_TEXT)));
  return true;
}

bool Printer::control(PrinterControl command, SpoolError& error) {
  error = {};
  // Pause and Resume are the only commands, so what is not Pause resumes the queue.
  ipp_op_t op = command == PrinterControl::Pause ? IPP_OP_PAUSE_PRINTER : IPP_OP_RESUME_PRINTER;
  if (!send(impl_->http.get(), newRequest(op, "printer-uri", impl_->uri)))
    return setCupsError(error, kErrorInvalidPrinterName);
  return true;
}

// ---------------------------------------------------------------- documents

int Printer::startDoc(const std::string& document, const std::string& outputFile, SpoolError& error) {
  error = {};
  Impl& d = *impl_;
  // One document at a time: a second start would overwrite the job number, and the first job could
  // no longer be ended or cancelled.
  if (d.job) {
    setError(error, kErrorInvalidHandle, "A document is already started on this printer.");
    return 0;
  }
  d.title = jobTitle(document);
  cups_option_t* options = nullptr;
  int numOptions = 0;
  if (!outputFile.empty()) {
    // The file is made before the job, so that a bad name fails without leaving a job behind.
    std::error_code ec;
    // Checked up front because the target is otherwise first touched by the rename in endDoc,
    // after all data has been written. A path that cannot be examined counts as no directory and
    // is left for open to report.
    if (std::filesystem::is_directory(outputFile, ec)) {
      setFileError(error, EISDIR);
      return 0;
    }
    std::filesystem::path target(outputFile);
    // The temporary file lies beside its target, since rename replaces a file in one step only
    // within the same file system. A bare file name has no parent path and uses the current
    // directory.
    std::string dir = target.parent_path().empty() ? "." : target.parent_path().string();
    for (int attempt = 0; attempt < 100 && d.fd < 0; ++attempt) {
      // For target "report.prn", process 1234 and counter 0 the name is ".report.prn.1234.0.tmp",
      // hidden from plain listings.
      std::string temp = dir + "/." + target.filename().string() + "." + std::to_string(::getpid()) + "." +
                         std::to_string(tempCounter++) + ".tmp";
      // O_EXCL makes open fail on an existing file instead of writing into it, and O_CLOEXEC keeps
      // the descriptor out of programs the process starts. The umask narrows mode 0666, as for any
      // new file.
      d.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (d.fd >= 0) {
        d.tempFile = temp;
      } else if (errno != EEXIST) {
        // Only a name clash is worth another attempt, which gets a new counter value; other errors
        // would repeat. Nothing needs undoing here, as neither a file nor a job exists yet.
        setFileError(error, errno);
        return 0;
      }
    }
    if (d.fd < 0) {
      setFileError(error, EEXIST);
      return 0;
    }
    d.outputFile = outputFile;
    // Held, so that nothing of it can reach the device; it only lends the document its number.
    numOptions = cupsAddOption("job-hold-until", "indefinite", numOptions, &options);
  }
  int job = cupsCreateJob(d.http.get(), name_.c_str(), d.title.c_str(), numOptions, options);
  cupsFreeOptions(numOptions, options);
  if (job <= 0) {
    // Must come before the cleanup, so that the error is read while it is still the last one.
    // endDocument then deletes the temporary file made above.
    setCupsError(error, kErrorInvalidPrinterName);
    d.endDocument();
    return 0;
  }
  // From here on the document counts as started, and the destructor will cancel it if nobody ends
  // it.
  d.job = job;
  return job;
}

bool Printer::write(std::string_view data, SpoolError& error) {
  error = {};
  Impl& d = *impl_;
  if (!d.job) return setError(error, kErrorInvalidHandle, "No document is started on this printer.");
  if (d.broken) return setError(error, kErrorInvalidHandle, "The document failed and must be abandoned.");
  // Returns before a stream is opened, so a document that received only empty writes still ends
  // through the no-data branch of endDoc.
  if (data.empty()) return true;
  if (d.fd >= 0) {
    // The system may take fewer bytes than offered. With 10000 bytes and a first result of 4096,
    // the next round offers the remaining 5904.
    while (!data.empty()) {
      ssize_t n = ::write(d.fd, data.data(), data.size());
      // A signal that arrives before any byte was written is no failure; the same bytes are
      // offered again.
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        d.broken = true;
        // A result of 0 sets no errno, so it is reported as a full disk.
        return setFileError(error, n < 0 ? errno : ENOSPC);
      }
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  if (!d.stream) {
    d.stream.reset(connectServer(error));
    if (!d.stream) {
      d.broken = true;
      return false;
    }
    // The final 1 marks this as the job's last document, so the job is closed when it ends and
    // needs no separate Close-Job. The RAW format passes the bytes on without filtering.
    if (cupsStartDocument(d.stream.get(), name_.c_str(), d.job, d.title.c_str(), CUPS_FORMAT_RAW, 1) !=
        HTTP_STATUS_CONTINUE) {
      d.broken = true;
      return setCupsError(error, kErrorInvalidParameter);
    }
  }
  http_status_t status = cupsWriteRequestData(d.stream.get(), data.data(), data.size());
  // HTTP_STATUS_CONTINUE means that the server is still taking data; any other status ends the
  // transfer.
  if (status != HTTP_STATUS_CONTINUE) {
    d.broken = true;
    // The transfer can break without CUPS recording an IPP error, in which case the HTTP status
    // supplies the text.
    if (!failed(cupsLastError())) return setError(error, kErrorGenFailure, httpStatus(status));
    return setCupsError(error, kErrorInvalidParameter);
  }
  return true;
}

bool Printer::endDoc(SpoolError& error) {
  error = {};
  Impl& d = *impl_;
  if (!d.job) return setError(error, kErrorInvalidHandle, "No document is started on this printer.");
  // The document stays started after this refusal; its job and temporary file remain until
  // abortDoc or the destructor removes them.
  if (d.broken) return setError(error, kErrorInvalidHandle, "The document failed and must be abandoned.");
  bool ok = true;
  if (d.fd >= 0) {
    int fd = d.fd;
    d.fd = -1;
    // The data is forced to disk before the rename, so that after a crash the target name does not
    // stand for a file whose contents never arrived.
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
      ok = setFileError(error, errno);
    } else if (::rename(d.tempFile.c_str(), d.outputFile.c_str()) != 0) {
      ok = setFileError(error, errno);
    } else {
      d.tempFile.clear();
    }
    SpoolError dropError;
    // The first error wins. If only dropping the job fails, the call returns false although the
    // output file is already in place.
    if (!d.dropPlaceholder(dropError) && ok) ok = setError(error, dropError.code, dropError.text);
  } else if (d.stream) {
    if (failed(cupsFinishDocument(d.stream.get(), name_.c_str()))) {
      // The error is taken before the cancel below, whose own outcome would replace it as the
      // thread's last error.
      ok = setCupsError(error, kErrorInvalidParameter);
      // CUPS keeps a job whose document failed waiting for one; it will never come.
      SpoolError ignored;
      d.cancelJob(d.job, false, ignored);
    }
  } else {
    // No byte was written, so no Send-Document was made to close the job. Close-Job tells CUPS
    // that no document will follow; without it the job would go on waiting for one.
    Ipp request = newRequest(IPP_OP_CLOSE_JOB, "printer-uri", d.uri);
    ippAddInteger(request.get(), IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", d.job);
    if (!send(d.http.get(), std::move(request))) ok = setCupsError(error, kErrorInvalidParameter);
  }
  // Runs on success and failure alike, so the printer is free for a new startDoc even when endDoc
  // returns false.
  d.endDocument();
  return ok;
}

bool Printer::abortDoc(SpoolError& error) {
  error = {};
  Impl& d = *impl_;
  if (!d.job) return setError(error, kErrorInvalidHandle, "No document is started on this printer.");
  // Dropping the connection ends the unfinished Send-Document; the job is cancelled after it.
  d.stream.reset();
  // A document printed to a file has a placeholder job, which is removed from the history as well;
  // a real job is cancelled and may stay there.
  bool ok = !d.outputFile.empty() ? d.dropPlaceholder(error) : d.cancelJob(d.job, false, error);
  // The document counts as gone even if the cancel failed, so abortDoc cannot be repeated for it;
  // setJob with Cancel still can.
  d.endDocument();
  return ok;
}

// ---------------------------------------------------------------- jobs

namespace {

// One job as the server lists it, before its state is translated to a status word.
struct QueuedJob {
  int id = 0;
  int state = 0;
  std::vector<std::string> reasons;
  std::string name, user;
  uint32_t position = 0;
};

// Looks the job up among the printer's unfinished jobs.
bool findJob(http_t* http, const std::string& uri, const std::string& printer, int job, QueuedJob& found,
                    SpoolError& error) {
  Ipp request = newRequest(IPP_OP_GET_JOBS, "printer-uri", uri);
  ippAddString(request.get(), IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "which-jobs", nullptr, "not-completed");
  requestAttributes(request.get(),
                    {"job-id", "job-state", "job-state-reasons", "job-name", "job-originating-user-name"});
  // The whole list is fetched even for one job, because the queue position can only be found by
  // counting.
  Ipp response = send(http, std::move(request));
  if (!response) return setCupsError(error, kErrorInvalidPrinterName);
  uint32_t position = 0;
  ipp_attribute_t* attr = ippFirstAttribute(response.get());
  while (attr) {
    while (attr && ippGetGroupTag(attr) != IPP_TAG_JOB) attr = ippNextAttribute(response.get());
    if (!attr) break;
    QueuedJob row;
    // Places are counted in the order of the response, from 1: the third job group gets position
    // 3.
    row.position = ++position;
    // Attributes of one job follow each other, and a separator outside the job group stands
    // between two jobs. The loop stops there, and the outer loop skips on to the next job.
    for (; attr && ippGetGroupTag(attr) == IPP_TAG_JOB; attr = ippNextAttribute(response.get())) {
      const char* name = ippGetName(attr);
      if (!name) continue;
      std::string_view n = name;
      if (n == "job-id") row.id = ippGetInteger(attr, 0);
      else if (n == "job-state") row.state = ippGetInteger(attr, 0);
      else if (n == "job-state-reasons") row.reasons = texts(attr);
      else if (n == "job-name") row.name = text(attr);
      else if (n == "job-originating-user-name") row.user = text(attr);
    }
    if (row.id == job) {
      found = std::move(row);
      return true;
    }
  }
  // Not queued here: CUPS's own text when it knows no such job at all, ours when the job is only in
  // its history or belongs to another queue.
  Ipp probe = newRequest(IPP_OP_GET_JOB_ATTRIBUTES, "job-uri", jobUri(job));
  requestAttributes(probe.get(), {"job-state", "job-printer-uri"});
  Ipp attrs = send(http, std::move(probe));
  // A probe that fails for another reason gets the general text below; the code is
  // kErrorInvalidParameter in either case.
  if (!attrs && cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) return setCupsError(error, kErrorInvalidParameter);
  return setError(error, kErrorInvalidParameter,
                  "Job #" + std::to_string(job) + " is not in the queue of printer \"" + printer + "\".");
}

}  // namespace

bool Printer::getJob(int job, JobInfo& info, SpoolError& error) {
  error = {};
  QueuedJob row;
  if (!findJob(impl_->http.get(), impl_->uri, name_, job, row, error)) return false;
  uint32_t printerStatus = 0;
  // Only a job in one of these states takes on the device's conditions in jobStatusFromCups, so
  // the second request is spared for the others.
  if (row.state == IPP_JSTATE_PROCESSING || row.state == IPP_JSTATE_STOPPED) {
    PrinterInfo printer;
    if (!getInfo(printer, error)) return false;
    printerStatus = printer.status;
  }
  // Filled only after both requests succeeded, so a failure leaves the caller's struct unchanged.
  info = {};
  info.id = row.id;
  info.printerName = name_;
  info.document = row.name;
  info.userName = row.user;
  info.status = jobStatusFromCups(row.state, row.reasons, printerStatus);
  info.position = row.position;
  return true;
}

bool Printer::setJob(int job, JobControl command, SpoolError& error) {
  error = {};
  QueuedJob row;
  // Besides supplying the state that Resume and Restart depend on, this keeps commands away from
  // jobs of other queues, since the job URI alone would reach them.
  if (!findJob(impl_->http.get(), impl_->uri, name_, job, row, error)) return false;
  std::vector<ipp_op_t> ops;
  switch (command) {
    case JobControl::Pause:
      ops = {IPP_OP_HOLD_JOB};
      break;
    case JobControl::Resume:
      // Only a held job has anything to resume; one held while its document arrives is not paused.
      if (row.state == IPP_JSTATE_HELD &&
          std::find(row.reasons.begin(), row.reasons.end(), "job-incoming") == row.reasons.end())
        ops = {IPP_OP_RELEASE_JOB};
      break;
    case JobControl::Cancel:
      ops = {IPP_OP_CANCEL_JOB};
      break;
    case JobControl::Restart:
      // CUPS restarts only stopped jobs; a job on the device starts again from its first byte when it
      // is held and released. A job that has not started printing has nothing to restart.
      if (row.state == IPP_JSTATE_STOPPED) ops = {IPP_OP_RESTART_JOB};
      else if (row.state == IPP_JSTATE_PROCESSING) ops = {IPP_OP_HOLD_JOB, IPP_OP_RELEASE_JOB};
      break;
  }
  // The order matters for a hold followed by a release, and the first refusal ends the loop: when
  // the hold fails, no release is sent.
  for (ipp_op_t op : ops)
    if (!send(impl_->http.get(), newRequest(op, "job-uri", jobUri(job))))
      return setCupsError(error, kErrorInvalidParameter);
  // A command with nothing to do, such as Resume for a job that is not held, arrives here with no
  // operations and counts as success.
  return true;
}

}  // namespace plat
