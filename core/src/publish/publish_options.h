// The settings the publish engine runs with.
#pragma once

#include <chrono>
#include <vector>

namespace tolvara {

struct PublishOptions {
  bool fallbackToHandoff = true;  // an exhausted quota hands the post off instead of failing
  int maxAttempts = 3;            // attempts a retryable failure gets
  std::chrono::microseconds retryBackoff = std::chrono::minutes(2);
  std::vector<std::chrono::microseconds> renewalRetryDelays{std::chrono::seconds(2),
                                                            std::chrono::seconds(6)};
};

}  // namespace tolvara
