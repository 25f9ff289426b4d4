/*
 * Lists the protocols that Winsock reports, narrows them down to the stream protocols and
 * translates their numbers into texts and back. EnumerateProtocols copies the raw records into
 * objects made by the caller's factory; the LANA lists are built on the filtered result. A LANA
 * number is held as its negative in the protocol field, and LANA 0, which has no negative, is held
 * as INT32_MIN.
 */
#include "pw/Protocol.h"

#include <climits>
#include <vector>

#include "plat/net.h"
#include "pw/KvTrace.h"
#include "pw/Strings.h"
#include "pw/dWinsock.h"

namespace pw {

TProtocolList::~TProtocolList() { Trace(404); }

TProtocol* TProtocolList::Protocols(int Index) const {
  Trace(405);
  return Items.at(static_cast<std::size_t>(Index)).get();
}

std::unique_ptr<TProtocolList> EnumerateProtocols(const TProtocolClass& Class) {
  Trace(406);
  WinsockStartup();
  Trace(428);
  std::vector<char> buffer(8192);
  std::uint32_t length = static_cast<std::uint32_t>(buffer.size());
  Trace(429);
  int n = WinsockAPI()->EnumProtocolsA(nullptr, buffer.data(), &length);
  Trace(430);
  if (n == -1) throw ESockError("EnumProtocols failed");
  Trace(431);
  auto list = std::make_unique<TProtocolList>();
  const auto* info = reinterpret_cast<const plat::net::ProtocolInfo*>(buffer.data());
  for (int i = 0; i < n; ++i) {
    Trace(432);
    std::unique_ptr<TProtocol> p = Class();
    p->ServiceFlags = info[i].serviceFlags;
    p->AddressFamily = info[i].addressFamily;
    p->MaxSockAddr = info[i].maxSockAddr;
    p->MinSockAddr = info[i].minSockAddr;
    p->SocketType = info[i].socketType;
    p->Protocol = info[i].protocol;
    p->MessageSize = info[i].messageSize;
    // A record without a name gets an empty one, because a string cannot be built from a null
    // pointer.
    p->ProtocolName = info[i].protocolName ? info[i].protocolName : "";
    Trace(433);
    list->Items.push_back(std::move(p));
  }
  Trace(434);
  return list;
}

void FilterStreamProtocols(TProtocolList& List) {
  Trace(436);
  for (auto& p : List.Items) {
    Trace(437);
    // The three families that ProtocolKind tells apart: TCP/IP is 2, SPX/IPX is 6 and NetBIOS is
    // 17.
    bool family = p->AddressFamily == 2 || p->AddressFamily == 6 || p->AddressFamily == 17;
    bool type = p->SocketType == 1 || p->SocketType == 5;
    if (!family || !type) {
      Trace(438);
      // Only emptied here, so that the list does not change under the loop; the erase below
      // removes the empty entries together.
      p.reset();
    }
  }
  Trace(439);
  std::erase_if(List.Items, [](const auto& p) { return !p; });
}

std::unique_ptr<TProtocolList> GetStreamProtocols(const TProtocolClass& Class) {
  Trace(407);
  auto list = EnumerateProtocols(Class);
  Trace(435);
  FilterStreamProtocols(*list);
  Trace(440);
  return list;
}

std::vector<std::string> GetLanaList(const TProtocolClass& Class) {
  Trace(408);
  std::vector<std::string> out;
  auto list = GetStreamProtocols(Class);
  for (const auto& p : list->Items)
    if (p->Protocol < 0) out.push_back(ProtocolToLana(p->Protocol));
  return out;
}

std::vector<std::string> GetLanaTextList(const TProtocolClass& Class) {
  Trace(409);
  std::vector<std::string> out = GetLanaList(Class);
  for (std::string& s : out) s = LanaText(s);
  return out;
}

std::string LanaText(const std::string& Lana) {
  Trace(400);
  return "Lana " + Lana;
}

std::string LanaFromText(const std::string& Text) {
  Trace(401);
  return ReplaceFirst("Lana ", Text, "");
}

std::int32_t LanaToProtocol(const std::string& Lana) {
  Trace(402);
  int n = 0;
  try {
    n = StrToInt(Lana);
  } catch (const EConvertError&) {
    n = 0;
  }
  // "3" gives -3. "0" and text that is not a number both give INT32_MIN, which ProtocolToLana
  // turns back into "0". INT_MIN is caught as well, since negating it would overflow.
  if (n == 0 || n == INT_MIN) return INT32_MIN;
  return -n;
}

std::string ProtocolToLana(std::int32_t Protocol) {
  Trace(403);
  if (Protocol == INT32_MIN) return "0";
  return std::to_string(-static_cast<std::int64_t>(Protocol));
}

int ProtocolKind(const TProtocol& Protocol) {
  Trace(410);
  switch (Protocol.AddressFamily) {
    case 17: return pkNetbios;
    case 2: return pkTcpIp;
    case 6: return pkSpxIpx;
    default: return pkOther;
  }
}

std::string ProtocolName(const TProtocol& Protocol) {
  Trace(413);
  switch (Protocol.Protocol) {
    case 6: return "IPPROTO_TCP";
    case 17: return "IPPROTO_UDP";
    case 1000: return "NSPROTO_IPX";
    case 1256: return "NSPROTO_SPX";
    case 1257: return "NSPROTO_SPXII";
    default: break;
  }
  // -3 gives "Lana 3", while a positive number without a name above, such as 1, gives "IPPROTO_1".
  if (Protocol.Protocol < 0) return LanaText(ProtocolToLana(Protocol.Protocol));
  return "IPPROTO_" + std::to_string(Protocol.Protocol);
}

}  // namespace pw
