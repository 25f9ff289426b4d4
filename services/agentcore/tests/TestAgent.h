// A small agent of the tests' own, run in the test process on a loopback port: its worker's
// commands (echo, words, hold behind a gate, big, fail, wrongclass, none, script) and a fixture
// that starts and stops it and reads what it logged.
#pragma once

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <set>

#include "plat/eventlog.h"
#include "pw/AgentThrd.h"
#include "pw/KvProgramIni.h"
#include "pw/NTSrvc.h"
#include "pwtest/support.h"

namespace agenttest {

using namespace pw;
using namespace std::chrono_literals;

// Requests "hold" wait here until the test opens the gate, or lets some of them through; the gate
// counts them.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int passes = 0;
  int running = 0;
  int most = 0;

  void Pass() {
    std::unique_lock lock(m);
    ++running;
    most = std::max(most, running);
    cv.notify_all();
    cv.wait(lock, [this] { return open || passes > 0; });
    if (!open) --passes;
    --running;
    cv.notify_all();
  }
  void Open() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
  // Lets Count of the waiting requests through.
  void Let(int Count) {
    std::lock_guard lock(m);
    passes += Count;
    cv.notify_all();
  }
  bool WaitRunning(int n) {
    std::unique_lock lock(m);
    return cv.wait_for(lock, 10s, [&] { return running == n; });
  }
  int Most() {
    std::lock_guard lock(m);
    return most;
  }
};
inline Gate* gate = nullptr;

struct TTestLineSocket : TAgentLineSocket {
  static inline std::atomic<int> Live{0};
  TTestLineSocket() { ++Live; }
  ~TTestLineSocket() override { --Live; }
};
inline std::shared_ptr<TAgentLineSocket> heldConnection;

class TTestWorker : public TWorkerThread {
 public:
  using TWorkerThread::TWorkerThread;

 protected:
  void ExecuteCommand() override {
    std::string w = Word(2);
    if (w == "echo") {
      FReply = "000 " + Arguments();
    } else if (w == "words") {
      FReply = "000 " + std::to_string(WordCount());
      for (int i = 2; i <= WordCount(); ++i) FReply += "|" + Word(i);
    } else if (w == "hold") {
      if (Word(3) == "keep") heldConnection = FConnection;
      gate->Pass();
      FReply = "000 held " + Arguments();
    } else if (w == "big") {
      FReply = "000 " + std::string(static_cast<std::size_t>(std::stoi(Word(3))), 'b');
    } else if (w == "fail") {
      ConnectionAs<TTestLineSocket>();
      throw Exception("it broke");
    } else if (w == "wrongclass") {
      struct Other : TAgentLineSocket {};
      ConnectionAs<Other>();
    } else if (w == "none") {
    } else if (w == "script") {
      FReply = ExecuteCommandFromScript(Arguments());
    } else {
      FReply = kReplyUnknownCommand;
    }
  }
};

template <class Ini>
class TTestSocketThread : public TSocketThread {
 public:
  TTestSocketThread(std::filesystem::path IniPath, TAgentTimings Timings, bool OneRequestPerConnection = false)
      : TSocketThread(Timings), FPath(std::move(IniPath)), FOneAtATime(OneRequestPerConnection) {}

 protected:
  void Initialize() override {
    FOneRequestPerConnection = FOneAtATime;
    InitializeAgent(std::make_unique<Ini>(FPath), LineSocketClassOf<TTestLineSocket>(),
                    WorkerThreadClassOf<TTestWorker>());
  }

 private:
  std::filesystem::path FPath;
  bool FOneAtATime;
};

inline TAgentTimings FastTimings() {
  TAgentTimings t;
  t.BusyPauseMs = 20;
  t.IdlePauseMs = 10;
  t.WorkerStopMs = 10000;
  t.ShutdownWaitMs = 15000;
  return t;
}

class Agent : public ::testing::Test {
 protected:
  void SetUp() override {
    // A death test's child inherits the folder of its parent, so that the parent reads its log.
    if (!std::getenv("PW_AGENT_TEST_SCM_DIR")) ::setenv("PW_AGENT_TEST_SCM_DIR", dir_.path().c_str(), 1);
    ::setenv("PW_SCM_DIR", std::getenv("PW_AGENT_TEST_SCM_DIR"), 1);
    ResetServiceHostForTests();
    AssignServiceName("PelliwenAgentTest");
    AssignServiceDisplayName("Pelliwen AgentTest");
    gate = &gate_;
    TTestLineSocket::Live = 0;
    ListenTimings.PauseMs = 0;
    WinsockCleanupPauseMs = 0;
  }
  void TearDown() override {
    gate_.Open();
    Stop();
    heldConnection.reset();
    gate = nullptr;
    ResetServiceHostForTests();
    ::unsetenv("PW_AGENT_TEST_SCM_DIR");
  }

  // Everything the agent logged so far, one entry a line.
  static std::string Logged() {
    std::string all;
    for (const auto& r : plat::eventlog::readLog("PelliwenAgentTest").value_or(std::vector<plat::eventlog::EventRecord>{}))
      all += r.text + "\n";
    return all;
  }

  template <class Ini = TPelliwenEchoIniFile>
  void Start(const std::string& Extra = "", TAgentTimings Timings = FastTimings()) {
    port_ = pwtest::freePort();
    pwtest::writeFile(dir_ / "agent.ini", "[Listen]\nTcpListenPort=" + std::to_string(port_) + "\n" + Extra);
    thread_ = std::make_shared<TTestSocketThread<Ini>>(dir_ / "agent.ini", Timings, oneAtATime_);
    thread_->Start();
  }
  void Stop() {
    if (!thread_) return;
    thread_->Terminate();
    ASSERT_EQ(thread_->WaitFor(30000), plat::WaitResult::Signaled);
    thread_.reset();
  }
  void Connect(pwtest::LineClient& c) { ASSERT_TRUE(c.connect(port_)); }

  Gate gate_;
  pwtest::TempDir dir_{"pwagent"};
  std::uint16_t port_ = 0;
  bool oneAtATime_ = false;  // Start runs the requests of a connection one at a time
  std::shared_ptr<TSocketThread> thread_;
};

}  // namespace agenttest
