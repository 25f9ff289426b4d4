// The socket control's lookups of hosts and services and the address, port and protocol they
// fill in.
#include <cstring>

#include "dWinsockInternal.h"
#include "plat/text.h"
#include "pw/Strings.h"

namespace pw {

using namespace plat::net;
using namespace dws;

namespace {
// The lookup's result buffer, taken from the heap for the time of one lookup.
struct TLookupBuffer {
  // Winsock writes the answer here after the lookup call has returned, so the buffer must live
  // until the wait is over. The owner pointer frees it on a throw as well.
  std::unique_ptr<char[]> Data{new char[kMaxGetHostStruct]()};
};
}  // namespace

std::string TSockCtrl::GetLocalHostName() {
  if (!WinsockStarted()) return "";
  char name[256] = {};
  if (Api().gethostname(name, sizeof name) != 0) return "";
  return std::string(name).substr(0, 255);
}

// Raises when the host is not found, unlike the service lookups below, which answer with 0 or an
// empty name. The buffer holds pointers into itself, so the address is copied out before it goes.
std::uint32_t TSockCtrl::LookupHostAddress(const std::string& Host) {
  // Shared ownership for the length of the call: a handler that drops the control during the wait
  // cannot destroy it under this method.
  auto keep = weak_from_this().lock();
  TLookupBuffer buf;
  StartTimeOut();
  try {
    auto h = CheckAsyncHandle(
        Api().WSAAsyncGetHostByName(FWindow, WM_ASYNC_AWAITED, Host.c_str(), buf.Data.get(), kMaxGetHostStruct),
        smGetHostByName);
    int error = WaitForAsync(h);
    if (error != 0) RaiseSockError(error, smFindHostAddress);
    auto* entry = reinterpret_cast<HostEnt*>(buf.Data.get());
    std::uint32_t address = 0;
    // Only the first address is used. Its four bytes stay in network order, as FillAddress and
    // inet_ntoa need them.
    std::memcpy(&address, entry->addresses[0], 4);
    StopTimeOut();
    return address;
  } catch (...) {
    StopTimeOut();
    throw;
  }
}

std::string TSockCtrl::LookupHostAddressText(const std::string& Host) {
  return Api().inet_ntoa(LookupHostAddress(Host));
}

std::uint16_t TSockCtrl::LookupServicePort(const std::string& Service) {
  auto keep = weak_from_this().lock();
  TLookupBuffer buf;
  StartTimeOut();
  try {
    auto h = CheckAsyncHandle(Api().WSAAsyncGetServByName(FWindow, WM_ASYNC_AWAITED, Service.c_str(),
                                                          FProtocolName.c_str(), buf.Data.get(), kMaxGetHostStruct),
                              smGetServByName);
    std::uint16_t port = 0;
    // Winsock reports the port in network order, so it is swapped before use; a lookup that ends
    // in an error leaves it 0.
    if (WaitForAsync(h) == 0)
      port = (Api().ntohs)(static_cast<std::uint16_t>(reinterpret_cast<ServEnt*>(buf.Data.get())->port));
    StopTimeOut();
    return port;
  } catch (...) {
    StopTimeOut();
    throw;
  }
}

std::string TSockCtrl::LookupServiceName(std::uint16_t Port) {
  auto keep = weak_from_this().lock();
  TLookupBuffer buf;
  StartTimeOut();
  try {
    auto h = CheckAsyncHandle(Api().WSAAsyncGetServByPort(FWindow, WM_ASYNC_AWAITED, (Api().htons)(Port),
                                                          FProtocolName.c_str(), buf.Data.get(), kMaxGetHostStruct),
                              smGetServByPort);
    std::string name;
    if (WaitForAsync(h) == 0) name = reinterpret_cast<ServEnt*>(buf.Data.get())->name;
    StopTimeOut();
    return name;
  } catch (...) {
    StopTimeOut();
    throw;
  }
}

// Just one of IpAddress and HostName stays filled. FillAddress prefers a host name, so a stale one
// would override a new address.
void TSockCtrl::SetAddress(const std::string& Value) {
  WinsockStarted();
  FAddress = Value;
  if (Api().IsIPAddress(Value)) {
    IpAddress = Value;
    HostName.clear();
  } else {
    HostName = Value;
    IpAddress.clear();
  }
}

void TSockCtrl::SetPort(const std::string& Value) {
  auto keep = weak_from_this().lock();
  bool started = WinsockStarted();
  FPort = Value;
  if (Api().IsPortNumber(Value)) {
    PortNumber = static_cast<std::uint16_t>(StrToInt(Value));
    ServiceName.clear();
    if (started) {
      // The name is an extra here: the number alone is enough to connect, so a failed lookup is
      // swallowed.
      try {
        ServiceName = LookupServiceName(PortNumber);
      } catch (const ESockError&) {
        ServiceName.clear();
      }
    }
  } else {
    ServiceName = Value;
    PortNumber = 0;
    if (started) {
      try {
        PortNumber = LookupServicePort(Value);
      } catch (const ESockError&) {
        PortNumber = 0;
      }
    }
  }
}

// Fills both number and name from either form: "6" gives 6 and "TCP", while "udp" gives 17 and
// keeps its spelling. A number not in the table leaves the name empty.
void TSockCtrl::SetProtocol(const std::string& Value) {
  static const struct {
    const char* Name;
    int Number;
  } kTable[] = {{"IP", 0},   {"ICMP", 1}, {"GGP", 2}, {"TCP", 6},  {"PUP", 12},
                {"UDP", 17}, {"IDP", 22}, {"ND", 77}, {"RAW", 255}};
  FProtocol = Value;
  bool number = false;
  int n = 0;
  try {
    n = StrToInt(Value);
    number = true;
  } catch (const EConvertError&) {
    // Not a number: the text names the protocol.
  }
  if (number) {
    FProtocolNumber = n;
    FProtocolName.clear();
    for (const auto& e : kTable)
      if (e.Number == n) FProtocolName = e.Name;
    return;
  }
  FProtocolName = Value;
  // An unknown name keeps -1, since 0 already stands for IP.
  FProtocolNumber = -1;
  for (const auto& e : kTable)
    if (plat::equalsIgnoreCase(Value, e.Name)) FProtocolNumber = e.Number;
}

}  // namespace pw
