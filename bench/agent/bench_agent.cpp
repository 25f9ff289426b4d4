// Echo round trips per second over loopback: the echo agent (socket thread, ten workers, both
// queues) next to the least a server can do for the same lines with the same replies, driven by 1,
// 16 and 64 clients that keep one request outstanding each. With one client the floor is a bare
// server with the agent's own hand-off (a socket thread that passes each line to a worker thread
// and sends the reply it gets back); with many, a bare epoll server that answers on one thread, with
// the bare hand-off server beside it for what the hand-off itself costs with that many clients.
//
// Usage: bench_agent [SECONDS] (default 3 per server and client count). The servers are measured by
// turns in slices of 100 ms, each by its best round (pwbench::byTurns).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pwbench/bare.h"
#include "pwbench/inprocess.h"
#include "pw/EchoAgent.h"
#include "pw/buffsock.h"

using Clock = std::chrono::steady_clock;

namespace {

const std::string kRequest = "01.echo hello world\r\n";
const std::string kReply = "01 000 hello world\r\n";

// The baseline: one thread, one epoll set, each line answered with "<id> 000 <arguments>" as soon
// as it is complete, the replies of one receive in one send.
class BaselineServer : public pwbench::BareServer {
 public:
  BaselineServer() { start(); }
  ~BaselineServer() override { stop(); }

 private:
  void readable(int fd) override {
    std::string* received = receive(fd, 4096);
    if (!received) return;
    std::string& in = *received;
    std::string out;
    pwbench::forEachLine(in, [&](std::string_view line) { pwbench::appendEchoReply(line, out); });
    if (!out.empty()) pwbench::sendAll(fd, out);
  }
};

// The floor of one client: the agent's architecture and nothing more. The socket thread hands each
// line to a worker thread through a condition variable; the worker makes the reply and hands it
// back through an eventfd, on which the socket thread wakes and sends it.
class HandOffServer : public pwbench::BareServer {
 public:
  HandOffServer() {
    replies_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    watch(replies_);
    worker_ = std::thread([this] { work(); });
    start();
  }
  ~HandOffServer() override {
    stop();
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    wake_.notify_one();
    worker_.join();
    ::close(replies_);
  }

 private:
  struct Item {
    int fd;
    std::string text;
  };
  void readable(int fd) override {
    if (fd == replies_) return sendReplies();
    std::string* received = receive(fd, 4096);
    if (!received) return;
    std::string& in = *received;
    pwbench::forEachLine(in, [&](std::string_view line) {
      {
        std::lock_guard lock(mutex_);
        requests_.push_back({fd, std::string(line)});
      }
      wake_.notify_one();
    });
  }
  void sendReplies() {
    std::uint64_t count;
    (void)!::read(replies_, &count, sizeof count);
    std::vector<Item> ready;
    {
      std::lock_guard lock(mutex_);
      ready.swap(done_);
    }
    for (const Item& r : ready) pwbench::sendAll(r.fd, r.text);
  }
  void work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return quit_ || !requests_.empty(); });
      if (quit_) return;
      Item request = std::move(requests_.front());
      requests_.pop_front();
      lock.unlock();
      Item reply{request.fd, {}};
      pwbench::appendEchoReply(request.text, reply.text);
      lock.lock();
      done_.push_back(std::move(reply));
      lock.unlock();
      std::uint64_t one = 1;
      (void)!::write(replies_, &one, sizeof one);
      lock.lock();
    }
  }
  int replies_ = -1;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Item> requests_;
  std::vector<Item> done_;
  bool quit_ = false;
  std::thread worker_;
};

// Clients that each keep one request outstanding: a reply is checked and answered with the next
// request at once. One thread drives all of them.
class ClientSet {
 public:
  ClientSet(std::uint16_t port, int clients) : in_(static_cast<std::size_t>(clients)) {
    ep_ = ::epoll_create1(0);
    for (int i = 0; i < clients; ++i) {
      int fd = pwbench::connectLoopback(port);
      if (fd < 0) pwbench::failErrno("connect");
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
  double seconds = argc > 1 ? std::max(0.2, std::atof(argv[1])) : 3.0;
  // A client of the reference server that leaves may reset its connection: no news for the report.
  pw::SetApplicationExceptionHandler([](const std::exception&) {});
  try {
    auto agentHolder = std::make_unique<pwbench::InProcessAgent<pw::TEchoSocketThread>>("PwEcho", "EchoAgent");
    auto& agent = *agentHolder;
    BaselineServer baseline;
    awaitListener(agent.port());
    HandOffServer handOff;
    // PW_BENCH_AGENT_ONLY=<clients>[:bare|:handoff]: only the echo agent (or one of the floors), for
    // profiling.
    if (const char* only = std::getenv("PW_BENCH_AGENT_ONLY")) {
      std::string which = only;
      std::uint16_t port = agent.port();
      if (which.find(":bare") != std::string::npos) port = baseline.port();
      if (which.find(":handoff") != std::string::npos) port = handOff.port();
      ClientSet c(port, std::atoi(only));
      auto t0 = Clock::now();
      long long n = c.run(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
      double took = std::chrono::duration<double>(Clock::now() - t0).count();
      std::printf("%.0f/s %lld\n", static_cast<double>(n) / took, n);
      return 0;
    }
    std::printf("echo round trips per second over loopback, one request outstanding per client\n");
    bool met = true;
    {
      ClientSet mine(agent.port(), 1), floor(handOff.port(), 1), bare(baseline.port(), 1);
      auto rates = pwbench::byTurns({[&](Clock::duration d) { return mine.run(d); },
                                     [&](Clock::duration d) { return floor.run(d); },
                                     [&](Clock::duration d) { return bare.run(d); }},
                                    seconds);
      std::printf(" 1 client    echo agent %9.0f/s   bare hand-off server %9.0f/s   ratio %.2f   (bare epoll server "
                  "%9.0f/s)\n",
                  rates[0], rates[1], rates[0] / rates[1], rates[2]);
      met = met && rates[0] / rates[1] >= 0.8;
    }
    for (int clients : {16, 64}) {
      // The bare hand-off server beside them shows what the hand-off to a worker and back costs
      // at best with as many clients.
      ClientSet mine(agent.port(), clients), bare(baseline.port(), clients), floor(handOff.port(), clients);
      auto rates = pwbench::byTurns({[&](Clock::duration d) { return mine.run(d); },
                                     [&](Clock::duration d) { return bare.run(d); },
                                     [&](Clock::duration d) { return floor.run(d); }},
                                    seconds);
      std::printf("%2d clients   echo agent %9.0f/s   bare epoll server %9.0f/s   ratio %.2f   (bare hand-off server "
                  "%9.0f/s, ratio %.2f)\n",
                  clients, rates[0], rates[1], rates[0] / rates[1], rates[2], rates[2] / rates[1]);
      if (clients == 16) met = met && rates[0] / rates[1] >= 0.8;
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
    std::printf("goal: ratio at least 0.80 at 1 client (against the bare hand-off server) and at 16 clients "
                "(against the bare epoll server): %s\n",
                met ? "met" : "not met");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_agent: %s\n", e.what());
    return 1;
  }
  return 0;
}
