// The settings the publish engine runs with.
#pragma once

#include <chrono>
#include <vector>

namespace tolvara {

struct PublishOptions {
  bool fallbackToHandoff = true;  // quota used up: hand off rather than fail
  int maxAttempts = 3;            // retryable failures only; first attempt included
  std::chrono::microseconds retryBackoff = std::chrono::minutes(2);
  std::vector<std::chrono::microseconds> renewalRetryDelays{std::chrono::seconds(2),
                                                            std::chrono::seconds(6)};
};

}  // namespace tolvara
