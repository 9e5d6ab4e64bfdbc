#include "publish/journal_create_recorder.h"

namespace tolvara {

JournalCreateRecorder::JournalCreateRecorder(std::shared_ptr<PublishJournal> journal,
                                             std::string postId, std::string accountId, Logger log)
    : journal_(std::move(journal)),
      postId_(std::move(postId)),
      accountId_(std::move(accountId)),
      log_(std::move(log)) {}

void JournalCreateRecorder::begin() {
  try {
    journal_->beginCreate(postId_, accountId_);
  } catch (const std::exception& e) {
    log_.warn("Could not update the publish journal for " + postId_ + ": " + e.what());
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
