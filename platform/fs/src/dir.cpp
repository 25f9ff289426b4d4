/*
 * Lists the entries of one folder that match a wildcard pattern. The search path is split at its
 * last separator, the folder part is resolved on disk, and each name read from it is filtered
 * before its status is fetched. The result is sorted so that its order does not depend on the file
 * system, and an empty result is reported as kFileNotFound.
 */
#include "plat/fs/dir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "names.h"
#include "plat/fs/path.h"
#include "plat/text.h"

namespace plat::fs {
namespace {

bool match(const char* n, const char* p) {
  // Iterative wildcard match with one back-tracking point per '*'.
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*n) {
    if (*p == '*') {
      star = p++;
      resume = n;
    } else if (*p == '?' || (*p && toLowerAscii(*p) == toLowerAscii(*n))) {
      ++p;
      ++n;
    } else if (star) {
      p = star + 1;
      // A mismatch lets the last '*' take one more character and retries from there. For "aab"
      // against "*ab", the first try fails at the second 'a', then matching restarts at index 1
      // and succeeds.
      n = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == 0;
}

}  // namespace

bool matchesPattern(const std::string& name, const std::string& pattern) {
  // "*.*" also accepts names without a dot, which the general matcher would reject.
  if (pattern == "*.*" || pattern == "*") return true;
  return match(name.c_str(), pattern.c_str());
}

Error findFiles(const std::string& winSearchPath, std::vector<DirEntry>& out) {
  out.clear();
  std::string search = winSearchPath;
  for (char& c : search)
    if (c == '/') c = '\\';
  size_t cut = search.find_last_of('\\');
  std::string folder, pattern;
  if (cut == std::string::npos) {
    // "C:*.txt" or "*.txt"
    if (search.size() >= 2 && search[1] == ':') {
      folder = search.substr(0, 2);
      pattern = search.substr(2);
    } else {
      folder = ".";
      pattern = search;
    }
  } else {
    // The separator stays, because "C:\" is the root while "C:" alone is taken against the current
    // folder.
    folder = search.substr(0, cut + 1);
    pattern = search.substr(cut + 1);
  }
  if (pattern.empty()) return kFileNotFound;

  Resolved dir = resolve(folder);
  // The missing last name is the folder to search here, so the caller is told of a bad path rather
  // than of no matches.
  if (dir.error == kFileNotFound) return kPathNotFound;
  if (dir.error != kOk) return dir.error;
  detail::FolderEntries entries(::open(dir.posix.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (entries.fd() < 0) return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : fromErrno(errno);
  while (const char* name = entries.next()) {
    std::string n = name;
    // A backslash in a name would be read as a separator, so such an entry could not be named in a
    // Windows path.
    if (n == "." || n == ".." || n.find('\\') != std::string::npos) continue;
    if (!matchesPattern(n, pattern)) continue;
    // Each entry is looked at in the folder already open, not along its whole path again.
    struct stat lst;
    if (::fstatat(entries.fd(), name, &lst, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    DirEntry entry;
    entry.name = n;
    entry.link = S_ISLNK(lst.st_mode);
    struct stat st = lst;
    if (entry.link && ::fstatat(entries.fd(), name, &st, 0) != 0) st = lst;  // dangling link: a plain entry
    entry.directory = S_ISDIR(st.st_mode);
    entry.size = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
    entry.readOnly = (st.st_mode & S_IWUSR) == 0;
    out.push_back(std::move(entry));
  }
  // Names that differ only in case, such as "A" and "a", fall back to byte order, which keeps the
  // order fixed.
  std::sort(out.begin(), out.end(), [](const DirEntry& a, const DirEntry& b) {
    std::string fa = lowerAscii(a.name), fb = lowerAscii(b.name);
    return fa != fb ? fa < fb : a.name < b.name;
  });
  return out.empty() ? kFileNotFound : kOk;
}

}  // namespace plat::fs
