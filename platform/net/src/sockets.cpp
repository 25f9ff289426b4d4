#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "internal.h"
#include "plat/error.h"
#include "plat/msg.h"

namespace plat::net {

namespace {

enum class Kind { Tcp, Udp, Spx, Netbios };

struct Sock {
  SocketHandle handle = kInvalidSocket;
  int fd = -1;
  Kind kind = Kind::Tcp;
  int family = kAfInet;
  int type = kSockStream;
  int protocol = 0;
  int lana = 0;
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
  // Asynchronous select.
  WindowHandle window = 0;
  std::uint32_t message = 0;
  std::int32_t events = 0;
  bool readArmed = false;
  bool writeArmed = false;
  bool acceptArmed = false;
  bool registered = false;
  std::uint32_t watched = 0;

  bool emulated() const { return kind == Kind::Spx || kind == Kind::Netbios; }
  bool datagram() const { return kind == Kind::Udp; }
};

struct State {
  std::mutex mutex;
  std::map<SocketHandle, std::shared_ptr<Sock>> sockets;
  SocketHandle next = 0x100;
  int startups = 0;
  int epfd = -1;
  int reserveFd = -1;
  bool reactorRunning = false;
  std::mutex posterMutex;
  Poster poster;
};

// Never destroyed: the reactor thread may still look at it while the process ends.
State& state() {
  static State* s = new State;
  return *s;
}

std::shared_ptr<Sock> find(State& st, SocketHandle s) {
  auto it = st.sockets.find(s);
  return it == st.sockets.end() ? nullptr : it->second;
}

int available(const Sock& s) {
  int n = 0;
  if (::ioctl(s.fd, FIONREAD, &n) != 0) return 0;
  return n;
}

void notify(const Sock& s, int event, int error) {
  if (s.window == 0 || !(s.events & event)) return;
  detail::post(s.window, s.message, s.handle, makeSelectReply(event, error));
}

void rewatch(State& st, Sock& s) {
  std::uint32_t want = 0;
  if (s.window != 0) {
    if (s.listening) {
      if (s.acceptArmed && (s.events & kFdAccept)) want |= EPOLLIN;
    } else if (s.connecting) {
      want |= EPOLLOUT;
    } else if (s.connected || s.datagram()) {
      if (!s.peerClosed) {
        if (s.readArmed && (s.events & kFdRead)) want |= EPOLLIN;
        if (!s.datagram() && (s.events & (kFdRead | kFdClose))) want |= EPOLLRDHUP;
      }
      if (s.writeArmed && (s.events & kFdWrite)) want |= EPOLLOUT;
    }
  }
  // Hang-ups are reported whatever is asked for: a socket that wants nothing leaves the set.
  if (want == 0) {
    if (s.registered) ::epoll_ctl(st.epfd, EPOLL_CTL_DEL, s.fd, nullptr);
    s.registered = false;
    s.watched = 0;
    return;
  }
  if (s.registered && want == s.watched) return;
  epoll_event ev{};
  ev.events = want;
  ev.data.u64 = s.handle;
  if (::epoll_ctl(st.epfd, s.registered ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, s.fd, &ev) == 0) {
    s.registered = true;
    s.watched = want;
  }
}

void finishConnect(State& st, Sock& s, int err) {
  s.connecting = false;
  if (err == 0) {
    s.connected = true;
    s.readArmed = true;
    notify(s, kFdConnect, 0);
    if (s.events & kFdWrite) notify(s, kFdWrite, 0);
  } else {
    notify(s, kFdConnect, errorFromErrno(err));
  }
  rewatch(st, s);
}

// Applies readiness bits (epoll's) to the socket: posts what the rules allow and rewatches.
void onReady(State& st, Sock& s, std::uint32_t ev) {
  if (s.connecting) {
    if (ev & (EPOLLOUT | EPOLLERR | EPOLLHUP)) {
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
      if (err == 0 && (ev & EPOLLHUP) && !(ev & EPOLLOUT)) err = ECONNREFUSED;
      finishConnect(st, s, err);
    }
    return;
  }
  if (s.listening) {
    if ((ev & EPOLLIN) && s.acceptArmed && (s.events & kFdAccept)) {
      s.acceptArmed = false;
      notify(s, kFdAccept, 0);
    }
  } else if (s.connected || s.datagram()) {
    if (!s.datagram() && (ev & (EPOLLRDHUP | EPOLLHUP | EPOLLERR)) && !s.peerClosed) {
      s.peerClosed = true;
      if (ev & EPOLLERR) {
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
        s.closeError = err ? errorFromErrno(err) : kWsaEconnreset;
      }
    }
    if (s.readArmed && (s.events & kFdRead) && (ev & (EPOLLIN | EPOLLRDHUP | EPOLLHUP | EPOLLERR)) &&
        available(s) > 0) {
      s.readArmed = false;
      notify(s, kFdRead, 0);
    }
    if (s.peerClosed && !s.closePosted && (s.events & kFdClose)) {
      s.closePosted = true;
      notify(s, kFdClose, s.closeError);
    }
    if ((ev & (EPOLLOUT | EPOLLHUP | EPOLLERR)) && s.writeArmed && (s.events & kFdWrite)) {
      s.writeArmed = false;
      notify(s, kFdWrite, 0);
    }
  }
  rewatch(st, s);
}

// The socket's readiness now, as epoll bits.
std::uint32_t readinessNow(const Sock& s) {
  pollfd p{s.fd, static_cast<short>(POLLIN | POLLOUT | POLLRDHUP), 0};
  if (::poll(&p, 1, 0) <= 0) return 0;
  std::uint32_t ev = 0;
  if (p.revents & POLLIN) ev |= EPOLLIN;
  if (p.revents & POLLOUT) ev |= EPOLLOUT;
  if (p.revents & POLLRDHUP) ev |= EPOLLRDHUP;
  if (p.revents & POLLHUP) ev |= EPOLLHUP;
  if (p.revents & POLLERR) ev |= EPOLLERR;
  return ev;
}

void reactor(State* st) {
  epoll_event events[64];
  for (;;) {
    int n = ::epoll_wait(st->epfd, events, 64, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::lock_guard lock(st->mutex);
    for (int i = 0; i < n; ++i) {
      auto s = find(*st, events[i].data.u64);
      if (s && s->registered) onReady(*st, *s, events[i].events);
    }
  }
}

void closeSock(State& st, Sock& s) {
  if (s.registered) ::epoll_ctl(st.epfd, EPOLL_CTL_DEL, s.fd, nullptr);
  s.registered = false;
  if (s.fd >= 0) ::close(s.fd);
  s.fd = -1;
  if (s.lockFd >= 0) {
    // The name is released by closing the lock; the lock file itself stays, so that a process
    // that opened it meanwhile never holds a lock on a file that is gone.
    ::unlink(s.socketPath.c_str());
    ::close(s.lockFd);
    s.lockFd = -1;
  }
}

// Looks the handle up for a call: nullptr with the WinSock error set when the call cannot go on.
std::shared_ptr<Sock> begin(State& st, SocketHandle s) {
  if (st.startups == 0) return detail::fail(kWsaNotInitialised), nullptr;
  auto sock = find(st, s);
  if (!sock) detail::fail(kWsaEnotsock);
  return sock;
}

bool toInet(const SockAddr* address, int length, sockaddr_in& out) {
  if (!address || length < static_cast<int>(sizeof(SockAddrIn))) return detail::fail(kWsaEfault), false;
  SockAddrIn in;
  std::memcpy(&in, address, sizeof in);
  if (in.family != kAfInet) return detail::fail(kWsaEafnosupport), false;
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = in.port;
  out.sin_addr.s_addr = in.address;
  return true;
}

void fromInet(const sockaddr_in& in, SockAddr* address, int* length) {
  if (!address || !length || *length < static_cast<int>(sizeof(SockAddrIn))) return;
  SockAddrIn out{};
  out.family = kAfInet;
  out.port = in.sin_port;
  out.address = in.sin_addr.s_addr;
  std::memset(address, 0, static_cast<std::size_t>(std::min<int>(*length, sizeof(SockAddr))));
  std::memcpy(address, &out, sizeof out);
  *length = sizeof out;
}

bool emulatedName(const Sock& s, const SockAddr* address, int length, bool forBind, detail::LocalName& name) {
  if (!address) return detail::fail(kWsaEfault), false;
  if (s.kind == Kind::Spx) {
    if (length < static_cast<int>(sizeof(SockAddrIpx))) return detail::fail(kWsaEfault), false;
    SockAddrIpx ipx;
    std::memcpy(&ipx, address, sizeof ipx);
    if (ipx.family != kAfIpx) return detail::fail(kWsaEafnosupport), false;
    return detail::spxName(ipx, forBind, name);
  }
  if (length < static_cast<int>(sizeof(SockAddrNb))) return detail::fail(kWsaEfault), false;
  SockAddrNb nb;
  std::memcpy(&nb, address, sizeof nb);
  if (nb.family != kAfNetbios) return detail::fail(kWsaEafnosupport), false;
  return detail::netbiosName(s.lana, nb, name);
}

bool unixAddress(const std::string& path, sockaddr_un& out) {
  out = sockaddr_un{};
  out.sun_family = AF_UNIX;
  if (path.size() >= sizeof out.sun_path) return detail::fail(kWsaEnametoolong), false;
  std::memcpy(out.sun_path, path.c_str(), path.size() + 1);
  return true;
}

void startOnce(State& st) {
  if (st.epfd >= 0) return;
  detail::registerTexts();
  // Many connections at once must not run out of descriptors early.
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
  st.reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  st.epfd = ::epoll_create1(EPOLL_CLOEXEC);
  std::thread(reactor, &st).detach();
  st.reactorRunning = true;
}

}  // namespace

namespace detail {

bool started() {
  State& st = state();
  std::lock_guard lock(st.mutex);
  return st.startups > 0;
}

bool post(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  State& st = state();
  Poster poster;
  {
    std::lock_guard lock(st.posterMutex);
    poster = st.poster;
  }
  return poster ? poster(window, message, wParam, lParam) : plat::post(window, message, wParam, lParam);
}

}  // namespace detail

Poster setPoster(Poster poster) {
  State& st = state();
  std::lock_guard lock(st.posterMutex);
  Poster old = std::move(st.poster);
  st.poster = std::move(poster);
  return old;
}

int wsStartup(std::uint16_t version, WsaData* data) {
  int major = version & 0xFF, minor = version >> 8;
  if (major < 1 || (major == 1 && minor < 1)) return kWsaVerNotSupported;
  if (!data) return kWsaEfault;
  State& st = state();
  std::lock_guard lock(st.mutex);
  startOnce(st);
  if (st.epfd < 0) return kWsaSysNotReady;
  *data = WsaData{};
  data->version = 0x0101;
  data->highVersion = 0x0101;
  std::strcpy(data->description, "Sockets over BSD sockets");
  std::strcpy(data->systemStatus, "Running");
  data->maxSockets = 32767;
  data->maxUdpDatagram = 65467;
  ++st.startups;
  return 0;
}

int wsCleanup() {
  State& st = state();
  std::lock_guard lock(st.mutex);
  if (st.startups == 0) return detail::fail(kWsaNotInitialised);
  if (--st.startups == 0) {
    // The last clean-up closes what the process left open, as WinSock does.
    for (auto& [h, s] : st.sockets) closeSock(st, *s);
    st.sockets.clear();
  }
  return 0;
}

int wsGetLastError() { return static_cast<int>(plat::lastError()); }
bool wsIsBlocking() { return false; }
int wsCancelBlockingCall() { return detail::fail(kWsaEinval); }

int openSocketCount() {
  State& st = state();
  std::lock_guard lock(st.mutex);
  return static_cast<int>(st.sockets.size());
}

SocketHandle wsSocket(int family, int type, int protocol) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  if (st.startups == 0) return detail::fail(kWsaNotInitialised), kInvalidSocket;
  auto s = std::make_shared<Sock>();
  s->family = family;
  s->type = type;
  s->protocol = protocol;
  if (family == kAfInet) {
    if (type == kSockStream && (protocol == 0 || protocol == kIpProtoTcp)) {
      s->kind = Kind::Tcp;
    } else if (type == kSockDgram && (protocol == 0 || protocol == kIpProtoUdp)) {
      s->kind = Kind::Udp;
    } else if (type != kSockStream && type != kSockDgram) {
      return detail::fail(kWsaEsocktnosupport), kInvalidSocket;
    } else {
      return detail::fail(kWsaEprotonosupport), kInvalidSocket;
    }
  } else if (family == kAfIpx || family == kAfNetbios) {
    auto setting = transports();
    if (!setting) return detail::fail(kWsaEnetdown), kInvalidSocket;
    if (type != kSockSeqPacket && type != kSockStream) return detail::fail(kWsaEsocktnosupport), kInvalidSocket;
    if (family == kAfIpx) {
      if (!setting->spx) return detail::fail(kWsaEafnosupport), kInvalidSocket;
      if (protocol != 0 && protocol != kNsProtoSpx && protocol != kNsProtoSpxII)
        return detail::fail(kWsaEprotonosupport), kInvalidSocket;
      s->kind = Kind::Spx;
    } else {
      if (setting->netbiosLanas.empty()) return detail::fail(kWsaEafnosupport), kInvalidSocket;
      int lana;
      if (protocol == 0) lana = setting->netbiosLanas.front();
      else if (protocol == INT32_MIN) lana = 0;
      else if (protocol < 0) lana = -protocol;
      else return detail::fail(kWsaEprotonosupport), kInvalidSocket;
      bool found = false;
      for (int l : setting->netbiosLanas) found = found || l == lana;
      if (!found) return detail::fail(kWsaEprotonosupport), kInvalidSocket;
      s->kind = Kind::Netbios;
      s->lana = lana;
    }
  } else {
    return detail::fail(kWsaEafnosupport), kInvalidSocket;
  }
  int fd;
  if (s->emulated()) fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  else fd = ::socket(AF_INET, (s->kind == Kind::Tcp ? SOCK_STREAM : SOCK_DGRAM) | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return detail::failErrno(errno), kInvalidSocket;
  s->fd = fd;
  s->handle = st.next;
  st.next += 4;
  st.sockets[s->handle] = s;
  plat::setLastError(0);
  return s->handle;
}

int wsCloseSocket(SocketHandle h) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto s = begin(st, h);
  if (!s) return kSocketError;
  closeSock(st, *s);
  st.sockets.erase(h);
  return 0;
}

int wsBind(SocketHandle h, const SockAddr* address, int length) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto s = begin(st, h);
  if (!s) return kSocketError;
  if (s->bound || s->connected || s->connecting) return detail::fail(kWsaEinval);
  if (!s->emulated()) {
    sockaddr_in in;
    if (!toInet(address, length, in)) return kSocketError;
    if (s->kind == Kind::Tcp) {
      // A restarted listener may take its port back while old connections linger in TIME_WAIT; a
      // second listener on a port in use is still refused.
      int one = 1;
      ::setsockopt(s->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    }
    if (::bind(s->fd, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) return detail::failErrno(errno);
    s->bound = true;
    return 0;
  }
  detail::LocalName name;
  if (!emulatedName(*s, address, length, true, name) || !detail::makeParents(name.socketPath)) return kSocketError;
  sockaddr_un un;
  if (!unixAddress(name.socketPath, un)) return kSocketError;
  int lockFd = ::open(name.lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (lockFd < 0) return detail::failErrno(errno);
  if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
    int err = errno;
    ::close(lockFd);
    return detail::fail(err == EWOULDBLOCK ? kWsaEaddrinuse : errorFromErrno(err));
  }
  // Holding the name: a socket file left by a listener that died is stale.
  ::unlink(name.socketPath.c_str());
  if (::bind(s->fd, reinterpret_cast<sockaddr*>(&un), sizeof un) != 0) {
    int err = errno;
    ::close(lockFd);
    return detail::failErrno(err);
  }
  s->lockFd = lockFd;
  s->socketPath = name.socketPath;
  s->bound = true;
  return 0;
}

int wsListen(SocketHandle h, int backlog) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto s = begin(st, h);
  if (!s) return kSocketError;
  if (s->datagram()) return detail::fail(kWsaEopnotsupp);
  if (!s->bound || s->connected || s->connecting) return detail::fail(kWsaEinval);
  // Local stream sockets refuse connections beyond their backlog at once, where TCP would retry.
  int n = s->emulated() ? SOMAXCONN : (backlog < 1 ? 1 : backlog);
  if (::listen(s->fd, n) != 0) return detail::failErrno(errno);
  s->listening = true;
  s->acceptArmed = true;
  rewatch(st, *s);
  return 0;
}

SocketHandle wsAccept(SocketHandle h, SockAddr* address, int* length) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto s = begin(st, h);
  if (!s) return kInvalidSocket;
  if (!s->listening) return detail::fail(kWsaEinval), kInvalidSocket;
  s->acceptArmed = true;
  sockaddr_storage peer{};
  socklen_t peerLen = sizeof peer;
  int fd = ::accept4(s->fd, reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
  if (fd < 0 && (errno == EMFILE || errno == ENFILE) && st.reserveFd >= 0) {
    // Out of descriptors: take the connection off the queue with the reserve descriptor and drop
    // it, so that the pending connection does not keep the listener ready for ever.
    ::close(st.reserveFd);
    int dropped = ::accept4(s->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (dropped >= 0) ::close(dropped);
    st.reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    rewatch(st, *s);
    return detail::fail(kWsaEmfile), kInvalidSocket;
  }
  if (fd < 0) {
    int err = errno;
    rewatch(st, *s);
    return detail::failErrno(err), kInvalidSocket;
  }
  auto c = std::make_shared<Sock>();
  c->fd = fd;
  c->kind = s->kind;
  c->family = s->family;
  c->type = s->type;
  c->protocol = s->protocol;
  c->lana = s->lana;
  c->connected = true;
  c->handle = st.next;
  st.next += 4;
  st.sockets[c->handle] = c;
  if (address && length) {
    if (s->kind == Kind::Tcp) {
      fromInet(*reinterpret_cast<sockaddr_in*>(&peer), address, length);
    } else {
      // The emulated transports know no peer address beyond the family: it is this machine.
      int size = s->kind == Kind::Spx ? sizeof(SockAddrIpx) : sizeof(SockAddrNb);
      if (*length >= size) {
        std::memset(address, 0, static_cast<std::size_t>(size));
        address->family = static_cast<std::uint16_t>(s->family);
        if (s->kind == Kind::Netbios) std::memset(reinterpret_cast<SockAddrNb*>(address)->name, ' ', 16);
        *length = size;
      }
    }
  }
  rewatch(st, *s);
  plat::setLastError(0);
  return c->handle;
}

int wsConnect(SocketHandle h, const SockAddr* address, int length) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto s = begin(st, h);
  if (!s) return kSocketError;
  if (s->listening) return detail::fail(kWsaEinval);
  if (s->connected && !s->datagram()) return detail::fail(kWsaEisconn);
  if (s->connecting) return detail::fail(kWsaEalready);
  int rc;
  if (!s->emulated()) {
    sockaddr_in in;
    if (!toInet(address, length, in)) return kSocketError;
    // The "any" address names no host to connect to (Linux would take it for this one).
    if (!s->datagram() && (in.sin_addr.s_addr == INADDR_ANY || in.sin_port == 0)) return detail::fail(kWsaEaddrnotavail);
    rc = ::connect(s->fd, reinterpret_cast<sockaddr*>(&in), sizeof in);
  } else {
    detail::LocalName name;
    if (!emulatedName(*s, address, length, false, name)) return kSocketError;
    sockaddr_un un;
    if (!unixAddress(name.socketPath, un)) return kSocketError;
    rc = ::connect(s->fd, reinterpret_cast<sockaddr*>(&un), sizeof un);
    // No listener under that name, or one that takes no more: refused, as a peer would answer.
    if (rc != 0 && (errno == ENOENT || errno == EAGAIN)) errno = ECONNREFUSED;
  }
  if (s->datagram()) {
    if (rc != 0) return detail::failErrno(errno);
    s->connected = true;
    s->readArmed = true;
    rewatch(st, *s);
    return 0;
  }
  if (rc == 0 || errno == EINPROGRESS) {
    s->connecting = true;
    rewatch(st, *s);
    return detail::fail(kWsaEwouldblock);
  }
  int err = errno;
  if (s->window != 0 && (err == ECONNREFUSED || err == ENETUNREACH || err == EHOSTUNREACH || err == ETIMEDOUT)) {
    // An asynchronous socket learns the outcome of its connect from the notification.
    notify(*s, kFdConnect, errorFromErrno(err));
    return detail::fail(kWsaEwouldblock);
  }
  return detail::failErrno(err);
}

int wsRecv(SocketHandle h, char* buffer, int length, int flags) {
  return wsRecvFrom(h, buffer, length, flags, nullptr, nullptr);
}

int wsRecvFrom(SocketHandle h, char* buffer, int length, int flags, SockAddr* from, int* fromLength) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto s = begin(st, h);
  if (!s) return kSocketError;
  if (!s->connected && !(s->datagram() && s->bound)) return detail::fail(kWsaEnotconn);
  if (length < 0 || (!buffer && length > 0)) return detail::fail(kWsaEfault);
  if (flags & ~2) return detail::fail(kWsaEopnotsupp);
  int lflags = (flags & 2) ? MSG_PEEK : 0;
  sockaddr_in peer{};
  socklen_t peerLen = sizeof peer;
  ssize_t n = ::recvfrom(s->fd, buffer, static_cast<std::size_t>(length), lflags,
                         s->datagram() ? reinterpret_cast<sockaddr*>(&peer) : nullptr, s->datagram() ? &peerLen : nullptr);
  int err = errno;
  // A receive asks for the next read notification; when more is waiting it comes at once.
  s->readArmed = true;
  onReady(st, *s, readinessNow(*s) & ~static_cast<std::uint32_t>(EPOLLOUT));
  if (n < 0) return detail::failErrno(err);
  if (s->datagram() && from && fromLength) fromInet(peer, from, fromLength);
  plat::setLastError(0);
  return static_cast<int>(n);
}

