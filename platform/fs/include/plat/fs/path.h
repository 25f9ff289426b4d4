// Windows paths at the system-call boundary.
//
// Code above the platform names files in Windows form ("Z:\home\user\file.txt"). These functions
// turn such a name into the POSIX path to hand to the system: the drive letter through the drive
// table, backslashes (and slashes) as separators, "." and ".." taken lexically as Windows does,
// and each name looked up ignoring the case of ASCII letters.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "plat/fs/error.h"
#include "plat/text.h"

namespace plat::fs {

// A Windows path taken apart: the drive letter (upper case) and the names below its root.
struct WindowsPath {
  char drive = 0;
  std::vector<std::string> names;
  std::string text() const;  // "C:\a\b", "C:\" for the root
};

// The absolute form of a Windows path. A relative path is taken against the current folder, a
// path rooted without drive ("\x") against the current folder's drive, "C:x" against the current
// folder when that lies on C: and against the root of C: otherwise. Fails with kBadNetPath for a
// machine path, kInvalidName for a name holding a character Windows forbids, kPathNotFound for a
// drive that is not configured.
Error parse(const std::string& win, WindowsPath& out);

// The POSIX path a Windows path names, without looking at the disk.
Error toPosix(const std::string& win, std::string& posix);

// The Windows form of a POSIX path (a relative one is taken against the current folder): the
// drive whose root is the longest leading part of it. "" when no drive covers the path.
std::string toWindows(const std::string& posix);

// The current folder in Windows form.
std::string currentDirectory();

struct Resolved {
  // kOk: the entry exists. kFileNotFound: everything but the last name exists (posix then ends in
  // the last name as given, ready for creating it). kPathNotFound: a folder on the way is missing
  // or is not a folder. Anything else: the path itself is unusable.
  Error error = kOk;
  std::string posix;
  // What the look at the entry itself saw, where the entry was found as written and was no link:
  // what opening it would look at again.
  std::optional<struct stat> entry;
};

// Looks a Windows path up on disk, one name at a time: an exact match wins, otherwise the entry
// whose name equals it ignoring ASCII case (of several, the first in byte order).
Resolved resolve(const std::string& win);

// The POSIX path with every link resolved, for telling whether two names lie inside each other:
// the existing part of the path is resolved, the missing rest appended as named.
Error canonicalPosix(const std::string& win, std::string& posix);

// Names compare ignoring case by the shared ASCII rule.
using plat::equalsIgnoreCase;

}  // namespace plat::fs
