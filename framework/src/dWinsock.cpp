#include "pw/dWinsock.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <deque>
#include <exception>

#include "plat/text.h"
#include "plat/thread.h"
#include "pw/Strings.h"

namespace pw {

using namespace plat::net;

// ---- process-wide state (one thread uses it, see the header) -----------------------------------

namespace {

struct THeldNotification {
  plat::Message Message;
  TSockCtrl* Control;  // cleared when the control goes
};

struct TProcessState {
  std::unique_ptr<tWinsockAPI> Api;
  WsaData Data{};
  int StartupResult = 0;
  int LiveControls = 0;
  int WaitNesting = 0;
  std::deque<THeldNotification> Held;
  int TimedControls = 0;
  TSockCtrl* ChainHead = nullptr;
  plat::WindowHandle TimerWindow = 0;
  bool TimerEnabled = false;
  std::atomic<bool> Terminating{false};
  std::uint64_t NextSerial = 1;
};

TProcessState& Process() {
  static TProcessState* s = new TProcessState;
  return *s;
}

constexpr std::uintptr_t kTimerId = 1;

}  // namespace

tWinsockAPI* WinsockAPI() { return Process().Api.get(); }

bool WinsockStarted() {
  TProcessState& p = Process();
  if (!p.Api) p.Api = std::make_unique<tWinsockAPI>();
  return p.Api->Started();
}

void WinsockStartup() {
  if (WinsockStarted()) return;
  TProcessState& p = Process();
  p.WaitNesting = 0;
  p.LiveControls = 0;
  p.StartupResult = p.Api->WSAStartup(0x0101, &p.Data);
  if (p.StartupResult != 0) RaiseSockError(p.StartupResult, 20016);
}

void WinsockCleanup() {
  TProcessState& p = Process();
  if (p.Api && p.Api->Started()) {
    if (p.Api->WSAIsBlocking()) p.Api->WSACancelBlockingCall();
    p.Api->WSACleanup();
  }
  p.Held.clear();
  p.WaitNesting = 0;
  if (p.Api) {
    plat::sleepMs(WinsockCleanupPauseMs);
    p.Api.reset();
  }
}

const WsaData& WinsockData() { return Process().Data; }

void SetApplicationTerminating(bool Terminating) { Process().Terminating.store(Terminating); }
bool ApplicationTerminating() { return Process().Terminating.load(); }

namespace {
tWinsockAPI& Api() {
  WinsockStarted();
  return *Process().Api;
}
}  // namespace

// ---- TSocketBase ----------------------------------------------------------------------------------

TSocketBase::TSocketBase(TSockCtrl* AOwner) : Owner(AOwner), Serial(Process().NextSerial++) {
  SocketAddress.family = kAfInet;
}

TSocketBase::~TSocketBase() = default;

void TSocketBase::DoRead() {
  if (Owner->OnRead) Owner->OnRead(Owner, this);
}
void TSocketBase::DoWrite() {
  if (Owner->OnWrite) Owner->OnWrite(Owner, this);
}
void TSocketBase::DoAccept() {
  auto* server = dynamic_cast<TCustomServerSocket*>(Owner);
  if (server && server->OnAccept) server->OnAccept(Owner, this);
}
void TSocketBase::DoConnect() {
  auto* client = dynamic_cast<TCustomClientSocket*>(Owner);
  if (client && client->OnConnect) client->OnConnect(Owner, this);
}
void TSocketBase::DoDisconnect() {
  if (Owner->OnDisconnect) Owner->OnDisconnect(Owner, this);
}
void TSocketBase::DoInfo(int Code) {
  if (Code == siListen) State = 3;
  if (Code == siClosed) State = 0;
  if (Owner->OnInfo) Owner->OnInfo(Owner, Code, this);
}
void TSocketBase::DoTimeOut() {
  if (Owner->OnTimeOut) Owner->OnTimeOut(Owner, this);
}
void TSocketBase::DoReject() {
  auto* server = dynamic_cast<TCustomServerSocket*>(Owner);
  if (server && server->OnReject) server->OnReject(Owner, this);
}

namespace {

// The events a connection asks for: those of the options plus the ones every connection needs.
std::int32_t EventsOf(TAsyncOptions Options, std::int32_t Always) {
  std::int32_t events = Always;
  if (Options & csoRead) events |= kFdRead;
  if (Options & csoWrite) events |= kFdWrite;
  if (Options & csoOOB) events |= kFdOob;
  return events;
}

// A new handle of the owner's family, type and protocol; raises through message 20009.
TSocket NewStreamHandle(TSockCtrl& Owner) {
  if (!WinsockStarted()) RaiseSockError(kWsaNotInitialised, 0);
  tWinsockAPI& api = Api();
  TSocket h = api.socket(Owner.AddressFamily, Owner.SocketType, Owner.SocketProtocol);
  if (h == INVALID_SOCKET) RaiseSockError(api.WSAGetLastError(), 20009);
  return h;
}

template <class A>
void StoreAddress(SockAddr& To, const A& Address) {
  To = SockAddr{};
  std::memcpy(&To, &Address, sizeof Address);
}

int HexByte(const std::string& Pair) {
  for (char c : Pair) {
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      throw EConvertError("'" + Pair + "' is not a valid hexadecimal number");
  }
  return std::stoi(Pair, nullptr, 16);
}

}  // namespace

void TSocketBase::FillAddress(std::string& Host, std::uint16_t& Port, std::string& Service, std::string& Address) {
  tWinsockAPI& api = Api();
  switch (Owner->AddressFamily) {
    case kAfInet: {
      SockAddrIn in{};
      in.family = kAfInet;
      if (!Host.empty()) {
        in.address = Owner->LookupHostAddress(Host);
        Address = api.inet_ntoa(in.address);
      } else if (!Address.empty()) {
        in.address = Address == "0.0.0.0" ? 0 : api.inet_addr(Address.c_str());
      } else {
        throw ESockError(GetWinsockErrorText(20017));
      }
      if (!Service.empty()) Port = Owner->LookupServicePort(Service);
      in.port = (api.htons)(Port);
      StoreAddress(SocketAddress, in);
      break;
    }
    case kAfIpx: {
      SockAddrIpx ipx{};
      ipx.family = kAfIpx;
      if (Owner->SpxNetwork.size() != 8) throw ESockError("Invalid SPX Network Number");
      for (int i = 0; i < 4; ++i) ipx.network[i] = static_cast<std::uint8_t>(HexByte(Owner->SpxNetwork.substr(2 * i, 2)));
      if (Owner->SpxNode.size() != 12) throw ESockError("Invalid SPX Node Number");
      for (int i = 0; i < 6; ++i) ipx.node[i] = static_cast<std::uint8_t>(HexByte(Owner->SpxNode.substr(2 * i, 2)));
      // As held, low byte first: every program fills it the same way, so both ends meet.
      ipx.socket[0] = static_cast<std::uint8_t>(Owner->SpxSocket & 0xFF);
      ipx.socket[1] = static_cast<std::uint8_t>(Owner->SpxSocket >> 8);
      StoreAddress(SocketAddress, ipx);
      break;
    }
    case kAfNetbios: {
      SockAddrNb nb{};
      nb.family = kAfNetbios;
      nb.nameType = Owner->NetbiosNameType;
      std::string name = Owner->NetbiosName + std::string(16, ' ');
      if (Trim(name).empty()) throw ESockError(GetWinsockErrorText(20017));
      std::memcpy(nb.name, name.data(), 16);
      StoreAddress(SocketAddress, nb);
      break;
    }
    default:
      throw ESockError(GetWinsockErrorText(kWsaEafnosupport));
  }
}

int TSocketBase::CheckResult(int Result, int IgnoredError, int Message) {
  if (Result == SOCKET_ERROR) {
    LastError = Api().WSAGetLastError();
    if (LastError == IgnoredError) return 0;
    RaiseSockError(LastError, Message);
  }
  LastError = 0;
  return Result;
}

std::uint32_t TSocketBase::BytesAvailable() {
  std::uint32_t n = 0;
  CheckResult(Api().ioctlsocket(Handle, kFionRead, &n), 0, 20012);
  return n;
}

void TSocketBase::ReadPending() {
  // Stops when a pass takes nothing, so that a reader that cannot take more does not hold the
  // close up for ever.
  while (Owner->OnRead) {
    std::uint32_t before = BytesAvailable();
    if (before == 0) break;
    Owner->SocketRead(this);
    if (BytesAvailable() >= before) break;
  }
}

// ---- TStreamSocket ----------------------------------------------------------------------------------

TStreamSocket::TStreamSocket(TSockCtrl* AOwner) : TSocketBase(AOwner) { SocketType = 1; }

TStreamSocket::~TStreamSocket() {
  if (Handle != INVALID_SOCKET && WinsockStarted()) Api().closesocket(Handle);
  Handle = INVALID_SOCKET;
}

void TStreamSocket::SetSocketType(int Value) {
  if (Value != 1) throw ESockError(GetWinsockErrorText(20023));
  SocketType = Value;
}

void TStreamSocket::Listen(std::string& Host, int Backlog, std::uint16_t& Port, std::string& Service,
                           std::string& Address) {
  Handle = NewStreamHandle(*Owner);
  tWinsockAPI& api = Api();
  FillAddress(Host, Port, Service, Address);
  PrepareSocket();
  try {
    CheckResult(api.bind(Handle, &SocketAddress, sizeof SocketAddress), 0, 20007);
    api.WSAAsyncSelect(Handle, Owner->WindowHandle(), WM_SOCKET_EVENT, kFdAccept | kFdClose);
    CheckResult(api.listen(Handle, Backlog), 0, 20013);
  } catch (...) {
    Close();
    throw;
  }
  DoInfo(siListen);
}

void TStreamSocket::Connect(std::string& Host, TAsyncOptions Options, std::uint16_t& Port, std::string& Service,
                            std::string& Address) {
  if (!WinsockStarted()) RaiseSockError(kWsaNotInitialised, 0);
  if (Connected()) RaiseSockError(kWsaEisconn, 0);
  Handle = NewStreamHandle(*Owner);
  tWinsockAPI& api = Api();
  if (Owner->AddressFamily == kAfNetbios) {
    int one = 1;
    if (api.setsockopt(Handle, kSolSocket, kSoReuseAddr, reinterpret_cast<const char*>(&one), sizeof one) != 0)
      throw ESockError(GetWinsockErrorText(api.WSAGetLastError()));
  }
  DoInfo(siLookUp);
  FillAddress(Host, Port, Service, Address);
  PrepareSocket();
  api.WSAAsyncSelect(Handle, Owner->WindowHandle(), WM_SOCKET_EVENT, EventsOf(Options, kFdConnect | kFdClose));
  try {
    Owner->StartTimeOut();
    DoInfo(siConnect);
    try {
      CheckResult(api.connect(Handle, &SocketAddress, sizeof SocketAddress), kWsaEwouldblock, 20008);
    } catch (...) {
      Close();
      throw;
    }
  } catch (...) {
    Owner->StopTimeOut();
    throw;
  }
}

void TStreamSocket::Close() {
  if (!WinsockStarted() || Handle == INVALID_SOCKET) return;
  std::exception_ptr pending;
  if (Connected()) {
    State = 2;
    try {
      ReadPending();
    } catch (...) {
      // The close goes on; what went wrong while handing the rest on is raised afterwards.
      pending = std::current_exception();
    }
  }
  Api().closesocket(Handle);
  Owner->StopTimeOut();
  DoInfo(siClosed);
  Handle = INVALID_SOCKET;
  plat::post(Owner->WindowHandle(), WM_SOCKET_CLOSED, 0, static_cast<plat::LParam>(Serial));
  if (pending) std::rethrow_exception(pending);
}

int TStreamSocket::Send(const void* Buffer, int Length) {
  if (Length == 0) return 0;
  DoInfo(siSend);
  if (Handle == INVALID_SOCKET || !Connected()) return 0;
  try {
    return CheckResult(Api().send(Handle, static_cast<const char*>(Buffer), Length, 0), kWsaEwouldblock, 20015);
  } catch (...) {
    Close();
    throw;
  }
}

int TStreamSocket::Recv(void* Buffer, int Length) {
  DoInfo(siRecv);
  // A socket that is being closed still hands on what was waiting (see Close).
  if (Handle == INVALID_SOCKET || (State != 1 && State != 2)) throw ESockError(GetWinsockErrorText(20018));
  try {
    return CheckResult(Api().recv(Handle, static_cast<char*>(Buffer), Length, 0), kWsaEwouldblock, 20014);
  } catch (...) {
    Close();
    throw;
  }
}

// ---- TDatagramSocket -----------------------------------------------------------------------------

TDatagramSocket::TDatagramSocket(TSockCtrl* AOwner) : TSocketBase(AOwner) {
  SocketType = 2;
  if (!WinsockStarted()) RaiseSockError(kWsaNotInitialised, 0);
  NewHandle();
}

TDatagramSocket::~TDatagramSocket() {
  if (Handle != INVALID_SOCKET && WinsockStarted()) Api().closesocket(Handle);
  Handle = INVALID_SOCKET;
}

void TDatagramSocket::NewHandle() {
  tWinsockAPI& api = Api();
  Handle = api.socket(kAfInet, 2, 0);
  if (Handle == INVALID_SOCKET) RaiseSockError(api.WSAGetLastError(), 20009);
}

void TDatagramSocket::SetSocketType(int Value) {
  if (Value != 2) throw ESockError(GetWinsockErrorText(20024));
  SocketType = Value;
}

void TDatagramSocket::Listen(std::string& Host, int, std::uint16_t& Port, std::string& Service,
                             std::string& Address) {
  if (!WinsockStarted()) RaiseSockError(kWsaNotInitialised, 0);
  tWinsockAPI& api = Api();
  if (Handle != INVALID_SOCKET) api.closesocket(Handle);
  NewHandle();
  FillAddress(Host, Port, Service, Address);
  PrepareSocket();
  try {
    CheckResult(api.bind(Handle, &SocketAddress, sizeof SocketAddress), 0, 20007);
  } catch (...) {
    Close();
    throw;
  }
  api.WSAAsyncSelect(Handle, Owner->WindowHandle(), WM_SOCKET_EVENT, kFdRead | kFdWrite);
}

void TDatagramSocket::Connect(std::string& Host, TAsyncOptions Options, std::uint16_t& Port, std::string& Service,
                              std::string& Address) {
  if (!WinsockStarted()) RaiseSockError(kWsaNotInitialised, 0);
  if (Connected()) RaiseSockError(kWsaEisconn, 0);
  tWinsockAPI& api = Api();
  if (Handle == INVALID_SOCKET) NewHandle();
  DoInfo(siLookUp);
  FillAddress(Host, Port, Service, Address);
  PrepareSocket();
  api.WSAAsyncSelect(Handle, Owner->WindowHandle(), WM_SOCKET_EVENT, EventsOf(Options, kFdConnect | kFdClose));
  DoInfo(siConnect);
  try {
    CheckResult(api.connect(Handle, &SocketAddress, sizeof SocketAddress), kWsaEwouldblock, 20008);
  } catch (...) {
    Close();
    throw;
  }
  State = 1;
}

void TDatagramSocket::Close() {
  if (!WinsockStarted() || Handle == INVALID_SOCKET) return;
  if (Connected()) {
    State = 2;
    ReadPending();
  }
  Api().closesocket(Handle);
  DoInfo(siClosed);
  Handle = INVALID_SOCKET;
  plat::post(Owner->WindowHandle(), WM_SOCKET_CLOSED, 0, static_cast<plat::LParam>(Serial));
  NewHandle();
}

int TDatagramSocket::Send(const void* Buffer, int Length) {
  if (!Connected()) throw ESockError(GetWinsockErrorText(20018));
  DoInfo(siSend);
  if (Length > Owner->MaxUdpSize()) throw ESockError(GetWinsockErrorText(20021));
  try {
    return CheckResult(Api().send(Handle, static_cast<const char*>(Buffer), Length, 0), kWsaEwouldblock, 20015);
  } catch (...) {
    Close();
    throw;
  }
}

int TDatagramSocket::SendTo(const std::string& Address, std::uint16_t Port, const void* Buffer, int Length) {
  DoInfo(siSend);
  if (Length > Owner->MaxUdpSize()) throw ESockError(GetWinsockErrorText(20021));
  std::string host, address, service = Owner->ServiceName;
  if (Api().IsIPAddress(Address)) address = Address;
  else host = Address;
  std::uint16_t port = Port;
  FillAddress(host, port, service, address);
  try {
    return CheckResult(Api().sendto(Handle, static_cast<const char*>(Buffer), Length, 0, &SocketAddress,
                                    sizeof SocketAddress),
                       kWsaEwouldblock, 20015);
  } catch (...) {
    Close();
    throw;
  }
}

int TDatagramSocket::SendToDefault(const std::string& Address, const void* Buffer, int Length) {
  return SendTo(Address, Owner->PortNumber, Buffer, Length);
}

int TDatagramSocket::Recv(void* Buffer, int Length) {
  DoInfo(siRecv);
  if (Handle == INVALID_SOCKET) throw ESockError(GetWinsockErrorText(20018));
  try {
    return CheckResult(Api().recv(Handle, static_cast<char*>(Buffer), Length, 0), kWsaEwouldblock, 20014);
  } catch (...) {
    Close();
    throw;
  }
}

int TDatagramSocket::RecvFrom(void* Buffer, int Length, SockAddr* From, int* FromLength) {
  DoInfo(siRecv);
  if (Handle == INVALID_SOCKET) throw ESockError(GetWinsockErrorText(20018));
  try {
    return CheckResult(Api().recvfrom(Handle, static_cast<char*>(Buffer), Length, 0, From, FromLength),
                       kWsaEwouldblock, 20014);
  } catch (...) {
    Close();
    throw;
  }
}

// ---- TSockCtrl ---------------------------------------------------------------------------------------

int TSockCtrl::LiveControls() { return Process().LiveControls; }
int TSockCtrl::WaitNesting() { return Process().WaitNesting; }

TSockCtrl::TSockCtrl() {
  FWindow = plat::MessageLoop::current().createWindow([this](const plat::Message& m) { WndProc(m); });
  if (!FWindow) throw ESockError("Could not create the socket window");
  try {
    WinsockStartup();
  } catch (...) {
    plat::destroyWindow(FWindow);
    throw;
  }
  SetProtocol("tcp");
  ++Process().LiveControls;
}

TSockCtrl::~TSockCtrl() {
  StopTimeOut();
  DiscardNotifications();
  FSocket.reset();
  FPending.clear();
  plat::destroyWindow(FWindow);
  if (--Process().LiveControls <= 0) WinsockCleanup();
}

void TSockCtrl::WndProc(const plat::Message& Message) {
  // A handler may let go of the control; a shared control lives until its message is done.
  auto keep = weak_from_this().lock();
  TProcessState& p = Process();
  if (ApplicationTerminating() && Message.message != WM_SOCKET_CLOSED) return;
  try {
    switch (Message.message) {
      case WM_SOCKET_EVENT:
        if (p.WaitNesting > 0 || !p.Held.empty()) p.Held.push_back({Message, this});
        else HandleSocketEvent(Message);
        break;
      case WM_SOCKET_CLOSED:
        SocketClosed(static_cast<std::uint64_t>(Message.lParam));
        break;
      case WM_ASYNC_COMPLETE:
        AsyncComplete(Message);
        break;
      case WM_ASYNC_AWAITED:
        FAwaited.Handle = Message.wParam;
        FAwaited.Error = tWinsockAPI::WSAGetAsyncError(Message.lParam);
        FAwaited.Length = tWinsockAPI::WSAGetAsyncBuflen(Message.lParam);
        break;
      default:
        break;
    }
  } catch (...) {
    HandleCurrentException();
  }
  if (p.WaitNesting == 0 && !p.Held.empty()) {
    THeldNotification held = p.Held.front();
    p.Held.pop_front();
    if (!p.Held.empty()) plat::post(FWindow, WM_DELIVER_HELD, 0, 0);
    if (held.Control) {
      try {
        held.Control->HandleSocketEvent(held.Message);
      } catch (...) {
        HandleCurrentException();
      }
    }
  }
}

void TSockCtrl::DiscardNotifications() {
  for (THeldNotification& h : Process().Held)
    if (h.Control == this) h.Control = nullptr;
}

void TSockCtrl::SocketClosed(std::uint64_t) { DiscardNotifications(); }

void TSockCtrl::AsyncComplete(const plat::Message& Message) {
  auto it = std::find_if(FPending.begin(), FPending.end(),
                         [&](const auto& i) { return i->Handle == Message.wParam; });
  if (it == FPending.end()) return;
  StopTimeOut();
  (*it)->Error = tWinsockAPI::WSAGetAsyncError(Message.lParam);
  if (OnAsyncComplete) OnAsyncComplete(this, **it);
  FPending.erase(it);
}

int TSockCtrl::WaitForAsync(plat::net::AsyncHandle Request) {
  TProcessState& p = Process();
  ++p.WaitNesting;
  FAwaited = {};
  plat::MessageLoop& loop = plat::MessageLoop::current();
  while (FAwaited.Handle != Request && !TimedOut) {
    loop.processPending(50);
    if (ApplicationTerminating()) Countdown = 0;
  }
  // Only this level ends here; the held-back notifications go out once the outermost wait is over.
  if (--p.WaitNesting <= 0) {
    p.WaitNesting = 0;
    plat::post(FWindow, WM_DELIVER_HELD, 0, 0);
  }
  if (FAwaited.Handle != Request && TimedOut) {
    FAwaited.Error = kWsaEtimedout;
    Api().WSACancelAsyncRequest(Request);
  }
  return FAwaited.Error;
}

void TSockCtrl::SocketClose(TSocketBase* Socket) {
  if (Socket) Socket->DoDisconnect();
}
void TSockCtrl::SocketInfo(TSocketBase* Socket, int Code) {
  if (Socket) Socket->DoInfo(Code);
  else if (OnInfo) OnInfo(this, Code, nullptr);
}
void TSockCtrl::SocketRead(TSocketBase* Socket) {
  if (Socket) Socket->DoRead();
}
void TSockCtrl::SocketWrite(TSocketBase* Socket) {
  if (Socket) Socket->DoWrite();
}
void TSockCtrl::SocketTimeOut(TSocketBase* Socket) {
  TimedOut = true;
  if (Socket) Socket->DoTimeOut();
  else if (OnTimeOut) OnTimeOut(this, nullptr);
}

TSocketBase* TSockCtrl::GetSocket() {
  if (!FSocket && SocketClass) FSocket = SocketClass.Create(this);
  return FSocket.get();
}

plat::net::AsyncHandle TSockCtrl::CheckAsyncHandle(plat::net::AsyncHandle Request, int Message) {
  if (Request == 0) RaiseSockError(Api().WSAGetLastError(), Message);
  return Request;
}

int TSockCtrl::MaxUdpSize() const { return Process().Data.maxUdpDatagram; }

std::string TSockCtrl::GetLocalHostName() {
  if (!WinsockStarted()) return "";
  char name[256] = {};
  if (Api().gethostname(name, sizeof name) != 0) return "";
  return std::string(name).substr(0, 255);
}

namespace {
// The lookup's result buffer, taken from the heap for the time of one lookup.
struct TLookupBuffer {
  std::unique_ptr<char[]> Data{new char[kMaxGetHostStruct]()};
};
}  // namespace

std::uint32_t TSockCtrl::LookupHostAddress(const std::string& Host) {
  auto keep = weak_from_this().lock();
  TLookupBuffer buf;
  StartTimeOut();
  try {
    auto h = CheckAsyncHandle(
        Api().WSAAsyncGetHostByName(FWindow, WM_ASYNC_AWAITED, Host.c_str(), buf.Data.get(), kMaxGetHostStruct), 20003);
    int error = WaitForAsync(h);
    if (error != 0) RaiseSockError(error, 20001);
    auto* entry = reinterpret_cast<HostEnt*>(buf.Data.get());
    std::uint32_t address = 0;
    std::memcpy(&address, entry->addresses[0], 4);
    StopTimeOut();
    return address;
  } catch (...) {
    StopTimeOut();
    throw;
  }
}

std::string TSockCtrl::LookupHostAddressText(const std::string& Host) {
  return Api().inet_ntoa(LookupHostAddress(Host));
}

std::uint16_t TSockCtrl::LookupServicePort(const std::string& Service) {
  auto keep = weak_from_this().lock();
  TLookupBuffer buf;
  StartTimeOut();
  try {
    auto h = CheckAsyncHandle(Api().WSAAsyncGetServByName(FWindow, WM_ASYNC_AWAITED, Service.c_str(),
                                                          FProtocolName.c_str(), buf.Data.get(), kMaxGetHostStruct),
                              20004);
    std::uint16_t port = 0;
    if (WaitForAsync(h) == 0) port = (Api().ntohs)(static_cast<std::uint16_t>(reinterpret_cast<ServEnt*>(buf.Data.get())->port));
    StopTimeOut();
    return port;
  } catch (...) {
    StopTimeOut();
    throw;
  }
}

std::string TSockCtrl::LookupServiceName(std::uint16_t Port) {
  auto keep = weak_from_this().lock();
  TLookupBuffer buf;
  StartTimeOut();
  try {
    auto h = CheckAsyncHandle(Api().WSAAsyncGetServByPort(FWindow, WM_ASYNC_AWAITED, (Api().htons)(Port),
                                                          FProtocolName.c_str(), buf.Data.get(), kMaxGetHostStruct),
                              20005);
    std::string name;
    if (WaitForAsync(h) == 0) name = reinterpret_cast<ServEnt*>(buf.Data.get())->name;
    StopTimeOut();
    return name;
  } catch (...) {
    StopTimeOut();
    throw;
  }
}

void TSockCtrl::SetAddress(const std::string& Value) {
  WinsockStarted();
  FAddress = Value;
  if (Api().IsIPAddress(Value)) {
    IpAddress = Value;
    HostName.clear();
  } else {
    HostName = Value;
    IpAddress.clear();
  }
}

void TSockCtrl::SetPort(const std::string& Value) {
  auto keep = weak_from_this().lock();
  bool started = WinsockStarted();
  FPort = Value;
  if (Api().IsPortNumber(Value)) {
    PortNumber = static_cast<std::uint16_t>(StrToInt(Value));
    ServiceName.clear();
    if (started) {
      try {
        ServiceName = LookupServiceName(PortNumber);
      } catch (const ESockError&) {
        ServiceName.clear();
      }
    }
  } else {
    ServiceName = Value;
    PortNumber = 0;
    if (started) {
      try {
        PortNumber = LookupServicePort(Value);
      } catch (const ESockError&) {
        PortNumber = 0;
      }
    }
  }
}

void TSockCtrl::SetProtocol(const std::string& Value) {
  static const struct {
    const char* Name;
    int Number;
  } kTable[] = {{"IP", 0}, {"ICMP", 1}, {"GGP", 2}, {"TCP", 6}, {"PUP", 12}, {"UDP", 17}, {"IDP", 22}, {"ND", 77}, {"RAW", 255}};
  FProtocol = Value;
  bool number = false;
  int n = 0;
  try {
    n = StrToInt(Value);
    number = true;
  } catch (const EConvertError&) {
  }
  if (number) {
    FProtocolNumber = n;
    FProtocolName.clear();
    for (const auto& e : kTable)
      if (e.Number == n) FProtocolName = e.Name;
    return;
  }
  FProtocolName = Value;
  FProtocolNumber = -1;
  for (const auto& e : kTable)
    if (plat::equalsIgnoreCase(Value, e.Name)) FProtocolNumber = e.Number;
}

// The shared timer lives in a hidden window of its own on the thread of the controls.
void TSockCtrl::StartTimeOut() {
  if (FTimeOut == 0 || !OnTimeOut) return;
  TProcessState& p = Process();
  if (FInChain) {
    Countdown = FTimeOut;
    TimedOut = false;
    return;
  }
  if (!p.TimerWindow) {
    p.TimerWindow = plat::MessageLoop::current().createWindow([](const plat::Message& m) {
      if (m.message == plat::kTimerMessage) SharedTimerTick();
    });
  }
  FNext = p.ChainHead;
  FPrev = nullptr;
  if (FNext) FNext->FPrev = this;
  p.ChainHead = this;
  FInChain = true;
  Countdown = FTimeOut;
  ++p.TimedControls;
  TimedOut = false;
  if (p.TimedControls == 1) {
    plat::setTimer(p.TimerWindow, kTimerId, static_cast<std::uint32_t>(TimerIntervalMs));
    p.TimerEnabled = true;
  }
}

void TSockCtrl::StopTimeOut() {
  if (!FInChain) return;
  TProcessState& p = Process();
  if (p.ChainHead == this) p.ChainHead = FNext;
  if (FPrev) FPrev->FNext = FNext;
  if (FNext) FNext->FPrev = FPrev;
  FPrev = FNext = nullptr;
  FInChain = false;
  if (--p.TimedControls == 0) {
    plat::killTimer(p.TimerWindow, kTimerId);
    p.TimerEnabled = false;
  }
}

void TSockCtrl::SharedTimerTick() {
  TProcessState& p = Process();
  // Controls of the chain may leave it (or go) during a tick: walk a copy.
  std::vector<TSockCtrl*> chain;
  for (TSockCtrl* c = p.ChainHead; c; c = c->FNext) chain.push_back(c);
  // Each control handles the one behind it first, so the tail of the chain goes first.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    TSockCtrl* c = *it;
    bool still = false;
    for (TSockCtrl* x = p.ChainHead; x; x = x->FNext) still = still || x == c;
    if (still) c->TimerTick();
  }
}

