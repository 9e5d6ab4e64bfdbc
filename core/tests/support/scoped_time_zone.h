// Sets the process's time zone (TZ) for as long as it lives and puts back what was there, so a
// test that reads local time passes however the machine or the runner is set.
#pragma once

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

namespace tolvara::testing {

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const std::string& zone) {
    if (const char* before = std::getenv("TZ")) saved_ = before;
    ::setenv("TZ", zone.c_str(), 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (saved_) {
      ::setenv("TZ", saved_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  std::optional<std::string> saved_;
};

}  // namespace tolvara::testing
