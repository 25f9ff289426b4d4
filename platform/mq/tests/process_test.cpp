// The store shared by several processes, and the pwmq command.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <map>
#include <sstream>
#include <thread>

#include "plat/mq.h"
#include "pwtest/support.h"
#include "waiting.h"

using namespace plat;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

// Finds the peer beside the running test binary, so the working directory does not matter.
fs::path peerProgram() { return fs::read_symlink("/proc/self/exe").parent_path() / "mq_peer"; }

struct Outcome {
  int code;
  std::string output;
};

// Gives each test a store folder of its own, open here as store and shared with child processes:
// pwmq finds it through PW_MQ_STORE, mq_peer through its first argument.
class MqProcessTest : public ::testing::Test {
 protected:
  pwtest::Process::Options env() {
    pwtest::Process::Options o;
    o.env["PW_MQ_STORE"] = folder.string();
    return o;
  }
  Outcome pwmq(std::vector<std::string> args, const std::string& input = "") {
    args.insert(args.begin(), (pwtest::binDir() / "pwmq").string());
    auto o = env();
    // Stdin is a pipe that is filled and then closed, so a command that reads it meets the end of
    // input, also when input is empty.
    o.pipeStdin = true;
    pwtest::Process p(args, o);
    p.writeStdin(input);
    p.closeStdin();
    auto rc = p.wait(30s);
    // A code of -1 stands for a program that gave no exit code within the 30 seconds.
    return {rc.value_or(-1), p.output()};
  }
  std::unique_ptr<pwtest::Process> peer(std::vector<std::string> args) {
    args.insert(args.begin(), {peerProgram().string(), folder.string()});
    return std::make_unique<pwtest::Process>(args, env());
  }
  MqQueue open(const std::string& name, MqAccess access, std::shared_ptr<MqStore> s = nullptr) {
    MqQueueInfo i(s ? s : store);
    i.setPathName(".\\" + name);
    return i.open(access);
  }
  void send(const std::string& name, const std::string& body) {
    MqMessage m;
    m.setLabel("test");
    m.setBody(body);
    m.setDelivery(MqDelivery::Recoverable);
    MqQueue q = open(name, MqAccess::Send);
    // The mode must follow the kind of queue: a transactional queue refuses a send without a
    // transaction, a plain one refuses a send with it.
    m.send(q, q.queueInfo().isTransactional() ? MqTxMode::SingleMessage : MqTxMode::None);
  }
  void create(const std::string& name, bool transactional) {
    MqQueueInfo i(store);
    i.setPathName(".\\" + name);
    i.create(transactional, true);
  }
  std::vector<std::string> bodies(const std::string& name, std::shared_ptr<MqStore> s = nullptr) {
    std::vector<std::string> out;
    // Peeking leaves the messages in the queue, so a check does not disturb what a later check
    // sees.
    for (auto& m : open(name, MqAccess::Receive, s).peekAll()) out.push_back(m.body());
    return out;
  }
  // The "got ..." lines of a peer's output.
  static std::vector<std::string> got(const std::string& output) {
    // Splits by line, so this works only for bodies without line breaks; rfind at position 0 is a
    // prefix test.
    std::vector<std::string> out;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
      if (line.rfind("got ", 0) == 0) out.push_back(line.substr(4));
    return out;
  }

  // The order of these members matters: folder is built from dir and store from folder, and on
  // destruction the store handle is released before dir.
  pwtest::TempDir dir{"mqproc"};
  fs::path folder = dir / "store";
  std::shared_ptr<MqStore> store = MqStore::open(folder);
};

}  // namespace

TEST_F(MqProcessTest, AReceiveInAnotherProcessWakesOnASend) {
  create("q", false);
  // No time-out: only a wake-up can end this receive.
  auto p = peer({"receive", ".\\q", "1", "-1"});
  ASSERT_TRUE(p->waitForOutput("ready"));
  // The peer prints "ready" before it calls receive, so that line does not show that it sleeps.
  // The waiter count does; a send before it could be found by the first look, and no wake-up would
  // be tested.
  ASSERT_TRUE(pwtest::waitUntil([&] { return store->waitingReceivers(".\\q") == 1; })) << p->output();
  send("q", "hello");
  ASSERT_EQ(p->wait(20s), 0) << p->output();
  EXPECT_THAT(p->output(), HasSubstr("got hello\n"));
  // The peer looked into the queue once, slept, and looked again once when woken.
  auto at = p->output().find("scans ");
  ASSERT_NE(at, std::string::npos);
  // Skips the six characters of "scans " to reach the number. A receive that polled would count
  // more than two looks.
  EXPECT_LE(std::stoi(p->output().substr(at + 6)), 2);
}