void TSockCtrl::TimerTick() {
  if (Countdown > 0) --Countdown;
  if (Countdown == 0) {
    StopTimeOut();
    SocketInfo(FSocket.get(), siTimedOut);
    SocketTimeOut(FSocket.get());
  }
}

// ---- client control --------------------------------------------------------------------------------

TCustomClientSocket::TCustomClientSocket() = default;

bool TCustomClientSocket::Connected() const { return FSocket && FSocket->Connected(); }

void TCustomClientSocket::Open(const TSocketClass& Class) {
  auto keep = weak_from_this().lock();
  if (Connected()) throw ESockError(GetWinsockErrorText(20020));
  FRetired = std::move(FSocket);
  FSocket = Class.Create(this);
  FSocket->Connect(HostName, Options, PortNumber, ServiceName, IpAddress);
}

void TCustomClientSocket::Close() {
  if (!FSocket || !FSocket->Connected()) throw ESockError(GetWinsockErrorText(20018));
  StopTimeOut();
  FSocket->Close();
}

void TCustomClientSocket::HandleSocketEvent(const plat::Message& Message) {
  // Handles are never reused: a notification of an earlier connection names another handle.
  if (!FSocket || Message.wParam != FSocket->Handle) return;
  int event = tWinsockAPI::WSAGetSelectEvent(Message.lParam);
  FSocket->LastError = tWinsockAPI::WSAGetSelectError(Message.lParam);
  switch (event) {
    case kFdRead: SocketRead(FSocket.get()); break;
    case kFdWrite: SocketWrite(FSocket.get()); break;
    case kFdConnect: SocketConnected(FSocket.get()); break;
    case kFdClose: SocketClose(FSocket.get()); break;
    default: break;
  }
}

