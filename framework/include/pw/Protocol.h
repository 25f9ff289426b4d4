// The transports of this machine, and the ways a NetBIOS LANA is written: its number, the socket
// protocol value that stands for it (minus the LANA, LANA 0 as the smallest integer) and the
// display text "Lana " + number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pw {

class TProtocol {
 public:
  virtual ~TProtocol() = default;
  std::uint32_t ServiceFlags = 0;
  std::int32_t AddressFamily = 0;
  std::int32_t MaxSockAddr = 0;
  std::int32_t MinSockAddr = 0;
  std::int32_t SocketType = 0;
  std::int32_t Protocol = 0;
  std::uint32_t MessageSize = 0;
  std::string ProtocolName;
};

// Owns its items.
class TProtocolList {
 public:
  ~TProtocolList();
  std::vector<std::unique_ptr<TProtocol>> Items;
  int Count() const { return static_cast<int>(Items.size()); }
  TProtocol* Protocols(int Index) const;
};

// Makes one protocol object (the "protocol class").
using TProtocolClass = std::function<std::unique_ptr<TProtocol>()>;
template <class T = TProtocol>
TProtocolClass ProtocolClassOf() {
  return [] { return std::make_unique<T>(); };
}

// Every installed transport, in the order the socket library gives them; ESockError
// "EnumProtocols failed" when it cannot.
std::unique_ptr<TProtocolList> EnumerateProtocols(const TProtocolClass& Class);
// Only the connection transports of the Internet, IPX and NetBIOS families.
std::unique_ptr<TProtocolList> GetStreamProtocols(const TProtocolClass& Class);
// The LANA numbers (decimal texts) of the NetBIOS connection transports, in list order.
std::vector<std::string> GetLanaList(const TProtocolClass& Class);
std::vector<std::string> GetLanaTextList(const TProtocolClass& Class);

// Keeps the entries of the connection transports of the three families, in order (the filter of
// GetStreamProtocols).
void FilterStreamProtocols(TProtocolList& List);

std::string LanaText(const std::string& Lana);
std::string LanaFromText(const std::string& Text);
std::string ProtocolToLana(std::int32_t Protocol);
std::int32_t LanaToProtocol(const std::string& Lana);

enum : int { pkNetbios = 0, pkTcpIp = 1, pkSpxIpx = 2, pkOther = 4 };
int ProtocolKind(const TProtocol& Protocol);
std::string ProtocolName(const TProtocol& Protocol);

}  // namespace pw
