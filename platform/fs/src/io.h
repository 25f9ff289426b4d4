// Small POSIX helpers of the file layer.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "plat/fs/error.h"

namespace plat::fs::detail {

// Writes all n bytes, going on after interrupted and short writes.
inline Error writeAll(int fd, const void* data, std::size_t n) {
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fromErrno(errno);
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return kOk;
}

// Makes a file opened with O_NONBLOCK (so that a FIFO swapped in cannot hang the open) block
// again, now that it is known to be a disk file. F_SETFL sets only the status flags, and of those
// the opens of this layer pass none but O_NONBLOCK, so the flags it was opened with tell the rest.
inline void clearNonBlocking(int fd, int openFlags) { ::fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK); }

// The size of an open file; 0 and kInvalidHandle when fd is not open.
inline Error sizeOf(int fd, std::uint64_t& out) {
  out = 0;
  if (fd < 0) return kInvalidHandle;
  struct stat st;
  if (::fstat(fd, &st) != 0) return fromErrno(errno);
  out = static_cast<std::uint64_t>(st.st_size);
  return kOk;
}

// An owned descriptor.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(std::exchange(other.fd_, -1));
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  int release() { return std::exchange(fd_, -1); }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// renameat that never replaces; falls back to link + unlink where the file system lacks the
// flag. 0 or -1 with errno, as the system calls answer.
int renameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to);

// Copies the bytes of an open file into a new temporary file beside target (a path taken against
// dirfd), with the source's permissions and times; the temporary file's name, against the same
// dirfd, comes back in tmp. Nothing is left behind on failure.
Error copyToTempAt(int in, const struct stat& srcStat, int dirfd, const std::string& target, std::string& tmp);

}  // namespace plat::fs::detail
