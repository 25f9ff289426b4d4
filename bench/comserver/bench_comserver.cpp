// Echo round trips per second through the communications server (PwCom relaying to PwEcho) next to
// the same round trips straight to the echo agent and through a bare relay, with 1 and 64 clients
// that keep one request outstanding each. Both programs run as they ship, in console mode, from a
// folder of their own.
//
// A relay adds a second hop: with one client its floor is the bare relay, a minimal epoll program
// of the benchmark's own that forwards each line from the client to PwEcho (without the alias, as
// PwCom does) and each reply back. With many clients the relay must keep up with the agent, so
// there the figure stands against the round trips straight to PwEcho.
//
// Usage: bench_comserver [SECONDS [FOLDER]] (default 3 per client count; the programs of this build,
// or those in FOLDER). The roads are measured by turns, each by its best round (pwbench::byTurns).
#include <fcntl.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "pwbench/bare.h"
#include "pwbench/loopback.h"
#include "pwbench/program.h"

namespace fs = std::filesystem;
using pwbench::Clock;

namespace {

const std::string kReply = "01 000 hello world\r\n";

// Blocking, for the set-up of a connection: one line without its line end.
std::string readLine(int fd) {
  std::string line;
  char c;
  while (::recv(fd, &c, 1, 0) == 1) {
    if (c == '\n') break;
    if (c != '\r') line += c;
  }
  return line;
}

std::string ask(int fd, const std::string& request) {
  std::string line = request + "\r\n";
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size()))
    pwbench::failErrno("send");
  return readLine(fd);
}

// The floor of one client: one thread that gives every client a connection of its own to the agent,
// forwards each complete line from the client without its alias ("01.ECHO.echo x" goes on as
// "01.echo x") and each line from the agent back unchanged, the lines of one receive in one send.
class BareRelay : public pwbench::BareServer {
 public:
  explicit BareRelay(std::uint16_t AgentPort) : agentPort_(AgentPort), ends_(65536) { start(); }
  ~BareRelay() override { stop(); }

 private:
  struct End {
    int peer = -1;
    bool client = false;
    std::string in;
  };
  void accepted(int fd) override {
    int agent = pwbench::connectLoopback(agentPort_);
    if (agent < 0) {
      ::close(fd);
      return;
    }
    ::fcntl(agent, F_SETFL, O_NONBLOCK);
    ends_[static_cast<std::size_t>(fd)] = {agent, true, {}};
    ends_[static_cast<std::size_t>(agent)] = {fd, false, {}};
    watch(fd);
    watch(agent);
  }
  void readable(int fd) override {
    End& end = ends_[static_cast<std::size_t>(fd)];
    char buf[4096];
    ssize_t got = ::recv(fd, buf, sizeof buf, 0);
    if (got <= 0) {
      ::close(fd);
      if (end.peer >= 0) ::close(end.peer);
      ends_[static_cast<std::size_t>(end.peer)] = {};
      end = {};
      return;
    }
    end.in.append(buf, static_cast<std::size_t>(got));
    std::string out;
    pwbench::forEachLine(end.in, [&](std::string_view line) {
      if (end.client) {
        std::size_t id = line.find('.'), alias = line.find('.', id + 1);
        out.append(line.substr(0, id + 1)).append(line.substr(alias + 1));
      } else {
        out.append(line);
      }
      out.append("\r\n");
    });
    if (!out.empty()) pwbench::sendAll(end.peer, out);
  }
  std::uint16_t agentPort_;
  std::vector<End> ends_;
};

// The bare relay as a program of its own, as PwCom is: a child process of the benchmark (forked
// before the benchmark starts any thread), which ends when the benchmark lets go of it.
class BareRelayProgram {
 public:
  explicit BareRelayProgram(std::uint16_t AgentPort) {
    int toChild[2], fromChild[2];
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) pwbench::failErrno("pipe");
    pid_ = ::fork();
    if (pid_ < 0) pwbench::failErrno("fork");
    if (pid_ == 0) {
      ::close(toChild[1]);
      ::close(fromChild[0]);
      {
        BareRelay relay(AgentPort);
        std::uint16_t port = relay.port();
        (void)!::write(fromChild[1], &port, sizeof port);
        char c;
        while (::read(toChild[0], &c, 1) > 0) {
        }
      }
      ::_exit(0);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    stop_ = toChild[1];
    bool ok = ::read(fromChild[0], &port_, sizeof port_) == sizeof port_;
    ::close(fromChild[0]);
    if (!ok) throw std::runtime_error("the bare relay did not start");
  }
  ~BareRelayProgram() {
    ::close(stop_);
    ::waitpid(pid_, nullptr, 0);
  }
  BareRelayProgram(const BareRelayProgram&) = delete;
  BareRelayProgram& operator=(const BareRelayProgram&) = delete;
  std::uint16_t port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int stop_ = -1;
  std::uint16_t port_ = 0;
};

// Clients on one road that each keep one request outstanding: a reply is checked and answered
// with the next request at once. One thread drives all of them.
class Road {
 public:
  enum Kind { Direct, ViaPwCom, ViaBareRelay };
  // Through PwCom each client is greeted and opens the agent; through a relay it sends through the
  // agent's alias.
  Road(std::uint16_t port, int clients, Kind kind)
      : request_(kind == Direct ? "01.echo hello world\r\n" : "01.ECHO.echo hello world\r\n"),
        received_(static_cast<std::size_t>(clients)) {
    ep_ = ::epoll_create1(0);
    for (int i = 0; i < clients; ++i) {
      // One at a time, each answered once, so that no connection waits in a full listen queue.
      int fd = pwbench::connectLoopback(port);
      if (fd < 0) pwbench::failErrno("connect");
      if (kind == ViaPwCom && readLine(fd).compare(0, 7, "00 000 ") != 0) throw std::runtime_error("no greeting");
      if (kind == ViaPwCom && ask(fd, "01.OpenAgent ECHO") != "01 000 Pelliwen EchoAgent")
        throw std::runtime_error("the agent does not open");
      if (ask(fd, request_.substr(0, request_.size() - 2)) + "\r\n" != kReply)
        throw std::runtime_error("unexpected reply");
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u32 = static_cast<std::uint32_t>(i);
      ::epoll_ctl(ep_, EPOLL_CTL_ADD, fd, &ev);
      fds_.push_back(fd);
    }
    for (int fd : fds_) send(fd);
  }
  ~Road() {
    for (int fd : fds_) ::close(fd);
    ::close(ep_);
  }

