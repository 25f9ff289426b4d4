// Durable sends and receives per second through the message-queue agent (one client, one request
// outstanding, over loopback), next to the queue store's own rate for the same messages in the same
// run: the store called directly, by turns with the agent, on the same store folder. Beside them
// stand two floors, measured by turns with the others: a bare server of the bench's own that does
// the same store operation on its one thread between reading the request and writing the reply
// (what one store operation plus one round trip cost at best, its client waiting as the agent's
// does), and the sum of a store operation and the agent's own round trip without the store
// (fetchaliases), which the agent reaches when a request costs it nothing beyond those two.
// Each turn starts with a few calls left out of the time, so that every figure is the steady cost
// of a request in a stream (the agent's threads and the bare server's sleep while the others have
// their turn, and waking them is no cost of the request); these calls send and receive messages
// too, so each queue carries a few more messages than are timed, and ends empty.
//
// Usage: bench_mqagent [MESSAGES [FOLDER]] (default 2000 messages). The folder (default: a new one
// under TMPDIR or /tmp) decides the disk being measured; on a memory file system the sync costs
// nothing and the ratio shows what the agent adds: the round trip, the parse and the workers.
#include "bench_turns.h"
#include "plat/mq.h"
#include "pw/MqAgent.h"
#include "pwbench/bare.h"
#include "pwbench/inprocess.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

namespace fs = std::filesystem;
using namespace mqbench;

namespace {

const std::string kBody(100, 'b');
const std::string kLabel = "bench";

const char kAliases[] =
    "[Aliases]\nOut=Out\nIn=In\n[Out]\nComputerName=.\nQueueName=agent\n[In]\nComputerName=.\nQueueName=agent\n";

void createQueue(const std::string& name) {
  plat::MqQueueInfo info;
  info.setPathName(".\\" + name);
  info.create(false, false);
}

plat::MqQueue openQueue(const std::string& name, plat::MqAccess access) {
  plat::MqQueueInfo info;
  info.setPathName(".\\" + name);
  return info.open(access);
}

// The message the agent makes of a send's label and body.
plat::MqMessage agentMessage(const std::string& label, const std::string& body) {
  plat::MqMessage m;
  m.setLabel(label);
  m.setBody(body);
  m.setDelivery(plat::MqDelivery::Recoverable);
  m.setJournal(plat::MqJournal::DeadLetter);
  return m;
}

// The least a server can do for the agent's requests "<id>.<alias>.send <label> <body>" and
// "<id>.<alias>.receive <seconds>": the agent's store operation on its one thread (a receive waits
// up to a second, as the bench's do), then the agent's reply.
class BareStoreServer : public pwbench::BareServer {
 public:
  BareStoreServer(plat::MqQueue out, plat::MqQueue in) : out_(std::move(out)), in_(std::move(in)) { start(); }
  ~BareStoreServer() override { stop(); }

 protected:
  void readable(int fd) override {
    std::string* got = receive(fd, 4096);
    if (!got) return;
    std::string replies;
    pwbench::forEachLine(*got, [&](std::string_view line) {
      std::size_t dot = line.find('.');
      replies.append(line.substr(0, dot));
      std::size_t blank = line.find(' ');
      std::string_view command = line.substr(0, blank);
      if (command.ends_with(".send")) {
        std::string_view rest = line.substr(blank + 1);
        std::size_t gap = rest.find(' ');
        agentMessage(std::string(rest.substr(0, gap)), std::string(rest.substr(gap + 1))).send(out_);
        replies.append(" 000");
      } else {
        plat::MqReceiveResult r = in_.receiveText(plat::MqTxMode::None, false, 1000);
        replies.append(r.status == plat::MqReceiveResult::Received
                           ? " 000 " + r.message.label() + "|" + r.message.body()
                           : std::string(" 327 Message queue is empty"));
      }
      replies.append("\r\n");
    });
    pwbench::sendAll(fd, replies);
  }

 private:
  plat::MqQueue out_;
  plat::MqQueue in_;
};

}  // namespace

int main(int argc, char** argv) {
  int n = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  // A failure to log from the agent is no news for the report.
  pw::SetApplicationExceptionHandler([](const std::exception&) {});
  try {
    mqbench::Folder folder(argc > 2 ? argv[2] : nullptr, "bench_mqagent");
    const fs::path& dir = folder.path();
    // The agent and the baseline share this process's store.
    ::setenv("PW_MQ_STORE", (dir / "store").c_str(), 1);
    createQueue("agent");
    createQueue("direct");
    createQueue("bare");
    plat::MqQueue out = openQueue("direct", plat::MqAccess::Send);
    plat::MqQueue in = openQueue("direct", plat::MqAccess::Receive);
    // The message the agent sends.
    plat::MqMessage m = agentMessage(kLabel, kBody);

    // PwMq's agent in this process, with two aliases of one queue.
    pwbench::InProcessAgent<pw::TMsgQueSocketThread> agent("PwMq", "MqAgent", kAliases);
    pwbench::LineClient c(agent.port());
    c.expect("01.open Out send", "01 000");
    c.expect("02.open In receive", "02 000");
    const std::string send = "03.Out.send " + kLabel + " " + kBody;
    const std::string received = "04 000 " + kLabel + "|" + kBody;

    BareStoreServer bare(openQueue("bare", plat::MqAccess::Send), openQueue("bare", plat::MqAccess::Receive));
    pwbench::LineClient b(bare.port());

    auto roundTrip = [&] { c.expect("05.fetchaliases", "05 000 Out|In"); };
    auto sends = alternate(n, {[&] { c.expect(send, "03 000"); }, [&] { m.send(out); }, roundTrip,
                               [&] { b.expect(send, "03 000"); }});
    auto receives = alternate(n, {[&] { c.expect("04.In.receive 1", received); },
                                  [&] {
                                    if (!in.receive(plat::MqTxMode::None, false, true, 0))
                                      throw std::runtime_error("a message is missing");
                                  },
                                  roundTrip, [&] { b.expect("04.In.receive 1", received); }});
    leftEmpty(*plat::MqStore::local());
    std::printf("%d messages of %zu bytes timed, one client with one request outstanding, taking turns with the store "
                "%d at a time after %d untimed (%d through each queue), in %s\n",
                n, kBody.size(), kChunk, kWarmUp, callsMade(n), dir.c_str());
    bool met = true;
    auto line = [&](const char* what, const std::vector<double>& rates, const char* store) {
      report(what, rates[0], store, rates[1], 26);
      std::printf("%-26s %10.0f/s   ratio %.2f of the store: a bare server doing the store operation on its thread\n",
                  "  floor", rates[3], rates[3] / rates[1]);
      std::printf("%-26s %10.0f/s   (a store operation plus the agent's round trip without the store, %.0f/s)\n", "",
                  1 / (1 / rates[1] + 1 / rates[2]), rates[2]);
      met = met && rates[0] / rates[1] >= 0.8;
    };
    line("durable sends via PwMq", sends, "store sends");
    line("durable receives via PwMq", receives, "store receives");
    std::printf("goal: ratio at least 0.80 for sends and receives: %s\n", met ? "met" : "not met");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_mqagent: %s\n", e.what());
    return 1;
  }
  return 0;
}
