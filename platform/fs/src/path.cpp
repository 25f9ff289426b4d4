#include "plat/fs/path.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

#include "names.h"
#include "plat/fs/drives.h"
#include "plat/text.h"

namespace plat::fs {
namespace {

void splitInto(const std::string& text, std::vector<std::string>& names) {
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('\\', pos);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(pos, end - pos);
    if (name.empty() || name == ".") {
      // nothing
    } else if (name == "..") {
      if (!names.empty()) names.pop_back();  // ".." at the root stays at the root
    } else {
      names.push_back(name);
    }
    pos = end + 1;
  }
}

std::string joinPosix(const std::string& root, const std::string& name) {
  if (root == "/") return "/" + name;
  return root + "/" + name;
}

// joinPosix(path, name) in place: a path built name by name grows in its own storage rather than
// being made anew for each name.
void appendPosix(std::string& path, const std::string& name) {
  if (path != "/") path += '/';
  path += name;
}

// The root followed by every name, in storage made once for the whole.
std::string posixOf(const std::string& root, const std::vector<std::string>& names) {
  std::size_t length = root.size();
  for (const std::string& n : names) length += n.size() + 1;
  std::string posix;
  posix.reserve(length);
  posix = root;
  for (const std::string& n : names) appendPosix(posix, n);
  return posix;
}

}  // namespace

