// The replaceable source of the current time that every time-reading service takes.
#pragma once

#include <functional>

#include "util/timestamp.h"

namespace tolvara {

using Clock = std::function<Timestamp()>;

// The current time; what the application passes wherever a Clock is asked for.
Timestamp systemClock();

}  // namespace tolvara
