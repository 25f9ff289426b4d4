/*
 * Copies the address of an alias onto a client socket and opens it with TLineSocket as its socket
 * class. Only the fields of the alias's own protocol are set; for any other protocol value the
 * socket is opened with the settings it came with.
 */
#include "pw/KvAgentOpen.h"

#include "pw/Protocol.h"
#include "pw/Strings.h"
#include "pw/buffsock.h"

namespace pw {

void Open(const TAgentAlias& Alias, TCustomClientSocket& Socket) {
  switch (Alias.Protocol) {
    case ProtocolNetbios:
      Socket.AddressFamily = 17;
      Socket.SocketType = 5;
      Socket.SocketProtocol = LanaToProtocol(Alias.NetbiosLana);
      Socket.NetbiosName = Alias.NetbiosName;
      break;
    case ProtocolTcpIp:
      Socket.AddressFamily = 2;
      Socket.SocketType = 1;
      Socket.SocketProtocol = 0;
      Socket.SetAddress(Alias.TcpAddress);
      Socket.SetPort(Alias.TcpPort);
      break;
    case ProtocolSpxIpx: {
      // Checked before any field is set: the cast below would turn 65536 into 0.
      int n = StrToInt(Alias.SpxSocket);
      if (n < 0 || n > 65535) throw ERangeError("Range check error");
      Socket.AddressFamily = 6;
      Socket.SocketType = 5;
      Socket.SocketProtocol = 1257;
      Socket.SpxNetwork = Alias.SpxNetwork;
      Socket.SpxNode = Alias.SpxNode;
      Socket.SpxSocket = static_cast<std::uint16_t>(n);
      break;
    }
    default:
      break;
  }
  Socket.Open(SocketClassOf<TLineSocket>());
}

}  // namespace pw
