// An agent of the suite run inside a benchmark's own process, as its program would run it: the
// settings file (a loopback TCP port of its own, and further sections) in a folder of its own,
// beside the program file it stands in for.
#pragma once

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

#include "plat/program.h"
#include "pwbench/loopback.h"
#include "pw/MainThrd.h"

namespace pwbench {

// TThread is the agent's socket thread; Program and Word name the program file and the service
// ("PwEcho", "EchoAgent"); Settings are sections of the settings file after [Listen].
template <class TThread>
class InProcessAgent {
 public:
  InProcessAgent(const std::string& Program, const std::string& Word, const std::string& Settings = "") {
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = (std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / ("bench_" + Program + ".XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder in " + tmpl);
    dir_ = tmpl;
    port_ = freePort();
    std::ofstream(dir_ / (Program + ".INI")) << "[Listen]\nTcpListenPort=" << port_ << "\n" << Settings;
    ::setenv("PW_SCM_DIR", (dir_ / "scm").c_str(), 1);
    ::unsetenv("PW_NET_TRANSPORTS");
    plat::setProgramFile((dir_ / Program).string());
    pw::SetServiceName(Word);
    pw::SetServiceDisplayName(Word);
    thread_ = std::make_shared<TThread>();
    thread_->Start();
  }
  ~InProcessAgent() {
    thread_->Terminate();
    thread_->WaitFor();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  InProcessAgent(const InProcessAgent&) = delete;
  InProcessAgent& operator=(const InProcessAgent&) = delete;
  std::uint16_t port() const { return port_; }
  // The folder standing for the program's own: its settings file, Scripts and the like.
  const std::filesystem::path& dir() const { return dir_; }

 private:
  std::filesystem::path dir_;
  std::uint16_t port_ = 0;
  std::shared_ptr<TThread> thread_;
};

}  // namespace pwbench
