#include "plat/program.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

namespace plat {

namespace fs = std::filesystem;

namespace {

std::string readArgv0() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string first;
  std::getline(in, first, '\0');
  return first;
}

bool isExecutableFile(const fs::path& p) {
  struct stat st {};
  return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
}

std::string ownExecutable() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

std::string locate(const std::string& argv0, const fs::path& cwd) {
  if (argv0.empty()) return ownExecutable();
  if (argv0.find('/') != std::string::npos) return (cwd / argv0).lexically_normal().string();
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    fs::path dir = dirs.substr(start, end - start);
    fs::path candidate = (cwd / dir / argv0).lexically_normal();
    if (isExecutableFile(candidate)) return candidate.string();
    start = end + 1;
  }
  return ownExecutable();
}

struct ProgramState {
  std::mutex mutex;
  std::string file;
  ProgramState() {
    std::error_code ec;
    fs::path cwd = fs::current_path(ec);
    if (ec) cwd = "/";
    file = locate(readArgv0(), cwd);
  }
};

ProgramState& state() {
  static ProgramState* s = new ProgramState;  // kept for the life of the process
  return *s;
}

// Reads the start-up values before main can change the working folder.
[[maybe_unused]] const bool gReadAtStart = (state(), true);

}  // namespace

std::string programFile() {
  ProgramState& s = state();
  std::lock_guard lock(s.mutex);
  return s.file;
}

void setProgramFile(const std::string& path) {
  ProgramState& s = state();
  std::lock_guard lock(s.mutex);
  s.file = path;
}

}  // namespace plat
