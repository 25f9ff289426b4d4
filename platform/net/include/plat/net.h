// WinSock 1.1 with asynchronous select, over BSD sockets.
//
// The calls take and return what their WinSock counterparts do: handles, SOCKET_ERROR results with
// the reason in the calling thread's last error (WinSock numbers, never errno), and notifications
// posted to a window of the message loop. Handles are never reused while the process lives, every
// socket is non-blocking and close-on-exec, and sends never raise SIGPIPE.
//
// Notifications follow WinSock's re-enabling rules: FD_READ is posted once and again only after a
// receive, FD_ACCEPT again only after an accept, FD_WRITE once when the socket becomes writable and
// again only after a send that could not take everything, FD_CONNECT and FD_CLOSE once. A connect
// that fails reports its error in the FD_CONNECT notification, and after a local close nothing more
// is posted for the handle.
//
// Transports: TCP/IP (family 2) is always there. SPX/IPX (family 6) and NetBIOS (family 17) are
// emulated on this machine over local stream sockets in a private runtime folder; they are present
// only when the transport setting names them (see transports()).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace plat::net {

using SocketHandle = std::uintptr_t;
using WindowHandle = std::uintptr_t;
using AsyncHandle = std::uintptr_t;

constexpr SocketHandle kInvalidSocket = ~SocketHandle(0);
constexpr int kSocketError = -1;

// Address families, socket types and protocols, with WinSock's values.
enum : int {
  kAfInet = 2,
  kAfIpx = 6,
  kAfNetbios = 17,
  kSockStream = 1,
  kSockDgram = 2,
  kSockSeqPacket = 5,
  kIpProtoTcp = 6,
  kIpProtoUdp = 17,
  kNsProtoIpx = 1000,
  kNsProtoSpx = 1256,
  kNsProtoSpxII = 1257,
};
// The NetBIOS protocol value of a LANA: minus the LANA, with LANA 0 written as the smallest integer.
constexpr std::int32_t netbiosProtocol(int lana) { return lana == 0 ? INT32_MIN : -lana; }

// Notification events (low word of the notification's second parameter; the error is the high word).
enum : std::int32_t { kFdRead = 1, kFdWrite = 2, kFdOob = 4, kFdAccept = 8, kFdConnect = 16, kFdClose = 32 };
constexpr std::intptr_t makeSelectReply(int event, int error) {
  return static_cast<std::intptr_t>((static_cast<std::uint32_t>(error) << 16) | (static_cast<std::uint32_t>(event) & 0xFFFF));
}

// Socket options and controls.
enum : int { kSolSocket = 0xFFFF, kSoReuseAddr = 0x0004 };
// The listen backlog that asks for as long a queue as the system allows (its net.core.somaxconn).
constexpr int kSomaxconn = 0x7FFFFFFF;
constexpr std::int32_t kFionRead = 0x4004667F;
constexpr std::int32_t kFionBio = static_cast<std::int32_t>(0x8004667E);

// WinSock error numbers.
enum : int {
  kWsaEintr = 10004,
  kWsaEbadf = 10009,
  kWsaEacces = 10013,
  kWsaEfault = 10014,
  kWsaEinval = 10022,
  kWsaEmfile = 10024,
  kWsaEwouldblock = 10035,
  kWsaEinprogress = 10036,
  kWsaEalready = 10037,
  kWsaEnotsock = 10038,
  kWsaEdestaddrreq = 10039,
  kWsaEmsgsize = 10040,
  kWsaEprototype = 10041,
  kWsaEnoprotoopt = 10042,
  kWsaEprotonosupport = 10043,
  kWsaEsocktnosupport = 10044,
  kWsaEopnotsupp = 10045,
  kWsaEpfnosupport = 10046,
  kWsaEafnosupport = 10047,
  kWsaEaddrinuse = 10048,
  kWsaEaddrnotavail = 10049,
  kWsaEnetdown = 10050,
  kWsaEnetunreach = 10051,
  kWsaEnetreset = 10052,
  kWsaEconnaborted = 10053,
  kWsaEconnreset = 10054,
  kWsaEnobufs = 10055,
  kWsaEisconn = 10056,
  kWsaEnotconn = 10057,
  kWsaEshutdown = 10058,
  kWsaEtoomanyrefs = 10059,
  kWsaEtimedout = 10060,
  kWsaEconnrefused = 10061,
  kWsaEloop = 10062,
  kWsaEnametoolong = 10063,
  kWsaEhostdown = 10064,
  kWsaEhostunreach = 10065,
  kWsaEnotempty = 10066,
  kWsaEproclim = 10067,
  kWsaEusers = 10068,
  kWsaEdquot = 10069,
  kWsaEstale = 10070,
  kWsaEremote = 10071,
  kWsaSysNotReady = 10091,
  kWsaVerNotSupported = 10092,
  kWsaNotInitialised = 10093,
  kWsaEdiscon = 10101,
  kWsaSysCallFailure = 10107,
  kWsaHostNotFound = 11001,
  kWsaTryAgain = 11002,
  kWsaNoRecovery = 11003,
  kWsaNoData = 11004,
};

