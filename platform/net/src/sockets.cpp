// The sockets: WinSock calls over non-blocking BSD sockets, and asynchronous select.
//
// Notifications come from the message loop of the window they go to: every selected socket is in
// that loop's epoll set once, for reading, writing and hang-up, edge-triggered, from the moment it
// listens, connects or is accepted until it is closed, so that an edge is seen by the very thread
// that handles the notification, without a hand-over between threads (a wake-up of a readiness
// thread, then of the window's thread, per edge). Sockets whose notifications go to no loop's
// window (a poster that tests put in) are watched by one readiness thread of the library instead,
// in the same way: the re-enabling rules are kept in the socket's own flags, never by changing
// what epoll watches, so neither a notification nor a receive or send costs an epoll_ctl. An edge
// says that something changed; the flags say whether the program may hear of it now. What the
// program may not hear of yet is found again when a call re-enables it: a receive that filled the
// caller's buffer, an accept and a new selection look at what is waiting at once.
//
// Receives and sends may be gathered, for a thread whose loop handles many sockets per wake-up:
// gather.cpp.
//
// Each socket has a lock of its own, held across its system calls and while an edge is applied
// (by a loop or the readiness thread), so that an edge and the call that re-enables its notification never miss each
// other; the handle table has a lock that is held only to find or enter a socket. A lock of a socket
// is never taken while the table's is held.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "gather.h"
#include "internal.h"
#include "plat/error.h"
#include "plat/msg.h"

namespace plat::net {

using detail::available;
using detail::fetchLater;
using detail::gatherSend;
using detail::gathers;
using detail::Kind;
using detail::notify;
using detail::receiveFetched;
using detail::sendGathered;
using detail::Sock;
using detail::SockPtr;

namespace {

struct State {
  std::mutex mutex;  // guards the table, the next handle and the reserve descriptor
  std::unordered_map<SocketHandle, SockPtr> sockets;
  SocketHandle next = 0x100;
  int reserveFd = -1;
  std::atomic<int> startups{0};
  std::atomic<int> epfd{-1};
  std::mutex posterMutex;
  Poster poster;
  std::atomic<bool> customPoster{false};
};

// Never destroyed: the readiness thread may still look at it while the process ends.
State& state() {
  static State* s = new State;
  return *s;
}

SockPtr find(State& st, SocketHandle h) {
  std::lock_guard lock(st.mutex);
  auto it = st.sockets.find(h);
  return it == st.sockets.end() ? nullptr : it->second;
}

// The socket of a call, locked: empty with the WinSock error set when the call cannot go on.
class Locked {
 public:
  explicit Locked(SocketHandle h) {
    State& st = state();
    if (st.startups.load(std::memory_order_relaxed) == 0) {
      detail::fail(kWsaNotInitialised);
      return;
    }
    sock_ = find(st, h);
    if (sock_) {
      lock_ = std::unique_lock(sock_->mutex);
      if (sock_->closed) {
        lock_.unlock();
        sock_.reset();
      }
    }
    if (!sock_) detail::fail(kWsaEnotsock);
  }
  explicit operator bool() const { return static_cast<bool>(sock_); }
  Sock* operator->() const { return sock_.get(); }
  Sock& operator*() const { return *sock_; }

