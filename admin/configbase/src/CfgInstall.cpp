// Installing and removing the service of a configuration program, with its event-log source.
#include "cfg/CfgBase.h"
#include "plat/scm.h"
#include "pw/NTObj.h"

namespace cfg {

using namespace plat::scm;

namespace {

// A failed call of service control: its name and the system's text.
void ScmFailure(QWidget* Owner, const std::string& Call) {
  ShowBox(Owner, TBox::Error, "Error in " + Call + ".\r\n" + SystemText() + ".");
}

}  // namespace

void TConfigForm::InstallService(std::uint32_t StartType) {
  plat::gui::WaitCursor cursor;
  pw::TEventLog log(ServiceName);
  const std::string binary = ServiceProgramFile();
  // The service runs this program on its own: nobody but its owner may be able to change it.
  std::string problem = ServiceProgramProblem(binary);
  if (!problem.empty()) {
    ShowBox(Owner, TBox::Error, problem);
    return;
  }
  auto manager = ServiceManager::open("");
  if (!manager) return ScmFailure(Owner, "OpenSCManager");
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