namespace detail {

bool validName(const std::string& name) {
  for (unsigned char c : name) {
    if (c < 32) return false;
    switch (c) {
      case '<':
      case '>':
      case ':':
      case '"':
      case '|':
      case '?':
      case '*':
        return false;
      default:
        break;
    }
  }
  return true;
}

FolderEntries::~FolderEntries() {
  if (m_fd >= 0) ::close(m_fd);
}

const char* FolderEntries::next() {
  if (m_fd < 0) return nullptr;
  if (m_at >= m_end) {
    const ssize_t got = ::getdents64(m_fd, m_buffer, sizeof m_buffer);
    if (got <= 0) return nullptr;
    m_at = 0;
    m_end = static_cast<std::size_t>(got);
  }
  const auto* entry = reinterpret_cast<const dirent64*>(m_buffer + m_at);
  m_at += entry->d_reclen;
  return entry->d_name;
}

std::optional<std::string> findIgnoringCase(int dirfd, const char* dir, const std::string& name) {
  FolderEntries entries(::openat(dirfd, dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  std::optional<std::string> best;
  while (const char* entry = entries.next()) {
    const std::string_view n(entry);
    if (n == "." || n == "..") continue;
    if (equalsIgnoreCase(n, name) && (!best || n < *best)) best = std::string(n);
  }
  return best;
}

}  // namespace detail

std::string WindowsPath::text() const {
  std::string s(1, drive);
  s += ":\\";
  for (size_t i = 0; i < names.size(); ++i) {
    if (i) s += '\\';
    s += names[i];
  }
  return s;
}

std::string toWindows(const std::string& posixIn) {
  std::string posix = posixIn;
  if (posix.empty() || posix[0] != '/') {
    char buf[PATH_MAX];
    if (!::getcwd(buf, sizeof buf)) return "";
    posix = posix.empty() ? std::string(buf) : joinPosix(buf, posix);
  }
  // Lexical clean-up of the POSIX form first, so that the drive match sees plain names.
  std::vector<std::string> parts;
  {
    size_t pos = 1;
    while (pos <= posix.size()) {
      size_t end = posix.find('/', pos);
      if (end == std::string::npos) end = posix.size();
      std::string name = posix.substr(pos, end - pos);
      if (name == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!name.empty() && name != ".") {
        parts.push_back(name);
      }
      pos = end + 1;
    }
  }
  std::string clean = "/";
  for (size_t i = 0; i < parts.size(); ++i) clean += (i ? "/" : "") + parts[i];

  std::optional<DriveMapping> best;
  for (const DriveMapping& d : drives()) {
    bool covers =
        d.root == "/" || clean == d.root ||
        (clean.size() > d.root.size() && clean.compare(0, d.root.size(), d.root) == 0 && clean[d.root.size()] == '/');
    // The longest root wins; among equal roots the letter nearest the end of the alphabet (Z:).
    if (covers && (!best || d.root.size() >= best->root.size())) best = d;
  }
  if (!best) return "";
  std::string rest = best->root == "/"                  ? clean.substr(1)
                     : clean.size() > best->root.size() ? clean.substr(best->root.size() + 1)
                                                        : std::string();
  std::string out(1, best->letter);
  out += ":\\";
  for (char c : rest) out += (c == '/') ? '\\' : c;
  return out;
}

std::string currentDirectory() {
  char buf[PATH_MAX];
  if (!::getcwd(buf, sizeof buf)) return "";
  return toWindows(buf);
}

Error parse(const std::string& winIn, WindowsPath& out) {
  out = WindowsPath{};
  std::string win = winIn;
  for (char& c : win)
    if (c == '/') c = '\\';
  if (win.empty()) return kPathNotFound;
  if (win.size() >= 2 && win[0] == '\\' && win[1] == '\\') return kBadNetPath;

  WindowsPath base;
  std::string rest;
  auto current = [&]() -> Error {
    std::string cwd = currentDirectory();
    if (cwd.empty()) return kPathNotFound;
    base.drive = cwd[0];
    splitInto(cwd.substr(3), base.names);
    return kOk;
  };
  if (win.size() >= 2 && win[1] == ':' && isAsciiLetter(win[0])) {
    char drive = toUpperAscii(win[0]);
    rest = win.substr(2);
    if (!rest.empty() && rest[0] == '\\') {
      base.drive = drive;
    } else {
      Error e = current();
      if (e != kOk || base.drive != drive) {
        base = WindowsPath{};
        base.drive = drive;
      }
    }
  } else if (win[0] == '\\') {
    if (Error e = current(); e != kOk) return e;
    base.names.clear();
    rest = win;
  } else {
    if (Error e = current(); e != kOk) return e;
    rest = win;
  }
  if (!driveRoot(base.drive)) return kPathNotFound;
  // One walk over base and rest together, so that ".." in the rest may climb into the base.
  std::string joined;
  for (auto& n : base.names) joined += n + "\\";
  joined += rest;
  std::vector<std::string> names;
  splitInto(joined, names);
  for (const std::string& n : names)
    if (!detail::validName(n)) return kInvalidName;
  out.drive = base.drive;
  out.names = std::move(names);
  return kOk;
}

Error toPosix(const std::string& win, std::string& posix) {
  WindowsPath p;
  if (Error e = parse(win, p); e != kOk) return e;
  std::optional<std::string> root = driveRoot(p.drive);
  if (!root) return kPathNotFound;
  posix = posixOf(*root, p.names);
  return kOk;
}

Resolved resolve(const std::string& win) {
  Resolved r;
  WindowsPath p;
  if (Error e = parse(win, p); e != kOk) {
    r.error = e;
    return r;
  }
  std::optional<std::string> root = driveRoot(p.drive);
  if (!root) {
    r.error = kPathNotFound;
    return r;
  }
  // A path whose every name is there as written is what the walk below would find, part by part:
  // every part on the way is then a folder, or a link to one, of that very name. One look at the
  // whole path answers it; only a path with a name missing as written needs the walk, which
  // looks for that name ignoring case and tells which part is missing.
  std::string cur = *root;
  size_t first = 0;
  // Whether the look at the whole path already told that the first name of the walk is missing
  // as written.
  bool firstMissing = false;
  if (!p.names.empty()) {
    std::string whole = posixOf(*root, p.names);
    // The folder is what precedes the last name and its separator.
    const std::size_t folderLength = whole.size() - p.names.back().size() - 1;
    struct stat st;
    if (::lstat(whole.c_str(), &st) == 0) {
      r.posix = std::move(whole);
      r.error = kOk;
      if (!S_ISLNK(st.st_mode)) r.entry = st;
      return r;
    }
    // Only the last name missing as written, in a folder that is there as written (a file not
    // made yet, or one in another letter case): the walk would find the folders as they are, so
    // it starts at that name.
    std::string folder = p.names.size() >= 2 && errno == ENOENT ? whole.substr(0, folderLength) : std::string();
    if (!folder.empty() && ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      cur = std::move(folder);
      first = p.names.size() - 1;
      firstMissing = true;
    }
  }
  for (size_t i = first; i < p.names.size(); ++i) {
    const std::string& name = p.names[i];
    bool last = i + 1 == p.names.size();
    std::string exact = joinPosix(cur, name);
    struct stat st;
    std::optional<std::string> found;
    // Whether a part found as written is a folder: what lstat saw, unless it is a link.
    bool knownFolder = false;
    const bool look = i != first || !firstMissing;
    if (look && ::lstat(exact.c_str(), &st) == 0) {
      found = exact;
      knownFolder = S_ISDIR(st.st_mode);
      if (last && !S_ISLNK(st.st_mode)) r.entry = st;
    } else if (look && errno != ENOENT) {
      r.error = errno == ENOTDIR ? kPathNotFound : fromErrno(errno);
      r.posix = exact;
      return r;
    } else if (std::optional<std::string> bestName = detail::findIgnoringCase(AT_FDCWD, cur.c_str(), name)) {
      found = joinPosix(cur, *bestName);
    }
    if (!found) {
      r.posix = exact;
      for (size_t j = i + 1; j < p.names.size(); ++j) appendPosix(r.posix, p.names[j]);
      r.error = last ? kFileNotFound : kPathNotFound;
      return r;
    }
    cur = *found;
    if (!last && !knownFolder) {
      struct stat dst;
      if (::stat(cur.c_str(), &dst) != 0 || !S_ISDIR(dst.st_mode)) {
        r.posix = cur;
        for (size_t j = i + 1; j < p.names.size(); ++j) appendPosix(r.posix, p.names[j]);
        r.error = kPathNotFound;
        return r;
      }
    }
  }
  r.posix = cur;
  r.error = kOk;
  return r;
}

Error canonicalPosix(const std::string& win, std::string& posix) {
  Resolved r = resolve(win);
  if (r.error != kOk && r.error != kFileNotFound && r.error != kPathNotFound) return r.error;
  // Climb to the longest part that exists, resolve it, and put the rest back.
  std::string head = r.posix, tail;
  for (;;) {
    char buf[PATH_MAX];
    if (::realpath(head.c_str(), buf)) {
      posix = std::string(buf) + (tail.empty() ? "" : (std::string(buf) == "/" ? "" : "/") + tail);
      return kOk;
    }
    size_t cut = head.find_last_of('/');
    if (cut == std::string::npos || head == "/") return fromErrno(errno);
    tail = head.substr(cut + 1) + (tail.empty() ? "" : "/" + tail);
    head = cut == 0 ? "/" : head.substr(0, cut);
  }
}

}  // namespace plat::fs
