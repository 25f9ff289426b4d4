// An agent of the suite run inside a benchmark's process: its socket thread started as its
// program would start it, with its settings file in a temporary folder that stands for the
// program's folder, listening on a free loopback port.
#pragma once

// The suite's headers come first: the socket loader declares members named like the byte-order
// macros that <arpa/inet.h> defines in optimised builds.
#include "plat/program.h"
#include "pw/NTSrvc.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

namespace pwbench {

[[noreturn]] inline void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The port a socket is bound to.
inline std::uint16_t boundPort(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) fail("getsockname");
  return ntohs(a.sin_port);
}

// A loopback TCP port that was free a moment ago.
inline std::uint16_t freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) fail("bind");
  std::uint16_t port = boundPort(fd);
  ::close(fd);
  return port;
}

// Program is the program's name ("PwEcho"), Word its service word ("EchoAgent"); Settings are
// further lines of its settings file after the [Listen] section; Prepare runs on the folder
// before the agent starts.
template <class SocketThread>
class InProcessAgent {
 public:
  template <class Prepare>
  InProcessAgent(const std::string& Program, const std::string& Word, const std::string& Settings, Prepare prepare) {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = (std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("bench_" + Program + ".XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) fail("mkdtemp");
    dir_ = tmpl;
    port_ = freePort();
    std::ofstream(dir_ / (Program + ".INI")) << "[Listen]\nTcpListenPort=" << port_ << "\n" << Settings;
    prepare(dir_);
    ::setenv("PW_SCM_DIR", (dir_ / "scm").c_str(), 1);
    ::unsetenv("PW_NET_TRANSPORTS");
    plat::setProgramFile((dir_ / Program).string());
    pw::AssignServiceName("Pelliwen" + Word);
    pw::AssignServiceDisplayName("Pelliwen " + Word);
    thread_ = std::make_shared<SocketThread>();
    thread_->Start();
  }
  InProcessAgent(const std::string& Program, const std::string& Word)
      : InProcessAgent(Program, Word, "", [](const std::filesystem::path&) {}) {}
  ~InProcessAgent() {
    thread_->Terminate();
    thread_->WaitFor();
    std::filesystem::remove_all(dir_);
  }
  InProcessAgent(const InProcessAgent&) = delete;
  InProcessAgent& operator=(const InProcessAgent&) = delete;

  std::uint16_t port() const { return port_; }
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::uint16_t port_ = 0;
  std::shared_ptr<SocketThread> thread_;
};

}  // namespace pwbench
