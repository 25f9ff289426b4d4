// A file opened as Windows opens one: with a share mode that other opens of the same process
// must respect, a file position, and byte-range locks that exclude other opens.
//
// Share modes: every open says what it does (read, write) and what it lets others do (kShare*
// bits). An open is refused with kSharingViolation when it would do what an earlier open of the
// same file (by device and inode) does not allow, or when an earlier open does what it does not
// allow; deleting, moving or replacing the file counts as a use that kShareDelete allows. The
// rules hold between the opens of this process (the connections of a server); other processes
// are not asked.
//
// Locks: open-file-description locks, so that two opens of one file in one process exclude each
// other (classic POSIX locks belong to the process and would not). They are advisory: they
// exclude other lockers, which every user of a shared file is expected to be.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "plat/fs/error.h"
#include "plat/fs/file.h"

namespace plat::fs {

class HomeFolder;
namespace detail {
class Registration;
}

enum : unsigned {
  kShareNone = 0,
  kShareRead = 1,
  kShareWrite = 2,
  kShareDelete = 4,
};

enum class SeekOrigin { Begin, Current, End };

enum class LockWait { Wait, FailImmediately };

class WinFile {
 public:
  WinFile() = default;
  ~WinFile();
  WinFile(WinFile&& other) noexcept;
  WinFile& operator=(WinFile&& other) noexcept;
  WinFile(const WinFile&) = delete;
  WinFile& operator=(const WinFile&) = delete;

  // Opens a file that a client names beneath a home folder (home.h has the rules of the name).
  // Only disk files open: a folder is refused with kAccessDenied; a FIFO, device or socket with
  // kInvalidName, at once (opening never blocks). Writing to a read-only file (no write
  // permission for its owner) is refused with kAccessDenied. CreateAlways and TruncateExisting
  // empty the file only once the share check has passed, and never while it is mapped
  // (kUserMappedFile).
  Error open(const HomeFolder& home, const std::string& name, Access access, Disposition disposition, unsigned share);
  // The same for a Windows path through the drive table (a name from the program's settings,
  // not from a client).
  Error openPath(const std::string& win, Access access, Disposition disposition, unsigned share);
  bool isOpen() const { return fd_ >= 0; }
  Error close();
  Access access() const { return access_; }

  // Moves the file position; position (when given) receives the new one. A position before the
  // start is refused with kNegativeSeek; one past the end is allowed, and writing there fills
  // the gap with zero bytes.
  Error seek(std::int64_t distance, SeekOrigin origin, std::uint64_t* position = nullptr);
  // Reads up to n bytes at the position and moves it; got is 0 at the end of the file.
  // kAccessDenied on a file opened for writing only.
  Error read(void* buffer, std::size_t n, std::size_t& got);
  // Writes at the position and moves it. kAccessDenied on a file opened for reading only. When
  // the disk fails after part of the data was written, the call succeeds with written < n.
  Error write(const void* buffer, std::size_t n, std::size_t& written);
  Error size(std::uint64_t& out) const;

  // An exclusive lock on length bytes from offset (past the end of the file too), which other
  // opens of the file cannot lock until it is unlocked or the file closed. Waits until the range
  // is free, or fails with kLockViolation when asked not to. A length of 0 locks nothing. On a
  // file opened for reading only the system grants a read lock instead: it still excludes every
  // lock of a writer, but not the lock of another reader.
  Error lock(std::uint64_t offset, std::uint64_t length, LockWait wait = LockWait::Wait);
  Error unlock(std::uint64_t offset, std::uint64_t length);

 private:
  friend class FileMapping;
  // known: what a look at the entry just now saw of it, where the caller has that.
  Error openEntry(int dirfd, const std::string& name, bool followLinks, Access access, Disposition disposition,
                  unsigned share, const struct stat* known = nullptr);

  int fd_ = -1;
  Access access_ = Access::Read;
  std::shared_ptr<detail::Registration> registration_;
};

}  // namespace plat::fs