 private:
  SockPtr sock_;
  std::unique_lock<std::mutex> lock_;
};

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

void onReady(Sock& s, std::uint32_t ev);

// The loop whose thread gets the socket's notifications; null when they go to a poster of a test.
std::shared_ptr<plat::MessageLoop> targetLoop(const Sock& s) {
  if (s.window == 0 || state().customPoster.load(std::memory_order_acquire)) return nullptr;
  return plat::windowLoop(s.window);
}

// Puts a selected socket into an epoll set once it is in a state whose changes count. Adding it
// reports what is already so as a first edge.
void registerSock(Sock& s) {
  if (s.registered || s.window == 0 || s.fd < 0) return;
  if (!(s.listening || s.connecting || s.connected || s.datagram())) return;
  const std::uint32_t bits = EPOLLIN | EPOLLOUT | EPOLLRDHUP;
  if (auto loop = targetLoop(s)) {
    std::weak_ptr<Sock> weak = s.weak_from_this();
    plat::FdWatch w = loop->watchFdEdges(s.fd, bits, [weak](int, std::uint32_t ev) {
      SockPtr p = weak.lock();
      if (!p) return;
      std::lock_guard lock(p->mutex);
      if (p->closed || !p->registered) return;
      const bool armed = p->readArmed;
      onReady(*p, ev);
      // Told to read: the receive is made with those of the other sockets of the pass.
      if (armed && !p->readArmed) fetchLater(*p);
    });
    if (w != 0) {
      s.loop = loop;
      s.loopSeen = loop.get();
      s.watch = w;
      s.registered = true;
      return;
    }
  }
  epoll_event ev{};
  ev.events = bits | EPOLLET;
  ev.data.u64 = s.handle;
  if (::epoll_ctl(state().epfd.load(), EPOLL_CTL_ADD, s.fd, &ev) == 0) s.registered = true;
}

void unregisterSock(Sock& s) {
  if (!s.registered) return;
  if (s.watch != 0) {
    if (auto loop = s.loop.lock()) loop->unwatchFd(s.watch);
    s.watch = 0;
    s.loop.reset();
    s.loopSeen = nullptr;
  } else {
    ::epoll_ctl(state().epfd.load(), EPOLL_CTL_DEL, s.fd, nullptr);
  }
  s.registered = false;
}

void finishConnect(Sock& s, int err) {
  s.connecting = false;
  if (err == 0) {
    s.connected = true;
    s.readArmed = true;
    notify(s, kFdConnect, 0);
    if (s.events & kFdWrite) notify(s, kFdWrite, 0);
  } else {
    notify(s, kFdConnect, errorFromErrno(err));
  }
}

// Applies readiness (epoll bits: an edge, or what is so now) to the socket and posts what the rules
// allow. The caller holds the socket's lock.
void onReady(Sock& s, std::uint32_t ev) {
  if (s.connecting) {
    if (!(ev & (EPOLLOUT | EPOLLERR | EPOLLHUP))) return;
    int err = 0;
    socklen_t len = sizeof err;
    ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
    if (err == 0 && (ev & EPOLLHUP) && !(ev & EPOLLOUT)) err = ECONNREFUSED;
    finishConnect(s, err);
    if (!s.connected) return;
    // What came with the connection (data, the peer's close) is handled below.
  }
  if (s.listening) {
    if ((ev & EPOLLIN) && s.acceptArmed && (s.events & kFdAccept)) {
      s.acceptArmed = false;
      notify(s, kFdAccept, 0);
    }
    return;
  }
  if (!(s.connected || s.datagram())) return;
  const std::uint32_t hangup = EPOLLRDHUP | EPOLLHUP | EPOLLERR;
  if (!s.datagram() && (ev & hangup) && !s.peerClosed) {
    s.peerClosed = true;
    if (ev & EPOLLERR) {
      int err = 0;
      socklen_t len = sizeof err;
      ::getsockopt(s.fd, SOL_SOCKET, SO_ERROR, &err, &len);
      s.closeError = err ? errorFromErrno(err) : kWsaEconnreset;
    }
  }
  if ((ev & EPOLLIN) && s.fetched()) s.fetchOutdone = true;
  if (s.readArmed && (s.events & kFdRead) && (ev & (EPOLLIN | hangup))) {
    // Readable without a hang-up means data; once the peer has gone it may only mean the end.
    bool data = (s.datagram() || !(s.peerClosed || (ev & hangup))) ? (ev & EPOLLIN) != 0
                                                                    : available(s) > 0 || s.fetchTo > s.fetchFrom;
    if (data) {
      s.readArmed = false;
      notify(s, kFdRead, 0);
    }
  }
  if (s.peerClosed && !s.closePosted && (s.events & kFdClose)) {
    s.closePosted = true;
    notify(s, kFdClose, s.closeError);
  }
  // Gathered bytes the kernel refused go first: the program may write again once they are out.
  if ((ev & (EPOLLOUT | EPOLLHUP | EPOLLERR)) && !s.gathered.empty() && !sendGathered(s)) return;
  if ((ev & (EPOLLOUT | EPOLLHUP | EPOLLERR)) && s.writeArmed && (s.events & kFdWrite)) {
    s.writeArmed = false;
    notify(s, kFdWrite, 0);
  }
}

void reactor(State* st) {
  constexpr int kBatch = 256;
  std::vector<epoll_event> events(kBatch);
  std::vector<SockPtr> socks(kBatch);
  const int epfd = st->epfd.load();
  for (;;) {
    int n = ::epoll_wait(epfd, events.data(), kBatch, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;
    }
    {
      std::lock_guard lock(st->mutex);
      for (int i = 0; i < n; ++i) {
        auto it = st->sockets.find(events[i].data.u64);
        socks[i] = it == st->sockets.end() ? nullptr : it->second;
      }
    }
    for (int i = 0; i < n; ++i) {
      if (!socks[i]) continue;
      Sock& s = *socks[i];
      {
        std::lock_guard lock(s.mutex);
        if (!s.closed && s.registered) onReady(s, events[i].events);
      }
      socks[i].reset();
    }
  }
}

// Closes the descriptors of a socket taken out of the table; the caller holds its lock.
void closeSock(Sock& s) {
  s.closed = true;
  unregisterSock(s);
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

// A new socket in the table; its handle is never used again.
SocketHandle enter(State& st, const SockPtr& s) {
  std::lock_guard lock(st.mutex);
  s->handle = st.next;
  st.next += 4;
  st.sockets[s->handle] = s;
  return s->handle;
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
  if (st.epfd.load() >= 0) return;
  detail::registerTexts();
  // Many connections at once must not run out of descriptors early.
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
    lim.rlim_cur = lim.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &lim);
  }
  st.reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  int epfd = ::epoll_create1(EPOLL_CLOEXEC);
  if (epfd < 0) return;
  st.epfd.store(epfd);
  std::thread(reactor, &st).detach();
}

}  // namespace

