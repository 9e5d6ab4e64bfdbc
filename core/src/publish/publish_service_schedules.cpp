// Schedules handed to networks that hold posts themselves, and taken back.
#include "adapters/adapter_exception.h"
#include "http/http_failure.h"
#include "publish/post_locks.h"
#include "publish/post_run_claims.h"
#include "publish/publish_service.h"
#include "publish/publish_service_internal.h"

namespace tolvara {

ScheduleHoldPlan holdPlanFor(
    const Post& post, const PostTarget& target, const std::optional<ConnectedAccount>& account,
    const std::shared_ptr<PlatformAdapter>& adapter, Timestamp now,
    const std::function<PostVariant(const Post&, const PostTarget&, const PlatformDescriptor&,
                                    const ConnectedAccount&, bool)>& resolve) {
  using R = ScheduleHoldRefusal;
  if (!account || !adapter) return {.refusal = R::noAccount};
  if (!account->enabled || account->tier == PlatformTier::handoff)
    return {.refusal = R::notAutomatic};
  const PlatformDescriptor descriptor = adapter->descriptorForAccount(*account);
  if (!descriptor.supportsScheduling) return {.refusal = R::notOffered};
  if (target.status != TargetStatus::pending || target.attempts > 0)
    return {.refusal = R::notPending};
  const auto moment = post.dueAtFor(target);
  if (!moment || *moment <= now) return {.refusal = R::notAhead};
  try {
    PostVariant variant = resolve(post, target, descriptor, *account, true);
    if (!variant.scheduledAt || variant.threadParts.size() > 1) return {.refusal = R::severalParts};
    std::vector<ValidationIssue> issues = variant.notes;
    for (auto& issue : adapter->validate(variant, *account)) issues.push_back(std::move(issue));
    const auto found = errors(issues);
    if (found.empty()) return {.variant = std::move(variant)};
    for (const auto& issue : found) {
      if (issue.field == "scheduledAt")
        return {.refusal = R::timeRefused, .message = issue.message};
    }
    return {.refusal = R::invalid, .message = found.front().message};
  } catch (const std::exception&) {
    return {.refusal = R::invalid};
  }
}

Post PublishService::delegateSchedules(const std::string& postId) {
  // A run that is sending the post now must not meet a hand-over of the same targets.
  const auto claim = PostRunClaim::tryClaim(postId);
  if (!claim) return requirePost(postId);
  Post post = requirePost(postId);
  if (post.status != PostStatus::scheduled) return post;
  const auto targets = post.targets;
  for (const auto& stored : targets) {
    const auto account = readAccount(stored.accountId);
    const auto adapter = account ? d_.registry->lookup(account->platformId) : nullptr;
    const PostTarget target = post.targetFor(stored.accountId).value_or(stored);
    const ScheduleHoldPlan plan =
        holdPlanFor(post, target, account, adapter, d_.clock(), d_.resolve);
    if (plan.message && account) {
      d_.log.child(account->platformId)
          .info(account->displayName + ": keeping the schedule on this device (" + *plan.message +
                ")");
    }
    if (plan.refusal) continue;
    const Logger log = d_.log.child(account->platformId);
    const std::string name = networkNameOf(*adapter);
    auto ctx = context({.log = log, .networkName = name});
    const Renewal renewal = freshSecrets(*account, *adapter, *ctx);
    if (!renewal.secrets) {
      d_.log.warn(account->displayName + ": could not hand the schedule to " + name + " (" +
                  renewal.error->message + "); it stays on this device");
      continue;
    }
    const PlatformDescriptor descriptor = adapter->descriptor();
    if (d_.quotaFirstExceeded && d_.quotaFirstExceeded(*account, descriptor, 1)) continue;
    const PublishResult result = adapter->publish(*plan.variant, *account, *renewal.secrets, *ctx);
    std::optional<PostTarget> updated;
    if (result.success) {
      bestEffort("count the post against the quota", [&] {
        if (d_.quotaRecord) d_.quotaRecord(*account, descriptor, 1);
      });
      if (result.scheduledFor) {
        d_.log.info(name + " holds the post for " + account->displayName + " until " +
                    formatTimestamp(*result.scheduledFor));
        updated = target.copyWith({.status = TargetStatus::heldByPlatform,
                                   .result = result,
                                   .lastAttemptAt = d_.clock()});
      } else {
        d_.log.warn(name + " published " + account->displayName +
                    "'s post immediately instead of holding it");
        updated = target.copyWith({.status = TargetStatus::published,
                                   .result = result,
                                   .attempts = 1,
                                   .lastAttemptAt = d_.clock()});
      }
    } else if (result.error && result.error->outcomeUnknown) {
      updated = fail(target, *result.error, account);
    } else {
      d_.log.warn(account->displayName + ": " + name + " did not take the schedule (" +
                  (result.error ? result.error->message : std::string("no answer")) +
                  "); it stays on this device");
    }
    if (updated) {
      auto lock = lockPost(postId);
      Post fresh = d_.posts->get(postId).value_or(post);
      post = fresh.withTarget(*updated).withScheduleFromTargets();
      d_.posts->upsert(post);
    }
  }
  return post;
}

ReleaseOutcome PublishService::releaseSchedules(
    const std::string& postId, const std::optional<std::set<std::string>>& onlyAccountIds) {
  const Post read = requirePost(postId);
  ReleaseOutcome outcome;
  std::map<std::string, PostTarget> changes;
  const Timestamp now = d_.clock();
  for (const auto& target : read.targets) {
    if (target.status != TargetStatus::heldByPlatform) continue;
    if (onlyAccountIds && !onlyAccountIds->contains(target.accountId)) continue;
    const auto& held = target.result;
    auto toPending = [&](bool removed) {
      PostTarget pending = target.copyWith({.status = TargetStatus::pending, .clearResult = true});
      if (removed) {
        pending.attempts = 0;
        // A new series: handing it over again must be a new create, not the deleted copy the
        // network's idempotency cache still remembers. Without a confirmed removal the old key
        // stays, so a copy the network may still hold is found again instead of doubled.
        pending.attemptSeries = target.attemptSeries + 1;
      }
      return pending;
    };
    if (!held || !held->success || !held->scheduledFor) {
      changes[target.accountId] = toPending(false);
      continue;
    }
    if (*held->scheduledFor <= now) {
      changes[target.accountId] =
          target.copyWith({.status = TargetStatus::published, .result = releasedResult(*held)});
      continue;
    }
    const auto account = readAccount(target.accountId);
    const auto adapter = account ? d_.registry->lookup(account->platformId) : nullptr;
    if (!account || !adapter) {
      outcome.failures.emplace_back(
          target.accountId,
          PublishError{.kind = PublishErrorKind::configuration,
                       .message = "The account was removed from TOLVARA, so its scheduled copy "
                                  "has to be deleted on the platform itself"});
      continue;
    }
    const std::string name = networkNameOf(*adapter);
    if (*held->scheduledFor - now < std::chrono::minutes(2)) {
      outcome.failures.emplace_back(
          target.accountId,
          PublishError{.kind = PublishErrorKind::platform,
                       .message = name + " is publishing it right now, so it can no longer be "
                                         "taken back"});
      continue;
    }
    auto ctx = context({.log = d_.log.child(account->platformId)});
    const Renewal renewal = freshSecrets(*account, *adapter, *ctx);
    if (!renewal.secrets) {
      outcome.failures.emplace_back(target.accountId, *renewal.error);
      continue;
    }
    try {
      adapter->cancelScheduled(*held, *account, *renewal.secrets, *ctx);
    } catch (const AdapterException& e) {
      outcome.failures.emplace_back(target.accountId, e.error());
      continue;
    }
    d_.log.info("Removed the copy " + name + " was holding for " + account->displayName);
    changes[target.accountId] = toPending(true);
  }
  {
    auto lock = lockPost(postId);
    Post post = d_.posts->get(postId).value_or(read);
    for (const auto& [accountId, target] : changes) post = post.withTarget(target);
    post = post.withScheduleFromTargets().copyWith({.updatedAt = d_.clock()});
    d_.posts->upsert(post);
  }
  for (const auto& [accountId, error] : outcome.failures) {
    d_.log.warn(accountId + ": could not remove the held copy: " + error.message);
  }
  return outcome;
}

}  // namespace tolvara
