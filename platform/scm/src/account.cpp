// The account a service runs as, and what that account may reach.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>

#include "plat/error.h"
#include "plat/scm.h"
#include "store.h"

namespace plat::scm {

using namespace detail;

namespace detail {

bool resolveAccount(const fs::path& dir, const std::string& recordAccount, ServiceAccount& out) {
  bool byDefault = recordAccount.empty() || equalsIgnoreCase(recordAccount, "localsystem") ||
                   equalsIgnoreCase(recordAccount, ".\\localsystem");
  std::string name = byDefault ? defaultAccount(dir) : recordAccount;
  uid_t caller = ::geteuid();
  passwd* pw = nullptr;
  if (caller != 0 && byDefault) {
    pw = ::getpwuid(caller);
  } else {
    pw = ::getpwnam(name.c_str());
  }
  if (!pw) return fail(kErrorInvalidServiceAccount);
  if (pw->pw_uid == 0) return fail(kErrorInvalidServiceAccount);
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

std::optional<ServiceAccount> ServiceManager::runAccount(std::string_view account) const {
  ServiceAccount out;
  if (!resolveAccount(dir_, std::string(account), out)) return std::nullopt;
  return out;
}

std::optional<ServiceAccount> Service::runAccount() const {
  auto r = readRecord(dir_, name_);
  if (!r) return std::nullopt;
  ServiceAccount out;
  if (!resolveAccount(dir_, r->account, out)) return std::nullopt;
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