namespace detail {

int available(const Sock& s) {
  int n = 0;
  if (::ioctl(s.fd, FIONREAD, &n) != 0) return 0;
  return n;
}

void notify(const Sock& s, int event, int error) {
  if (s.window == 0 || !(s.events & event)) return;
  detail::post(s.window, s.message, s.handle, makeSelectReply(event, error));
}

bool started() { return state().startups.load() > 0; }

bool post(WindowHandle window, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam) {
  State& st = state();
  if (st.customPoster.load(std::memory_order_acquire)) {
    Poster poster;
    {
      std::lock_guard lock(st.posterMutex);
      poster = st.poster;
    }
    if (poster) return poster(window, message, wParam, lParam);
  }
  return plat::post(window, message, wParam, lParam);
}

}  // namespace detail

Poster setPoster(Poster poster) {
  State& st = state();
  std::lock_guard lock(st.posterMutex);
  Poster old = std::move(st.poster);
  st.poster = std::move(poster);
  st.customPoster.store(static_cast<bool>(st.poster), std::memory_order_release);
  return old;
}

int wsStartup(std::uint16_t version, WsaData* data) {
  int major = version & 0xFF, minor = version >> 8;
  if (major < 1 || (major == 1 && minor < 1)) return kWsaVerNotSupported;
  if (!data) return kWsaEfault;
  State& st = state();
  std::lock_guard lock(st.mutex);
  startOnce(st);
  if (st.epfd.load() < 0) return kWsaSysNotReady;
  *data = WsaData{};
  data->version = 0x0101;
  data->highVersion = 0x0101;
  std::strcpy(data->description, "Sockets over BSD sockets");
  std::strcpy(data->systemStatus, "Running");
  data->maxSockets = 32767;
  data->maxUdpDatagram = 65467;
  st.startups.fetch_add(1);
  return 0;
}

