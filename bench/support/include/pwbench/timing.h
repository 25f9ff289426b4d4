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

}  // namespace pwbench
