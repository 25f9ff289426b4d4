// Service control: service records, their start, controls and status, on this computer only.
//
// There is no daemon. Every operation works on the state folder directly:
//   services/<key>.svc    one record per service (key: the name folded to lower case, escaped)
//   run/<key>/            the running service's lock, status report and control socket
//   eventlog/<key>.log    event records per source (see plat/eventlog.h)
//   scm.ini               settings of the stand-in itself: [Service Accounts] <service>=<account>
//                         names the account of one service, Default=<account> that of every
//                         service not named there
//
// A service installed without an account runs, when root starts it, as the account the settings
// name for it, or else as an account of its own ("pw-" and its name in lower case): a system
// account with a group of its own, no home and no login, made when the service is created (or
// first started). So one service's data and credentials are not another's to read.
// The folder is $PW_SCM_DIR, or /var/lib/pelliwen/scm on an installed system.
//
// A started service process holds an exclusive lock on run/<key>/lock for its whole life (the
// starter takes it and hands it over), so a free lock means the service is stopped, whatever
// happened to its process. The process writes its status reports atomically to run/<key>/status
// and takes controls on the local socket run/<key>/control (see plat/scm_service.h).
//
// Failing calls answer false, nullopt or nullptr and set the last error (plat/error.h) to the
// Windows error number the system code tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/eventlog.h"

namespace plat {

// Error numbers of this layer beyond those of plat/error.h; their texts are registered as soon
// as this layer is used.
enum : std::uint32_t {
  kErrorInvalidName = 123,
  kErrorInvalidServiceControl = 1052,
  kErrorServiceRequestTimeout = 1053,
  kErrorInvalidServiceAccount = 1057,
  kErrorFailedServiceControllerConnect = 1063,
  kErrorProcessAborted = 1067,
  kErrorServiceLogonFailed = 1069,
  kErrorServiceMarkedForDelete = 1072,
};

namespace scm {

// Service types.
constexpr std::uint32_t kServiceWin32OwnProcess = 0x10;
constexpr std::uint32_t kServiceWin32 = 0x30;  // enumeration filter: every service of ours

// Start types.
constexpr std::uint32_t kServiceAutoStart = 2;
constexpr std::uint32_t kServiceDemandStart = 3;

// Error control (kept in the record; the stand-in does not act on it).
constexpr std::uint32_t kServiceErrorNormal = 1;

// States.
constexpr std::uint32_t kServiceStopped = 1;
constexpr std::uint32_t kServiceStartPending = 2;
constexpr std::uint32_t kServiceStopPending = 3;
constexpr std::uint32_t kServiceRunning = 4;
constexpr std::uint32_t kServiceContinuePending = 5;
constexpr std::uint32_t kServicePausePending = 6;
constexpr std::uint32_t kServicePaused = 7;

// Controls.
constexpr std::uint32_t kServiceControlStop = 1;
constexpr std::uint32_t kServiceControlPause = 2;
constexpr std::uint32_t kServiceControlContinue = 3;
constexpr std::uint32_t kServiceControlInterrogate = 4;
constexpr std::uint32_t kServiceControlShutdown = 5;

// Bits of ServiceStatus::controlsAccepted.
constexpr std::uint32_t kServiceAcceptStop = 1;
constexpr std::uint32_t kServiceAcceptPauseContinue = 2;
constexpr std::uint32_t kServiceAcceptShutdown = 4;

// Enumeration state filters.
constexpr std::uint32_t kServiceActive = 1;
constexpr std::uint32_t kServiceInactive = 2;
constexpr std::uint32_t kServiceStateAll = 3;

// The seven-word status record.
struct ServiceStatus {
  std::uint32_t serviceType = kServiceWin32OwnProcess;
  std::uint32_t currentState = kServiceStopped;
  std::uint32_t controlsAccepted = 0;
  std::uint32_t win32ExitCode = 0;
  std::uint32_t serviceSpecificExitCode = 0;
  std::uint32_t checkPoint = 0;
  std::uint32_t waitHint = 0;
  bool operator==(const ServiceStatus&) const = default;
};

// "STOPPED", "START_PENDING", ... ; "UNKNOWN" for a number that is no state.
std::string stateName(std::uint32_t state);
// "AUTO_START", "DEMAND_START"; "UNKNOWN" otherwise.
std::string startTypeName(std::uint32_t startType);

struct ServiceSpec {
  std::string name;         // unique ignoring case; no "/", "\" or control characters; 1-256 bytes
  std::string displayName;  // empty: the name
  std::string binaryPath;   // absolute path of the program, optionally in double quotes
  std::uint32_t serviceType = kServiceWin32OwnProcess;
  std::uint32_t startType = kServiceDemandStart;
  std::uint32_t errorControl = kServiceErrorNormal;
  // The account the service runs as. Empty or "LocalSystem" stand for the service's default
  // account (see above). Never root.
  std::string account;
};

struct ServiceConfig {
  std::uint32_t serviceType = kServiceWin32OwnProcess;
  std::uint32_t startType = kServiceDemandStart;
  std::uint32_t errorControl = kServiceErrorNormal;
  std::string binaryPath;
  std::string displayName;
  std::string account;  // as given at creation ("LocalSystem" when none was)
};

// The account a service runs as, as this caller would start it.
struct ServiceAccount {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;              // its primary group
  std::string home;
  std::vector<gid_t> groups;  // every group it is in, the primary one included
};

struct ServiceEntry {
  std::string name;
  std::string displayName;
  ServiceStatus status;
};

// The state folder.
std::filesystem::path stateDir();

// True for the names of this computer: empty, ".", "localhost" and the host's own name (any
// case, with or without a leading "\\").
bool isLocalComputer(std::string_view machine);

// Waits the stand-in allows itself; tests shorten them.
struct Timeouts {
  int startMs = 30000;    // for a started program to take up its controls
  int controlMs = 30000;  // for a service to answer a control
};
Timeouts timeouts();
void setTimeouts(const Timeouts& t);

class Service;

class ServiceManager {
 public:
  // Any other computer than this one: nullptr, kErrorRpcServerUnavailable.
  static std::unique_ptr<ServiceManager> open(std::string_view machine);

