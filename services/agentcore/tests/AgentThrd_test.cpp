// The framework in the test process: a small agent of the test's own on a loopback port, talked to
// over the line protocol.
#include <gtest/gtest.h>

#include "TestAgent.h"
#include "pwtest/tcp_queues.h"

using namespace pw;
using namespace std::chrono_literals;
using namespace agenttest;

namespace {

TEST_F(Agent, BuiltInWordsAndTheFrameworksOwnReplies) {
  Start();
  pwtest::LineClient c;
  Connect(c);
  // The text before the first period, without its blanks, comes back as the ID; hello has no
  // period, so the whole line is the ID and the empty command gives 051. The 4 in the reply to
  // words is one more than the words sent, as ParseCommand counts the empty Words[1] too. Commands
  // run through script do not find the built-in NAME.
  const std::pair<const char*, const char*> cases[] = {
      {"01.NAME", "01 000 Pelliwen AgentTest"},
      {"01.name x y", "01 000 Pelliwen AgentTest"},
      {"02.NewConnect", "02 000 Pelliwen AgentTest"},
      {"hello", "hello 051 Unknown command"},
      {"03.", "03 051 Unknown command"},
      {"04.none", "04 054 The agent never assigned a response"},
      {"05.fail", "05 052 Error processing command"},
      {"06.wrongclass", "06 052 Error processing command"},
      {"07.runscript test.vbs", "07 059 Scripting not supported in this agent"},
      {" 08 . words   hi   there ", "08 000 4|words|hi|there"},
      {"09.echo x\ty", "09 000 x\ty"},
      {"10.script echo from a script", "10 000 from a script"},
      {"11.script name", "11 051 Unknown command"},
      {"12.script fail", "12 052 Error processing command"},
  };
  std::vector<std::string> replies;
  for (const auto& c2 : cases) replies.push_back(c.request(c2.first));
  // Blank lines get no reply: the next reply is the next request's.
  c.sendRaw("   \r\n\t\r\n\r\n");
  replies.push_back(c.request("13.echo after"));
  Stop();
  std::string out = Logged();
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(replies[i], cases[i].second) << cases[i].first;
  EXPECT_EQ(replies.back(), "13 000 after");
  // Requests 05 and 12 get the same 052, so it is the log that tells the two ways apart: straight
  // from the socket or through script.
  EXPECT_NE(out.find("[WorkerThread.ExecuteCommandFromSocket] it broke."), std::string::npos) << out;
  EXPECT_NE(out.find("[WorkerThread.ExecuteCommandFromScript] it broke."), std::string::npos) << out;
}

TEST_F(Agent, ScriptsGoToTheInstalledRunner) {
  Start<TPelliwenMtsIniFile>();
  pwtest::LineClient c;
  Connect(c);
  EXPECT_EQ(c.request("01.runscript x.vbs"), "01 058 Error initializing scripting engine");
  // The runner's outcome decides the code: a reply it sets goes out as it stands, no reply gives
  // 055, ScriptError gives 057 and an exception gives 058, as having no runner does.
  TScriptRunner previous = SetScriptRunner([](TWorkerThread& w) {
    if (w.Arguments() == "throw") throw Exception("no engine");
    if (w.Arguments() == "error") return w.ScriptError("[Script Error][x][y]");
    if (w.Arguments() != "silent") w.SetScriptReply("000 ran " + w.Arguments());
  });
  EXPECT_EQ(c.request("02.RunScript a.vbs p|q"), "02 000 ran a.vbs p|q");
  EXPECT_EQ(c.request("03.runscript silent"), "03 055 The script never assigned a response");
  EXPECT_EQ(c.request("04.runscript error"), "04 057 [Script Error][x][y]");
  EXPECT_EQ(c.request("05.runscript throw"), "05 058 Error initializing scripting engine");
  // The runner is set through a free function and would outlast this test, so the previous one is
  // put back. Only EXPECTs stand between the two calls, so a wrong reply does not skip this line.
  SetScriptRunner(previous);
}

// Eleven requests at once on one connection are all answered, at most its share at a time, while
// another client is served beside them.
TEST_F(Agent, AConnectionHoldsAtMostItsShareOfTheWorkers) {
  Start();
  pwtest::LineClient c, d;
  Connect(c);
  Connect(d);
  ASSERT_EQ(d.request("01.echo up"), "01 000 up");
  ASSERT_EQ(thread_->ConnectionWorkers(), 5);
  // Eleven requests against a share of 5: five are held at the gate, six wait. The first says
  // keep, which leaves the connection in heldConnection for the checks below.
  std::string batch = "10.hold keep\r\n";
  for (int i = 11; i < 21; ++i) batch += std::to_string(i) + ".hold " + std::to_string(i) + "\r\n";
  c.sendRaw(batch);
  ASSERT_TRUE(gate_.WaitRunning(5));
  // The other six wait in the connection's own queue, none on the workers' queue.
  ASSERT_TRUE(pwtest::waitUntil([] { return heldConnection && heldConnection->WaitingRequests() == 6; }));
  EXPECT_EQ(thread_->QueuedRequests(), 0);
  EXPECT_EQ(d.request("30.echo other"), "30 000 other");
  EXPECT_EQ(gate_.Most(), 5);
  heldConnection.reset();
  gate_.Open();
  // Workers run side by side, so the replies may come in any order and are compared as a set. A
  // missing line shows up as none.
  std::set<std::string> replies;
  for (int i = 0; i < 11; ++i) replies.insert(c.readLine().value_or("none"));
  std::set<std::string> expected = {"10 000 held keep"};
  for (int i = 11; i < 21; ++i) expected.insert(std::to_string(i) + " 000 held " + std::to_string(i));
  EXPECT_EQ(replies, expected);
  EXPECT_EQ(gate_.Most(), 5);
}

TEST_F(Agent, TheShareComesFromTheSettings) {
  // A share of 11 is brought down to 10, while zero, a negative number or text falls back to 5.
  // One request at a time wins over the setting: 10 becomes 1.
  const struct {
    const char* setting;
    bool oneAtATime;
    int share;
  } cases[] = {
      {"", false, 5},
      {"MaxConnectionWorkers=1", false, 1},
      {"MaxConnectionWorkers=7", false, 7},
      {"MaxConnectionWorkers=10", false, 10},
      {"MaxConnectionWorkers=11", false, 10},
      {"MaxConnectionWorkers=0", false, 5},
      {"MaxConnectionWorkers=-3", false, 5},
      {"MaxConnectionWorkers=many", false, 5},
      {"MaxConnectionWorkers=10", true, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.setting);
    oneAtATime_ = c.oneAtATime;
    Start(std::string("[Buffers]\n") + c.setting + "\n");
    pwtest::LineClient client;
    Connect(client);
    EXPECT_EQ(client.request("01.echo up"), "01 000 up");
    EXPECT_EQ(thread_->ConnectionWorkers(), c.share);
    Stop();
  }
}

// A connection that has its share waiting takes its turn behind the requests of the others: when
// one of its requests ends, the request of another client that came meanwhile goes first.
TEST_F(Agent, AConnectionsWaitingRequestsQueueBehindTheOthers) {
  Start("[Buffers]\nMaxConnectionWorkers=10\n");
  pwtest::LineClient c, d;
  Connect(c);
  Connect(d);
  // Fifteen requests against a share of 10: ten are held at the gate, five wait in the
  // connection's own queue.
  std::string batch = "10.hold keep\r\n";
  for (int i = 11; i < 25; ++i) batch += std::to_string(i) + ".hold\r\n";
  c.sendRaw(batch);
  ASSERT_TRUE(gate_.WaitRunning(10));
  ASSERT_TRUE(pwtest::waitUntil([] { return heldConnection && heldConnection->WaitingRequests() == 5; }));
  d.sendLine("30.echo my turn");
  // The other client's request must be on the workers' queue before a held one is let go;
  // otherwise the freed worker could take a waiting request of the first connection.
  ASSERT_TRUE(pwtest::waitUntil([&] { return thread_->QueuedRequests() == 1; }));
  gate_.Let(1);
  EXPECT_EQ(d.readLine(5s).value_or("none"), "30 000 my turn");
  // With the echo answered, a worker is free for the first connection again: ten run and 5 - 1 = 4
  // wait.
  EXPECT_TRUE(gate_.WaitRunning(10));
  EXPECT_EQ(heldConnection->WaitingRequests(), 4u);
  heldConnection.reset();
  gate_.Open();
  for (int i = 0; i < 15; ++i) EXPECT_TRUE(c.readLine()) << i;
}

TEST_F(Agent, OneRequestPerConnectionRunsAConnectionsRequestsInTurn) {
  oneAtATime_ = true;
  Start();
  pwtest::LineClient c, d;
  Connect(c);
  Connect(d);
  // Quick echoes stand behind held requests: if they ran side by side, 11 could be answered before
  // 10. Reading the replies in the order sent is what proves the turns.
  c.sendRaw("10.hold keep\r\n11.echo b\r\n12.hold c\r\n13.script echo from a script\r\n14.echo d\r\n");
  ASSERT_TRUE(gate_.WaitRunning(1));
  // The other four wait in the connection's own queue, none on the workers' queue.
  ASSERT_TRUE(pwtest::waitUntil([] { return heldConnection && heldConnection->WaitingRequests() == 4; }));
  EXPECT_EQ(thread_->QueuedRequests(), 0);
  // The waiting requests of one connection hold up no other connection.
  EXPECT_EQ(d.request("20.echo other"), "20 000 other");
  EXPECT_EQ(heldConnection->WaitingRequests(), 4u);
  EXPECT_EQ(gate_.Most(), 1);
  heldConnection.reset();
  gate_.Open();
  for (const char* reply : {"10 000 held keep", "11 000 b", "12 000 held c", "13 000 from a script", "14 000 d"}) {
    EXPECT_EQ(c.readLine().value_or("none"), reply);
  }
  EXPECT_EQ(gate_.Most(), 1);
}

TEST_F(Agent, ARequestOutlivesItsConnectionAndItsReplyIsDropped) {
  Start();
  {
    pwtest::LineClient c;
    Connect(c);
    c.sendLine("01.hold keep");
    ASSERT_TRUE(gate_.WaitRunning(1));
    c.close();
  }
  ASSERT_TRUE(heldConnection);
  ASSERT_TRUE(pwtest::waitUntil([] { return heldConnection->Closed(); }));
  EXPECT_EQ(TTestLineSocket::Live, 1);  // the socket is gone, the running request still holds it
  // A weak reference watches the connection without keeping it. After the reset the running
  // request is the last holder, so the reference expires once the gate lets that request end.
  std::weak_ptr<TAgentLineSocket> watch = heldConnection;
  heldConnection.reset();
  gate_.Open();
  EXPECT_TRUE(pwtest::waitUntil([&] { return watch.expired(); }));
  EXPECT_EQ(TTestLineSocket::Live, 0);
  pwtest::LineClient d;
  Connect(d);
  EXPECT_EQ(d.request("02.echo still here"), "02 000 still here");
}

// The socket thread spins for an awaited reply only so long: while a request runs on, it sleeps,
// and the reply wakes it.
TEST_F(Agent, TheSocketThreadSleepsWhileALongRequestRuns) {
  Start();
  pwtest::LineClient c;
  Connect(c);
  c.sendLine("01.hold on");
  ASSERT_TRUE(gate_.WaitRunning(1));
  std::shared_ptr<plat::MessageLoop> loop = plat::windowLoop(thread_->Handle());
  ASSERT_TRUE(loop);
  EXPECT_TRUE(pwtest::waitUntil([&] { return loop->asleep(); }));
  gate_.Open();
  EXPECT_EQ(c.readLine().value_or("none"), "01 000 held on");
}

TEST_F(Agent, StoppingAnswers108WhileAnEarlierRequestFinishes) {
  Start();
  pwtest::LineClient c;
  Connect(c);
  c.sendLine("01.hold long");
  ASSERT_TRUE(gate_.WaitRunning(1));
  thread_->Terminate();
  // The end request may still be on its way: probe until the first 108 comes back.
  std::optional<std::string> reply;
  // The counter stays between 10 and 98, so each ID has the two characters that ShuttingDownReply
  // takes from a request and that substr cuts out below. Probes that come too early are answered
  // as usual and the loop goes on.
  for (int i = 10; i < 99; ++i) {
    c.sendLine(std::to_string(i) + ".echo probe");
    reply = c.readLine(2s);
    if (reply && reply->find(" 108 ") != std::string::npos) break;
  }
  ASSERT_TRUE(reply);
  std::string id = reply->substr(0, 2);
  EXPECT_EQ(*reply, id + " 108 Agent is shutting down");
  EXPECT_EQ(c.request("77.echo x"), "77 108 Agent is shutting down");
  EXPECT_TRUE(thread_->IsIdle() == false);
  gate_.Open();
  EXPECT_EQ(c.readLine(), "01 000 held long");
  EXPECT_EQ(thread_->WaitFor(20000), plat::WaitResult::Signaled);
  EXPECT_TRUE(c.waitClosed());
  EXPECT_EQ(TTestLineSocket::Live, 0);
}

TEST_F(Agent, RepliesThatFindTheSendBufferFullWaitTheirTurn) {
  Start();
  pwtest::LineClient c;
  Connect(c);
  // Far more than the kernel buffers of both ends hold while the client reads nothing.
  const int count = 6000;
  // IDs run from 1000 to 6999, four characters each, so a reply line has 4 + 1 + 4 + 2000 = 2009
  // characters and the 6000 replies come to about 12 million.
  std::string batch;
  for (int i = 0; i < count; ++i) batch += std::to_string(1000 + i) + ".big 2000\r\n";
  c.sendRaw(batch);
  // Reading must not begin before the agent holds unsent replies, or the client could drain them
  // as they come and nothing would have to wait.
  ASSERT_TRUE(pwtest::waitUntil([&] { return thread_->UnsentConnections() == 1; }));
  std::set<std::string> ids;
  const std::string body(2000, 'b');
  for (int i = 0; i < count; ++i) {
    auto line = c.readLine();
    ASSERT_TRUE(line) << "after " << i << " replies";
    ASSERT_EQ(line->size(), 4 + 1 + 4 + body.size());
    EXPECT_EQ(line->substr(4), " 000 " + body);
    ids.insert(line->substr(0, 4));
  }
  // As many different IDs as lines read means that no reply was lost or sent twice; their order is
  // left open.
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(count));
}

