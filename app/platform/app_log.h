// Where the application's log lines go: the core's named loggers write into Qt's logging (the
// category "tolvara"), so they reach the terminal and the journal. Messages never hold secrets.
#pragma once

#include <string>

#include "util/logger.h"

namespace tolvara {

[[nodiscard]] const Logger::Sink& qtLogSink();
// A logger with the given name that writes to qtLogSink.
[[nodiscard]] Logger appLogger(std::string name);

}  // namespace tolvara