  // kErrorServiceExists for a name in use, kErrorServiceMarkedForDelete when the name belongs to
  // a service that is marked for deletion and still running, kErrorInvalidName,
  // kErrorInvalidParameter (start type other than automatic or on demand, a relative binary path),
  // kErrorInvalidServiceAccount (an account that does not exist or is root; an own account that
  // cannot be made).
  std::unique_ptr<Service> createService(const ServiceSpec& spec);
  // kErrorServiceDoesNotExist when no service has the name.
  std::unique_ptr<Service> openService(std::string_view name);
  // Every service of the type filter in the state filter, ordered by name ignoring case.
  std::optional<std::vector<ServiceEntry>> enumServices(std::uint32_t serviceType = kServiceWin32,
                                                        std::uint32_t state = kServiceStateAll);

  // The account the service `service` created with this account (ServiceSpec::account) would
  // run as when this caller starts it: its default account (see above) for root, the caller itself
  // for anybody else. Without a service: the account of [Service Accounts] Default, else nobody.
  // kErrorInvalidServiceAccount (no such account yet, or root), kErrorServiceLogonFailed (an
  // account this caller cannot start services as).
  std::optional<ServiceAccount> runAccount(std::string_view account, std::string_view service = {}) const;

 private:
  explicit ServiceManager(std::filesystem::path dir) : dir_(std::move(dir)) {}
  std::filesystem::path dir_;
};

class Service {
 public:
  // The name as it was created.
  const std::string& name() const { return name_; }

  std::optional<ServiceStatus> queryStatus() const;
  std::optional<ServiceConfig> queryConfig() const;
  // The account start() would run the service as (see ServiceManager::runAccount).
  std::optional<ServiceAccount> runAccount() const;
  // The records its event log got since its last start (none when it was never started).
  std::optional<std::vector<eventlog::EventRecord>> lastRunRecords() const;

  // Launches the program detached, standard input and output on /dev/null, as the service's
  // account, and waits until it has taken up its controls. reported (optional) gets the status
  // the service had at that moment. kErrorServiceAlreadyRunning, kErrorServiceMarkedForDelete,
  // kErrorServiceRequestTimeout (the program ended or did not take up its controls in time),
  // kErrorServiceLogonFailed (the account cannot be used by this caller), or the error of the
  // launch (a missing program: kErrorFileNotFound).
  bool start(ServiceStatus* reported = nullptr);

  // Sends a control and gives the status after the service handled it (also on failure when the
  // service answered). kErrorServiceNotActive when stopped, kErrorServiceCannotAcceptCtrl while
  // starting or stopping, kErrorInvalidServiceControl for a control the service does not accept,
  // kErrorAccessDenied for a caller who is neither root nor the service's account,
  // kErrorServiceRequestTimeout when it does not answer in time.
  bool control(std::uint32_t control, ServiceStatus& status);

  // A stopped service is removed at once; a running one is marked and disappears when it stops.
  // kErrorServiceMarkedForDelete when it is marked already.
  bool remove();

 private:
  friend class ServiceManager;
  Service(std::filesystem::path dir, std::string name) : dir_(std::move(dir)), name_(std::move(name)) {}
  std::filesystem::path dir_;
  std::string name_;
};

// True when the account may reach path and open it for the access asked for (R_OK, W_OK, X_OK
// or'ed, as access() takes them), every folder on the way included. Root answers for any
// account (a short-lived child takes the account on and asks); anybody else only for itself,
// and false for other accounts.
bool accountMayAccess(const ServiceAccount& account, const std::filesystem::path& path, int mode);

}  // namespace scm
}  // namespace plat
