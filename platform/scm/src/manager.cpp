/*
 * Implements the caller's side of service management: installing, finding, listing, querying,
 * controlling and deleting services. The state lives in files under one state folder, and methods
 * read the record again on each call instead of trusting an earlier copy. Whether a service is
 * running is judged by the lock its process holds, not by the status it last wrote. Deletion can
 * take two steps: a running service is only marked, and a later open, listing or creation that
 * finds its lock free removes the record. Changes to records are made under the manager lock,
 * while controls travel over a socket in the service's run folder.
 */
#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "plat/error.h"
#include "plat/eventlog.h"
#include "plat/scm.h"
#include "store.h"

namespace plat::scm {

using namespace detail;

namespace {

// Guards gTimeouts; readers get a copy through timeouts().
std::mutex gTimeoutsMutex;
Timeouts gTimeouts;

// Guards the path behind stateDirOverride(), so hold it for as long as the returned reference is
// used.
std::mutex gStateDirMutex;

// Set before main by a service process, so not a plain global that may not be constructed yet.
fs::path& stateDirOverride() {
  // Built on first use and never freed, so it also stays valid while other statics are destroyed
  // at exit.
  static fs::path* p = new fs::path;
  return *p;
}

// Strips the quotes only as a pair around the whole text. The size test keeps a lone quote from
// counting as both its own start and end.
std::string unquote(std::string_view s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
  return std::string(s);
}

// A marked service whose process has gone is deleted now; true when that happened (or when it was
// marked and stopped but could not be removed by this caller: it counts as gone either way).
bool purgeIfDeleted(const fs::path& dir, const Record& r) {
  // A first look without the manager lock, so that the common case of an unmarked service costs
  // nothing.
  if (!r.markedForDelete || serviceLockHeld(dir, r.name)) return false;
  ManagerLock lock(dir, true);
  if (lock.ok()) {
    // Between the first look and the lock, another caller may have removed the record or created a
    // new service of that name. Only a fresh read shows whether it is still the marked one.
    auto again = readRecord(dir, r.name);
    if (again && again->markedForDelete && !serviceLockHeld(dir, r.name)) removeRecord(dir, r.name);
  }
  return true;
}

// Reads a reply line from a control connection, waiting up to the control time-out.
bool readReply(int fd, std::string& line) {
  // One deadline for the whole reply: a service that sends a byte now and then cannot stretch the
  // wait.
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeouts().controlMs);
  char buf[256];
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    if (left <= 0) return fail(kErrorServiceRequestTimeout);
    pollfd p{fd, POLLIN, 0};
    int n = ::poll(&p, 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return fail(kErrorServiceRequestTimeout);
    ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    if (got < 0 && errno == EINTR) continue;
    // The service ended while handling the control.
    if (got <= 0) return fail(kErrorServiceRequestTimeout);
    line.append(buf, static_cast<std::size_t>(got));
    // Bounds the memory a peer can use up by never sending a line end.
    if (line.size() > 4096) return fail(kErrorServiceRequestTimeout);
  }
  // Drops the newline and whatever came after it.
  line.resize(line.find('\n'));
  return true;
}

}  // namespace

namespace detail {

// An empty path takes the override away again, as stateDir treats it as not set.
void setStateDirOverride(const fs::path& dir) {
  std::lock_guard lock(gStateDirMutex);
  stateDirOverride() = dir;
}

// Gives a short path to a file in an open folder: descriptor 7 and "control" make
// /proc/self/fd/7/control, 23 characters. A socket address has little room for a path, and this
// one fits however deep the state folder lies. The descriptor must stay open until the path has
// been used.
std::string pathThroughFd(int dirFd, const std::string& name) {
  return "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
}

}  // namespace detail

std::string stateName(std::uint32_t state) {
  switch (state) {
    case kServiceStopped:
      return "STOPPED";
    case kServiceStartPending:
      return "START_PENDING";
    case kServiceStopPending:
      return "STOP_PENDING";
    case kServiceRunning:
      return "RUNNING";
    case kServiceContinuePending:
      return "CONTINUE_PENDING";
    case kServicePausePending:
      return "PAUSE_PENDING";
    case kServicePaused:
      return "PAUSED";
  }
  return "UNKNOWN";
}

