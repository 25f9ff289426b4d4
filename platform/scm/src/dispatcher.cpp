// The service process's side: the hand-over at start-up, the control dispatcher and status reports.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "plat/console.h"
#include "plat/error.h"
#include "plat/scm_service.h"
#include "start_context.h"
#include "store.h"

namespace plat::scm {

using namespace detail;

namespace detail {

// Five fields parted by newlines: format number, lock descriptor, pipe descriptor, service name,
// state folder. The folder comes last because parsing takes everything after the fourth newline as
// the folder, so a path that contains a newline survives.
std::string formatStartContext(const StartContext& c) {
  return "1\n" + std::to_string(c.lockFd) + "\n" + std::to_string(c.pipeFd) + "\n" + c.name + "\n" + c.dir.string();
}

std::optional<StartContext> parseStartContext(std::string_view text) {
  std::string_view parts[4];
  for (auto& part : parts) {
    std::size_t eol = text.find('\n');
    if (eol == std::string_view::npos) return std::nullopt;
    part = text.substr(0, eol);
    text.remove_prefix(eol + 1);
  }
  StartContext c;
  // A field that is no number becomes -1 and is refused together with negative ones.
  auto number = [](std::string_view s, int& out) {
    std::optional<int> n = parseDecimal<int>(s);
    out = n.value_or(-1);
    return out >= 0;
  };
  if (parts[0] != "1" || !number(parts[1], c.lockFd) || !number(parts[2], c.pipeFd) || !validServiceName(parts[3]) ||
      text.empty()) {
    return std::nullopt;
  }
  c.name = std::string(parts[3]);
  c.dir = std::string(text);
  c.valid = true;
  return c;
}

}  // namespace detail

namespace {

StartContext& startContext() {
  static StartContext* c = new StartContext;  // read before main, used until the end
  return *c;
}

// Before main, and so before any thread: the environment may still be changed safely.
const bool gStartTaken = [] {
  // The value points into the environment, so it is parsed into copies before the variable is
  // removed. Removal comes before the checks: even a refused value does not reach child processes.
  const char* value = std::getenv(kStartVariable);
  if (!value) return false;
  auto c = parseStartContext(value);
  ::unsetenv(kStartVariable);
  // Setting the flag also proves that both numbers are open descriptors, since fcntl fails on
  // others. On failure the start context stays invalid and the dispatcher will refuse to run.
  if (!c || ::fcntl(c->lockFd, F_SETFD, FD_CLOEXEC) != 0 || ::fcntl(c->pipeFd, F_SETFD, FD_CLOEXEC) != 0) {
    return false;
  }
  startContext() = *c;
  setStateDirOverride(c->dir);
  setConsoleAvailable(false);
  return true;
}();

struct Dispatcher {
  std::mutex mutex;  // guards everything below
  // Set by the first dispatcher call and never cleared, so a process gets one attempt, even if
  // that one fails. active, in contrast, covers just the time in which handles are valid.
  bool used = false;
  bool active = false;
  int runFd = -1;
  int wakeFd = -1;
  StatusHandle handle = 0;
  HandlerProc handler;
  ServiceStatus current;
  bool stopped = false;
  bool mainEnded = false;
};

Dispatcher& dispatcher() {
  static Dispatcher* d = new Dispatcher;  // threads may report until the process ends
  return *d;
}

// Both callers hold the mutex. The eventfd adds up its writes, so several wakes before the next
// poll merge into one.
void wake(Dispatcher& d) {
  std::uint64_t one = 1;
  if (d.wakeFd >= 0) (void)!::write(d.wakeFd, &one, sizeof one);
}

// Writes the report; the caller holds the dispatcher's mutex.
bool writeStatus(Dispatcher& d, const ServiceStatus& s) {
  return atomicWrite(d.runFd, "status", formatStatus(StatusReport{s, ::getpid()}), 0644);
}

// Sends 29 bytes in a single write: the tag 'S' and seven 32-bit words in the machine's own byte
// order. A failed launch sends the tag 'E' and the errno value instead.
void sendHandshake(int pipeFd, const ServiceStatus& s) {
  std::uint8_t msg[1 + 7 * 4] = {'S'};
  std::uint32_t w[7] = {s.serviceType, s.currentState, s.controlsAccepted, s.win32ExitCode, s.serviceSpecificExitCode,
                        s.checkPoint,  s.waitHint};
  std::memcpy(msg + 1, w, sizeof w);
  (void)!::write(pipeFd, msg, sizeof msg);
}

void sendLaunchError(int pipeFd, int err) {
  std::uint8_t msg[5] = {'E'};
  std::memcpy(msg + 1, &err, sizeof err);
  (void)!::write(pipeFd, msg, sizeof msg);
}

bool accepts(const ServiceStatus& s, std::uint32_t control) {
  switch (control) {
    case kServiceControlStop:
      return s.controlsAccepted & kServiceAcceptStop;
    case kServiceControlPause:
    case kServiceControlContinue:
      return s.controlsAccepted & kServiceAcceptPauseContinue;
    case kServiceControlShutdown:
      return s.controlsAccepted & kServiceAcceptShutdown;
    // Codes 128 to 255 have no accept bit and go to the handler whatever the service has declared.
    default:
      return true;
  }
}

// One control request: "CONTROL <n>" answered by "<error> <seven status words>".
void serveConnection(Dispatcher& d, int fd) {
  // Connections are served one at a time on the dispatcher's thread, so a silent client must not
  // hold it forever. When a receive times out, the connection is dropped without an answer.
  timeval tv{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  std::string request;
  char buf[128];
  while (request.find('\n') == std::string::npos && request.size() < 64) {
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    request.append(buf, static_cast<std::size_t>(n));
  }
  std::uint32_t error = 0;
  std::uint32_t control = 0;
  std::string_view line(request);
  line = line.substr(0, line.find('\n'));
  ucred peer{};
  // The kernel supplies the peer's identity. Only root and the account this process runs as may
  // send controls; others still get a reply, with the access error and the current status.
  socklen_t len = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0 || (peer.uid != 0 && peer.uid != ::geteuid())) {
    error = kErrorAccessDenied;
  } else if (line.substr(0, 8) != "CONTROL ") {
    error = kErrorInvalidParameter;
  } else {
    control = parseDecimal<std::uint32_t>(line.substr(8)).value_or(0);
    // Known controls are 1 to 5 and service-defined ones 128 to 255. So 4 and 200 pass, while 6
    // and 127 are refused, as is text that does not parse, which has become 0.
    if (control == 0 || (control > kServiceControlShutdown && (control < 128 || control > 255)))
      error = kErrorInvalidParameter;
  }
  HandlerProc handler;
  if (error == 0) {
    std::lock_guard lock(d.mutex);
    std::uint32_t state = d.current.currentState;
    if (control == kServiceControlInterrogate) {
      // Answered from the last report when nobody handles it.
    } else if (state == kServiceStopped) {
      error = kErrorServiceNotActive;
    } else if (state == kServiceStartPending || state == kServiceStopPending) {
      error = kErrorServiceCannotAcceptCtrl;
    } else if (!accepts(d.current, control)) {
      error = kErrorInvalidServiceControl;
    }
    // Copied so that it runs without the mutex: a handler normally calls setServiceStatus, which
    // locks the same non-recursive mutex and would deadlock.
    if (error == 0) handler = d.handler;
  }
  if (handler) handler(control);
  // Read again after the handler, so that the reply carries whatever status the handler has just
  // reported.
  ServiceStatus s;
  {
    std::lock_guard lock(d.mutex);
    s = d.current;
  }
  std::string reply = std::to_string(error) + " " + formatStatus(StatusReport{s, 0});
  // The pid that formatStatus adds is not part of the answer.
  reply.erase(reply.rfind(' '));
  reply += "\n";
  ::send(fd, reply.data(), reply.size(), MSG_NOSIGNAL);
}

}  // namespace

bool startedByServiceControl() { return startContext().valid; }

bool startServiceCtrlDispatcher(std::string_view serviceName, ServiceMainProc serviceMain) {
  ensureErrorTexts();
  StartContext& c = startContext();
  Dispatcher& d = dispatcher();
  {
    // Checking and claiming under one lock lets just one of two simultaneous calls go on.
    std::lock_guard lock(d.mutex);
    if (!c.valid || d.used) return fail(kErrorFailedServiceControllerConnect);
    d.used = true;
  }
  (void)serviceName;  // a process runs one service: the one it was started as

  int runFd = ::open(runDir(c.dir, c.name).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  int listenFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  int wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  bool ready = runFd >= 0 && listenFd >= 0 && wakeFd >= 0;
  // A socket file left by an earlier run would make bind fail, so it is removed first.
  if (ready) {
    ::unlinkat(runFd, "control", 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // sun_path is short (108 bytes on Linux), so the socket is named through the open folder's
    // descriptor instead of the state folder's full path.
    std::string path = pathThroughFd(runFd, "control");
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    ready = ::bind(listenFd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(listenFd, 8) == 0;
  }
  ServiceStatus first;
  first.currentState = kServiceStartPending;
  if (ready) {
    // All of this is in place before serviceMain's thread starts, so that it can register its
    // handler and report at once.
    std::lock_guard lock(d.mutex);
    d.runFd = runFd;
    d.wakeFd = wakeFd;
    d.current = first;
    d.active = true;
    d.handle = 1;
    ready = writeStatus(d, first);
    if (!ready) d.active = false;
  }
  if (!ready) {
    // Saved first, because the writes and closes below may change errno.
    int err = errno;
    sendLaunchError(c.pipeFd, err);
    ::close(c.pipeFd);
    for (int fd : {runFd, listenFd, wakeFd}) {
      if (fd >= 0) ::close(fd);
    }
    std::lock_guard lock(d.mutex);
    d.runFd = d.wakeFd = -1;
    return failErrno(err);
  }
  // Sent after listen and the first status report, so whoever is told can already connect; early
  // connections wait in the queue.
  sendHandshake(c.pipeFd, first);
  ::close(c.pipeFd);

  // An exception leaving a thread's function would end the whole process, hence the catch-all. d
  // and c may be captured by reference because neither object is ever freed.
  std::thread mainThread([&d, &c, serviceMain = std::move(serviceMain)] {
    try {
      if (serviceMain) serviceMain(c.name);
    } catch (...) {
      // The service's own code reports its failures; nothing escapes into the dispatcher.
    }
    std::lock_guard lock(d.mutex);
    d.mainEnded = true;
    wake(d);
  });

  for (;;) {
    {
      // A wake between this check and poll is not lost: the eventfd stays readable until it is
      // read. If a handler reports STOPPED during a connection, the reply is still sent before the
      // loop gets back here.
      std::lock_guard lock(d.mutex);
      if (d.stopped || d.mainEnded) break;
    }
    pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    int n = ::poll(fds, 2, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (fds[1].revents) {
      std::uint64_t v;
      (void)!::read(wakeFd, &v, sizeof v);
    }
    if (fds[0].revents & POLLIN) {
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd >= 0) {
        serveConnection(d, fd);
        ::close(fd);
      }
    }
  }
  ::unlinkat(runFd, "control", 0);
  ::close(listenFd);
  // Joined before the mutex is taken, since the ending thread needs it to set mainEnded. Until
  // then the handle stays valid, so serviceMain can still report after the loop has ended. A
  // serviceMain that does not return keeps the dispatcher here.
  mainThread.join();
  std::lock_guard lock(d.mutex);
  d.active = false;
  d.handle = 0;
  d.handler = nullptr;
  return true;
}

StatusHandle registerServiceCtrlHandler(std::string_view serviceName, HandlerProc handler) {
  ensureErrorTexts();
  Dispatcher& d = dispatcher();
  std::lock_guard lock(d.mutex);
  if (!d.active) {
    fail(kErrorFailedServiceControllerConnect);
    return 0;
  }
  if (!equalsIgnoreCase(serviceName, startContext().name)) {
    fail(kErrorServiceDoesNotExist);
    return 0;
  }
  // Registering again replaces the handler and gives the same handle. Until the first
  // registration, accepted controls are answered without any call.
  d.handler = std::move(handler);
  return d.handle;
}

bool setServiceStatus(StatusHandle handle, const ServiceStatus& status) {
  ensureErrorTexts();
  Dispatcher& d = dispatcher();
  std::lock_guard lock(d.mutex);
  if (!d.active || handle == 0 || handle != d.handle) return fail(kErrorInvalidHandle);
  if (status.currentState < kServiceStopped || status.currentState > kServicePaused) {
    return fail(kErrorInvalidParameter);
  }
  // The file is written before the state in memory changes, so a failed write leaves current and
  // stopped as they were. Holding the mutex across both keeps concurrent reports in the same order
  // in each.
  if (!writeStatus(d, status)) return false;
  d.current = status;
  if (status.currentState == kServiceStopped) {
    // Not reset by a later report: once STOPPED is written, the dispatcher ends.
    d.stopped = true;
    wake(d);
  }
  return true;
}

}  // namespace plat::scm
