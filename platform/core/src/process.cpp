#include "plat/process.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

extern char** environ;

namespace plat {

namespace fs = std::filesystem;

namespace {

bool isExecutableFile(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

// The vectors of a start, made before the fork so that the child only reads them.
struct Plan {
  std::string file;
  std::vector<char*> argv;
  std::vector<char*> envp;
  char* const* env = environ;
};

int makePlan(const ProcessOptions& o, Plan& plan) {
  if (o.argv.empty()) return EINVAL;
  plan.file = o.program.empty() ? o.argv[0] : o.program;
  if (plan.file.empty()) return ENOENT;
  if (o.searchPath && plan.file.find('/') == std::string::npos) {
    std::optional<std::string> found = findOnPath(plan.file);
    if (!found) return ENOENT;
    plan.file = *found;
  }
  for (const std::string& a : o.argv) plan.argv.push_back(const_cast<char*>(a.c_str()));
  plan.argv.push_back(nullptr);
  if (o.environment) {
    for (const std::string& e : *o.environment) plan.envp.push_back(const_cast<char*>(e.c_str()));
    plan.envp.push_back(nullptr);
    plan.env = plan.envp.data();
  }
  return 0;
}

// posix_spawn copies nothing of the caller's memory, which a large program forks slowly; it serves
// every start that needs nothing run in the child, and descriptors that do not cross.
bool spawnable(const ProcessOptions& o) {
  if (o.detach || o.account || o.prepare || o.closeOthers) return false;
  for (const ChildDescriptor& a : o.descriptors)
    for (const ChildDescriptor& b : o.descriptors)
      if (a.source == b.target) return false;
  return true;
}

int spawn(const ProcessOptions& o, const Plan& plan, pid_t* pid) {
  struct Setup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    Setup() {
      posix_spawn_file_actions_init(&actions);
      posix_spawnattr_init(&attributes);
    }
    ~Setup() {
      posix_spawn_file_actions_destroy(&actions);
      posix_spawnattr_destroy(&attributes);
    }
  } setup;
  for (const ChildDescriptor& d : o.descriptors)
    if (int rc = posix_spawn_file_actions_adddup2(&setup.actions, d.source, d.target); rc != 0) return rc;
  if (!o.directory.empty())
    if (int rc = posix_spawn_file_actions_addchdir_np(&setup.actions, o.directory.c_str()); rc != 0) return rc;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (o.newProcessGroup) {
    posix_spawnattr_setpgroup(&setup.attributes, 0);
    flags |= POSIX_SPAWN_SETPGROUP;
  }
  posix_spawnattr_setflags(&setup.attributes, flags);
  pid_t child = -1;
  int rc = ::posix_spawn(&child, plan.file.c_str(), &setup.actions, &setup.attributes, plan.argv.data(), plan.env);
  if (rc == 0 && pid) *pid = child;
  return rc;
}

// ---- in the child, between fork and exec: async-signal-safe calls only ---------------------------

void writeErrno(int fd, int err) {
  while (::write(fd, &err, sizeof err) < 0 && errno == EINTR) {
  }
}

void defaultDispositions() {
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    struct sigaction sa {};
    sa.sa_handler = SIG_DFL;
    ::sigaction(sig, &sa, nullptr);
  }
}

void emptySignalMask() {
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

bool isTarget(std::span<const ChildDescriptor> descriptors, int fd) {
  for (const ChildDescriptor& d : descriptors)
    if (d.target == fd) return true;
  return false;
}

// Everything the child does before it runs; answers the errno of what failed. reportFd moves out
// of the way of the targets.
int setUp(const ProcessOptions& o, std::span<ChildDescriptor> descriptors, int& reportFd) {
  if (o.newProcessGroup && ::setpgid(0, 0) != 0) return errno;
  if (o.account) {
    if (::setgroups(o.account->groups.size(), o.account->groups.data()) != 0) return errno;
    if (::setgid(o.account->gid) != 0) return errno;
    if (::setuid(o.account->uid) != 0) return errno;
  }
  if (o.prepare)
    if (int err = o.prepare(descriptors); err != 0) return err;
  if (!o.directory.empty() && ::chdir(o.directory.c_str()) != 0) return errno;
  // Every source and the report pipe go above the targets first, so that no copy lands on a
  // descriptor that is still to be copied.
  int floor = 3;
  for (const ChildDescriptor& d : descriptors) floor = std::max(floor, d.target + 1);
  int moved = ::fcntl(reportFd, F_DUPFD_CLOEXEC, floor);
  if (moved < 0) return errno;
  reportFd = moved;
  for (ChildDescriptor& d : descriptors) {
    d.source = ::fcntl(d.source, F_DUPFD_CLOEXEC, floor);
    if (d.source < 0) return errno;
  }
  for (const ChildDescriptor& d : descriptors)
    if (::dup2(d.source, d.target) < 0) return errno;
  if (o.closeOthers) {
    for (int fd = 3; fd < floor; ++fd)
      if (!isTarget(descriptors, fd)) ::close(fd);
    if (reportFd > floor) ::close_range(static_cast<unsigned>(floor), static_cast<unsigned>(reportFd - 1), 0);
    ::close_range(static_cast<unsigned>(reportFd + 1), ~0U, 0);
  }
  return 0;
}

// Forks the child (for a detached start, the grandchild too), which sets itself up and calls body:
// that runs the child's work and returns only with the errno of a failure. What failed in the
// child reaches the caller through a pipe that closes on exec.
template <class Body>
int forkChild(const ProcessOptions& o, Body&& body, pid_t* pid) {
  std::vector<ChildDescriptor> descriptors = o.descriptors;  // the child's own, which prepare may change
  int report[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return errno;
  // No handler of ours runs in the child: signals wait, blocked, until it has set them back.
  sigset_t all, old;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &old);
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(report[0]);
    int fd = report[1];
    defaultDispositions();
    int err = 0;
    if (o.detach) {
      if (::setsid() < 0) {
        err = errno;
      } else if (const pid_t grandchild = ::fork(); grandchild != 0) {
        if (grandchild > 0) ::_exit(0);
        err = errno;
      }
    }
    if (err == 0) err = setUp(o, descriptors, fd);
    if (err == 0) err = body();
    writeErrno(fd, err != 0 ? err : ECHILD);
    ::_exit(127);
  }
  const int forkErr = errno;
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::close(report[1]);
  if (child < 0) {
    ::close(report[0]);
    return forkErr;
  }
  int status = 0;
  if (o.detach) waitForProcess(child, &status);  // the process between ends at once
  int err = 0;
  std::size_t got = 0;
  while (got < sizeof err) {
    ssize_t n = ::read(report[0], reinterpret_cast<char*>(&err) + got, sizeof err - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  ::close(report[0]);
  if (got != 0) {
    if (!o.detach) waitForProcess(child, &status);
    return got == sizeof err ? err : EIO;
  }
  if (pid) *pid = o.detach ? 0 : child;
  return 0;
}

}  // namespace

int startProcess(const ProcessOptions& options, pid_t* pid) {
  Plan plan;
  if (int err = makePlan(options, plan); err != 0) return err;
  if (spawnable(options)) {
    // A program that is not there fails the same way without a child started and ended for it,
    // which in a large process costs more than the rest of a short start. Only what the child
    // would see as well counts: a relative name is taken from the child's own folder.
    if ((plan.file[0] == '/' || options.directory.empty()) &&
        ::faccessat(AT_FDCWD, plan.file.c_str(), F_OK, AT_EACCESS) != 0 && errno == ENOENT)
      return ENOENT;
    return spawn(options, plan, pid);
  }
  return forkChild(
      options,
      [&] {
        emptySignalMask();
        ::execve(plan.file.c_str(), plan.argv.data(), plan.env);
        return errno;
      },
      pid);
}

int callInChild(const ProcessOptions& options, const std::function<int()>& fn, int* result) {
  if (options.detach) return EINVAL;
  pid_t child = -1;
  int err = forkChild(
      options,
      [&]() -> int {
        emptySignalMask();
        ::_exit(fn() & 0xFF);
      },
      &child);
  if (err != 0) return err;
  int status = 0;
  if (int waitErr = waitForProcess(child, &status); waitErr != 0) return waitErr;
  if (result) *result = exitCodeOf(status);
  return 0;
}

int waitForProcess(pid_t pid, int* status) {
  int s = 0;
  while (::waitpid(pid, &s, 0) < 0)
    if (errno != EINTR) return errno;
  if (status) *status = s;
  return 0;
}

int exitCodeOf(int waitStatus) {
  return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : 128 + WTERMSIG(waitStatus);
}

std::vector<std::string> currentEnvironment() {
  std::vector<std::string> entries;
  for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  return entries;
}

std::optional<std::string> findOnPath(const std::string& name, const fs::path& cwd) {
  if (name.empty() || name.find('/') != std::string::npos) return std::nullopt;
  const char* path = std::getenv("PATH");
  const std::string dirs = path ? path : "/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path candidate = (cwd / dirs.substr(start, end - start) / name).lexically_normal();
    if (isExecutableFile(candidate)) return candidate.string();
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> findOnPath(const std::string& name) {
  std::error_code ec;
  fs::path cwd = fs::current_path(ec);
  return findOnPath(name, ec ? fs::path("/") : cwd);
}

}  // namespace plat
