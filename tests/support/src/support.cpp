#include "pwtest/support.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <mutex>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace pwtest {

namespace fs = std::filesystem;

static std::string envOr(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : fallback;
}

fs::path binDir() { return envOr("PW_BIN_DIR", PW_BIN_DIR_DEFAULT); }
fs::path testBinDir() { return envOr("PW_TEST_BIN_DIR", PW_TEST_BIN_DIR_DEFAULT); }
fs::path sourceDir() { return envOr("PW_SOURCE_DIR", PW_SOURCE_DIR_DEFAULT); }
bool inCi() { return envOr("CI", "") == "true"; }

TempDir::TempDir(const std::string& prefix) {
  std::string tmpl = (fs::path(envOr("TMPDIR", "/tmp")) / (prefix + ".XXXXXX")).string();
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed: " + std::string(strerror(errno)));
  path_ = tmpl;
}

TempDir::~TempDir() {
  if (std::getenv("PW_KEEP_TEMP")) return;
  std::error_code ec;
  fs::remove_all(path_, ec);
}

namespace {

// True when nothing on 127.0.0.1 holds the port, in use or lingering after a close.
bool bindable(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket failed");
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// The first port the system may give an outgoing connection; ports below it are ours to hand out.
unsigned firstEphemeralPort() {
  std::ifstream in("/proc/sys/net/ipv4/ip_local_port_range");
  unsigned low = 0;
  if (!(in >> low)) low = 32768;
  return low;
}

}  // namespace

// A port that was merely free a moment ago is no good: a program the test starts binds it a while
// later, and by then another test's outgoing connection may have been given it, or a parallel test
// process may have chosen it too. So the port comes from below the range the system gives outgoing
// connections, and a lock file held until this process ends keeps it from every other test process.
uint16_t freePort() {
  constexpr unsigned kFirst = 20000;
  static const unsigned end = firstEphemeralPort();
  if (end <= kFirst + 1000) throw std::runtime_error("no port range below the outgoing connections' ports");
  static const fs::path locks = [] {
    // One folder for the whole machine, whatever TMPDIR each test runs with.
    fs::path dir = "/tmp/pwtest-ports";
    fs::create_directories(dir);
    std::error_code ec;
    fs::permissions(dir, fs::perms::all | fs::perms::sticky_bit, ec);
    return dir;
  }();
  static std::mutex choosing;  // threads of one test process take turns
  std::lock_guard lock(choosing);
  static unsigned next =
      kFirst + (static_cast<unsigned>(::getpid()) * 7919u + static_cast<unsigned>(::time(nullptr))) % (end - kFirst);
  for (unsigned tried = 0; tried < end - kFirst; ++tried) {
    const uint16_t port = static_cast<uint16_t>(next);
    next = next + 1 < end ? next + 1 : kFirst;
    std::string file = (locks / std::to_string(port)).string();
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) continue;
    // Held, never closed: the lock ends with the process.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && bindable(port)) return port;
    ::close(fd);
  }
  throw std::runtime_error("no free port left for tests");
}

void writeFile(const fs::path& file, const std::string& content) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + file.string());
  out << content;
}

std::string readFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

fs::path linkProgram(const fs::path& dir, const std::string& name, const fs::path& from) {
  fs::path target = fs::absolute(from / name);
  if (!fs::exists(target)) throw std::runtime_error("program not built: " + target.string());
  fs::path link = dir / name;
  placeProgram(target, link);
  return link;
}

// Whether any account may open the file: every folder above it lets others pass, and the file
// lets them read it. The service account is such an "other" (never the owner of the checkout).
static bool reachableByOthers(const fs::path& file) {
  std::error_code ec;
  fs::path real = fs::canonical(file, ec);
  if (ec) return false;
  if ((fs::status(real, ec).permissions() & fs::perms::others_read) == fs::perms::none) return false;
  for (fs::path dir = real.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if ((fs::status(dir, ec).permissions() & fs::perms::others_exec) == fs::perms::none) return false;
    if (dir == dir.root_path()) break;
  }
  return true;
}

void placeProgram(const fs::path& target, const fs::path& at) {
  // Without root the services run as the tests' own account, which reaches the checkout.
  if (::geteuid() != 0 || reachableByOthers(target)) {
    fs::create_symlink(target, at);
    return;
  }
  std::error_code ec;
  fs::create_hard_link(target, at, ec);
  if (ec) fs::copy_file(target, at);
}

// ---------------------------------------------------------------- Process

Process::Process(const std::vector<std::string>& argv, const Options& options) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  int in[2] = {-1, -1};
  if (options.pipeStdin && pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");

  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string kv = *e;
    auto eq = kv.find('=');
    if (eq != std::string::npos) env[kv.substr(0, eq)] = kv.substr(eq + 1);
  }
  for (auto& name : options.unsetEnv) env.erase(name);
  for (auto& [k, v] : options.env) env[k] = v;
  std::vector<std::string> envStrings;
  for (auto& [k, v] : env) envStrings.push_back(k + "=" + v);
  std::vector<char*> envp, args;
  for (auto& s : envStrings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> argvCopy = argv;
  for (auto& s : argvCopy) args.push_back(s.data());
  args.push_back(nullptr);

  // fork rather than posix_spawn: the child needs a working folder of its own.
  pid_ = ::fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    ::setpgid(0, 0);
    if (options.pipeStdin) {
      ::dup2(in[0], 0);
    } else {
      int devnull = ::open("/dev/null", O_RDONLY);
      ::dup2(devnull, 0);
    }
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    if (!options.cwd.empty() && ::chdir(options.cwd.c_str()) != 0) _exit(126);
    ::execve(args[0], args.data(), envp.data());
    _exit(127);
  }
  ::setpgid(pid_, pid_);
  ::close(out[1]);
  if (options.pipeStdin) {
    ::close(in[0]);
    stdin_ = in[1];
  }
  reader_ = std::thread([this, fd = out[0]] { readLoop(fd); });
}

