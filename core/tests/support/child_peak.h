// One case of a memory test run in a process of its own, whose peak is its own: the test binary
// runs again with only its child test, told the case in the environment; the child measures the
// work and prints its peak increase and outcome, which the parent reads back.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <regex>
#include <string>

#include "support/process_memory.h"

namespace tolvara::testing {

// The case a child was started for, or none in the parent's own run of the child test.
inline std::optional<std::string> childCase(const char* variable) {
  const char* wanted = std::getenv(variable);
  if (!wanted) return std::nullopt;
  return std::string(wanted);
}

// In the child: runs `work` and prints its peak increase and its outcome. A run over the budget
// is stopped long before it could take the machine's memory: by the sanitizer's limit (set by
// the parent) or, without one, by a limit on the address space.
template <typename Work>
void reportChildPeak(Work&& work) {
#if !defined(__SANITIZE_ADDRESS__)
  const double size = processStatusMb("VmSize:");
  if (size > 0) {
    const auto limit = static_cast<rlim_t>((size + 2048) * 1024 * 1024);
    const rlimit cap{limit, limit};
    ::setrlimit(RLIMIT_AS, &cap);
  }
#endif
  std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts again from here
  const double before = processStatusMb("VmRSS:");
  const std::string outcome = work();
  std::printf("resident increase: %.1f MB\noutcome: %s\n", processStatusMb("VmHWM:") - before,
              outcome.c_str());
}

struct ChildPeak {
  double increaseMb = -1;
  std::string outcome;
};

// In the parent: runs `childTest` (a gtest filter) with `variable` set to `name`, and reads what
// it printed into `output`; nothing when it did not end well or printed no peak.
inline std::optional<ChildPeak> runChildCase(const std::string& childTest, const char* variable,
                                             const std::string& name, std::string& output) {
  char self[4096] = {};
  if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) return std::nullopt;
  const char* sanitizer = std::getenv("ASAN_OPTIONS");
  // The sanitizer keeps freed memory aside for a while; here it must not, or its quarantine would
  // be counted as the work's. A child far over any budget is stopped at 1.5 GB.
  const std::string asan =
      std::string(sanitizer && *sanitizer ? sanitizer + std::string(":") : "") +
      "quarantine_size_mb=0:thread_local_quarantine_size_kb=0:hard_rss_limit_mb=1500";
  // The child runs its one test whole, whatever share of the tests this run has.
  const std::string command = "env -u GTEST_TOTAL_SHARDS -u GTEST_SHARD_INDEX -u GTEST_OUTPUT " +
                              std::string(variable) + "='" + name + "' ASAN_OPTIONS='" + asan +
                              "' '" + self + "' --gtest_filter=" + childTest + " 2>&1";
  FILE* child = ::popen(command.c_str(), "r");
  if (!child) return std::nullopt;
  output.clear();
  char buffer[4096];
  while (const std::size_t n = std::fread(buffer, 1, sizeof buffer, child))
    output.append(buffer, n);
  if (::pclose(child) != 0) return std::nullopt;
  std::smatch increase;
  std::smatch outcome;
  if (!std::regex_search(output, increase, std::regex("resident increase: (-?[0-9.]+) MB")) ||
      !std::regex_search(output, outcome, std::regex("outcome: ([^\n]*)"))) {
    return std::nullopt;
  }
  return ChildPeak{std::stod(increase[1].str()), outcome[1].str()};
}

}  // namespace tolvara::testing
