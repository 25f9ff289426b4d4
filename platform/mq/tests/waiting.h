// A receive without a time-out on a thread of its own. Only a wake-up ends it in time: a receive that
// merely looked again at some deadline would never return, and finish() would have to close the queue.
#pragma once

#include <atomic>
#include <optional>
#include <thread>

#include "plat/mq.h"
#include "pwtest/support.h"

struct WaitingReceive {
  explicit WaitingReceive(plat::MqQueue queue) : q(std::move(queue)) {
    thread = std::thread([this] {
      try {
        got = q.receive(plat::MqTxMode::None, false, true, -1);
      } catch (const plat::MqError& e) {
        error = e.errc();
      }
      done = true;
    });
  }
  // True when the receive ended by itself within a generous bound.
  bool finish() {
    bool ended = pwtest::waitUntil([&] { return done.load(); }, std::chrono::seconds(20));
    if (!ended) q.close();
    thread.join();
    return ended;
  }
  ~WaitingReceive() {
    if (thread.joinable()) finish();
  }

  plat::MqQueue q;
  std::optional<plat::MqMessage> got;
  plat::MqErrc error{};
  std::atomic<bool> done{false};
  std::thread thread;
};
