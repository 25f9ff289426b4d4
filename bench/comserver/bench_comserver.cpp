// Echo round trips per second through the communications server (PwCom relaying to PwEcho) next to
// the same round trips straight to the echo agent, with 1 and 64 clients that keep one request
// outstanding each. Both programs run as they ship, in console mode, from a folder of their own.
//
// Usage: bench_comserver [SECONDS] (default 2 per client count). The two roads are measured by
// turns (pwbench::byTurns).
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pwbench/loopback.h"

extern char** environ;

namespace fs = std::filesystem;
using pwbench::Clock;

namespace {

const std::string kReply = "01 000 hello world\r\n";

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what + ": " + std::strerror(errno)); }

int connectTo(std::uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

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
  if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) fail("send");
  return readLine(fd);
}

// One of the two programs, started from the bench's folder, stopped as Ctrl+C stops it.
class Program {
 public:
  Program(const fs::path& dir, const std::string& name, const std::string& settings) : port_(pwbench::freePort()) {
    fs::create_symlink(fs::path(PW_BENCH_BIN_DIR) / name, dir / name);
    std::ofstream(dir / (name + ".INI")) << "[Listen]\nTcpListenPort=" << port_ << "\n" << settings;
    std::string program = (dir / name).string(), mode = "/CONSOLE", log = (dir / (name + ".log")).string();
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    char* argv[] = {program.data(), mode.data(), nullptr};
    int rc = posix_spawn(&pid_, program.c_str(), &files, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) throw std::runtime_error("cannot start " + name);
    for (int i = 0; i < 1000; ++i) {
      if (int fd = connectTo(port_); fd >= 0) {
        ::close(fd);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error(name + " does not listen; see " + log);
  }
  ~Program() {
    ::kill(pid_, SIGINT);
    ::waitpid(pid_, nullptr, 0);
  }
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_;
  pid_t pid_ = -1;
};

// Clients on one road that each keep one request outstanding: a reply is checked and answered
// with the next request at once. One thread drives all of them.
class Road {
 public:
  // Relayed: each client is greeted, opens the agent and sends through its alias.
  Road(std::uint16_t port, int clients, bool relayed)
      : request_(relayed ? "01.ECHO.echo hello world\r\n" : "01.echo hello world\r\n"),
        received_(static_cast<std::size_t>(clients)) {
    ep_ = ::epoll_create1(0);
    for (int i = 0; i < clients; ++i) {
      // One at a time, each answered once, so that no connection waits in a full listen queue.
      int fd = connectTo(port);
      if (fd < 0) fail("connect");
      if (relayed && readLine(fd).compare(0, 7, "00 000 ") != 0) throw std::runtime_error("no greeting");
      if (relayed && ask(fd, "01.OpenAgent ECHO") != "01 000 Pelliwen EchoAgent")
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
  double seconds = argc > 1 ? std::max(0.2, std::atof(argv[1])) : 2.0;
  fs::path dir;
  int status = 0;
  try {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = (fs::path(tmp && *tmp ? tmp : "/tmp") / "bench_comserver.XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) fail("mkdtemp");
    dir = tmpl;
    ::setenv("PW_SCM_DIR", (dir / "scm").c_str(), 1);
    ::setenv("PW_NET_RUNTIME_DIR", (dir / "rt").c_str(), 1);
    ::unsetenv("PW_NET_TRANSPORTS");
    fs::create_directories(dir / "scm");
    Program echo(dir, "PwEcho", "");
    Program com(dir, "PwCom",
                "[Agent Aliases]\nECHO=Echo agent\n[ECHO]\nProtocol=TCP/IP\nTcpAddress=127.0.0.1\nTcpPort=" +
                    std::to_string(echo.port()) + "\n");
    std::printf("echo round trips per second over loopback, one request outstanding per client\n");
    bool met = true;
    for (int clients : {1, 64}) {
      Road relayed(com.port(), clients, true), direct(echo.port(), clients, false);
      auto [r, d] = pwbench::byTurns(relayed, direct, seconds);
      std::printf("%2d clients   relayed by PwCom %9.0f/s   straight to PwEcho %9.0f/s   ratio %.2f\n", clients, r, d,
                  r / d);
      met = met && r / d >= 0.5;
    }
    std::printf("goal: ratio at least 0.50 at 1 and 64 clients: %s\n", met ? "met" : "not met");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_comserver: %s\n", e.what());
    status = 1;
  }
  if (!dir.empty()) fs::remove_all(dir);
  return status;
}