std::string startTypeName(std::uint32_t startType) {
  switch (startType) {
    case kServiceAutoStart:
      return "AUTO_START";
    case kServiceDemandStart:
      return "DEMAND_START";
  }
  return "UNKNOWN";
}

// The override wins over PW_SCM_DIR, and that over the built-in folder; a variable that is set but
// empty counts as unset.
fs::path stateDir() {
  {
    std::lock_guard lock(gStateDirMutex);
    if (!stateDirOverride().empty()) return stateDirOverride();
  }
  const char* env = std::getenv("PW_SCM_DIR");
  if (env && *env) return fs::path(env);
  return "/var/lib/pelliwen/scm";
}

// Accepts an empty name, a dot, localhost or this host's name, with or without leading backslashes
// and in either case. On a host called pc1.example.org both the full name and pc1 match.
bool isLocalComputer(std::string_view machine) {
  if (machine.substr(0, 2) == "\\\\") machine.remove_prefix(2);
  std::string m = lowerAscii(machine);
  if (m.empty() || m == "." || m == "localhost") return true;
  // Zeroed and filled to one byte less than its size, so the name is terminated even if it was
  // cut.
  char host[256] = {};
  if (::gethostname(host, sizeof host - 1) != 0) return false;
  std::string h = lowerAscii(host);
  return m == h || m == h.substr(0, h.find('.'));
}

Timeouts timeouts() {
  std::lock_guard lock(gTimeoutsMutex);
  return gTimeouts;
}

void setTimeouts(const Timeouts& t) {
  std::lock_guard lock(gTimeoutsMutex);
  gTimeouts = t;
}

std::unique_ptr<ServiceManager> ServiceManager::open(std::string_view machine) {
  ensureErrorTexts();
  if (!isLocalComputer(machine)) {
    fail(kErrorRpcServerUnavailable);
    return nullptr;
  }
  // The state folder is settled here and handed on, so a later change of override or environment
  // does not move this manager's work.
  return std::unique_ptr<ServiceManager>(new ServiceManager(stateDir()));
}

// Checks the request first, then sees to the account, and only then takes the manager lock to look
// for an existing record and write the new one. Each null return leaves the reason in the last
// error.
std::unique_ptr<Service> ServiceManager::createService(const ServiceSpec& spec) {
  if (!validServiceName(spec.name)) {
    fail(kErrorInvalidName);
    return nullptr;
  }
  Record r;
  r.name = spec.name;
  r.displayName = spec.displayName.empty() ? spec.name : spec.displayName;
  // Unquoted before the checks below, since a path in quotes would not begin with a slash.
  r.binaryPath = unquote(spec.binaryPath);
  r.serviceType = spec.serviceType;
  r.startType = spec.startType;
  r.errorControl = spec.errorControl;
  r.account = isDefaultAccount(spec.account) ? "LocalSystem" : spec.account;
  // A zero byte would cut the path short once it is passed on as a C string, so the program run
  // would differ from the one recorded.
  bool badText = r.displayName.size() > 256 || r.binaryPath.find('\0') != std::string::npos;
  if (badText || r.serviceType != kServiceWin32OwnProcess ||
      (r.startType != kServiceAutoStart && r.startType != kServiceDemandStart) || r.binaryPath.empty() ||
      r.binaryPath.front() != '/') {
    fail(kErrorInvalidParameter);
    return nullptr;
  }
  if (!isDefaultAccount(r.account)) {
    passwd* pw = ::getpwnam(r.account.c_str());
    // An unknown account and one with uid 0 are both refused, whatever the latter is called.
    if (!pw || pw->pw_uid == 0) {
      fail(kErrorInvalidServiceAccount);
      return nullptr;
    }
  } else if (!ensureOwnAccount(dir_, r.name)) {
    // A service that runs as an account of its own has it from its installation on, as system
    // daemons do: the installer can then give it what it needs.
    return nullptr;
  }
  ManagerLock lock(dir_, true);
  if (!lock.ok()) return nullptr;
  // A marked record whose process has gone is replaced on the spot; while the process still holds
  // its lock, the name stays taken.
  if (auto existing = readRecord(dir_, r.name)) {
    if (!existing->markedForDelete) {
      fail(kErrorServiceExists);
      return nullptr;
    }
    if (serviceLockHeld(dir_, existing->name)) {
      fail(kErrorServiceMarkedForDelete);
      return nullptr;
    }
    if (!removeRecord(dir_, existing->name)) return nullptr;
  } else if (lastError() != kErrorServiceDoesNotExist) {
    return nullptr;
  }
  if (!writeRecord(dir_, r)) return nullptr;
  return std::unique_ptr<Service>(new Service(dir_, r.name));
}