TEST_F(Agent, AnOverlongRequestIsAnsweredAndDroppedUpToItsLineEnd) {
  Start("[Buffers]\nMaxCommandSize=32\n");
  pwtest::LineClient c;
  Connect(c);
  c.sendRaw("01.echo " + std::string(100, 'x') + "\r\n02.echo ok\r\n");
  EXPECT_EQ(c.readLine(), "01 115 Pelliwen command is too long");
  EXPECT_EQ(c.readLine(), "02 000 ok");
  // In pieces, the line end coming long after the buffer filled: each piece is read by the agent
  // (taken from the client's end, none left unread at the agent's) before the next is sent.
  auto agentReadAll = [&] {
    return pwtest::waitUntil([&] {
      auto sent = pwtest::tcpQueues(c.localPort(), port_);
      auto received = pwtest::tcpQueues(port_, c.localPort());
      return sent && received && sent->Send == 0 && received->Receive == 0;
    });
  };
  // With the ID and the command word this is 48 characters, past the 32 allowed. The next 40 and
  // the yyy still belong to the same line and are dropped, so the three pieces get one 115 between
  // them.
  c.sendRaw("03.echo " + std::string(40, 'y'));
  ASSERT_TRUE(agentReadAll());
  c.sendRaw(std::string(40, 'y'));
  ASSERT_TRUE(agentReadAll());
  c.sendRaw("yyy\r\n04.echo fine\r\n");
  EXPECT_EQ(c.readLine(), "03 115 Pelliwen command is too long");
  EXPECT_EQ(c.readLine(), "04 000 fine");
  EXPECT_EQ(c.request("05.echo " + std::string(20, 'z')), "05 000 " + std::string(20, 'z'));
  Stop();
  std::string out = Logged();
  EXPECT_NE(out.find("[AgentLineSocket.RecvBuffer] Read buffer full, user did not flush."), std::string::npos)
      << out;
}

