/*
 * Replaces a file by filling a temporary file beside it and renaming that over the target, so a
 * reader finds either the old content or the complete new one. create() must succeed first, since
 * it fixes the target path, the mode and the temporary file that write() and commit() use. A
 * destroyed or reused object discards what was not committed.
 */
#include "plat/fs/atomic.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io.h"
#include "plat/fs/path.h"

namespace plat::fs {
namespace {

mode_t processUmask() {
  // Read once; the pair of calls is the only portable way to learn it.
  static const mode_t mask = [] {
    mode_t m = ::umask(022);
    ::umask(m);
    return m;
  }();
  return mask;
}

}  // namespace

AtomicFile::~AtomicFile() { abort(); }

Error AtomicFile::create(const std::string& win) {
  abort();
  Resolved r = resolve(win);
  if (r.error != kOk && r.error != kFileNotFound) return r.error;
  existed_ = r.error == kOk;
  if (existed_) {
    struct stat st;
    if (::stat(r.posix.c_str(), &st) != 0) return fromErrno(errno);
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return kAccessDenied;
    mode_ = st.st_mode & 07777;
  } else {
    // With a umask of 022 a new file gets 0666 & ~022 = 0644.
    mode_ = 0666 & ~processUmask();
  }
  size_t cut = r.posix.find_last_of('/');
  std::string dir = cut == 0 ? "/" : r.posix.substr(0, cut);
  // "/data/a.txt" gives "/data/.a.txt.XXXXXX"; sharing the folder keeps the rename on one file
  // system.
  std::string tmp = dir + (dir == "/" ? "." : "/.") + r.posix.substr(cut + 1) + ".XXXXXX";
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return fromErrno(errno);
  fd_ = fd;
  tmp_ = tmp;
  target_ = r.posix;
  return kOk;
}

Error AtomicFile::write(const void* data, std::size_t n) {
  if (fd_ < 0) return kInvalidHandle;
  return detail::writeAll(fd_, data, n);
}

Error AtomicFile::commit() {
  if (fd_ < 0) return kInvalidHandle;
  Error e = kOk;
  // mkostemp creates the file for its owner only, so the mode is set before the name becomes
  // visible.
  if (::fchmod(fd_, mode_) != 0) e = fromErrno(errno);
  // The bytes reach the disk before the rename, lest a crash leave the target name on incomplete
  // data.
  if (e == kOk && ::fsync(fd_) != 0) e = fromErrno(errno);
  if (::close(fd_) != 0 && e == kOk) e = fromErrno(errno);
  fd_ = -1;
  if (e == kOk && ::rename(tmp_.c_str(), target_.c_str()) != 0) e = fromErrno(errno);
  if (e != kOk) ::unlink(tmp_.c_str());
  tmp_.clear();
  return e;
}

void AtomicFile::abort() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tmp_.empty()) {
    ::unlink(tmp_.c_str());
    tmp_.clear();
  }
}

}  // namespace plat::fs
