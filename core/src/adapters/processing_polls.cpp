#include "adapters/processing_polls.h"

#include "adapters/adapter_context.h"
#include "adapters/adapter_exception.h"

namespace tolvara {

void waitForProcessing(AdapterContext& context, const ProcessingPolls& polls,
                       const std::string& message, const std::string& fileName,
                       const std::function<ProcessingState()>& check) {
  context.serverWait(message);
  for (int poll = 0; poll < polls.maxPolls; ++poll) {
    context.wait(polls.interval, polls.sleeper);
    if (check() == ProcessingState::ready) return;
  }
  const auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(polls.interval * polls.maxPolls);
  throw AdapterException(
      PublishError{.kind = PublishErrorKind::network,
                   .message = fileName + " was still processing on the server after " +
                              std::to_string(seconds.count()) + " s; try again later",
                   .retryable = true});
}

}  // namespace tolvara
