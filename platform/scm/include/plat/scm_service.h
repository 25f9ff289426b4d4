// The service process's side of service control.
//
// A program started by Service::start finds the variable PW_SCM_START in its environment. It is
// read and removed before main runs (before any thread could read the environment), the handed
// over lock and hand-shake descriptors are kept from child processes, and the console is marked
// unavailable (plat::setConsoleAvailable(false)), so that the program finds, as a service does,
// that it has no console to write to.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "plat/scm.h"

namespace plat::scm {

// True when this process was started by Service::start.
bool startedByServiceControl();

// Called with the name the service was started as (which may differ in case from the program's).
using ServiceMainProc = std::function<void(std::string_view serviceName)>;
using HandlerProc = std::function<void(std::uint32_t control)>;

// Takes up the service's controls and runs serviceMain on a thread of its own; controls are
// handed to the registered handler on the calling thread. Returns once the service has reported
// STOPPED (or serviceMain returned) and serviceMain's thread has ended. False with
// kErrorFailedServiceControllerConnect when the process was not started as a service (or was
// started as one before); with the error of the control socket when it cannot be made.
bool startServiceCtrlDispatcher(std::string_view serviceName, ServiceMainProc serviceMain);

using StatusHandle = std::uint32_t;  // 0: none

// Registers the handler of the service that the dispatcher runs. 0 with kErrorServiceDoesNotExist for a
// name that is not that service's, kErrorFailedServiceControllerConnect outside a dispatcher.
StatusHandle registerServiceCtrlHandler(std::string_view serviceName, HandlerProc handler);

// Writes the status report (atomically) where queries find it. False with kErrorInvalidHandle
// for an unknown handle or once the dispatcher has returned; kErrorInvalidParameter for a state
// outside 1-7; the file system's error otherwise.
bool setServiceStatus(StatusHandle handle, const ServiceStatus& status);

}  // namespace plat::scm
