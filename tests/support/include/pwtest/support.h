// Helpers shared by the project's tests.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace pwtest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Folder of the built programs (build/bin); PW_BIN_DIR overrides it.
std::filesystem::path binDir();
// Folder of the programs' test builds, which obey the tests' own switches (build/tests/bin, see
// pw_test_build); PW_TEST_BIN_DIR overrides it.
std::filesystem::path testBinDir();
// Root of the source tree; PW_SOURCE_DIR overrides it.
std::filesystem::path sourceDir();

// True when running under CI (CI=true): a missing dependency must fail, not skip.
bool inCi();

// A fresh temporary folder, removed with its content on destruction (kept when PW_KEEP_TEMP is set).
class TempDir {
 public:
  explicit TempDir(const std::string& prefix = "pwtest");
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// A TCP port on 127.0.0.1 that is free and that no other test process is given while this one runs.
uint16_t freePort();

void writeFile(const std::filesystem::path& file, const std::string& content);
std::string readFile(const std::filesystem::path& file);

// Makes the built program from/<name> appear as dir/<name> (so the program finds its settings file
// and folders in dir) and returns that path; see placeProgram.
std::filesystem::path linkProgram(const std::filesystem::path& dir, const std::string& name,
                                  const std::filesystem::path& from = binDir());

// Puts the program file `target` at `at`: a symbolic link where services (which run as the service
// account when the tests run as root) can reach the target, else a hard link, or a copy across file
// systems. So a checkout in a folder only its owner may enter still runs its services. A program
// placed so must not load shared libraries from its own folder; the services and test programs
// link none.
void placeProgram(const std::filesystem::path& target, const std::filesystem::path& at);

// Polls cond every few milliseconds until it holds or the time is up.
template <class Cond>
bool waitUntil(Cond cond, std::chrono::milliseconds timeout = 10s) {
  auto end = Clock::now() + timeout;
  while (!cond()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// A child process started with an argument vector; standard output and error are collected
// (merged) by a reader thread. The destructor kills the process group if it is still running.
class Process {
 public:
  struct Options {
    std::filesystem::path cwd;                  // empty: the test's own
    std::map<std::string, std::string> env;     // added to (or replacing in) the test's environment
    std::vector<std::string> unsetEnv;
    bool pipeStdin = false;
  };
  Process(const std::vector<std::string>& argv, const Options& options);
  explicit Process(const std::vector<std::string>& argv) : Process(argv, Options{}) {}
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  int pid() const { return pid_; }
  // Everything the process has written so far.
  std::string output() const;
  // Waits until the output contains text; false on time-out or when the process ended without it.
  bool waitForOutput(const std::string& text, std::chrono::milliseconds timeout = 10s) const;
  void writeStdin(const std::string& bytes);
  void closeStdin();
  void signal(int sig);
  // Sends SIGSTOP and returns once every thread of the process has stopped (false on time-out).
  // kill returns before that: the kernel wakes one thread to start the stop, and until that
  // thread gets a processor, which on a loaded machine can take milliseconds, the others run on.
  bool stop(std::chrono::milliseconds timeout = 10s);
  // Waits for the end (and for its output to be read); the exit code, 128 + signal number for a
  // signal, nullopt on time-out.
  std::optional<int> wait(std::chrono::milliseconds timeout = 10s);
  bool running();

 private:
  void readLoop(int fd);
  int pid_ = -1;
  int stdin_ = -1;
  std::optional<int> status_;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string output_;
  bool eof_ = false;
};

// A blocking TCP client for the line protocol. Lines are sent with CR LF; readLine returns one line
// without its CR LF.
class LineClient {
 public:
  LineClient() = default;
  ~LineClient();
  LineClient(const LineClient&) = delete;
  LineClient& operator=(const LineClient&) = delete;

  // Connects, retrying until the time is up (the server may still be starting).
  bool connect(uint16_t port, const std::string& host = "127.0.0.1",
               std::chrono::milliseconds timeout = 10s, const std::string& bindAddress = "");
  bool connected() const { return fd_ >= 0; }
  void sendLine(const std::string& line);
  void sendRaw(const std::string& bytes);
  std::optional<std::string> readLine(std::chrono::milliseconds timeout = 10s);
  // Sends a line and reads one reply line (empty string on time-out).
  std::string request(const std::string& line, std::chrono::milliseconds timeout = 10s);
  // True when the server closed the connection within the time (pending lines are discarded).
  bool waitClosed(std::chrono::milliseconds timeout = 10s);
  void close();
  int fd() const { return fd_; }
  // The port of this end of the connection; 0 when not connected.
  uint16_t localPort() const;

 private:
  int fd_ = -1;
  std::string buffer_;
};

}  // namespace pwtest
