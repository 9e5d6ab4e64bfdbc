#include "publish/publish_service.h"

#include <condition_variable>
#include <stdexcept>
#include <thread>

#include "publish/post_locks.h"
#include "publish/post_run_claims.h"
#include "publish/publish_outcome_not_saved.h"
#include "publish/publish_service_internal.h"
#include "publish/publishing_order.h"
#include "util/utf8.h"

namespace tolvara {

namespace {

// Re-records the run every interval until stopped; never fails the run.
class Heartbeat {
 public:
  Heartbeat(std::function<void()> beat, std::chrono::seconds interval)
      : thread_([this, beat = std::move(beat), interval] {
          std::unique_lock lock(mutex_);
          while (!stopped_) {
            if (changed_.wait_for(lock, interval, [this] { return stopped_; })) break;
            lock.unlock();
            beat();
            lock.lock();
          }
        }) {}
  Heartbeat(const Heartbeat&) = delete;
  Heartbeat& operator=(const Heartbeat&) = delete;
  ~Heartbeat() { stop(); }
  void stop() {
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace

std::string shortenedForLog(const std::string& text) {
  const std::u16string units = toUtf16(text);
  if (units.size() <= 40) return text;
  std::size_t cut = 40;
  if (units[cut - 1] >= 0xD800 && units[cut - 1] <= 0xDBFF) --cut;  // keep a pair whole
  return toUtf8(units.substr(0, cut)) + "…";
}

TargetOutcome outcomeOfStatus(TargetStatus status) {
  switch (status) {
    case TargetStatus::published:
    case TargetStatus::heldByPlatform:
      return TargetOutcome::published;
    case TargetStatus::handedOff:
      return TargetOutcome::handedOff;
    case TargetStatus::awaitingHandoff:
      return TargetOutcome::awaitingUser;
    case TargetStatus::skipped:
      return TargetOutcome::skipped;
    case TargetStatus::cancelled:
      return TargetOutcome::cancelled;
    default:
      return TargetOutcome::failed;
  }
}

PublishService::PublishService(PublishServiceDependencies dependencies)
    : d_(std::move(dependencies)) {}

std::unique_ptr<AdapterContext> PublishService::context(AdapterContextOptions options) const {
  options.browserFills = d_.browserFills ? d_.browserFills() : false;
  options.clock = d_.clock;
  options.livePostCount = 0;
  options.locateMedia = d_.locateMedia;
  return std::make_unique<AdapterContext>(d_.authBroker, d_.http,
                                          d_.mediaHost ? d_.mediaHost() : nullptr, nullptr,
                                          d_.readMedia, std::move(options));
}

std::optional<ConnectedAccount> PublishService::readAccount(const std::string& accountId) {
  return d_.accounts->get(accountId);
}

Post PublishService::requirePost(const std::string& postId) {
  auto post = d_.posts->get(postId);
  if (!post) throw std::invalid_argument("Unknown post");
  return *post;
}

std::string PublishService::networkNameOf(PlatformAdapter& adapter) const {
  return adapter.descriptor().displayName;
}

void PublishService::bestEffort(const std::string& step, const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    d_.log.warn("Could not " + step + ": " + e.what());
  }
}

void PublishService::sleep(std::chrono::microseconds duration) {
  if (d_.delay) {
    d_.delay(duration);
    return;
  }
  std::mutex mutex;
  std::condition_variable never;
  std::unique_lock lock(mutex);
  never.wait_for(lock, duration, [] { return false; });
}

std::vector<PostTarget> PublishService::targetsInPublishingOrder(const Post& post) const {
  std::map<std::string, std::optional<ConnectedAccount>> accounts;
  for (const auto& target : post.targets) {
    try {
      accounts[target.accountId] = d_.accounts->get(target.accountId);
    } catch (const std::exception& e) {
      d_.log.debug("Could not read the account of " + target.accountId + ": " + e.what());
      accounts[target.accountId] = std::nullopt;
    }
  }
  const std::vector<std::string> order =
      d_.publishingOrder ? d_.publishingOrder() : std::vector<std::string>{};
  return inPublishingOrder<PostTarget>(
      post.targets, [](const PostTarget& t) { return t.accountId; },
      [&](const std::string& id) { return accounts[id]; }, order);
}

Post PublishService::rollup(const Post& post) const {
  auto has = [&](std::initializer_list<TargetStatus> statuses) {
    return std::any_of(post.targets.begin(), post.targets.end(), [&](const PostTarget& t) {
      return std::find(statuses.begin(), statuses.end(), t.status) != statuses.end();
    });
  };
  auto all = [&](std::initializer_list<TargetStatus> statuses) {
    return std::all_of(post.targets.begin(), post.targets.end(), [&](const PostTarget& t) {
      return std::find(statuses.begin(), statuses.end(), t.status) != statuses.end();
    });
  };
  using S = TargetStatus;
  if (post.targets.empty()) return post.copyWith({.status = PostStatus::draft});
  if (all({S::published, S::handedOff, S::skipped})) {
    return post.copyWith({.status = PostStatus::published});
  }
  if (has({S::pending, S::publishing, S::heldByPlatform})) {
    Post scheduled = post.withScheduleFromTargets();
    if (!scheduled.scheduledAt) scheduled.scheduledAt = d_.clock();
    return scheduled.copyWith({.status = PostStatus::scheduled});
  }
  if (has({S::awaitingHandoff})) return post.copyWith({.status = PostStatus::partial});
  if (has({S::failed, S::cancelled}) && has({S::published, S::handedOff, S::skipped})) {
    return post.copyWith({.status = PostStatus::partial});
  }
  if (has({S::cancelled})) return post.copyWith({.status = PostStatus::cancelled});
  return post.copyWith({.status = PostStatus::failed});
}

bool PublishService::inBackoff(const PostTarget& target, Timestamp now) const {
  if (target.status != TargetStatus::pending || target.attempts == 0 || !target.lastAttemptAt) {
    return false;
  }
  const auto wait = d_.options.retryBackoff * (std::int64_t{1} << (target.attempts - 1));
  return now < *target.lastAttemptAt + wait;
}

std::optional<TargetOutcome> PublishService::turnOf(const Post& post, const PostTarget& target,
                                                    const TurnRules& rules, Timestamp now) const {
  using S = TargetStatus;
  const auto& only = rules.only;
  const bool dueTargetsOnly = rules.dueTargetsOnly;
  const bool interactive = rules.interactive;
  const bool retryFailed = rules.retryFailed;
  if (only && !only->contains(target.accountId)) return TargetOutcome::notThisRun;
  if (target.status == S::heldByPlatform) {
    if (target.result && (!target.result->scheduledFor || *target.result->scheduledFor <= now)) {
      return TargetOutcome::published;
    }
    return TargetOutcome::notThisRun;
  }
  if (target.status == S::published || target.status == S::handedOff ||
      target.status == S::skipped) {
    return outcomeOfStatus(target.status);
  }
  // The last send's answer was lost: the network may show the post, so only the user, told to
  // check first, sends it again; no timer, tray, sibling or recovery run does.
  if (target.result && target.result->error && target.result->error->outcomeUnknown &&
      !rules.resendUnconfirmed.contains(target.accountId)) {
    return TargetOutcome::notThisRun;
  }
  if (dueTargetsOnly && target.status == S::pending && !post.isTargetDue(target, now)) {
    return TargetOutcome::notThisRun;
  }
  const bool failedOrCancelled = target.status == S::failed || target.status == S::cancelled;
  if (failedOrCancelled && !retryFailed) return TargetOutcome::notThisRun;
  if (failedOrCancelled && target.isPartlyLive() && !target.canResume()) {
    return TargetOutcome::notThisRun;
  }
  if (target.status == S::awaitingHandoff && !interactive) return TargetOutcome::notThisRun;
  return std::nullopt;
}

Post PublishService::saveMerged(const std::string& postId, const Post& working,
                                const std::set<std::string>& changed,
                                std::optional<PostStatus> status, bool rollUp) {
  auto lock = lockPost(postId);
  // Another operation may have saved the post meanwhile: only the run's own targets are laid
  // over the stored post, so nothing it saved is lost.
  Post merged = d_.posts->get(postId).value_or(working);
  for (const auto& accountId : changed) {
    if (auto target = working.targetFor(accountId)) merged = merged.withTarget(*target);
  }
  if (status) merged = merged.copyWith({.status = *status});
  if (rollUp) merged = rollup(merged);
  merged = merged.copyWith({.updatedAt = d_.clock()});
  d_.posts->upsert(merged);
  return merged;
}

PublishRunPlan PublishService::runPlan(const Post& post, const std::vector<PostTarget>& ordered,
                                       const TurnRules& rules) {
  PublishRunPlan plan;
  const Timestamp now = d_.clock();
  for (const auto& target : ordered) {
    PlannedTarget planned{.accountId = target.accountId, .name = target.accountId};
    planned.outcome = turnOf(post, target, rules, now);
    if (!planned.outcome && inBackoff(target, now)) planned.outcome = TargetOutcome::notThisRun;
    try {
      auto account = readAccount(target.accountId);
      auto adapter = account ? d_.registry->lookup(account->platformId) : nullptr;
      if (account && adapter) {
        planned.name = networkNameOf(*adapter);
        if (account->tier != PlatformTier::handoff) {
          planned.shape = shapeOf(post, target, *adapter, *account);
        }
      }
    } catch (const std::exception& e) {
      d_.log.debug("No plan for " + target.accountId + ": " + e.what());
      planned.shape = ProgressShape{};
    }
    plan.push_back(std::move(planned));
  }
  return plan;
}

Post PublishService::publish(const std::string& postId, bool dueTargetsOnly, bool interactive,
                             bool retryFailed, const PublishCallbacks& callbacks) {
  // Held until the run has saved its outcome: a second run of the post, from any button, timer
  // or notification, would send what this one is sending.
  const auto claim = PostRunClaim::tryClaim(postId);
  if (!claim) throw PublishRunInProgress(postId);
  Post post = requirePost(postId);
  const TurnRules rules{.only = callbacks.onlyAccountIds,
                        .resendUnconfirmed = callbacks.resendUnconfirmed,
                        .dueTargetsOnly = dueTargetsOnly,
                        .interactive = interactive,
                        .retryFailed = retryFailed};
  auto record = [&] {
    if (!d_.journal) return;
    try {
      d_.journal->record(postId);
    } catch (const std::exception& e) {
      d_.log.warn("Could not record the run of " + postId + " in the publish journal: " + e.what());
    }
  };
  record();
  Heartbeat heartbeat(
      record, d_.journal ? d_.journal->heartbeatInterval() : PublishJournal::kHeartbeatInterval);

  post = saveMerged(postId, post, {}, PostStatus::publishing, false);
  const std::string shortText = "\"" + shortenedForLog(post.text) + "\"";
  d_.log.info("Publishing " + shortText + " to " + std::to_string(post.targets.size()) +
              " target(s)");
  const auto ordered = targetsInPublishingOrder(post);

  // Creates an interrupted run may have made: the network may already show these posts, so
  // they are never sent again without the user checking first.
  std::set<std::string> unconfirmed;
  if (d_.journal) {
    try {
      if (auto entry = d_.journal->entry(postId)) {
        for (const auto& id : entry->outcomeUnknownAccounts()) unconfirmed.insert(id);
      }
    } catch (const std::exception& e) {
      d_.log.warn("Could not read the publish journal for " + postId + ": " + e.what());
    }
  }

  if (callbacks.onPlan) {
    callbacks.onPlan(runPlan(post, ordered, rules));
  }

  auto cancelled = [&] { return callbacks.cancellation && callbacks.cancellation->isCancelled(); };
  auto report = [&](const std::string& accountId, TargetOutcome outcome) {
    if (callbacks.onOutcome) callbacks.onOutcome(accountId, outcome);
  };
  std::set<std::string> changed;
  auto saveProgress = [&]() -> bool {
    try {
      post = saveMerged(postId, post, changed, PostStatus::publishing, false);
      return true;
    } catch (const std::exception& e) {
      d_.log.warn("Could not save the progress of " + shortText + " yet (" + e.what() +
                  "); the next write includes it");
      return false;
    }
  };
  auto put = [&](const PostTarget& target) {
    post = post.withTarget(target);
    changed.insert(target.accountId);
  };
  auto clearCreateMarks = [&] {
    if (!d_.journal) return;
    try {
      d_.journal->clearCreate(postId);
    } catch (const std::exception& e) {
      d_.log.warn("Could not update the publish journal for " + postId + ": " + e.what());
    }
  };

  std::vector<LaterHandoff> later;
  for (const auto& orderedTarget : ordered) {
    const PostTarget current = post.targetFor(orderedTarget.accountId).value_or(orderedTarget);
    const Timestamp now = d_.clock();
    const auto turn = turnOf(post, current, rules, now);
    if (current.status == TargetStatus::heldByPlatform && turn == TargetOutcome::published) {
      put(current.copyWith(
          {.status = TargetStatus::published, .result = releasedResult(*current.result)}));
      saveProgress();
    }
    if (turn) {
      report(current.accountId, *turn);
      continue;
    }
    if (cancelled()) {
      put(cancel(current));
      report(current.accountId, TargetOutcome::cancelled);
      continue;
    }
    if (inBackoff(current, now)) {
      report(current.accountId, TargetOutcome::notThisRun);
      continue;
    }
    PostTarget updated;
    const std::size_t laterBefore = later.size();
    if (unconfirmed.contains(current.accountId)) {
      auto account = readAccount(current.accountId);
      auto adapter = account ? d_.registry->lookup(account->platformId) : nullptr;
      const std::string name = adapter ? networkNameOf(*adapter) : "the network";
      d_.log.warn(current.accountId +
                  ": an interrupted run may already have posted this; not sending it again");
      updated = current.copyWith({.status = TargetStatus::failed,
                                  .result = PublishResult::failure(PublishError{
                                      .kind = PublishErrorKind::network,
                                      .message = PublishError::unconfirmedMessage(name),
                                      .outcomeUnknown = true})});
    } else {
      TargetRun run{
          .cancellation = callbacks.cancellation, .pause = callbacks.pause, .later = &later};
      if (callbacks.onEvent) {
        run.onEvent = [&, id = current.accountId](const ProgressEvent& e) {
          callbacks.onEvent(id, e);
        };
      }
      try {
        updated = publishTarget(post, current, interactive, run);
      } catch (const std::exception& e) {
        d_.log.error("Unexpected error with " + current.accountId, e);
        d_.log.debug(e.what());
        if (cancelled()) {
          updated = cancel(current);
        } else {
          updated = fail(current,
                         PublishError{.kind = PublishErrorKind::platform,
                                      .message = std::string("Something went wrong before this "
                                                             "was posted: ") +
                                                 e.what()},
                         readAccount(current.accountId));
        }
      }
    }
    put(updated);
    if (saveProgress()) clearCreateMarks();
    if (later.size() == laterBefore) report(updated.accountId, outcomeOfStatus(updated.status));
  }

  for (auto& item : later) {
    PostTarget updated;
    if (cancelled()) {
      updated = cancel(item.target);
    } else {
      std::function<void(const ProgressEvent&)> onEvent;
      if (callbacks.onEvent) {
        onEvent = [&, id = item.target.accountId](const ProgressEvent& e) {
          callbacks.onEvent(id, e);
        };
      }
      try {
        updated = launchHandoff(item.plan, post, item.target, item.variant, item.account, onEvent);
      } catch (const std::exception& e) {
        d_.log.error("Unexpected error with " + item.target.accountId, e);
        updated = fail(item.target,
                       PublishError{.kind = PublishErrorKind::platform,
                                    .message = std::string("Something went wrong before this "
                                                           "was posted: ") +
                                               e.what()},
                       item.account);
      }
    }
    put(updated);
    saveProgress();
    report(updated.accountId, outcomeOfStatus(updated.status));
  }

  if (cancelled()) d_.log.info("Publishing " + shortText + " was cancelled");

  Post saved;
  try {
    saved = saveMerged(postId, post, changed, std::nullopt, true);
  } catch (const std::exception& e) {
    Post rolled = rollup(post).copyWith({.updatedAt = d_.clock()});
    heartbeat.stop();
    throw PublishOutcomeNotSaved(rolled, e.what());
  }
  heartbeat.stop();
  if (d_.journal) {
    try {
      d_.journal->release(postId);
    } catch (const std::exception& e) {
      d_.log.warn("Could not take the run of " + postId + " off the publish journal: " + e.what());
    }
  }
  return saved;
}

}  // namespace tolvara
