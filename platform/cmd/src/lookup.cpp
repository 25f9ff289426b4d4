/*
 * Turns a command name into the file to run. findCommand chooses the folders, findIn builds the
 * candidate names for one folder, and accept checks a candidate on disk and tells a batch file
 * from a program. The first accepted candidate ends the search, so the order of folders and
 * extensions is the order of precedence.
 */
#include "plat/cmd/lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "plat/cmd/args.h"
#include "plat/cmd/environment.h"
#include "plat/fs/path.h"

namespace plat::cmd {

namespace {

bool isBatchExtension(std::string_view ext) { return equalsIgnoreCase(ext, ".bat") || equalsIgnoreCase(ext, ".cmd"); }

std::string extensionOf(const std::string& name) {
  // A dot before the last separator belongs to a folder: "a.b\c" has its dot at 1 and its slash at
  // 3, so it has no extension.
  std::size_t slash = name.find_last_of("\\/:");
  std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return name.substr(dot);
}

// What a candidate file is, when it is one the lookup accepts.
std::optional<FoundCommand> accept(const std::string& win, bool bare, const std::vector<std::string>& pathExt) {
  plat::fs::Resolved r = plat::fs::resolve(win);
  if (r.error != plat::fs::kOk) return std::nullopt;
  struct stat st;
  if (::stat(r.posix.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::string ext = bare ? "" : extensionOf(win);
  FoundCommand found;
  found.windowsPath = win;
  found.posixPath = r.posix;
  if (isBatchExtension(ext)) {
    found.kind = FoundCommand::Kind::Batch;
    return found;
  }
  // An extension listed in PATHEXT is enough for a program; without one the file needs execute
  // permission.
  bool listed = false;
  for (const std::string& e : pathExt) listed = listed || (!ext.empty() && equalsIgnoreCase(e, ext));
  if (!listed && ::access(r.posix.c_str(), X_OK) != 0) return std::nullopt;
  found.kind = FoundCommand::Kind::Program;
  return found;
}

std::optional<FoundCommand> findIn(const std::string& folder, const std::string& name,
                                   const std::vector<std::string>& pathExt) {
  std::string base = folder;
  // No separator goes after a drive: "C:tool" means the drive's current folder, "C:\tool" its
  // root.
  if (!base.empty() && base.back() != '\\' && base.back() != '/' && base.back() != ':') base += '\\';
  base += name;
  bool hasExtension = !extensionOf(name).empty();
  // "a.b" is tried as it stands and then with the PATHEXT extensions; "tool" is tried with them
  // first and bare last.
  if (hasExtension)
    if (auto found = accept(base, false, pathExt)) return found;
  for (const std::string& ext : pathExt)
    if (auto found = accept(base + ext, false, pathExt)) return found;
  if (!hasExtension)
    if (auto found = accept(base, true, pathExt)) return found;
  return std::nullopt;
}

}  // namespace

std::optional<FoundCommand> findCommand(const std::string& name, const Environment& env) {
  if (name.empty()) return std::nullopt;
  std::vector<std::string> pathExt = searchPathEntries(env.get("PATHEXT").value_or(""));
  // A name with a folder or drive is sought there and nowhere else: "bin\tool" splits into "bin\"
  // and "tool".
  if (name.find_first_of("\\/:") != std::string::npos) {
    std::size_t cut = name.find_last_of("\\/:");
    return findIn(name.substr(0, cut + 1), name.substr(cut + 1), pathExt);
  }
  if (auto found = findIn(plat::fs::currentDirectory(), name, pathExt)) return found;
  for (const std::string& folder : searchPathEntries(env.get("PATH").value_or("")))
    if (auto found = findIn(folder, name, pathExt)) return found;
  return std::nullopt;
}

}  // namespace plat::cmd