// The WinSock number that stands for an errno value; kWsaSysCallFailure when none does.
int errorFromErrno(int err);

// Socket addresses in WinSock's layouts: the family in host order, then the family's fields.
struct SockAddr {
  std::uint16_t family;
  char data[18];
};
struct SockAddrIn {
  std::uint16_t family;
  std::uint16_t port;     // network order
  std::uint32_t address;  // network order
  char zero[8];
};
struct SockAddrIpx {
  std::uint16_t family;
  std::uint8_t network[4];
  std::uint8_t node[6];
  std::uint8_t socket[2];
};
struct SockAddrNb {
  std::uint16_t family;
  std::uint16_t nameType;
  char name[16];
};
static_assert(sizeof(SockAddr) == 20 && sizeof(SockAddrIn) == 16 && sizeof(SockAddrIpx) == 14 &&
              sizeof(SockAddrNb) == 20);

struct WsaData {
  std::uint16_t version;
  std::uint16_t highVersion;
  char description[257];
  char systemStatus[129];
  std::uint16_t maxSockets;
  std::uint16_t maxUdpDatagram;
  char* vendorInfo;
};

// What the asynchronous lookups write to the caller's buffer: the entry first, every text and list
// it points to behind it in the same buffer.
struct HostEnt {
  char* name;
  char** aliases;
  std::int16_t addressType;
  std::int16_t length;
  char** addresses;
};
struct ServEnt {
  char* name;
  char** aliases;
  std::int16_t port;  // network order
  char* protocol;
};
constexpr int kMaxGetHostStruct = 1024;

// One installed transport, as EnumProtocols reports it.
struct ProtocolInfo {
  std::uint32_t serviceFlags;
  std::int32_t addressFamily;
  std::int32_t maxSockAddr;
  std::int32_t minSockAddr;
  std::int32_t socketType;
  std::int32_t protocol;
  std::uint32_t messageSize;
  char* protocolName;
};

// ---- the calls (WinSock semantics) --------------------------------------------------------------

SocketHandle wsAccept(SocketHandle s, SockAddr* address, int* addressLength);
int wsBind(SocketHandle s, const SockAddr* address, int addressLength);
int wsCloseSocket(SocketHandle s);
int wsConnect(SocketHandle s, const SockAddr* address, int addressLength);
int wsIoctlSocket(SocketHandle s, std::int32_t command, std::uint32_t* argument);
std::uint16_t wsHtons(std::uint16_t value);
std::uint16_t wsNtohs(std::uint16_t value);
// The network-order address of a dotted text, or 0xFFFFFFFF (INADDR_NONE) when it is none.
std::uint32_t wsInetAddr(const char* text);
// The dotted text of a network-order address, in a buffer of the calling thread.
char* wsInetNtoa(std::uint32_t address);
int wsListen(SocketHandle s, int backlog);
int wsRecv(SocketHandle s, char* buffer, int length, int flags);
int wsRecvFrom(SocketHandle s, char* buffer, int length, int flags, SockAddr* from, int* fromLength);
int wsSend(SocketHandle s, const char* buffer, int length, int flags);
int wsSendTo(SocketHandle s, const char* buffer, int length, int flags, const SockAddr* to, int toLength);
int wsSetSockOpt(SocketHandle s, int level, int option, const char* value, int valueLength);
SocketHandle wsSocket(int family, int type, int protocol);
int wsGetHostName(char* name, int nameLength);
int wsStartup(std::uint16_t version, WsaData* data);
int wsCleanup();
int wsGetLastError();
bool wsIsBlocking();
int wsCancelBlockingCall();
AsyncHandle wsAsyncGetServByName(WindowHandle window, std::uint32_t message, const char* name, const char* protocol,
                                 char* buffer, int bufferLength);
