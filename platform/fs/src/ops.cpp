/*
 * Works on whole entries named by Windows paths: attributes, folders, deleting, copying, moving
 * and temporary names. An operation on a path first has resolve turn it into a POSIX one; those
 * that make an entry go on when resolve says kFileNotFound, since the path it gives then is the
 * place for the new entry. copyFile and moveFile share copyResolved, which gives the target its
 * name only once the copy is complete. System errors become Error codes through errno, which has
 * to be read before another call can change it.
 */
#include "plat/fs/ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>

#include "io.h"
#include "plat/fs/path.h"

namespace plat::fs {
namespace {

std::string parentOf(const std::string& posix) {
  size_t cut = posix.find_last_of('/');
  if (cut == std::string::npos) return ".";
  if (cut == 0) return "/";
  return posix.substr(0, cut);
}

std::string lastNameOf(const std::string& path) {
  size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The data goes to a temporary file that is then renamed to the target, so a copy that fails
// leaves an existing target as it was.
Error copyResolved(const std::string& fromPosix, const std::string& toPosix, bool replace) {
  // Without O_NONBLOCK the open of a FIFO with no writer would hang before fstat could refuse it.
  // The flag is cleared again before the copying starts.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  int in = ::open(fromPosix.c_str(), flags);
  if (in < 0) return fromErrno(errno);
  struct stat st;
  if (::fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(in);
    return kAccessDenied;
  }
  detail::clearNonBlocking(in, flags);
  std::string tmp;
  Error e = detail::copyToTempAt(in, st, AT_FDCWD, toPosix, tmp);
  ::close(in);
  if (e != kOk) return e;
  int rc =
      replace ? ::rename(tmp.c_str(), toPosix.c_str()) : detail::renameNoReplaceAt(AT_FDCWD, tmp, AT_FDCWD, toPosix);
  if (rc != 0) {
    Error err = errno == EEXIST ? kFileExists : fromErrno(errno);
    ::unlink(tmp.c_str());
    return err;
  }
  return kOk;
}

}  // namespace

Error getAttributes(const std::string& win, Attributes& out) {
  out = Attributes{};
  Resolved r = resolve(win);
  if (r.error != kOk) return r.error;
  struct stat lst, st;
  if (::lstat(r.posix.c_str(), &lst) != 0) return fromErrno(errno);
  out.link = S_ISLNK(lst.st_mode);
  // A link that leads nowhere is described by its own data: link set, not a directory, size 0.
  if (::stat(r.posix.c_str(), &st) != 0) st = lst;
  out.directory = S_ISDIR(st.st_mode);
  out.readOnly = (st.st_mode & S_IWUSR) == 0;
  out.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
  return kOk;
}

Error setReadOnly(const std::string& win, bool readOnly) {
  Resolved r = resolve(win);
  if (r.error != kOk) return r.error;
  struct stat st;
  if (::stat(r.posix.c_str(), &st) != 0) return fromErrno(errno);
  mode_t mode = st.st_mode & 07777;
  // Setting takes the write bit from owner, group and others, clearing gives it back to the owner
  // alone: 0664 becomes 0444, then 0644.
  mode = readOnly ? (mode & ~static_cast<mode_t>(0222)) : (mode | S_IWUSR);
  if (::chmod(r.posix.c_str(), mode) != 0) return fromErrno(errno);
  return kOk;
}

Error createDirectory(const std::string& win) {
  Resolved r = resolve(win);
  if (r.error == kOk) return kAlreadyExists;
  if (r.error != kFileNotFound) return r.error;
  if (::mkdir(r.posix.c_str(), 0777) != 0) return fromErrno(errno, true);
  return kOk;
}

Error removeDirectory(const std::string& win) {
  Resolved r = resolve(win);
  if (r.error != kOk) return r.error;
  struct stat lst, st;
  if (::lstat(r.posix.c_str(), &lst) != 0) return fromErrno(errno);
  if (S_ISLNK(lst.st_mode)) {
    // A link to a folder goes as the link; the folder it names stays.
    if (::stat(r.posix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDirectory;
    return ::unlink(r.posix.c_str()) == 0 ? kOk : fromErrno(errno);
  }
  if (!S_ISDIR(lst.st_mode)) return kDirectory;
  if (::rmdir(r.posix.c_str()) != 0) return errno == EEXIST ? kDirNotEmpty : fromErrno(errno, true);
  return kOk;
}

Error deleteFile(const std::string& win) {
  Resolved r = resolve(win);
  if (r.error != kOk) return r.error;
  struct stat lst;
  if (::lstat(r.posix.c_str(), &lst) != 0) return fromErrno(errno);
  if (S_ISDIR(lst.st_mode)) return kAccessDenied;
  // unlink needs write permission on the folder, not on the file, so a read-only file has to be
  // refused here. A link's own mode says nothing of this kind, and its target stays.
  if (!S_ISLNK(lst.st_mode) && (lst.st_mode & S_IWUSR) == 0) return kAccessDenied;
  if (::unlink(r.posix.c_str()) != 0) return fromErrno(errno);
  return kOk;
}

Error copyFile(const std::string& from, const std::string& to, bool failIfExists) {
  Resolved src = resolve(from);
  if (src.error != kOk) return src.error;
  Resolved dst = resolve(to);
  bool exists = dst.error == kOk;
  if (!exists && dst.error != kFileNotFound) return dst.error;
  if (exists) {
    if (failIfExists) return kFileExists;
    struct stat st;
    if (::stat(dst.posix.c_str(), &st) != 0) return fromErrno(errno);
    if (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0) return kAccessDenied;
  }
  // A target that was absent is not replaced if it has appeared since the look above; the copy
  // then ends with kFileExists.
  return copyResolved(src.posix, dst.posix, exists);
}

Error moveFile(const std::string& from, const std::string& to) {
  Resolved src = resolve(from);
  if (src.error != kOk) return src.error;
  Resolved dst = resolve(to);
  std::string target = dst.posix;
  if (dst.error == kOk) {
    // The same entry under another case: a rename of the letters only.
    if (dst.posix != src.posix) return kAlreadyExists;
    // dst.posix has the letters as they are on disk, so the new spelling comes from the argument:
    // moving a.txt to A.TXT keeps the source's folder and takes "A.TXT" from to.
    target = parentOf(src.posix) + "/" + lastNameOf(to);
    if (target == src.posix) return kOk;
  } else if (dst.error != kFileNotFound) {
    return dst.error;
  }
  if (detail::renameNoReplaceAt(AT_FDCWD, src.posix, AT_FDCWD, target) == 0) return kOk;
  if (errno == EEXIST) return kAlreadyExists;
  // A rename cannot cross file systems. For that error alone a regular file is copied and the
  // source deleted, in this order, so that a failed copy loses nothing.
  if (errno != EXDEV) return fromErrno(errno, true);
  struct stat st;
  if (::lstat(src.posix.c_str(), &st) != 0) return fromErrno(errno);
  if (!S_ISREG(st.st_mode)) return kNotSameDevice;
  if (Error e = copyResolved(src.posix, target, false); e != kOk) return e == kFileExists ? kAlreadyExists : e;
  if (::unlink(src.posix.c_str()) != 0) return fromErrno(errno);
  return kOk;
}

Error copyLink(const std::string& from, const std::string& to) {
  Resolved src = resolve(from);
  if (src.error != kOk) return src.error;
  Resolved dst = resolve(to);
  if (dst.error == kOk) return kFileExists;
  if (dst.error != kFileNotFound) return dst.error;
  std::string text(4096, '\0');
  ssize_t n = ::readlink(src.posix.c_str(), text.data(), text.size());
  if (n < 0) return errno == EINVAL ? kInvalidParameter : fromErrno(errno);
  // readlink cuts a long text short without an error, so a full buffer may hold only a part; 4095
  // bytes is the longest text accepted.
  if (static_cast<size_t>(n) >= text.size()) return kFilenameTooLong;
  text.resize(static_cast<size_t>(n));
  if (::symlink(text.c_str(), dst.posix.c_str()) != 0) return fromErrno(errno);
  return kOk;
}

Error tempPath(std::string& win) {
  const char* env = std::getenv("TMPDIR");
  std::string posix = env && *env ? env : "/tmp";
  win = toWindows(posix);
  if (win.empty()) return kPathNotFound;
  if (win.back() != '\\') win += '\\';
  return kOk;
}

// A nonzero unique only puts a name together, without looking whether it is taken. Zero searches
// for a free name and leaves an empty file there, which keeps the name reserved for the caller.
Error tempFileName(const std::string& winDir, const std::string& prefix, std::uint32_t unique, std::string& outWin) {
  outWin.clear();
  Resolved dir = resolve(winDir);
  if (dir.error != kOk) return dir.error == kFileNotFound ? kPathNotFound : dir.error;
  struct stat st;
  if (::stat(dir.posix.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return kDirectory;
  std::string base = winDir;
  while (!base.empty() && (base.back() == '\\' || base.back() == '/')) base.pop_back();
  std::string pre = prefix.substr(0, 3);
  auto nameFor = [&](std::uint32_t n) {
    char num[8];
    // The low 16 bits give at most four digits, which fit num: prefix "report" and 0x1A2B make
    // "rep1A2B.TMP".
    std::snprintf(num, sizeof num, "%X", static_cast<unsigned>(n & 0xFFFF));
    return pre + num + ".TMP";
  };
  if (unique != 0) {
    outWin = base + "\\" + nameFor(unique);
    return kOk;
  }
  std::uint32_t start =
      (static_cast<std::uint32_t>(::getpid()) ^ static_cast<std::uint32_t>(std::time(nullptr))) & 0xFFFF;
  for (std::uint32_t i = 0; i < 0x10000; ++i) {
    std::uint32_t n = (start + i) & 0xFFFF;
    if (n == 0) continue;
    std::string name = nameFor(n);
    std::string winName = base + "\\" + name;
    if (resolve(winName).error != kFileNotFound) continue;  // taken, in some letter case
    std::string posix = dir.posix == "/" ? "/" + name : dir.posix + "/" + name;
    // O_EXCL makes the test and the creation one step: if another process takes the name after
    // resolve, EEXIST leads on to the next number.
    int fd = ::open(posix.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      outWin = winName;
      return kOk;
    }
    if (errno != EEXIST) return fromErrno(errno);
  }
  return kFileExists;
}

}  // namespace plat::fs
