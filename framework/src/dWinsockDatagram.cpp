// Datagram sockets.
#include "dWinsockInternal.h"

namespace pw {

using namespace plat::net;
using namespace dws;

// Keeps one UDP socket on an open handle: the constructor makes it, and Close swaps the closed
// handle for a fresh one, so that SendTo and a later Connect can follow a close. Listen binds the
// handle to a local address, while Connect fixes the peer that Send needs. Sends, receives and the
// bind run through ClosingOnFailure, so a Winsock error other than the tolerated would-block
// closes the socket before it is raised.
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
  if (Handle == INVALID_SOCKET) RaiseSockError(api.WSAGetLastError(), smNewSocket);
}

void TDatagramSocket::SetSocketType(int Value) {
  if (Value != 2) throw ESockError(GetWinsockErrorText(smNotDatagramType));
  SocketType = Value;
}

void TDatagramSocket::Listen(std::string& Host, int, std::uint16_t& Port, std::string& Service,
                             std::string& Address) {
  if (!WinsockStarted()) RaiseSockError(kWsaNotInitialised, 0);
  tWinsockAPI& api = Api();
  // Winsock binds a handle only once, so a repeated Listen needs a new one; NewHandle overwrites
  // Handle without closing the old.
  if (Handle != INVALID_SOCKET) api.closesocket(Handle);
  NewHandle();
  FillAddress(Host, Port, Service, Address);
  PrepareSocket();
  ClosingOnFailure(*this, [&] { CheckResult(api.bind(Handle, &SocketAddress, sizeof SocketAddress), 0, smBind); });
  api.WSAAsyncSelect(Handle, Owner->WindowHandle(), WM_SOCKET_EVENT, kFdRead | kFdWrite);
}

void TDatagramSocket::Connect(std::string& Host, TAsyncOptions Options, std::uint16_t& Port, std::string& Service,
                              std::string& Address) {
  if (!WinsockStarted()) RaiseSockError(kWsaNotInitialised, 0);
  if (Connected()) RaiseSockError(kWsaEisconn, 0);
  if (Handle == INVALID_SOCKET) NewHandle();
  PrepareConnection(*this, Host, Options, Port, Service, Address);
  StartConnecting(*this);
  // Connecting a datagram socket only records the peer, so the state is set here rather than on a
  // later notification. A failed StartConnecting throws before this line.
  State = ssConnected;
}

void TDatagramSocket::Close() {
  if (!WinsockStarted() || Handle == INVALID_SOCKET) return;
  if (Connected()) {
    State = ssClosing;
    ReadPending();
  }
  Api().closesocket(Handle);
  DoInfo(siClosed);
  Handle = INVALID_SOCKET;
  // Serial names the socket in the message, because Winsock may hand the same handle number out
  // again.
  plat::post(Owner->WindowHandle(), WM_SOCKET_CLOSED, 0, static_cast<plat::LParam>(Serial));
  NewHandle();
}

int TDatagramSocket::Send(const void* Buffer, int Length) {
  if (!Connected()) throw ESockError(GetWinsockErrorText(smNotOpen));
  DoInfo(siSend);
  // Tested outside ClosingOnFailure: a datagram that is too long raises an error but leaves the
  // socket open.
  if (Length > Owner->MaxUdpSize()) throw ESockError(GetWinsockErrorText(smDatagramTooLong));
  return ClosingOnFailure(*this, [&] {
    return CheckResult(Api().send(Handle, static_cast<const char*>(Buffer), Length, 0), kWsaEwouldblock, smSend);
  });
}

int TDatagramSocket::SendTo(const std::string& Address, std::uint16_t Port, const void* Buffer, int Length) {
  DoInfo(siSend);
  if (Length > Owner->MaxUdpSize()) throw ESockError(GetWinsockErrorText(smDatagramTooLong));
  std::string host, address, service = Owner->ServiceName;
  if (Api().IsIPAddress(Address)) address = Address;
  else host = Address;
  std::uint16_t port = Port;
  // FillAddress may write to its arguments, hence the local copies. It prefers a host to an
  // address, so just one of the two was filled.
  FillAddress(host, port, service, address);
  return ClosingOnFailure(*this, [&] {
    return CheckResult(
        Api().sendto(Handle, static_cast<const char*>(Buffer), Length, 0, &SocketAddress, sizeof SocketAddress),
        kWsaEwouldblock, smSend);
  });
}

int TDatagramSocket::SendToDefault(const std::string& Address, const void* Buffer, int Length) {
  return SendTo(Address, Owner->PortNumber, Buffer, Length);
}

int TDatagramSocket::Recv(void* Buffer, int Length) {
  DoInfo(siRecv);
  if (Handle == INVALID_SOCKET) throw ESockError(GetWinsockErrorText(smNotOpen));
  return ClosingOnFailure(*this, [&] {
    return CheckResult(Api().recv(Handle, static_cast<char*>(Buffer), Length, 0), kWsaEwouldblock, smReceive);
  });
}

// FromLength must hold the size of From on entry. A datagram longer than Length makes recvfrom
// fail, which closes the socket.
int TDatagramSocket::RecvFrom(void* Buffer, int Length, SockAddr* From, int* FromLength) {
  DoInfo(siRecv);
  if (Handle == INVALID_SOCKET) throw ESockError(GetWinsockErrorText(smNotOpen));
  return ClosingOnFailure(*this, [&] {
    return CheckResult(Api().recvfrom(Handle, static_cast<char*>(Buffer), Length, 0, From, FromLength),
                       kWsaEwouldblock, smReceive);
  });
}

}  // namespace pw
