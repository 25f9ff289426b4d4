// Running the built zarvcmd as a process for the tests: a working folder, standard input from a
// text, standard output and error caught apart, an environment given whole.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plat/fs/path.h"
#include "pwtest/support.h"

namespace zarvcmdtest {

namespace fs = std::filesystem;

struct Result {
  int status = -1;  // the exit status, -1 when it had to be killed
  std::string out, err;
};

// "\n" stands for the CR LF the interpreter writes.
inline std::string crlf(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The Windows form of a folder, as the interpreter shows it.
inline std::string windowsForm(const fs::path& posix) { return plat::fs::toWindows(posix.string()); }

inline Result runZarvcmd(const std::vector<std::string>& args, const std::string& input, const fs::path& cwd,
                         const std::map<std::string, std::string>& env) {
  pwtest::TempDir io("zarvcmd-io");
  pwtest::writeFile(io / "in", input);
  std::string program = (pwtest::binDir() / "zarvcmd").string();
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (const auto& [name, value] : env) envStrings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& e : envStrings) envp.push_back(e.data());
  envp.push_back(nullptr);

  std::string in = (io / "in").string(), out = (io / "out").string(), err = (io / "err").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  pid_t pid = -1;
  Result result;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (rc != 0) return result;
  // A bound for a case that hangs, so that the rest of the table still runs.
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(-pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      status = -1;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (status != -1 && WIFEXITED(status)) result.status = WEXITSTATUS(status);
  result.out = pwtest::readFile(io / "out");
  result.err = pwtest::readFile(io / "err");
  return result;
}

// Files of a case: a path relative to the working folder ending in '/' is a folder, one starting
// with '+' an executable file (the '+' is not part of the name); content nullopt means the file
// must not exist (for expectations).
using Files = std::vector<std::pair<std::string, std::optional<std::string>>>;

inline void makeFiles(const fs::path& root, const Files& files) {
  for (const auto& [given, content] : files) {
    bool executable = !given.empty() && given[0] == '+';
    std::string name = executable ? given.substr(1) : given;
    fs::path p = root / name;
    if (!name.empty() && name.back() == '/') {
      fs::create_directories(p);
      continue;
    }
    fs::create_directories(p.parent_path());
    pwtest::writeFile(p, content.value_or(""));
    if (executable) fs::permissions(p, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec, fs::perm_options::replace);
  }
}

}  // namespace zarvcmdtest
