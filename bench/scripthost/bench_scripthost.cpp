// Statements per second of a loop-heavy script (string building, arithmetic, procedure calls) run
// through the transaction-server agent's script host, "runscript" over loopback, next to the same
// algorithm in C++ and to the same script in a bare engine, all measured in the same run.
//
// Usage: bench_scripthost [ITERATIONS] (default 300000). The statement count is the engine's for
// the script; the agent's figure includes the request's whole road (reading the file, making the
// engine, compiling, the reply).
#include "plat/program.h"
#include "plat/vbscript.h"
#include "pw/MtsAgent.h"
#include "pw/NTSrvc.h"
#include "pw/ScriptHost.h"
#include "pwbench/inprocess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kRounds = 3;

const char* const kScript = R"(
Function DigitSum(ByVal n)
  Dim s
  s = 0
  Do While n > 0
    s = s + n Mod 10
    n = n \ 10
  Loop
  DigitSum = s
End Function

Sub AddField(line, ByVal value)
  If Len(line) > 0 Then line = line & ","
  line = line & Hex(value)
End Sub

Dim n, i, line, checksum, lines
n = CLng(KvAgent.Parameters(0))
line = "": checksum = 0: lines = 0
For i = 1 To n
  checksum = (checksum * 7 + DigitSum(i)) Mod 1000003
  AddField line, i Mod 4096
  If Len(line) > 200 Then
    lines = lines + 1
    checksum = (checksum + InStr(line, "FF")) Mod 1000003
    line = ""
  End If
Next
KvAgent.SetScriptResult 0, checksum & " " & lines & " " & Len(line)
)";

// The same algorithm, step for step; its reply as the script sets it.
long long digitSum(long long n) {
  long long s = 0;
  while (n > 0) {
    s += n % 10;
    n /= 10;
  }
  return s;
}

void addField(std::string& line, long long value) {
  if (!line.empty()) line += ',';
  char hex[24];
  std::snprintf(hex, sizeof hex, "%llX", value);
  line += hex;
}

std::string native(int iterations) {
  long long checksum = 0, lines = 0;
  std::string line;
  for (int i = 1; i <= iterations; ++i) {
    checksum = (checksum * 7 + digitSum(i)) % 1000003;
    addField(line, i % 4096);
    if (line.size() > 200) {
      ++lines;
      std::size_t at = line.find("FF");
      checksum = (checksum + (at == std::string::npos ? 0 : static_cast<long long>(at) + 1)) % 1000003;
      line.clear();
    }
  }
  return "000 " + std::to_string(checksum) + " " + std::to_string(lines) + " " + std::to_string(line.size());
}

// KvAgent for the bare engine: the iterations as parameter 0, and the result.
class Agent : public plat::ScriptObject {
 public:
  Agent(int iterations, std::string* reply) : iterations_(iterations), reply_(reply) {}
  std::optional<std::int32_t> memberId(std::string_view name) const override {
    if (name == "Parameters") return 1;
    if (name == "SetScriptResult") return 2;
    return std::nullopt;
  }
  plat::ScriptVariant invoke(std::int32_t id, plat::InvokeKind, std::span<plat::ScriptArg> args) override {
    if (id == 1) return plat::ScriptVariant::fromString(std::to_string(iterations_));
    char code[16];
    std::snprintf(code, sizeof code, "%3.3d", args[0].value->toLong());
    *reply_ = std::string(code) + " " + args[1].value->toString();
    return {};
  }

 private:
  int iterations_;
  std::string* reply_;
};

class Site : public plat::ScriptSite {
 public:
  explicit Site(std::shared_ptr<Agent> agent) : agent_(std::move(agent)) {}
  std::shared_ptr<plat::ScriptObject> getItemObject(std::string_view) override { return agent_; }
  void onScriptError(const plat::ScriptErrorInfo& e) override {
    throw std::runtime_error("script error: " + e.description + " (line " + std::to_string(e.line + 1) + ")");
  }

 private:
  std::shared_ptr<Agent> agent_;
};

// The script in an engine of its own: its reply and statement count.
std::pair<std::string, std::uint64_t> bareEngine(int iterations) {
  std::string reply;
  Site site(std::make_shared<Agent>(iterations, &reply));
  auto engine = plat::ScriptEngine::create(plat::ScriptEngine::kVBScriptName, site);
  engine->addNamedItem("KvAgent");
  engine->parseScriptText(kScript);
  return {reply, engine->statementCount()};
}

// The transaction-server agent in this process (the script host switched on first), with the
// script in its Scripts folder, and one connection to it.
class MtsAgent {
 public:
  MtsAgent() : agent_("PwMts", "MtsAgent"), client_(writeScript(agent_)) {}

  // One request and its reply, without the transaction ID.
  std::string request(const std::string& line) {
    std::string reply = client_.request(line);
    return reply.size() > 3 ? reply.substr(3) : reply;
  }

 private:
  static std::uint16_t writeScript(const pwbench::InProcessAgent<pw::TMtsSocketThread>& agent) {
    fs::create_directories(agent.dir() / "Scripts");
    std::ofstream(agent.dir() / "Scripts" / "loop.vbs") << kScript;
    return agent.port();
  }

  pwbench::InProcessAgent<pw::TMtsSocketThread> agent_;
  pwbench::LineClient client_;
};

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The best of the rounds.
template <class F>
double best(double sofar, F&& f) {
  auto t0 = Clock::now();
  f();
  return std::min(sofar, seconds(Clock::now() - t0));
}

}  // namespace

int main(int argc, char** argv) {
  int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 300000;
  try {
    pw::EnableScriptHost();
    MtsAgent agent;
    const std::string request = "01.runscript loop.vbs " + std::to_string(iterations);
    std::string viaAgent, viaEngine, viaCpp;
    std::uint64_t statements = 0;
    double tAgent = 1e30, tEngine = 1e30, tCpp = 1e30;
    for (int round = 0; round < kRounds; ++round) {
      tAgent = best(tAgent, [&] { viaAgent = agent.request(request); });
      tEngine = best(tEngine, [&] { std::tie(viaEngine, statements) = bareEngine(iterations); });
      tCpp = best(tCpp, [&] { viaCpp = native(iterations); });
    }
    if (viaAgent != viaCpp || viaEngine != viaCpp) {
      std::fprintf(stderr, "results differ: agent '%s', engine '%s', C++ '%s'\n", viaAgent.c_str(), viaEngine.c_str(),
                   viaCpp.c_str());
      return 1;
    }
    double sAgent = static_cast<double>(statements) / tAgent;
    double sEngine = static_cast<double>(statements) / tEngine;
    double sCpp = static_cast<double>(statements) / tCpp;
    std::printf("loop script through runscript (%d iterations, %llu statements)\n", iterations,
                static_cast<unsigned long long>(statements));
    std::printf("  agent (runscript): %8.1f ms  %14.0f statements/s\n", tAgent * 1000, sAgent);
    std::printf("  engine alone:      %8.1f ms  %14.0f statements/s\n", tEngine * 1000, sEngine);
    std::printf("  C++:               %8.1f ms  %14.0f statements/s (same algorithm)\n", tCpp * 1000, sCpp);
    std::printf("  ratio C++/agent: %.1f   agent/engine alone: %.2f\n", sCpp / sAgent, sAgent / sEngine);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_scripthost: %s\n", e.what());
    return 1;
  }
  return 0;
}
