// The socket library of the suite: WinSock start-up and errors, socket objects, the socket control
// with its hidden window, lookups and time-out, and the client and server controls.
//
// Everything here belongs to one thread: all socket controls of a process are created and used on
// the thread that runs their message loop (the socket thread of a service, the user-interface
// thread of a GUI program). The process-wide state (the loader, the counters, the held-back
// notifications, the shared timer) carries no lock for that reason. The rule is enforced: while
// controls live, making a control, opening, listening, waiting for a lookup or starting a
// time-out on another thread raises ESockError (kOtherThreadText); once the last control has
// gone, the next one may live on another thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "plat/msg.h"
#include "plat/net.h"
#include "pw/Exception.h"
#include "pw/Wsapi.h"

namespace pw {

class ESockError : public Exception {
 public:
  using Exception::Exception;
};

// ---- WinSock for the process ----------------------------------------------------------------------

// The one loader of the process; null before first use and after a clean-up.
tWinsockAPI* WinsockAPI();
// Creates the loader when missing; true when WinSock has been started through it.
bool WinsockStarted();
// Starts WinSock once for the process (version 1.1); raises ESockError built from smStartup.
void WinsockStartup();
// Ends WinSock for the process and frees the loader (after a pause, WinsockCleanupPauseMs).
void WinsockCleanup();
inline int WinsockCleanupPauseMs = 200;

// The library's own messages (their texts are in the string table under the number + 5000).
// Those with "%d" and "%s" take a WinSock error number and its text.
enum TSockMessage : int {
  smFindHostAddress = 20001,     // "Error %d (%s) finding address for host"
  smGetHostByAddr = 20002,       // "Error %d (%s) calling WSAAsyncGetHostByAddr"
  smGetHostByName = 20003,       // "Error %d (%s) calling WSAAsyncGetHostByName"
  smGetServByName = 20004,       // "Error %d (%s) calling WSAAsyncGetServByName"
  smGetServByPort = 20005,       // "Error %d (%s) calling WSAAsyncGetServByPort"
  smFindHostForAddress = 20006,  // "Error %d (%s) finding host for address"
  smBind = 20007,                // "Error %d (%s) Binding Socket"
  smConnect = 20008,             // "Error %d (%s) connecting"
  smNewSocket = 20009,           // "Error %d (%s) creating new socket"
  smGetPeerName = 20010,         // "Error %d (%s) calling getpeername"
  smGetSockName = 20011,         // "Error %d (%s) calling getsockname"
  smBytesAvailable = 20012,      // "Error %d (%s) getting # of bytes in Receive Buffer"
  smListen = 20013,              // "Error %d (%s) listining"
  smReceive = 20014,             // "Error %d (%s) recieving"
  smSend = 20015,                // "Error %d (%s) sending"
  smStartup = 20016,             // "Error %d (%s) starting up WinSock"
  smNoAddress = 20017,           // "No address specified"
  smNotOpen = 20018,             // "Socket not open"
  smReverseLookupOfAny = 20019,  // "Can't do reverse lookup on address 0.0.0.0"
  smAlreadyOpen = 20020,         // "Socket Already opened"
  smDatagramTooLong = 20021,     // "Datagram exceeds Winsock's max UDP packet size"
  smLibraryLoaded = 20022,       // "Winsock DLL Already Loaded, Cannot change name"
  smNotStreamType = 20023,       // "Invalid type for a Stream socket"
  smNotDatagramType = 20024,     // "Invalid type for a Datagram socket"
  smPeek = 20025,                // "Error %d (%s) peeking"
};

// Text of a WinSock error number or of a library message number; empty for 0, "Unknown Error n"
// for a number without text.
std::string GetWinsockErrorText(int Number);
// Raises ESockError from an error number and a message number.
[[noreturn]] void RaiseSockError(int Error, int Message);

// The message of the ESockError raised on a thread other than that of the live controls.
inline constexpr char kOtherThreadText[] = "The socket controls of a process belong to one thread";

// ---- socket objects ---------------------------------------------------------------------------------

class TSockCtrl;
class TCustomClientSocket;
class TCustomServerSocket;
class TSocketBase;

enum TSockInfo : int {
  siInactive = 0,
  siLookUp = 1,
  siConnect = 2,
  siConnected = 3,
  siListen = 4,
  siRecv = 5,
  siSend = 6,
  siClosed = 7,
  siTimedOut = 8,
  siAccept = 9,
  siNoSuchSocket = 10,
  siRejected = 11,
};
// Display texts of the info codes 0 to 10.
std::string SockInfoText(int Code);

using TAsyncOptions = std::uint8_t;
constexpr TAsyncOptions csoRead = 1, csoWrite = 2, csoOOB = 4;

// A class of socket objects: makes one for an owner, and says which kind it is.
struct TSocketClass {
  std::function<std::unique_ptr<TSocketBase>(TSockCtrl* Owner)> Create;
  bool Stream = true;
  explicit operator bool() const { return static_cast<bool>(Create); }
};
template <class T>
TSocketClass SocketClassOf();

enum : std::uint32_t {
  WM_SOCKET_EVENT = 0x857,
  WM_SOCKET_CLOSED = 0x858,
  WM_ASYNC_COMPLETE = 0x859,
  WM_ASYNC_AWAITED = 0x85A,
  WM_DELIVER_HELD = 0x85B,
};

// A socket object's state. A closing socket still hands on what was waiting to be received.
enum TSocketState : std::uint8_t {
  ssClosed = 0,
  ssConnected = 1,
  ssClosing = 2,
  ssListening = 3,
};

class TSocketBase {
 public:
  explicit TSocketBase(TSockCtrl* AOwner);
  virtual ~TSocketBase();
  TSocketBase(const TSocketBase&) = delete;
  TSocketBase& operator=(const TSocketBase&) = delete;

