// Waiting while a network processes an uploaded file: how often to ask, how many times, and
// the loop that reports the wait as server processing and gives up with a retryable error.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace tolvara {

class AdapterContext;

// The application asks every 2 seconds, 90 times; `sleeper` replaces the timer of the
// context's wait (tests move a manual clock instead of sleeping).
struct ProcessingPolls {
  std::chrono::microseconds interval = std::chrono::seconds(2);
  int maxPolls = 90;
  std::function<void(std::chrono::microseconds)> sleeper{};
};

enum class ProcessingState { ready, pending };

// Says `message` as server processing, then waits an interval before each call of `check`
// until it answers ready. `check` throws for a file the network refused. After the last poll:
// AdapterException of kind network, retryable, naming `fileName`.
void waitForProcessing(AdapterContext& context, const ProcessingPolls& polls,
                       const std::string& message, const std::string& fileName,
                       const std::function<ProcessingState()>& check);

}  // namespace tolvara
