// The real publish engine as the contract runs it: one network over in-memory stores and the
// journal, on the case's clock, sent as the scheduler sends it; and the log of one case.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contract_network.h"
#include "model/post.h"
#include "publish/publish_service.h"
#include "storage/in_memory_post_repository.h"

namespace tolvara::contract {

// Log lines of one case, printed when it fails.
class CaseLog {
 public:
  Logger logger(const std::string& name);
  [[nodiscard]] std::string text() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// The target as the user sees it: its status, attempts, id and error.
[[nodiscard]] std::string describe(const PostTarget& target);

// The post goes out as the scheduler sends it (due targets only, failed ones tried again), and
// the scheduler comes back three times, each time past every wait the engine sets.
class SchedulerRun {
 public:
  SchedulerRun(const ContractSubject& subject, testing::ManualClock& clock, CaseLog& log,
               std::chrono::milliseconds timeout);

  // The target as saved after the last pass; `firstRun` may cancel the first run.
  PostTarget publish(const std::shared_ptr<CancellationSignal>& firstRun);

 private:
  void run(const std::string& postId, std::shared_ptr<CancellationSignal> cancellation);

  const ContractSubject& subject_;
  testing::ManualClock& clock_;
  std::shared_ptr<InMemoryPostRepository> posts_ = std::make_shared<InMemoryPostRepository>();
  std::unique_ptr<PublishService> service_;
};

}  // namespace tolvara::contract
