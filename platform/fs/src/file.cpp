/*
 * Opens, reads and writes files by Windows path through an object that owns one descriptor. open()
 * resolves the name, applies the disposition and permission rules, and only then asks the system;
 * the other calls work on the descriptor it stored. Moving an object leaves the source closed, so
 * a descriptor has one owner.
 */
#include "plat/fs/file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "io.h"
#include "plat/fs/path.h"

namespace plat::fs {

File::~File() { close(); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

Error File::open(const std::string& win, Access access, Disposition disposition) {
  // The previous file is closed even when this open then fails.
  close();
  Resolved r = resolve(win);
  bool exists = r.error == kOk;
  if (!exists && r.error != kFileNotFound) return r.error;
  // Without O_NONBLOCK, opening a FIFO could wait for its other end; the flag is cleared again
  // once the file is open.
  int flags = O_CLOEXEC | O_NONBLOCK;
  flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  switch (disposition) {
    case Disposition::OpenExisting:
      if (!exists) return kFileNotFound;
      break;
    case Disposition::CreateNew:
      if (exists) return kFileExists;
      flags |= O_CREAT | O_EXCL;
      break;
    case Disposition::CreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    case Disposition::OpenAlways:
      flags |= O_CREAT;
      break;
    case Disposition::TruncateExisting:
      if (!exists) return kFileNotFound;
      flags |= O_TRUNC;
      break;
  }
  // CreateAlways with read access still empties the file, so it counts as writing.
  bool writes = access != Access::Read || disposition == Disposition::CreateAlways ||
                disposition == Disposition::TruncateExisting;
  if (exists) {
    // What the look-up saw of the entry serves, where it saw it as written and no link.
    struct stat st;
    if (r.entry)
      st = *r.entry;
    else if (::stat(r.posix.c_str(), &st) != 0)
      return fromErrno(errno);
    if (S_ISDIR(st.st_mode)) return kAccessDenied;
    // Tested here because a process running as root would be let past the permission bits by the
    // system.
    if (writes && (st.st_mode & S_IWUSR) == 0) return kAccessDenied;
  }
  int fd = ::open(r.posix.c_str(), flags, 0666);
  if (fd < 0) return fromErrno(errno);
  struct stat st;
  // Looked at again through the descriptor, since the entry may have changed after the look-up.
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    return kAccessDenied;
  }
  detail::clearNonBlocking(fd, flags);
  fd_ = fd;
  return kOk;
}

Error File::close() {
  if (fd_ < 0) return kOk;
  int rc = ::close(fd_);
  // Forgotten even when close fails: the number may already belong to another file, so a second
  // close could hit that one.
  fd_ = -1;
  return rc == 0 ? kOk : fromErrno(errno);
}

Error File::read(void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return kInvalidHandle;
  for (;;) {
    ssize_t r = ::read(fd_, buffer, n);
    if (r >= 0) {
      got = static_cast<std::size_t>(r);
      return kOk;
    }
    // A signal that arrives before any byte was read only restarts the call.
    if (errno != EINTR) return fromErrno(errno);
  }
}

Error File::write(const void* buffer, std::size_t n) {
  if (fd_ < 0) return kInvalidHandle;
  return detail::writeAll(fd_, buffer, n);
}

Error File::size(std::uint64_t& out) const { return detail::sizeOf(fd_, out); }

// Reads until a read returns nothing instead of relying on the size, so a file that grows
// meanwhile is still read to its end. On a read error, out keeps what was read so far.
Error readWholeFile(const std::string& win, std::string& out) {
  out.clear();
  File f;
  if (Error e = f.open(win, Access::Read, Disposition::OpenExisting); e != kOk) return e;
  char buf[65536];
  for (;;) {
    std::size_t got = 0;
    if (Error e = f.read(buf, sizeof buf, got); e != kOk) return e;
    if (got == 0) break;
    out.append(buf, got);
  }
  return kOk;
}

}  // namespace plat::fs
