// The start-up of a service's listening sockets: one listening server control for each installed
// connection transport (TCP/IP, SPX/IPX, NetBIOS on every LANA), made from the settings file.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "pw/Exception.h"
#include "pw/KvIni.h"
#include "pw/dWinsock.h"

namespace pw {

class EKvInitError : public Exception {
 public:
  using Exception::Exception;
};

// What the listening start-up needs of the service host. The service host installs its own
// (LogMessage, IsConsoleMode, ReportStatusToSCM); until then messages go to the console writer,
// the program counts as not in console mode and status reports go nowhere.
struct TListenHost {
  std::function<void(int Kind, const std::string& Text)> LogMessage;
  std::function<bool()> IsConsoleMode;
  std::function<void(std::uint32_t State)> ReportStatusToSCM;
};
TListenHost SetListenHost(TListenHost Host);

// The listening controls of a program; frees them (reporting stop-pending before each).
class TServerSocketList {
 public:
  TServerSocketList() = default;
  ~TServerSocketList();
  TServerSocketList(const TServerSocketList&) = delete;
  TServerSocketList& operator=(const TServerSocketList&) = delete;
  std::vector<std::shared_ptr<TServerSocket>> Items;
  int Count() const { return static_cast<int>(Items.size()); }
};

using TServerClass = std::function<std::shared_ptr<TServerSocket>()>;
template <class T = TServerSocket>
TServerClass ServerClassOf() {
  return [] { return std::make_shared<T>(); };
}

// Waits and pauses of the start-up (tests shorten them).
struct TListenTimings {
  int MutexWaitMs = 30000;  // the machine-wide turn; after it the transport goes on without it
  int PauseMs = 50;         // before every listen
};
inline TListenTimings ListenTimings;

// Listens on every connection transport; EKvInitError "Could not initialize any sockets." when none
// could be started. Call on the thread that will own the sockets and run their message loop.
std::unique_ptr<TServerSocketList> CreateListenSockets(const TPelliwenIniFile& Settings, const TSocketClass& SocketClass,
                                                       const TServerClass& ServerClass, const TSocketEvent& AcceptHandler,
                                                       const TSocketEvent& DisconnectHandler);

}  // namespace pw
