// The other process of the store tests. Usage:
//   mq_peer STORE receive QUEUE COUNT TIMEOUT_MS   receive COUNT messages, print "got BODY" for each
//   mq_peer STORE mix QUEUE PREFIX COUNT           COUNT times: send PREFIX+i, then receive one
//   mq_peer STORE crash SEND_QUEUE RECEIVE_QUEUE   inside a transaction receive one and send one,
//                                                  then wait to be killed
// Every line is flushed at once so that the test can follow. Ends with "scans N" (receive, mix).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "plat/mq.h"

using namespace plat;

namespace {

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

MqQueue open(const std::shared_ptr<MqStore>& store, const std::string& path, MqAccess access) {
  MqQueueInfo info(store);
  info.setPathName(path);
  return info.open(access);
}

void send(const MqQueue& q, const std::string& body) {
  MqMessage m;
  m.setLabel("peer");
  m.setBody(body);
  m.setDelivery(MqDelivery::Recoverable);
  m.send(q, q.queueInfo().isTransactional() ? MqTxMode::SingleMessage : MqTxMode::None);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  try {
    auto store = MqStore::open(argv[1]);
    std::string cmd = argv[2];
    if (cmd == "receive" && argc == 6) {
      MqQueue q = open(store, argv[3], MqAccess::Receive);
      int count = std::atoi(argv[4]);
      int timeout = std::atoi(argv[5]);
      say("ready");
      for (int i = 0; i < count; ++i) {
        auto m = q.receive(MqTxMode::None, false, true, timeout);
        if (!m) {
          say("empty");
          return 3;
        }
        say("got " + m->body());
      }
      say("scans " + std::to_string(store->receiveScans()));
      return 0;
    }
    if (cmd == "mix" && argc == 6) {
      MqQueue in = open(store, argv[3], MqAccess::Receive);
      MqQueue out = open(store, argv[3], MqAccess::Send);
      int count = std::atoi(argv[5]);
      for (int i = 0; i < count; ++i) {
        send(out, argv[4] + std::to_string(i));
        auto m = in.receive(MqTxMode::None, false, true, 60000);
        if (!m) {
          say("empty");
          return 3;
        }
        say("got " + m->body());
      }
      say("done");
      return 0;
    }
    if (cmd == "crash" && argc == 5) {
      MqQueue out = open(store, argv[3], MqAccess::Send);
      MqQueue in = open(store, argv[4], MqAccess::Receive);
      MqTransaction t = MqTransactionDispenser(store).beginTransaction();
      auto m = in.receive(t, false, true, 0);
      say("took " + (m ? m->body() : std::string("nothing")));
      MqMessage s;
      s.setLabel("peer");
      s.setBody("from the crashed peer");
      s.send(out, t);
      say("in-transaction");
      for (;;) pause();
    }
  } catch (const std::exception& e) {
    say(std::string("error ") + e.what());
    return 1;
  }
  return 2;
}
