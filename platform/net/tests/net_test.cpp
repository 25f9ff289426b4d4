#include "plat/net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <optional>
#include <mutex>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "net_test_support.h"
#include "plat/error.h"
#include "plat/msg.h"
#include "plat/named_mutex.h"
#include "plat/sync.h"
#include "pwtest/support.h"

using namespace plat::net;
using nettest::Note;
using nettest::Sink;

namespace {

constexpr WindowHandle kWindow = 77;
constexpr std::uint32_t kMsg = 0x857;
constexpr std::int32_t kAll = kFdRead | kFdWrite | kFdConnect | kFdClose;

SockAddr inetAddr(const char* ip, std::uint16_t port) {
  SockAddrIn in{};
  in.family = kAfInet;
  in.port = wsHtons(port);
  in.address = wsInetAddr(ip);
  SockAddr a{};
  std::memcpy(&a, &in, sizeof in);
  return a;
}

// A plain blocking socket of the system's, connected to the port on loopback; -1 when it is not.
int plainConnect(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) return fd;
  if (fd >= 0) ::close(fd);
  return -1;
}

SockAddr spxAddr(std::uint16_t socketNumber) {
  SockAddrIpx ipx{};
  ipx.family = kAfIpx;
  std::memcpy(ipx.socket, &socketNumber, 2);  // as held, low byte first
  SockAddr a{};
  std::memcpy(&a, &ipx, sizeof ipx);
  return a;
}

SockAddr nbAddr(const std::string& name) {
  SockAddrNb nb{};
  nb.family = kAfNetbios;
  std::memset(nb.name, ' ', 16);
  std::memcpy(nb.name, name.data(), std::min<std::size_t>(16, name.size()));
  SockAddr a{};
  std::memcpy(&a, &nb, sizeof nb);
  return a;
}

class Net : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("PW_NET_RUNTIME_DIR", (dir_.path() / "rt").c_str(), 1);
    setenv("PW_NET_TRANSPORTS", "spx;netbios:0+3", 1);
    WsaData data;
    ASSERT_EQ(wsStartup(0x0101, &data), 0);
  }
  void TearDown() override {
    wsCleanup();
    unsetenv("PW_NET_TRANSPORTS");
    unsetenv("PW_NET_RUNTIME_DIR");
  }

  // A listener of the family on the address, async-selected for accepts.
  SocketHandle listenOn(int family, int type, int protocol, const SockAddr& a) {
    SocketHandle l = wsSocket(family, type, protocol);
    EXPECT_NE(l, kInvalidSocket) << wsGetLastError();
    EXPECT_EQ(wsBind(l, &a, sizeof a), 0) << wsGetLastError();
    EXPECT_EQ(wsAsyncSelect(l, kWindow, kMsg, kFdAccept | kFdClose), 0);
    EXPECT_EQ(wsListen(l, 5), 0) << wsGetLastError();
    return l;
  }

  // A connected pair (client, accepted) over the family.
  std::pair<SocketHandle, SocketHandle> connectPair(int family, int type, int protocol, const SockAddr& a,
                                                    SocketHandle listener) {
    SocketHandle c = wsSocket(family, type, protocol);
    EXPECT_EQ(wsAsyncSelect(c, kWindow, kMsg, kAll), 0);
    EXPECT_EQ(wsConnect(c, &a, sizeof a), kSocketError);
    EXPECT_EQ(wsGetLastError(), kWsaEwouldblock);
    auto conn = sink_.next(c);
    EXPECT_TRUE(conn && conn->event() == kFdConnect && conn->error() == 0);
    auto acc = sink_.next(listener);
    EXPECT_TRUE(acc && acc->event() == kFdAccept);
    SockAddr peer{};
    int len = sizeof peer;
    SocketHandle s = wsAccept(listener, &peer, &len);
    EXPECT_NE(s, kInvalidSocket);
    EXPECT_EQ(peer.family, family);
    EXPECT_EQ(wsAsyncSelect(s, kWindow, kMsg, kFdRead | kFdWrite | kFdClose), 0);
    return {c, s};
  }

  void exchange(SocketHandle c, SocketHandle s) {
    // Both ends are told once that they can write.
    auto w1 = sink_.next(c);
    ASSERT_TRUE(w1);
    EXPECT_EQ(w1->event(), kFdWrite);
    auto w2 = sink_.next(s);
    ASSERT_TRUE(w2);
    EXPECT_EQ(w2->event(), kFdWrite);

    ASSERT_EQ(wsSend(c, "hello", 5, 0), 5);
    auto r = sink_.next(s);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->event(), kFdRead);
    // More data before a receive brings no second read notification.
    ASSERT_EQ(wsSend(c, "world", 5, 0), 5);
    EXPECT_TRUE(sink_.drain(s).empty());
    std::uint32_t n = 0;
    ASSERT_EQ(wsIoctlSocket(s, kFionRead, &n), 0);
    EXPECT_EQ(n, 10u);
    char buf[4];
    ASSERT_EQ(wsRecv(s, buf, 4, 0), 4);
    // Data is left: the receive asks for the next notification, which comes at once.
    auto r2 = sink_.next(s);
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->event(), kFdRead);
    char rest[16];
    ASSERT_EQ(wsRecv(s, rest, sizeof rest, 0), 6);
    EXPECT_EQ(std::string(buf, 4) + std::string(rest, 6), "helloworld");
    EXPECT_TRUE(sink_.drain(s).empty());

    // The peer's close arrives once; after it the receive gives 0.
    ASSERT_EQ(wsCloseSocket(c), 0);
    auto cl = sink_.next(s);
    ASSERT_TRUE(cl);
    EXPECT_EQ(cl->event(), kFdClose);
    EXPECT_EQ(cl->error(), 0);
    EXPECT_EQ(wsRecv(s, rest, sizeof rest, 0), 0);
    EXPECT_TRUE(sink_.drain(s).empty());
    EXPECT_TRUE(sink_.drain(c).empty());
    EXPECT_EQ(wsCloseSocket(s), 0);
  }

  pwtest::TempDir dir_{"pwnet"};
  Sink sink_;
};

