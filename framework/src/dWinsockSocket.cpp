// The socket objects' common part: events, addresses and results.
#include <cctype>
#include <cstring>

#include "dWinsockInternal.h"
#include "pw/Strings.h"

namespace pw {

using namespace plat::net;
using namespace dws;

// Gives both kinds of socket their event calls to the owner, their addresses and their result
// checks. A connection runs through PrepareConnection, which has FillAddress build SocketAddress
// and selects the events, and then StartConnecting. CheckResult turns Winsock failures into
// exceptions and leaves the last code in LastError. Serial comes from a process-wide counter, so
// it tells sockets apart even when handle numbers are reused.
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
  // Accepting belongs to server controls alone; with another kind of owner the cast gives null and
  // nothing is called.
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
// The state changes before the handler runs, so OnInfo already sees the socket as listening or
// closed.
void TSocketBase::DoInfo(int Code) {
  if (Code == siListen) State = ssListening;
  if (Code == siClosed) State = ssClosed;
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

template <class A>
void StoreAddress(SockAddr& To, const A& Address) {
  To = SockAddr{};
  std::memcpy(&To, &Address, sizeof Address);
}

int HexByte(const std::string& Pair) {
  // Each character is tested because stoi stops at the first bad one and would read "1G" as 1.
  // "1F" gives 31.
  for (char c : Pair) {
    if (!std::isxdigit(static_cast<unsigned char>(c)))
      throw EConvertError("'" + Pair + "' is not a valid hexadecimal number");
  }
  return std::stoi(Pair, nullptr, 16);
}

}  // namespace

// Host and Service win over Address and Port, and what their lookups find is written back into
// Address and Port for the caller. The owner's AddressFamily picks the layout.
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
        throw ESockError(GetWinsockErrorText(smNoAddress));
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
      // Two hex digits make one byte, so the eight digits "0000001A" become 0, 0, 0 and 26.
      for (int i = 0; i < 4; ++i)
        ipx.network[i] = static_cast<std::uint8_t>(HexByte(Owner->SpxNetwork.substr(2 * i, 2)));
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
      // Sixteen added blanks let the copy below take 16 characters from a name of any length:
      // "SERVER" gets ten blanks, and a longer name is cut.
      std::string name = Owner->NetbiosName + std::string(16, ' ');
      if (Trim(name).empty()) throw ESockError(GetWinsockErrorText(smNoAddress));
      std::memcpy(nb.name, name.data(), 16);
      StoreAddress(SocketAddress, nb);
      break;
    }
    default:
      throw ESockError(GetWinsockErrorText(kWsaEafnosupport));
  }
}

// The ignored error returns 0 but stays in LastError, which is how a caller tells it from a real
// result of 0. Passing 0 as IgnoredError lets every Winsock error code through as an exception.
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
  CheckResult(Api().ioctlsocket(Handle, kFionRead, &n), 0, smBytesAvailable);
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

namespace dws {

void PrepareConnection(TSocketBase& Socket, std::string& Host, TAsyncOptions Options, std::uint16_t& Port,
                       std::string& Service, std::string& Address) {
  Socket.DoInfo(siLookUp);
  Socket.FillAddress(Host, Port, Service, Address);
  Socket.PrepareSocket();
  // Selected before connect is called, so that its completion is reported. The call also makes the
  // socket non-blocking, which is why StartConnecting accepts a would-block.
  Api().WSAAsyncSelect(Socket.Handle, Socket.Owner->WindowHandle(), WM_SOCKET_EVENT,
                       EventsOf(Options, kFdConnect | kFdClose));
}

void StartConnecting(TSocketBase& Socket) {
  Socket.DoInfo(siConnect);
  ClosingOnFailure(Socket, [&] {
    Socket.CheckResult(Api().connect(Socket.Handle, &Socket.SocketAddress, sizeof Socket.SocketAddress),
                       kWsaEwouldblock, smConnect);
  });
}

}  // namespace dws

}  // namespace pw
