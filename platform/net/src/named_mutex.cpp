/*
 * Gives processes a lock by name: each name becomes a file in a folder below the runtime folder,
 * and holding the mutex means holding an exclusive flock on that file. A successful open must come
 * before wait, and close releases what is held. The file itself stays behind, so later openers
 * lock the same one.
 */
#include "plat/named_mutex.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "plat/error.h"
#include "plat/net.h"

namespace plat {

NamedMutex::~NamedMutex() { close(); }

bool NamedMutex::open(const std::string& name) {
  close();
  bool ok = !name.empty() && name.size() <= 64;
  for (char c : name) {
    ok = ok && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                c == '.');
  }
  // With no slash allowed and no leading dot, a name such as ".." cannot leave the folder.
  if (!ok || name[0] == '.') {
    setLastError(kErrorInvalidParameter);
    return false;
  }
  auto folder = net::runtimeFolder();
  if (!folder) {
    setLastError(kErrorAccessDenied);
    return false;
  }
  std::string dir = *folder + "/locks";
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    setLastErrorFromErrno(errno);
    return false;
  }
  fd_ = ::open((dir + "/" + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd_ < 0) {
    setLastErrorFromErrno(errno);
    return false;
  }
  return true;
}

bool NamedMutex::wait(int timeoutMs) {
  if (fd_ < 0) {
    setLastError(kErrorInvalidHandle);
    return false;
  }
  // Holds are not counted: one release undoes repeated waits.
  if (held_) return true;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return true;
    }
    if (errno != EWOULDBLOCK && errno != EINTR) {
      setLastErrorFromErrno(errno);
      return false;
    }
    // Checked after the attempt, so a timeout of 0 still tries once; a negative one waits without
    // limit.
    if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void NamedMutex::release() {
  if (held_ && fd_ >= 0) ::flock(fd_, LOCK_UN);
  held_ = false;
}

void NamedMutex::close() {
  release();
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace plat
