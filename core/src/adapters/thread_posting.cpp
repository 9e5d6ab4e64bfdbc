#include "adapters/thread_posting.h"

#include "adapters/server_id.h"

namespace tolvara {

PublishResult postThread(std::size_t count, std::vector<std::string> posted,
                         const ThreadSteps& steps, const Clock& clock) {
  const bool resumed = !posted.empty();
  std::optional<std::string> firstAddress;  // when this attempt posts the first part
  // Asked for only once the attempt ends, so that the adapter may use what it learned meanwhile.
  const auto threadAddress = [&]() -> std::optional<std::string> {
    if (!resumed) return firstAddress;
    return steps.addressOf ? steps.addressOf(posted.front()) : std::nullopt;
  };
  for (std::size_t i = posted.size(); i < count; ++i) {
    try {
      const std::optional<std::string> replyTo =
          posted.empty() ? std::nullopt : std::optional(posted.back());
      PostedPart part = steps.post(i, replyTo);
      if (part.finished) return *part.finished;
      posted.push_back(part.id);
      // An address the server gave that is no web address, or a huge one, is not kept: the
      // post is up all the same.
      if (i == 0 && part.address) firstAddress = checkedServerAddress(*part.address);
    } catch (const std::exception& failure) {
      const PublishError error =
          steps.describe(failure, i, static_cast<std::int64_t>(posted.size()));
      if (posted.empty()) return PublishResult::failure(error);
      // A part whose answer was lost may be live: a Retry that went on from the recorded parts
      // would send it again, so the thread is finished by hand.
      if (error.outcomeUnknown) {
        return PublishResult::partialFailure(
            error.asPartialThread(posted, static_cast<std::int64_t>(count)), posted.front(),
            threadAddress(), PublishPartialDetails{.threadRemoteIds = posted});
      }
      return PublishResult::partialFailure(
          error.asResumableThread(posted, static_cast<std::int64_t>(count)), posted.front(),
          threadAddress(), PublishPartialDetails{.threadRemoteIds = posted, .resumable = true});
    }
  }
  if (posted.empty()) {
    return PublishResult::failure(
        PublishError{.kind = PublishErrorKind::platform, .message = "There was nothing to post"});
  }
  return PublishResult::ok(
      posted.front(),
      PublishOkDetails{.remoteUrl = threadAddress(),
                       .threadRemoteIds = posted.size() > 1 ? posted : std::vector<std::string>{}},
      clock);
}

}  // namespace tolvara
