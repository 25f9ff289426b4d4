// The state folder's files: service records, run folders with lock and status, and the
// stand-in's own settings. Internal to the layer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "plat/process.h"
#include "plat/scm.h"
#include "plat/text.h"

namespace plat::scm::detail {

namespace fs = std::filesystem;

// Registers the texts of the layer's error numbers (once).
void ensureErrorTexts();
// Sets the last error and answers false.
bool fail(std::uint32_t code);
bool failErrno(int err);

// The name of a service or event source in file names: folded to lower case, with every byte
// outside a-z, 0-9, "_", "-" and a "." that does not start the name written as %XX.
std::string fileKey(std::string_view name);
bool validServiceName(std::string_view name);

// Writes content to dirFd/name through a temporary file renamed into place; never follows a
// link planted in its place. False with the last error set.
bool atomicWrite(int dirFd, const std::string& name, std::string_view content, mode_t mode);
// The whole file, nullopt with the last error set (kErrorFileNotFound when missing).
std::optional<std::string> readWholeFile(int dirFd, const std::string& name);

struct Record {
  std::string name;
  std::string displayName;
  std::string binaryPath;
  std::string account;
  std::uint32_t serviceType = kServiceWin32OwnProcess;
  std::uint32_t startType = kServiceDemandStart;
  std::uint32_t errorControl = kServiceErrorNormal;
  bool markedForDelete = false;
};

std::string formatRecord(const Record& r);
std::optional<Record> parseRecord(std::string_view text);

fs::path servicesDir(const fs::path& dir);
fs::path runDir(const fs::path& dir, std::string_view name);

// nullopt with kErrorServiceDoesNotExist when there is no record, another error when it cannot
// be read.
std::optional<Record> readRecord(const fs::path& dir, std::string_view name);
bool writeRecord(const fs::path& dir, const Record& r);
bool removeRecord(const fs::path& dir, std::string_view name);

// Serialises changes of the records: shared for readers that act on a record (start), exclusive
// for create and delete.
class ManagerLock {
 public:
  ManagerLock(const fs::path& dir, bool exclusive);
  ~ManagerLock();
  ManagerLock(const ManagerLock&) = delete;
  ManagerLock& operator=(const ManagerLock&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// True while a process holds the service's lock.
bool serviceLockHeld(const fs::path& dir, std::string_view name);

struct StatusReport {
  ServiceStatus status;
  pid_t pid = 0;
};
std::string formatStatus(const StatusReport& r);
std::optional<StatusReport> parseStatus(std::string_view text);

// The service's status as a query answers it: the lock decides between stopped and not.
ServiceStatus currentStatus(const fs::path& dir, const Record& r);

// The account names that stand for "the default service account".
bool isDefaultAccount(std::string_view account);

// The stand-in's settings (scm.ini in the state folder): the account [Service Accounts] gives
// under key (a service's name, or "Default"); empty when none is given.
std::string configuredAccount(const fs::path& dir, const std::string& key);

// The account a service without an account of its record runs as when root starts it: the one
// [Service Accounts] names for the service, else the one it names as Default, else an account of
// the service's own (own is set then), named by ownAccountName. Without a service: Default, else
// nobody.
std::string accountNameFor(const fs::path& dir, std::string_view service, bool* own = nullptr);
// "pw-" and the service's name in lower case, without the characters account names may not hold.
std::string ownAccountName(std::string_view service);
// Makes the service's own account when the service runs as one and it is missing (root only).
// False with kErrorInvalidServiceAccount when it cannot be made, or when an account of that name
// exists that was not made for this service.
bool ensureOwnAccount(const fs::path& dir, std::string_view service);

// The account a record's account (empty or LocalSystem: the default account) stands for when this
// caller starts the service. Root may start a service as any account but root; any other caller
// only as itself. False with the last error set.
bool resolveAccount(const fs::path& dir, const std::string& recordAccount, std::string_view service,
                    ServiceAccount& out);
// What a child process takes on to run as the account.
ProcessAccount processAccount(const ServiceAccount& account);

// A service process uses the state folder it was started from.
void setStateDirOverride(const fs::path& dir);

// The path "/proc/self/fd/<dirFd>/<name>": local socket addresses are short, the folders of the
// state folder need not be.
std::string pathThroughFd(int dirFd, const std::string& name);

}  // namespace plat::scm::detail
