/*
 * Starts real programs, mostly small shell commands, and checks what they see of the descriptors,
 * signals, environment and working folder they were given. The options of each start decide
 * whether it goes through posix_spawn or through fork and exec, and several tests run the same
 * expectations over both. Output comes back through pipes, whose end-of-file also tells that the
 * child has let go of its copy. The remaining tests cover errors before exec, functions run in a
 * forked child and the search along PATH.
 */
#include "plat/process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "pwtest/require.h"
#include "pwtest/support.h"

namespace {

namespace fs = std::filesystem;

// Both ends close on exec, so a started program keeps only the copies made for it under the target
// numbers. Without that, a child could hold its own write end open and never see the end of its
// input.
struct Pipe {
  int read = -1;
  int write = -1;
  Pipe() {
    int fds[2];
    EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    read = fds[0];
    write = fds[1];
  }
  ~Pipe() {
    closeWrite();
    if (read >= 0) ::close(read);
  }
  void closeWrite() {
    if (write >= 0) ::close(write);
    // The -1 makes a second call harmless: readAll closes this end, and the destructor comes by
    // again.
    write = -1;
  }
  // Everything until every writer has closed its end.
  std::string readAll() {
    // Our own write end counts as a writer too; left open, it would keep the read below from ever
    // returning 0.
    closeWrite();
    std::string all;
    char buffer[512];
    for (ssize_t n; (n = ::read(read, buffer, sizeof buffer)) != 0;) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) break;
      all.append(buffer, static_cast<std::size_t>(n));
    }
    return all;
  }
};

// While it lives the calling thread ignores SIGPIPE and blocks SIGUSR1, as a program may.
struct OddSignals {
  struct sigaction oldPipe {};
  sigset_t oldMask;
  // An ignored signal and a blocked one both survive exec, so a start that does not reset them
  // would pass them on to the child.
  OddSignals() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &oldPipe);
    sigset_t usr1;
    sigemptyset(&usr1);
    sigaddset(&usr1, SIGUSR1);
    ::pthread_sigmask(SIG_BLOCK, &usr1, &oldMask);
  }
  ~OddSignals() {
    ::sigaction(SIGPIPE, &oldPipe, nullptr);
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
  }
};

enum class Way { Spawned, Forked, Detached };

// One start of each way: the plain one, one that runs something in the child, and a detached one.
plat::ProcessOptions started(Way way) {
  plat::ProcessOptions o;
  // A preparation that does nothing still makes spawnable() say no, which forces the fork path
  // without changing the child.
  if (way == Way::Forked) o.prepare = [](std::span<plat::ChildDescriptor>) { return 0; };
  o.detach = way == Way::Detached;
  return o;
}

TEST(StartProcess, EveryWaySetsUpTheChildAlike) {
  pwtest::TempDir dir("process");
  OddSignals odd;
  for (Way way : {Way::Spawned, Way::Forked, Way::Detached}) {
    SCOPED_TRACE(static_cast<int>(way));
    Pipe out;
    plat::ProcessOptions o = started(way);
    o.argv = {"bash", "-c", "pwd; echo \"$PW_PROCESS_TEST\"; exec grep -E '^Sig(Blk|Ign)' /proc/self/status"};
    o.searchPath = true;
    o.environment = std::vector<std::string>{"PW_PROCESS_TEST=given", "PATH=/usr/bin:/bin"};
    o.directory = dir.path().string();
    o.descriptors = {{STDOUT_FILENO, out.write}};
    pid_t pid = -1;
    ASSERT_EQ(plat::startProcess(o, &pid), 0);
    // readAll returns once the child has closed its output, so the text is complete. For the
    // detached start this is the only wait there is.
    std::istringstream lines(out.readAll());
    std::string folder, variable, blockedKey, blocked, ignoredKey, ignored;
    lines >> folder >> variable >> blockedKey >> blocked >> ignoredKey >> ignored;
    // The child is given no PWD, so bash reports the folder with its links resolved; hence the
    // canonical form.
    EXPECT_EQ(folder, fs::canonical(dir.path()).string());
    EXPECT_EQ(variable, "given");
    // Where SIGUSR1 is signal 10, an inherited mask would read 0000000000000200 here.
    EXPECT_EQ(blocked, "0000000000000000");
    // Signals 1 to 31; the C library keeps two above them for itself.
    EXPECT_EQ(std::stoull(ignored, nullptr, 16) & 0x7fffffffu, 0u) << ignored;
    if (way == Way::Detached) {
      EXPECT_EQ(pid, 0);
    } else {
      int status = -1;
      ASSERT_EQ(plat::waitForProcess(pid, &status), 0);
      EXPECT_EQ(plat::exitCodeOf(status), 0);
    }
  }
}

