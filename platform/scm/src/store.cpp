/*
 * Keeps service records as text files in the services folder, reads a run folder's status and
 * lock, and combines them into the status a query answers. Names become file names through
 * fileKey, so readers and writers reach the same file whatever the case of the name. Failing file
 * operations put their reason in the last error through fail or failErrno and answer false or
 * nullopt. The record functions take no lock themselves: a caller that reads a record and then
 * acts on it needs a ManagerLock around both steps.
 */
#include "store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <random>

#include "plat/error.h"
#include "plat/eventlog.h"
#include "plat/ini.h"

namespace plat::scm::detail {

// call_once makes concurrent first callers wait until the texts are in, so they are registered
// before fail or failErrno sets an error.
void ensureErrorTexts() {
  static std::once_flag once;
  std::call_once(once, [] {
    registerErrorText(kErrorInvalidName, "The name is not valid.");
    registerErrorText(kErrorInvalidServiceControl, "The service does not accept that control.");
    registerErrorText(kErrorServiceRequestTimeout,
                      "The service did not respond to the start or control request in time.");
    registerErrorText(kErrorInvalidServiceAccount, "The account does not exist or may not run services.");
    registerErrorText(kErrorFailedServiceControllerConnect,
                      "The program was not started as a service and cannot connect to service control.");
    registerErrorText(kErrorProcessAborted, "The service process ended unexpectedly.");
    registerErrorText(kErrorServiceLogonFailed, "The service cannot be started as its account by this user.");
    registerErrorText(kErrorServiceMarkedForDelete, "The service has been marked for deletion.");
  });
}

bool fail(std::uint32_t code) {
  ensureErrorTexts();
  setLastError(code);
  return false;
}

bool failErrno(int err) {
  ensureErrorTexts();
  setLastErrorFromErrno(err);
  return false;
}

// Distinct folded names get distinct keys because the percent sign is escaped too: "Foo Bar"
// becomes "foo%20bar" and "a%b" becomes "a%25b". The name ".." becomes "%2E.", so a key cannot
// climb out of its folder.
std::string fileKey(std::string_view name) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  std::string folded = lowerAscii(name);
  for (std::size_t i = 0; i < folded.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(folded[i]);
    bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || (c == '.' && i > 0);
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool validServiceName(std::string_view name) {
  if (name.empty() || name.size() > 256) return false;
  for (char ch : name) {
    // Unsigned, because where char is signed a byte of 0x80 or more would be negative and be
    // refused as a control character.
    unsigned char c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

bool atomicWrite(int dirFd, const std::string& name, std::string_view content, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  // The process id keeps processes apart and the counter keeps threads and repeated calls apart,
  // so writers of the same file do not share a temporary one.
  std::string temp = "." + name + ".tmp" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
  int fd = ::openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return failErrno(errno);
  const char* p = content.data();
  std::size_t left = content.size();
  // write may take only part of the content, so p and left advance by what was taken. Empty
  // content skips the loop and gives an empty file.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, because close and unlinkat may overwrite errno.
      int err = errno;
      ::close(fd);
      ::unlinkat(dirFd, temp.c_str(), 0);
      return failErrno(err);
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  // The umask must not narrow a file that others read (the status report).
  ::fchmod(fd, mode);
  // The rename runs only after close succeeded, so an error reported at close leaves the old file
  // in place. Both names lie in one folder, so the target is replaced in one step and a reader
  // sees the old content or the new, not a mix.
  if (::close(fd) != 0 || ::renameat(dirFd, temp.c_str(), dirFd, name.c_str()) != 0) {
    int err = errno;
    ::unlinkat(dirFd, temp.c_str(), 0);
    return failErrno(err);
  }
  return true;
}

// An empty file gives an empty string, which is a success and differs from nullopt.
std::optional<std::string> readWholeFile(int dirFd, const std::string& name) {
  int fd = ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    failErrno(errno);
    return std::nullopt;
  }
  std::string out;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      int err = errno;
      ::close(fd);
      failErrno(err);
      return std::nullopt;
    }
    if (n == 0) break;
    out.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {

std::optional<std::uint32_t> parseNumber(std::string_view s) { return parseDecimal<std::uint32_t>(s); }

// The caller closes the descriptor; on -1 the reason is in errno.
int openDir(const fs::path& p) { return ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

}  // namespace

// Escaping the texts keeps a line end inside a value from starting a new line, where it could pass
// for another key.
std::string formatRecord(const Record& r) {
  using eventlog::escapeText;
  std::string out = "# Service record of the service control stand-in.\n";
  out += "Name=" + escapeText(r.name) + "\n";
  out += "DisplayName=" + escapeText(r.displayName) + "\n";
  out += "BinaryPath=" + escapeText(r.binaryPath) + "\n";
  out += "Account=" + escapeText(r.account) + "\n";
  out += "Type=" + std::to_string(r.serviceType) + "\n";
  out += "StartType=" + std::to_string(r.startType) + "\n";
  out += "ErrorControl=" + std::to_string(r.errorControl) + "\n";
  out += std::string("MarkedForDelete=") + (r.markedForDelete ? "1" : "0") + "\n";
  return out;
}

// Keys may come in any order, and a repeated key overwrites the earlier value. Missing numbers
// keep the defaults of Record. A nullopt from here sets no last error; readRecord does that.
std::optional<Record> parseRecord(std::string_view text) {
  Record r;
  bool haveName = false, haveBinary = false;
  while (!text.empty()) {
    std::size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view() : text.substr(eol + 1);
    if (line.empty() || line[0] == '#') continue;
    // Only the first equals sign separates, so "BinaryPath=/opt/x --a=b" keeps "/opt/x --a=b" as
    // its value.
    std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    std::string_view key = line.substr(0, eq);
    std::string_view raw = line.substr(eq + 1);
    auto value = eventlog::unescapeText(raw);
    if (!value) return std::nullopt;
    if (key == "Name") {
      r.name = *value;
      haveName = true;
    } else if (key == "DisplayName") {
      r.displayName = *value;
    } else if (key == "BinaryPath") {
      r.binaryPath = *value;
      haveBinary = true;
    } else if (key == "Account") {
      r.account = *value;
    } else {
      // Unknown keys land here as well: one with a number is ignored, one with other text rejects
      // the whole record.
      auto n = parseNumber(raw);
      if (!n) return std::nullopt;
      if (key == "Type")
        r.serviceType = *n;
      else if (key == "StartType")
        r.startType = *n;
      else if (key == "ErrorControl")
        r.errorControl = *n;
      else if (key == "MarkedForDelete")
        r.markedForDelete = *n != 0;
    }
  }
  if (!haveName || !haveBinary || !validServiceName(r.name)) return std::nullopt;
  return r;
}

fs::path servicesDir(const fs::path& dir) { return dir / "services"; }

fs::path runDir(const fs::path& dir, std::string_view name) { return dir / "run" / fileKey(name); }

std::optional<Record> readRecord(const fs::path& dir, std::string_view name) {
  int dfd = openDir(servicesDir(dir));
  if (dfd < 0) {
    // Without a services folder no service was ever recorded here, which is the same answer as a
    // missing record.
    if (errno == ENOENT) {
      fail(kErrorServiceDoesNotExist);
    } else {
      failErrno(errno);
    }
    return std::nullopt;
  }
  auto text = readWholeFile(dfd, fileKey(name) + ".svc");
  ::close(dfd);
  if (!text) {
    if (lastError() == kErrorFileNotFound) fail(kErrorServiceDoesNotExist);
    return std::nullopt;
  }
  auto r = parseRecord(*text);
  if (!r) {
    // A damaged record answers like a missing one rather than half a service.
    fail(kErrorServiceDoesNotExist);
    return std::nullopt;
  }
  return r;
}

// A failure to create the folder is not tested here, because opening it next fails and reports the
// reason.
bool writeRecord(const fs::path& dir, const Record& r) {
  std::error_code ec;
  fs::create_directories(servicesDir(dir), ec);
  int dfd = openDir(servicesDir(dir));
  if (dfd < 0) return failErrno(errno);
  bool ok = atomicWrite(dfd, fileKey(r.name) + ".svc", formatRecord(r), 0644);
  ::close(dfd);
  return ok;
}

bool removeRecord(const fs::path& dir, std::string_view name) {
  // The record goes first: if it cannot be removed, the run folder stays untouched. Once it is
  // gone, a failure to clear the run folder no longer changes the answer.
  if (::unlink((servicesDir(dir) / (fileKey(name) + ".svc")).c_str()) != 0) return failErrno(errno);
  // The run folder goes too; it holds nothing that outlives the service.
  std::error_code ec;
  fs::remove_all(runDir(dir, name), ec);
  return true;
}

// The constructor reports failure only through ok() and the last error, so a caller must test ok()
// before relying on the lock.
ManagerLock::ManagerLock(const fs::path& dir, bool exclusive) {
  std::error_code ec;
  fs::create_directories(servicesDir(dir), ec);
  fd_ = ::open((servicesDir(dir) / ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd_ < 0 && !exclusive) {
    // Readers who may not write to the folder still serialise with the writers.
    fd_ = ::open((servicesDir(dir) / ".lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  }
  if (fd_ < 0) {
    failErrno(errno);
    return;
  }
  // flock blocks until the lock is granted, and a signal may interrupt the wait, which then starts
  // again. A shared lock also works on the read-only descriptor from above.
  while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
    if (errno != EINTR) {
      failErrno(errno);
      ::close(fd_);
      fd_ = -1;
      return;
    }
  }
}

ManagerLock::~ManagerLock() {
  // Closing the descriptor gives up the flock.
  if (fd_ >= 0) ::close(fd_);
}

bool serviceLockHeld(const fs::path& dir, std::string_view name) {
  int fd = ::open((runDir(dir, name) / "lock").c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  // Zeroed because the F_OFD commands require l_pid to be 0.
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = 0;
  // A length of 0 covers everything from the start to the end of the file, however long it is.
  fl.l_len = 0;
  // F_OFD_GETLK takes no lock. It writes F_UNLCK into l_type when a read lock could be placed, so
  // another value means that a conflicting write lock exists.
  bool held = ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
  ::close(fd);
  return held;
}

// The order of the numbers is the file format: parseStatus assigns them by position, so both must
// change together.
std::string formatStatus(const StatusReport& r) {
  const ServiceStatus& s = r.status;
  return std::to_string(s.serviceType) + " " + std::to_string(s.currentState) + " " +
         std::to_string(s.controlsAccepted) + " " + std::to_string(s.win32ExitCode) + " " +
         std::to_string(s.serviceSpecificExitCode) + " " + std::to_string(s.checkPoint) + " " +
         std::to_string(s.waitHint) + " " + std::to_string(r.pid) + "\n";
}

// In "16 4 5 0 0 0 0 1234" followed by a line end, the first seven numbers fill the status in the
// order of its fields and 1234 becomes the pid. Text after the eighth number is ignored.
std::optional<StatusReport> parseStatus(std::string_view text) {
  std::uint32_t v[8];
  std::size_t i = 0;
  while (i < 8) {
    std::size_t end = text.find_first_of(" \n");
    auto n = parseNumber(text.substr(0, end));
    if (!n) return std::nullopt;
    v[i++] = *n;
    // No separator follows, so this was the last number; "16 4" stops with i at 2 and is rejected
    // below.
    if (end == std::string_view::npos) break;
    text = text.substr(end + 1);
  }
  if (i != 8) return std::nullopt;
  StatusReport r;
  r.status = ServiceStatus{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
  r.pid = static_cast<pid_t>(v[7]);
  return r;
}

ServiceStatus currentStatus(const fs::path& dir, const Record& r) {
  // Read the report before testing the lock: a report read after the lock was found free could
  // belong to a run that started in between.
  std::optional<StatusReport> report;
  int dfd = openDir(runDir(dir, r.name));
  if (dfd >= 0) {
    if (auto text = readWholeFile(dfd, "status")) report = parseStatus(*text);
    ::close(dfd);
  }
  bool held = serviceLockHeld(dir, r.name);
  ServiceStatus s;
  s.serviceType = r.serviceType;
  if (!held) {
    s.currentState = kServiceStopped;
    // Exit codes are taken over only from a run that reported its own stop. With no report at all
    // they keep their defaults.
    if (report && report->status.currentState == kServiceStopped) {
      s.win32ExitCode = report->status.win32ExitCode;
      s.serviceSpecificExitCode = report->status.serviceSpecificExitCode;
    } else if (report) {
      // The process went away without reporting that it stopped.
      s.win32ExitCode = kErrorProcessAborted;
    }
    return s;
  }
  if (!report) {
    // Launched, and its program has not reported yet.
    s.currentState = kServiceStartPending;
    return s;
  }
  // While the lock is held the report is answered whole, so even the service type comes from the
  // process and not from the record.
  s = report->status;
  return s;
}

std::string configuredAccount(const fs::path& dir, const std::string& key) {
  try {
    IniFile ini(dir / "scm.ini");
    return ini.readString("Service Accounts", key, "");
  } catch (...) {
    // An unreadable settings file leaves the built-in choice.
  }
  return "";
}

}  // namespace plat::scm::detail
