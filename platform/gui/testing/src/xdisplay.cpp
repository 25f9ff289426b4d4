// The private X server of a test program and the xdotool runs against it.
#include "plat/gui/xdisplay.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

extern char** environ;

namespace plat::gui::testkit {

namespace {

std::string onPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/bin:/bin";
  std::size_t from = 0;
  while (from <= dirs.size()) {
    std::size_t end = dirs.find(':', from);
    if (end == std::string::npos) end = dirs.size();
    const std::string candidate = dirs.substr(from, end - from) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    from = end + 1;
  }
  return {};
}

// Starts the program with the arguments; in the child only calls that are safe after fork run.
// The child ends with the test program (its parent), whatever way the test program ends.
pid_t spawn(const std::string& program, const std::vector<std::string>& args, const std::vector<std::string>& env,
            int keepFd, bool quiet) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);
  const pid_t parent = ::getpid();
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(127);
  if (quiet) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) {
      ::dup2(null, 1);
      ::dup2(null, 2);
    }
  }
  for (int fd = 3; fd < 1024; ++fd)
    if (fd != keepFd) ::close(fd);
  ::execve(program.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

std::vector<std::string> environmentWith(const std::string& name, const std::string& value) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, (name + "=").c_str(), name.size() + 1) != 0) env.emplace_back(*e);
  env.push_back(name + "=" + value);
  return env;
}

}  // namespace

PrivateDisplay::PrivateDisplay(int width, int height) {
  const std::string server = onPath("Xvfb");
  xdotool_ = onPath("xdotool");
  if (server.empty() || xdotool_.empty()) {
    why_ = "Xvfb and xdotool are needed (scripts/deps/gui-x11.txt; run scripts/install-deps)";
    return;
  }
  int fds[2];
  if (::pipe(fds) != 0) {
    why_ = "no pipe for the display number";
    return;
  }
  // -displayfd: the server takes the first free number and writes it when it is ready.
  const pid_t pid = spawn(server,
                          {"-displayfd", std::to_string(fds[1]), "-screen", "0",
                           std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten", "tcp", "-noreset"},
                          environmentWith("PW_UNUSED", ""), fds[1], true);
  ::close(fds[1]);
  std::string number;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (pid > 0 && number.find('\n') == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    pollfd p{fds[0], POLLIN, 0};
    if (left <= 0 || ::poll(&p, 1, static_cast<int>(left)) <= 0) break;
    char buffer[32];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    number.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  if (pid <= 0 || number.find('\n') == std::string::npos) {
    why_ = "the X server " + server + " did not start";
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
    return;
  }
  pid_ = pid;
  name_ = ":" + number.substr(0, number.find('\n'));
}

PrivateDisplay::~PrivateDisplay() {
  if (pid_ <= 0) return;
  ::kill(pid_, SIGTERM);
  for (int i = 0; i < 500; ++i) {
    if (::waitpid(pid_, nullptr, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

bool PrivateDisplay::xdotool(const std::vector<std::string>& args) const {
  if (pid_ <= 0) return false;
  const pid_t pid = spawn(xdotool_, args, environmentWith("DISPLAY", name_), -1, false);
  if (pid <= 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

PrivateDisplay& privateDisplay() {
  // Never destroyed: the program's Application stays connected to it until the very end, and the
  // server ends with the program (the parent-death signal of its start).
  static PrivateDisplay* display = new PrivateDisplay(1280, 1024);
  return *display;
}

}  // namespace plat::gui::testkit
