// Time as the benchmarks read it: a clock in milliseconds, and the median wall time of a piece of
// work run a few times, for the benchmarks that print figures against a target rather than through
// Google Benchmark.
#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tolvara::bench {

// `clock` in milliseconds: CLOCK_PROCESS_CPUTIME_ID counts every thread of the process (those
// that have ended included), CLOCK_THREAD_CPUTIME_ID the calling thread, CLOCK_MONOTONIC the wall.
inline double clockMs(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}
inline double processCpuMs() {
  return clockMs(CLOCK_PROCESS_CPUTIME_ID);
}
inline double threadCpuMs() {
  return clockMs(CLOCK_THREAD_CPUTIME_ID);
}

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
