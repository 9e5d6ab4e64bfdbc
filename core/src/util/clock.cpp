#include "util/clock.h"

namespace tolvara {

Timestamp systemClock() {
  return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

}  // namespace tolvara
