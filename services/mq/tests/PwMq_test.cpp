// PwMq as a process: started in console mode from a folder of its own, with a private queue store,
// talked to over the line protocol, byte for byte. The test reaches the same store directly to set
// up queues and to see what the agent did to them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "plat/mq.h"
#include "pwtest/agent.h"
#include "pwtest/require.h"
#include "pwtest/support.h"

using namespace std::chrono_literals;
using pwtest::AgentProcess;

namespace {

using Exchange = std::pair<std::string, std::string>;

// Aliases of every kind: plain and transactional queues, a queue that does not exist, another
// computer, and the two mismatches of an alias's flag and its queue.
const char kAliases[] =
    "[Aliases]\n"
    "Orders=The order queue\n"
    "Replies=Replies\n"
    "Trans=A transactional queue\n"
    "Nowhere=No such queue\n"
    "Remote=Another computer\n"
    "Mixed=Transactional alias of a plain queue\n"
    "Plain=Plain alias of a transactional queue\n"
    "[Orders]\nComputerName=.\nQueueName=orders\n"
    "[Replies]\nComputerName=localhost\nQueueName=replies\n"
    "[Trans]\nComputerName=.\nQueueName=trans\nTransactional=1\n"
    "[Nowhere]\nComputerName=.\nQueueName=nowhere\n"
    "[Remote]\nComputerName=elsewhere\nQueueName=orders\n"
    "[Mixed]\nComputerName=.\nQueueName=orders\nTransactional=5\n"
    "[Plain]\nComputerName=.\nQueueName=trans\n";

constexpr char kSequenceError[] = "The transaction has already been committed or aborted.";

struct Stored {
  std::string label, body;
  plat::MqBodyType type;
  bool operator==(const Stored&) const = default;
};

void PrintTo(const Stored& s, std::ostream* os) { *os << "{" << s.label << ", " << s.body << "}"; }

class PwMq : public ::testing::Test {
 protected:
  void SetUp() override {
    Store = plat::MqStore::open(StoreDir.path());
    Create("orders", false);
    Create("replies", false);
    Create("trans", true);
    Create("my queue", false);
  }

  // Test switches (PW_MQ_TEST_RECEIVE_TIMEOUT_MS) start the agent's test build.
  std::unique_ptr<AgentProcess> Start(std::map<std::string, std::string> TestSwitches = {},
                                      std::string Settings = kAliases) {
    AgentProcess::Options o;
    o.settings = std::move(Settings);
    o.testBuild = !TestSwitches.empty();
    o.env = std::move(TestSwitches);
    o.env["PW_MQ_STORE"] = StoreDir.path().string();
    auto agent = std::make_unique<AgentProcess>("PwMq", std::move(o));
    EXPECT_TRUE(agent->start()) << agent->output();
    return agent;
  }

  static void Run(pwtest::LineClient& Client, const std::vector<Exchange>& Table) {
    for (const auto& [request, reply] : Table) EXPECT_EQ(Client.request(request), reply) << request;
  }

  plat::MqQueue Open(const std::string& Queue, plat::MqAccess Access) {
    plat::MqQueueInfo info(Store);
    info.setPathName(".\\" + Queue);
    return info.open(Access);
  }
  void Create(const std::string& Queue, bool Transactional) {
    plat::MqQueueInfo info(Store);
    info.setPathName(".\\" + Queue);
    info.create(Transactional, true);
  }
  void Send(const std::string& Queue, const std::string& Label, const std::string& Body) {
    plat::MqQueue q = Open(Queue, plat::MqAccess::Send);
    plat::MqMessage m;
    m.setLabel(Label);
    m.setBody(Body);
    m.send(q, q.queueInfo().isTransactional() ? plat::MqTxMode::SingleMessage : plat::MqTxMode::None);
  }
  // The visible messages of a queue, in order.
  std::vector<Stored> Messages(const std::string& Queue) {
    std::vector<Stored> out;
    for (auto& m : Open(Queue, plat::MqAccess::Receive).peekAll()) out.push_back({m.label(), m.body(), m.bodyType()});
    return out;
  }
  std::vector<plat::MqMessage> Peek(const std::string& Queue) { return Open(Queue, plat::MqAccess::Receive).peekAll(); }
  // Messages of the queue held by a transaction that is not resolved yet.
  uint64_t InTransaction(const std::string& Queue) {
    for (auto& q : Store->queues())
      if (q.name == Queue) return q.inTransaction;
    return ~uint64_t(0);
  }

