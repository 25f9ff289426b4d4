// A service program of the suite run as a console process from a temporary folder of its own: a
// link to the built program, its settings file with a free TCP listen port, and a private folder
// for the emulated transports and service control.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pwtest/support.h"

namespace pwtest {

// The agent programs a test of every agent names (pw_agents_test: "A,B,..."), in order.
std::vector<std::string> agentNames(const std::string& list);

class AgentProcess {
 public:
  struct Options {
    std::string mode = "/CONSOLE";
    std::string listen;    // more lines for the settings file's [Listen] section
    std::string settings;  // further sections of the settings file
    std::map<std::string, std::string> env;
    std::string transports;  // PW_NET_TRANSPORTS of the program ("spx;netbios:0"); empty: TCP/IP only
    // Run the program's test build (testBinDir()), which obeys the PW_*_TEST_* switches in env.
    bool testBuild = false;
  };
  // Links the program (by its name in the build's bin folder, or its test build) into a new folder
  // and writes its settings file; start() runs it.
  AgentProcess(const std::string& program, Options options);
  ~AgentProcess();

  // Starts the program and waits until it accepts commands; false when it did not come that far.
  bool start(std::chrono::milliseconds timeout = 20s);
  // Asks it to stop as Ctrl+C does and waits for its end; the exit code.
  std::optional<int> stop(std::chrono::milliseconds timeout = 60s);

  Process& process() { return *process_; }
  std::string output() const { return process_ ? process_->output() : std::string(); }
  uint16_t port() const { return port_; }
  const TempDir& dir() const { return dir_; }
  // The folder of the emulated transports, for clients of the test that speak them.
  std::string runtimeDir() const { return (dir_.path() / "rt").string(); }

 private:
  TempDir dir_{"pwagent"};
  std::string program_;
  Options options_;
  uint16_t port_ = 0;
  std::unique_ptr<Process> process_;
};

}  // namespace pwtest