TEST(StartProcess, DescriptorsThatCrossAreWiredAsAsked) {
  // Each pipe's end is the descriptor the other one is to be put on.
  Pipe first, second;
  // Say the write ends are 4 and 6. Copying 4 onto 6 and then 6 onto 4 would leave both numbers on
  // the first pipe. spawnable() therefore refuses this start, and setUp first lifts the sources to
  // 7 or above, one past the highest target.
  std::vector<plat::ChildDescriptor> swapped{{first.write, second.write}, {second.write, first.write}};
  plat::ProcessOptions o;
  o.argv = {"/bin/bash", "-c",
            "echo to-" + std::to_string(first.write) + " >&" + std::to_string(first.write) + "; echo to-" +
                std::to_string(second.write) + " >&" + std::to_string(second.write)};
  o.descriptors = swapped;
  pid_t pid = -1;
  ASSERT_EQ(plat::startProcess(o, &pid), 0);
  int status = -1;
  ASSERT_EQ(plat::waitForProcess(pid, &status), 0);
  EXPECT_EQ(plat::exitCodeOf(status), 0);
  const std::string toFirst = "to-" + std::to_string(first.write) + "\n";
  const std::string toSecond = "to-" + std::to_string(second.write) + "\n";
  // The pipes are read the other way round: what the child wrote to the first number must arrive
  // in the second pipe.
  EXPECT_EQ(second.readAll(), toFirst);
  EXPECT_EQ(first.readAll(), toSecond);
}

TEST(StartProcess, ClosesWhatIsNotHandedOnWhenAsked) {
  Pipe out;
  int kept = ::open("/dev/null", O_RDONLY);  // not close-on-exec: a child would have it
  ASSERT_GE(kept, 0);
  // The first round goes through posix_spawn, where the descriptor is inherited as usual;
  // closeOthers sends the second through the fork path.
  for (bool closeOthers : {false, true}) {
    Pipe listing;
    plat::ProcessOptions o;
    o.argv = {"/bin/bash", "-c", "test -e /proc/self/fd/" + std::to_string(kept) + " && echo open || echo closed"};
    o.descriptors = {{STDOUT_FILENO, listing.write}};
    o.closeOthers = closeOthers;
    pid_t pid = -1;
    ASSERT_EQ(plat::startProcess(o, &pid), 0);
    EXPECT_EQ(listing.readAll(), closeOthers ? "closed\n" : "open\n");
    ASSERT_EQ(plat::waitForProcess(pid, nullptr), 0);
  }
  ::close(kept);
}

TEST(StartProcess, WhatFailsBeforeTheProgramRunsIsItsErrno) {
  pwtest::TempDir dir("process-fail");
  // The file lacks execute permission, and its path has a slash, so the PATH search is skipped and
  // the refusal comes from the start itself.
  std::ofstream(dir / "plain") << "no program";
  struct Case {
    const char* what;
    std::vector<std::string> argv;
    std::string directory;
    int prepareError;
    bool detach;
    int expected;
  } cases[] = {
      {"a program not on PATH", {"pw-no-such-program"}, "", 0, false, ENOENT},
      {"a program not on PATH, detached", {"pw-no-such-program"}, "", 0, true, ENOENT},
      {"a file that is no program", {(dir / "plain").string()}, "", 0, false, EACCES},
      {"a missing working folder", {"true"}, (dir / "missing").string(), 0, false, ENOENT},
      {"a missing working folder, detached", {"true"}, (dir / "missing").string(), 0, true, ENOENT},
      {"a failing preparation", {"true"}, "", EPERM, false, EPERM},
      {"a failing preparation, detached", {"true"}, "", EPERM, true, EPERM},
      {"no program at all", {}, "", 0, false, EINVAL},
  };
  for (const Case& c : cases) {
    plat::ProcessOptions o;
    o.argv = c.argv;
    o.searchPath = true;
    o.directory = c.directory;
    o.detach = c.detach;
    // Left unset unless an error is wanted, so the other cases that are not detached stay off the
    // fork path.
    if (c.prepareError != 0) o.prepare = [err = c.prepareError](std::span<plat::ChildDescriptor>) { return err; };
    // An arbitrary value that must survive, because a failed start does not write the pid.
    pid_t pid = 12345;
    EXPECT_EQ(plat::startProcess(o, &pid), c.expected) << c.what;
    EXPECT_EQ(pid, 12345) << c.what;
  }
}

