// Installing and removing the service of a configuration program, with its event-log source, and
// what the service needs of its program and its settings file to run as its account.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// The account of the service installed from this program file; nullopt when no service of this
// name runs this program.
std::optional<ServiceAccount> InstalledAccount(const std::string& ServiceName, const std::string& ProgramFile) {
  auto manager = ServiceManager::open("");
  auto service = manager ? manager->openService(ServiceName) : nullptr;
  auto config = service ? service->queryConfig() : std::nullopt;
  if (!config || fs::path(Unquoted(config->binaryPath)).lexically_normal() != fs::path(ProgramFile).lexically_normal())
    return std::nullopt;
  return service->runAccount();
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

}  // namespace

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
  const auto account = manager->runAccount("");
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
  service.reset();
  manager.reset();
  if (!log.RegisterSource(binary))
    ShowBox(Owner, TBox::Warning, "Warning: Could not register event logging for this service.");

  // What the service will need when it starts as its account.
  std::string warnings;
  auto warn = [&](const std::string& Text) { warnings += (warnings.empty() ? "Warning: " : "\r\n\r\n") + Text; };
  if (!account) {
    warn("The service cannot be started as its account: " + SystemText() + ".");
  } else {
    if (IniFile->HoldsCredentials()) {
      if (std::string why = GiveToAccount(settings, *account); !why.empty()) warn(NotGiven(settings, *account, why));
    }
    if (!accountMayAccess(*account, binary, X_OK))
      warn("The service's account " + account->name + " cannot run the service program " + binary +
           ": the program and every folder above it must be open to that account.");
    if (fs::exists(settings) && !accountMayAccess(*account, settings, R_OK))
      warn("The service's account " + account->name + " cannot read its settings file " + settings.string() +
           ", so the service will not start.");
  }
  if (!warnings.empty()) ShowBox(Owner, TBox::Warning, warnings);
}

void TConfigForm::GiveSettingsToService() {
  if (!IniFile->HoldsCredentials()) return;
  auto account = InstalledAccount(ServiceName, ServiceProgramFile());
  if (!account) return;
  const fs::path settings = IniFile->FileName();
  if (std::string why = GiveToAccount(settings, *account); !why.empty())
    ShowBox(Owner, TBox::Warning, "Warning: " + NotGiven(settings, *account, why));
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
