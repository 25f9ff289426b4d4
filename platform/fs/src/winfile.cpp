/*
 * Gives regular files Windows behaviour on top of POSIX descriptors: dispositions, share modes,
 * positions and byte-range locks. open and openPath find the entry by different ways and both end
 * in openEntry, which opens it and enters it in the process-wide OpenRegistry under that
 * registry's mutex. An open WinFile holds a descriptor and a Registration, and close gives up
 * both. Locks are tied to the open file description rather than to the process, so two opens
 * within one process can exclude each other.
 */
#include "plat/fs/winfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <mutex>
#include <utility>

#include "beneath.h"
#include "io.h"
#include "plat/fs/home.h"
#include "plat/fs/path.h"
#include "registry.h"

namespace plat::fs {

using detail::OpenMode;
using detail::OpenRegistry;

namespace {

constexpr std::uint64_t kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());

}  // namespace

WinFile::~WinFile() { close(); }

WinFile::WinFile(WinFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), access_(other.access_), registration_(std::move(other.registration_)) {}

WinFile& WinFile::operator=(WinFile&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    access_ = other.access_;
    registration_ = std::move(other.registration_);
  }
  return *this;
}

Error WinFile::close() {
  // Dropping the last reference takes the registry's mutex, so close must not be called with that
  // mutex held.
  registration_.reset();
  if (fd_ < 0) return kOk;
  int rc = ::close(fd_);
  // The descriptor is given up even when close reports an error: on Linux it is free by then, and
  // a second close could hit another file that got the same number.
  fd_ = -1;
  return rc == 0 ? kOk : fromErrno(errno);
}

Error WinFile::open(const HomeFolder& home, const std::string& name, Access access, Disposition disposition,
                    unsigned share) {
  close();
  detail::Located l = detail::locate(home, name, detail::LastLink::Follow);
  if (l.error != kOk && l.error != kFileNotFound) return l.error;
  if (l.home) return kAccessDenied;
  return openEntry(l.parent.get(), l.name, false, access, disposition, share);
}

Error WinFile::openPath(const std::string& win, Access access, Disposition disposition, unsigned share) {
  close();
  Resolved r = resolve(win);
  if (r.error != kOk && r.error != kFileNotFound) return r.error;
  return openEntry(AT_FDCWD, r.posix, true, access, disposition, share, r.entry ? &*r.entry : nullptr);
}