void TCustomClientSocket::SocketConnected(TSocketBase* Socket) {
  StopTimeOut();
  if (Socket->LastError == 0) {
    Socket->State = 1;
    Socket->DoInfo(siConnected);
  }
  Socket->DoConnect();
}

void TCustomClientSocket::SocketClose(TSocketBase* Socket) {
  if (Socket->Connected()) StopTimeOut();
  Socket->DoDisconnect();
}

// ---- server control ------------------------------------------------------------------------------

TCustomServerSocket::TCustomServerSocket() = default;

TCustomServerSocket::~TCustomServerSocket() {
  for (TSocketBase* s : FClients) delete s;
  FClients.clear();
  FClientByHandle.clear();
}

void TCustomServerSocket::Listen(const TSocketClass& Class) {
  auto keep = weak_from_this().lock();
  SocketClass = Class;
  FSocket = Class.Create(this);
  FSocket->Listen(HostName, QueueLength, PortNumber, ServiceName, IpAddress);
}

void TCustomServerSocket::HandleSocketEvent(const plat::Message& Message) {
  int event = tWinsockAPI::WSAGetSelectEvent(Message.lParam);
  if (event == kFdAccept) {
    if (FSocket && Message.wParam == FSocket->Handle) Accept(FSocket.get());
    return;
  }
  TSocketBase* socket = nullptr;
  if (SocketClass.Stream) {
    auto known = FClientByHandle.find(static_cast<TSocket>(Message.wParam));
    if (known != FClientByHandle.end() && known->second->Handle == Message.wParam) {
      socket = known->second;
    } else {
      for (TSocketBase* s : FClients)
        if (s->Handle == Message.wParam) socket = s;
    }
    if (!socket) {
      if (OnInfo) OnInfo(this, siNoSuchSocket, nullptr);
      return;
    }
  } else {
    socket = FSocket.get();
    if (!socket) return;
  }
  socket->LastError = tWinsockAPI::WSAGetSelectError(Message.lParam);
  switch (event) {
    case kFdRead: SocketRead(socket); break;
    case kFdWrite: SocketWrite(socket); break;
    case kFdClose: SocketClose(socket); break;
    default: break;
  }
}

