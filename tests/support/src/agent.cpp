/*
 * Runs a built program as a child process in a temporary folder of its own. The constructor only
 * prepares that folder with the program, the scm folder and the settings file. start launches the
 * child and waits for its ready line; stop or the destructor ends it with SIGINT. The port is
 * chosen once and written into the settings, so it stays the same for each start.
 */
#include "pwtest/agent.h"

#include <signal.h>

#include <filesystem>
#include <sstream>

namespace pwtest {

std::vector<std::string> agentNames(const std::string& list) {
  std::vector<std::string> names;
  std::stringstream in(list);
  for (std::string name; std::getline(in, name, ',');)
    if (!name.empty()) names.push_back(name);
  return names;
}

AgentProcess::AgentProcess(const std::string& program, Options options)
    : program_(program), options_(std::move(options)), port_(freePort()) {
  linkProgram(dir_.path(), program_, options_.testBuild ? testBinDir() : binDir());
  std::filesystem::create_directories(dir_.path() / "scm");
  writeFile(dir_.path() / (program_ + ".INI"),
            "[Listen]\nTcpListenPort=" + std::to_string(port_) + "\n" + options_.listen + "\n" + options_.settings);
}

AgentProcess::~AgentProcess() {
  if (process_ && process_->running()) {
    process_->signal(SIGINT);
    process_->wait(30s);
  }
}

bool AgentProcess::start(std::chrono::milliseconds timeout) {
  Process::Options o;
  o.cwd = dir_.path();
  o.env = options_.env;
  // Set after the caller's variables are copied, so these win over entries of the same name.
  o.env["PW_SCM_DIR"] = (dir_.path() / "scm").string();
  o.env["PW_NET_RUNTIME_DIR"] = runtimeDir();
  if (options_.transports.empty()) {
    o.unsetEnv.push_back("PW_NET_TRANSPORTS");
  } else {
    o.env["PW_NET_TRANSPORTS"] = options_.transports;
  }
  process_ = std::make_unique<Process>(std::vector<std::string>{(dir_.path() / program_).string(), options_.mode}, o);
  return process_->waitForOutput("Accepting commands...", timeout);
}

std::optional<int> AgentProcess::stop(std::chrono::milliseconds timeout) {
  if (!process_) return std::nullopt;
  process_->signal(SIGINT);
  return process_->wait(timeout);
}

}  // namespace pwtest
