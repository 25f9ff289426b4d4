// PwFile as a process for the tests: started in console mode from a folder of its own, with its
// home folder beside it, and talked to over the line protocol.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "pwtest/agent.h"
#include "pwtest/support.h"

namespace pwfiletest {

namespace fs = std::filesystem;
using pwtest::AgentProcess;
using pwtest::LineClient;

using Exchange = std::pair<std::string, std::string>;

inline const std::string kAlphabet = "abcdefghijklmnopqrstuvwxyz";
inline const std::string kInvalidName = "The file name, directory name or volume label syntax is incorrect";

// Bytes of n, byte i being i % 251.
inline std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

class PwFile : public ::testing::Test {
 protected:
  // Starts PwFile with these further settings; its home folder (the default one, "Home" beside the
  // program) holds Files. Test switches (PW_AGENT_TEST_DELAY_MS) start its test build.
  void Start(const std::string& Settings = "", std::map<std::string, std::string> TestSwitches = {}) {
    AgentProcess::Options o;
    o.settings = Settings;
    o.testBuild = !TestSwitches.empty();
    o.env = std::move(TestSwitches);
    agent = std::make_unique<AgentProcess>("PwFile", o);
    home = agent->dir().path() / "Home";
    fs::create_directories(home);
    for (const auto& [name, bytes] : Files) pwtest::writeFile(home / name, bytes);
    ASSERT_TRUE(agent->start()) << agent->output();
  }
  LineClient& Connect(LineClient& c) {
    EXPECT_TRUE(c.connect(agent->port()));
    return c;
  }
  static void Expect(LineClient& c, const std::vector<Exchange>& Table) {
    for (const auto& [request, reply] : Table) EXPECT_EQ(c.request(request), reply) << request;
  }
  std::string Read(const std::string& Name) const { return pwtest::readFile(home / Name); }
  // Stops the agent: a clean end, and no failure logged on the way.
  void Stop() {
    EXPECT_EQ(agent->stop(), 0);
    std::string out = agent->output();
    for (const char* place : {"[FileAlias.Destroy]", "[FileWorkerThread.Unlock]", "[UnMapViewOfFile", "[CloseHandle",
                              "[WorkerThread.", "[SocketThread."})
      EXPECT_EQ(out.find(place), std::string::npos) << out;
  }

  std::map<std::string, std::string> Files;
  std::unique_ptr<AgentProcess> agent;
  fs::path home;
};

}  // namespace pwfiletest
