#include "publish/journal_create_recorder.h"

#include "adapters/adapter_exception.h"
#include "util/bounded_text.h"

namespace tolvara {

JournalCreateRecorder::JournalCreateRecorder(std::shared_ptr<PublishJournal> journal,
                                             std::string postId, std::string accountId,
                                             std::string networkName, Logger log)
    : journal_(std::move(journal)),
      postId_(std::move(postId)),
      accountId_(std::move(accountId)),
      networkName_(std::move(networkName)),
      log_(std::move(log)) {}

void JournalCreateRecorder::begin() {
  try {
    journal_->beginCreate(postId_, accountId_);
  } catch (const std::exception& e) {
    const std::string reason = boundedText(e.what());
    log_.warn("Could not update the publish journal for " + postId_ +
              "; the create was not sent: " + reason);
    throw AdapterException(PublishError{.kind = PublishErrorKind::configuration,
                                        .message = "Nothing was sent to " + networkName_ +
                                                   ": the publish journal could not be written (" +
                                                   reason + ").",
                                        .retryable = true});
  }
}

void JournalCreateRecorder::end(bool confirmed) {
  try {
    journal_->endCreate(postId_, accountId_, confirmed);
  } catch (const std::exception& e) {
    log_.warn("Could not update the publish journal for " + postId_ + ": " + e.what());
  }
}

}  // namespace tolvara
