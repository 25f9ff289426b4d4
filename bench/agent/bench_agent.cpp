// Echo round trips per second over loopback: the echo agent (socket thread, ten workers, both
// queues) next to a minimal single-threaded epoll echo server that answers the same lines with the
// same replies, each driven by 1, 16 and 64 clients that keep one request outstanding each.
//
// Usage: bench_agent [SECONDS] (default 2 per server and client count). The two servers are
// measured by turns in slices of 100 ms.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pwbench/inprocess.h"
#include "pw/EchoAgent.h"
#include "pw/buffsock.h"

using Clock = std::chrono::steady_clock;

namespace {

const std::string kRequest = "01.echo hello world\r\n";
const std::string kReply = "01 000 hello world\r\n";

void fail(const char* what) { throw std::runtime_error(std::string(what) + ": " + std::strerror(errno)); }

std::uint16_t boundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) fail("getsockname");
  return ntohs(a.sin_port);
}

// The baseline: one thread, one epoll set, each line answered with "<id> 000 <arguments>" as soon
// as it is complete.
class BaselineServer {
 public:
  BaselineServer() {
    listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    int one = 1;
    ::setsockopt(listen_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fail("bind");
    if (::listen(listen_, 128) != 0) fail("listen");
    port_ = boundPort(listen_);
    ep_ = ::epoll_create1(0);
    wake_ = makeWakePipe();
    add(listen_);
    add(wake_[0]);
    thread_ = std::thread([this] { loop(); });
  }
  ~BaselineServer() {
    char c = 1;
    (void)!::write(wake_[1], &c, 1);
    thread_.join();
    for (int fd : {listen_, ep_, wake_[0], wake_[1]}) ::close(fd);
  }
  std::uint16_t port() const { return port_; }

 private:
  static std::array<int, 2> makeWakePipe() {
    std::array<int, 2> p{};
    if (::pipe2(p.data(), O_NONBLOCK) != 0) fail("pipe");
    return p;
  }
  void add(int fd) {
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    ::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev);
  }
  void loop() {
    std::vector<std::string> pending(65536);
    epoll_event events[64];
    char buf[4096];
    for (;;) {
      int n = ::epoll_wait(ep_, events, 64, -1);
      for (int i = 0; i < n; ++i) {
        int fd = events[i].data.fd;
        if (fd == wake_[0]) return;
        if (fd == listen_) {
          int c;
          while ((c = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK)) >= 0) add(c);
          continue;
        }
        ssize_t got = ::recv(fd, buf, sizeof buf, 0);
        if (got <= 0) {
          ::close(fd);
          pending[static_cast<std::size_t>(fd)].clear();
          continue;
        }
        std::string& in = pending[static_cast<std::size_t>(fd)];
        in.append(buf, static_cast<std::size_t>(got));
        std::string out;
        std::size_t end;
        while ((end = in.find("\r\n")) != std::string::npos) {
          std::string line = in.substr(0, end);
          in.erase(0, end + 2);
          std::size_t dot = line.find('.');
          std::size_t blank = line.find(' ', dot);
          out += line.substr(0, dot) + " 000 " + (blank == std::string::npos ? "" : line.substr(blank + 1)) + "\r\n";
        }
        if (!out.empty()) (void)!::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
      }
    }
  }
  int listen_ = -1;
  int ep_ = -1;
  std::array<int, 2> wake_{};
  std::uint16_t port_ = 0;
  std::thread thread_;
};

// Clients that each keep one request outstanding: a reply is checked and answered with the next
// request at once. One thread drives all of them.
class ClientSet {
 public:
  ClientSet(std::uint16_t port, int clients) : in_(static_cast<std::size_t>(clients)) {
    ep_ = ::epoll_create1(0);
    for (int i = 0; i < clients; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_port = htons(port);
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fail("connect");
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u32 = static_cast<std::uint32_t>(i);
      ::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev);
      fds_.push_back(fd);
    }
    for (int fd : fds_) (void)!::send(fd, kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
  }
  ~ClientSet() {
    for (int fd : fds_) ::close(fd);
    ::close(ep_);
  }
  // Drives the clients for the time given; the round trips completed meanwhile.
  long long run(Clock::duration time) {
    long long done = 0;
    auto end = Clock::now() + time;
    epoll_event events[64];
    char buf[4096];
    while (Clock::now() < end) {
      int n = ::epoll_wait(ep_, events, 64, 10);
      for (int k = 0; k < n; ++k) {
        std::size_t i = events[k].data.u32;
        ssize_t got = ::recv(fds_[i], buf, sizeof buf, 0);
        if (got <= 0) throw std::runtime_error("the server closed a connection");
        in_[i].append(buf, static_cast<std::size_t>(got));
        while (in_[i].size() >= kReply.size()) {
          if (in_[i].compare(0, kReply.size(), kReply) != 0) throw std::runtime_error("unexpected reply: " + in_[i]);
          in_[i].erase(0, kReply.size());
          ++done;
          (void)!::send(fds_[i], kRequest.data(), kRequest.size(), MSG_NOSIGNAL);
        }
      }
    }
    return done;
  }

