// Timing of a piece of work in the benchmarks that measure code in their own process.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace pwbench {

// The best of rounds runs of work, in seconds: the least disturbed run is the one that measures
// the code.
inline double bestSeconds(int rounds, const std::function<void()>& work) {
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) {
    const auto start = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    best = std::min(best, took.count());
  }
  return best;
}

// The best of rounds runs of work that times itself, in seconds: for work that also does what the
// figure leaves out, such as checking its own result.
inline double bestTimedSeconds(int rounds, const std::function<double()>& timedWork) {
  double best = 1e30;
  for (int round = 0; round < rounds; ++round) best = std::min(best, timedWork());
  return best;
}

// Takes the rates of one round (of the benches that measure several runners by rounds, one rate
// each) into best, each runner's best round so far. With PW_BENCH_ROUNDS set, and not 0, the
// round's rates also go to stderr, to show their spread.
inline void takeRound(int round, const std::vector<double>& rates, std::vector<double>& best) {
  static const bool show = [] {
    const char* value = std::getenv("PW_BENCH_ROUNDS");
    return value && *value && *value != '0';
  }();
  if (show) std::fprintf(stderr, "round %d:", round);
  for (std::size_t i = 0; i < rates.size(); ++i) {
    best[i] = std::max(best[i], rates[i]);
    if (show) std::fprintf(stderr, " %9.0f/s", rates[i]);
  }
  if (show) std::fprintf(stderr, "\n");
}

// Seconds since start.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace pwbench
