/*
 * Forwards socket calls to a library that is loaded at run time. Each wrapper passes Entry a slot
 * and the exported name of its function, then calls the result with its own arguments. GetProc
 * turns a name into an address and loads the library first if none is held, so SetLibraryName has
 * to come before the first lookup. The loaded handle in FLibrary is shared by the lookups and
 * released by the destructor.
 */
#include "pw/Wsapi.h"

#include <cstdio>

#include "plat/text.h"
#include "pw/Strings.h"
#include "pw/dWinsock.h"

namespace pw {

using namespace plat::net;

tWinsockAPI::~tWinsockAPI() {
  // Zero, the value while no library is held, fails this test, so an object that never looked up a
  // function frees nothing.
  if (FLibrary > 32) freeSocketLibrary(FLibrary);
}

void tWinsockAPI::SetLibraryName(const std::string& Name) {
  // This check comes first, so once a library is held even its own name is refused.
  if (FLibrary != 0) throw ESockError(GetWinsockErrorText(smLibraryLoaded));
  if (FLibraryName && plat::equalsIgnoreCase(*FLibraryName, Name)) return;
  // An empty name stops after this reset and leaves no name set; GetProc then falls back to
  // WSOCK32.DLL.
  FLibraryName.reset();
  if (Name.empty()) return;
  std::string n = Name;
  std::size_t slash = n.find_last_of("/\\");
  std::size_t dot = n.find_last_of('.');
  // A dot counts as the start of an extension only when it lies behind the last slash. "sock.drv"
  // becomes "sock.DLL", while "lib/v1.2/sock" has its last dot in a directory name and becomes
  // "lib/v1.2/sock.DLL".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) n += ".DLL";
  else n = n.substr(0, dot) + ".DLL";
  FLibraryName = n;
}

void* tWinsockAPI::GetProc(const char* Name) {
  if (FLibrary < 32) {
    if (!FLibraryName) FLibraryName = "WSOCK32.DLL";
    FLibrary = loadSocketLibrary(*FLibraryName);
    // A result below 32 is an error code rather than a handle, and is put into the message as
    // such.
    if (FLibrary < 32) {
      char text[512];
      std::snprintf(text, sizeof text, "Unable to load Library \"%s\" Error %d", FLibraryName->c_str(),
                    static_cast<int>(FLibrary));
      std::uintptr_t failed = FLibrary;
      // Going back to zero keeps the error code from being taken for a handle: SetLibraryName
      // accepts another name again, and the next GetProc makes a new attempt to load.
      FLibrary = 0;
      (void)failed;
      throw Exception(text);
    }
  }
  void* p = socketLibraryProc(FLibrary, Name);
  // A missing function does not unload the library, so other functions can still be looked up.
  if (!p) throw Exception("Unable to locate function in DLL");
  return p;
}

TSocket tWinsockAPI::accept(TSocket s, SockAddr* addr, int* addrlen) {
  // The decltype argument takes the signature from the declaration of wsAccept, so the compiler
  // checks the arguments against it. The wrappers below follow the same pattern.
  return Entry<decltype(wsAccept)>(sAccept, "accept")(s, addr, addrlen);
}
int tWinsockAPI::bind(TSocket s, const SockAddr* addr, int namelen) {
  return Entry<decltype(wsBind)>(sBind, "bind")(s, addr, namelen);
}
int tWinsockAPI::closesocket(TSocket s) { return Entry<decltype(wsCloseSocket)>(sCloseSocket, "closesocket")(s); }
int tWinsockAPI::connect(TSocket s, const SockAddr* name, int namelen) {
  return Entry<decltype(wsConnect)>(sConnect, "connect")(s, name, namelen);
}
int tWinsockAPI::ioctlsocket(TSocket s, std::int32_t cmd, std::uint32_t* argp) {
  return Entry<decltype(wsIoctlSocket)>(sIoctlSocket, "ioctlsocket")(s, cmd, argp);
}
// The parentheses around the name prevent its expansion where a system header defines htons as a
// function-like macro; ntohs below needs them for the same reason.
std::uint16_t(tWinsockAPI::htons)(std::uint16_t v) { return Entry<decltype(wsHtons)>(sHtons, "htons")(v); }
std::uint32_t tWinsockAPI::inet_addr(const char* cp) { return Entry<decltype(wsInetAddr)>(sInetAddr, "inet_addr")(cp); }
char* tWinsockAPI::inet_ntoa(std::uint32_t in) { return Entry<decltype(wsInetNtoa)>(sInetNtoa, "inet_ntoa")(in); }
int tWinsockAPI::listen(TSocket s, int backlog) { return Entry<decltype(wsListen)>(sListen, "listen")(s, backlog); }
std::uint16_t(tWinsockAPI::ntohs)(std::uint16_t v) { return Entry<decltype(wsNtohs)>(sNtohs, "ntohs")(v); }
int tWinsockAPI::recv(TSocket s, char* buf, int len, int flags) {
  return Entry<decltype(wsRecv)>(sRecv, "recv")(s, buf, len, flags);
}
int tWinsockAPI::recvfrom(TSocket s, char* buf, int len, int flags, SockAddr* from, int* fromlen) {
  return Entry<decltype(wsRecvFrom)>(sRecvFrom, "recvfrom")(s, buf, len, flags, from, fromlen);
}
int tWinsockAPI::send(TSocket s, const char* buf, int len, int flags) {
  return Entry<decltype(wsSend)>(sSend, "send")(s, buf, len, flags);
}
int tWinsockAPI::sendto(TSocket s, const char* buf, int len, int flags, const SockAddr* to, int tolen) {
  return Entry<decltype(wsSendTo)>(sSendTo, "sendto")(s, buf, len, flags, to, tolen);
}
int tWinsockAPI::setsockopt(TSocket s, int level, int optname, const char* optval, int optlen) {
  return Entry<decltype(wsSetSockOpt)>(sSetSockOpt, "setsockopt")(s, level, optname, optval, optlen);
}
TSocket tWinsockAPI::socket(int af, int type, int protocol) {
  return Entry<decltype(wsSocket)>(sSocket, "socket")(af, type, protocol);
}
int tWinsockAPI::gethostname(char* name, int namelen) {
  return Entry<decltype(wsGetHostName)>(sGetHostName, "gethostname")(name, namelen);
}
int tWinsockAPI::WSAStartup(std::uint16_t version, WsaData* data) {
  int r = Entry<decltype(wsStartup)>(sStartup, "WSAStartup")(version, data);
  // Only a zero result counts as started. After a failure the flag stays false, so WinsockStartup
  // does not return early and can try again.
  FStarted = r == 0;
  return r;
}
int tWinsockAPI::WSACleanup() { return Entry<decltype(wsCleanup)>(sCleanup, "WSACleanup")(); }
int tWinsockAPI::WSAGetLastError() { return Entry<decltype(wsGetLastError)>(sGetLastError, "WSAGetLastError")(); }
bool tWinsockAPI::WSAIsBlocking() { return Entry<decltype(wsIsBlocking)>(sIsBlocking, "WSAIsBlocking")(); }
int tWinsockAPI::WSACancelBlockingCall() {
  return Entry<decltype(wsCancelBlockingCall)>(sCancelBlockingCall, "WSACancelBlockingCall")();
}
AsyncHandle tWinsockAPI::WSAAsyncGetServByName(WindowHandle w, std::uint32_t m, const char* name, const char* proto,
                                               char* buf, int buflen) {
  return Entry<decltype(wsAsyncGetServByName)>(sGetServByName, "WSAAsyncGetServByName")(w, m, name, proto, buf, buflen);
}
AsyncHandle tWinsockAPI::WSAAsyncGetServByPort(WindowHandle w, std::uint32_t m, int port, const char* proto, char* buf,
                                               int buflen) {
  return Entry<decltype(wsAsyncGetServByPort)>(sGetServByPort, "WSAAsyncGetServByPort")(w, m, port, proto, buf, buflen);
}
AsyncHandle tWinsockAPI::WSAAsyncGetHostByName(WindowHandle w, std::uint32_t m, const char* name, char* buf,
                                               int buflen) {
  return Entry<decltype(wsAsyncGetHostByName)>(sGetHostByName, "WSAAsyncGetHostByName")(w, m, name, buf, buflen);
}
int tWinsockAPI::WSACancelAsyncRequest(AsyncHandle h) {
  return Entry<decltype(wsCancelAsyncRequest)>(sCancelAsyncRequest, "WSACancelAsyncRequest")(h);
}
int tWinsockAPI::WSAAsyncSelect(TSocket s, WindowHandle w, std::uint32_t m, std::int32_t events) {
  return Entry<decltype(wsAsyncSelect)>(sAsyncSelect, "WSAAsyncSelect")(s, w, m, events);
}
int tWinsockAPI::EnumProtocolsA(std::int32_t* protocols, void* buffer, std::uint32_t* length) {
  return Entry<decltype(wsEnumProtocols)>(sEnumProtocols, "EnumProtocolsA")(protocols, buffer, length);
}

bool tWinsockAPI::IsIPAddress(const std::string& Text) {
  // inet_addr reports text it cannot parse as a value with all bits set, so the comparison gives
  // the answer without a separate parser. At most the first 101 characters are passed on.
  return inet_addr(Text.substr(0, 101).c_str()) != 0xFFFFFFFFu;
}

bool tWinsockAPI::IsPortNumber(const std::string& Text) {
  try {
    // Text that is no number makes StrToInt throw; the handler below turns that into false, so the
    // caller needs no exception handling for it.
    return StrToInt(Text) != -1;
  } catch (const EConvertError&) {
    return false;
  }
}

}  // namespace pw
