// The interpreter's environment: names compared ignoring case, each keeping the case it was first
// given, and a search path in Windows form.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace plat::cmd {

class Environment {
 public:
  // The environment of this process as the interpreter sees it: a PATH in POSIX form
  // ("/usr/bin:/bin") becomes the Windows form ("Z:\usr\bin;Z:\bin") and PATHEXT gets its usual
  // value when it is missing. Of names that differ only in case, the first one counts.
  static Environment fromProcess(char** envp);

  std::optional<std::string> get(std::string_view name) const;
  // An existing name keeps its case; an empty value removes the variable.
  void set(std::string_view name, std::string value);
  void unset(std::string_view name);
  bool contains(std::string_view name) const { return get(name).has_value(); }

  // NAME, VALUE pairs sorted by name ignoring case.
  std::vector<std::pair<std::string, std::string>> sorted() const;

  // "NAME=VALUE" strings for a program started from the interpreter, its PATH in POSIX form again
  // (entries no drive covers are left out), so that programs of this system find theirs.
  std::vector<std::string> forChild() const;

 private:
  std::map<std::string, std::pair<std::string, std::string>> vars_;  // upper-cased name -> (name, value)
};

// A search path from its POSIX form to the Windows form; a text already in Windows form (holding
// ';' or '\') comes back unchanged.
std::string searchPathFromPosix(const std::string& path);
// A search path in Windows form turned into the POSIX form, entry by entry through the drive table.
std::string searchPathToPosix(const std::string& path);
// The entries of a search path in Windows form, without quotes and empty entries.
std::vector<std::string> searchPathEntries(const std::string& path);

}  // namespace plat::cmd
