// Records one target's remote creates in the publish journal. A create whose start could not be
// recorded is not sent (a crash would leave no trace of it, and recovery could send it again);
// a failure to record its end is logged, since the mark left behind errs on the safe side.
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
                        std::string accountId, std::string networkName, Logger log);
  // Throws AdapterException (nothing was sent) when the journal cannot record the start.
  void begin() override;
  void end(bool confirmed) override;

 private:
  std::shared_ptr<PublishJournal> journal_;
  std::string postId_;
  std::string accountId_;
  std::string networkName_;
  Logger log_;
};

}  // namespace tolvara