  int LastError = 0;
  TSocket Handle = INVALID_SOCKET;
  TSockCtrl* Owner;
  plat::net::SockAddr SocketAddress{};
  TSocketState State = ssClosed;
  int SocketType = 1;
  // Names this object in the close message; never reused.
  const std::uint64_t Serial;

  virtual void DoRead();
  virtual void DoWrite();
  virtual void DoAccept();
  virtual void DoConnect();
  virtual void DoDisconnect();
  virtual void DoInfo(int Code);
  virtual void DoTimeOut();
  virtual void DoReject();
  virtual bool Connected() const { return State == ssConnected; }
  virtual void SetSocketType(int Value) { SocketType = Value; }
  virtual int Send(const void* Buffer, int Length) = 0;
  virtual int Recv(void* Buffer, int Length) = 0;
  virtual void PrepareSocket() {}
  virtual void Listen(std::string& Host, int Backlog, std::uint16_t& Port, std::string& Service,
                      std::string& Address) = 0;
  virtual void Connect(std::string& Host, TAsyncOptions Options, std::uint16_t& Port, std::string& Service,
                       std::string& Address) = 0;
  virtual void Close() = 0;

  void FillAddress(std::string& Host, std::uint16_t& Port, std::string& Service, std::string& Address);
  int CheckResult(int Result, int IgnoredError, int Message);
  // Bytes waiting to be received (the whole count).
  std::uint32_t BytesAvailable();
  void ReadPending();
};

class TStreamSocket : public TSocketBase {
 public:
  explicit TStreamSocket(TSockCtrl* AOwner);
  ~TStreamSocket() override;
  void SetSocketType(int Value) override;
  int Send(const void* Buffer, int Length) override;
  int Recv(void* Buffer, int Length) override;
  void Listen(std::string& Host, int Backlog, std::uint16_t& Port, std::string& Service,
              std::string& Address) override;
  void Connect(std::string& Host, TAsyncOptions Options, std::uint16_t& Port, std::string& Service,
               std::string& Address) override;
  void Close() override;
};

class TDatagramSocket : public TSocketBase {
 public:
  explicit TDatagramSocket(TSockCtrl* AOwner);
  ~TDatagramSocket() override;
  void SetSocketType(int Value) override;
  int Send(const void* Buffer, int Length) override;
  int Recv(void* Buffer, int Length) override;
  void Listen(std::string& Host, int Backlog, std::uint16_t& Port, std::string& Service,
              std::string& Address) override;
  void Connect(std::string& Host, TAsyncOptions Options, std::uint16_t& Port, std::string& Service,
               std::string& Address) override;
  void Close() override;
  int SendToDefault(const std::string& Address, const void* Buffer, int Length);
  int SendTo(const std::string& Address, std::uint16_t Port, const void* Buffer, int Length);
  int RecvFrom(void* Buffer, int Length, plat::net::SockAddr* From, int* FromLength);

