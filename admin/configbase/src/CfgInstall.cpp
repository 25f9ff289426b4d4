// Installing and removing the service of a configuration program, with its event-log source, and
// what the service needs of its program and its settings file to run as its account.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "cfg/CfgBase.h"
#include "plat/scm.h"
#include "pw/NTObj.h"

namespace cfg {

namespace fs = std::filesystem;
using namespace plat::scm;

namespace {

// A failed call of service control: its name and the system's text.
void ScmFailure(QWidget* Owner, const std::string& Call) {
  ShowBox(Owner, TBox::Error, "Error in " + Call + ".\r\n" + SystemText() + ".");
}

std::string Refusal(const std::string& ProgramFile, const std::string& Why) {
  return "The service program " + ProgramFile + " cannot be installed as a service: " + Why;
}

constexpr char kRemoveWrite[] = "\r\n\r\nRemove the write permission of group and others, then install it again.";

bool OthersMayWrite(const fs::path& P, std::optional<gid_t> AllowedGroup) {
  struct stat st {};
  if (::stat(P.c_str(), &st) != 0) return false;
  const bool group = (st.st_mode & S_IWGRP) != 0 && !(AllowedGroup && st.st_gid == *AllowedGroup);
  return group || (st.st_mode & S_IWOTH) != 0;
}

// The first of the file and the folders it depends on (its own, and its target's when it is a
// link) that users other than its owner may write. FileGroup: a group that may write the file
// itself (never its folders).
std::optional<fs::path> WritableByOthers(const fs::path& File, std::optional<gid_t> FileGroup = std::nullopt) {
  if (OthersMayWrite(File, FileGroup)) return File;
  std::vector<fs::path> folders{File.parent_path()};
  std::error_code ec;
  fs::path target = fs::canonical(File, ec);
  if (!ec && target != File) folders.push_back(target.parent_path());
  for (const fs::path& f : folders)
    if (!f.empty() && OthersMayWrite(f, std::nullopt)) return f;
  return std::nullopt;
}

std::string Unquoted(const std::string& S) {
  return S.size() >= 2 && S.front() == '"' && S.back() == '"' ? S.substr(1, S.size() - 2) : S;
}

// Makes a settings file of credentials the account's own, mode 0600: the service reads it, nobody
// else does. Empty when done or when nothing needs doing; otherwise why it could not be done. Only
// root gives files away; anybody else's services run as themselves.
std::string GiveToAccount(const fs::path& File, const ServiceAccount& Account) {
  if (::geteuid() != 0) return "";
  // Never through a link: it could lead to a file that is nobody's to give.
  int fd = ::open(File.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return "";
    return errno == ELOOP ? "it is a symbolic link" : std::generic_category().message(errno);
  }
  std::string failure;
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    failure = std::generic_category().message(errno);
  } else if (!S_ISREG(st.st_mode)) {
    failure = "it is not a file";
  } else if (st.st_nlink != 1) {
    // Another name of the same file could be anywhere.
    failure = "it has other names";
  } else if ((st.st_uid != Account.uid || st.st_gid != Account.gid) && ::fchown(fd, Account.uid, Account.gid) != 0) {
    failure = std::generic_category().message(errno);
  } else if ((st.st_mode & 07777) != 0600 && ::fchmod(fd, 0600) != 0) {
    failure = std::generic_category().message(errno);
  }
  ::close(fd);
  return failure;
}

std::string NotGiven(const fs::path& File, const ServiceAccount& Account, const std::string& Why) {
  return "Could not give the settings file " + File.string() + " to the service's account " + Account.name + ": " +
         Why + ".";
}

std::string CannotRead(const fs::path& File, const ServiceAccount& Account) {
  return "The service's account " + Account.name + " cannot read its settings file " + File.string() +
         ", so the service will not start.";
}

// True when P lies inside Folder (not Folder itself): the tree the administrator laid out for the
// service beside its program, whose places may be handed to the service.
bool Beneath(const fs::path& P, const fs::path& Folder) {
  std::error_code ec;
  const fs::path p = fs::weakly_canonical(P, ec);
  if (ec) return false;
  const fs::path f = fs::weakly_canonical(Folder, ec);
  if (ec) return false;
  auto [fi, pi] = std::mismatch(f.begin(), f.end(), p.begin(), p.end());
  return fi == f.end() && pi != p.end();
}

// Opens a file or folder that may be handed to an account: never through a link, a file only
// under its one name (another name of it could be anywhere), and, with Within, only what really
// lies beneath that folder once opened (a folder on the way swapped for a link meanwhile leads
// elsewhere). -1 with Why set otherwise; ENOENT leaves Why empty.
int OpenToGive(const fs::path& P, std::string& Why, const fs::path& Within = {}) {
  int fd = ::open(P.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    Why = errno == ENOENT ? "" : errno == ELOOP ? "it is a symbolic link" : std::generic_category().message(errno);
    return -1;
  }
  struct stat st {};
  std::error_code ec;
  if (::fstat(fd, &st) != 0) {
    Why = std::generic_category().message(errno);
  } else if (!Within.empty() && !Beneath(fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec), Within)) {
    Why = "it does not lie in the folder of the service program";
  } else if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
    Why = "it is neither a file nor a folder";
  } else if (S_ISREG(st.st_mode) && st.st_nlink != 1) {
    Why = "it has other names";
  } else if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
    // Somebody else's: not the administrator's to give away.
    Why = "it belongs to another user";
  } else {
    return fd;
  }
  ::close(fd);
  return -1;
}