TEST(NetErrors, ErrnoValuesMapByTableNotByOffset) {
  struct Case {
    int err;
    int wsa;
  } cases[] = {
      {EINTR, 10004},        {EBADF, 10009},         {EACCES, 10013},         {EINVAL, 10022},
      {EMFILE, 10024},       {ENFILE, 10024},        {EAGAIN, 10035},         {EINPROGRESS, 10036},
      {EALREADY, 10037},     {ENOTSOCK, 10038},      {EAFNOSUPPORT, 10047},   {EADDRINUSE, 10048},
      {EADDRNOTAVAIL, 10049}, {ENETDOWN, 10050},     {ENETUNREACH, 10051},    {ECONNABORTED, 10053},
      {ECONNRESET, 10054},   {ENOBUFS, 10055},       {EISCONN, 10056},        {ENOTCONN, 10057},
      {EPIPE, 10058},        {ETIMEDOUT, 10060},     {ECONNREFUSED, 10061},   {ENAMETOOLONG, 10063},
      {EHOSTUNREACH, 10065}, {ENOENT, kWsaSysCallFailure}, {EIO, kWsaSysCallFailure},
  };
  for (const Case& c : cases) EXPECT_EQ(errorFromErrno(c.err), c.wsa) << "errno " << c.err;
}

TEST(NetErrors, CallsBeforeStartupAnswerNotInitialised) {
  EXPECT_EQ(wsSocket(kAfInet, kSockStream, 0), kInvalidSocket);
  EXPECT_EQ(wsGetLastError(), kWsaNotInitialised);
  EXPECT_EQ(wsCleanup(), kSocketError);
  WsaData d;
  EXPECT_EQ(wsStartup(0x0001, &d), kWsaVerNotSupported);
  ASSERT_EQ(wsStartup(0x0101, &d), 0);
  EXPECT_EQ(d.version, 0x0101);
  EXPECT_TRUE(plat::findErrorText(kWsaEconnrefused).has_value());
  EXPECT_EQ(wsCleanup(), 0);
}

TEST(NetTransports, SettingParsesWordsAndLanas) {
  struct Case {
    const char* text;
    bool ok;
    bool spx;
    std::vector<int> lanas;
  } cases[] = {
      {"", true, false, {}},
      {"tcpip", true, false, {}},
      {"TCPIP; SPX", true, true, {}},
      {"netbios", true, false, {0}},
      {"spx netbios:0+3", true, true, {0, 3}},
      {"netbios=3+3+1", true, false, {3, 1}},
      {"appletalk", false, false, {}},
      {"netbios:255", false, false, {}},
      {"netbios:x", false, false, {}},
      {"netbios:", false, false, {}},
      {"spx:1", false, false, {}},
  };
  for (const Case& c : cases) {
    std::string problem;
    auto s = parseTransportSetting(c.text, &problem);
    ASSERT_EQ(s.has_value(), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_FALSE(problem.empty()) << c.text;
      continue;
    }
    EXPECT_EQ(s->spx, c.spx) << c.text;
    EXPECT_EQ(s->netbiosLanas, c.lanas) << c.text;
  }
}

TEST_F(Net, EnumProtocolsListsTheSwitchedOnTransports) {
  std::uint32_t len = 0;
  EXPECT_EQ(wsEnumProtocols(nullptr, nullptr, &len), kSocketError);
  EXPECT_EQ(wsGetLastError(), kWsaEnobufs);
  std::vector<char> buf(len);
  int n = wsEnumProtocols(nullptr, buf.data(), &len);
  ASSERT_EQ(n, 8);
  auto* p = reinterpret_cast<ProtocolInfo*>(buf.data());
  struct Want {
    int family, type, protocol;
  } want[] = {{2, 1, 6}, {2, 2, 17}, {6, 5, 1257}, {6, 2, 1000}, {17, 5, INT32_MIN}, {17, 2, INT32_MIN}, {17, 5, -3}, {17, 2, -3}};
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(p[i].addressFamily, want[i].family) << i;
    EXPECT_EQ(p[i].socketType, want[i].type) << i;
    EXPECT_EQ(p[i].protocol, want[i].protocol) << i;
    EXPECT_NE(p[i].protocolName, nullptr);
  }
  EXPECT_STREQ(p[0].protocolName, "TCP/IP");

  setenv("PW_NET_TRANSPORTS", "", 1);
  len = static_cast<std::uint32_t>(buf.size());
  EXPECT_EQ(wsEnumProtocols(nullptr, buf.data(), &len), 2);  // TCP/IP is always there
  setenv("PW_NET_TRANSPORTS", "bogus", 1);
  EXPECT_EQ(wsEnumProtocols(nullptr, buf.data(), &len), kSocketError);
  EXPECT_EQ(wsGetLastError(), kWsaEinval);
  EXPECT_EQ(wsSocket(kAfIpx, kSockSeqPacket, kNsProtoSpxII), kInvalidSocket);
}

