#include "pw/KvIni.h"
#include "pw/KvTrace.h"
#include "pw/Protocol.h"
#include "pw/dWinsock.h"

namespace pw {

// A TCP/IP alias with this machine's first NetBIOS LANA and the address of its host name; what
// cannot be found keeps the starting value.
TAgentAlias LocalAgentAlias() {
  Trace(529);
  TAgentAlias a;
  a.Protocol = ProtocolTcpIp;
  a.TcpAddress = "0.0.0.0";
  a.SpxNetwork = "00000000";
  a.SpxNode = "000000000000";
  try {
    std::vector<std::string> lanas = GetLanaList(ProtocolClassOf<TProtocol>());
    if (!lanas.empty()) a.NetbiosLana = lanas.front();
  } catch (...) {
    // Without NetBIOS the alias names no LANA, as it does on a machine without one.
  }
  try {
    auto lookup = std::make_shared<TServerSocket>();
    a.TcpAddress = lookup->LookupHostAddressText(TSockCtrl::GetLocalHostName());
  } catch (...) {
    // A host name that cannot be looked up leaves the address that listens on every interface.
  }
  return a;
}

}  // namespace pw