TEST_F(MqProcessTest, AReceiveHereWakesOnASendOfPwmq) {
  create("q", false);
  // Taken before the receive starts, so that the difference at the end counts only the looks of
  // this receive.
  uint64_t scans = store->receiveScans();
  WaitingReceive w(open("q", MqAccess::Receive));
  ASSERT_TRUE(pwtest::waitUntil([&] { return store->waitingReceivers(".\\q") == 1; }));
  Outcome r = pwmq({"send", "q", "Greeting", "from pwmq"});
  EXPECT_EQ(r.code, 0) << r.output;
  ASSERT_TRUE(w.finish());
  ASSERT_TRUE(w.got);
  EXPECT_EQ(w.got->label(), "Greeting");
  EXPECT_EQ(w.got->body(), "from pwmq");
  EXPECT_LE(store->receiveScans() - scans, 2u);
}

TEST_F(MqProcessTest, TwoProcessesSendToAndReceiveFromOneQueue) {
  create("shared", false);
  constexpr int kCount = 150;
  auto p = peer({"mix", ".\\shared", "p", std::to_string(kCount)});
  std::vector<std::string> mine;
  MqQueue out = open("shared", MqAccess::Send);
  MqQueue in = open("shared", MqAccess::Receive);
  for (int i = 0; i < kCount; ++i) {
    MqMessage m;
    m.setLabel("c");
    m.setBody("c" + std::to_string(i));
    m.setDelivery(MqDelivery::Recoverable);
    // Each side sends one message before it receives one, so a receive has a message left to take,
    // though it may be one the other process sent. After 150 rounds on both sides, 300 were sent
    // and 300 taken.
    m.send(out);
    auto r = in.receive(MqTxMode::None, false, true, 60000);
    ASSERT_TRUE(r) << p->output();
    mine.push_back(r->body());
  }
  ASSERT_EQ(p->wait(60s), 0) << p->output();
  std::vector<std::string> theirs = got(p->output());
  ASSERT_EQ(theirs.size(), size_t(kCount));

  // Every message arrived exactly once, and each receiver saw each sender's messages in their order.
  std::map<std::string, int> seen;
  for (auto* stream : {&mine, &theirs}) {
    // Keeps the last number seen from each sender within one receiver's stream; starting at -1
    // lets number 0 pass. The body "p12" is sender p, number 12. Gaps are fine, because the other
    // receiver took what is missing.
    std::map<char, int> last{{'c', -1}, {'p', -1}};
    for (auto& b : *stream) {
      ++seen[b];
      int n = std::stoi(b.substr(1));
      EXPECT_GT(n, last[b[0]]) << b;
      last[b[0]] = n;
    }
  }
  // 300 different bodies, each seen once, rule out both a lost message and a doubled one.
  EXPECT_EQ(seen.size(), size_t(2 * kCount));
  for (auto& [body, times] : seen) EXPECT_EQ(times, 1) << body;
  EXPECT_TRUE(bodies("shared").empty());
}

TEST_F(MqProcessTest, ACrashInsideATransactionIsRolledBackAtTheNextOpen) {
  create("out", true);
  create("in", true);
  send("in", "first");
  send("in", "second");
  auto p = peer({"crash", ".\\out", ".\\in"});
  // The peer prints this after its receive and its send, so the kill leaves one of each pending.
  ASSERT_TRUE(p->waitForOutput("in-transaction")) << p->output();
  EXPECT_THAT(p->output(), HasSubstr("took first"));
  p->signal(SIGKILL);
  // The peer must be gone before the store is opened again, because an open leaves the
  // transactions of a live session alone.
  p->wait(10s);

  // A store that was open before sees what the transaction left: nothing sent, one message taken.
  EXPECT_TRUE(bodies("out").empty());
  EXPECT_EQ(bodies("in"), std::vector<std::string>{"second"});
  // The next open rolls it back: the taken message is back in its place.
  auto reopened = MqStore::open(folder);
  EXPECT_TRUE(bodies("out", reopened).empty());
  EXPECT_EQ(bodies("in", reopened), (std::vector<std::string>{"first", "second"}));
  for (auto& q : reopened->queues()) EXPECT_EQ(q.inTransaction, 0u) << q.name;
  // Only its own session file is left.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder / "sessions"), fs::directory_iterator()), 2);
}