 private:
  int ep_ = -1;
  std::vector<int> fds_;
  std::vector<std::string> in_;
};

// Round trips per second of two servers with the same number of clients, measured by turns.
std::pair<double, double> compare(std::uint16_t a, std::uint16_t b, int clients, double seconds) {
  ClientSet ca(a, clients), cb(b, clients);
  return pwbench::byTurns(ca, cb, seconds);
}

// For the report: the socket library alone answering on one thread, without workers or queues,
// so that the agent's figure can be split into what the socket library costs and what the
// framework adds.
class SocketLibraryServer : public pw::TMsgThread {
 public:
  explicit SocketLibraryServer(std::uint16_t Port) : FPort(Port) {}

 protected:
  void Execute() override {
    auto server = std::make_shared<pw::TServerSocket>();
    server->MaxConnections = 1024;
    server->SetPort(std::to_string(FPort));
    server->OnAccept = [](pw::TSockCtrl*, pw::TSocketBase* s) {
      auto* line = static_cast<pw::TLineSocket*>(s);
      line->OnLine = [](pw::TLineSocketBase* Sender, const std::string& Line, bool) {
        auto* l = static_cast<pw::TLineSocket*>(Sender);
        std::size_t dot = Line.find('.');
        std::size_t blank = Line.find(' ', dot);
        l->WriteLine(Line.substr(0, dot) + " 000 " + (blank == std::string::npos ? "" : Line.substr(blank + 1)));
        l->Flush();
      };
    };
    server->OnDisconnect = [](pw::TSockCtrl*, pw::TSocketBase* s) { s->Close(); };
    server->Listen(pw::SocketClassOf<pw::TLineSocket>());
    Run();
  }

 private:
  std::uint16_t FPort;
};

// Connecting until the listener is up.
void awaitListener(std::uint16_t port) {
  for (int i = 0; i < 500; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool up = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    if (up) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  throw std::runtime_error("the echo agent does not listen");
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::max(0.2, std::atof(argv[1])) : 2.0;
  // A client of the reference server that leaves may reset its connection: no news for the report.
  pw::SetApplicationExceptionHandler([](const std::exception&) {});
  try {
    auto agentHolder = std::make_unique<pwbench::InProcessAgent<pw::TEchoSocketThread>>("PwEcho", "EchoAgent");
    auto& agent = *agentHolder;
    BaselineServer baseline;
    awaitListener(agent.port());
    // PW_BENCH_AGENT_ONLY=<clients>: only the echo agent, for profiling.
    if (const char* only = std::getenv("PW_BENCH_AGENT_ONLY")) {
      ClientSet c(agent.port(), std::atoi(only));
      auto t0 = Clock::now();
      long long n = c.run(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
      std::printf("%.0f/s\n", static_cast<double>(n) / std::chrono::duration<double>(Clock::now() - t0).count());
      return 0;
    }
    std::printf("echo round trips per second over loopback, one request outstanding per client\n");
    double ratio64 = 0;
    for (int clients : {1, 16, 64}) {
      auto [mine, base] = compare(agent.port(), baseline.port(), clients, seconds);
      std::printf("%2d clients   echo agent %9.0f/s   baseline epoll server %9.0f/s   ratio %.2f\n", clients, mine,
                  base, mine / base);
      if (clients == 64) ratio64 = mine / base;
    }
    {
      // The socket controls of a process live on one thread: the agent's go before these come.
      agentHolder.reset();
      std::uint16_t port = pwbench::freePort();
      auto lib = std::make_shared<SocketLibraryServer>(port);
      lib->Start();
      awaitListener(port);
      auto [mine, base] = compare(port, baseline.port(), 64, seconds);
      std::printf("64 clients   for reference, the socket library alone on one thread %9.0f/s   ratio %.2f\n", mine,
                  mine / base);
      lib->Terminate();
      lib->WaitFor();
    }
    std::printf("goal: ratio at least 0.50 at 64 clients: %s\n", ratio64 >= 0.5 ? "met" : "not met");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_agent: %s\n", e.what());
    return 1;
  }
  return 0;
}