// A settings file without credentials that the account cannot read gets the account's group with
// read access for it; its owner and its other bits stay. Empty when done or nothing needed doing.
std::string LetAccountRead(const fs::path& File, const ServiceAccount& Account) {
  if (::geteuid() != 0 || accountMayAccess(Account, File, R_OK)) return "";
  std::string why;
  int fd = OpenToGive(File, why);
  if (fd < 0) return why;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || ::fchown(fd, static_cast<uid_t>(-1), Account.gid) != 0 ||
      ::fchmod(fd, (st.st_mode & 07777 & ~static_cast<mode_t>(S_IWGRP)) | S_IRGRP) != 0)
    why = std::generic_category().message(errno);
  ::close(fd);
  return why;
}

std::string Quoted(const std::string& S) { return "'" + S + "'"; }

}  // namespace

std::string TConfigForm::PreparePlace(const TServicePlace& Place, const ServiceAccount& Account) {
  const fs::path path(Place.Path);
  const fs::path programFolder = fs::path(ServiceProgramFile()).parent_path();
  const int mode = R_OK | (Place.Write ? W_OK : 0) | (Place.Folder ? X_OK : 0);
  const std::string use = Place.Write ? "write to" : "read";
  const std::string lead = "The service's account " + Account.name + " cannot " + use + " " + Place.What + " " +
                           Place.Path;
  const bool root = ::geteuid() == 0;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) {
    // Made by the service when it needs it: its folder must let the account do so. A folder the
    // service makes in the tree beside its program is made for it now.
    if (Place.Make && root && Beneath(path, programFolder) && fs::is_directory(path.parent_path(), ec)) {
      if (::mkdir(path.c_str(), 0750) == 0) {
        std::string why;
        int fd = OpenToGive(path, why, programFolder);
        if (fd >= 0) {
          if (::fchown(fd, Account.uid, Account.gid) != 0) why = std::generic_category().message(errno);
          ::close(fd);
        }
        if (!why.empty()) return lead + ": " + why + ".";
      }
    }
    if (!fs::exists(fs::symlink_status(path, ec))) {
      if (accountMayAccess(Account, path.parent_path(), W_OK | X_OK)) return "";
      return "The service's account " + Account.name + " cannot create " + Place.What + " " + Place.Path +
             ": the folder " + path.parent_path().string() + " is closed to it. Create it for that account " +
             "(and chown " + Account.name + " " + Quoted(Place.Path) + ") or choose a place it may use.";
    }
    if (accountMayAccess(Account, path, mode)) return "";
    return lead + ": every folder above it must be open to that account.";
  } else {
    if (accountMayAccess(Account, path, mode)) return "";
    // The tree beside the program is the service's: what lies there is given to its account.
    if (root && Beneath(path, programFolder)) {
      std::string why;
      int fd = OpenToGive(path, why, programFolder);
      if (fd >= 0) {
        struct stat st {};
        const mode_t owner = S_IRUSR | S_IWUSR | (Place.Folder ? S_IXUSR : 0);
        if (::fstat(fd, &st) != 0 || ::fchown(fd, Account.uid, Account.gid) != 0 ||
            ::fchmod(fd, (st.st_mode & 07777) | owner) != 0)
          why = std::generic_category().message(errno);
        ::close(fd);
      }
      if (!why.empty()) return lead + ": " + why + ".";
      if (accountMayAccess(Account, path, mode)) return "";
      return lead + ": every folder above it must be open to that account.";
    }
  }
  return lead + ". Give it to that account (chown " + Account.name + " " + Quoted(Place.Path) +
         ") or choose a place it may use.";
}