Error WinFile::openEntry(int dirfd, const std::string& name, bool followLinks, Access access, Disposition disposition,
                         unsigned share, const struct stat* known) {
  // What is opened is looked at again once open, so a look just before serves as this one.
  struct stat st;
  bool exists = true;
  if (known) {
    st = *known;
  } else if (::fstatat(dirfd, name.c_str(), &st, followLinks ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return errno == ENOTDIR ? kPathNotFound : fromErrno(errno);
    exists = false;
  }
  bool truncate = disposition == Disposition::CreateAlways || disposition == Disposition::TruncateExisting;
  int flags = O_CLOEXEC | O_NONBLOCK | (followLinks ? 0 : O_NOFOLLOW);
  flags |= access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
  if (exists) {
    if (S_ISDIR(st.st_mode)) return kAccessDenied;
    if (!S_ISREG(st.st_mode)) return kInvalidName;  // not a disk file
    if (disposition == Disposition::CreateNew) return kFileExists;
    // The system lets a privileged user write without this bit, so the read-only attribute is
    // enforced here.
    if ((access != Access::Read || truncate) && (st.st_mode & S_IWUSR) == 0) return kAccessDenied;
  } else {
    if (disposition == Disposition::OpenExisting || disposition == Disposition::TruncateExisting) return kFileNotFound;
    // Only CreateNew insists on making the file itself; otherwise a file that has appeared since
    // the look is opened.
    flags |= O_CREAT | (disposition == Disposition::CreateNew ? O_EXCL : 0);
  }

  OpenMode mode;
  mode.read = access != Access::Write;
  // Emptying the file counts as writing, so it clashes with opens that do not share writing.
  mode.write = access != Access::Read || truncate;
  mode.share = share;
  detail::UniqueFd fd;
  // Declared outside the locked block: a registration released under the mutex would wait for that
  // same mutex in its destructor.
  std::shared_ptr<detail::Registration> registration;
  {
    OpenRegistry& registry = OpenRegistry::instance();
    // The mutex joins the conflict test and the entry; otherwise two threads could both find no
    // clash and both go on.
    std::lock_guard lock(registry.mutex());
    fd.reset(::openat(dirfd, name.c_str(), flags, 0666));
    if (!fd) {
      if (errno == ELOOP) return kCantResolveFilename;  // swapped for a link meanwhile
      if (errno == ENXIO) return kInvalidName;          // a FIFO without reader, swapped in
      return fromErrno(errno);
    }
    // The name may lead to another file than at the first look, so type and key are taken from
    // what was really opened.
    if (::fstat(fd.get(), &st) != 0) return fromErrno(errno);
    if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? kAccessDenied : kInvalidName;
    detail::FileKey key = detail::keyOf(st);
    if (registry.conflicts(key, mode)) return kSharingViolation;
    // Touching mapped pages past the new end of a shortened file would raise SIGBUS.
    if (truncate && registry.mapped(key)) return kUserMappedFile;
    registration = registry.add(key, mode);
  }
  // The file is emptied only after the share test has passed. O_TRUNC in the openat would have
  // wiped it before a clash could be found.
  if (truncate && st.st_size > 0 && ::ftruncate(fd.get(), 0) != 0) {
    Error e = fromErrno(errno);
    fd.reset();
    registration.reset();
    return e;
  }
  detail::clearNonBlocking(fd.get(), flags);
  fd_ = fd.release();
  access_ = access;
  registration_ = std::move(registration);
  return kOk;
}

Error WinFile::seek(std::int64_t distance, SeekOrigin origin, std::uint64_t* position) {
  if (fd_ < 0) return kInvalidHandle;
  std::int64_t base = 0;
  if (origin == SeekOrigin::Current) {
    off_t cur = ::lseek(fd_, 0, SEEK_CUR);
    if (cur < 0) return fromErrno(errno);
    base = cur;
  } else if (origin == SeekOrigin::End) {
    struct stat st;
    if (::fstat(fd_, &st) != 0) return fromErrno(errno);
    base = st.st_size;
  }
  std::int64_t target;
  if (__builtin_add_overflow(base, distance, &target)) return kInvalidParameter;
  // Only a target before the start is refused, such as distance -20 from position 10; one past the
  // end is allowed and does not lengthen the file by itself.
  if (target < 0) return kNegativeSeek;
  if (::lseek(fd_, static_cast<off_t>(target), SEEK_SET) < 0) return fromErrno(errno);
  if (position) *position = static_cast<std::uint64_t>(target);
  return kOk;
}

Error WinFile::read(void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (fd_ < 0) return kInvalidHandle;
  if (access_ == Access::Write) return kAccessDenied;
  char* p = static_cast<char*>(buffer);
  // One read may bring less than asked, so the loop runs on to n bytes or the end. kOk with got
  // below n means the end, or an error after some bytes had arrived.
  while (got < n) {
    ssize_t r = ::read(fd_, p + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return got > 0 ? kOk : fromErrno(errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return kOk;
}

Error WinFile::write(const void* buffer, std::size_t n, std::size_t& written) {
  written = 0;
  if (fd_ < 0) return kInvalidHandle;
  if (access_ == Access::Read) return kAccessDenied;
  const char* p = static_cast<const char*>(buffer);
  while (written < n) {
    ssize_t w = ::write(fd_, p + written, n - written);
    if (w < 0) {
      if (errno == EINTR) continue;
      // A failure after a part was written still gives kOk, so the caller has to compare written
      // with n.
      return written > 0 ? kOk : fromErrno(errno);
    }
    written += static_cast<std::size_t>(w);
  }
  return kOk;
}

Error WinFile::size(std::uint64_t& out) const { return detail::sizeOf(fd_, out); }

namespace {

Error setLock(int fd, short type, std::uint64_t offset, std::uint64_t length, bool wait) {
  // The first test keeps the subtraction from wrapping, and the subtraction avoids the sum offset
  // + length, which could overflow.
  if (offset > kMaxOffset || length > kMaxOffset - offset) return kInvalidParameter;
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(offset);
  fl.l_len = static_cast<off_t>(length);
  fl.l_pid = 0;  // required for open-file-description locks
  for (;;) {
    if (::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &fl) == 0) return kOk;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EACCES) return kLockViolation;
    return fromErrno(errno);
  }
}

}  // namespace

Error WinFile::lock(std::uint64_t offset, std::uint64_t length, LockWait wait) {
  if (fd_ < 0) return kInvalidHandle;
  // For fcntl a length of 0 means everything from the offset on, so an empty range must not get
  // that far.
  if (length == 0) return kOk;
  // The system grants write locks only to descriptions open for writing.
  short type = access_ == Access::Read ? F_RDLCK : F_WRLCK;
  return setLock(fd_, type, offset, length, wait == LockWait::Wait);
}

Error WinFile::unlock(std::uint64_t offset, std::uint64_t length) {
  if (fd_ < 0) return kInvalidHandle;
  if (length == 0) return kOk;
  return setLock(fd_, F_UNLCK, offset, length, false);
}

}  // namespace plat::fs
