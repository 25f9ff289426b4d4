/*
 * Holds the variables under their upper-case names, each with its original spelling and value, so
 * lookups ignore case while listings and children see the name as first written. PATH changes form
 * at the borders: fromProcess turns a colon-separated list into a Windows one with semicolons, and
 * forChild turns it back for started programs.
 */
#include "plat/cmd/environment.h"

#include "plat/cmd/args.h"
#include "plat/fs/path.h"

namespace plat::cmd {

namespace {

constexpr const char* kDefaultPathExt = ".COM;.EXE;.BAT;.CMD";

bool looksPosix(const std::string& path) {
  // A semicolon or backslash marks a value that is already in Windows form, which must not be cut
  // at its drive colons.
  if (path.find(';') != std::string::npos || path.find('\\') != std::string::npos) return false;
  return !path.empty() && path[0] == '/';
}

}  // namespace

std::string searchPathFromPosix(const std::string& path) {
  if (!looksPosix(path)) return path;
  std::string out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string entry = path.substr(start, end - start);
    // Empty and relative entries are dropped, as are those with no Windows form.
    if (!entry.empty() && entry[0] == '/') {
      std::string win = plat::fs::toWindows(entry);
      if (!win.empty()) {
        if (!out.empty()) out += ';';
        out += win;
      }
    }
    start = end + 1;
  }
  return out;
}

std::vector<std::string> searchPathEntries(const std::string& path) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(';', start);
    if (end == std::string::npos) end = path.size();
    std::string entry = withoutQuotes(std::string_view(path).substr(start, end - start));
    while (!entry.empty() && (entry.back() == ' ' || entry.back() == '\t')) entry.pop_back();
    std::size_t lead = entry.find_first_not_of(" \t");
    if (lead != std::string::npos) entries.push_back(entry.substr(lead));
    start = end + 1;
  }
  return entries;
}

std::string searchPathToPosix(const std::string& path) {
  std::string out;
  for (const std::string& entry : searchPathEntries(path)) {
    // An entry that does not resolve gets a second chance with toPosix and is left out only when
    // both fail.
    plat::fs::Resolved r = plat::fs::resolve(entry);
    std::string posix = r.posix;
    if (r.error != plat::fs::kOk && plat::fs::toPosix(entry, posix) != plat::fs::kOk) continue;
    // A colon inside an entry would read as two entries in the joined list.
    if (posix.find(':') != std::string::npos) continue;
    if (!out.empty()) out += ':';
    out += posix;
  }
  return out;
}

Environment Environment::fromProcess(char** envp) {
  Environment env;
  for (char** p = envp; p && *p; ++p) {
    std::string_view entry(*p);
    std::size_t eq = entry.find('=', 1);  // a name may start with '='
    if (eq == std::string_view::npos) continue;
    std::string name(entry.substr(0, eq));
    if (env.contains(name)) continue;
    // Stored directly, because set would drop a variable whose value is empty.
    env.vars_[upperCase(name)] = {name, std::string(entry.substr(eq + 1))};
  }
  if (auto path = env.get("PATH")) env.set("PATH", searchPathFromPosix(*path));
  if (!env.contains("PATHEXT")) env.set("PATHEXT", kDefaultPathExt);
  return env;
}

std::optional<std::string> Environment::get(std::string_view name) const {
  auto it = vars_.find(upperCase(name));
  if (it == vars_.end()) return std::nullopt;
  return it->second.second;
}

void Environment::set(std::string_view name, std::string value) {
  // SET NAME= reaches here with an empty value and so removes the variable.
  if (value.empty()) return unset(name);
  std::string key = upperCase(name);
  auto it = vars_.find(key);
  // A known variable keeps its first spelling: setting PATH after Path changes only the value.
  if (it != vars_.end())
    it->second.second = std::move(value);
  else
    vars_.emplace(std::move(key), std::make_pair(std::string(name), std::move(value)));
}

void Environment::unset(std::string_view name) { vars_.erase(upperCase(name)); }

std::vector<std::pair<std::string, std::string>> Environment::sorted() const {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(vars_.size());
  for (const auto& [key, entry] : vars_) out.push_back(entry);
  return out;
}

std::vector<std::string> Environment::forChild() const {
  std::vector<std::string> out;
  out.reserve(vars_.size());
  for (const auto& [key, entry] : vars_) {
    // The key is upper case, so Path is converted too; other values pass unchanged.
    if (key == "PATH")
      out.push_back(entry.first + "=" + searchPathToPosix(entry.second));
    else
      out.push_back(entry.first + "=" + entry.second);
  }
  return out;
}

}  // namespace plat::cmd