std::optional<ServiceAccount> TConfigForm::InstalledServiceAccount() const {
  auto manager = ServiceManager::open("");
  auto service = manager ? manager->openService(ServiceName) : nullptr;
  auto config = service ? service->queryConfig() : std::nullopt;
  if (!config ||
      fs::path(Unquoted(config->binaryPath)).lexically_normal() != fs::path(ServiceProgramFile()).lexically_normal())
    return std::nullopt;
  return service->runAccount();
}

std::string TConfigForm::PrepareForService(const ServiceAccount& Account) {
  std::string warnings;
  auto warn = [&](const std::string& Text) {
    if (!Text.empty()) warnings += (warnings.empty() ? "Warning: " : "\r\n\r\n") + Text;
  };
  const std::string binary = ServiceProgramFile();
  const fs::path settings = IniFile->FileName();
  const bool exists = fs::exists(settings);
  if (IniFile->HoldsCredentials()) {
    if (std::string why = GiveToAccount(settings, Account); !why.empty()) warn(NotGiven(settings, Account, why));
    warn(SharedCredentials(settings, Account));
  } else if (exists) {
    // A file the service cannot read ends it at its start: whoever made it, and with which umask,
    // it is left readable by the account.
    if (std::string why = LetAccountRead(settings, Account); !why.empty()) warn(NotGiven(settings, Account, why));
  }
  if (!accountMayAccess(Account, binary, X_OK))
    warn("The service's account " + Account.name + " cannot run the service program " + binary +
         ": the program and every folder above it must be open to that account.");
  if (exists && !accountMayAccess(Account, settings, R_OK)) warn(CannotRead(settings, Account));
  for (const TServicePlace& place : ServicePlaces()) warn(PreparePlace(place, Account));
  PrepareOtherPlaces(Account, warn);
  return warnings;
}

std::string TConfigForm::SharedCredentials(const fs::path& File, const ServiceAccount& Account) const {
  auto manager = ServiceManager::open("");
  auto all = manager ? manager->enumServices() : std::nullopt;
  std::string others;
  for (const auto& e : all ? *all : std::vector<ServiceEntry>{}) {
    if (e.name == ServiceName) continue;
    auto service = manager->openService(e.name);
    auto account = service ? service->runAccount() : std::nullopt;
    if (account && account->uid == Account.uid) others += (others.empty() ? "" : ", ") + e.name;
  }
  if (others.empty()) return "";
  return "The account " + Account.name + " is also the account of " + others + ", which can read the credentials " +
         "in " + File.string() + ". Name an account of its own for " + ServiceName + " in [Service Accounts] of " +
         (plat::scm::stateDir() / "scm.ini").string() + ", or remove the entry that shares it, and install it again.";
}

std::string ServiceProgramProblem(const std::string& ProgramFile) {
  const fs::path program(ProgramFile);
  struct stat st {};
  if (::stat(program.c_str(), &st) != 0) return Refusal(ProgramFile, "it does not exist.");
  if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) == 0)
    return Refusal(ProgramFile, "it is not an executable program.");
  // The service runs this program on its own: nobody but its owner may be able to change it.
  if (auto p = WritableByOthers(program)) {
    return Refusal(ProgramFile, (*p == program ? std::string("the program") : "its folder " + p->string()) +
                                    " may be written by users other than its owner." + kRemoveWrite);
  }
  return "";
}

