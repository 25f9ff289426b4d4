#include "pw/KvIni.h"
#include "pw/KvTrace.h"

namespace pw {

// The machine's own addresses (its first NetBIOS LANA and the address of its host name) come
// from the socket library; until it fills them in, the alias keeps these starting values, which
// is also what a failed lookup leaves.
TAgentAlias LocalAgentAlias() {
  Trace(529);
  TAgentAlias a;
  a.Protocol = ProtocolTcpIp;
  a.TcpAddress = "0.0.0.0";
  a.SpxNetwork = "00000000";
  a.SpxNode = "000000000000";
  return a;
}

}  // namespace pw