TEST_F(MqProcessTest, PwmqCreatesListsAndRemovesQueues) {
  // The command takes a bare queue name, which parsePathName alone would refuse. Case does not
  // count either: "orders" below is a duplicate of "Orders".
  EXPECT_EQ(pwmq({"create", "--transactional", "--label", "Incoming orders", "Orders"}).code, 0);
  EXPECT_EQ(pwmq({"create", ".\\private$\\replies", "--world-readable"}).code, 0);
  Outcome dup = pwmq({"create", "orders"});
  EXPECT_EQ(dup.code, 1);
  EXPECT_THAT(dup.output, HasSubstr("already exists"));
  EXPECT_EQ(pwmq({"create", "elsewhere\\orders"}).code, 1);

  Outcome list = pwmq({"list"});
  EXPECT_EQ(list.code, 0);
  std::string uid = std::to_string(::geteuid());
  // The expected text stops after the READERS column of the dead-letter queue, so the rest of that
  // row is not checked.
  EXPECT_THAT(list.output, HasSubstr("QUEUE\tKIND\tREADERS\tOWNER\tMESSAGES\tIN-TRANSACTION\tLABEL\n"
                                     "Orders\ttransactional\towner\t" +
                                     uid +
                                     "\t0\t0\tIncoming orders\n"
                                     "replies\tplain\tworld\t" +
                                     uid +
                                     "\t0\t0\t\n"
                                     "SYSTEM$;DEADLETTER\tsystem\towner\t"));

  // The store serves other programs too: what pwmq made is there for this process.
  MqQueueInfo orders(store);
  orders.setFormatName("DIRECT=OS:.\\ORDERS");
  orders.refresh();
  EXPECT_TRUE(orders.isTransactional());
  EXPECT_EQ(orders.label(), "Incoming orders");

  // A format name works here too, and the lower-case spelling finds "Orders".
  EXPECT_EQ(pwmq({"delete", "DIRECT=OS:.\\orders"}).code, 0);
  Outcome again = pwmq({"delete", "orders"});
  EXPECT_EQ(again.code, 1);
  EXPECT_THAT(again.output, HasSubstr("does not exist"));
  EXPECT_EQ(pwmq({"delete", ".\\SYSTEM$;DEADLETTER"}).code, 1);
}

TEST_F(MqProcessTest, PwmqSendsPeeksReceivesAndPurges) {
  create("plain", false);
  create("tx", true);
  EXPECT_EQ(pwmq({"send", "plain", "Hello", "this is the body"}).code, 0);
  // The length is given because the body starts with a NUL, which would otherwise end the literal
  // and leave nothing to send.
  EXPECT_EQ(pwmq({"send", "--binary", "--stdin", "plain", "Bytes"}, std::string("\0\x01\x02", 3)).code, 0);
  EXPECT_EQ(pwmq({"send", "tx", "Order", "one"}).code, 0);  // a transactional queue gets its own transaction
  EXPECT_EQ(pwmq({"send", "tx", "Order", "two"}).code, 0);

  Outcome peek = pwmq({"peek", "plain"});
  EXPECT_EQ(peek.code, 0);
  EXPECT_EQ(peek.output, "POS\tCLASS\tBODY\tBYTES\tLABEL\n1\t0\ttext\t16\tHello\n2\t0\tbinary\t3\tBytes\n");

  Outcome r = pwmq({"receive", "plain"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output, "Label: Hello\nClass: 0\nBody-Type: text\nBody-Length: 16\n\nthis is the body\n");
  r = pwmq({"receive", "--timeout", "1", "plain"});
  EXPECT_EQ(r.code, 0);
  // A text body is printed with a line end that Body-Length does not count; a binary body comes
  // out byte for byte, with nothing added.
  EXPECT_EQ(r.output, "Label: Bytes\nClass: 0\nBody-Type: binary\nBody-Length: 3\n\n" + std::string("\0\x01\x02", 3));
  r = pwmq({"receive", "plain"});
  // An empty queue has an exit code of its own, apart from 1 for a refused operation and 2 for
  // wrong usage.
  EXPECT_EQ(r.code, 3);
  EXPECT_THAT(r.output, HasSubstr("no message arrived"));

  r = pwmq({"purge", "tx"});
  EXPECT_EQ(r.code, 0);
  EXPECT_EQ(r.output, "2 messages removed\n");
  EXPECT_TRUE(bodies("tx").empty());

  EXPECT_EQ(pwmq({"send", "missing", "L", "b"}).code, 1);
  EXPECT_EQ(pwmq({"receive", "elsewhere\\plain"}).code, 1);
}

TEST_F(MqProcessTest, PwmqRefusesWrongUsage) {
  // Each case breaks the command line in one way: a missing or surplus argument, an unknown
  // option, an option without its value, a body given both as argument and by --stdin, or a
  // time-out that is no number, negative or too large.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"create"},
      {"create", "a", "b"},
      {"create", "--bogus", "a"},
      {"create", "--label"},
      {"send", "q"},
      {"send", "--stdin", "q", "label", "body"},
      {"receive", "--timeout", "x", "q"},
      {"receive", "--timeout", "-1", "q"},
      {"receive", "--timeout", "2147484", "q"},
      {"list", "extra"},
  };
  for (auto& args : cases) {
    std::string shown;
    for (auto& a : args) shown += a + " ";
    SCOPED_TRACE(shown);
    Outcome r = pwmq(args);
    EXPECT_EQ(r.code, 2);
    EXPECT_THAT(r.output, HasSubstr("Usage: pwmq"));
  }
  // Asking for help is not wrong usage, so it ends with 0.
  EXPECT_EQ(pwmq({"help"}).code, 0);
}
