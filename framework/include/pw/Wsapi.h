// The run-time loader of the socket library: the library is loaded on the first call that needs
// it, and every entry point is looked up by name on its own first call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plat/net.h"

namespace pw {

using TSocket = plat::net::SocketHandle;
constexpr TSocket INVALID_SOCKET = plat::net::kInvalidSocket;
constexpr int SOCKET_ERROR = plat::net::kSocketError;

class tWinsockAPI {
 public:
  tWinsockAPI() = default;
  ~tWinsockAPI();
  tWinsockAPI(const tWinsockAPI&) = delete;
  tWinsockAPI& operator=(const tWinsockAPI&) = delete;

  // The stored name, or empty. Setting it once the library is loaded raises ESockError "Winsock
  // DLL Already Loaded, Cannot change name"; a name without an extension gets ".DLL".
  std::string LibraryName() const { return FLibraryName.value_or(""); }
  void SetLibraryName(const std::string& Name);
  bool Loaded() const { return FLibrary >= 32; }
  bool Started() const { return FStarted; }

  // The named entry point, loading the library first when needed. Raises a plain Exception when the
  // library or the entry point cannot be found.
  void* GetProc(const char* Name);

  TSocket accept(TSocket s, plat::net::SockAddr* addr, int* addrlen);
  int bind(TSocket s, const plat::net::SockAddr* addr, int namelen);
  int closesocket(TSocket s);
  int connect(TSocket s, const plat::net::SockAddr* name, int namelen);
  int ioctlsocket(TSocket s, std::int32_t cmd, std::uint32_t* argp);
  // The byte-order wrappers are declared, defined and called with their names in parentheses:
  // <netinet/in.h> defines htons and ntohs as function-like macros in optimised builds, and a
  // parenthesised name is never taken for a macro call, whatever was included before.
  std::uint16_t(htons)(std::uint16_t hostshort);
  std::uint32_t inet_addr(const char* cp);
  char* inet_ntoa(std::uint32_t in);
  int listen(TSocket s, int backlog);
  std::uint16_t(ntohs)(std::uint16_t netshort);
  int recv(TSocket s, char* buf, int len, int flags);
  int recvfrom(TSocket s, char* buf, int len, int flags, plat::net::SockAddr* from, int* fromlen);
  int send(TSocket s, const char* buf, int len, int flags);
  int sendto(TSocket s, const char* buf, int len, int flags, const plat::net::SockAddr* to, int tolen);
  int setsockopt(TSocket s, int level, int optname, const char* optval, int optlen);
  TSocket socket(int af, int type, int protocol);
  int gethostname(char* name, int namelen);
  int WSAStartup(std::uint16_t wVersionRequired, plat::net::WsaData* lpWSAData);
  int WSACleanup();
  int WSAGetLastError();
  bool WSAIsBlocking();
  int WSACancelBlockingCall();
  plat::net::AsyncHandle WSAAsyncGetServByName(plat::net::WindowHandle hWnd, std::uint32_t wMsg, const char* name,
                                               const char* proto, char* buf, int buflen);
  plat::net::AsyncHandle WSAAsyncGetServByPort(plat::net::WindowHandle hWnd, std::uint32_t wMsg, int port,
                                               const char* proto, char* buf, int buflen);
  plat::net::AsyncHandle WSAAsyncGetHostByName(plat::net::WindowHandle hWnd, std::uint32_t wMsg, const char* name,
                                               char* buf, int buflen);
  int WSACancelAsyncRequest(plat::net::AsyncHandle hAsyncTaskHandle);
  int WSAAsyncSelect(TSocket s, plat::net::WindowHandle hWnd, std::uint32_t wMsg, std::int32_t lEvent);
  int EnumProtocolsA(std::int32_t* lpiProtocols, void* lpProtocolBuffer, std::uint32_t* lpdwBufferLength);

  // The parts of a notification's second parameter.
  static int WSAGetSelectEvent(std::intptr_t lParam) { return static_cast<int>(lParam & 0xFFFF); }
  static int WSAGetSelectError(std::intptr_t lParam) { return static_cast<int>((lParam >> 16) & 0xFFFF); }
  static int WSAGetAsyncBuflen(std::intptr_t lParam) { return static_cast<int>(lParam & 0xFFFF); }
  static int WSAGetAsyncError(std::intptr_t lParam) { return static_cast<int>((lParam >> 16) & 0xFFFF); }

  // A dotted address (as opposed to a host name); a port given as a number (not a service name).
  bool IsIPAddress(const std::string& Text);
  bool IsPortNumber(const std::string& Text);

 private:
  enum Slot {
    sAccept, sBind, sCloseSocket, sConnect, sIoctlSocket, sHtons, sInetAddr, sInetNtoa, sListen, sNtohs, sRecv,
    sRecvFrom, sSend, sSendTo, sSetSockOpt, sSocket, sGetHostName, sStartup, sCleanup, sGetLastError, sIsBlocking,
    sCancelBlockingCall, sGetServByName, sGetServByPort, sGetHostByName, sCancelAsyncRequest, sAsyncSelect,
    sEnumProtocols, sCount
  };
  template <class F>
  F* Entry(Slot slot, const char* name) {
    if (!FProcs[slot]) FProcs[slot] = GetProc(name);
    return reinterpret_cast<F*>(FProcs[slot]);
  }

  std::uintptr_t FLibrary = 0;
  std::optional<std::string> FLibraryName;
  bool FStarted = false;
  void* FProcs[sCount] = {};
};

}  // namespace pw
