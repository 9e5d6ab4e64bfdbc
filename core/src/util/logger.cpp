#include "util/logger.h"

#include <utility>

namespace tolvara {

const Logger::Sink& Logger::defaultSink() {
  static const Sink discard = [](LogLevel, std::string_view, std::string_view,
                                 const std::exception*) {};
  return discard;
}

Logger::Logger(std::string name, Sink sink) : name_(std::move(name)), sink_(std::move(sink)) {
  // An empty function would make every logging call throw; it means "the default" here.
  if (!sink_) sink_ = defaultSink();
}

void Logger::log(LogLevel level, std::string_view message, const std::exception* error) const {
  sink_(level, name_, message, error);
}

void Logger::debug(std::string_view message) const {
  log(LogLevel::debug, message, nullptr);
}

void Logger::info(std::string_view message) const {
  log(LogLevel::info, message, nullptr);
}

void Logger::warn(std::string_view message) const {
  log(LogLevel::warn, message, nullptr);
}

void Logger::warn(std::string_view message, const std::exception& error) const {
  log(LogLevel::warn, message, &error);
}

void Logger::error(std::string_view message, const std::exception& error) const {
  log(LogLevel::error, message, &error);
}

Logger Logger::child(std::string_view name) const {
  std::string full = name_;
  full += '/';
  full += name;
  return Logger(std::move(full), sink_);
}

}  // namespace tolvara
