// The named logger the core's services write to. Every entry goes to the logger's sink; the
// shared default sink discards everything, so unless a caller installs a sink nothing is written.
#pragma once

#include <array>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "util/enum_names.h"

namespace tolvara {

enum class LogLevel { debug, info, warn, error };

template <>
struct EnumTraits<LogLevel> {
  static constexpr std::array<std::string_view, 4> names{"debug", "info", "warn", "error"};
};

class Logger {
 public:
  // Receives every entry: level, logger name, message and the error object when there is one.
  using Sink = std::function<void(LogLevel level, std::string_view name, std::string_view message,
                                  const std::exception* error)>;

  // The one shared sink every logger gets unless another is given; it discards every entry.
  static const Sink& defaultSink();

  explicit Logger(std::string name, Sink sink = defaultSink());

  const std::string& name() const { return name_; }
  const Sink& sink() const { return sink_; }

  void debug(std::string_view message) const;
  void info(std::string_view message) const;
  void warn(std::string_view message) const;
  void warn(std::string_view message, const std::exception& error) const;
  void error(std::string_view message, const std::exception& error) const;

  // A logger named "<this name>/<name>" writing to the same sink.
  [[nodiscard]] Logger child(std::string_view name) const;

 private:
  void log(LogLevel level, std::string_view message, const std::exception* error) const;

  std::string name_;
  Sink sink_;
};

}  // namespace tolvara