// A name that could never have been created is reported as a service that does not exist, where
// createService calls it invalid.
std::unique_ptr<Service> ServiceManager::openService(std::string_view name) {
  if (!validServiceName(name)) {
    fail(kErrorServiceDoesNotExist);
    return nullptr;
  }
  auto r = readRecord(dir_, name);
  if (!r) return nullptr;
  // Opening finishes a pending delete, so a marked service can be opened only while its process
  // still runs.
  if (purgeIfDeleted(dir_, *r)) {
    fail(kErrorServiceDoesNotExist);
    return nullptr;
  }
  // Uses the name as the record spells it, not as the caller did.
  return std::unique_ptr<Service>(new Service(dir_, r->name));
}

// serviceType is a bit mask of wanted types, while state picks active, inactive or all. Entries
// that cannot be read or parsed are left out, so one damaged record does not spoil the list.
std::optional<std::vector<ServiceEntry>> ServiceManager::enumServices(std::uint32_t serviceType, std::uint32_t state) {
  if (state < kServiceActive || state > kServiceStateAll) {
    fail(kErrorInvalidParameter);
    return std::nullopt;
  }
  std::vector<std::pair<std::string, ServiceEntry>> found;
  std::error_code ec;
  fs::directory_iterator it(servicesDir(dir_), ec);
  if (ec) {
    // No services folder means nothing was installed yet, which is an empty list and not an error.
    if (ec == std::errc::no_such_file_or_directory) return std::vector<ServiceEntry>{};
    failErrno(ec.value());
    return std::nullopt;
  }
  for (const auto& entry : it) {
    std::string file = entry.path().filename().string();
    // Takes names with at least one character before the .svc ending and passes over those that
    // start with a dot.
    if (file.size() < 5 || file.substr(file.size() - 4) != ".svc" || file[0] == '.') continue;
    int dfd = ::open(servicesDir(dir_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) continue;
    auto text = readWholeFile(dfd, file);
    ::close(dfd);
    if (!text) continue;
    auto r = parseRecord(*text);
    // The type is tested before the purge, so a listing removes finished deletes only among the
    // types it was asked for.
    if (!r || (r->serviceType & serviceType) == 0 || purgeIfDeleted(dir_, *r)) continue;
    ServiceStatus st = currentStatus(dir_, *r);
    // Pending and paused states count as active: anything but stopped does.
    bool active = st.currentState != kServiceStopped;
    if ((state == kServiceActive && !active) || (state == kServiceInactive && active)) continue;
    // The lowered name is kept beside the entry just as the sort key, so the order ignores case
    // while the entry keeps its spelling.
    found.emplace_back(lowerAscii(r->name), ServiceEntry{r->name, r->displayName, st});
  }
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ServiceEntry> out;
  out.reserve(found.size());
  for (auto& f : found) out.push_back(std::move(f.second));
  return out;
}

std::optional<ServiceStatus> Service::queryStatus() const {
  auto r = readRecord(dir_, name_);
  if (!r) return std::nullopt;
  return currentStatus(dir_, *r);
}

// Service::start notes in log-start how many records the log held, and this returns those after
// that point. With a mark of 12 and 15 records now, it gives the last three. Without a run folder
// or mark the list is empty.
std::optional<std::vector<eventlog::EventRecord>> Service::lastRunRecords() const {
  auto r = readRecord(dir_, name_);
  if (!r) return std::nullopt;
  std::size_t first = 0;
  int dfd = ::open(runDir(dir_, r->name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) return std::vector<eventlog::EventRecord>{};
  auto mark = readWholeFile(dfd, "log-start");
  ::close(dfd);
  if (!mark) return std::vector<eventlog::EventRecord>{};
  // A mark that is not a number counts as 0, which returns the whole log.
  first = parseDecimal<std::size_t>(mark->substr(0, mark->find('\n'))).value_or(0);
  auto records = eventlog::readLog(r->name);
  if (!records) return std::nullopt;
  // A log emptied since then starts over.
  if (first > records->size()) first = 0;
  return std::vector<eventlog::EventRecord>(records->begin() + static_cast<long>(first), records->end());
}

std::optional<ServiceConfig> Service::queryConfig() const {
  auto r = readRecord(dir_, name_);
  if (!r) return std::nullopt;
  ServiceConfig c;
  c.serviceType = r->serviceType;
  c.startType = r->startType;
  c.errorControl = r->errorControl;
  c.binaryPath = r->binaryPath;
  c.displayName = r->displayName;
  c.account = r->account;
  return c;
}

// Sends one request line over the service's socket and waits for one reply line. Where the service
// is not active or cannot be reached, status is filled from the stored state, so the caller learns
// the state along with the error.
bool Service::control(std::uint32_t control, ServiceStatus& status) {
  auto r = readRecord(dir_, name_);
  if (!r) return false;
  if (!serviceLockHeld(dir_, r->name)) {
    status = currentStatus(dir_, *r);
    return fail(kErrorServiceNotActive);
  }
  // Taken before the request goes out, because the failure path below needs to know what the
  // service had reported before this control.
  const bool reportedStopped = currentStatus(dir_, *r).currentState == kServiceStopped;
  int dfd = ::open(runDir(dir_, r->name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = pathThroughFd(dfd, "control");
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  bool connected = dfd >= 0 && fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  // Saved at once, since the closes that follow can change errno.
  int err = errno;
  if (dfd >= 0) ::close(dfd);
  if (!connected) {
    if (fd >= 0) ::close(fd);
    status = currentStatus(dir_, *r);
    if (err == EACCES || err == EPERM) return fail(kErrorAccessDenied);
    // No control socket: the program has not taken up its controls yet, or has given them up.
    return fail(status.currentState == kServiceStopped ? kErrorServiceNotActive : kErrorServiceCannotAcceptCtrl);
  }
  std::string request = "CONTROL " + std::to_string(control) + "\n";
  // MSG_NOSIGNAL turns a peer that has gone into a plain error; otherwise SIGPIPE could end the
  // calling process. A request sent only in part counts as not sent.
  bool sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  std::string reply;
  bool ok = sent && readReply(fd, reply);
  ::close(fd);
  if (!sent || !ok) {
    // A service that has reported STOPPED can still be ending its process: a control that reaches
    // it then finds no one to answer, and the service is simply not active any more. One that
    // ends while handling the control without that report stays a request that timed out.
    if (reportedStopped) {
      status = currentStatus(dir_, *r);
      return fail(kErrorServiceNotActive);
    }
    // After a successful send, readReply has already set the error, so it is only passed on.
    return sent ? false : fail(kErrorServiceRequestTimeout);
  }
  // "<error> <seven status words>"
  std::size_t sp = reply.find(' ');
  if (sp == std::string::npos) return fail(kErrorServiceRequestTimeout);
  // The seven words get a 0 as an eighth before parseStatus reads them.
  auto code = parseStatus(reply.substr(sp + 1) + " 0");
  std::optional<std::uint32_t> error = parseDecimal<std::uint32_t>(reply.substr(0, sp));
  if (!code || !error) return fail(kErrorServiceRequestTimeout);
  // Filled in before the error is looked at, so a refused control still hands back the service's
  // current status.
  status = code->status;
  if (*error != 0) return fail(*error);
  return true;
}

// The manager lock is held from the read to the write or removal, which keeps Service::start from
// taking the service's lock in between. A running service is left alone and only marked, and this
// still counts as success. A second call on a marked service fails.
bool Service::remove() {
  ManagerLock lock(dir_, true);
  if (!lock.ok()) return false;
  auto r = readRecord(dir_, name_);
  if (!r) return false;
  if (r->markedForDelete) return fail(kErrorServiceMarkedForDelete);
  if (serviceLockHeld(dir_, r->name)) {
    r->markedForDelete = true;
    return writeRecord(dir_, *r);
  }
  return removeRecord(dir_, r->name);
}

}  // namespace plat::scm