 private:
  void NewHandle();
};

// The accepted sockets of a server control, which owns them.
using TSocketList = std::vector<std::unique_ptr<TSocketBase>>;

// ---- the socket control -------------------------------------------------------------------------------

using TSocketEvent = std::function<void(TSockCtrl* Sender, TSocketBase* Socket)>;
using TSockInfoEvent = std::function<void(TSockCtrl* Sender, int Code, TSocketBase* Socket)>;
struct tAsyncInfo {
  plat::net::AsyncHandle Handle = 0;
  char Buffer[plat::net::kMaxGetHostStruct] = {};
  int Error = 0;
};
using TSocketAsyncEvent = std::function<void(TSockCtrl* Sender, tAsyncInfo& Info)>;

class TSockCtrl : public std::enable_shared_from_this<TSockCtrl> {
 public:
  TSockCtrl();
  virtual ~TSockCtrl();
  TSockCtrl(const TSockCtrl&) = delete;
  TSockCtrl& operator=(const TSockCtrl&) = delete;

  plat::WindowHandle WindowHandle() const { return FWindow; }
  TSocketClass SocketClass;

  TSockInfoEvent OnInfo;
  TSocketEvent OnDisconnect;
  TSocketEvent OnRead;
  TSocketEvent OnWrite;
  TSocketEvent OnTimeOut;
  TSocketAsyncEvent OnAsyncComplete;
  bool TimedOut = false;
  int Countdown = 0;

  std::string HostName;
  std::string IpAddress = "0.0.0.0";
  std::string ServiceName;
  std::uint16_t PortNumber = 0;
  int AddressFamily = 2;
  int SocketType = 1;
  int SocketProtocol = 0;
  std::uint16_t NetbiosNameType = 0;
  std::string NetbiosName = "QuorvelSoftware";
  std::string SpxNetwork = "00000000";
  std::string SpxNode = "000000000000";
  std::uint16_t SpxSocket = 0x4444;

  const std::string& Address() const { return FAddress; }
  void SetAddress(const std::string& Value);
  const std::string& Port() const { return FPort; }
  void SetPort(const std::string& Value);
  const std::string& Protocol() const { return FProtocol; }
  void SetProtocol(const std::string& Value);
  int ProtocolNumber() const { return FProtocolNumber; }
  const std::string& ProtocolName() const { return FProtocolName; }
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int Value) { FTimeOut = Value < 0 ? 0 : Value; }

  // The control's own socket object, made from SocketClass when there is none.
  TSocketBase* GetSocket();
  TSocketBase* Socket() const { return FSocket.get(); }

  virtual void SocketClosed(std::uint64_t SocketSerial);
  virtual void HandleSocketEvent(const plat::Message& Message) = 0;
  virtual void AsyncComplete(const plat::Message& Message);
  virtual int WaitForAsync(plat::net::AsyncHandle Request);
  virtual void SocketClose(TSocketBase* Socket);
  virtual void SocketInfo(TSocketBase* Socket, int Code);
  virtual void SocketRead(TSocketBase* Socket);
  virtual void SocketWrite(TSocketBase* Socket);
  virtual void SocketTimeOut(TSocketBase* Socket);

