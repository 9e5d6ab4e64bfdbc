// A clock for tests that moves only when told to.
#pragma once

#include <atomic>

#include "util/clock.h"

namespace tolvara::testing {

class ManualClock {
 public:
  explicit ManualClock(Timestamp start) : now_(start) {}
  Timestamp now() const { return now_.load(); }
  void set(Timestamp time) { now_.store(time); }
  void advance(std::chrono::microseconds by) { now_.store(now_.load() + by); }
  // A Clock reading this one; the ManualClock must outlive it.
  Clock clock() const {
    return [this] { return now(); };
  }

 private:
  std::atomic<Timestamp> now_;
};

}  // namespace tolvara::testing
