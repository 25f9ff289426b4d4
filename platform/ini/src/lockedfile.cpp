/*
 * Reads and replaces whole files under flock() locks, which are advisory and so bind only
 * processes that take them too. Both entry points follow a link, open, lock, and then check that
 * the path still names the locked file, starting over when a writer has renamed a new one into
 * place meanwhile. The writer calls change while it holds the lock and tries replaceByRename()
 * first; when that returns false, it uses rewriteInPlace() on the descriptor it has locked.
 * Closing the Fd gives up the lock.
 */
#include "plat/lockedfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace plat {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(int error, const std::string& what, const fs::path& file) {
  throw std::system_error(error, std::generic_category(), what + " " + file.string());
}

// Owns one descriptor and closes it on leaving the scope, also when an exception passes; -1 means
// that it holds none. Copying is barred because two owners would close the same number twice.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  void reset(int fd = -1) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_;
};

// Writers replace the file by renaming, so the path may name a newer file than the one locked.
bool stillNamedBy(int fd, const fs::path& file) {
  struct stat held {
  }, named{};
  if (::fstat(fd, &held) != 0) return false;
  if (::stat(file.c_str(), &named) != 0) return false;
  // Device and inode number together identify a file whatever its name.
  return held.st_dev == named.st_dev && held.st_ino == named.st_ino;
}

void lock(int fd, int how, const fs::path& file) {
  // A signal can interrupt the wait, and the lock is then asked for again.
  while (::flock(fd, how) != 0) {
    if (errno != EINTR) fail(errno, "cannot lock", file);
  }
}

std::string readAll(int fd, const fs::path& file) {
  std::string content;
  char buffer[65536];
  off_t offset = 0;
  for (;;) {
    // pread() takes its own offset, so the position of the descriptor plays no part. A call may
    // return less than the buffer holds; 0 marks the end of the file.
    ssize_t n = ::pread(fd, buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot read", file);
    }
    if (n == 0) return content;
    content.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
}

void writeAll(int fd, const std::string& content, const fs::path& file) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::pwrite(fd, content.data() + done, content.size() - done, static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, "cannot write", file);
    }
    // A write can be partial, so the next one continues behind the bytes already stored.
    done += static_cast<size_t>(n);
  }
}

// Renaming onto a link would replace the link itself, so the work is done on the path of its
// target, which also puts the temporary file in the target's folder.
fs::path resolve(const fs::path& file) {
  std::error_code ec;
  if (!fs::is_symlink(file, ec)) return file;
  fs::path target = fs::canonical(file, ec);
  return ec ? file : target;
}

void rewriteInPlace(int fd, const std::string& content, const fs::path& file) {
  writeAll(fd, content, file);
  // Shorter content leaves the tail of the old one behind: 10 bytes written over 25 leave 15 to
  // cut off.
  if (::ftruncate(fd, static_cast<off_t>(content.size())) != 0) fail(errno, "cannot truncate", file);
  if (::fsync(fd) != 0) fail(errno, "cannot flush", file);
}

// Writes content to a temporary file beside file and renames it over file. False when the
// replacement cannot keep the owner or no temporary file can be made: the caller then rewrites
// in place.
bool replaceByRename(const fs::path& file, const std::string& content, const struct stat& current, mode_t mode) {
  fs::path parent = file.parent_path();
  // The same folder keeps the rename within one file system, which rename() requires. mkostemp()
  // puts the chosen name into this string.
  std::string pattern = (parent / ("." + file.filename().string() + ".XXXXXX")).string();
  Fd temp(::mkostemp(pattern.data(), O_CLOEXEC));
  if (temp.get() < 0) {
    if (errno == EACCES || errno == EPERM) return false;
    fail(errno, "cannot create a temporary file for", file);
  }
  // Deletes the temporary file on an early return or an exception, until the rename has gone
  // through.
  struct Remover {
    std::string path;
    bool armed = true;
    ~Remover() {
      if (armed) ::unlink(path.c_str());
    }
  } remover{pattern};

  if (::fchown(temp.get(), current.st_uid, current.st_gid) != 0) {
    if (errno == EPERM) return false;
    fail(errno, "cannot set the owner of", file);
  }
  // Set after the owner, because a change of owner can clear the set-user-ID and set-group-ID
  // bits.
  if (::fchmod(temp.get(), mode) != 0) fail(errno, "cannot set the mode of", file);
  writeAll(temp.get(), content, file);
  // Flushed before the rename, so that after a crash the name does not point at content that had
  // not reached the disk.
  if (::fsync(temp.get()) != 0) fail(errno, "cannot flush", file);
  temp.reset();
  if (::rename(pattern.c_str(), file.c_str()) != 0) fail(errno, "cannot replace", file);
  remover.armed = false;
  return true;
}

}  // namespace

std::optional<std::string> readLockedFile(const fs::path& path) {
  fs::path file = resolve(path);
  for (;;) {
    Fd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
      if (errno == ENOENT) return std::nullopt;
      fail(errno, "cannot open", file);
    }
    lock(fd.get(), LOCK_SH, file);
    if (!stillNamedBy(fd.get(), file)) continue;
    return readAll(fd.get(), file);
  }
}

void rewriteLockedFile(const fs::path& path, const FileChange& change, const LockedFileOptions& options) {
  fs::path file = resolve(path);
  for (;;) {
    bool created = false;
    Fd fd(::open(file.c_str(), O_RDWR | O_CLOEXEC));
    if (fd.get() < 0) {
      if (errno != ENOENT) fail(errno, "cannot open", file);
      // A file of secrets starts without group and other bits, even while it is still empty: 0666
      // becomes 0600.
      mode_t mode = options.ownerOnly ? (options.createMode & 0700) : options.createMode;
      fd.reset(::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
      if (fd.get() < 0) {
        if (errno == EEXIST) continue;
        fail(errno, "cannot create", file);
      }
      created = true;
    }
    lock(fd.get(), LOCK_EX, file);
    if (!stillNamedBy(fd.get(), file)) continue;

    // A file made only to hold the lock must not outlive a change that wrote nothing or failed.
    struct CreatedRemover {
      // Declared after fd, so the destructor runs before fd is closed: the name goes while the
      // lock is still held, and a process waiting for that lock finds the file gone and starts
      // over.
      const fs::path& file;
      bool armed;
      ~CreatedRemover() {
        if (armed) ::unlink(file.c_str());
      }
    } remover{file, created};

    struct stat current {};
    if (::fstat(fd.get(), &current) != 0) fail(errno, "cannot inspect", file);
    std::optional<std::string> before;
    // A file made just now counts as missing, so change gets nullopt and not an empty string.
    if (!created) before = readAll(fd.get(), file);
    std::optional<std::string> after = change(before);
    // Keeps the permission, set-ID and sticky bits and drops the file type. With ownerOnly, 0644
    // then becomes 0600.
    mode_t mode = current.st_mode & 07777;
    if (options.ownerOnly) mode &= 07700;
    if (!after) {
      // Even an unchanged file of secrets is closed to others once somebody has opened it up.
      if (!created && mode != (current.st_mode & 07777) && ::fchmod(fd.get(), mode) != 0)
        fail(errno, "cannot set the mode of", file);
      return;
    }
    if (!replaceByRename(file, *after, current, mode)) {
      if ((current.st_mode & 07777) != mode && ::fchmod(fd.get(), mode) != 0)
        fail(errno, "cannot set the mode of", file);
      // The mode was narrowed first, so new secrets do not go into a file that others may still
      // open.
      rewriteInPlace(fd.get(), *after, file);
    }
    remover.armed = false;
    return;
  }
}

}  // namespace plat
