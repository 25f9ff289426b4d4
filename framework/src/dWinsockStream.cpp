// Stream sockets.
#include <exception>

#include "dWinsockInternal.h"

namespace pw {

using namespace plat::net;
using namespace dws;

namespace {

// A new handle of the owner's family, type and protocol; raises through smNewSocket.
TSocket NewStreamHandle(TSockCtrl& Owner) {
  if (!WinsockStarted()) RaiseSockError(kWsaNotInitialised, 0);
  tWinsockAPI& api = Api();
  TSocket h = api.socket(Owner.AddressFamily, Owner.SocketType, Owner.SocketProtocol);
  if (h == INVALID_SOCKET) RaiseSockError(api.WSAGetLastError(), smNewSocket);
  return h;
}

}  // namespace

// No handle is opened yet: Listen and Connect make one, and an accepted socket gets its handle
// from the server.
TStreamSocket::TStreamSocket(TSockCtrl* AOwner) : TSocketBase(AOwner) { SocketType = 1; }

TStreamSocket::~TStreamSocket() {
  if (Handle != INVALID_SOCKET && WinsockStarted()) Api().closesocket(Handle);
  Handle = INVALID_SOCKET;
}

void TStreamSocket::SetSocketType(int Value) {
  if (Value != 1) throw ESockError(GetWinsockErrorText(smNotStreamType));
  SocketType = Value;
}

void TStreamSocket::Listen(std::string& Host, int Backlog, std::uint16_t& Port, std::string& Service,
                           std::string& Address) {
  Handle = NewStreamHandle(*Owner);
  tWinsockAPI& api = Api();
  FillAddress(Host, Port, Service, Address);
  PrepareSocket();
  ClosingOnFailure(*this, [&] {
    CheckResult(api.bind(Handle, &SocketAddress, sizeof SocketAddress), 0, smBind);
    // Selected before listen, so the first connection to arrive already gives a notification.
    api.WSAAsyncSelect(Handle, Owner->WindowHandle(), WM_SOCKET_EVENT, kFdAccept | kFdClose);
    CheckResult(api.listen(Handle, Backlog), 0, smListen);
  });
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
  PrepareConnection(*this, Host, Options, Port, Service, Address);
  try {
    // The timer keeps running when this method returns normally, because the connection completes
    // later; only a failure to start stops it here.
    Owner->StartTimeOut();
    StartConnecting(*this);
  } catch (...) {
    Owner->StopTimeOut();
    throw;
  }
}

// Hands waiting data to the reader first, then closes the handle and tells the owner. Without a
// handle it does nothing, so a repeated call is harmless once the first has finished.
void TStreamSocket::Close() {
  if (!WinsockStarted() || Handle == INVALID_SOCKET) return;
  std::exception_ptr pending;
  if (Connected()) {
    State = ssClosing;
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
  // Posted rather than called directly: the server destroys the socket object on this message,
  // which must not happen while Close is still using it.
  plat::post(Owner->WindowHandle(), WM_SOCKET_CLOSED, 0, static_cast<plat::LParam>(Serial));
  if (pending) std::rethrow_exception(pending);
}

// Returns 0 for an unconnected socket instead of raising, and also when sending would block. On a
// non-blocking socket the count may be below Length, and the caller has to send the rest.
int TStreamSocket::Send(const void* Buffer, int Length) {
  if (Length == 0) return 0;
  DoInfo(siSend);
  if (Handle == INVALID_SOCKET || !Connected()) return 0;
  return ClosingOnFailure(*this, [&] {
    return CheckResult(Api().send(Handle, static_cast<const char*>(Buffer), Length, 0), kWsaEwouldblock, smSend);
  });
}

int TStreamSocket::Recv(void* Buffer, int Length) {
  DoInfo(siRecv);
  // A socket that is being closed still hands on what was waiting (see Close).
  if (Handle == INVALID_SOCKET || (State != ssConnected && State != ssClosing))
    throw ESockError(GetWinsockErrorText(smNotOpen));
  return ClosingOnFailure(*this, [&] {
    // A result of 0 means either that the peer has ended the stream or that nothing is waiting;
    // LastError is 0 in the first case and kWsaEwouldblock in the second.
    return CheckResult(Api().recv(Handle, static_cast<char*>(Buffer), Length, 0), kWsaEwouldblock, smReceive);
  });
}

}  // namespace pw
