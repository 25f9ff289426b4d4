/*
 * Runs a private cupsd whose queues store each job as a file instead of printing it. The
 * constructor builds the server's folders and settings in a temporary folder, adds a backend
 * script and starts the daemon on a free port. Tests and the script communicate through the job
 * folder: .blocked holds the script back, .starts lists the job ids it was started for, and
 * job-N.prn holds a finished job. The destructor lifts the block before it stops the daemon, so
 * that waiting scripts can end.
 */
#include "pwtest/cups_server.h"

#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace pwtest {

namespace fs = std::filesystem;

namespace {

// Called without arguments it describes itself to cupsd; otherwise it copies the job's file
// (argument 6) or standard input into the folder its device URI names, under a temporary name
// first, so that a job file is complete once it exists.
constexpr const char* kCaptureBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then
  echo 'direct capture "Unknown" "Capture backend"'
  exit 0
fi
umask 022
dir="${DEVICE_URI#capture:}"
echo "$1" >> "$dir/.starts"
n=0
while [ -e "$dir/.blocked" ] && [ $n -lt 600 ]; do
  sleep 0.05
  n=$((n + 1))
done
if [ $# -ge 6 ]; then
  cat "$6" > "$dir/.job-$1.part" || exit 1
else
  cat > "$dir/.job-$1.part" || exit 1
fi
mv "$dir/.job-$1.part" "$dir/job-$1.prn"
)";

// Searches PATH first and then the two sbin folders, which an ordinary PATH may lack. An empty
// path means that no executable cupsd was found.
fs::path findCupsd() {
  std::vector<fs::path> dirs;
  if (const char* path = std::getenv("PATH")) {
    std::string p = path;
    for (size_t start = 0;;) {
      size_t colon = p.find(':', start);
      // For the last entry colon is npos, and substr cuts the huge length to what is left.
      // "/bin:/usr/bin" gives "/bin" from 0 and then "/usr/bin" from 5.
      dirs.emplace_back(p.substr(start, colon - start));
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  dirs.emplace_back("/usr/sbin");
  dirs.emplace_back("/sbin");
  for (auto& d : dirs) {
    if (d.empty()) continue;
    fs::path candidate = d / "cupsd";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

constexpr const char* kStockServerBin = "/usr/lib/cups";

// The umask can take bits away when a folder is created, so the mode is set in a second step that
// it does not affect.
void makeDir(const fs::path& dir, fs::perms perms = fs::perms(0755)) {
  fs::create_directories(dir);
  fs::permissions(dir, perms);
}

}  // namespace

// Stops at the first condition that does not hold and describes it in why, which may be null. The
// constructor makes the same check and throws with that text.
bool CupsServer::available(std::string* why) {
  auto fail = [&](const std::string& reason) {
    if (why) *why = "private CUPS server unavailable: " + reason;
    return false;
  };
  if (findCupsd().empty()) return fail("cupsd is not installed (package cups-daemon)");
  if (!fs::exists(fs::path(kStockServerBin) / "daemon")) return fail(std::string(kStockServerBin) + "/daemon is missing");
  if (::geteuid() != 0) return fail("cupsd must be started as root");
  if (!::getpwnam("lp")) return fail("the account lp is missing");
  return true;
}

CupsServer::CupsServer(Options options) : queues_(std::move(options.queues)) {
  if (queues_.empty()) throw std::invalid_argument("CupsServer needs at least one queue");
  // The names go into printers.conf unquoted, where a blank or '>' would break the <Printer> line.
  for (auto& q : queues_)
    if (q.empty() || q.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-") !=
                         std::string::npos)
      throw std::invalid_argument("queue names are letters, digits, '_' and '-': " + q);
  std::string why;
  if (!available(&why)) throw std::runtime_error(why);

  const fs::path& d = dir_.path();
  // cupsd runs its backends as lp, which must reach them and the job folder.
  fs::permissions(d, fs::perms(0755));
  for (auto* sub : {"etc", "spool", "cache", "state", "tmp", "log", "serverbin", "serverbin/backend"})
    makeDir(d / sub);
  // Everyone may create files here, as the backend does under the account lp; the sticky bit keeps
  // accounts from removing each other's files.
  makeDir(jobFolder(), fs::perms(01777));
  fs::create_symlink(fs::path(kStockServerBin) / "daemon", d / "serverbin/daemon");
  // With an error code, a missing stock backend folder gives an empty loop instead of an
  // exception.
  std::error_code ec;
  for (auto& entry : fs::directory_iterator(fs::path(kStockServerBin) / "backend", ec))
    fs::create_symlink(entry.path(), d / "serverbin/backend" / entry.path().filename());
  fs::path backend = d / "serverbin/backend/capture";
  writeFile(backend, kCaptureBackend);
  fs::permissions(backend, fs::perms(0755));

  writeFile(d / "etc/cups-files.conf",
            "ServerRoot " + (d / "etc").string() + "\n" + "RequestRoot " + (d / "spool").string() + "\n" +
                "CacheDir " + (d / "cache").string() + "\n" + "StateDir " + (d / "state").string() + "\n" +
                "TempDir " + (d / "tmp").string() + "\n" + "AccessLog " + (d / "log/access_log").string() +
                "\n" + "ErrorLog " + (d / "log/error_log").string() + "\n" +
                "PageLog " + (d / "log/page_log").string() + "\n" +
                "Printcap " + (d / "state/printcap").string() + "\n" +
                "FileDevice Yes\nSystemGroup root\nUser lp\nGroup lp\n" +
                "ServerBin " + (d / "serverbin").string() + "\n");
  // The scheme of the device URI selects the backend file of the same name, and the script strips
  // "capture:" to get the job folder.
  std::string printers;
  for (auto& q : queues_)
    printers += "<Printer " + q + ">\nInfo Capture queue\nDeviceURI capture:" + jobFolder().string() +
                "\nState Idle\nAccepting Yes\n</Printer>\n";
  writeFile(d / "etc/printers.conf", printers);
  fs::permissions(d / "etc/printers.conf", fs::perms(0600));

  std::string failure;
  // The free port may be taken before cupsd binds it; another one is tried then.
  for (int attempt = 0; attempt < 3; ++attempt)
    if (startOnce(options.startTimeout, failure)) return;
  throw std::runtime_error("cupsd did not start: " + failure);
}

// Makes one attempt on a new port: writes cupsd.conf, launches the daemon and probes until it
// accepts a connection. On failure daemon_ is empty again, and failure holds the daemon's output
// and error log for the constructor's exception.
bool CupsServer::startOnce(std::chrono::milliseconds timeout, std::string& failure) {
  const fs::path& d = dir_.path();
  port_ = freePort();
  // Never let cupsctl near this daemon: it would rewrite this file with stock settings.
  writeFile(d / "etc/cupsd.conf",
            "Listen 127.0.0.1:" + std::to_string(port_) + "\n" + "Listen " + socketPath().string() + "\n" +
                "Browsing No\nWebInterface No\nDefaultAuthType None\nLogLevel info\nDirtyCleanInterval 0\n"
                "<Location />\n  Order allow,deny\n  Allow localhost\n</Location>\n"
                "<Policy default>\n  <Limit All>\n    Order deny,allow\n  </Limit>\n</Policy>\n");
  std::error_code ec;
  // Otherwise the log of an earlier attempt would show up in this attempt's failure text.
  fs::remove(d / "log/error_log", ec);
  // The option -f keeps cupsd in the foreground, so that the child watched and signalled here is
  // the daemon itself.
  daemon_ = std::make_unique<Process>(std::vector<std::string>{findCupsd().string(), "-f", "-c",
                                                               (d / "etc/cupsd.conf").string(), "-s",
                                                               (d / "etc/cups-files.conf").string()});
  auto end = Clock::now() + timeout;
  for (;;) {
    LineClient probe;
    // The probe gets no time for retries, because this loop does the waiting and must also notice
    // a daemon that has exited.
    if (probe.connect(port_, "127.0.0.1", std::chrono::milliseconds(0))) return true;
    if (!daemon_->running()) {
      failure = "cupsd exited\n" + daemon_->output() + errorLog();
      daemon_.reset();
      return false;
    }
    if (Clock::now() >= end) {
      failure = "no answer on port " + std::to_string(port_) + " within " + std::to_string(timeout.count()) +
                " ms\n" + daemon_->output() + errorLog();
      daemon_.reset();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

namespace {

// True while the process has children (job processes, not yet reaped).
bool hasChildren(int pid) {
  std::error_code ec;
  for (auto& entry : fs::directory_iterator("/proc", ec)) {
    std::string name = entry.path().filename().string();
    // Only the entries with purely numeric names are processes.
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // The process may end between listing and reading: a failed read is simply no child.
    std::string stat;
    try {
      stat = readFile(entry.path() / "stat");
    } catch (const std::exception&) {
      continue;
    }
    // pid (comm) state ppid ...: comm may hold blanks and parentheses, so read after the last ')'.
    size_t close = stat.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 1));
    std::string state;
    int ppid = 0;
    if (rest >> state >> ppid && ppid == pid) return true;
  }
  return false;
}

}  // namespace

CupsServer::~CupsServer() {
  std::error_code ec;
  // A blocked script looks for this file about every 0.05 s, for up to 600 rounds or some 30 s.
  // Removing it first lets such jobs finish within the shorter wait below.
  fs::remove(jobFolder() / ".blocked", ec);
  if (daemon_ && daemon_->running()) {
    // cupsd stopped while a job is still on the device ends only at its next second-long tick;
    // jobs whose backend is about to finish are let finish first.
    waitUntil([&] { return !hasChildren(daemon_->pid()); }, std::chrono::seconds(2));
    daemon_->signal(SIGTERM);
    daemon_->wait(std::chrono::seconds(5));
  }
  daemon_.reset();  // kills what is left of its process group
}

std::string CupsServer::address() const { return "127.0.0.1:" + std::to_string(port_); }

fs::path CupsServer::socketPath() const { return dir_.path() / "cups.sock"; }

fs::path CupsServer::jobFolder() const { return dir_.path() / "jobs"; }

fs::path CupsServer::jobFile(int job) const { return jobFolder() / ("job-" + std::to_string(job) + ".prn"); }

bool CupsServer::waitForJobFile(int job, std::chrono::milliseconds timeout) const {
  return waitUntil([&] { return fs::exists(jobFile(job)); }, timeout);
}

// The file's existence is the whole signal, so its content is empty. Unblocking when nothing is
// blocked does no harm, since the error is dropped.
void CupsServer::setBackendBlocked(bool blocked) {
  fs::path gate = jobFolder() / ".blocked";
  if (blocked) {
    writeFile(gate, "");
  } else {
    std::error_code ec;
    fs::remove(gate, ec);
  }
}

// Counts the lines of .starts that equal the job id as a whole, so job 1 does not match a line
// "12". A job whose backend ran twice gives 2, and one not yet started gives 0.
int CupsServer::backendStarts(int job) const {
  fs::path log = jobFolder() / ".starts";
  if (!fs::exists(log)) return 0;
  std::string content = readFile(log), id = std::to_string(job);
  int count = 0;
  for (size_t start = 0; start < content.size();) {
    size_t nl = content.find('\n', start);
    if (nl == std::string::npos) nl = content.size();
    if (content.compare(start, nl - start, id) == 0) ++count;
    start = nl + 1;
  }
  return count;
}

// Returns an empty string while there is no log, since failure texts are also built for a daemon
// that ended before writing one.
std::string CupsServer::errorLog() const {
  fs::path log = dir_.path() / "log/error_log";
  std::error_code ec;
  if (!fs::exists(log, ec)) return "";
  return readFile(log);
}

}  // namespace pwtest