TEST_F(Net, SocketRefusesWhatIsNotInstalled) {
  struct Case {
    int family, type, protocol, error;
  } cases[] = {
      {99, 1, 0, kWsaEafnosupport},      {kAfInet, 3, 0, kWsaEsocktnosupport},   {kAfInet, 1, 17, kWsaEprotonosupport},
      {kAfIpx, 2, 1000, kWsaEsocktnosupport}, {kAfNetbios, 5, -2, kWsaEprotonosupport}, {kAfNetbios, 5, 7, kWsaEprotonosupport},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(wsSocket(c.family, c.type, c.protocol), kInvalidSocket);
    EXPECT_EQ(wsGetLastError(), c.error) << c.family << "/" << c.type << "/" << c.protocol;
  }
  setenv("PW_NET_TRANSPORTS", "tcpip", 1);
  EXPECT_EQ(wsSocket(kAfNetbios, 5, INT32_MIN), kInvalidSocket);
  EXPECT_EQ(wsGetLastError(), kWsaEafnosupport);
}

TEST_F(Net, HandlesAreNeverReused) {
  std::vector<SocketHandle> seen;
  for (int i = 0; i < 20; ++i) {
    SocketHandle s = wsSocket(kAfInet, kSockStream, 0);
    ASSERT_NE(s, kInvalidSocket);
    for (SocketHandle h : seen) ASSERT_NE(h, s);
    seen.push_back(s);
    ASSERT_EQ(wsCloseSocket(s), 0);
  }
  EXPECT_EQ(wsCloseSocket(seen.front()), kSocketError);
  EXPECT_EQ(wsGetLastError(), kWsaEnotsock);
  // A descriptor is close-on-exec and non-blocking: a receive that finds nothing would block.
}

TEST_F(Net, TcpLoopbackFollowsTheReenablingRules) {
  std::uint16_t port = pwtest::freePort();
  SockAddr a = inetAddr("127.0.0.1", port);
  SocketHandle l = listenOn(kAfInet, kSockStream, 0, inetAddr("0.0.0.0", port));
  auto [c, s] = connectPair(kAfInet, kSockStream, 0, a, l);
  exchange(c, s);
  // A second active listener on the port is refused, even with address reuse on both.
  SocketHandle l2 = wsSocket(kAfInet, kSockStream, 0);
  SockAddr any = inetAddr("0.0.0.0", port);
  EXPECT_EQ(wsBind(l2, &any, sizeof any), kSocketError);
  EXPECT_EQ(wsGetLastError(), kWsaEaddrinuse);
  wsCloseSocket(l2);
  wsCloseSocket(l);
}

// Notifications for windows of message loops: the loop of the window sees the edges itself, and
// a socket selected to a window of another thread is watched by that thread's loop from then on,
// so its notifications do not wait for the first thread to pump.
class LoopNotes {
 public:
  LoopNotes() : window_(plat::MessageLoop::current().createWindow([this](const plat::Message& m) { add(m); })) {}
  ~LoopNotes() { plat::destroyWindow(window_); }
  WindowHandle window() const { return window_; }
  void add(const plat::Message& m) {
    std::lock_guard lock(mutex_);
    notes_.push_back({m.window, m.message, m.wParam, m.lParam});
  }
  // Takes the first note of the handle, if one has come.
  std::optional<Note> take(SocketHandle h) {
    std::lock_guard lock(mutex_);
    for (auto it = notes_.begin(); it != notes_.end(); ++it) {
      if (it->wParam == h) {
        Note n = *it;
        notes_.erase(it);
        return n;
      }
    }
    return std::nullopt;
  }
  // Pumps the calling thread's loop until a note of the handle comes (up to 10 s).
  std::optional<Note> pumpFor(SocketHandle h, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
      if (auto n = take(h)) return n;
      plat::MessageLoop::current().processPending(20);
    }
    return take(h);
  }
  // Whether the next note of the handle (pumped for as above) is of the event.
  bool pumpForEvent(SocketHandle h, int event) {
    auto n = pumpFor(h);
    return n && n->event() == event;
  }

 private:
  WindowHandle window_;
  std::mutex mutex_;
  std::deque<Note> notes_;
};