Process::~Process() {
  if (running()) {
    ::kill(-pid_, SIGKILL);
    ::kill(pid_, SIGKILL);
  }
  wait(5s);
  closeStdin();
  if (reader_.joinable()) reader_.join();
}

void Process::readLoop(int fd) {
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::lock_guard lock(mutex_);
    output_.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  std::lock_guard lock(mutex_);
  eof_ = true;
}

std::string Process::output() const {
  std::lock_guard lock(mutex_);
  return output_;
}

bool Process::waitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
  auto end = Clock::now() + timeout;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      if (output_.find(text) != std::string::npos) return true;
      if (eof_) return false;
    }
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(5ms);
  }
}

void Process::writeStdin(const std::string& bytes) {
  if (stdin_ < 0) throw std::runtime_error("process has no stdin pipe");
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(stdin_, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("write to stdin failed");
    done += static_cast<size_t>(n);
  }
}

void Process::closeStdin() {
  if (stdin_ >= 0) ::close(stdin_);
  stdin_ = -1;
}

void Process::signal(int sig) {
  if (!status_) ::kill(pid_, sig);
}

// True when every thread of the process is in a stopped state ('T', or 't' under a tracer).
static bool allThreadsStopped(int pid) {
  std::error_code ec;
  bool any = false;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream in(task.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The state follows the command name, which is in parentheses and may hold anything.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos || close + 2 >= stat.size()) continue;  // the thread just ended
    const char state = stat[close + 2];
    if (state != 'T' && state != 't') return false;
    any = true;
  }
  return any && !ec;
}

bool Process::stop(std::chrono::milliseconds timeout) {
  if (status_) return false;
  signal(SIGSTOP);
  return waitUntil([this] { return allThreadsStopped(pid_); }, timeout);
}

std::optional<int> Process::wait(std::chrono::milliseconds timeout) {
  if (status_) return status_;
  auto end = Clock::now() + timeout;
  for (;;) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      // The reader may still be draining the pipe; give it until end of file (a grandchild that
      // keeps the pipe open must not hold the caller for long).
      waitUntil([this] {
        std::lock_guard lock(mutex_);
        return eof_;
      }, 2s);
      return status_;
    }
    if (r < 0 && errno != EINTR) return std::nullopt;
    if (Clock::now() >= end) return std::nullopt;
    std::this_thread::sleep_for(5ms);
  }
}

bool Process::running() { return !status_ && !wait(0ms); }

// ---------------------------------------------------------------- LineClient

LineClient::~LineClient() { close(); }

void LineClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buffer_.clear();
}

bool LineClient::connect(uint16_t port, const std::string& host, std::chrono::milliseconds timeout,
                         const std::string& bindAddress) {
  close();
  auto end = Clock::now() + timeout;
  for (;;) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (!bindAddress.empty()) {
      sockaddr_in b{};
      b.sin_family = AF_INET;
      ::inet_pton(AF_INET, bindAddress.c_str(), &b.sin_addr);
      if (::bind(fd, reinterpret_cast<sockaddr*>(&b), sizeof b) != 0) {
        ::close(fd);
        return false;
      }
    }
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
      fd_ = fd;
      return true;
    }
    ::close(fd);
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

void LineClient::sendRaw(const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("send failed: " + std::string(strerror(errno)));
    done += static_cast<size_t>(n);
  }
}

void LineClient::sendLine(const std::string& line) { sendRaw(line + "\r\n"); }

uint16_t LineClient::localPort() const {
  sockaddr_in address{};
  socklen_t length = sizeof address;
  if (fd_ < 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) return 0;
  return ntohs(address.sin_port);
}

std::optional<std::string> LineClient::readLine(std::chrono::milliseconds timeout) {
  auto end = Clock::now() + timeout;
  for (;;) {
    auto pos = buffer_.find("\r\n");
    if (pos != std::string::npos) {
      std::string line = buffer_.substr(0, pos);
      buffer_.erase(0, pos + 2);
      return line;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0 || fd_ < 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return std::nullopt;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return std::nullopt;
    buffer_.append(buf, static_cast<size_t>(n));
  }
}

std::string LineClient::request(const std::string& line, std::chrono::milliseconds timeout) {
  sendLine(line);
  return readLine(timeout).value_or("");
}

bool LineClient::waitClosed(std::chrono::milliseconds timeout) {
  auto end = Clock::now() + timeout;
  while (fd_ >= 0) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int r = ::poll(&p, 1, static_cast<int>(left));
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return true;
  }
  return true;
}

}  // namespace pwtest
