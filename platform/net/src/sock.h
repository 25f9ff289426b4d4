// One socket of the layer as its units share it (sockets.cpp, gather.cpp): what the program's
// calls, the edges of its descriptor and the gathered calls of a pass keep of it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "plat/msg.h"
#include "plat/net.h"

namespace plat::net::detail {

enum class Kind { Tcp, Udp, Spx, Netbios };

struct Sock : std::enable_shared_from_this<Sock> {
  // Set when the socket is made, read without the lock.
  SocketHandle handle = kInvalidSocket;
  Kind kind = Kind::Tcp;
  int family = kAfInet;
  int type = kSockStream;
  int protocol = 0;
  int lana = 0;

  std::mutex mutex;  // guards everything below
  int fd = -1;
  bool closed = false;  // closed by the program: nothing more happens to it
  bool bound = false;
  bool listening = false;
  bool connecting = false;
  bool connected = false;
  bool peerClosed = false;
  bool closePosted = false;
  int closeError = 0;
  // An emulated name held by this socket: the lock that holds it and the socket file.
  int lockFd = -1;
  std::string socketPath;
  // Asynchronous select: where notifications go, which ones are asked for, which may be posted now.
  WindowHandle window = 0;
  std::uint32_t message = 0;
  std::int32_t events = 0;
  bool readArmed = false;
  bool writeArmed = false;
  bool acceptArmed = false;
  bool registered = false;  // in an epoll set: a loop's (watch != 0) or the readiness thread's
  std::weak_ptr<plat::MessageLoop> loop;
  plat::MessageLoop* loopSeen = nullptr;  // the same loop, to compare with without locking it
  plat::FdWatch watch = 0;
  // Sends gathered for the end of the pass (or refused by the kernel meanwhile); whether they
  // wait for room; the error of a gathered send that the program has not heard of yet.
  std::string gathered;
  bool gatherQueued = false;  // among the sockets the pass's end sends for
  bool gatherBlocked = false;
  int gatherError = 0;
  // What a receive for many sockets at once took for the program's next receive: bytes (from
  // fetchFrom to fetchTo of fetchBuf), whether they filled the buffer (more may wait in the
  // kernel), the end of the stream or an error found instead.
  std::unique_ptr<char[]> fetchBuf;
  int fetchFrom = 0;
  int fetchTo = 0;
  bool fetchQueued = false;
  bool fetchFilled = false;
  bool fetchEnd = false;
  int fetchError = 0;
  // Data came after the receive that fetched (its edge found the notification taken): once the
  // program has had what was fetched, it hears of it.
  bool fetchOutdone = false;
  bool fetched() const { return fetchTo > fetchFrom || fetchEnd || fetchError != 0; }

  bool emulated() const { return kind == Kind::Spx || kind == Kind::Netbios; }
  bool datagram() const { return kind == Kind::Udp; }
};

using SockPtr = std::shared_ptr<Sock>;

// The bytes the kernel holds for the socket's next receive; 0 when it cannot tell. The caller holds
// the socket's lock.
int available(const Sock& s);
// Posts the notification Event (with Error) to the socket's window when it is selected for it. The
// caller holds the socket's lock.
void notify(const Sock& s, int event, int error);

}  // namespace plat::net::detail
