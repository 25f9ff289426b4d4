/*
 * Puts files in place under a name without exposing half-made ones. copyToTempAt writes a complete
 * copy under a temporary name in the target's own folder, so that the caller can finish with a
 * rename, and renameNoReplaceAt is such a rename that fails when the target exists.
 */
#include "io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <random>

namespace plat::fs::detail {
namespace {

// The name "dir/.last.XXXXXX" beside a target path, with a fresh random suffix.
std::string tempNameBeside(const std::string& target, std::mt19937_64& rng) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  size_t cut = target.find_last_of('/');
  std::string dir = cut == std::string::npos ? std::string() : target.substr(0, cut + 1);
  std::string last = cut == std::string::npos ? target : target.substr(cut + 1);
  std::string name = dir + "." + last + ".";
  // The - 1 leaves out the string's terminator. "docs/a.txt" becomes "docs/.a.txt." and six random
  // characters.
  for (int i = 0; i < 6; ++i) name += kChars[rng() % (sizeof kChars - 1)];
  return name;
}

}  // namespace

int renameNoReplaceAt(int fromDir, const std::string& from, int toDir, const std::string& to) {
  if (::renameat2(fromDir, from.c_str(), toDir, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  // These two errors stand for a missing flag or system call; others, such as EEXIST, are the real
  // answer.
  if (errno != EINVAL && errno != ENOSYS) return -1;
  struct stat st;
  if (::fstatat(fromDir, from.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return -1;
  if (S_ISDIR(st.st_mode)) {
    // No atomic form for folders: test, then rename.
    if (::fstatat(toDir, to.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      errno = EEXIST;
      return -1;
    }
    return ::renameat(fromDir, from.c_str(), toDir, to.c_str());
  }
  // linkat fails with EEXIST if the target exists, which makes test and creation one step.
  if (::linkat(fromDir, from.c_str(), toDir, to.c_str(), 0) != 0) return -1;
  ::unlinkat(fromDir, from.c_str(), 0);
  return 0;
}

Error copyToTempAt(int in, const struct stat& srcStat, int dirfd, const std::string& target, std::string& tmp) {
  std::mt19937_64 rng(std::random_device{}());
  int out = -1;
  for (int attempt = 0; attempt < 100 && out < 0; ++attempt) {
    tmp = tempNameBeside(target, rng);
    // O_EXCL guarantees a new file, with a fresh name tried on a clash. Mode 0600 keeps the
    // contents private until the source's permissions are set.
    out = ::openat(dirfd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0 && errno != EEXIST) return fromErrno(errno);
  }
  if (out < 0) return kFileExists;
  char buf[65536];
  Error result = kOk;
  for (;;) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      result = fromErrno(errno);
      break;
    }
    if (n == 0) break;
    result = writeAll(out, buf, static_cast<size_t>(n));
    if (result != kOk) break;
  }
  if (result == kOk) {
    ::fchmod(out, srcStat.st_mode & 07777);
    // Set after the last write, which would change the modification time again.
    struct timespec times[2] = {srcStat.st_atim, srcStat.st_mtim};
    ::futimens(out, times);
    if (::fsync(out) != 0 && errno != EINVAL) result = fromErrno(errno);
  }
  // close can report a write error that came late.
  if (::close(out) != 0 && result == kOk) result = fromErrno(errno);
  if (result != kOk) ::unlinkat(dirfd, tmp.c_str(), 0);
  return result;
}

}  // namespace plat::fs::detail
