// Records one target's remote creates in the publish journal; a journal failure is logged and
// never fails the create.
#pragma once

#include <memory>
#include <string>

#include "adapters/create_recorder.h"
#include "storage/publish_journal.h"
#include "util/logger.h"

namespace tolvara {

class JournalCreateRecorder : public CreateRecorder {
 public:
  JournalCreateRecorder(std::shared_ptr<PublishJournal> journal, std::string postId,
                        std::string accountId, Logger log);
  void begin() override;
  void end(bool confirmed) override;

 private:
  std::shared_ptr<PublishJournal> journal_;
  std::string postId_;
  std::string accountId_;
  Logger log_;
};

}  // namespace tolvara
