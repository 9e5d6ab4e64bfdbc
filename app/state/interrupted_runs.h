// Runs that ended without writing their outcome: a crash or a quit left a post `publishing`, or
// a run of this process stopped on an error. Both roads put the post back into a settled state
// and tell the user which targets to retry. The work is synchronous (it reads and writes the
// stores); the services call it on a worker.
#pragma once

#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "model/post.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "storage/publish_journal.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

inline constexpr const char* kInterruptedMessage =
    "TOLVARA was closed before this was posted. Retry it.";

// Every `pending` or `publishing` target becomes `failed` with a not-retryable network error:
// the account's own message from `byAccount` (marked outcome-unknown) or `message`. Other
// targets, and every other field, stay as they are.
[[nodiscard]] Post failUnfinishedTargets(const Post& post, const std::string& message,
                                         const std::map<std::string, std::string>& byAccount);

// The accounts of the targets a run had not finished (`pending` or `publishing`).
[[nodiscard]] std::vector<std::string> unfinishedAccounts(const Post& post);

// The last change of a post: its updatedAt or a later attempt on one of its targets.
[[nodiscard]] Timestamp lastChangeOf(const Post& post);

struct RecoveryOptions {
  bool atStartup = false;
  std::set<std::string> exclude{};  // posts this process is publishing
};

struct RecoveryOutcome {
  int count = 0;                // posts settled or saved
  std::vector<Post> settled{};  // settled here (not pending outcomes), for the notices
};

class InterruptedRuns {
 public:
  struct Dependencies {
    std::shared_ptr<PostRepository> posts;
    std::shared_ptr<AccountRepository> accounts;
    std::shared_ptr<const AdapterRegistry> registry;
    std::shared_ptr<PublishJournal> journal;
    // The post's status as its targets imply (the publish engine's roll-up).
    std::function<Post(const Post&)> rollup;
    Clock clock = systemClock;
    Logger log;
  };

  static constexpr std::chrono::seconds kStaleHeartbeat{600};
  static constexpr std::chrono::seconds kStuckWithoutEntry{7200};

  explicit InterruptedRuns(Dependencies dependencies);

  // The sweep over pending outcomes, the journal and (at start-up) every post. Fails as a whole
  // when the stores cannot be read.
  RecoveryOutcome recover(const RecoveryOptions& options);

  // Settles a run of this process that failed or was cancelled; never throws.
  void concludeStoppedRun(const std::string& postId, const std::exception_ptr& error) noexcept;

  // "TOLVARA could not confirm this. Check <network> before retrying." per account.
  [[nodiscard]] std::map<std::string, std::string> unconfirmedMessages(
      const std::vector<std::string>& accountIds) const;

  // Outcomes of stopped runs that could not be stored yet (kept in memory only).
  [[nodiscard]] std::map<std::string, Post> pendingOutcomes() const;

 private:
  bool saveOutcome(const Post& outcome);
  Post settle(const Post& post, const std::vector<std::string>& unknownAccounts) const;

  Dependencies d_;
  mutable std::mutex mutex_;
  std::map<std::string, Post> pending_;
};

}  // namespace tolvara