int wsCleanup() {
  State& st = state();
  std::unordered_map<SocketHandle, SockPtr> left;
  {
    std::lock_guard lock(st.mutex);
    if (st.startups.load() == 0) return detail::fail(kWsaNotInitialised);
    // The last clean-up closes what the process left open, as WinSock does.
    if (st.startups.fetch_sub(1) == 1) left.swap(st.sockets);
  }
  for (auto& [h, s] : left) {
    std::lock_guard lock(s->mutex);
    if (!s->closed) closeSock(*s);
  }
  return 0;
}

int wsGetLastError() { return static_cast<int>(plat::lastError()); }
bool wsIsBlocking() { return false; }
int wsCancelBlockingCall() { return detail::fail(kWsaEinval); }

SocketHandle wsSocket(int family, int type, int protocol) {
  State& st = state();
  if (st.startups.load() == 0) return detail::fail(kWsaNotInitialised), kInvalidSocket;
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
  SocketHandle h = enter(st, s);
  plat::setLastError(0);
  return h;
}

int wsCloseSocket(SocketHandle h) {
  State& st = state();
  if (st.startups.load() == 0) return detail::fail(kWsaNotInitialised);
  SockPtr s;
  {
    std::lock_guard lock(st.mutex);
    auto it = st.sockets.find(h);
    if (it != st.sockets.end()) {
      s = std::move(it->second);
      st.sockets.erase(it);
    }
  }
  if (!s) return detail::fail(kWsaEnotsock);
  // Once the lock is taken no edge is being applied to this socket, and the closed flag keeps
  // later ones out: nothing more is posted for the handle.
  std::lock_guard lock(s->mutex);
  detail::sendGatheredBeforeClose(*s);
  closeSock(*s);
  return 0;
}

int wsBind(SocketHandle h, const SockAddr* address, int length) {
  Locked s(h);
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
  Locked s(h);
  if (!s) return kSocketError;
  if (s->datagram()) return detail::fail(kWsaEopnotsupp);
  if (!s->bound || s->connected || s->connecting) return detail::fail(kWsaEinval);
  // Local stream sockets refuse connections beyond their backlog at once, where TCP would retry.
  int n = s->emulated() ? SOMAXCONN : (backlog < 1 ? 1 : backlog);
  if (::listen(s->fd, n) != 0) return detail::failErrno(errno);
  s->listening = true;
  s->acceptArmed = true;
  registerSock(*s);
  return 0;
}

