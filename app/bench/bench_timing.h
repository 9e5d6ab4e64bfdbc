// The median wall time of a piece of work run a few times, for the benchmarks that print figures
// against a target rather than through Google Benchmark.
#pragma once

#include <algorithm>
#include <chrono>
#include <vector>

namespace tolvara::bench {

template <typename Work>
double medianMs(int runs, Work&& work) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    work();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace tolvara::bench
