#include "pwtest/postgres.h"

#include <fcntl.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace pwtest {

namespace fs = std::filesystem;

namespace {

std::optional<fs::path> findRunuser() {
  for (const char* p : {"/usr/sbin/runuser", "/sbin/runuser", "/usr/bin/runuser"}) {
    if (::access(p, X_OK) == 0) return fs::path(p);
  }
  return std::nullopt;
}

// Everything a finished process wrote. Process::wait returns when the process has ended, which
// can be before its reader has taken the last output from the pipe; waiting for a text that never
// comes returns once the output has ended.
std::string finalOutput(const Process& p) {
  p.waitForOutput(std::string("\0pwtest-end-of-output\0", 22), 10s);
  return p.output();
}

}  // namespace

std::optional<fs::path> PostgresServer::binDir() {
  std::error_code ec;
  std::vector<std::pair<int, fs::path>> found;
  for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
    fs::path bin = entry.path() / "bin";
    if (!fs::exists(bin / "initdb") || !fs::exists(bin / "pg_ctl")) continue;
    found.emplace_back(std::atoi(entry.path().filename().c_str()), bin);
  }
  if (found.empty()) return std::nullopt;
  return std::max_element(found.begin(), found.end())->second;
}

// Runs a PostgreSQL program, as the postgres account when the test runs as root.
int PostgresServer::runTool(const std::vector<std::string>& argv, std::string* output) const {
  std::vector<std::string> full;
  if (asPostgres_) full = {findRunuser()->string(), "-u", "postgres", "--"};
  full.insert(full.end(), argv.begin(), argv.end());
  Process::Options options;
  options.cwd = dir_->path();
  options.env["LC_ALL"] = "C.UTF-8";
  Process p(full, options);
  std::optional<int> rc = p.wait(120s);
  if (output) *output = finalOutput(p);
  return rc.value_or(-1);
}