SocketHandle wsAccept(SocketHandle h, SockAddr* address, int* length) {
  State& st = state();
  Locked s(h);
  if (!s) return kInvalidSocket;
  if (!s->listening) return detail::fail(kWsaEinval), kInvalidSocket;
  s->acceptArmed = true;
  sockaddr_storage peer{};
  socklen_t peerLen = sizeof peer;
  int fd = ::accept4(s->fd, reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_NONBLOCK | SOCK_CLOEXEC);
  int err = errno;
  // An accept asks for the next accept notification; another connection waiting brings it at once.
  auto rearm = [&] {
    if (readinessNow(*s) & EPOLLIN) onReady(*s, EPOLLIN);
  };
  if (fd < 0 && (err == EMFILE || err == ENFILE)) {
    // Out of descriptors: take the connection off the queue with the reserve descriptor and drop
    // it, so that the pending connection does not keep the listener ready for ever.
    std::lock_guard lock(st.mutex);
    if (st.reserveFd >= 0) {
      ::close(st.reserveFd);
      int dropped = ::accept4(s->fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (dropped >= 0) ::close(dropped);
      st.reserveFd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    }
  }
  if (fd < 0) {
    if (err != EAGAIN) rearm();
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
  SocketHandle ch = enter(st, c);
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
  rearm();
  plat::setLastError(0);
  return ch;
}

int wsConnect(SocketHandle h, const SockAddr* address, int length) {
  Locked s(h);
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
  int err = errno;
  if (s->datagram()) {
    if (rc != 0) return detail::failErrno(err);
    s->connected = true;
    s->readArmed = true;
    registerSock(*s);
    return 0;
  }
  if (rc == 0 || err == EINPROGRESS) {
    // The outcome is the socket's first edge once it is in the epoll set.
    s->connecting = true;
    registerSock(*s);
    return detail::fail(kWsaEwouldblock);
  }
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
  Locked s(h);
  if (!s) return kSocketError;
  if (!s->connected && !(s->datagram() && s->bound)) return detail::fail(kWsaEnotconn);
  if (length < 0 || (!buffer && length > 0)) return detail::fail(kWsaEfault);
  if (flags & ~2) return detail::fail(kWsaEopnotsupp);
  const bool peek = (flags & 2) != 0;
  if (s->fetched()) return receiveFetched(*s, buffer, length, peek);
  sockaddr_in peer{};
  socklen_t peerLen = sizeof peer;
  ssize_t n = ::recvfrom(s->fd, buffer, static_cast<std::size_t>(length), peek ? MSG_PEEK : 0,
                         s->datagram() ? reinterpret_cast<sockaddr*>(&peer) : nullptr, s->datagram() ? &peerLen : nullptr);
  int err = errno;
  // A receive asks for the next read notification; when more is waiting it comes at once. A stream
  // receive that did not fill the buffer took everything there was: what comes later is an edge.
  s->readArmed = true;
  if (s->window != 0 && (s->events & kFdRead)) {
    bool more;
    if (s->datagram()) more = (readinessNow(*s) & EPOLLIN) != 0;
    else if (peek) more = n > 0;
    else more = n > 0 && n == length && available(*s) > 0;
    if (more) {
      s->readArmed = false;
      notify(*s, kFdRead, 0);
    }
  }
  if (n < 0) return detail::failErrno(err);
  if (s->datagram() && from && fromLength) fromInet(peer, from, fromLength);
  plat::setLastError(0);
  return static_cast<int>(n);
}

int wsSend(SocketHandle h, const char* buffer, int length, int flags) {
  return wsSendTo(h, buffer, length, flags, nullptr, 0);
}

int wsSendTo(SocketHandle h, const char* buffer, int length, int flags, const SockAddr* to, int toLength) {
  Locked s(h);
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
    if (gathers(*s)) {
      int r = gatherSend(*s, buffer, length);
      if (r != detail::kSendNotGathered) return r;
    }
    n = ::send(s->fd, buffer, static_cast<std::size_t>(length), MSG_NOSIGNAL);
  }
  int err = errno;
  // Could not take everything: the next write notification says when there is room, which the
  // socket's next writable edge tells.
  if (n < length) s->writeArmed = true;
  if (n < 0) return detail::failErrno(err);
  plat::setLastError(0);
  return static_cast<int>(n);
}

int wsIoctlSocket(SocketHandle h, std::int32_t command, std::uint32_t* argument) {
  Locked s(h);
  if (!s) return kSocketError;
  if (!argument) return detail::fail(kWsaEfault);
  if (command == kFionRead) {
    int n = 0;
    if (!s->listening && ::ioctl(s->fd, FIONREAD, &n) != 0) return detail::failErrno(errno);
    *argument = static_cast<std::uint32_t>((n < 0 ? 0 : n) + (s->fetchTo - s->fetchFrom));
    return 0;
  }
  // Every socket here is non-blocking; it cannot be made blocking.
  if (command == kFionBio) return *argument != 0 ? 0 : detail::fail(kWsaEinval);
  return detail::fail(kWsaEinval);
}

int wsSetSockOpt(SocketHandle h, int level, int option, const char* value, int valueLength) {
  Locked s(h);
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
  Locked s(h);
  if (!s) return kSocketError;
  if (events != 0 && window == 0) return detail::fail(kWsaEinval);
  s->window = events != 0 ? window : 0;
  s->message = message;
  s->events = events;
  s->readArmed = true;
  s->acceptArmed = true;
  s->writeArmed = s->connected || s->datagram();
  // Selected to a window of another thread: its edges go to that thread's loop from now on.
  if (s->registered && s->window != 0 && targetLoop(*s) != s->loop.lock()) unregisterSock(*s);
  registerSock(*s);
  // What is already so is reported now (data waiting, room to write, a peer that has gone).
  if (s->window != 0 && !s->connecting) onReady(*s, readinessNow(*s));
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