  // Drives the clients for the time given; the round trips completed meanwhile.
  long long run(Clock::duration time) {
    long long done = 0;
    epoll_event events[64];
    char chunk[4096];
    for (auto end = Clock::now() + time; Clock::now() < end;) {
      int n = ::epoll_wait(ep_, events, 64, 10);
      for (int k = 0; k < n; ++k) {
        std::uint32_t i = events[k].data.u32;
        ssize_t got = ::recv(fds_[i], chunk, sizeof chunk, 0);
        if (got <= 0) throw std::runtime_error("a server closed a connection");
        std::string& in = received_[i];
        in.append(chunk, static_cast<std::size_t>(got));
        for (; in.size() >= kReply.size(); ++done) {
          if (in.compare(0, kReply.size(), kReply) != 0) throw std::runtime_error("unexpected reply: " + in);
          in.erase(0, kReply.size());
          send(fds_[i]);
        }
      }
    }
    return done;
  }

 private:
  void send(int fd) { (void)!::send(fd, request_.data(), request_.size(), MSG_NOSIGNAL); }

  std::string request_;
  int ep_ = -1;
  std::vector<int> fds_;
  std::vector<std::string> received_;
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = argc > 1 ? std::max(0.2, std::atof(argv[1])) : 3.0;
  const fs::path bin = argc > 2 ? fs::path(argv[2]) : fs::path(PW_BENCH_BIN_DIR);
  fs::path dir;
  int status = 0;
  try {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = (fs::path(tmp && *tmp ? tmp : "/tmp") / "bench_comserver.XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) pwbench::failErrno("mkdtemp");
    dir = tmpl;
    ::setenv("PW_NET_RUNTIME_DIR", (dir / "rt").c_str(), 1);
    pwbench::Program echo(bin, dir, "PwEcho", "");
    pwbench::Program com(bin, dir, "PwCom",
                         "[Agent Aliases]\nECHO=Echo agent\n[ECHO]\nProtocol=TCP/IP\nTcpAddress=127.0.0.1\nTcpPort=" +
                             std::to_string(echo.port()) + "\n");
    BareRelayProgram bare(echo.port());
    // PW_BENCH_COM_ONLY=<clients>[:direct|:bare]: only the road through PwCom (or one of the others),
    // for profiling.
    if (const char* only = std::getenv("PW_BENCH_COM_ONLY")) {
      std::string which = only;
      Road::Kind kind = Road::ViaPwCom;
      std::uint16_t port = com.port();
      if (which.find(":direct") != std::string::npos) kind = Road::Direct, port = echo.port();
      if (which.find(":bare") != std::string::npos) kind = Road::ViaBareRelay, port = bare.port();
      Road road(port, std::atoi(only), kind);
      auto t0 = Clock::now();
      long long n = road.run(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds)));
      double took = std::chrono::duration<double>(Clock::now() - t0).count();
      std::printf("%.0f/s %lld\n", static_cast<double>(n) / took, n);
    } else {
      std::printf("echo round trips per second over loopback, one request outstanding per client\n");
      bool met = true;
      {
        Road relayed(com.port(), 1, Road::ViaPwCom), floor(bare.port(), 1, Road::ViaBareRelay),
            direct(echo.port(), 1, Road::Direct);
        auto rates = pwbench::byTurns({[&](Clock::duration d) { return relayed.run(d); },
                                       [&](Clock::duration d) { return floor.run(d); },
                                       [&](Clock::duration d) { return direct.run(d); }},
                                      seconds);
        std::printf(" 1 client    relayed by PwCom %9.0f/s   bare relay %9.0f/s           ratio %.2f   (straight to "
                    "PwEcho %9.0f/s)\n",
                    rates[0], rates[1], rates[0] / rates[1], rates[2]);
        met = met && rates[0] / rates[1] >= 0.8;
      }
      {
        // The bare relay beside them shows what one thread relaying two hops can do at best.
        Road relayed(com.port(), 64, Road::ViaPwCom), direct(echo.port(), 64, Road::Direct),
            floor(bare.port(), 64, Road::ViaBareRelay);
        auto rates = pwbench::byTurns({[&](Clock::duration d) { return relayed.run(d); },
                                       [&](Clock::duration d) { return direct.run(d); },
                                       [&](Clock::duration d) { return floor.run(d); }},
                                      seconds);
        std::printf("64 clients   relayed by PwCom %9.0f/s   straight to PwEcho %9.0f/s   ratio %.2f   (bare relay "
                    "%9.0f/s, ratio %.2f)\n",
                    rates[0], rates[1], rates[0] / rates[1], rates[2], rates[2] / rates[1]);
        met = met && rates[0] / rates[1] >= 0.8;
      }
      std::printf("goal: ratio at least 0.80 at 1 client (against the bare relay) and at 64 clients (against "
                  "straight to PwEcho): %s\n",
                  met ? "met" : "not met");
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_comserver: %s\n", e.what());
    status = 1;
  }
  if (!dir.empty()) fs::remove_all(dir);
  return status;
}
