/*
 * Keeps the process-wide table that maps drive letters to POSIX folders. It is filled on first use
 * from built-in defaults and the PW_DRIVES variable, and can then be changed letter by letter or
 * reloaded. Lookups share a lock while changes take it exclusively, and results are handed out as
 * copies, so they stay valid after the lock is released.
 */
#include "plat/fs/drives.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <system_error>

namespace plat::fs {
namespace {

struct Table {
  std::shared_mutex mutex;
  bool loaded = false;
  std::optional<std::string> roots[26];
};

Table& table() {
  static Table t;
  return t;
}

// "/srv/data/../x/" becomes "/srv/x". The work is on the text alone, so links are not resolved,
// and a relative root is fixed against the current folder at the time of the call.
std::string cleanRoot(const std::string& root) {
  std::string r = std::filesystem::path(root).lexically_normal().string();
  if (!r.empty() && r[0] != '/') {
    std::error_code ec;
    r = (std::filesystem::current_path(ec) / r).lexically_normal().string();
  }
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

int slot(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

// Caller holds the lock exclusively.
void loadDefaults(Table& t) {
  for (auto& r : t.roots) r.reset();
  // Z: is set before the variable is read, so an entry for Z there overrides it.
  t.roots[25] = "/";
  if (const char* env = std::getenv("PW_DRIVES")) {
    std::string s = env;
    size_t pos = 0;
    while (pos <= s.size()) {
      size_t end = s.find(';', pos);
      if (end == std::string::npos) end = s.size();
      std::string entry = s.substr(pos, end - pos);
      size_t eq = entry.find('=');
      // "C=/x" and "C:=/x" are both accepted.
      if (eq != std::string::npos && eq >= 1 && eq <= 2 && slot(entry[0]) >= 0 && (eq == 1 || entry[1] == ':') &&
          eq + 1 < entry.size()) {
        // A later entry for the same letter wins, and malformed entries are skipped.
        t.roots[slot(entry[0])] = cleanRoot(entry.substr(eq + 1));
      }
      pos = end + 1;
    }
  }
  t.loaded = true;
}

void ensureLoaded(Table& t) {
  {
    std::shared_lock lock(t.mutex);
    if (t.loaded) return;
  }
  std::unique_lock lock(t.mutex);
  // Checked again because another thread may have loaded the table between the two locks.
  if (!t.loaded) loadDefaults(t);
}

}  // namespace

std::optional<std::string> driveRoot(char letter) {
  int i = slot(letter);
  if (i < 0) return std::nullopt;
  Table& t = table();
  ensureLoaded(t);
  std::shared_lock lock(t.mutex);
  return t.roots[i];
}

bool setDrive(char letter, const std::string& posixRoot) {
  int i = slot(letter);
  if (i < 0) return false;
  Table& t = table();
  // Loading comes first; otherwise the next lookup would load the defaults over this setting.
  ensureLoaded(t);
  std::unique_lock lock(t.mutex);
  if (posixRoot.empty())
    t.roots[i].reset();
  else
    t.roots[i] = cleanRoot(posixRoot);
  return true;
}

// Drops every setDrive() change and reads the environment variable again.
void resetDrives() {
  Table& t = table();
  std::unique_lock lock(t.mutex);
  loadDefaults(t);
}

std::vector<DriveMapping> drives() {
  Table& t = table();
  ensureLoaded(t);
  std::shared_lock lock(t.mutex);
  std::vector<DriveMapping> out;
  for (int i = 0; i < 26; ++i)
    if (t.roots[i]) out.push_back({static_cast<char>('A' + i), *t.roots[i]});
  return out;
}

}  // namespace plat::fs