int wsSend(SocketHandle h, const char* buffer, int length, int flags) {
  return wsSendTo(h, buffer, length, flags, nullptr, 0);
}

int wsSendTo(SocketHandle h, const char* buffer, int length, int flags, const SockAddr* to, int toLength) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto s = begin(st, h);
  if (!s) return kSocketError;
  if (length < 0 || (!buffer && length > 0)) return detail::fail(kWsaEfault);
  if (flags != 0) return detail::fail(kWsaEopnotsupp);
  ssize_t n;
  if (s->datagram() && to) {
    sockaddr_in in;
    if (!toInet(to, toLength, in)) return kSocketError;
    n = ::sendto(s->fd, buffer, static_cast<std::size_t>(length), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&in), sizeof in);
  } else {
    if (!s->connected) return detail::fail(kWsaEnotconn);
    n = ::send(s->fd, buffer, static_cast<std::size_t>(length), MSG_NOSIGNAL);
  }
  int err = errno;
  if (n < length) {
    // Could not take everything: the next write notification says when there is room.
    s->writeArmed = true;
    rewatch(st, *s);
  }
  if (n < 0) return detail::failErrno(err);
  plat::setLastError(0);
  return static_cast<int>(n);
}

int wsIoctlSocket(SocketHandle h, std::int32_t command, std::uint32_t* argument) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto s = begin(st, h);
  if (!s) return kSocketError;
  if (!argument) return detail::fail(kWsaEfault);
  if (command == kFionRead) {
    int n = 0;
    if (!s->listening && ::ioctl(s->fd, FIONREAD, &n) != 0) return detail::failErrno(errno);
    *argument = static_cast<std::uint32_t>(n < 0 ? 0 : n);
    return 0;
  }
  // Every socket here is non-blocking; it cannot be made blocking.
  if (command == kFionBio) return *argument != 0 ? 0 : detail::fail(kWsaEinval);
  return detail::fail(kWsaEinval);
}

