// A program of the suite run by a benchmark as it ships: in console mode, from a folder of its own
// holding a link to the program and its settings file, on a loopback port of its own; stopped as
// Ctrl+C stops it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "pwbench/loopback.h"

extern char** environ;

namespace pwbench {

class Program {
 public:
  // Starts Bin/Name from Dir (made when missing) with "[Listen] TcpListenPort" and Settings in its
  // settings file, the benchmark's environment plus Env ("NAME=value" items; the service-control
  // folder is one of Dir's own), its console going to Dir/<Name>.log; returns once it accepts
  // connections.
  Program(const std::filesystem::path& Bin, const std::filesystem::path& Dir, const std::string& Name,
          const std::string& Settings, const std::vector<std::string>& Env = {})
      : port_(freePort()) {
    std::filesystem::create_directories(Dir / "scm");
    std::filesystem::create_symlink(std::filesystem::absolute(Bin / Name), Dir / Name);
    std::ofstream(Dir / (Name + ".INI")) << "[Listen]\nTcpListenPort=" << port_ << "\n" << Settings;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      std::string kv = *e;
      if (kv.rfind("PW_NET_TRANSPORTS=", 0) != 0 && kv.rfind("PW_SCM_DIR=", 0) != 0) env.push_back(kv);
    }
    env.push_back("PW_SCM_DIR=" + (Dir / "scm").string());
    env.insert(env.end(), Env.begin(), Env.end());
    std::vector<char*> envp;
    for (std::string& kv : env) envp.push_back(kv.data());
    envp.push_back(nullptr);
    std::string program = (Dir / Name).string(), mode = "/CONSOLE", log = (Dir / (Name + ".log")).string();
    char* argv[] = {program.data(), mode.data(), nullptr};
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&files, 1, 2);
    int rc = posix_spawn(&pid_, program.c_str(), &files, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&files);
    if (rc != 0) throw std::runtime_error("cannot start " + Name);
    for (int i = 0; i < 2000; ++i) {
      if (accepts()) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    throw std::runtime_error(Name + " does not listen; see " + log);
  }
  ~Program() {
    ::kill(pid_, SIGINT);
    ::waitpid(pid_, nullptr, 0);
  }
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  std::uint16_t port() const { return port_; }

 private:
  bool accepts() const {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
  }

  std::uint16_t port_;
  pid_t pid_ = -1;
};

}  // namespace pwbench
