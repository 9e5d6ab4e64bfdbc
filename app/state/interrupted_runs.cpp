#include "state/interrupted_runs.h"

#include <algorithm>

#include "http/safe_details.h"
#include "publish/post_run_claims.h"
#include "publish/publish_outcome_not_saved.h"
#include "state/background.h"

namespace tolvara {

Post failUnfinishedTargets(const Post& post, const std::string& message,
                           const std::map<std::string, std::string>& byAccount) {
  Post settled = post;
  for (auto& target : settled.targets) {
    if (target.status != TargetStatus::pending && target.status != TargetStatus::publishing) {
      continue;
    }
    PublishError error;
    error.kind = PublishErrorKind::network;
    error.retryable = false;
    if (auto own = byAccount.find(target.accountId); own != byAccount.end()) {
      error.message = own->second;
      error.outcomeUnknown = true;
    } else {
      error.message = message;
    }
    PostTarget::Changes changes;
    changes.status = TargetStatus::failed;
    changes.result = PublishResult::failure(std::move(error));
    target = target.copyWith(changes);
  }
  return settled;
}

std::vector<std::string> unfinishedAccounts(const Post& post) {
  std::vector<std::string> ids;
  for (const auto& target : post.targets) {
    if (target.status == TargetStatus::pending || target.status == TargetStatus::publishing) {
      ids.push_back(target.accountId);
    }
  }
  return ids;
}

Timestamp lastChangeOf(const Post& post) {
  Timestamp last = post.updatedAt;
  for (const auto& target : post.targets) {
    if (target.lastAttemptAt && *target.lastAttemptAt > last) last = *target.lastAttemptAt;
  }
  return last;
}

InterruptedRuns::InterruptedRuns(Dependencies dependencies) : d_(std::move(dependencies)) {}

std::map<std::string, Post> InterruptedRuns::pendingOutcomes() const {
  std::lock_guard lock(mutex_);
  return pending_;
}

std::map<std::string, std::string> InterruptedRuns::unconfirmedMessages(
    const std::vector<std::string>& accountIds) const {
  std::map<std::string, std::string> messages;
  for (const auto& accountId : accountIds) {
    std::string where = "the network";
    try {
      if (const auto account = d_.accounts->get(accountId)) {
        if (const auto descriptor = d_.registry->descriptor(account->platformId)) {
          where = descriptor->displayName;
        }
      }
    } catch (const std::exception& error) {
      // The sentence still tells the user to check; only the network's name is missing.
      d_.log.warn("Could not read account " + accountId + ": " + error.what());
    }
    messages[accountId] = PublishError::unconfirmedMessage(where);
  }
  return messages;
}

Post InterruptedRuns::settle(const Post& post,
                             const std::vector<std::string>& unknownAccounts) const {
  return d_.rollup(
      failUnfinishedTargets(post, kInterruptedMessage, unconfirmedMessages(unknownAccounts)));
}

RecoveryOutcome InterruptedRuns::recover(const RecoveryOptions& options) {
  RecoveryOutcome outcome;
  d_.posts->reload();  // another process may have written meanwhile

  for (const auto& [id, post] : pendingOutcomes()) {
    if (saveOutcome(post)) ++outcome.count;
  }

  const PublishJournalReading reading = d_.journal->read();
  const std::vector<PublishJournalEntry>& entries = reading.entries;
  const bool journalDamaged = reading.damaged;
  const Timestamp now = d_.clock();
  auto hasPending = [this](const std::string& id) {
    // A run of this process holds it (whatever its screens know): that run settles it.
    if (PostRunClaim::held(id)) return true;
    std::lock_guard lock(mutex_);
    return pending_.contains(id);
  };
  auto settleAndStore = [&](const Post& post, const std::vector<std::string>& unknown) {
    const Post settled = settle(post, unknown);
    d_.posts->upsert(settled);
    ++outcome.count;
    outcome.settled.push_back(settled);
  };

  std::vector<std::string> stale;
  std::set<std::string> journaled;
  for (const auto& entry : entries) {
    journaled.insert(entry.postId);
    if (options.exclude.contains(entry.postId) || hasPending(entry.postId)) continue;
    if (now - entry.heartbeatAt <= kStaleHeartbeat) continue;  // its run is alive
    const auto post = d_.posts->get(entry.postId);
    stale.push_back(entry.postId);
    if (post && post->status == PostStatus::publishing) {
      settleAndStore(*post, entry.outcomeUnknownAccounts());
    }
  }
  d_.journal->remove(stale);

  if (options.atStartup) {
    for (const auto& post : d_.posts->all()) {
      if (post.status != PostStatus::publishing || journaled.contains(post.id) ||
          options.exclude.contains(post.id) || hasPending(post.id)) {
        continue;
      }
      if (now - lastChangeOf(post) < kStuckWithoutEntry) continue;
      // Every run is in the journal before its first create, so a post left publishing with no
      // entry lost its record (a damaged or deleted file): a create of it may have been on the
      // wire, so none of its unfinished targets is offered as unsent.
      d_.log.warn("The publish journal holds no record of the interrupted run of " + post.id +
                  (journalDamaged ? " (the journal was damaged and is set aside)" : "") +
                  "; its unfinished targets are marked as not confirmed");
      settleAndStore(post, unfinishedAccounts(post));
    }
  }
  if (journalDamaged) d_.journal->setAsideIfDamaged();
  return outcome;
}

void InterruptedRuns::concludeStoppedRun(const std::string& postId,
                                         const std::exception_ptr& error) noexcept {
  // Refused because another run holds the post: that run settles it.
  if (isPublishRunInProgress(error)) return;
  try {
    const auto entry = d_.journal->entry(postId);
    if (entry && entry->owner != d_.journal->ownerId()) {
      if (!d_.journal->isAbandoned(*entry)) return;  // its own process settles it
      d_.posts->reload();
    }
    std::optional<Post> outcome;
    try {
      if (error) std::rethrow_exception(error);
    } catch (const PublishOutcomeNotSaved& notSaved) {
      outcome = notSaved.post();
    } catch (...) {
    }
    if (!outcome) {
      const auto post = d_.posts->get(postId);
      if (!post || post->status != PostStatus::publishing) {
        d_.journal->release(postId);
        return;
      }
      const std::string message = "Posting stopped before this was posted (" +
                                  safeDetails(describeError(error)) + "). Retry it.";
      const auto unknown = entry ? entry->outcomeUnknownAccounts() : std::vector<std::string>{};
      Post settled = d_.rollup(failUnfinishedTargets(*post, message, unconfirmedMessages(unknown)));
      settled.updatedAt = d_.clock();
      outcome = std::move(settled);
    }
    {
      std::lock_guard lock(mutex_);
      pending_.insert_or_assign(postId, *outcome);
    }
    saveOutcome(*outcome);
  } catch (const std::exception& failure) {
    d_.log.warn("Could not settle the stopped run of " + postId + ": " +
                safeDetails(failure.what()));
  } catch (...) {
    d_.log.warn("Could not settle the stopped run of " + postId + ": unknown error");
  }
}

bool InterruptedRuns::saveOutcome(const Post& outcome) {
  bool ok = false;
  try {
    const auto stored = d_.posts->get(outcome.id);
    // A post edited, deleted or settled elsewhere meanwhile is not written over.
    ok = stored && stored->status == PostStatus::publishing;
    if (ok) d_.posts->upsert(outcome);
    std::lock_guard lock(mutex_);
    pending_.erase(outcome.id);
  } catch (const std::exception& error) {
    d_.log.warn("Could not save the outcome of " + outcome.id + " yet: " + error.what());
    return false;
  }
  try {
    d_.journal->release(outcome.id);
  } catch (const std::exception& error) {
    d_.log.warn("Could not take the run of " + outcome.id +
                " off the publish journal: " + error.what());
  }
  return ok;
}

}  // namespace tolvara
