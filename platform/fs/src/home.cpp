/*
 * Carries out file operations on names that a client gives relative to one open folder, with
 * Windows naming rules and error codes laid over POSIX calls. A name is first split and checked as
 * text, then locate walks it one component at a time over open descriptors, expanding links
 * itself. The walk yields a Located: a parent descriptor, the entry's name as it stands on disk
 * and its stat data, on which the operations run their *at calls. Deleting, moving and copying
 * also take the OpenRegistry mutex and look the affected entry up again, so that share modes are
 * tested against what is there now.
 */
#include "plat/fs/home.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "beneath.h"
#include "io.h"
#include "names.h"
#include "plat/fs/path.h"
#include "plat/fs/winfile.h"
#include "plat/text.h"
#include "registry.h"

namespace plat::fs {

// Lends locate, a free function, the folder's real path, which it needs when a link's target is
// absolute.
struct HomeAccess {
  static const std::string& real(const HomeFolder& h) { return h.real_; }
};

namespace detail {
namespace {

// Bounds chains and loops of links: a link that names itself ends the walk at the 41st step with
// kCantResolveFilename.
constexpr int kMaxLinks = 40;

// Tells whether Windows would take the name for a device, whatever its extension or case.
// "con.txt" and "COM1 .log" are reserved, as their bases come down to "con" and "com1"; "com0" and
// "com10" are not.
bool reservedDeviceName(const std::string& name) {
  // Windows takes the part before the first period, without trailing blanks.
  std::string base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = lowerAscii(base);
  if (base == "con" || base == "prn" || base == "aux" || base == "nul") return true;
  return base.size() == 4 && (base.compare(0, 3, "com") == 0 || base.compare(0, 3, "lpt") == 0) && base[3] >= '1' &&
         base[3] <= '9';
}

// Splits a link's text at slashes and drops empty pieces, so "/a//b/" gives "a" and "b". Unlike
// splitClientName it keeps "." and "..", which locate must apply to the folder really reached.
std::vector<std::string> splitPosix(const std::string& text) {
  std::vector<std::string> parts;
  size_t pos = 0;
  while (pos <= text.size()) {
    size_t end = text.find('/', pos);
    if (end == std::string::npos) end = text.size();
    if (end > pos) parts.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  return parts;
}

// Builds the slash-separated path below the home folder: {"a", "b"} with "c" gives "a/b/c".
std::string joinRelative(const std::vector<std::string>& names, const std::string& last) {
  std::string s;
  for (const std::string& n : names) s += n + "/";
  s += last;
  if (last.empty() && !s.empty()) s.pop_back();
  return s;
}

}  // namespace

// Works on the text alone, without the disk. ".." takes away the name before it, as Windows does,
// so "a/b/../c.txt" gives {"a", "c.txt"} even where b is a link. kOk with an empty list means the
// home folder itself, as for "."; after an error, out may hold names already split and must not be
// used.
Error splitClientName(const std::string& name, std::vector<std::string>& out) {
  out.clear();
  if (name.empty()) return kPathNotFound;
  // The later system calls take C strings and would cut the name at a NUL, acting on another entry
  // than the one checked.
  if (name.find('\0') != std::string::npos) return kInvalidName;
  std::string s = name;
  for (char& c : s)
    if (c == '/') c = '\\';
  // Rooted, machine and device names, drive designators and stream names.
  if (s[0] == '\\' || s.find(':') != std::string::npos) return kInvalidName;
  size_t pos = 0;
  while (pos <= s.size()) {
    size_t end = s.find('\\', pos);
    if (end == std::string::npos) end = s.size();
    std::string part = s.substr(pos, end - pos);
    pos = end + 1;
    // Doubled and trailing separators leave empty parts, which count for nothing.
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (out.empty()) return kInvalidName;  // above the home folder
      out.pop_back();
      continue;
    }
    // Checked as each part is met, so a bad name fails the whole even if a later ".." would have
    // dropped it: "con\..\a" is refused.
    if (!validName(part) || reservedDeviceName(part)) return kInvalidName;
    out.push_back(std::move(part));
  }
  return kOk;
}

// Callers tell three useful outcomes apart. kOk with home set means the home folder itself,
// without parent or name; kOk otherwise fills parent, name, relative and st. kFileNotFound means
// that only the last name is missing, and parent and name then say where it can be created. The
// walk never hands the kernel more than one component, so each link met is seen and judged here.
Located locate(const HomeFolder& home, const std::string& clientName, LastLink lastLink) {
  Located r;
  std::vector<std::string> names;
  if (Error e = splitClientName(clientName, names); e != kOk) {
    r.error = e;
    return r;
  }
  if (!home.isOpen()) {
    r.error = kInvalidHandle;
    return r;
  }
  // The folders entered below the home folder; ".." from a link's text leaves the last one, so
  // that nothing but a folder held open is ever climbed back into.
  struct Level {
    UniqueFd fd;
    std::string name;
  };
  std::vector<Level> levels;
  std::vector<std::string> levelNames;
  // The descriptor is only borrowed: it is valid until levels changes, which is why results get a
  // duplicate of it.
  auto top = [&] { return levels.empty() ? home.fd() : levels.back().fd.get(); };
  auto path = [&](const std::string& last) {
    levelNames.clear();
    for (const Level& l : levels) levelNames.push_back(l.name);
    return joinRelative(levelNames, last);
  };
  // The result when the walk ends on the folder it stands in.
  auto endOnFolder = [&] {
    if (levels.empty()) {
      r.home = true;
      if (::fstat(home.fd(), &r.st) != 0) r.error = fromErrno(errno);
      return;
    }
    // Taken off the list first, so that top() and path() speak of its parent while cur keeps the
    // folder open for fstat. Standing in a/b, this gives parent a, name "b" and relative "a/b".
    Level cur = std::move(levels.back());
    levels.pop_back();
    r.relative = path(cur.name);
    r.parent.reset(::fcntl(top(), F_DUPFD_CLOEXEC, 0));
    r.name = cur.name;
    if (!r.parent || ::fstat(cur.fd.get(), &r.st) != 0) r.error = fromErrno(errno);
  };

  std::deque<std::string> todo(names.begin(), names.end());
  bool fromClient = true;  // the last name still is the client's own
  int links = 0;
  // The client named the home folder, by "." or by something like "a\..".
  if (todo.empty()) {
    endOnFolder();
    return r;
  }
  while (!todo.empty()) {
    std::string name = std::move(todo.front());
    todo.pop_front();
    bool last = todo.empty();
    if (name == "." || name == "..") {  // from a link's text
      if (name == "..") {
        // A link's text that climbs above the home folder is refused, just as such a client name
        // is.
        if (levels.empty()) {
          r.error = kInvalidName;
          return r;
        }
        levels.pop_back();
      }
      if (last) {
        endOnFolder();
        return r;
      }
      continue;
    }
    struct stat st;
    std::string found;
    // The exact spelling is tried first, so where both "a" and "A" exist each can still be
    // reached; only then is the folder searched without regard to case. Not following links here
    // is what lets the code below see a link as one.
    if (::fstatat(top(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
      found = name;
    } else if (errno != ENOENT) {
      r.error = errno == ENOTDIR ? kPathNotFound : fromErrno(errno);
      return r;
    } else if (std::optional<std::string> other = findIgnoringCase(top(), ".", name)) {
      // The entry may vanish between the search and this call; found then stays empty and the name
      // counts as missing.
      if (::fstatat(top(), other->c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) found = *other;
    }
    if (found.empty()) {
      // Only a missing last name is kFileNotFound; a missing folder on the way is kPathNotFound.
      // The callers that create entries rely on this difference.
      r.error = last ? kFileNotFound : kPathNotFound;
      if (last) {
        r.parent.reset(::fcntl(top(), F_DUPFD_CLOEXEC, 0));
        if (!r.parent) r.error = fromErrno(errno);
        // Nothing on disk gives the spelling, so the name stays as asked for. After a followed
        // link whose target is missing, it is the last name of the link's text.
        r.name = name;
        r.relative = path(name);
      }
      return r;
    }
    // Links in the middle of a name are always expanded; the last one only on Follow, so that
    // deleting or moving can act on the link itself.
    if (S_ISLNK(st.st_mode) && (!last || lastLink == LastLink::Follow)) {
      if (++links > kMaxLinks) {
        r.error = kCantResolveFilename;
        return r;
      }
      if (last && fromClient) r.link = true;
      char buf[PATH_MAX];
      ssize_t n = ::readlinkat(top(), found.c_str(), buf, sizeof buf);
      // readlinkat adds no terminator and cuts long text silently, so a completely filled buffer
      // is taken as too long.
      if (n <= 0 || static_cast<size_t>(n) >= sizeof buf) {
        r.error = n < 0 ? fromErrno(errno) : kCantResolveFilename;
        return r;
      }
      std::string target(buf, static_cast<size_t>(n));
      if (target[0] == '/') {
        // Absolute targets are followed only into the home folder itself.
        const std::string& real = HomeAccess::real(home);
        std::string rest;
        // With real "/srv/home", the target "/srv/home/a" leaves "/a", while "/srv/homework" is
        // refused because the slash is part of the comparison. The root needs its own case, since
        // real + "/" would be "//" there.
        if (real == "/") {
          rest = target;
        } else if (target == real || target.compare(0, real.size() + 1, real + "/") == 0) {
          rest = target.substr(real.size());
        } else {
          r.error = kInvalidName;
          return r;
        }
        // What is left of the target counts from the home folder, so the walk starts over there.
        levels.clear();
        target = rest;
      }
      std::vector<std::string> parts = splitPosix(target);
      // A link to the home folder leaves no parts; "." lets the walk end on a folder in the usual
      // way.
      if (parts.empty()) parts.push_back(".");
      // The link's parts go before the names still to come: for "link\x.txt" with link naming
      // "a/b", the list becomes a, b, x.txt. The relative path thus ends up as "a/b/x.txt",
      // without the link.
      todo.insert(todo.begin(), parts.begin(), parts.end());
      if (last) fromClient = false;
      continue;
    }
    if (last) {
      r.parent.reset(::fcntl(top(), F_DUPFD_CLOEXEC, 0));
      if (!r.parent) {
        r.error = fromErrno(errno);
        return r;
      }
      r.name = found;
      r.st = st;
      r.relative = path(found);
      return r;
    }
    if (!S_ISDIR(st.st_mode)) {
      r.error = kPathNotFound;
      return r;
    }
    // O_PATH is enough for a base of further *at calls and needs no read permission on the folder.
    // O_NOFOLLOW and O_DIRECTORY hold the entry to what fstatat has just seen.
    UniqueFd fd(::openat(top(), found.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd) {
      // ENOTDIR and ELOOP: the folder was swapped for something else meanwhile.
      r.error = (errno == ENOTDIR || errno == ELOOP) ? kPathNotFound : fromErrno(errno);
      return r;
    }
    levels.push_back(Level{std::move(fd), found});
  }
  return r;  // not reached: the last name always returns
}

}  // namespace detail

using detail::LastLink;
using detail::locate;
using detail::Located;
using detail::OpenMode;
using detail::OpenRegistry;

// Judges the text only; kOk does not say that the entry exists or that its links can be followed.
Error checkClientName(const std::string& name) {
  std::vector<std::string> names;
  return detail::splitClientName(name, names);
}

HomeFolder::~HomeFolder() { close(); }

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
HomeFolder::HomeFolder(HomeFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), win_(std::move(other.win_)), real_(std::move(other.real_)) {}

HomeFolder& HomeFolder::operator=(HomeFolder&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = std::exchange(other.fd_, -1);
    win_ = std::move(other.win_);
    real_ = std::move(other.real_);
  }
  return *this;
}

void HomeFolder::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  win_.clear();
  real_.clear();
}

// The members are set only after every step has succeeded, so a failed open leaves the object
// closed, also when it was open before.
Error HomeFolder::open(const std::string& win) {
  close();
  bool designator = win.size() >= 2 && win[1] == ':' && isAsciiLetter(win[0]);
  if (!designator) return kInvalidDrive;
  WindowsPath parsed;
  if (Error e = parse(win, parsed); e != kOk) return e;
  Resolved r = plat::fs::resolve(win);
  if (r.error != kOk) return r.error;
  // Holding the folder by descriptor keeps later operations on this same folder, even if its path
  // is renamed or comes to name another.
  int fd = ::open(r.posix.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno == ENOTDIR ? kDirectory : fromErrno(errno);
  char buf[PATH_MAX];
  // locate compares absolute link targets with this path, so it must be free of links itself.
  if (!::realpath(r.posix.c_str(), buf)) {
    // The error is taken before the descriptor is closed, as close may change errno.
    Error e = fromErrno(errno);
    ::close(fd);
    return e;
  }
  fd_ = fd;
  real_ = buf;
  win_ = parsed.text();
  // "C:\data\" loses its last backslash, but a drive's root such as "C:\" is three characters long
  // and keeps it.
  if (win_.size() > 3 && win_.back() == '\\') win_.pop_back();
  return kOk;
}

// Joins text without looking at the disk: with win_ "C:\data", "sub\a.txt" becomes
// "C:\data\sub\a.txt". Names with a drive or a leading separator, and any name while the folder is
// closed, come back unchanged.
std::string HomeFolder::configuredPath(const std::string& win) const {
  bool designator = win.size() >= 2 && win[1] == ':';
  bool rooted = !win.empty() && (win[0] == '\\' || win[0] == '/');
  if (designator || rooted || win_.empty()) return win;
  return win_ + (win_.back() == '\\' ? "" : "\\") + win;
}

// relative is also filled with kFileNotFound, for a file yet to be made, and is empty for the home
// folder.
Error HomeFolder::resolve(const std::string& name, std::string& relative) const {
  Located l = locate(*this, name, LastLink::Follow);
  relative = l.relative;
  return l.error;
}

// Describes what a link leads to; only out.link tells that the client's last name was a link.
Error HomeFolder::getAttributes(const std::string& name, Attributes& out) const {
  out = Attributes{};
  Located l = locate(*this, name, LastLink::Follow);
  if (l.error != kOk) return l.error;
  out.link = l.link;
  out.directory = S_ISDIR(l.st.st_mode);
  // Windows' read-only attribute is read from the owner's write permission, which deleteFile and
  // replaceable test as well.
  out.readOnly = (l.st.st_mode & S_IWUSR) == 0;
  out.size = S_ISREG(l.st.st_mode) ? static_cast<std::uint64_t>(l.st.st_size) : 0;
  return kOk;
}

// The last link is kept, so a link counts as existing even when its target is missing. For the
// rest mkdirat decides, and it also fails if the name has appeared since the walk.
Error HomeFolder::createDirectory(const std::string& name) const {
  Located l = locate(*this, name, LastLink::Keep);
  if (l.error == kOk) return kAlreadyExists;
  if (l.error != kFileNotFound) return l.error;
  if (::mkdirat(l.parent.get(), l.name.c_str(), 0777) != 0) return fromErrno(errno, true);
  return kOk;
}

Error HomeFolder::removeDirectory(const std::string& name) const {
  Located l = locate(*this, name, LastLink::Keep);
  if (l.error != kOk) return l.error;
  if (l.home) return kSharingViolation;  // in use as long as it is held open
  if (S_ISLNK(l.st.st_mode)) {
    // A link to a folder goes as the link; the folder it names stays.
    Located target = locate(*this, name, LastLink::Follow);
    // Only a link that leads to a folder may go this way; one to a file or to nothing gets
    // kDirectory, as a plain file does.
    if (target.error != kOk || !S_ISDIR(target.st.st_mode)) return kDirectory;
    return ::unlinkat(l.parent.get(), l.name.c_str(), 0) == 0 ? kOk : fromErrno(errno);
  }
  if (!S_ISDIR(l.st.st_mode)) return kDirectory;
  if (::unlinkat(l.parent.get(), l.name.c_str(), AT_REMOVEDIR) != 0)
    return errno == EEXIST ? kDirNotEmpty : fromErrno(errno, true);
  return kOk;
}

namespace {

// With the registry held: whether an open of this process keeps the entry from going.
bool heldOpen(const struct stat& st) {
  // Asks as if the entry were being opened for removal, sharing everything, so that only the
  // limits set by existing opens can speak against it. Nothing is entered in the registry, and
  // folders always answer false.
  OpenMode removal;
  removal.remove = true;
  removal.share = kShareRead | kShareWrite | kShareDelete;
  return !S_ISDIR(st.st_mode) && OpenRegistry::instance().conflicts(detail::keyOf(st), removal);
}

// The checks of a target that a copy or move with overwrite replaces.
Error replaceable(const Located& target) {
  // A link passes whatever its mode, since the link itself is replaced and not the file behind it.
  if (target.home || S_ISDIR(target.st.st_mode)) return kAccessDenied;
  if (S_ISREG(target.st.st_mode) && (target.st.st_mode & S_IWUSR) == 0) return kAccessDenied;
  return kOk;
}

// Compares the folders by device and inode, as each Located has its own descriptor, and the names
// as found on disk. Comparing the files' inodes would not do: two hard links to one file are
// different entries. A home folder has no parent, so it never matches.
bool sameEntry(const Located& a, const Located& b) {
  struct stat pa, pb;
  return a.name == b.name && ::fstat(a.parent.get(), &pa) == 0 && ::fstat(b.parent.get(), &pb) == 0 &&
         pa.st_dev == pb.st_dev && pa.st_ino == pb.st_ino;
}

// Gives the client's own spelling, "README.TXT" for "docs/README.TXT", where Located::name may
// hold the disk's.
std::string lastClientName(const std::string& name) {
  size_t cut = name.find_last_of("\\/");
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

// Copies the open file in into place as target (a missing entry, or one to replace).
Error copyInto(int in, const struct stat& srcStat, const Located& target, bool replace) {
  std::string tmp;
  if (Error e = detail::copyToTempAt(in, srcStat, target.parent.get(), target.name, tmp); e != kOk) return e;
  Error result = kOk;
  {
    std::lock_guard lock(OpenRegistry::instance().mutex());
    struct stat now;
    bool exists = ::fstatat(target.parent.get(), target.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0;
    if (exists && !replace) {
      result = kFileExists;
    } else if (exists && heldOpen(now)) {
      result = kSharingViolation;
    } else if (replace ? ::renameat(target.parent.get(), tmp.c_str(), target.parent.get(), target.name.c_str()) != 0
                       : detail::renameNoReplaceAt(target.parent.get(), tmp, target.parent.get(), target.name) != 0) {
      result = errno == EEXIST ? kFileExists : fromErrno(errno);
    }
  }
  // After a successful rename the temporary name is gone; on any other outcome it is still there.
  if (result != kOk) ::unlinkat(target.parent.get(), tmp.c_str(), 0);
  return result;
}

// Opens a located file for copying, entered as a reader that lets others read and write.
Error openSource(const Located& src, detail::UniqueFd& fd, struct stat& st,
                 std::shared_ptr<detail::Registration>& registration) {
  if (src.home || S_ISDIR(src.st.st_mode) || !S_ISREG(src.st.st_mode)) return kAccessDenied;
  // locate has already followed the links, so one found here was put in later and O_NOFOLLOW
  // refuses it.
  const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW;
  fd.reset(::openat(src.parent.get(), src.name.c_str(), flags));
  if (!fd) return errno == ELOOP ? kCantResolveFilename : fromErrno(errno);
  if (::fstat(fd.get(), &st) != 0) return fromErrno(errno);
  // Asked again of the open descriptor, since the entry may have changed after locate saw it.
  if (!S_ISREG(st.st_mode)) return kAccessDenied;
  detail::clearNonBlocking(fd.get(), flags);
  OpenMode reading;
  reading.read = true;
  reading.share = kShareRead | kShareWrite | kShareDelete;
  // Testing and entering happen under one lock, so no conflicting open can come between. The
  // caller keeps the registration for as long as it reads.
  std::lock_guard lock(OpenRegistry::instance().mutex());
  if (OpenRegistry::instance().conflicts(detail::keyOf(st), reading)) return kSharingViolation;
  registration = OpenRegistry::instance().add(detail::keyOf(st), reading);
  return kOk;
}

}  // namespace

// Removes a link itself, without the read-only test that files get.
Error HomeFolder::deleteFile(const std::string& name) const {
  Located l = locate(*this, name, LastLink::Keep);
  if (l.error != kOk) return l.error;
  if (l.home || S_ISDIR(l.st.st_mode)) return kAccessDenied;
  if (!S_ISLNK(l.st.st_mode) && (l.st.st_mode & S_IWUSR) == 0) return kAccessDenied;
  std::lock_guard lock(OpenRegistry::instance().mutex());
  // The share modes are looked up by the file's identity, so the entry is read afresh under the
  // lock instead of trusting the walk's older data.
  struct stat now;
  if (::fstatat(l.parent.get(), l.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return fromErrno(errno);
  if (heldOpen(now)) return kSharingViolation;
  if (::unlinkat(l.parent.get(), l.name.c_str(), 0) != 0) return fromErrno(errno);
  return kOk;
}

Error HomeFolder::copyFile(const std::string& from, const std::string& to, bool overwrite) const {
  // Both texts are checked before the disk is touched, so a bad target name is reported even when
  // the source is missing.
  if (Error e = checkClientName(from); e != kOk) return e;
  if (Error e = checkClientName(to); e != kOk) return e;
  Located src = locate(*this, from, LastLink::Follow);
  if (src.error != kOk) return src.error;
  Located dst = locate(*this, to, LastLink::Keep);
  bool exists = dst.error == kOk;
  if (!exists && dst.error != kFileNotFound) return dst.error;
  if (exists) {
    if (!overwrite) return kFileExists;
    if (Error e = replaceable(dst); e != kOk) return e;
  }
  detail::UniqueFd in;
  struct stat st;
  std::shared_ptr<detail::Registration> reading;
  if (Error e = openSource(src, in, st, reading); e != kOk) return e;
  // Passing exists, not overwrite, means that a target appearing after the walk is not replaced
  // but answered with kFileExists.
  return copyInto(in.get(), st, dst, exists);
}

// Renames where it can and falls back to copy and delete between file systems. Links are kept at
// both ends, so a link moves as a link.
Error HomeFolder::moveFile(const std::string& from, const std::string& to, bool overwrite) const {
  if (Error e = checkClientName(from); e != kOk) return e;
  if (Error e = checkClientName(to); e != kOk) return e;
  Located src = locate(*this, from, LastLink::Keep);
  if (src.error != kOk) return src.error;
  if (src.home) return kSharingViolation;
  Located dst = locate(*this, to, LastLink::Keep);
  std::string targetName = dst.name;
  bool replace = false;
  if (dst.error == kOk) {
    if (sameEntry(src, dst)) {
      // The same entry under another case: a rename of the letters only.
      targetName = lastClientName(to);
      if (targetName == src.name) return kOk;
    } else if (!overwrite) {
      return kAlreadyExists;
    } else if (S_ISDIR(src.st.st_mode)) {
      // A folder never replaces an existing entry, even with overwrite.
      return kAccessDenied;
    } else if (Error e = replaceable(dst); e != kOk) {
      return e;
    } else {
      replace = true;
    }
  } else if (dst.error != kFileNotFound) {
    return dst.error;
  }
  int rc;
  {
    std::lock_guard lock(OpenRegistry::instance().mutex());
    struct stat now;
    if (::fstatat(src.parent.get(), src.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) return fromErrno(errno);
    if (heldOpen(now)) return kSharingViolation;
    if (replace) {
      struct stat target;
      bool present = ::fstatat(dst.parent.get(), targetName.c_str(), &target, AT_SYMLINK_NOFOLLOW) == 0;
      if (present && heldOpen(target)) return kSharingViolation;
      if (present && target.st_dev == now.st_dev && target.st_ino == now.st_ino) {
        // Two names of one file: rename would keep both, so the moved name goes.
        return ::unlinkat(src.parent.get(), src.name.c_str(), 0) == 0 ? kOk : fromErrno(errno);
      }
      rc = ::renameat(src.parent.get(), src.name.c_str(), dst.parent.get(), targetName.c_str());
    } else if (targetName != dst.name) {
      // Reached only for a change of case. The exact spelling wins in locate, so no entry had the
      // new spelling at the time of the walk.
      rc = ::renameat(src.parent.get(), src.name.c_str(), dst.parent.get(), targetName.c_str());
    } else {
      rc = detail::renameNoReplaceAt(src.parent.get(), src.name, dst.parent.get(), targetName);
    }
  }
  if (rc == 0) return kOk;
  if (errno == EEXIST) return kAlreadyExists;
  if (errno != EXDEV) return fromErrno(errno, true);
  // Another file system below the home folder: files move by copying, folders do not.
  if (!S_ISREG(src.st.st_mode)) return kNotSameDevice;
  // The source is unlinked only after the copy stands under its final name, so a failure before
  // that leaves the source where it was.
  detail::UniqueFd in;
  struct stat st;
  std::shared_ptr<detail::Registration> reading;
  if (Error e = openSource(src, in, st, reading); e != kOk) return e;
  // Gives the same answer for an existing target as the rename above does.
  if (Error e = copyInto(in.get(), st, dst, replace); e != kOk) return e == kFileExists ? kAlreadyExists : e;
  reading.reset();  // before the registry is held: letting go takes it
  std::lock_guard lock(OpenRegistry::instance().mutex());
  struct stat now;
  if (::fstatat(src.parent.get(), src.name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && heldOpen(now))
    return kSharingViolation;
  if (::unlinkat(src.parent.get(), src.name.c_str(), 0) != 0) return fromErrno(errno);
  return kOk;
}

}  // namespace plat::fs