  plat::net::AsyncHandle CheckAsyncHandle(plat::net::AsyncHandle Request, int Message);
  int MaxUdpSize() const;
  static std::string GetLocalHostName();
  std::uint32_t LookupHostAddress(const std::string& Host);
  std::string LookupHostAddressText(const std::string& Host);
  std::uint16_t LookupServicePort(const std::string& Service);
  std::string LookupServiceName(std::uint16_t Port);
  void StartTimeOut();
  void StopTimeOut();
  void DiscardNotifications();
  // Only the held-back notifications of this control that name the socket handle.
  void DiscardNotifications(TSocket Handle);
  bool InTimerChain() const { return FInChain; }

  // The shared timer's interval (tests shorten it).
  static inline int TimerIntervalMs = 1000;
  // How many controls exist; how many waits are running (tests).
  static int LiveControls();
  static int WaitNesting();

 protected:
  std::unique_ptr<TSocketBase> FSocket;

 private:
  friend class TSocketBase;
  void WndProc(const plat::Message& Message);
  void TimerTick();

  plat::WindowHandle FWindow = 0;
  std::string FAddress;
  std::string FPort;
  std::string FProtocol;
  int FProtocolNumber = -1;
  std::string FProtocolName;
  int FTimeOut = 0;
  std::vector<std::unique_ptr<tAsyncInfo>> FPending;
  TSockCtrl* FPrev = nullptr;
  TSockCtrl* FNext = nullptr;
  bool FInChain = false;
  struct {
    plat::net::AsyncHandle Handle = 0;
    int Error = 0;
    int Length = 0;
  } FAwaited;

  static void SharedTimerTick();
};

// Raises ESockError (kOtherThreadText) unless the calling thread is that of the live controls.
void CheckSocketThread();

// ---- client and server controls --------------------------------------------------------------------

class TCustomClientSocket : public TSockCtrl {
 public:
  TCustomClientSocket();
  TSocketEvent OnConnect;
  TAsyncOptions Options = csoRead | csoWrite;

  void Open(const TSocketClass& Class);
  void Close();
  bool Connected() const;

  void HandleSocketEvent(const plat::Message& Message) override;
  void SocketClose(TSocketBase* Socket) override;
  virtual void SocketConnected(TSocketBase* Socket);

 private:
  // The socket object of the previous connection: kept until the next Open, as its events may
  // still be running when a handler opens the next connection.
  std::unique_ptr<TSocketBase> FRetired;
};
class TClientSocket : public TCustomClientSocket {};

class TCustomServerSocket : public TSockCtrl {
 public:
  TCustomServerSocket();
  ~TCustomServerSocket() override;
  TSocketEvent OnAccept;
  TSocketEvent OnReject;
  int MaxConnections = 16;
  TAsyncOptions ClientOptions = csoRead | csoWrite;
  int QueueLength = 5;

  void Listen(const TSocketClass& Class);
  int ClientCount() const { return static_cast<int>(FClients.size()); }
  const TSocketList& Clients() const { return FClients; }

  void SocketClosed(std::uint64_t SocketSerial) override;
  void HandleSocketEvent(const plat::Message& Message) override;
  void SocketClose(TSocketBase* Socket) override;
  // Takes one waiting connection; false when none could be taken.
  virtual bool Accept(TSocketBase* Socket);
  // The most connections one accept notification takes.
  static constexpr int kAcceptsPerNotification = 256;

 private:
  TSocketList FClients;
  // The clients by the handle they were accepted with, so that a notification finds its socket
  // without a walk through every connection. An entry whose socket has been closed since (its
  // handle is no longer the one it was entered under) stays until the socket object goes.
  std::unordered_map<TSocket, TSocketBase*> FClientByHandle;
};
class TServerSocket : public TCustomServerSocket {};

template <class T>
TSocketClass SocketClassOf() {
  static_assert(std::is_base_of_v<TSocketBase, T>);
  return TSocketClass{[](TSockCtrl* Owner) -> std::unique_ptr<TSocketBase> { return std::make_unique<T>(Owner); },
                      std::is_base_of_v<TStreamSocket, T>};
}

}  // namespace pw
