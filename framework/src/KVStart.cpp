#include "pw/KVStart.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "plat/named_mutex.h"
#include "plat/thread.h"
#include "pw/Exception.h"
#include "pw/KvTrace.h"
#include "pw/NTSrvc.h"
#include "pw/Protocol.h"
#include "pw/Strings.h"

namespace pw {

namespace {

constexpr std::uint32_t kServiceStopPending = 3;

TListenHost& Host() {
  static TListenHost h;
  return h;
}

void Log(int Kind, const std::string& Text) {
  if (Host().LogMessage) Host().LogMessage(Kind, Text);
  else ThreadSafeWriteln(Text);
}

bool ConsoleMode() { return Host().IsConsoleMode && Host().IsConsoleMode(); }

// The TCP port of the settings as a number from 1 to 65535 (a service name is looked up); anything
// else would make the listener take a port of the system's choosing.
bool TcpListenPortValid(const TServerSocket& Control) {
  if (Control.PortNumber == 0) return false;
  try {
    int n = StrToInt(Control.Port());
    return n >= 1 && n <= 65535;
  } catch (const EConvertError&) {
    return !Control.ServiceName.empty();
  }
}

// A service whose settings hold credentials does not start while users other than its own account
// may read them: the scrambling of the file is no protection.
void RefuseCredentialsOthersMayRead(const TPelliwenIniFile& Settings) {
  if (ConsoleMode() || !Settings.HoldsCredentials()) return;
  struct stat st {};
  if (::stat(Settings.FileName().c_str(), &st) != 0 || (st.st_mode & (S_IRWXG | S_IRWXO)) == 0) return;
  const std::string file = Settings.FileName().string();
  const passwd* self = ::getpwuid(::geteuid());
  const std::string account = self ? self->pw_name : std::to_string(::geteuid());
  throw EKvInitError("The settings file " + file +
                     " holds credentials and may be read by users other than its owner, so the service does not "
                     "start. Give it to the service's account " + account + " with mode 0600 (chown " + account + " " +
                     file + "; chmod 600 " + file + "), as the NT Service page of its configuration program does");
}

}  // namespace

TListenHost SetListenHost(TListenHost NewHost) {
  TListenHost old = Host();
  Host() = std::move(NewHost);
  return old;
}

TServerSocketList::~TServerSocketList() {
  try {
    Trace(600);
  } catch (...) {
    // A trace line that cannot be written must not keep the controls from being freed.
  }
  for (auto& c : Items) {
    if (Host().ReportStatusToSCM) Host().ReportStatusToSCM(kServiceStopPending);
    c.reset();
  }
}

std::unique_ptr<TServerSocketList> CreateListenSockets(const TPelliwenIniFile& Settings, const TSocketClass& SocketClass,
                                                       const TServerClass& ServerClass, const TSocketEvent& AcceptHandler,
                                                       const TSocketEvent& DisconnectHandler) {
  Trace(603);
  RefuseCredentialsOthersMayRead(Settings);
  plat::NamedMutex mutex;
  bool haveMutex = mutex.open("CreateListenSocketMutex");
  auto list = std::make_unique<TServerSocketList>();
  auto transports = GetStreamProtocols(ProtocolClassOf<TProtocol>());
  for (const auto& t : transports->Items) {
    std::string name;
    // Where the transport was to listen, for the warning when it cannot.
    std::string address;
    std::shared_ptr<TServerSocket> control;
    try {
      Trace(604);
      int kind = ProtocolKind(*t);
      name = kind == pkNetbios ? "NetBIOS" : kind == pkTcpIp ? "TCP/IP" : kind == pkSpxIpx ? "SPX/IPX" : "";
      if (t->Protocol < 0) name += " " + ProtocolName(*t);
      Trace(605);
      control = ServerClass();
      Trace(606);
      if (TraceEnabled) ThreadSafeWriteln("Address Family: " + std::to_string(t->AddressFamily));
      control->AddressFamily = t->AddressFamily;
      if (TraceEnabled) ThreadSafeWriteln("Socket Type: " + std::to_string(t->SocketType));
      control->SocketType = t->SocketType;
      if (TraceEnabled) ThreadSafeWriteln("Protocol: " + std::to_string(t->Protocol));
      control->SocketProtocol = t->Protocol;
      Trace(607);
      if (kind == pkNetbios) {
        Trace(608);
        control->NetbiosName = Settings.GetNetbiosListenName();
        address = " as " + control->NetbiosName;
      } else if (kind == pkTcpIp) {
        Trace(609);
        const std::string port = Settings.GetTcpListenPort();
        address = " on port " + port;
        control->SetPort(port);
        if (!TcpListenPortValid(*control)) throw EKvInitError("Invalid TCP listen port");
      } else if (kind == pkSpxIpx) {
        Trace(610);
        const std::string port = Settings.GetSpxListenPort();
        address = " on socket " + port;
        int socketNumber = StrToInt(port);
        if (socketNumber < 0 || socketNumber > 65535) throw EKvInitError("SPX listen port out of range");
        control->SpxSocket = static_cast<std::uint16_t>(socketNumber);
      }
      Trace(611);
      control->MaxConnections = 1024;
      // A site's handhelds all reconnect at once after a restart: connections the queue cannot
      // hold are lost, some after their clients were told that they are connected. The queue is
      // as long as the system allows.
      control->QueueLength = plat::net::kSomaxconn;
      control->OnAccept = AcceptHandler;
      control->OnDisconnect = DisconnectHandler;
      Trace(612);
      // The machine-wide turn is waited for a bounded time: a service that holds it and hangs must
      // not keep every other service from starting.
      bool held = false;
      if (haveMutex) {
        held = mutex.wait(ListenTimings.MutexWaitMs);
        if (!held) Log(lkWarning, "Timed out waiting for CreateListenSocketMutex; listening without it");
      }
      try {
        Trace(613);
        plat::sleepMs(ListenTimings.PauseMs);
        control->Listen(SocketClass);
      } catch (...) {
        if (held) mutex.release();
        throw;
      }
      if (held) mutex.release();
      Trace(614);
      list->Items.push_back(control);
      control.reset();
      if (ConsoleMode()) ThreadSafeWriteln("Initializing socket for " + name);
      Trace(615);
    } catch (...) {
      Trace(620);
      // Where and why, so that whoever reads the log knows what to change.
      Log(lkWarning, "Could not initialize socket for " + name + address + ": " + CurrentExceptionMessage());
      control.reset();
    }
  }
  Trace(621);
  transports.reset();
  if (list->Items.empty()) throw EKvInitError("Could not initialize any sockets.");
  if (ConsoleMode()) ThreadSafeWriteln("Accepting commands...");
  return list;
}

}  // namespace pw