std::string SettingsFileProblem(const std::string& ProgramFile, const std::string& SettingsFile,
                                const ServiceAccount* Account) {
  const fs::path file(SettingsFile);
  std::error_code ec;
  if (!fs::exists(file, ec)) return "";
  // Whoever may write the settings may point the service elsewhere (its home folder, its data).
  auto p = WritableByOthers(file, Account ? std::optional<gid_t>(Account->gid) : std::nullopt);
  if (!p) return "";
  return Refusal(ProgramFile, (*p == file ? "its settings file " + file.string()
                                          : "the folder " + p->string() + " of its settings file") +
                                  " may be written by users other than its owner." + kRemoveWrite);
}

void TConfigForm::InstallService(std::uint32_t StartType) {
  plat::gui::WaitCursor cursor;
  pw::TEventLog log(ServiceName);
  const std::string binary = ServiceProgramFile();
  const fs::path settings = IniFile->FileName();
  std::string problem = ServiceProgramProblem(binary);
  if (!problem.empty()) {
    ShowBox(Owner, TBox::Error, problem);
    return;
  }
  auto manager = ServiceManager::open("");
  if (!manager) return ScmFailure(Owner, "OpenSCManager");
  const auto account = manager->runAccount("", ServiceName);
  problem = SettingsFileProblem(binary, settings.string(), account ? &*account : nullptr);
  if (!problem.empty()) {
    ShowBox(Owner, TBox::Error, problem);
    return;
  }
  ServiceSpec entry;
  entry.name = ServiceName;
  entry.displayName = ProgramName;
  entry.binaryPath = binary;
  entry.serviceType = kServiceWin32OwnProcess;
  entry.startType = StartType;
  entry.errorControl = kServiceErrorNormal;
  auto service = manager->createService(entry);
  if (!service) return ScmFailure(Owner, "CreateService");
  ShowBox(Owner, TBox::Information, "Successfully installed as a Windows NT Service.");
  // The account it runs as: its own, made with the service, when nothing names one.
  const auto runAs = service->runAccount();
  service.reset();
  manager.reset();
  if (!log.RegisterSource(binary))
    ShowBox(Owner, TBox::Warning, "Warning: Could not register event logging for this service.");

  // What the service will need when it starts as its account.
  const std::string warnings = runAs ? PrepareForService(*runAs)
                                     : "Warning: The service cannot be started as its account: " + SystemText() + ".";
  if (!warnings.empty()) ShowBox(Owner, TBox::Warning, warnings);
}

void TConfigForm::PrepareInstalledService() {
  auto account = InstalledServiceAccount();
  if (!account) return;
  if (std::string warnings = PrepareForService(*account); !warnings.empty()) ShowBox(Owner, TBox::Warning, warnings);
}

void TConfigForm::RemoveService() {
  plat::gui::WaitCursor cursor;
  pw::TEventLog log(ServiceName);
  auto manager = ServiceManager::open("");
  if (!manager) return ScmFailure(Owner, "OpenSCManager");
  auto service = manager->openService(ServiceName);
  if (!service) return ScmFailure(Owner, "OpenService");
  auto status = service->queryStatus();
  if (!status) return ScmFailure(Owner, "QueryServiceStatus");
  if (status->currentState != kServiceStopped) {
    ShowBox(Owner, TBox::Warning,
            "This service is currently running.\r\n\r\nYou must stop the service before it can be removed.\r\nYou "
            "can stop the service using the \"Services\" applet\r\nfrom the Control Panel.");
    return;
  }
  if (!service->remove()) return ScmFailure(Owner, "DeleteService");
  ShowBox(Owner, TBox::Information, "Successfully removed from Windows NT Services.");
  service.reset();
  manager.reset();
  if (!log.UnregisterSource()) ShowBox(Owner, TBox::Warning, "Could not delete the registry key for event logging.");
}

}  // namespace cfg
