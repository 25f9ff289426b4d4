// The client control: one outgoing connection.
#include "dWinsockInternal.h"

namespace pw {

using namespace plat::net;
using namespace dws;

TCustomClientSocket::TCustomClientSocket() = default;

bool TCustomClientSocket::Connected() const { return FSocket && FSocket->Connected(); }

void TCustomClientSocket::Open(const TSocketClass& Class) {
  CheckSocketThread();
  // If the control is owned by a shared pointer, this reference keeps it alive until Open returns,
  // even if a handler lets go of it.
  auto keep = weak_from_this().lock();
  if (Connected()) throw ESockError(GetWinsockErrorText(smAlreadyOpen));
  // The old socket is kept rather than destroyed, so that an Open made from one of its own
  // handlers can return into a live object.
  FRetired = std::move(FSocket);
  FSocket = Class.Create(this);
  FSocket->Connect(HostName, Options, PortNumber, ServiceName, IpAddress);
}

void TCustomClientSocket::Close() {
  if (!FSocket || !FSocket->Connected()) throw ESockError(GetWinsockErrorText(smNotOpen));
  StopTimeOut();
  FSocket->Close();
}

void TCustomClientSocket::HandleSocketEvent(const plat::Message& Message) {
  // Handles are never reused: a notification of an earlier connection names another handle.
  if (!FSocket || Message.wParam != FSocket->Handle) return;
  int event = tWinsockAPI::WSAGetSelectEvent(Message.lParam);
  // Stored before the dispatch, because SocketConnected reads it to tell success from failure.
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
    Socket->State = ssConnected;
    Socket->DoInfo(siConnected);
  }
  // Runs after a failed attempt too; the state is then not set to ssConnected, and LastError holds
  // the reason.
  Socket->DoConnect();
}

void TCustomClientSocket::SocketClose(TSocketBase* Socket) {
  if (Socket->Connected()) StopTimeOut();
  Socket->DoDisconnect();
}

}  // namespace pw
