// The error of the host's video engine: its message is the sentence the user reads, passed to
// the App library unchanged.
#pragma once

#include <stdexcept>
#include <string>

namespace tolvara {

class CompositionError : public std::runtime_error {
 public:
  explicit CompositionError(const std::string& message, bool cancelled = false)
      : std::runtime_error(message), cancelled_(cancelled) {}
  [[nodiscard]] std::string message() const { return what(); }
  // The job was stopped on request, not by a fault.
  [[nodiscard]] bool cancelled() const { return cancelled_; }

 private:
  bool cancelled_ = false;
};

}  // namespace tolvara
