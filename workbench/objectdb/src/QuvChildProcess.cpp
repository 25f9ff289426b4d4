// The child-process runner of the tools: one command line as a child in a process group of its
// own, its standard streams on pipes, polled until it ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "QuvDatabaseInternal.h"
#include "QuvStoreStringIds.h"
#include "plat/cmd/args.h"
#include "plat/error.h"
#include "plat/fs/ops.h"
#include "plat/process.h"
#include "plat/program.h"
#include "quvstore/QuvTool.h"

using namespace quvstore::strings;

namespace {

constexpr std::size_t kChunk = 1023;

CQuvError SystemFailure(UINT id, int err) { return quvstore::Win32Failure(id, plat::errorFromErrno(err)); }

// Both ends stay open for the whole run: the runner keeps its copies of the child's ends, so a
// read never meets the end of a pipe and the answer to a prompt can always be written.
struct Pipe {
  int read = -1;
  int write = -1;
  bool Create() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return false;
    read = fds[0];
    write = fds[1];
    return true;
  }
  ~Pipe() {
    if (read >= 0) ::close(read);
    if (write >= 0) ::close(write);
  }
};

// The environment of a child: the program's own, with TEMP added when the program has none, since
// the build tree's batch files put their temporary files into %TEMP%.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> entries = plat::currentEnvironment();
  bool hasTemp = false;
  for (const std::string& entry : entries) hasTemp = hasTemp || entry.rfind("TEMP=", 0) == 0;
  std::string temp;
  if (!hasTemp && plat::fs::tempPath(temp) == plat::fs::kOk) {
    if (temp.size() > 3 && temp.back() == '\\') temp.pop_back();
    entries.push_back("TEMP=" + temp);
  }
  return entries;
}

// The child's end as a descriptor that becomes readable when it ends, so that the wait between
// two polls ends with it: a short child's run then costs its own time, not a whole poll period.
// Where the system has none the period passes in full, as a sleep.
class ChildEnd {
 public:
  explicit ChildEnd(pid_t pid) {
#ifdef SYS_pidfd_open
    m_fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
#endif
  }
  ~ChildEnd() {
    if (m_fd >= 0) ::close(m_fd);
  }
  ChildEnd(const ChildEnd&) = delete;
  ChildEnd& operator=(const ChildEnd&) = delete;

  // Waits for the period or until the child has ended, whichever comes first.
  void Wait(std::chrono::milliseconds period) {
    if (m_fd >= 0) {
      pollfd end{m_fd, POLLIN, 0};
      const int timeout = static_cast<int>(std::min<std::chrono::milliseconds::rep>(period.count(), 1 << 30));
      int rc;
      while ((rc = ::poll(&end, 1, std::max(timeout, 0))) < 0 && errno == EINTR) {
      }
      if (rc >= 0) return;
    }
    std::this_thread::sleep_for(period);
  }

 private:
  int m_fd = -1;
};

}  // namespace

std::vector<CString> quvstore::SplitCommandLine(const CString& commandLine) {
  return plat::cmd::splitCommandLine(commandLine);
}

std::vector<CString> quvstore::ChildArguments(const CString& commandLine) {
  std::optional<std::vector<std::string>> interpreter = plat::cmd::interpreterArguments(commandLine);
  if (!interpreter) return SplitCommandLine(commandLine);
  std::string program = plat::programFile();
  std::size_t slash = program.rfind('/');
  std::vector<CString> words{(slash == std::string::npos ? std::string() : program.substr(0, slash + 1)) + "zarvcmd"};
  words.insert(words.end(), interpreter->begin(), interpreter->end());
  return words;
}

CQuvError CQuvTool::CreateProcessAndWaitForCompletion(const CString& commandLine, DWORD creationFlags, DWORD& exitCode,
                                                      bool relayStandardOutput, bool relayStandardError) {
  // The child always gets a process group of its own; window flags have no meaning here.
  (void)creationFlags;
  exitCode = STILL_ACTIVE;
  Pipe output, input, error;
  for (Pipe* pipe : {&output, &input, &error})
    if (!pipe->Create()) return SystemFailure(kFailedToCreatePipe, errno);

  // The command line is split into its words as the system's programs read theirs; no shell runs.
  plat::ProcessOptions options;
  options.argv = quvstore::ChildArguments(commandLine);
  if (options.argv.empty()) return quvstore::Win32Failure(kFailedToCreateProcess, plat::kErrorInvalidParameter);
  options.searchPath = true;
  options.environment = ChildEnvironment();
  options.descriptors = {{STDIN_FILENO, input.read}, {STDOUT_FILENO, output.write}, {STDERR_FILENO, error.write}};
  options.newProcessGroup = true;
  pid_t pid = -1;
  if (int rc = plat::startProcess(options, &pid); rc != 0) return SystemFailure(kFailedToCreateProcess, rc);
  ChildEnd childEnd(pid);

  char buffer[kChunk + 1];
  auto drain = [&](int fd, bool relay) -> CQuvError {
    int available = 0;
    if (::ioctl(fd, FIONREAD, &available) != 0) return SystemFailure(kFailedToPeek, errno);
    for (auto remaining = static_cast<std::size_t>(available); remaining > 0;) {
      std::memset(buffer, 0, sizeof buffer);
      std::size_t asked = std::min(remaining, kChunk);
      ssize_t got = ::read(fd, buffer, asked);
      if (got < 0) return SystemFailure(kFailedToRead, errno);
      if (static_cast<std::size_t>(got) < asked) return quvstore::Failure(kFailedToRead);
      // The text ends at the first NUL byte; a piece may end inside a line.
      if (relay) ReportOutput(CString(buffer));
      remaining -= asked;
    }
    return CQuvError();
  };

  bool terminated = false, ended = false;
  while (true) {
    if (Aborted() && !terminated) {
      // The whole group goes: the programs the child started are ended with it.
      ::kill(-pid, SIGKILL);
      terminated = true;
    }
    childEnd.Wait(m_childPollInterval);

    int status = 0;
    pid_t reaped = ::waitpid(pid, &status, WNOHANG);
    if (reaped < 0) return SystemFailure(kFailedToGetExitCode, errno);
    if (reaped == pid) {
      // The end is told by the wait, so that a child whose own exit code is 259 ends the run too.
      ended = true;
      exitCode = terminated && !WIFEXITED(status) ? 0 : static_cast<DWORD>(plat::exitCodeOf(status));
    }

    if (CQuvError e = drain(output.read, relayStandardOutput); e.IsError()) return e;
    if (CQuvError e = drain(error.read, relayStandardError); e.IsError()) return e;

    int unconsumed = 0;
    if (::ioctl(input.read, FIONREAD, &unconsumed) != 0) return SystemFailure(kFailedToPeek, errno);
    if (unconsumed == 0) {
      static const char kAnswer[3] = {'Y', '\n', '\0'};
      ssize_t written = ::write(input.write, kAnswer, sizeof kAnswer);
      if (written < 0) return SystemFailure(kFailedToWrite, errno);
      if (written < static_cast<ssize_t>(sizeof kAnswer)) return quvstore::Failure(kFailedToWrite);
    }

    if (ended) {
      if (Aborted()) return CQuvError(QUV_ABORTED, "User abort.");
      return CQuvError();
    }
  }
}