TEST(StartProcess, ADetachedChildIsNotOursAndRunsInASessionOfItsOwn) {
  Pipe out, hold;
  plat::ProcessOptions o;
  o.argv = {"/bin/bash", "-c", "echo $$; read line"};
  o.detach = true;
  o.descriptors = {{STDIN_FILENO, hold.read}, {STDOUT_FILENO, out.write}};
  ASSERT_EQ(plat::startProcess(o), 0);
  // With our copy closed, the loop below also ends if the child dies before it has printed a line.
  out.closeWrite();
  // Read byte by byte up to the newline, so that anything printed later is left for the final
  // readAll.
  std::string line;
  char c;
  while (::read(out.read, &c, 1) == 1 && c != '\n') line += c;
  const pid_t pid = std::stoi(line);
  // The child is still waiting for input on hold, so its pid is valid and its session can be asked
  // for.
  EXPECT_NE(::getsid(pid), ::getsid(0));
  // startProcess has already reaped the process in between, and the grandchild was never a child
  // of this one, so there is nothing to wait for.
  EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  hold.closeWrite();  // its read ends, and so does it: its output ends with it
  EXPECT_EQ(out.readAll(), "");
}

TEST(CallInChild, AnswersWhatTheFunctionAnsweredInTheChild) {
  int result = -1;
  const pid_t parent = ::getpid();
  // The answer travels as an exit status, so only its low eight bits arrive; 7 comes back only if
  // the function ran under another pid.
  ASSERT_EQ(plat::callInChild({}, [&] { return ::getpid() != parent ? 7 : 0; }, &result), 0);
  EXPECT_EQ(result, 7);
  plat::ProcessOptions failing;
  failing.prepare = [](std::span<plat::ChildDescriptor>) { return EACCES; };
  // A failing preparation ends the child before the function is called, and its errno comes back
  // as the return value, not in result.
  EXPECT_EQ(plat::callInChild(failing, [] { return 0; }, &result), EACCES);
}

TEST(CallInChild, TakesOnTheAccountFirst) {
  PWTEST_REQUIRE(::geteuid() == 0, "taking on another account needs root");
  plat::ProcessOptions o;
  o.account = plat::ProcessAccount{65534, 65534, {65534}};
  int result = -1;
  ASSERT_EQ(plat::callInChild(o, [] { return ::getuid() == 65534 && ::getgid() == 65534 ? 0 : 1; }, &result), 0);
  EXPECT_EQ(result, 0);
}

TEST(FindOnPath, TakesTheFirstExecutableFileAlongPath) {
  pwtest::TempDir dir("process-path");
  fs::create_directories(dir / "a" / "tool");  // a folder of the name is no program
  fs::create_directories(dir / "b");
  fs::create_directories(dir / "c");
  std::ofstream(dir / "b" / "tool") << "not executable";
  std::ofstream(dir / "c" / "tool") << "#!/bin/sh\n";
  fs::permissions(dir / "c" / "tool", fs::perms::owner_all);
  // Copied into a string, because the pointer from getenv may not outlive the setenv below.
  std::string saved = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (dir.path().string() + "/a:b::c").c_str(), 1);
  // PATH is tried in order: a/tool is a folder, b/tool is not executable, the empty entry means
  // the given folder itself, which has no tool, and c/tool fits. The relative entries b and c are
  // taken from that folder too.
  EXPECT_EQ(plat::findOnPath("tool", dir.path()), (dir / "c" / "tool").string());
  EXPECT_EQ(plat::findOnPath("missing", dir.path()), std::nullopt);
  // A name with a slash is not searched for, even though c/tool exists there and is executable.
  EXPECT_EQ(plat::findOnPath("c/tool", dir.path()), std::nullopt);
  ::setenv("PATH", saved.c_str(), 1);
}

}  // namespace