int wsSetSockOpt(SocketHandle h, int level, int option, const char* value, int valueLength) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto s = begin(st, h);
  if (!s) return kSocketError;
  if (!value || valueLength < 1) return detail::fail(kWsaEfault);
  if (level != kSolSocket || option != kSoReuseAddr) return detail::fail(kWsaEnoprotoopt);
  if (s->emulated()) return 0;  // a name is held by its lock, whatever the option says
  int on = 0;
  std::memcpy(&on, value, static_cast<std::size_t>(std::min<int>(valueLength, sizeof on)));
  on = on != 0;
  if (::setsockopt(s->fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0) return detail::failErrno(errno);
  return 0;
}

int wsAsyncSelect(SocketHandle h, WindowHandle window, std::uint32_t message, std::int32_t events) {
  State& st = state();
  std::lock_guard lock(st.mutex);
  auto s = begin(st, h);
  if (!s) return kSocketError;
  if (events != 0 && window == 0) return detail::fail(kWsaEinval);
  s->window = events != 0 ? window : 0;
  s->message = message;
  s->events = events;
  s->readArmed = true;
  s->acceptArmed = true;
  s->writeArmed = s->connected || s->datagram();
  rewatch(st, *s);
  // What is already so is reported now (data waiting, room to write, a peer that has gone).
  if (s->window != 0 && !s->connecting) onReady(st, *s, readinessNow(*s));
  plat::setLastError(0);
  return 0;
}

int wsGetHostName(char* name, int length) {
  if (!detail::started()) return detail::fail(kWsaNotInitialised);
  if (!name || length <= 0) return detail::fail(kWsaEfault);
  char buf[256] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return detail::failErrno(errno);
  if (static_cast<int>(std::strlen(buf)) >= length) return detail::fail(kWsaEfault);
  std::strcpy(name, buf);
  return 0;
}

std::uint16_t wsHtons(std::uint16_t value) { return htons(value); }
std::uint16_t wsNtohs(std::uint16_t value) { return ntohs(value); }

std::uint32_t wsInetAddr(const char* text) {
  if (!text) return INADDR_NONE;
  in_addr a{};
  if (::inet_aton(text, &a) == 0) return INADDR_NONE;
  return a.s_addr;
}

char* wsInetNtoa(std::uint32_t address) {
  thread_local char buf[INET_ADDRSTRLEN];
  in_addr a{};
  a.s_addr = address;
  ::inet_ntop(AF_INET, &a, buf, sizeof buf);
  return buf;
}

}  // namespace plat::net
