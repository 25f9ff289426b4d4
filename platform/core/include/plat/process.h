// Starting child processes. Every program the system starts goes through here: the argument and
// environment vectors are built here, the child's descriptors wired, its signal mask emptied and
// every signal set back to its default action, and a failure to start (one in the child before its
// program runs included) comes back to the caller as an errno value.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace plat {

// The account a child takes on before it does anything else (only root may take on another).
struct ProcessAccount {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> groups;
};

// Descriptor `target` of the child is a copy of the caller's `source`.
struct ChildDescriptor {
  int target = -1;
  int source = -1;
};

struct ProcessOptions {
  // The program and its arguments. The file run is `program`, or argv[0] when that is empty.
  std::vector<std::string> argv;
  std::string program;
  // A file name without a slash is looked for along PATH (findOnPath).
  bool searchPath = false;
  // "NAME=value" entries; none: the caller's own environment.
  std::optional<std::vector<std::string>> environment;
  // The child's working folder; empty: the caller's.
  std::string directory;
  std::vector<ChildDescriptor> descriptors;
  // Every descriptor above 2 that is not a target is closed, whatever its close-on-exec flag.
  bool closeOthers = false;
  // A process group of its own, so that the child and what it starts can be signalled together.
  bool newProcessGroup = false;
  // A session of its own, and not our child (the process between ends at once): it outlives us and
  // leaves no zombie. Its pid is not known.
  bool detach = false;
  std::optional<ProcessAccount> account;
  // Runs in the child once it has taken on the account, before its working folder and descriptors
  // are set: async-signal-safe calls only. It may point descriptors at others (one it opened as
  // the account, say). Answers 0, or the errno the start fails with.
  std::function<int(std::span<ChildDescriptor> descriptors)> prepare;
};

// Starts a child as the options say. Answers 0 with the child's pid in *pid (0 for a detached
// child), or the errno of what failed, here or in the child before its program ran.
int startProcess(const ProcessOptions& options, pid_t* pid = nullptr);

// Calls fn in a child process set up as the options say (its program and detach aside), and
// answers 0 with what fn answered (0 to 255) in *result, or the errno of what failed.
int callInChild(const ProcessOptions& options, const std::function<int()>& fn, int* result);

// Waits for a child to end, going on after signals. Answers 0 with its wait status in *status, or
// the errno of the wait.
int waitForProcess(pid_t pid, int* status);

// The exit code a wait status stands for: the program's own, or 128 and the signal that ended it.
int exitCodeOf(int waitStatus);

// The caller's environment as "NAME=value" entries.
std::vector<std::string> currentEnvironment();

// The file a program name without a slash stands for: the first executable file of that name in
// the folders of PATH (/usr/bin and /bin when PATH is not set), relative folders and empty entries
// taken from cwd (the current folder when not given). Nothing when there is none.
std::optional<std::string> findOnPath(const std::string& name, const std::filesystem::path& cwd);
std::optional<std::string> findOnPath(const std::string& name);

}  // namespace plat
