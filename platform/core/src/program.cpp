/*
 * Works out the path of the running program once, while statics are initialised, and keeps it
 * behind a mutex for later reads and replacements. The path can depend on both argv[0] and the
 * working folder, so the two are read together before main can change the folder.
 */
#include "plat/program.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

#include "plat/process.h"

namespace plat {

namespace fs = std::filesystem;

namespace {

std::string readArgv0() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string first;
  std::getline(in, first, '\0');
  return first;
}

std::string ownExecutable() {
  std::error_code ec;
  fs::path p = fs::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.string();
}

// A name with a slash is taken from cwd, so "./bin/../tool" started in /opt gives /opt/tool. A
// bare name is searched along PATH, and the kernel's link to the executable serves when that finds
// nothing.
std::string locate(const std::string& argv0, const fs::path& cwd) {
  if (argv0.empty()) return ownExecutable();
  if (argv0.find('/') != std::string::npos) return (cwd / argv0).lexically_normal().string();
  return findOnPath(argv0, cwd).value_or(ownExecutable());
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
