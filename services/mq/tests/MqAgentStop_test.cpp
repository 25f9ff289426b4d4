// The agent's stop, run in this process with the framework's waits shortened: a receive that would
// wait longer than the stop's patience is cancelled and answered, and the agent ends normally.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "plat/mq.h"
#include "plat/program.h"
#include "pw/MqAgent.h"
#include "pw/NTSrvc.h"
#include "pwtest/support.h"

using namespace std::chrono_literals;

namespace {

TEST(MqAgentStop, AReceiveStillWaitingWhenTheStopRunsOutOfPatienceIsCancelled) {
  pwtest::TempDir dir("mqagent-stop");
  const auto port = pwtest::freePort();
  pwtest::writeFile(dir / "PwMq.INI", "[Listen]\nTcpListenPort=" + std::to_string(port) +
                                          "\n[Aliases]\nOrders=Orders\n[Orders]\nComputerName=.\nQueueName=orders\n");
  // This process's store (MqStore::local()) is the private one.
  ::setenv("PW_MQ_STORE", (dir / "store").c_str(), 1);
  ::setenv("PW_SCM_DIR", (dir / "scm").c_str(), 1);
  ::unsetenv("PW_NET_TRANSPORTS");
  auto store = plat::MqStore::open(dir / "store");
  plat::MqQueueInfo info(store);
  info.setPathName(".\\orders");
  info.create(false, true);
  plat::setProgramFile((dir / "PwMq").string());
  pw::AssignServiceName("PelliwenMqAgent");
  pw::AssignServiceDisplayName("Pelliwen MqAgent");

  pw::TAgentTimings timings;
  timings.IdleRounds = 3;
  timings.BusyPauseMs = 100;
  timings.IdlePauseMs = 10;
  auto agent = std::make_shared<pw::TMsgQueSocketThread>(timings, pw::TMqTimings{});
  agent->Start();
  // Every worker waits, with the longest time-out there is: two connections of five receives each
  // (a connection holds at most half of the workers).
  pwtest::LineClient clients[2];
  for (auto& c : clients) {
    ASSERT_TRUE(c.connect(port));
    EXPECT_EQ(c.request("01.open Orders receive"), "01 000");
    for (int i = 0; i < 5; ++i) c.sendLine("02.Orders.receive 2147483");
  }
  ASSERT_TRUE(pwtest::waitUntil([&] { return store->waitingReceivers(".\\orders") == 10; }));
  agent->Terminate();
  // Without the cancel the stopped workers would not end, and the framework would end the process.
  for (auto& c : clients)
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(c.readLine(20s).value_or("none"),
                "02 325 Error receiving message: The receive was cancelled: the queue has been closed.");
  EXPECT_EQ(agent->WaitFor(30000), plat::WaitResult::Signaled);
  EXPECT_EQ(store->waitingReceivers(".\\orders"), 0u);
}

}  // namespace