TEST(NetLoops, EdgesAreSeenByTheLoopOfTheWindowTheirNotificationsGoTo) {
  WsaData data;
  ASSERT_EQ(wsStartup(0x0101, &data), 0);
  LoopNotes here;
  std::uint16_t port = pwtest::freePort();
  SockAddr any = inetAddr("0.0.0.0", port), a = inetAddr("127.0.0.1", port);
  SocketHandle l = wsSocket(kAfInet, kSockStream, 0);
  ASSERT_EQ(wsBind(l, &any, sizeof any), 0);
  ASSERT_EQ(wsAsyncSelect(l, here.window(), kMsg, kFdAccept), 0);
  ASSERT_EQ(wsListen(l, 5), 0);
  SocketHandle c = wsSocket(kAfInet, kSockStream, 0);
  ASSERT_EQ(wsAsyncSelect(c, here.window(), kMsg, kFdConnect), 0);
  ASSERT_EQ(wsConnect(c, &a, sizeof a), kSocketError);
  ASSERT_TRUE(here.pumpForEvent(c, kFdConnect));
  ASSERT_TRUE(here.pumpForEvent(l, kFdAccept));
  SocketHandle s = wsAccept(l, nullptr, nullptr);
  ASSERT_NE(s, kInvalidSocket);
  ASSERT_EQ(wsAsyncSelect(s, here.window(), kMsg, kFdRead | kFdClose), 0);

  // One read notification until a receive asks for the next, on this road too.
  for (const char* part : {"hello", "world"}) ASSERT_EQ(wsSend(c, part, 5, 0), 5);
  EXPECT_TRUE(here.pumpForEvent(s, kFdRead));
  EXPECT_FALSE(here.pumpFor(s, std::chrono::milliseconds(200)));
  char buf[16];
  int got = 0;
  for (int i = 0; i < 100 && got < 10; ++i) {
    int n = wsRecv(s, buf + got, static_cast<int>(sizeof buf) - got, 0);
    if (n > 0) got += n;
    else std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(std::string(buf, static_cast<std::size_t>(got)), "helloworld");

  // Selected to a window of another thread, while this one no longer pumps.
  std::atomic<bool> stop{false};
  std::atomic<WindowHandle> there{0};
  LoopNotes* notes = nullptr;
  plat::Event ready(true, false);
  std::thread other([&] {
    LoopNotes mine;
    notes = &mine;
    there.store(mine.window());
    ready.set();
    while (!stop.load()) plat::MessageLoop::current().processPending(20);
  });
  ASSERT_EQ(ready.wait(10000), plat::WaitResult::Signaled);
  ASSERT_EQ(wsAsyncSelect(s, there.load(), kMsg, kFdRead | kFdClose), 0);
  ASSERT_EQ(wsSend(c, "x", 1, 0), 1);
  std::optional<Note> moved;
  for (int i = 0; i < 500 && !moved; ++i) {
    moved = notes->take(s);
    if (!moved) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(moved) << "the notification waited for the first thread";
  EXPECT_EQ(moved->window, there.load());
  EXPECT_EQ(moved->event(), kFdRead);
  stop.store(true);
  other.join();
  wsCloseSocket(s);
  wsCloseSocket(c);
  wsCloseSocket(l);
  wsCleanup();
}

// Receives and sends gathered by a thread's loop: what several peers sent is received for all of
// them at once and served by the receives as the kernel would; what the handlers of one pass send
// reaches the peers only when the pass ends, all of it; what a peer that does not read leaves over waits, makes later
// sends wait, and goes out in order once the peer reads, followed by the write notification; an
// error found at the pass's end answers the next send; a close sends what was gathered first.
TEST(NetLoops, GatheredReceivesAndSendsAnswerAsTheKernelWould) {
  WsaData data;
  ASSERT_EQ(wsStartup(0x0101, &data), 0);
  ASSERT_TRUE(gatherSocketCalls(true));
  LoopNotes notes;
  std::function<void()> work;
  plat::WindowHandle worker = plat::MessageLoop::current().createWindow([&](const plat::Message&) { work(); });
  // Runs F in a pass of this thread's loop (which then ends).
  auto inPass = [&](std::function<void()> f) {
    work = std::move(f);
    ASSERT_TRUE(plat::post(worker, 0x400));
    plat::MessageLoop::current().processPending(0);
  };
  std::uint16_t port = pwtest::freePort();
  SockAddr a = inetAddr("127.0.0.1", port);
  SocketHandle l = wsSocket(kAfInet, kSockStream, 0);
  ASSERT_EQ(wsBind(l, &a, sizeof a), 0);
  ASSERT_EQ(wsAsyncSelect(l, notes.window(), kMsg, kFdAccept), 0);
  ASSERT_EQ(wsListen(l, 5), 0);
  // Three connections, each with a plain blocking socket as its peer.
  std::vector<SocketHandle> ends;
  std::vector<int> peers;
  for (int i = 0; i < 3; ++i) {
    int fd = plainConnect(port);
    ASSERT_GE(fd, 0);
    timeval limit{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ASSERT_TRUE(notes.pumpForEvent(l, kFdAccept));
    SocketHandle s = wsAccept(l, nullptr, nullptr);
    ASSERT_NE(s, kInvalidSocket);
    ASSERT_EQ(wsAsyncSelect(s, notes.window(), kMsg, kFdRead | kFdWrite | kFdClose), 0);
    ASSERT_TRUE(notes.pumpForEvent(s, kFdWrite));
    ends.push_back(s);
    peers.push_back(fd);
  }
  auto waiting = [](int fd) {
    int n = 0;
    ::ioctl(fd, FIONREAD, &n);
    return n;
  };
  // What the peer gets, up to Count bytes or its end, while this thread's loop runs meanwhile
  // (it sends what waited for room).
  auto readAll = [](int fd, std::size_t count) {
    std::string got;
    char chunk[65536];
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (got.size() < count && std::chrono::steady_clock::now() < end) {
      ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, count - got.size()), MSG_DONTWAIT);
      if (n == 0) break;
      if (n > 0) got.append(chunk, static_cast<std::size_t>(n));
      else plat::MessageLoop::current().processPending(10);
    }
    return got;
  };

  // What the peers sent before a pass is received for all of them together; the receives are
  // served from that, a small one leaving the rest for the next, which is announced at once, and
  // what did not fit into the receive for all stays in the kernel for the one after.
  const std::string big(6000, 'b');
  for (std::size_t i = 0; i < peers.size(); ++i) {
    std::string text = i == 2 ? big : "ping " + std::to_string(i) + "\r\n";
    ASSERT_EQ(::send(peers[i], text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
  }
  for (std::size_t i = 0; i < ends.size(); ++i) {
    ASSERT_TRUE(notes.pumpForEvent(ends[i], kFdRead)) << i;
    std::uint32_t held = 0;
    ASSERT_EQ(wsIoctlSocket(ends[i], kFionRead, &held), 0);
    if (i < 2) {
      EXPECT_EQ(held, 8u);
      // The first peer sends more before its first bytes are received, and the loop sees it come.
      if (i == 0) {
        ASSERT_EQ(::send(peers[0], "more", 4, 0), 4);
        plat::MessageLoop::current().processPending(0);
      }
      char head[4];
      ASSERT_EQ(wsRecv(ends[i], head, sizeof head, 0), 4);
      EXPECT_EQ(std::string(head, 4), "ping");
      // The rest, and for the first peer what it sent later: each part is announced, whether the
      // receive for all took it ahead (then the later bytes come by a receive of their own) or
      // the kernel holds it all (without a ring, or where the kernel refuses one).
      const std::string rest = " " + std::to_string(i) + "\r\n" + (i == 0 ? "more" : "");
      std::string got;
      while (got.size() < rest.size()) {
        ASSERT_TRUE(notes.pumpForEvent(ends[i], kFdRead)) << "not announced after " << got.size() << " bytes";
        char chunk[64];
        const int n = wsRecv(ends[i], chunk, sizeof chunk, 0);
        ASSERT_GT(n, 0) << wsGetLastError();
        got.append(chunk, static_cast<std::size_t>(n));
      }
      EXPECT_EQ(got, rest);
    } else {
      EXPECT_EQ(held, big.size());
      std::string got;
      for (int k = 0; k < 10 && got.size() < big.size(); ++k) {
        char chunk[8192];
        int n = wsRecv(ends[i], chunk, sizeof chunk, 0);
        ASSERT_GT(n, 0) << wsGetLastError();
        got.append(chunk, static_cast<std::size_t>(n));
        if (got.size() < big.size()) {
          ASSERT_TRUE(notes.pumpForEvent(ends[i], kFdRead)) << got.size();
        }
      }
      EXPECT_TRUE(got == big) << got.size() << " of " << big.size() << " bytes";
    }
  }

  inPass([&] {
    for (std::size_t i = 0; i < ends.size(); ++i) {
      std::string line = "line " + std::to_string(i) + "\r\n";
      EXPECT_EQ(wsSend(ends[i], line.data(), static_cast<int>(line.size()), 0), static_cast<int>(line.size()));
      EXPECT_EQ(wsSend(ends[i], "more\r\n", 6, 0), 6);
    }
    for (int fd : peers) EXPECT_EQ(waiting(fd), 0) << "sent before the pass ended";
  });
  for (std::size_t i = 0; i < peers.size(); ++i)
    EXPECT_EQ(readAll(peers[i], 14), "line " + std::to_string(i) + "\r\nmore\r\n");

  // A pass that sends more than is gathered for one socket: the rest goes at once, and what is
  // gathered after it at the pass's end, each byte once and in order.
  std::string many;
  inPass([&] {
    for (int i = 0; i < 10; ++i) {
      std::string chunk(4000, static_cast<char>('0' + i));
      ASSERT_EQ(wsSend(ends[1], chunk.data(), static_cast<int>(chunk.size()), 0), 4000);
      many += chunk;
    }
    ASSERT_EQ(wsSend(ends[1], "#", 1, 0), 1);
    many += "#";
  });
  std::string came = readAll(peers[1], many.size());
  EXPECT_TRUE(came == many) << came.size() << " of " << many.size() << " bytes came in order";

  // The first peer reads nothing: the kernel refuses some of what the passes gather.
  std::string sent;
  bool refused = false;
  for (int round = 0; round < 10000 && !refused; ++round) {
    inPass([&] {
      std::string chunk(4000, static_cast<char>('a' + round % 26));
      int n = wsSend(ends[0], chunk.data(), static_cast<int>(chunk.size()), 0);
      if (n == kSocketError) {
        EXPECT_EQ(wsGetLastError(), kWsaEwouldblock);
        refused = true;
      } else {
        ASSERT_EQ(n, 4000);
        sent += chunk;
      }
    });
  }
  ASSERT_TRUE(refused);
  EXPECT_FALSE(notes.take(ends[0])) << "told it may write before the rest went out";
  std::string got = readAll(peers[0], sent.size());
  EXPECT_TRUE(got == sent) << got.size() << " of " << sent.size() << " bytes came in order";
  EXPECT_TRUE(notes.pumpForEvent(ends[0], kFdWrite));

  // The second peer resets its connection: the send gathered next fails at the pass's end.
  linger reset{1, 0};
  ::setsockopt(peers[1], SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
  ::close(peers[1]);
  peers[1] = -1;
  inPass([&] { EXPECT_EQ(wsSend(ends[1], "late\r\n", 6, 0), 6); });
  inPass([&] {
    EXPECT_EQ(wsSend(ends[1], "later\r\n", 7, 0), kSocketError);
    EXPECT_NE(wsGetLastError(), kWsaEwouldblock);
  });

  // Closed in the pass that gathered: the bytes go before the close.
  inPass([&] {
    EXPECT_EQ(wsSend(ends[2], "bye\r\n", 5, 0), 5);
    EXPECT_EQ(wsCloseSocket(ends[2]), 0);
  });
  EXPECT_EQ(readAll(peers[2], 64), "bye\r\n");  // and then the end

  plat::destroyWindow(worker);
  EXPECT_TRUE(gatherSocketCalls(false));
  for (std::size_t i = 0; i < 2; ++i) wsCloseSocket(ends[i]);
  for (int fd : peers)
    if (fd >= 0) ::close(fd);
  wsCloseSocket(l);
  wsCleanup();
}

TEST_F(Net, AcceptIsReenabledOnlyByAccept) {
  std::uint16_t port = pwtest::freePort();
  SocketHandle l = listenOn(kAfInet, kSockStream, 0, inetAddr("127.0.0.1", port));
  SockAddr a = inetAddr("127.0.0.1", port);
  std::vector<SocketHandle> clients;
  for (int i = 0; i < 3; ++i) {
    SocketHandle c = wsSocket(kAfInet, kSockStream, 0);
    wsAsyncSelect(c, kWindow, kMsg, kFdConnect);
    wsConnect(c, &a, sizeof a);
    clients.push_back(c);
  }
  for (SocketHandle c : clients) ASSERT_TRUE(sink_.next(c));
  auto first = sink_.next(l);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->event(), kFdAccept);
  EXPECT_TRUE(sink_.drain(l).empty());
  for (int i = 0; i < 3; ++i) {
    SocketHandle s = wsAccept(l, nullptr, nullptr);
    ASSERT_NE(s, kInvalidSocket);
    wsCloseSocket(s);
    if (i < 2) {
      auto again = sink_.next(l);
      ASSERT_TRUE(again);
      EXPECT_EQ(again->event(), kFdAccept);
    }
  }
  EXPECT_EQ(wsAccept(l, nullptr, nullptr), kInvalidSocket);
  EXPECT_EQ(wsGetLastError(), kWsaEwouldblock);
  for (SocketHandle c : clients) wsCloseSocket(c);
  wsCloseSocket(l);
}

TEST_F(Net, RefusedConnectArrivesAsConnectNotification) {
  std::uint16_t port = pwtest::freePort();
  SocketHandle c = wsSocket(kAfInet, kSockStream, 0);
  ASSERT_EQ(wsAsyncSelect(c, kWindow, kMsg, kAll), 0);
  SockAddr a = inetAddr("127.0.0.1", port);
  EXPECT_EQ(wsConnect(c, &a, sizeof a), kSocketError);
  EXPECT_EQ(wsGetLastError(), kWsaEwouldblock);
  auto n = sink_.next(c);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->event(), kFdConnect);
  EXPECT_EQ(n->error(), kWsaEconnrefused);
  EXPECT_TRUE(sink_.drain(c).empty());  // no close after a connect that failed
  wsCloseSocket(c);
}

TEST_F(Net, ConnectToTheAnyAddressIsRefused) {
  SocketHandle c = wsSocket(kAfInet, kSockStream, 0);
  SockAddr a = inetAddr("0.0.0.0", 25250);
  EXPECT_EQ(wsConnect(c, &a, sizeof a), kSocketError);
  EXPECT_EQ(wsGetLastError(), kWsaEaddrnotavail);
  wsCloseSocket(c);
}

TEST_F(Net, NothingIsPostedAfterALocalClose) {
  std::uint16_t port = pwtest::freePort();
  SocketHandle l = listenOn(kAfInet, kSockStream, 0, inetAddr("127.0.0.1", port));
  auto [c, s] = connectPair(kAfInet, kSockStream, 0, inetAddr("127.0.0.1", port), l);
  sink_.drain(c);
  sink_.drain(s);
  ASSERT_EQ(wsCloseSocket(s), 0);
  ASSERT_EQ(wsSend(c, "x", 1, 0), 1);
  auto closed = sink_.next(c);
  ASSERT_TRUE(closed);
  EXPECT_EQ(closed->event(), kFdClose);
  EXPECT_TRUE(sink_.drain(s).empty());
  wsCloseSocket(c);
  wsCloseSocket(l);
}

TEST_F(Net, FullAcceptDropsTheConnectionWithTheReserveDescriptor) {
  std::uint16_t port = pwtest::freePort();
  SocketHandle l = listenOn(kAfInet, kSockStream, 0, inetAddr("127.0.0.1", port));
  int raw = plainConnect(port);
  ASSERT_GE(raw, 0);
  ASSERT_TRUE(sink_.next(l));
  int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ::close(probe);
  rlimit old{};
  ::getrlimit(RLIMIT_NOFILE, &old);
  rlimit low = old;
  low.rlim_cur = static_cast<rlim_t>(probe);  // no descriptor above the ones open now
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  SocketHandle s = wsAccept(l, nullptr, nullptr);
  int err = wsGetLastError();
  ::setrlimit(RLIMIT_NOFILE, &old);
  EXPECT_EQ(s, kInvalidSocket);
  EXPECT_EQ(err, kWsaEmfile);
  // The pending connection was taken and closed, so the listener is quiet again.
  char c;
  timeval tv{5, 0};
  ::setsockopt(raw, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  EXPECT_EQ(::recv(raw, &c, 1, 0), 0);
  EXPECT_TRUE(sink_.drain(l).empty());
  ::close(raw);
  wsCloseSocket(l);
}

struct Emulated {
  const char* name;
  int family, type, protocol;
  SockAddr (*address)();
};

SockAddr spxA() { return spxAddr(25251); }
SockAddr nbA() { return nbAddr("PELLIWENECHO"); }

class EmulatedNet : public Net, public ::testing::WithParamInterface<Emulated> {};

TEST_P(EmulatedNet, LoopbackFollowsTheSameRules) {
  const Emulated& e = GetParam();
  SockAddr a = e.address();
  SocketHandle l = listenOn(e.family, e.type, e.protocol, a);
  auto [c, s] = connectPair(e.family, e.type, e.protocol, a, l);
  exchange(c, s);
  wsCloseSocket(l);
}

TEST_P(EmulatedNet, ASecondListenerIsRefusedAndAStaleNameIsTakenOver) {
  const Emulated& e = GetParam();
  SockAddr a = e.address();
  SocketHandle l = listenOn(e.family, e.type, e.protocol, a);
  SocketHandle l2 = wsSocket(e.family, e.type, e.protocol);
  EXPECT_EQ(wsBind(l2, &a, sizeof a), kSocketError);
  EXPECT_EQ(wsGetLastError(), kWsaEaddrinuse);
  wsCloseSocket(l2);
  wsCloseSocket(l);
  // Nobody listens: a connect is refused through its notification.
  SocketHandle c = wsSocket(e.family, e.type, e.protocol);
  wsAsyncSelect(c, kWindow, kMsg, kAll);
  EXPECT_EQ(wsConnect(c, &a, sizeof a), kSocketError);
  EXPECT_EQ(wsGetLastError(), kWsaEwouldblock);
  auto n = sink_.next(c);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->event(), kFdConnect);
  EXPECT_EQ(n->error(), kWsaEconnrefused);
  wsCloseSocket(c);
  // A socket file left behind by a listener that died does not stop the next one.
  namespace fs = std::filesystem;
  std::vector<fs::path> sockets;
  for (auto& f : fs::recursive_directory_iterator(dir_.path() / "rt"))
    if (f.path().extension() == ".lock") sockets.push_back(f.path().parent_path() / f.path().stem());
  ASSERT_EQ(sockets.size(), 1u);
  int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un un{};
  un.sun_family = AF_UNIX;
  std::strcpy(un.sun_path, sockets[0].c_str());
  ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&un), sizeof un), 0);
  ::close(stale);
  SocketHandle l3 = listenOn(e.family, e.type, e.protocol, a);
  auto [c2, s2] = connectPair(e.family, e.type, e.protocol, a, l3);
  wsCloseSocket(c2);
  wsCloseSocket(s2);
  wsCloseSocket(l3);
  struct stat st {};
  ASSERT_EQ(::stat((dir_.path() / "rt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

INSTANTIATE_TEST_SUITE_P(Transports, EmulatedNet,
                         ::testing::Values(Emulated{"Spx", kAfIpx, kSockSeqPacket, kNsProtoSpxII, &spxA},
                                           Emulated{"NetbiosLana3", kAfNetbios, kSockSeqPacket, -3, &nbA}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Net, EmulatedAddressesReachOnlyThisMachine) {
  SocketHandle c = wsSocket(kAfIpx, kSockSeqPacket, kNsProtoSpxII);
  SockAddrIpx ipx{};
  ipx.family = kAfIpx;
  ipx.network[3] = 1;
  SockAddr a{};
  std::memcpy(&a, &ipx, sizeof ipx);
  EXPECT_EQ(wsConnect(c, &a, sizeof a), kSocketError);
  EXPECT_EQ(wsGetLastError(), kWsaEnetunreach);
  EXPECT_EQ(wsBind(c, &a, sizeof a), kSocketError);
  EXPECT_EQ(wsGetLastError(), kWsaEaddrnotavail);
  wsCloseSocket(c);
}

TEST_F(Net, AnOpenRuntimeFolderIsRefused) {
  ASSERT_TRUE(runtimeFolder());
  ASSERT_EQ(::chmod((dir_.path() / "rt").c_str(), 0707), 0);
  std::string problem;
  EXPECT_FALSE(runtimeFolder(&problem));
  EXPECT_FALSE(problem.empty());
  SocketHandle l = wsSocket(kAfIpx, kSockSeqPacket, kNsProtoSpxII);
  SockAddr a = spxAddr(1);
  EXPECT_EQ(wsBind(l, &a, sizeof a), kSocketError);
  EXPECT_EQ(wsGetLastError(), kWsaEnetdown);
  wsCloseSocket(l);
  ::chmod((dir_.path() / "rt").c_str(), 0700);
  EXPECT_TRUE(runtimeFolder());
}

TEST_F(Net, LookupsAnswerAsPostedMessages) {
  std::vector<char> buf(kMaxGetHostStruct);
  AsyncHandle h = wsAsyncGetHostByName(kWindow, 0x85A, "localhost", buf.data(), static_cast<int>(buf.size()));
  ASSERT_NE(h, 0u);
  auto n = sink_.next(h);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->message, 0x85Au);
  EXPECT_EQ(n->error(), 0);
  auto* he = reinterpret_cast<HostEnt*>(buf.data());
  ASSERT_NE(he->addresses[0], nullptr);
  std::uint32_t addr;
  std::memcpy(&addr, he->addresses[0], 4);
  EXPECT_STREQ(wsInetNtoa(addr), "127.0.0.1");
  EXPECT_EQ(wsCancelAsyncRequest(h), kSocketError);  // already answered and gone

  h = wsAsyncGetHostByName(kWindow, 0x85A, "no-such-host.invalid", buf.data(), static_cast<int>(buf.size()));
  n = sink_.next(h, std::chrono::seconds(30));
  ASSERT_TRUE(n);
  EXPECT_EQ(n->error(), kWsaHostNotFound);

  std::string tooLong(256, 'a');
  EXPECT_EQ(wsAsyncGetHostByName(kWindow, 0x85A, tooLong.c_str(), buf.data(), static_cast<int>(buf.size())), 0u);
  EXPECT_EQ(wsGetLastError(), kWsaEinval);

  h = wsAsyncGetServByName(kWindow, 0x85A, "no-such-service", "tcp", buf.data(), static_cast<int>(buf.size()));
  n = sink_.next(h);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->error(), kWsaNoData);
}

// A forked child (a test that becomes another account, say) has none of the parent's pool threads.
TEST_F(Net, AForkedChildStillGetsItsLookupsAnswered) {
  // Lookups held until the whole pool has taken one, so that every pool thread is running.
  std::atomic<int> inside{0};
  plat::Event release;
  setLookupHook([&](const std::string&) {
    ++inside;
    release.wait(10000);
  });
  std::vector<std::vector<char>> bufs(6, std::vector<char>(kMaxGetHostStruct));
  std::vector<AsyncHandle> handles;
  for (auto& b : bufs)
    handles.push_back(wsAsyncGetHostByName(kWindow, 0x85A, "localhost", b.data(), static_cast<int>(b.size())));
  ASSERT_TRUE(pwtest::waitUntil([&] { return inside.load() >= 3; }));
  release.set();
  for (AsyncHandle h : handles) ASSERT_TRUE(sink_.next(h));
  setLookupHook(nullptr);

  std::vector<char> buf(kMaxGetHostStruct);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(30);  // a lookup that never comes back ends the child, not the test
    AsyncHandle c = wsAsyncGetHostByName(kWindow, 0x85A, "localhost", buf.data(), static_cast<int>(buf.size()));
    auto n = c ? sink_.next(c, std::chrono::seconds(20)) : std::nullopt;
    ::_exit(n && n->error() == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST_F(Net, ACancelledLookupNeverWritesTheBuffer) {
  plat::Event release;
  plat::Event entered;
  setLookupHook([&](const std::string&) {
    entered.set();
    release.wait(10000);
  });
  std::vector<char> buf(kMaxGetHostStruct, '\x5A');
  AsyncHandle h = wsAsyncGetHostByName(kWindow, 0x85A, "localhost", buf.data(), static_cast<int>(buf.size()));
  ASSERT_NE(h, 0u);
  ASSERT_EQ(entered.wait(10000), plat::WaitResult::Signaled);
  EXPECT_EQ(wsCancelAsyncRequest(h), 0);
  EXPECT_EQ(wsCancelAsyncRequest(h), kSocketError);
  release.set();
  EXPECT_FALSE(sink_.next(h, std::chrono::milliseconds(500)));
  setLookupHook(nullptr);
  for (char c : buf) ASSERT_EQ(c, '\x5A');
}

// The hook's owner frees what the hook uses once it has put another hook in: that must wait for a
// pool thread still inside the old one.
TEST_F(Net, ReplacingTheLookupHookWaitsForItsRunningCall) {
  plat::Event release;
  plat::Event entered;
  std::atomic<bool> finished{false};
  setLookupHook([&](const std::string&) {
    entered.set();
    release.wait(10000);
    finished.store(true);
  });
  std::vector<char> buf(kMaxGetHostStruct);
  AsyncHandle h = wsAsyncGetServByName(kWindow, 0x85A, "no-such-service", "tcp", buf.data(), static_cast<int>(buf.size()));
  ASSERT_NE(h, 0u);
  ASSERT_EQ(entered.wait(10000), plat::WaitResult::Signaled);
  std::atomic<bool> replaced{false};
  bool finishedWhenReplaced = false;
  std::thread t([&] {
    setLookupHook(nullptr);
    finishedWhenReplaced = finished.load();
    replaced.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(replaced.load());
  release.set();
  t.join();
  EXPECT_TRUE(finishedWhenReplaced);
  EXPECT_TRUE(sink_.next(h));
}

TEST_F(Net, SmallBufferAnswersNoBuffersWithTheNeededLength) {
  char small[8];
  AsyncHandle h = wsAsyncGetHostByName(kWindow, 0x85A, "localhost", small, sizeof small);
  auto n = sink_.next(h);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->error(), kWsaEnobufs);
  EXPECT_GT(n->lParam & 0xFFFF, 8);
}

TEST_F(Net, NamedMutexExcludesOtherHoldersWithABoundedWait) {
  plat::NamedMutex a, b;
  ASSERT_TRUE(a.open("CreateListenSocketMutex"));
  ASSERT_TRUE(b.open("CreateListenSocketMutex"));
  ASSERT_TRUE(a.wait(0));
  EXPECT_FALSE(b.wait(50));
  a.release();
  EXPECT_TRUE(b.wait(1000));
  plat::NamedMutex bad;
  EXPECT_FALSE(bad.open("../x"));
}

TEST(NetLibrary, LoadsByNameAndFindsEntryPoints) {
  EXPECT_LT(loadSocketLibrary("NOSUCH.DLL"), 32u);
  std::uintptr_t lib = loadSocketLibrary("wsock32.dll");
  ASSERT_GE(lib, 32u);
  EXPECT_EQ(socketLibraryProc(lib, "socket"), reinterpret_cast<void*>(&wsSocket));
  EXPECT_EQ(socketLibraryProc(lib, "EnumProtocolsA"), reinterpret_cast<void*>(&wsEnumProtocols));
  EXPECT_EQ(socketLibraryProc(lib, "NoSuchEntry"), nullptr);
  freeSocketLibrary(lib);
}

}  // namespace
