// Service::start: launching a service program detached, as its account, with the lock handed over.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "plat/error.h"
#include "plat/eventlog.h"
#include "plat/scm.h"
#include "start_context.h"
#include "store.h"

namespace plat::scm {

using namespace detail;

namespace {

// The service's run folder, made and handed to its account.
int openRunDir(const fs::path& dir, const Record& r, const ServiceAccount& account) {
  fs::path run = dir / "run";
  if (::mkdir(run.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  fs::path mine = runDir(dir, r.name);
  if (::mkdir(mine.c_str(), 0755) != 0 && errno != EEXIST) return -1;
  int fd = ::open(mine.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::geteuid() == 0 && (::fchown(fd, account.uid, account.gid) != 0 || ::fchmod(fd, 0755) != 0)) {
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// The service's event-log file, made ready for its account to append to.
void prepareEventLog(const fs::path& dir, const Record& r, const ServiceAccount& account) {
  fs::path logDir = dir / "eventlog";
  ::mkdir(logDir.c_str(), 0755);
  fs::path file = logDir / (fileKey(r.name) + ".log");
  int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return;
  if (::geteuid() == 0) ::fchown(fd, account.uid, account.gid);
  ::close(fd);
}

// Takes the service's lock. A service whose process has reported STOPPED and is still ending is
// waited for; any other holder means the service is running.
int takeLock(const fs::path& dir, const Record& r, int runFd) {
  int fd = ::openat(runFd, "lock", O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    failErrno(errno);
    return -1;
  }
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts().startMs);
  for (;;) {
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return fd;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
      failErrno(errno);
      break;
    }
    if (currentStatus(dir, r).currentState != kServiceStopped || std::chrono::steady_clock::now() >= end) {
      fail(kErrorServiceAlreadyRunning);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::close(fd);
  return -1;
}

bool passedThrough(const std::string& name) {
  if (name == kStartVariable) return false;
  // Machine-wide places like those the suite's variables name: the print server and the folder
  // of the system's ODBC set-up (its drivers and system data sources; not a user's own).
  return name.rfind("PW_", 0) == 0 || name == "ASAN_OPTIONS" || name == "UBSAN_OPTIONS" || name == "LSAN_OPTIONS" ||
         name == "TZ" || name == "CUPS_SERVER" || name == "ODBCSYSINI";
}

// The service's environment: a plain one of its own, not the caller's, with the suite's own
// variables (and the sanitizers' in test builds) passed on.
std::vector<std::string> serviceEnvironment(const fs::path& dir, const Record& r, const ServiceAccount& account) {
  std::vector<std::string> env{"PATH=/usr/local/bin:/usr/bin:/bin", "HOME=" + account.home, "USER=" + account.name,
                               "LOGNAME=" + account.name};
  for (std::string& kv : currentEnvironment()) {
    std::size_t eq = kv.find('=');
    if (eq == std::string::npos) continue;
    std::string name = kv.substr(0, eq);
    if (passedThrough(name) && name != "PW_SCM_DIR") env.push_back(std::move(kv));
  }
  env.push_back("PW_SCM_DIR=" + dir.string());
  env.push_back(std::string(kStartVariable) + "=" +
                formatStartContext(StartContext{true, kLockFd, kPipeFd, r.name, dir}));
  return env;
}

}  // namespace

bool Service::start(ServiceStatus* reported) {
  auto record = readRecord(dir_, name_);
  if (!record) return false;
  ServiceAccount account;
  int runFd = -1, lockFd = -1;
  {
    // Keeps a delete from removing the record and run folder while the lock is taken.
    ManagerLock lock(dir_, false);
    if (!lock.ok()) return false;
    record = readRecord(dir_, name_);
    if (!record) return false;
    if (record->markedForDelete) return fail(kErrorServiceMarkedForDelete);
    // A service recorded before it had an account of its own gets it now.
    if (isDefaultAccount(record->account) && !ensureOwnAccount(dir_, record->name)) return false;
    if (!resolveAccount(dir_, record->account, record->name, account)) return false;
    runFd = openRunDir(dir_, *record, account);
    if (runFd < 0) return failErrno(errno);
    lockFd = takeLock(dir_, *record, runFd);
    if (lockFd < 0) {
      ::close(runFd);
      return false;
    }
    // Whatever the last run left is not this run's.
    ::unlinkat(runFd, "status", 0);
    ::unlinkat(runFd, "control", 0);
    // Where this run's records of the event log begin, for the account of a failed start.
    auto records = plat::eventlog::readLog(record->name);
    atomicWrite(runFd, "log-start", std::to_string(records ? records->size() : 0) + "\n", 0644);
  }
  prepareEventLog(dir_, *record, account);

  // Detached: a session of its own, and not our child. Standard input and output go nowhere, the
  // lock and the hand-shake pipe onto the descriptors the start context names.
  int pipeFds[2];
  int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nullFd < 0 || ::pipe2(pipeFds, O_CLOEXEC) != 0) {
    int err = errno;
    if (nullFd >= 0) ::close(nullFd);
    ::close(lockFd);
    ::close(runFd);
    return failErrno(err);
  }
  ProcessOptions options;
  options.argv = {record->binaryPath};
  options.environment = serviceEnvironment(dir_, *record, account);
  options.detach = true;
  if (::geteuid() == 0) options.account = processAccount(account);
  options.descriptors = {{0, nullFd}, {1, nullFd}, {2, nullFd}, {kLockFd, lockFd}, {kPipeFd, pipeFds[1]}};
  options.closeOthers = true;
  std::string folder = fs::path(record->binaryPath).parent_path().string();
  if (folder.empty()) folder = "/";
  options.prepare = [&](std::span<ChildDescriptor> descriptors) -> int {
    if (::getuid() == 0 || ::geteuid() == 0) return EPERM;
    // Standard error is kept in the run folder, for the reports a crashing program leaves. Made
    // by the account itself, so that a link planted there reaches nothing the account could not.
    int errFd = ::openat(runFd, "stderr.log", O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (errFd >= 0) descriptors[2].source = errFd;
    if (::chdir(folder.c_str()) != 0 && ::chdir("/") != 0) return errno;
    return 0;
  };
  int startErr = startProcess(options);
  ::close(pipeFds[1]);
  ::close(nullFd);
  ::close(lockFd);
  ::close(runFd);
  if (startErr != 0) {
    ::close(pipeFds[0]);
    return failErrno(startErr);
  }

  // The answer of the launched process: "S" and the status it reported when it took up its
  // controls, or "E" and the errno of a failed launch. Nothing at all: it ended first.
  std::uint8_t msg[1 + 7 * 4];
  std::size_t got = 0;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts().startMs);
  bool timedOut = false;
  while (got < sizeof msg) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) {
      timedOut = true;
      break;
    }
    pollfd p{pipeFds[0], POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n == 0) {
      timedOut = true;
      break;
    }
    ssize_t r = ::read(pipeFds[0], msg + got, sizeof msg - got);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) break;
    got += static_cast<std::size_t>(r);
    if (msg[0] == 'E' && got >= 5) break;
  }
  ::close(pipeFds[0]);
  if (got >= 5 && msg[0] == 'E') {
    int err = 0;
    std::memcpy(&err, msg + 1, sizeof err);
    return failErrno(err);
  }
  if (timedOut || got < sizeof msg || msg[0] != 'S') return fail(kErrorServiceRequestTimeout);
  if (reported) {
    std::uint32_t w[7];
    std::memcpy(w, msg + 1, sizeof w);
    *reported = ServiceStatus{w[0], w[1], w[2], w[3], w[4], w[5], w[6]};
  }
  return true;
}

}  // namespace plat::scm