  static Stored Text(const std::string& Label, const std::string& Body) { return {Label, Body, plat::MqBodyType::Text}; }

  pwtest::TempDir StoreDir{"pwmq-store"};
  std::shared_ptr<plat::MqStore> Store;
};

TEST_F(PwMq, SyntaxStateAndOpenFailuresAreAnsweredByteForByte) {
  auto agent = Start();
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  Run(c, {
             {"01.name", "01 000 Pelliwen MqAgent"},
             {"01.fetchaliases", "01 000 Orders|Replies|Trans|Nowhere|Remote|Mixed|Plain"},
             {"01.FA anything", "01 000 Orders|Replies|Trans|Nowhere|Remote|Mixed|Plain"},
             {"02.open", "02 050 Command syntax error - Need message queue alias name"},
             {"02.open Orders", "02 050 Command syntax error - Need SEND or RECEIVE keyword"},
             {"02.open Orders sideways", "02 050 Command syntax error - Need SEND or RECEIVE keyword"},
             {"02.open NoSuch send", "02 326 Invalid message queue alias"},
             {"03.close", "03 050 Command syntax error - Need message queue alias name"},
             {"03.close Orders", "03 321 Message queue not open"},
             {"03.c Orders", "03 321 Message queue not open"},
             {"04.Orders.send", "04 050 Command syntax error - Need message label"},
             {"04.Orders.send Hello", "04 321 Message queue not open"},
             {"05.Orders.receive", "05 321 Message queue not open"},
             {"05.Orders.receive 0", "05 050 Command syntax error - Invalid timeout parameter"},
             {"05.Orders.receive x", "05 050 Command syntax error - Invalid timeout parameter"},
             {"05.Orders.receive -1", "05 050 Command syntax error - Invalid timeout parameter"},
             {"05.Orders.receive 2147484", "05 050 Command syntax error - Invalid timeout parameter"},
             {"05.Orders.receive 99999999999", "05 050 Command syntax error - Invalid timeout parameter"},
             {"05.Orders.r 2147483", "05 321 Message queue not open"},
             {"06.committransaction", "06 334 Transaction not active"},
             {"06.aborttran", "06 334 Transaction not active"},
             {"06.et", "06 334 Transaction not active"},
             {"07.begintransaction", "07 000"},
             {"07.BT", "07 333 Transaction already active"},
             {"07.endtran", "07 000"},
             {"07.endtransaction", "07 334 Transaction not active"},
             {"08.Orders.frob x", "08 051 Unknown command"},
             {"08.frob", "08 051 Unknown command"},
             {"09.open Nowhere receive", "09 322 Error opening message queue: The queue \"nowhere\" does not exist."},
             {"09.open Remote receive",
              "09 322 Error opening message queue: The queue does not exist: computer \"elsewhere\" is not this "
              "computer."},
             {"09.open Orders receive bad\\name",
              "09 322 Error opening message queue: The queue path name \".\\bad\\name\" is not valid."},
             // A failed open registers nothing.
             {"09.close Nowhere", "09 321 Message queue not open"},
             {"10.open Orders send", "10 000"},
             {"10.open Orders send", "10 320 Message queue already open"},
             {"10.OPEN orders receive", "10 320 Message queue already open"},
             {"10.close ORDERS", "10 000"},
             {"10.open Orders receive", "10 000"},
             {"10.o Orders send", "10 320 Message queue already open"},
             // Sending names the queue directly: a missing one fails at the send.
             {"11.open Nowhere send", "11 000"},
             {"11.Nowhere.send L body", "11 324 Error sending message: The queue DIRECT=OS:.\\nowhere does not exist."},
             {"11.Remote.send L body", "11 321 Message queue not open"},
         });
  EXPECT_EQ(agent->stop(), 0);
  std::string out = agent->output();
  EXPECT_NE(out.find("Starting Pelliwen MqAgent in console mode."), std::string::npos) << out;
  EXPECT_EQ(out.find("[WorkerThread."), std::string::npos) << out;
}

TEST_F(PwMq, FetchAliasesWithoutAliasesIsTheCodeAndOneBlank) {
  auto agent = Start({}, "");
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  Run(c, {{"01.fetchaliases", "01 000 "}, {"02.open Orders send", "02 326 Invalid message queue alias"}});
}

TEST_F(PwMq, SendsAndReceivesWithoutTransactions) {
  auto agent = Start({{"PW_MQ_TEST_RECEIVE_TIMEOUT_MS", "200"}});
  pwtest::LineClient c, d;
  ASSERT_TRUE(c.connect(agent->port()));
  ASSERT_TRUE(d.connect(agent->port()));
  Run(c, {
             {"01.open Orders send", "01 000"},
             {"02.Orders.send Hello this is the body", "02 000"},
             {"03.Orders.s Empty", "03 000"},
             {"04.orders.SEND a|b   c|d  ", "04 000"},
         });
  EXPECT_EQ(Messages("orders"), (std::vector<Stored>{Text("Hello", "this is the body"), Text("Empty", ""),
                                                     Text("a|b", "c|d")}));
  // Kept on disk, and kept as a dead letter when it cannot be delivered.
  for (auto& m : Peek("orders")) {
    EXPECT_EQ(m.delivery(), plat::MqDelivery::Recoverable);
    EXPECT_EQ(m.journal(), plat::MqJournal::DeadLetter);
  }
  Send("orders", "L", "x\r\ny");
  // Another alias opens the same queue by name, quotes removed.
  Run(d, {
             {"01.open Replies receive 'orders'", "01 000"},
             {"02.Replies.receive 1", "02 000 Hello|this is the body"},
             {"03.Replies.r 1", "03 000 Empty|"},
             {"04.Replies.receive 1", "04 000 a|b|c|d"},
             {"05.Replies.receive 1", "05 000 L|x[13][10]y"},
             {"07.Replies.receive 1", "07 327 Message queue is empty"},
             // No time-out named: the default (shortened by the test).
             {"08.Replies.receive", "08 327 Message queue is empty"},
         });
  // A waiting receive wakes when a message arrives.
  d.sendLine("09.Replies.receive 60");
  ASSERT_TRUE(pwtest::waitUntil([&] { return Store->waitingReceivers(".\\orders") == 1; }));
  EXPECT_EQ(c.request("05.Orders.send Late arrival"), "05 000");
  EXPECT_EQ(d.readLine(20s).value_or("none"), "09 000 Late|arrival");
  // A queue name with a blank; closing and opening again.
  Send("my queue", "Spaced", "out");
  Run(d, {
             {"10.close Replies", "10 000"},
             {"11.Replies.receive 1", "11 321 Message queue not open"},
             {"12.open Replies receive \"my queue\"", "12 000"},
             {"13.Replies.receive 1", "13 000 Spaced|out"},
             {"14.close Replies", "14 000"},
             {"15.open Replies receive", "15 000"},
         });
  Send("replies", "Own", "queue");
  EXPECT_EQ(d.request("16.Replies.receive 1"), "16 000 Own|queue");
}

TEST_F(PwMq, AMessageTooLongForAReplyIsNeitherSentNorLost) {
  // Requests may be longer than replies here; replies keep the default 2048 bytes, so a reply line
  // carries 2044 characters: "01 000 " and 2037 of label, "|" and body.
  auto agent = Start({}, std::string(kAliases) + "[Buffers]\nMaxCommandSize=8192\n");
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  Send("orders", "big", std::string(5000, 'B'));
  const std::string big = "325 Error receiving message: The message is too long for a reply: label and body take "
                          "5004 bytes, a reply carries 2037. It stays in the queue.";
  Run(c, {{"01.open Replies receive orders", "01 000"},
          {"02.Replies.receive 1", "02 " + big},
          {"03.Replies.r 1", "03 " + big}});
  EXPECT_EQ(Messages("orders"), std::vector<Stored>{Text("big", std::string(5000, 'B'))});
  Open("orders", plat::MqAccess::Receive).receive(plat::MqTxMode::None, false, true, 0);

  // Whole up to the last character; a CR LF takes the eight of "[13][10]".
  Send("orders", "L", std::string(2035, 'x'));
  Send("orders", "L", "a\r\nb" + std::string(2026, 'x'));
  Run(c, {
             {"04.Replies.receive 1", "04 000 L|" + std::string(2035, 'x')},
             {"05.Replies.receive 1",
              "05 325 Error receiving message: The message is too long for a reply: label and body take 2038 bytes, a "
              "reply carries 2037. It stays in the queue."},
         });
  Open("orders", plat::MqAccess::Receive).receive(plat::MqTxMode::None, false, true, 0);

  // A send is refused when not even the shortest transaction ID would let it come back whole.
  Run(c, {
             {"06.open Orders send", "06 000"},
             {"07.Orders.send L " + std::string(2038, 'y'),
              "07 324 Error sending message: The message is too long for a reply: label and body take 2040 bytes, a "
              "reply carries 2039. It could never be received whole."},
             {"08.Orders.send L " + std::string(2037, 'y'), "08 000"},
             {"09.Replies.receive 1",
              "09 325 Error receiving message: The message is too long for a reply: label and body take 2039 bytes, a "
              "reply carries 2037. It stays in the queue."},
         });
  EXPECT_EQ(c.request(".Replies.receive 1"), " 000 L|" + std::string(2037, 'y'));
  EXPECT_TRUE(Messages("orders").empty());
}

TEST_F(PwMq, TransactionsCommitAbortAndEnd) {
  auto agent = Start();
  pwtest::LineClient c, d;
  ASSERT_TRUE(c.connect(agent->port()));
  ASSERT_TRUE(d.connect(agent->port()));
  // Outside a transaction a send to a transactional queue is a transaction of its own, and a
  // receive from it takes the message at once.
  Run(c, {{"01.open Trans send", "01 000"}, {"02.Trans.send Single one", "02 000"}});
  EXPECT_EQ(Messages("trans"), std::vector<Stored>{Text("Single", "one")});
  Run(d, {{"01.open Trans receive", "01 000"}, {"02.Trans.receive 1", "02 000 Single|one"}});
  EXPECT_EQ(InTransaction("trans"), 0u);

  // Sends of a transaction stay invisible until the commit.
  Run(c, {{"03.bt", "03 000"}, {"04.Trans.send A 1", "04 000"}, {"05.Trans.send B 2", "05 000"}});
  EXPECT_EQ(InTransaction("trans"), 2u);
  EXPECT_EQ(d.request("03.Trans.receive 1"), "03 327 Message queue is empty");
  Run(c, {{"06.ct", "06 000"}});
  EXPECT_EQ(Messages("trans"), (std::vector<Stored>{Text("A", "1"), Text("B", "2")}));
  // The transaction stays the active one until it is ended; it is resolved once.
  Run(c, {
             {"07.committransaction", std::string("07 331 Error committing transaction: ") + kSequenceError},
             {"08.aborttransaction", std::string("08 332 Error aborting transaction: ") + kSequenceError},
             {"09.Trans.send C 3", std::string("09 324 Error sending message: ") + kSequenceError},
             {"10.begintran", "10 333 Transaction already active"},
             {"11.endtransaction", "11 000"},
         });

  // An aborted send vanishes.
  Run(c, {{"12.begintransaction", "12 000"}, {"13.Trans.send Gone x", "13 000"}, {"14.at", "14 000"}, {"15.et", "15 000"}});
  EXPECT_EQ(Messages("trans"), (std::vector<Stored>{Text("A", "1"), Text("B", "2")}));
  EXPECT_EQ(InTransaction("trans"), 0u);

  // A receive inside an aborted transaction gives the message back in its place.
  Run(d, {
             {"04.bt", "04 000"},
             {"05.Trans.receive 1", "05 000 A|1"},
             {"06.Trans.receive 1", "06 000 B|2"},
             {"07.Trans.receive 1", "07 327 Message queue is empty"},
             {"08.AbortTran", "08 000"},
             {"09.et", "09 000"},
         });
  EXPECT_EQ(Messages("trans"), (std::vector<Stored>{Text("A", "1"), Text("B", "2")}));
  // A committed receive takes it for good; endtransaction commits what is still open.
  Run(d, {{"10.bt", "10 000"}, {"11.Trans.receive 1", "11 000 A|1"}, {"12.CommitTran", "12 000"}});
  EXPECT_EQ(Messages("trans"), std::vector<Stored>{Text("B", "2")});
  // Until it is ended, the committed transaction is the one its receives use.
  Run(d, {{"13.Trans.receive 1", std::string("13 325 Error receiving message: ") + kSequenceError}, {"14.et", "14 000"}});
  Run(d, {{"15.bt", "15 000"}, {"16.Trans.r 1", "16 000 B|2"}, {"17.EndTran", "17 000"}});
  EXPECT_TRUE(Messages("trans").empty());
  EXPECT_EQ(InTransaction("trans"), 0u);

  // One transaction spans every queue of the connection; a plain alias takes no part in it.
  Run(c, {
             {"16.open Orders send", "16 000"},
             {"17.bt", "17 000"},
             {"18.Trans.send T1 x", "18 000"},
             {"19.Orders.send P1 y", "19 000"},
         });
  EXPECT_EQ(Messages("orders"), std::vector<Stored>{Text("P1", "y")});
  EXPECT_TRUE(Messages("trans").empty());
  Run(c, {{"20.ct", "20 000"}, {"21.et", "21 000"}});
  EXPECT_EQ(Messages("trans"), std::vector<Stored>{Text("T1", "x")});
}

TEST_F(PwMq, EndTransactionReportsACommitThatFailed) {
  namespace fs = std::filesystem;
  auto sessions = [&] {
    std::set<fs::path> files;
    for (auto& e : fs::directory_iterator(StoreDir / "sessions")) files.insert(e.path());
    return files;
  };
  const auto before = sessions();
  auto agent = Start();
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  Run(c, {{"01.open Trans send", "01 000"}, {"02.bt", "02 000"}, {"03.Trans.send Lost x", "03 000"}});
  EXPECT_EQ(InTransaction("trans"), 1u);
  // The agent's session taken for ended: the next store opened rolls its transaction back.
  std::vector<fs::path> added;
  for (auto& f : sessions())
    if (!before.count(f)) added.push_back(f);
  ASSERT_EQ(added.size(), 1u);
  fs::remove(added[0]);
  plat::MqStore::open(StoreDir.path());
  EXPECT_EQ(InTransaction("trans"), 0u);
  Run(c, {
             {"04.et", "04 331 Error committing transaction: The transaction has been rolled back by the store."},
             {"05.et", "05 334 Transaction not active"},
         });
  EXPECT_TRUE(Messages("trans").empty());
}

TEST_F(PwMq, AliasAndQueueMustAgreeOnTransactions) {
  auto agent = Start();
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  Send("orders", "Waiting", "here");
  Run(c, {
             {"01.open Mixed send", "01 000"},
             {"02.Mixed.send L x",
              "02 324 Error sending message: A message of a transaction cannot be sent to the queue \"orders\", which "
              "is not transactional."},
             {"03.open Plain send", "03 000"},
             {"04.Plain.send L x",
              "04 324 Error sending message: A message outside a transaction cannot be sent to the transactional "
              "queue \"trans\"."},
             // Also inside a transaction: a plain alias sends without it.
             {"05.bt", "05 000"},
             {"06.Plain.send L x",
              "06 324 Error sending message: A message outside a transaction cannot be sent to the transactional "
              "queue \"trans\"."},
             {"07.open Mixed receive", "07 320 Message queue already open"},
             {"08.close Mixed", "08 000"},
             {"09.open Mixed receive", "09 000"},
             {"10.Mixed.receive 1",
              "10 325 Error receiving message: A receive inside a transaction needs a transactional queue; \"orders\" "
              "is not."},
             {"11.et", "11 000"},
             // Outside a transaction a transactional alias receives without one.
             {"12.Mixed.receive 1", "12 000 Waiting|here"},
         });
  EXPECT_TRUE(Messages("orders").empty());
  EXPECT_TRUE(Messages("trans").empty());
}

TEST_F(PwMq, ABinaryMessageIsKeptInTheDeadLetterQueueAndAnswered328) {
  auto agent = Start();
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  const std::string bytes("\x00\x01\xfe text", 8);
  auto pwmq = [&](std::vector<std::string> Args, const std::string& Input) {
    Args.insert(Args.begin(), (pwtest::binDir() / "pwmq").string());
    pwtest::Process::Options o;
    o.env["PW_MQ_STORE"] = StoreDir.path().string();
    o.pipeStdin = true;
    pwtest::Process p(Args, o);
    p.writeStdin(Input);
    p.closeStdin();
    EXPECT_EQ(p.wait(30s), 0) << p.output();
  };
  pwmq({"send", "--binary", "--stdin", ".\\orders", "Bin"}, bytes);
  pwmq({"send", "orders", "After", "text body"}, "");
  pwmq({"send", "--binary", "--stdin", "trans", "TxBin"}, bytes);
  Run(c, {
             {"01.open Orders receive", "01 000"},
             {"02.Orders.receive 1", "02 328 Message body must be a string"},
             // The message behind it is not held up.
             {"03.Orders.receive 1", "03 000 After|text body"},
             {"04.Orders.receive 1", "04 327 Message queue is empty"},
             // Inside a transaction it goes too, and an abort does not bring it back.
             {"05.open Trans receive", "05 000"},
             {"06.bt", "06 000"},
             {"07.Trans.receive 1", "07 328 Message body must be a string"},
             {"08.at", "08 000"},
             {"09.et", "09 000"},
             {"10.Trans.receive 1", "10 327 Message queue is empty"},
         });
  EXPECT_EQ(Messages("SYSTEM$;DEADLETTER"),
            (std::vector<Stored>{{"Bin", bytes, plat::MqBodyType::Binary}, {"TxBin", bytes, plat::MqBodyType::Binary}}));
}

TEST_F(PwMq, ClosingTheConnectionAbortsItsTransaction) {
  auto agent = Start();
  Send("trans", "Kept", "1");
  {
    pwtest::LineClient c;
    ASSERT_TRUE(c.connect(agent->port()));
    Run(c, {
               {"01.open Trans send", "01 000"},
               {"02.open Mixed receive trans", "02 000"},
               {"03.bt", "03 000"},
               {"04.Trans.send Dropped 2", "04 000"},
               {"05.Mixed.receive 1", "05 000 Kept|1"},
           });
    EXPECT_EQ(InTransaction("trans"), 2u);
  }
  ASSERT_TRUE(pwtest::waitUntil([&] { return InTransaction("trans") == 0; }));
  EXPECT_EQ(Messages("trans"), std::vector<Stored>{Text("Kept", "1")});
  EXPECT_EQ(agent->stop(), 0);
  EXPECT_EQ(agent->output().find("FreeMsgQueLineSocket"), std::string::npos) << agent->output();
}

TEST_F(PwMq, RequestsOfOneConnectionRunConcurrently) {
  // A receive that waits does not hold up the other requests of its connection.
  auto agent = Start();
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  Run(c, {{"01.open Replies receive orders", "01 000"}, {"02.open Orders send", "02 000"}});
  c.sendLine("03.Replies.receive 60");
  ASSERT_TRUE(pwtest::waitUntil([&] { return Store->waitingReceivers(".\\orders") == 1; }));
  // Replies of one connection may come in any order.
  auto replies = [&](const std::string& Request) {
    c.sendLine(Request);
    std::set<std::string> got;
    for (int i = 0; i < 2; ++i) got.insert(c.readLine(20s).value_or("none"));
    return got;
  };
  EXPECT_EQ(c.request("04.fetchaliases"), "04 000 Orders|Replies|Trans|Nowhere|Remote|Mixed|Plain");
  EXPECT_EQ(replies("05.Orders.send Woken up"), (std::set<std::string>{"03 000 Woken|up", "05 000"}));
  // Closing the alias cancels a receive still waiting on it.
  c.sendLine("06.Replies.receive 60");
  ASSERT_TRUE(pwtest::waitUntil([&] { return Store->waitingReceivers(".\\orders") == 1; }));
  EXPECT_EQ(replies("07.close Replies"),
            (std::set<std::string>{"06 325 Error receiving message: The receive was cancelled: the queue has been closed.",
                                   "07 000"}));
}

TEST_F(PwMq, AClientThatPipelinesItsOpenAndReceivesAndLeavesHoldsNoWorker) {
  // Every request waits a while first, so the client is gone before its open runs; the receives
  // behind it run after the open.
  auto agent = Start({{"PW_AGENT_TEST_DELAY_MS", "200"}});
  {
    pwtest::LineClient leaving;
    ASSERT_TRUE(leaving.connect(agent->port()));
    std::string burst = "01.open Replies receive orders\r\n";
    for (int i = 0; i < 20; ++i) burst += "02.Replies.receive 2147483\r\n";
    leaving.sendRaw(burst);
  }
  // The newcomer is answered beside them (a connection holds at most half of the workers), and
  // none of them is left waiting on a queue once they have run.
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  for (int i = 0; i < 10; ++i) c.sendLine("01.fetchaliases");
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(c.readLine(30s).value_or("none"), "01 000 Orders|Replies|Trans|Nowhere|Remote|Mixed|Plain");
  EXPECT_TRUE(pwtest::waitUntil([&] { return Store->waitingReceivers(".\\orders") == 0; }));
  EXPECT_EQ(agent->stop(), 0);
  EXPECT_EQ(agent->output().find("had to be"), std::string::npos) << agent->output();
}

TEST_F(PwMq, AClientThatLeavesEndsItsWaitingReceives) {
  // Receives with a time-out far beyond the test's waits hold every one of the ten workers: their
  // clients leave, and the agent answers a newcomer.
  auto agent = Start();
  constexpr int kClients = 10;
  {
    std::vector<std::unique_ptr<pwtest::LineClient>> leaving;
    for (int i = 0; i < kClients; ++i) {
      leaving.push_back(std::make_unique<pwtest::LineClient>());
      ASSERT_TRUE(leaving.back()->connect(agent->port()));
      Run(*leaving.back(), {{"01.open Replies receive orders", "01 000"}});
      leaving.back()->sendLine("02.Replies.receive 3600");
    }
    ASSERT_TRUE(pwtest::waitUntil([&] { return Store->waitingReceivers(".\\orders") == kClients; }));
  }
  ASSERT_TRUE(pwtest::waitUntil([&] { return Store->waitingReceivers(".\\orders") == 0; }));
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  EXPECT_EQ(c.request("01.fetchaliases"), "01 000 Orders|Replies|Trans|Nowhere|Remote|Mixed|Plain");
  EXPECT_EQ(agent->stop(), 0);
  EXPECT_EQ(agent->output().find("FreeMsgQueLineSocket"), std::string::npos) << agent->output();
}

// A file system of 24 MiB of the test's own (tmpfs; mounting needs root), unmounted at the end.
class SmallDisk {
 public:
  SmallDisk() {
    if (::mount("tmpfs", Dir.path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=24m,mode=0700") != 0)
      Problem = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
  }
  ~SmallDisk() {
    if (Problem.empty()) ::umount2(Dir.path().c_str(), MNT_DETACH);
  }
  // Writes a file until the disk takes no more.
  void Fill() {
    std::ofstream out(Dir / "filler", std::ios::binary);
    const std::string block(64 * 1024, 'f');
    while (out.write(block.data(), block.size())) out.flush();
  }
  pwtest::TempDir Dir{"pwmq-small-disk"};
  std::string Problem;
};

TEST_F(PwMq, AFullDiskStopsSendsOnlyAndNothingAcknowledgedIsLost) {
  SmallDisk disk;
  PWTEST_REQUIRE(disk.Problem.empty(), disk.Problem);
  const std::filesystem::path store = disk.Dir / "store";
  {
    plat::MqQueueInfo info(plat::MqStore::open(store));
    info.setPathName(".\\orders");
    info.create(false, true);
  }
  auto start = [&] {
    AgentProcess::Options o;
    // Long messages, so that few sends fill the disk.
    o.settings = std::string(kAliases) + "[Buffers]\nMaxCommandSize=65536\nMaxResultSize=65536\n";
    o.env["PW_MQ_STORE"] = store.string();
    auto agent = std::make_unique<AgentProcess>("PwMq", std::move(o));
    EXPECT_TRUE(agent->start()) << agent->output();
    return agent;
  };
  auto pwmq = [&](const std::vector<std::string>& Args) {
    std::vector<std::string> argv{(pwtest::binDir() / "pwmq").string()};
    argv.insert(argv.end(), Args.begin(), Args.end());
    pwtest::Process::Options o;
    o.env["PW_MQ_STORE"] = store.string();
    pwtest::Process p(argv, o);
    auto code = p.wait(30s);
    return std::make_pair(code.value_or(-1), p.output());
  };
  const std::string body(60000, 'b');
  const std::string full = "324 Error sending message: The disk of the message queue store is full";
  auto agent = start();
  pwtest::LineClient c;
  ASSERT_TRUE(c.connect(agent->port()));
  Run(c, {{"01.open Orders send", "01 000"}, {"02.open Replies receive orders", "02 000"}});
  // Sends until the store refuses them; every one it acknowledged must come back.
  int sent = 0;
  std::string refusal;
  for (; sent < 20000; ++sent) {
    std::string reply = c.request("03.Orders.send m" + std::to_string(sent) + " " + body);
    if (reply != "03 000") {
      refusal = reply;
      break;
    }
  }
  EXPECT_THAT(refusal, ::testing::StartsWith("03 " + full)) << sent;
  ASSERT_GT(sent, 100);
  int received = 0;
  auto receiveNext = [&](pwtest::LineClient& Client) {
    EXPECT_EQ(Client.request("04.Replies.receive 1"), "04 000 m" + std::to_string(received) + "|" + body);
    ++received;
  };
  for (int i = 0; i < 10; ++i) receiveNext(c);
  EXPECT_THAT(c.request("05.Orders.send late " + body), ::testing::StartsWith("05 " + full));

  // The disk filled to the last byte by someone else, and the agent killed: it starts again and
  // reaches its queue, and the queues can be listed.
  disk.Fill();
  c.close();
  agent->process().signal(SIGKILL);
  agent->process().wait(30s);
  agent = start();
  ASSERT_TRUE(c.connect(agent->port()));
  auto [listed, listing] = pwmq({"list"});
  EXPECT_EQ(listed, 0) << listing;
  EXPECT_THAT(listing, ::testing::HasSubstr(std::to_string(sent - received))) << listing;
  Run(c, {{"01.open Orders send", "01 000"}, {"02.open Replies receive orders", "02 000"}});
  EXPECT_THAT(c.request("03.Orders.send late " + body), ::testing::StartsWith("03 " + full));
  while (received < sent && !::testing::Test::HasFailure()) receiveNext(c);
  EXPECT_EQ(c.request("06.Replies.receive 1"), "06 327 Message queue is empty");

  // Room again: sends go on.
  std::filesystem::remove(disk.Dir / "filler");
  Run(c, {{"07.Orders.send again " + body, "07 000"}, {"08.Replies.receive 1", "08 000 again|" + body}});
  EXPECT_EQ(agent->stop(), 0);
}

}  // namespace
