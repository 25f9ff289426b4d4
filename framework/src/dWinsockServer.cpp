// The server control: a listening socket and the connections it accepted.
#include <algorithm>

#include "dWinsockInternal.h"

namespace pw {

using namespace plat::net;
using namespace dws;

TCustomServerSocket::TCustomServerSocket() = default;

TCustomServerSocket::~TCustomServerSocket() {
  // The list is emptied before its sockets go, so that nothing their destructors reach finds one
  // that is half destroyed.
  TSocketList clients = std::move(FClients);
  FClients.clear();
  FClientByHandle.clear();
  clients.clear();
}

void TCustomServerSocket::Listen(const TSocketClass& Class) {
  CheckSocketThread();
  auto keep = weak_from_this().lock();
  SocketClass = Class;
  FSocket = Class.Create(this);
  FSocket->Listen(HostName, QueueLength, PortNumber, ServiceName, IpAddress);
}

void TCustomServerSocket::HandleSocketEvent(const plat::Message& Message) {
  int event = tWinsockAPI::WSAGetSelectEvent(Message.lParam);
  if (event == kFdAccept) {
    // Every connection waiting is taken, not one a notification: a burst of them would otherwise
    // wait a pass of the loop each. A bounded number at a time, so that a flood of connections
    // does not keep the thread from the others' requests; the accept notification comes again at
    // once for those still waiting.
    for (int i = 0; i < kAcceptsPerNotification && FSocket && Message.wParam == FSocket->Handle; ++i)
      if (!Accept(FSocket.get())) break;
    return;
  }
  TSocketBase* socket = nullptr;
  if (SocketClass.Stream) {
    auto known = FClientByHandle.find(static_cast<TSocket>(Message.wParam));
    if (known != FClientByHandle.end() && known->second->Handle == Message.wParam) {
      socket = known->second;
    } else {
      for (const auto& s : FClients)
        if (s->Handle == Message.wParam) socket = s.get();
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

bool TCustomServerSocket::Accept(TSocketBase* Listener) {
  std::unique_ptr<TSocketBase> client = SocketClass.Create(this);
  int length = sizeof client->SocketAddress;
  tWinsockAPI& api = Api();
  TSocket h = api.accept(Listener->Handle, &client->SocketAddress, &length);
  if (h == INVALID_SOCKET) {
    api.WSAGetLastError();
    return false;
  }
  client->Handle = h;
  TSocketBase* s = client.get();
  FClients.push_back(std::move(client));
  FClientByHandle[h] = s;
  api.WSAAsyncSelect(h, WindowHandle(), WM_SOCKET_EVENT, EventsOf(ClientOptions, kFdClose));
  s->State = ssConnected;
  if (ClientCount() > MaxConnections) {
    s->DoInfo(siRejected);
    s->DoReject();
    s->Close();
  } else {
    s->DoInfo(siAccept);
    s->DoAccept();
  }
  return true;
}

void TCustomServerSocket::SocketClose(TSocketBase* Socket) {
  if (!Socket->Connected()) return;
  StopTimeOut();
  Socket->DoDisconnect();
}

void TCustomServerSocket::SocketClosed(std::uint64_t SocketSerial) {
  if (FSocket && FSocket->Serial == SocketSerial) {
    TSockCtrl::SocketClosed(SocketSerial);
    return;
  }
  auto it = std::find_if(FClients.begin(), FClients.end(),
                         [&](const auto& s) { return s->Serial == SocketSerial; });
  if (it == FClients.end()) return;
  std::unique_ptr<TSocketBase> closed = std::move(*it);
  FClients.erase(it);
  // Only the closed connection's held-back notifications go: those of the server's other
  // connections still have to be delivered, or their data would wait unread for good (a read
  // notification comes again only after a receive).
  std::erase_if(FClientByHandle, [&](const auto& entry) {
    if (entry.second != closed.get()) return false;
    DiscardNotifications(entry.first);
    return true;
  });
}

}  // namespace pw
