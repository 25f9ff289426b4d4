// Timing of a piece of work in the benchmarks that measure code in their own process.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>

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

// Seconds since start.
inline double secondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace pwbench
