#include "plat/console.h"

#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "plat/error.h"

namespace plat {

namespace {

std::atomic<bool> gConsoleAvailable{true};

// Writing to a pipe whose reader has gone raises SIGPIPE, which would end the process. The signal
// is blocked on this thread for the write, and a SIGPIPE that the write made pending is taken
// away again, so the failure comes back as EPIPE only.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipeSet_);
    sigaddset(&pipeSet_, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    wasPending_ = sigismember(&pending, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeSet_, &old_);
  }
  ~SigpipeBlock() {
    if (raised_ && !wasPending_) {
      timespec zero{0, 0};
      while (sigtimedwait(&pipeSet_, nullptr, &zero) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void raised() { raised_ = true; }

 private:
  sigset_t pipeSet_;
  sigset_t old_;
  bool wasPending_ = false;
  bool raised_ = false;
};

}  // namespace

bool consoleAvailable() { return gConsoleAvailable.load(); }

void setConsoleAvailable(bool available) { gConsoleAvailable.store(available); }

bool consoleWrite(std::string_view bytes) {
  if (!gConsoleAvailable.load()) {
    setLastError(kErrorInvalidHandle);
    return false;
  }
  SigpipeBlock block;
  const char* p = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(STDOUT_FILENO, p, left);
    if (n < 0) {
      int err = errno;
      if (err == EINTR) continue;
      if (err == EPIPE) block.raised();
      setLastErrorFromErrno(err);
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace plat