AsyncHandle wsAsyncGetServByPort(WindowHandle window, std::uint32_t message, int port, const char* protocol,
                                 char* buffer, int bufferLength);
AsyncHandle wsAsyncGetHostByName(WindowHandle window, std::uint32_t message, const char* name, char* buffer,
                                 int bufferLength);
int wsCancelAsyncRequest(AsyncHandle request);
int wsAsyncSelect(SocketHandle s, WindowHandle window, std::uint32_t message, std::int32_t events);
// Fills buffer with the installed transports (entries first, their names behind them); the number of
// entries, or kSocketError with kWsaEnobufs and the needed length in *bufferLength.
int wsEnumProtocols(std::int32_t* protocols, void* buffer, std::uint32_t* bufferLength);

// Gathers the receives and sends that the calling thread makes on the sockets of its message loop
// during a pass of that loop: the sockets whose read notifications the pass posts are received
// from together before its handlers run (their receives are served from that), and the sends go
// out together when it ends: one system call for all of them where the kernel allows it, in place
// of one per call. For a thread that handles many sockets per wake-up. The sockets answer as
// WinSock does (each send takes what it is given or would block; FD_WRITE follows once the kernel
// has taken what it refused; what a receive took ahead counts as waiting), except that an error
// of a gathered send is the answer to the next one. Off again: what is gathered goes out at once.
// The loop's pass hook is this one's while it is on. False when the loop refuses the hook.
bool gatherSocketCalls(bool on);

// ---- the library as the loader sees it -----------------------------------------------------------

// Loads the socket library by its file name ("WSOCK32.DLL", any case, with or without a folder). A
// handle of 32 or above, or a value below 32 that tells why not (2: no such library).
std::uintptr_t loadSocketLibrary(const std::string& fileName);
void freeSocketLibrary(std::uintptr_t library);
// The entry point of that name, or nullptr.
void* socketLibraryProc(std::uintptr_t library, const std::string& name);
// How many entry points have been looked up so far (tests).
int socketLibraryLookups();

// ---- transports -----------------------------------------------------------------------------------

struct TransportSetting {
  bool spx = false;
  std::vector<int> netbiosLanas;
};
// Parses the transport setting: words separated by ";", "," or blanks: "tcpip" (always there anyway),
// "spx", and "netbios" followed by ":" or "=" and LANA numbers (0-254) joined by "+" ("netbios" alone
// is LANA 0). Any other word, or a bad LANA, gives nothing and the reason in problem.
std::optional<TransportSetting> parseTransportSetting(const std::string& text, std::string* problem = nullptr);
// The setting in force: PW_NET_TRANSPORTS when set, else the line "Transports=" of the file named by
// PW_NET_CONFIG (default /etc/pelliwen/net.conf), else TCP/IP alone. A bad setting gives nothing.
std::optional<TransportSetting> transports(std::string* problem = nullptr);

// The private folder of the emulated transports and of the machine-wide locks: PW_NET_RUNTIME_DIR when
// set, else /run/pelliwen-net for root, $XDG_RUNTIME_DIR/pelliwen-net or /tmp/pelliwen-net-<uid>.
// Created with mode 0700 when missing; refused (nothing, with problem) when it is not a directory of
// this account, or others have any access to it (group access is allowed, for a suite group).
std::optional<std::string> runtimeFolder(std::string* problem = nullptr);

// ---- notifications ---------------------------------------------------------------------------------

// Where notifications go: plat::post to a window of the message loop, unless a test puts another
// sink in.
using Poster = std::function<bool(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam)>;
// Installs poster (an empty one brings back the message loop's) and returns the previous one.
Poster setPoster(Poster poster);

// Runs before every lookup of the resolver pool, on its thread, with the name being looked up (tests
// hold lookups back with it). Returns the previous hook once no pool thread runs it any more, so that
// the caller may free what it used; a hook must therefore not install another hook itself.
using LookupHook = std::function<void(const std::string& name)>;
LookupHook setLookupHook(LookupHook hook);

}  // namespace plat::net
