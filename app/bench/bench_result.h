// How a benchmark with targets reports them: one line per target,
//   RESULT <benchmark> | <figure> | <value with unit> | <target> | met   (or MISSED)
// which `make bench` collects into its closing table, and an exit status of 1 when any target
// was missed. Standard C++ only, so the core's and the host's benchmarks use it too.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace tolvara::bench {

// "3.1 ms", "1.25×": a figure with its unit, rounded to `decimals` places.
inline std::string withUnit(double value, std::string_view unit, int decimals = 1) {
  char number[64];
  std::snprintf(number, sizeof number, "%.*f", decimals, value);
  std::string text(number);
  if (unit.empty()) return text;
  // A ratio's sign sits on the number; every other unit stands after a space.
  if (unit != "×") text += ' ';
  text += unit;
  return text;
}

class Results {
 public:
  explicit Results(std::string benchmark) : benchmark_(std::move(benchmark)) {}

  // Prints the target's line; returns whether it was met.
  bool report(std::string_view figure, std::string_view value, std::string_view target, bool met) {
    std::printf("RESULT %s | %.*s | %.*s | %.*s | %s\n", benchmark_.c_str(),
                static_cast<int>(figure.size()), figure.data(), static_cast<int>(value.size()),
                value.data(), static_cast<int>(target.size()), target.data(),
                met ? "met" : "MISSED");
    std::fflush(stdout);
    if (!met) missed_ = true;
    return met;
  }

  // A figure that must not exceed `limit`. A figure that could not be measured (not finite or
  // negative, as a failed run reports itself) misses.
  bool atMost(std::string_view figure, double value, double limit, std::string_view unit,
              int decimals = 1) {
    const bool measured = std::isfinite(value) && value >= 0;
    return report(figure, measured ? withUnit(value, unit, decimals) : std::string("not measured"),
                  "<= " + withUnit(limit, unit, decimals), measured && value <= limit);
  }

  // A figure that must reach `floor`.
  bool atLeast(std::string_view figure, double value, double floor, std::string_view unit,
               int decimals = 1) {
    const bool measured = std::isfinite(value) && value >= 0;
    return report(figure, measured ? withUnit(value, unit, decimals) : std::string("not measured"),
                  ">= " + withUnit(floor, unit, decimals), measured && value >= floor);
  }

  // A piece of work the figures depend on, which either happened or did not.
  bool check(std::string_view figure, bool done, std::string_view whatDone = "yes",
             std::string_view whatNot = "no") {
    return report(figure, done ? whatDone : whatNot, whatDone, done);
  }

  bool anyMissed() const { return missed_; }
  // What main returns: 1 when any target was missed.
  int exitStatus() const { return missed_ ? 1 : 0; }

 private:
  std::string benchmark_;
  bool missed_ = false;
};

}  // namespace tolvara::bench
