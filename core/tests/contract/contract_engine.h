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

// The other target of the post, on a network of its own, which keeps the post in the
// scheduler's hands while the network under test has long given its answer.
enum class Sibling {
  dueLater,        // its own time is hours later: the post stays due until then
  failsRetryably,  // every attempt fails with a retryable error, until attempts run out
  handedOff,       // a hand-off account: an unattended run leaves it waiting for the user
};

[[nodiscard]] const char* siblingName(Sibling sibling);

// What the run did beside the network under test.
struct SiblingOutcome {
  int passes = 0;    // runs of the post after the first, while it was due
  int attempts = 0;  // the sibling network's publish calls
  TargetStatus status = TargetStatus::pending;
};

// The post goes out as the scheduler sends it (due targets only, failed ones tried again) to
// the network under test and a sibling; the scheduler comes back every 30 minutes for six
// hours, each time past every wait the engine sets, for as long as the post is due.
class SchedulerRun {
 public:
  SchedulerRun(const ContractSubject& subject, testing::ManualClock& clock, CaseLog& log,
               std::chrono::milliseconds timeout, Sibling sibling = Sibling::dueLater);

  // The target as saved after the last pass; `firstRun` may cancel the first run.
  PostTarget publish(const std::shared_ptr<CancellationSignal>& firstRun);
  [[nodiscard]] const SiblingOutcome& sibling() const { return siblingOutcome_; }

 private:
  void run(const std::string& postId, std::shared_ptr<CancellationSignal> cancellation);

  const ContractSubject& subject_;
  testing::ManualClock& clock_;
  Sibling sibling_;
  SiblingOutcome siblingOutcome_;
  std::shared_ptr<InMemoryPostRepository> posts_ = std::make_shared<InMemoryPostRepository>();
  std::unique_ptr<PublishService> service_;
};

}  // namespace tolvara::contract
