// What the message-queue benchmarks share: the folder they measure in, the run of a figure and its
// baseline by turns, and the check that the queues end empty.
#pragma once

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "plat/mq.h"
#include "pwbench/timing.h"

namespace mqbench {

using Clock = std::chrono::steady_clock;

inline double perSecond(int n, Clock::duration d) { return n / std::chrono::duration<double>(d).count(); }

// Runs the calls by turns, kChunk timed calls of each at a time: all meet the same moods of a disk
// and a machine that other work shares. Each turn opens with kWarmUp calls left out of the time:
// the turns before it left the threads it uses asleep, their processors idle and the caches full
// of other work, and its first call pays for all that (the second still some of it), which calls
// that follow each other do not. kChunksPerRound turns of every call make a round; the figure of
// a call is its best round, in timed calls per second: a burst of other work on the disk or the
// processors slows the rounds it falls in, and the least disturbed one measures the code. Every
// call has the same rounds, and its best of them alike; a last round shorter than the others
// counts only when there is no other. PW_BENCH_ROUNDS=1 shows every round's figures on stderr.
constexpr int kChunk = 25;
constexpr int kWarmUp = 2;
constexpr int kChunksPerRound = 8;

// How often alternate(n, ...) makes each call, warm-up calls included: what a call that sends or
// receives a message moves through its queue.
constexpr int callsMade(int n) { return n + kWarmUp * ((n + kChunk - 1) / kChunk); }

inline std::vector<double> alternate(int n, const std::vector<std::function<void()>>& calls) {
  std::vector<double> best(calls.size(), 0.0);
  const int perRound = kChunk * kChunksPerRound;
  for (int round = 0; round * perRound < n; ++round) {
    const int first = round * perRound, last = std::min(n, first + perRound);
    if (last - first < perRound && round > 0) {
      // Still made, so that every queue moves all n messages, but not counted.
      for (int done = first; done < last; done += kChunk)
        for (const auto& call : calls)
          for (int i = 0; i < kWarmUp + std::min(kChunk, last - done); ++i) call();
      break;
    }
    std::vector<Clock::duration> took(calls.size(), Clock::duration{});
    for (int done = first; done < last; done += kChunk) {
      int k = std::min(kChunk, last - done);
      for (std::size_t c = 0; c < calls.size(); ++c) {
        for (int i = 0; i < kWarmUp; ++i) calls[c]();
        auto t0 = Clock::now();
        for (int i = 0; i < k; ++i) calls[c]();
        took[c] += Clock::now() - t0;
      }
    }
    std::vector<double> rates(calls.size());
    for (std::size_t c = 0; c < calls.size(); ++c) rates[c] = perSecond(last - first, took[c]);
    pwbench::takeRound(round + 1, rates, best);
  }
  return best;
}

template <class A, class B>
std::pair<double, double> alternate(int n, A a, B b) {
  auto rates = alternate(n, {std::function<void()>(a), std::function<void()>(b)});
  return {rates[0], rates[1]};
}

// Throws unless every queue of the store is empty: the calls that sent and those that received
// moved the same messages, none left behind.
inline void leftEmpty(plat::MqStore& store) {
  for (const auto& q : store.queues())
    if (q.messages || q.inTransaction)
      throw std::runtime_error(std::to_string(q.messages + q.inTransaction) + " messages left in queue " + q.name);
}

inline void report(const char* what, double mine, const char* baselineWhat, double baseline, int width = 22) {
  std::printf("%-*s %10.0f/s   baseline %-22s %10.0f/s   ratio %.2f\n", width, what, mine, baselineWhat, baseline,
              mine / baseline);
}

// The folder measured in: the one given (kept afterwards), or a new one under TMPDIR or /tmp named
// after prefix (removed at the end).
class Folder {
 public:
  Folder(const char* given, const char* prefix) {
    if (given) {
      path_ = given;
      std::filesystem::create_directories(path_);
      return;
    }
    const char* tmp = std::getenv("TMPDIR");
    std::string tmpl = (std::filesystem::path(tmp && *tmp ? tmp : "/tmp") / (std::string(prefix) + ".XXXXXX")).string();
    if (!::mkdtemp(tmpl.data())) throw std::runtime_error("cannot make a folder in " + tmpl);
    path_ = tmpl;
    own_ = true;
  }
  ~Folder() {
    std::error_code ec;
    if (own_) std::filesystem::remove_all(path_, ec);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  bool own_ = false;
};

}  // namespace mqbench