TEST_F(Agent, ResultSizeCutsReplies) {
  Start("[Buffers]\nMaxResultSize=64\n");
  pwtest::LineClient c;
  Connect(c);
  // Four of the 64 are kept back: ID, code and their blanks take 7, so 53 more make the full 60.
  // With 54 the line is cut to 60 and 000 becomes 110.
  EXPECT_EQ(c.request("01.big 53"), "01 000 " + std::string(53, 'b'));
  EXPECT_EQ(c.request("01.big 54"), "01 110 " + std::string(53, 'b'));
}

TEST_F(Agent, MissingConfigurationAndNoListenerEndTheThread) {
  // Leaves out one thing before calling the base class: 0 the ini file, 1 the socket class, 2 the
  // worker class, 3 the workers, where a count of 0 is as good as none. Nobody calls Terminate, so
  // the waits below are signaled because the thread ends itself.
  struct Broken : TSocketThread {
    explicit Broken(int Missing) : TSocketThread(FastTimings()), FMissing(Missing) {}
    void Initialize() override {
      if (FMissing != 0) FIniFile = std::make_unique<TPelliwenEchoIniFile>("/nonexistent/x.ini");
      if (FMissing != 1) FLineSocketClass = LineSocketClassOf<TTestLineSocket>();
      if (FMissing != 2) FWorkerThreadClass = WorkerThreadClassOf<TTestWorker>();
      FWorkerThreads = FMissing == 3 ? 0 : 2;
      TSocketThread::Initialize();
    }
    int FMissing;
  };
  for (int missing = 0; missing < 4; ++missing) {
    auto t = std::make_shared<Broken>(missing);
    t->Start();
    EXPECT_EQ(t->WaitFor(10000), plat::WaitResult::Signaled);
  }
  pwtest::writeFile(dir_ / "agent.ini", "[Listen]\nTcpListenPort=not a port\n");
  auto noPort = std::make_shared<TTestSocketThread<TPelliwenEchoIniFile>>(dir_ / "agent.ini", FastTimings());
  noPort->Start();
  EXPECT_EQ(noPort->WaitFor(10000), plat::WaitResult::Signaled);
  std::string out = Logged();
  for (const char* m : {"[SocketThread.Initialize] FIniFile not initialized.",
                        "[SocketThread.Initialize] FLineSocketClass not initialized.",
                        "[SocketThread.Initialize] FWorkerThreadClass not initialized.",
                        "[SocketThread.Initialize] FWorkerThreads not initialized.", "Could not initialize any sockets."}) {
    EXPECT_NE(out.find(m), std::string::npos) << m << "\n" << out;
  }
}

TEST_F(Agent, AWorkerThatDoesNotStopEndsTheProcess) {
  // The threadsafe style runs the test program anew for the child process instead of going on in a
  // bare fork, which matters as the agent starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The gate stays shut, so the worker cannot stop within its 200 ms and the process must end with
  // code 1. If the thread ended in good order, WaitFor would return and exit(0) would give the
  // other code.
  EXPECT_EXIT(
      {
        TAgentTimings t = FastTimings();
        t.IdleRounds = 2;
        t.WorkerStopMs = 200;
        Start("", t);
        pwtest::LineClient c;
        Connect(c);
        c.sendLine("01.hold");
        gate_.WaitRunning(1);
        thread_->Terminate();
        thread_->WaitFor(20000);
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), "");
  EXPECT_NE(Logged().find("The Pelliwen AgentTest had to be ended because worker thread "), std::string::npos)
      << Logged();
}

}  // namespace