void TCustomServerSocket::Accept(TSocketBase* Listener) {
  std::unique_ptr<TSocketBase> client = SocketClass.Create(this);
  int length = sizeof client->SocketAddress;
  tWinsockAPI& api = Api();
  TSocket h = api.accept(Listener->Handle, &client->SocketAddress, &length);
  if (h == INVALID_SOCKET) {
    api.WSAGetLastError();
    return;
  }
  client->Handle = h;
  TSocketBase* s = client.release();
  FClients.push_back(s);
  FClientByHandle[h] = s;
  api.WSAAsyncSelect(h, WindowHandle(), WM_SOCKET_EVENT, EventsOf(ClientOptions, kFdClose));
  s->State = 1;
  if (ClientCount() > MaxConnections) {
    s->DoInfo(siRejected);
    s->DoReject();
    s->Close();
  } else {
    s->DoInfo(siAccept);
    s->DoAccept();
  }
}

void TCustomServerSocket::SocketClose(TSocketBase* Socket) {
  if (!Socket->Connected()) return;
  StopTimeOut();
  Socket->DoDisconnect();
}

void TCustomServerSocket::SocketClosed(std::uint64_t SocketSerial) {
  TSockCtrl::SocketClosed(SocketSerial);
  if (FSocket && FSocket->Serial == SocketSerial) return;
  auto it = std::find_if(FClients.begin(), FClients.end(), [&](TSocketBase* s) { return s->Serial == SocketSerial; });
  if (it == FClients.end()) return;
  TSocketBase* s = *it;
  FClients.erase(it);
  std::erase_if(FClientByHandle, [s](const auto& entry) { return entry.second == s; });
  delete s;
}

}  // namespace pw