// initdb takes most of a server's start-up, and every test process starts its own server: a
// freshly initialised cluster is kept as a template beside the temporary folders (one per
// PostgreSQL version and user) and copied for each server.
std::optional<fs::path> PostgresServer::templateCluster(std::string& output) const {
  fs::path root = fs::path(dir_->path()).parent_path();
  fs::path name = "pwtest-pg-template-" + bin_.parent_path().filename().string() + "-" +
                  std::to_string(::geteuid());
  fs::path ready = root / name / "data";
  std::error_code ec;
  if (fs::exists(ready / "PG_VERSION", ec)) return ready;
  std::string pattern = (root / (name.string() + ".XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return std::nullopt;
  fs::path building = pattern;
  if (asPostgres_) {
    passwd* pw = ::getpwnam("postgres");
    if (::chown(building.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      fs::remove_all(building, ec);
      return std::nullopt;
    }
  }
  int rc = runTool({(bin_ / "initdb").string(), "-D", (building / "data").string(), "-U", user_,
                    "--auth=trust", "-E", "UTF8", "--locale=C.UTF-8"},
                   &output);
  // Another test process may have finished its template first; either one will do.
  if (rc != 0 || ::rename(building.c_str(), (root / name).c_str()) != 0) fs::remove_all(building, ec);
  if (fs::exists(ready / "PG_VERSION", ec)) return ready;
  return std::nullopt;
}

PostgresServer::PostgresServer() {
  auto bin = binDir();
  if (!bin) {
    error_ = "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb)";
    return;
  }
  bin_ = *bin;
  dir_ = std::make_unique<TempDir>("pwtest-pg");
  if (::geteuid() == 0) {
    passwd* pw = ::getpwnam("postgres");
    if (!pw || !findRunuser()) {
      error_ = "running as root without a postgres account and runuser";
      return;
    }
    asPostgres_ = true;
    if (::chown(dir_->path().c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      error_ = "cannot give the server folder to postgres";
      return;
    }
  }
  ::chmod(dir_->path().c_str(), 0700);

  std::string out;
  fs::path data = dir_->path() / "data";
  auto cluster = templateCluster(out);
  if (!cluster) {
    error_ = "initdb failed: " + out;
    return;
  }
  if (runTool({"/bin/cp", "-a", cluster->string(), data.string()}, &out) != 0) {
    error_ = "cannot copy the cluster: " + out;
    return;
  }
  // The port is free when chosen but another program may take it first: try a few.
  for (int attempt = 0; attempt < 5 && !running_; ++attempt) {
    port_ = freePort();
    std::string options = "-c listen_addresses=127.0.0.1 -p " + std::to_string(port_) + " -k " +
                          dir_->path().string() + " -c fsync=off -c full_page_writes=off";
    int rc = runTool({(bin_ / "pg_ctl").string(), "-D", data.string(), "-l", (dir_->path() / "log").string(),
                      "-w", "-t", "60", "-o", options, "start"},
                     &out);
    if (rc == 0) {
      running_ = true;
    } else {
      std::string log;
      try {
        log = readFile(dir_->path() / "log");
      } catch (...) {
        // No log to add: the error says what pg_ctl said.
      }
      error_ = "pg_ctl start failed: " + out + log;
      if (log.find("could not bind") == std::string::npos && log.find("in use") == std::string::npos) break;
    }
  }
  if (running_) {
    error_.clear();
    startGuard();
  }
}

// A process outside the test's process group that stops the server and removes its folder when
// the test program ends without doing so (a crash, a kill at a time-out): it waits for the end of
// a pipe whose only writer is this process.
void PostgresServer::startGuard() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  std::vector<std::string> args = {"/bin/sh", "-c",
                                   "d=$1; shift; read -r w; [ \"$w\" = done ] && exit 0; "
                                   "\"$@\" >/dev/null 2>&1; rm -rf -- \"$d\"",
                                   "pwtest-pg-guard", dir_->path().string()};
  if (asPostgres_) args.insert(args.end(), {findRunuser()->string(), "-u", "postgres", "--"});
  args.insert(args.end(), {(bin_ / "pg_ctl").string(), "-D", (dir_->path() / "data").string(), "-m",
                           "immediate", "-w", "stop"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  if (pid == 0) {
    ::setsid();
    ::dup2(fds[0], 0);
    int devnull = ::open("/dev/null", O_WRONLY);
    ::dup2(devnull, 1);
    ::dup2(devnull, 2);
    ::execv(argv[0], argv.data());
    _exit(127);
  }
  ::close(fds[0]);
  guard_ = pid;
  guardPipe_ = fds[1];
}

PostgresServer::~PostgresServer() {
  if (running_) {
    runTool({(bin_ / "pg_ctl").string(), "-D", (dir_->path() / "data").string(), "-m", "fast", "-w", "stop"},
            nullptr);
  }
  if (guardPipe_ >= 0) {
    static const char done[] = "done\n";
    [[maybe_unused]] ssize_t n = ::write(guardPipe_, done, sizeof done - 1);
    ::close(guardPipe_);
  }
  if (guard_ > 0) {
    int status = 0;
    ::waitpid(guard_, &status, 0);
  }
}

std::string PostgresServer::psql(const std::string& sql, const std::string& database) const {
  if (!running_) throw std::runtime_error("the PostgreSQL server is not running");
  Process p({(bin_ / "psql").string(), "-X", "-q", "-A", "-t", "-v", "ON_ERROR_STOP=1", "-h", host(), "-p",
             std::to_string(port_), "-U", user_, "-d", database, "-c", sql});
  std::optional<int> rc = p.wait(60s);
  if (rc != 0) throw std::runtime_error("psql failed: " + finalOutput(p));
  return finalOutput(p);
}

PostgresServer& PostgresServer::shared() {
  static PostgresServer server;
  return server;
}

}  // namespace pwtest
