// The account a service runs as, and what that account may reach.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "plat/error.h"
#include "plat/scm.h"
#include "store.h"

namespace plat::scm {

using namespace detail;

namespace detail {

namespace {

std::string ownAccountComment(std::string_view service) { return "Service " + std::string(service); }

// True when the account exists and was made for this service (its comment names the service): an
// account of another program that happens to have the name is never taken over.
bool isOwnAccount(const passwd& pw, std::string_view service) {
  return pw.pw_gecos && lowerAscii(pw.pw_gecos) == lowerAscii(ownAccountComment(service));
}

}  // namespace

bool isDefaultAccount(std::string_view account) {
  std::string a = lowerAscii(account);
  return a.empty() || a == "localsystem" || a == ".\\localsystem";
}

std::string ownAccountName(std::string_view service) {
  std::string name = "pw-";
  for (char c : lowerAscii(service)) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') name += c;
  }
  // The system's limit for account names.
  if (name.size() > 32) name.resize(32);
  return name;
}

std::string accountNameFor(const fs::path& dir, std::string_view service, bool* own) {
  if (own) *own = false;
  if (!service.empty()) {
    std::string named = configuredAccount(dir, std::string(service));
    if (!named.empty()) return named;
  }
  std::string shared = configuredAccount(dir, "Default");
  if (!shared.empty() || service.empty()) return shared.empty() ? "nobody" : shared;
  if (own) *own = true;
  return ownAccountName(service);
}

bool ensureOwnAccount(const fs::path& dir, std::string_view service) {
  bool own = false;
  std::string name = accountNameFor(dir, service, &own);
  if (!own || ::geteuid() != 0) return true;
  // A system account with a group of its own, no home and no login, as system daemons get. Another
  // starter may be making it at the same moment, and the account files may be locked for a moment
  // by anybody: both settle within a few tries.
  for (int attempt = 0; attempt < 50; ++attempt) {
    if (passwd* pw = ::getpwnam(name.c_str())) {
      if (isOwnAccount(*pw, service)) return true;
      return fail(kErrorInvalidServiceAccount);
    }
    ProcessOptions options;
    options.argv = {"useradd",   "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                    "--shell",   "/usr/sbin/nologin",       "--comment",        ownAccountComment(service),
                    name};
    options.program = "/usr/sbin/useradd";
    int nullFd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    options.descriptors = {{0, nullFd}, {1, nullFd}, {2, nullFd}};
    options.closeOthers = true;
    pid_t pid = -1;
    int err = startProcess(options, &pid);
    if (nullFd >= 0) ::close(nullFd);
    if (err != 0) return failErrno(err);
    int status = 0;
    waitForProcess(pid, &status);
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt == 0 ? 0 : 100));
  }
  return fail(kErrorInvalidServiceAccount);
}

bool resolveAccount(const fs::path& dir, const std::string& recordAccount, std::string_view service,
                    ServiceAccount& out) {
  bool byDefault = isDefaultAccount(recordAccount);
  bool own = false;
  std::string name = byDefault ? accountNameFor(dir, service, &own) : recordAccount;
  uid_t caller = ::geteuid();
  passwd* pw = nullptr;
  if (caller != 0 && byDefault) {
    pw = ::getpwuid(caller);
  } else {
    pw = ::getpwnam(name.c_str());
  }
  if (!pw) return fail(kErrorInvalidServiceAccount);
  if (pw->pw_uid == 0) return fail(kErrorInvalidServiceAccount);
  if (caller == 0 && own && !isOwnAccount(*pw, service)) return fail(kErrorInvalidServiceAccount);
  if (caller != 0 && pw->pw_uid != caller) return fail(kErrorServiceLogonFailed);
  out = ServiceAccount{};
  out.uid = pw->pw_uid;
  out.gid = pw->pw_gid;
  out.name = pw->pw_name;
  out.home = pw->pw_dir ? pw->pw_dir : "/";
  int n = 32;
  std::vector<gid_t> groups(static_cast<std::size_t>(n));
  if (::getgrouplist(out.name.c_str(), out.gid, groups.data(), &n) < 0) {
    groups.resize(static_cast<std::size_t>(n));
    if (::getgrouplist(out.name.c_str(), out.gid, groups.data(), &n) < 0) n = 0;
  }
  groups.resize(static_cast<std::size_t>(n));
  if (groups.empty()) groups.push_back(out.gid);
  out.groups = std::move(groups);
  return true;
}

ProcessAccount processAccount(const ServiceAccount& account) {
  return ProcessAccount{account.uid, account.gid, account.groups};
}

}  // namespace detail

std::optional<ServiceAccount> ServiceManager::runAccount(std::string_view account, std::string_view service) const {
  ServiceAccount out;
  if (!resolveAccount(dir_, std::string(account), service, out)) return std::nullopt;
  return out;
}

std::optional<ServiceAccount> Service::runAccount() const {
  auto r = readRecord(dir_, name_);
  if (!r) return std::nullopt;
  ServiceAccount out;
  if (!resolveAccount(dir_, r->account, r->name, out)) return std::nullopt;
  return out;
}

bool accountMayAccess(const ServiceAccount& account, const fs::path& path, int mode) {
  if (::geteuid() == account.uid) return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0;
  if (::geteuid() != 0) return false;
  // Permission bits, ACLs and every folder on the way: only the kernel answers all of them, for
  // the process that asks. A child becomes the account and asks.
  ProcessOptions options;
  options.account = processAccount(account);
  int denied = 1;
  if (callInChild(options, [&] { return ::access(path.c_str(), mode) == 0 ? 0 : 1; }, &denied) != 0) return false;
  return denied == 0;
}

}  // namespace plat::scm
