// Publishing to one target, in order: account and checks, sign-in renewal, quota (falling back
// to hand-off), the adapter call (retried once after a refused sign-in), series, resumed threads.

#include "adapters/adapter_exception.h"
#include "auth/oauth_exception.h"
#include "auth/oauth_tokens.h"
#include "http/http_failure.h"
#include "model/sign_in_lifetime.h"
#include "publish/journal_create_recorder.h"
#include "publish/publish_service.h"
#include "publish/publish_service_internal.h"
#include "storage/error_type_name.h"
#include "util/bounded_text.h"

namespace tolvara {

namespace {

using namespace publish_errors;

std::int64_t size(const std::vector<std::string>& list) {
  return static_cast<std::int64_t>(list.size());
}

void append(std::vector<std::string>& to, const std::vector<std::string>& ids) {
  to.insert(to.end(), ids.begin(), ids.end());
}

// Where an earlier attempt of the target stopped, and whether its main post already stands
// (the whole thread, or the start of a series). A thread that stopped part way goes on after
// its posted parts when the adapter can, so the variant learns their ids.
struct ResumeState {
  std::optional<PublishResult> point;
  bool mainDone = false;
};

ResumeState resumeStateFor(const PostTarget& target, PostVariant& variant,
                           const PlatformAdapter& adapter) {
  ResumeState state;
  if (target.canResume()) state.point = target.result;
  const std::optional<PublishResult>& resumePoint = state.point;
  state.mainDone = resumePoint && resumePoint->remoteId &&
                   (variant.threadParts.size() <= 1 ||
                    resumePoint->threadRemoteIds.size() >= variant.threadParts.size() ||
                    !resumePoint->seriesRemoteIds.empty());
  if (resumePoint && !state.mainDone && !resumePoint->threadRemoteIds.empty() &&
      adapter.resumesThreads()) {
    variant = variant.copyWith({.postedThreadIds = resumePoint->threadRemoteIds});
  }
  return state;
}

}  // namespace

PublishResult releasedResult(const PublishResult& held) {
  PublishResult result = held;
  result.success = true;
  result.error.reset();
  result.handedOff = false;
  result.resumable = false;
  result.publishedAt = held.scheduledFor ? held.scheduledFor : held.publishedAt;
  result.scheduledFor.reset();  // it is published now, no longer waiting
  return result;
}

std::vector<ValidationIssue> PublishService::issuesOf(const PostVariant& variant,
                                                      PlatformAdapter& adapter,
                                                      const ConnectedAccount& account) const {
  std::vector<ValidationIssue> issues = variant.notes;
  for (auto& issue : adapter.validate(variant, account)) issues.push_back(std::move(issue));
  for (const auto& part : variant.series) {
    for (auto& issue : adapter.validate(part, account)) issues.push_back(std::move(issue));
  }
  return issues;
}

std::optional<PostVariant> PublishService::replan(const Post& post, const PostTarget& target,
                                                  const ConnectedAccount& account) {
  auto adapter = d_.registry->lookup(account.platformId);
  if (!adapter) return std::nullopt;
  PostVariant variant =
      d_.resolve(post, target, adapter->descriptorForAccount(account), account, false);
  if (hasErrors(issuesOf(variant, *adapter, account))) return std::nullopt;
  return variant;
}

void PublishService::updateAccountConfig(const std::string& accountId, const Json& changes) {
  auto account = readAccount(accountId);
  if (!account) return;
  Json config = account->config;
  for (const auto& [key, value] : changes.items()) {
    if (value.is_null()) {
      config.erase(key);
    } else {
      config[key] = value;
    }
  }
  if (config == account->config) return;
  d_.accounts->upsert(account->copyWith({.config = config}));
}

void PublishService::rememberAccountError(const std::string& accountId,
                                          const std::optional<std::string>& error) {
  auto account = readAccount(accountId);
  if (!account || account->lastError == error) return;
  d_.accounts->upsert(error ? account->copyWith({.lastError = boundedText(*error)})
                            : account->copyWith({.clearLastError = true}));
}

PostTarget PublishService::fail(const PostTarget& target, const PublishError& error,
                                const std::optional<ConnectedAccount>& account) {
  if (account && error.kind == PublishErrorKind::auth && !error.notAllowed) {
    bestEffort("save the account warning",
               [&] { rememberAccountError(account->id, error.message); });
  }
  const bool retry =
      error.retryable && target.attempts > 0 && target.attempts < d_.options.maxAttempts;
  d_.log.warn((account ? account->displayName : target.accountId) + ": " + error.message +
              (retry ? " (will retry)" : ""));
  return target.copyWith({.status = retry ? TargetStatus::pending : TargetStatus::failed,
                          .result = PublishResult::failure(error)});
}

PostTarget PublishService::cancel(const PostTarget& target,
                                  const std::optional<PublishError>& cause) {
  PublishError error = cancelledBefore();
  if (cause && (cause->isPartialThread() || cause->outcomeUnknown)) {
    error = PublishError{.kind = PublishErrorKind::cancelled,
                         .message = cause->message,
                         .statusCode = cause->statusCode,
                         .raw = cause->raw,
                         .outcomeUnknown = cause->outcomeUnknown};
  }
  d_.log.info(target.accountId + ": cancelled");
  return target.copyWith(
      {.status = TargetStatus::cancelled, .result = PublishResult::failure(error)});
}

void PublishService::noteSignIn(const PostTarget& target, const std::string& accountId,
                                Logger log) {
  if (!target.result || target.result->handedOff || !d_.signInFinished) return;
  const bool success = target.result->success;
  if (!success) {
    const auto& error = target.result->error;
    if (!error || error->kind != PublishErrorKind::auth || error->notAllowed) return;
  }
  bestEffort("note how the sign-in did", [&] {
    auto account = readAccount(accountId);
    if (!account || account->tier == PlatformTier::handoff) return;
    auto ctx = context({.log = log});
    d_.signInFinished(*account, ctx.get(), !success, success);
  });
}

PostTarget PublishService::publishTarget(const Post& post, const PostTarget& target,
                                         bool interactive, TargetRun& run) {
  const bool couldResume = target.canResume();
  PostTarget updated = publishTargetOnce(post, target, interactive, run);
  // What a network sent is bounded before it is kept.
  if (updated.result) updated = updated.copyWith({.result = updated.result->keptForm()});
  noteSignIn(updated, target.accountId, d_.log);
  if (couldResume && updated.result && !updated.result->success &&
      updated.result->allRemoteIds().empty()) {
    const PublishResult& before = *target.result;
    return updated.copyWith(
        {.result = PublishResult::partialFailure(updated.result->error.value_or(cancelledBefore()),
                                                 before.remoteId, before.remoteUrl,
                                                 {.threadRemoteIds = before.threadRemoteIds,
                                                  .additionalRemoteIds = before.additionalRemoteIds,
                                                  .seriesRemoteIds = before.seriesRemoteIds,
                                                  .publishedAt = before.publishedAt,
                                                  .resumable = true})});
  }
  return updated;
}

namespace {

std::int64_t postsNeeded(const PostVariant& variant, bool stories) {
  const auto series = static_cast<std::int64_t>(variant.series.size());
  if (variant.threadParts.size() > 1) return size(variant.threadParts) + series;
  if (!stories) return 1 + series;
  const auto frames =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(variant.storyFrames().size()));
  switch (variant.placement()) {
    case PostPlacement::story:
      return frames + series;
    case PostPlacement::feedAndStory:
      return frames + 1 + series;
    default:
      return 1 + series;
  }
}

}  // namespace

PostTarget PublishService::publishTargetOnce(const Post& post, const PostTarget& target,
                                             bool interactive, TargetRun& run) {
  const auto account = readAccount(target.accountId);
  if (!account) return fail(target, removed(), std::nullopt);
  if (!account->enabled) {
    return target.copyWith(
        {.status = TargetStatus::skipped, .result = PublishResult::failure(switchedOff())});
  }
  auto adapter = d_.registry->lookup(account->platformId);
  if (!adapter) {
    return fail(target,
                make(PublishErrorKind::unsupported,
                     "No adapter for platform \"" + account->platformId + "\""),
                account);
  }
  const Logger log = d_.log.child(account->platformId);
  const std::string networkName = networkNameOf(*adapter);
  AdapterContextOptions options{.cancellation = run.cancellation,
                                .log = log,
                                .networkName = networkName,
                                .onEvent = run.onEvent,
                                .pause = run.pause};
  if (d_.journal) {
    options.createRecorder =
        std::make_shared<JournalCreateRecorder>(d_.journal, post.id, account->id, networkName, log);
  }
  options.onAccountConfig = [this, id = account->id](const Json& changes) {
    updateAccountConfig(id, changes);
  };
  options.replan = [this, post, target](const ConnectedAccount& forAccount) {
    return replan(post, target, forAccount);
  };
  auto ctx = context(std::move(options));

  const PlatformDescriptor descriptor = adapter->descriptorForAccount(*account);
  PostVariant variant;
  std::vector<ValidationIssue> issues;
  try {
    variant = d_.resolve(post, target, descriptor, *account, false);
    issues = issuesOf(variant, *adapter, *account);
  } catch (const std::exception& e) {
    return fail(target,
                make(PublishErrorKind::validation,
                     "Could not check the post for " + networkName + ": " + e.what()),
                account);
  }
  if (hasErrors(issues)) {
    std::string joined;
    for (const auto& issue : errors(issues)) {
      if (!joined.empty()) joined += "; ";
      joined += issue.message;
    }
    return fail(target, make(PublishErrorKind::validation, joined), account);
  }
  if (run.cancelled()) return cancel(target);

  const PostTarget started = target.copyWith({.status = TargetStatus::publishing,
                                              .attempts = target.attempts + 1,
                                              .lastAttemptAt = d_.clock()});
  if (account->tier == PlatformTier::handoff || run.forceHandoff) {
    return handoff(post, started, variant, *account, *adapter, networkName, interactive, run,
                   std::nullopt);
  }

  if (run.onEvent) {
    run.onEvent(ProgressEvent{.stage = ProgressStage::renewingSignIn,
                              .message = "Checking the " + networkName + " sign-in",
                              .at = d_.clock()});
  }
  auto plain = context({.log = log});
  const Renewal renewal = freshSecrets(*account, *adapter, *plain);
  if (run.cancelled()) return cancel(started);
  if (!renewal.secrets) return fail(started, *renewal.error, account);
  AccountSecrets secrets = *renewal.secrets;

  const ResumeState resume = resumeStateFor(target, variant, *adapter);
  const std::optional<PublishResult>& resumePoint = resume.point;
  const bool mainDone = resume.mainDone;
  std::int64_t needed = 0;
  if (!resumePoint) {
    needed = postsNeeded(variant, adapter->supportsStories(*account));
  } else {
    std::int64_t main = 0;
    if (!mainDone) {
      main = variant.threadParts.size() > 1
                 ? size(variant.threadParts) - size(resumePoint->threadRemoteIds)
                 : 1;
    }
    needed = std::max<std::int64_t>(1, main + static_cast<std::int64_t>(variant.series.size()) -
                                           size(resumePoint->seriesRemoteIds));
  }

  std::optional<QuotaExceeded> exceeded;
  try {
    if (d_.quotaFirstExceeded) exceeded = d_.quotaFirstExceeded(*account, descriptor, needed);
  } catch (const std::exception& e) {
    return fail(
        started,
        make(PublishErrorKind::configuration,
             "Could not read how much of the " + networkName + " quota is used: " + e.what()),
        account);
  }
  auto canHandOff = [&] {
    try {
      return adapter->buildHandoff(variant, *account).has_value();
    } catch (const std::exception&) {
      return false;
    }
  };
  if (exceeded) {
    PublishError error{.kind = PublishErrorKind::quota,
                       .message = networkName + " quota reached (" +
                                  std::to_string(exceeded->used) + "/" +
                                  std::to_string(exceeded->limit) + " " + exceeded->note + ")",
                       .retryable = true};
    if (exceeded->resetAt) {
      error.retryAfter =
          std::chrono::duration_cast<std::chrono::microseconds>(*exceeded->resetAt - d_.clock());
    }
    if (d_.options.fallbackToHandoff && canHandOff()) {
      d_.log.warn(account->displayName + ": " + error.message + "; falling back to hand-off");
      return handoff(post, started, variant, *account, *adapter, networkName, interactive, run,
                     error.message);
    }
    return fail(started, error, account);
  }

  PublishResult result;
  if (mainDone) {
    result = PublishResult{.success = true,
                           .remoteId = resumePoint->remoteId,
                           .remoteUrl = resumePoint->remoteUrl,
                           .threadRemoteIds = resumePoint->threadRemoteIds,
                           .publishedAt = resumePoint->publishedAt,
                           .additionalRemoteIds = resumePoint->additionalRemoteIds};
  } else {
    result = adapter->publish(variant, *account, secrets, *ctx);
  }

  if (!mainDone && !result.success && result.error &&
      result.error->kind == PublishErrorKind::auth && !result.error->notAllowed &&
      result.allRemoteIds().empty() && !result.error->outcomeUnknown && !run.cancelled()) {
    const Renewal again = freshSecrets(*account, *adapter, *plain, true, true);
    if (again.secrets && *again.secrets != secrets) {
      d_.log.info(
          account->displayName +
          ": the sign-in was refused; renewed it with the stored keys and trying once more");
      if (!run.cancelled()) {
        secrets = *again.secrets;
        result = adapter->publish(variant, *account, secrets, *ctx);
      }
    } else if (again.error && again.error->retryable &&
               again.error->kind != PublishErrorKind::auth) {
      d_.log.warn(account->displayName +
                  ": the sign-in was refused and could not be renewed right now (" +
                  again.error->message + ")");
      PublishError error = *again.error;
      if (error.kind == PublishErrorKind::quota) error.kind = PublishErrorKind::network;
      error.retryable = true;
      result = PublishResult::failure(error);
    }
  }

  // An adapter resuming a thread cannot always rebuild the first part's address from its id;
  // the earlier attempt's address stays, also when the resumed attempt breaks again.
  if (!result.remoteUrl && resumePoint && resumePoint->remoteUrl &&
      (result.success || !result.allRemoteIds().empty())) {
    result.remoteUrl = resumePoint->remoteUrl;
  }
  if (result.success && !result.scheduledFor && variant.isSeries()) {
    result = publishSeries(*adapter, variant, *account, secrets, *ctx, result, resumePoint,
                           run.cancellation);
  }
  ctx->finishStage();

  const std::int64_t liveBefore = resumePoint ? size(resumePoint->allRemoteIds()) : 0;
  auto count = [&](std::int64_t posts) {
    if (posts <= 0 || !d_.quotaRecord) return;
    bestEffort("count the post against the quota",
               [&] { d_.quotaRecord(*account, descriptor, posts); });
  };

  if (result.success && result.scheduledFor) {
    count(1);
    return started.copyWith({.status = TargetStatus::heldByPlatform, .result = result});
  }
  if (result.success) {
    const std::int64_t items = std::max<std::int64_t>(1, size(result.threadRemoteIds)) +
                               size(result.additionalRemoteIds) + size(result.seriesRemoteIds);
    count(std::max<std::int64_t>(1, items - liveBefore));
    if (account->lastError) {
      bestEffort("clear the account warning",
                 [&] { rememberAccountError(account->id, std::nullopt); });
    }
    d_.log.info("Published to " + account->displayName + ": " +
                result.remoteUrl.value_or(result.remoteId.value_or("ok")));
    return started.copyWith({.status = TargetStatus::published, .result = result});
  }

  const PublishError error = result.error.value_or(make(PublishErrorKind::platform, "Failed"));
  const auto liveIds = result.allRemoteIds();
  if (!liveIds.empty()) {
    count(std::max<std::int64_t>(0, size(liveIds) - liveBefore));
    // A part whose answer was lost may be live: going on after the recorded parts could send it
    // again, so such a thread is never resumed.
    const bool resumable =
        result.resumable || (adapter->resumesThreads() && !result.threadRemoteIds.empty() &&
                             result.additionalRemoteIds.empty() && result.seriesRemoteIds.empty() &&
                             !error.outcomeUnknown);
    d_.log.warn(account->displayName + ": " + error.message);
    const bool cancelledNow = run.cancelled();
    PublishError kept{.kind = cancelledNow ? PublishErrorKind::cancelled : error.kind,
                      .message = error.message,
                      .statusCode = error.statusCode,
                      .raw = error.raw,
                      .notAllowed = error.notAllowed,
                      .outcomeUnknown = error.outcomeUnknown};
    if (!cancelledNow) kept.uploadInterrupted = error.uploadInterrupted;
    return started.copyWith(
        {.status = cancelledNow ? TargetStatus::cancelled : TargetStatus::failed,
         .result = PublishResult::partialFailure(kept, result.remoteId, result.remoteUrl,
                                                 {.threadRemoteIds = result.threadRemoteIds,
                                                  .additionalRemoteIds = result.additionalRemoteIds,
                                                  .seriesRemoteIds = result.seriesRemoteIds,
                                                  .publishedAt = result.publishedAt,
                                                  .resumable = resumable})});
  }
  if (run.cancelled()) return cancel(started, error);
  if (error.kind == PublishErrorKind::quota && error.retryable && d_.options.fallbackToHandoff &&
      canHandOff()) {
    d_.log.warn(account->displayName + ": " + error.message + "; falling back to hand-off");
    return handoff(post, started, variant, *account, *adapter, networkName, interactive, run,
                   error.message);
  }
  return fail(started, error, account);
}

PublishResult PublishService::publishSeries(
    PlatformAdapter& adapter, const PostVariant& variant, const ConnectedAccount& account,
    const AccountSecrets& secrets, AdapterContext& context, const PublishResult& first,
    const std::optional<PublishResult>& resumePoint,
    const std::shared_ptr<CancellationSignal>& cancellation) {
  std::vector<std::string> seriesIds =
      resumePoint ? resumePoint->seriesRemoteIds : std::vector<std::string>{};
  std::vector<std::string> additional = first.additionalRemoteIds;
  const auto total = static_cast<std::int64_t>(variant.series.size()) + 1;
  auto stop = [&](const PublishError& error) {
    return PublishResult::partialFailure(error.asResumableSeries(size(seriesIds) + 1, total),
                                         first.remoteId, first.remoteUrl,
                                         {.threadRemoteIds = first.threadRemoteIds,
                                          .additionalRemoteIds = additional,
                                          .seriesRemoteIds = seriesIds,
                                          .publishedAt = first.publishedAt,
                                          .resumable = true});
  };
  for (auto part = seriesIds.size(); part < variant.series.size(); ++part) {
    if (cancellation && cancellation->isCancelled()) return stop(cancelled());
    const std::string number = std::to_string(part + 2);
    context.progress("Posting " + number + " of " + std::to_string(total));
    auto partContext = context.withLivePostCount(size(seriesIds) + 1);
    const PublishResult result =
        adapter.publish(variant.series[part], account, secrets, *partContext);
    if (result.success && result.scheduledFor) return stop(held());
    if (!result.success) {
      append(additional, result.allRemoteIds());
      return stop(result.error.value_or(make(PublishErrorKind::platform, "Failed")));
    }
    const std::string id = result.remoteId.value_or(result.remoteUrl.value_or("post " + number));
    seriesIds.push_back(id);
    // Its own id is already a series id: listing it again would count it twice.
    for (const auto& other : result.allRemoteIds()) {
      if (other != id) additional.push_back(other);
    }
  }
  PublishResult done = first;
  done.additionalRemoteIds = additional;
  done.seriesRemoteIds = seriesIds;
  return done;
}

PostTarget PublishService::handoff(const Post& post, const PostTarget& target,
                                   const PostVariant& variant, const ConnectedAccount& account,
                                   PlatformAdapter& adapter, const std::string& networkName,
                                   bool interactive, TargetRun& run,
                                   const std::optional<std::string>& reason) {
  auto ctx = context({.cancellation = run.cancellation, .log = d_.log.child(account.platformId)});
  std::optional<HandoffPlan> plan;
  try {
    plan = adapter.prepareHandoff(variant, account, *ctx);
  } catch (const std::exception& e) {
    if (run.cancelled()) return cancel(target);
    d_.log.warn("Preparing the " + networkName + " hand-off failed (" + e.what() +
                "); using the plain plan");
    plan = adapter.buildHandoff(variant, account);
  }
  if (run.cancelled()) return cancel(target);
  if (!plan) {
    return fail(target, make(PublishErrorKind::unsupported, networkName + " has no hand-off route"),
                account);
  }
  if (reason) plan = plan->copyWith({.steps = *reason + "\n\n" + plan->steps});
  const PostTarget waiting = target.copyWith({.status = TargetStatus::awaitingHandoff});
  if (!interactive) return waiting;
  if (run.later) {
    run.later->push_back(LaterHandoff{*plan, waiting, variant, account});
    return waiting;
  }
  return launchHandoff(*plan, post, target, variant, account, run.onEvent);
}

PostTarget PublishService::launchHandoff(const HandoffPlan& plan, const Post& post,
                                         const PostTarget& target, const PostVariant& variant,
                                         const ConnectedAccount& account,
                                         const std::function<void(const ProgressEvent&)>& onEvent) {
  if (onEvent) {
    onEvent(ProgressEvent{
        .stage = ProgressStage::handingOff, .message = "Waiting for you", .at = d_.clock()});
  }
  if (!d_.handoffLauncher) return target.copyWith({.status = TargetStatus::awaitingHandoff});
  const HandoffResult answer = d_.handoffLauncher->launch(plan, account, post, variant);
  if (answer.outcome == HandoffOutcome::launched) {
    return target.copyWith({.status = TargetStatus::handedOff,
                            .result = PublishResult::handedOffResult(plan.intentUri),
                            .clearHandoffNote = true});
  }
  if (answer.note) {
    return target.copyWith({.status = TargetStatus::awaitingHandoff, .handoffNote = answer.note});
  }
  return target.copyWith({.status = TargetStatus::awaitingHandoff, .clearHandoffNote = true});
}

PublishService::Renewal PublishService::freshSecrets(const ConnectedAccount& account,
                                                     PlatformAdapter& adapter,
                                                     AdapterContext& context, bool again,
                                                     bool now) {
  const bool rotates = adapter.rotatesRefreshTokensFor(account).value_or(false);
  const auto delays =
      rotates ? std::vector<std::chrono::microseconds>{} : d_.options.renewalRetryDelays;
  for (std::size_t tried = 0;; ++tried) {
    Renewal answer = freshSecretsOnce(account, adapter, context, again, now);
    const bool transient = answer.error && answer.error->retryable &&
                           answer.error->kind != PublishErrorKind::quota &&
                           answer.error->kind != PublishErrorKind::auth;
    if (!transient || tried >= delays.size()) return answer;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delays[tried]).count();
    d_.log.info("Renewing the " + networkNameOf(adapter) + " sign-in failed (" +
                answer.error->message + "); trying again in " + std::to_string(seconds) + "s");
    sleep(delays[tried]);
  }
}

PublishService::Renewal PublishService::freshSecretsOnce(const ConnectedAccount& account,
                                                         PlatformAdapter& adapter,
                                                         AdapterContext& context, bool again,
                                                         bool now) {
  const std::string name = networkNameOf(adapter);
  AccountSecrets stored;
  auto transientRule = [&](PublishError error) {
    if (!error.retryable) return error;
    return PublishError{.kind = PublishErrorKind::network,
                        .message = name + " could not renew the sign-in right now (" +
                                   error.message + "); will retry",
                        .retryable = true,
                        .statusCode = error.statusCode,
                        .raw = error.raw};
  };
  try {
    stored = d_.secrets->read(account.id).value_or(AccountSecrets{});
    auto renew = [&](const ConnectedAccount& who,
                     const AccountSecrets& from) -> std::optional<AccountSecrets> {
      auto renewed = now ? adapter.renewSignInNow(who, from, context)
                         : adapter.refreshSecrets(who, from, context);
      if (!renewed) return std::nullopt;
      return stampSignInRenewal(from, *renewed, d_.clock());
    };
    std::optional<AccountSecrets> fresh;
    if (d_.syncLease && adapter.rotatesRefreshTokensFor(account).value_or(false)) {
      fresh = d_.syncLease(
          account, stored,
          [&](const AccountSecrets& from) {
            const auto current = readAccount(account.id).value_or(account);
            return renew(current, from);
          },
          [&](const AccountSecrets& from) {
            return now || adapter.renewsEarly(account, from, d_.clock());
          });
    } else {
      fresh = renew(account, stored);
    }
    if (!fresh) return Renewal{.secrets = stored};
    std::optional<AccountSecrets> reread;
    try {
      reread = d_.secrets->read(account.id);
    } catch (const std::exception& e) {
      d_.log.warn("Could not re-read the " + name +
                  " keys before storing the renewal: " + e.what());
    }
    if (reread && *reread != stored) {
      // Someone else renewed meanwhile: their keys win.
      const auto tokens = OAuthTokens::fromSecrets(*reread);
      if (again && tokens && tokens->isExpired(d_.clock())) {
        if (auto current = readAccount(account.id)) {
          return freshSecrets(*current, adapter, context, false, now);
        }
      }
      return Renewal{.secrets = *reread};
    }
    d_.secrets->write(account.id, *fresh);
    return Renewal{.secrets = *fresh};
  } catch (const AdapterException& e) {
    if (e.error().kind == PublishErrorKind::auth) {
      AccountSecrets keys = stored;
      try {
        keys = d_.secrets->read(account.id).value_or(AccountSecrets{});
      } catch (const std::exception& failure) {
        d_.log.warn("Could not re-read the " + name + " keys after the refused renewal (" +
                    errorTypeName(failure) + ")");
      }
      if (adapter.renewsEarly(account, keys, d_.clock())) {
        d_.log.warn("The " + name +
                    " early renewal was refused; posting on the token that has "
                    "not ended");
        return Renewal{.secrets = keys};
      }
    }
    return Renewal{.error = e.error()};
  } catch (const AuthCancelled&) {
    return Renewal{.error = signInCancelled()};
  } catch (const OperationCancelledException&) {
    return Renewal{.error = cancelledBefore()};
  } catch (const HttpFailure& e) {
    const int status = e.response().statusCode;
    if (status == 408 || status == 425 || status == 429 || status >= 500) {
      return Renewal{.error = transientRule(e.toPublishError(name + " sign-in renewal", d_.clock))};
    }
    return Renewal{.error =
                       PublishError{.kind = PublishErrorKind::auth,
                                    .message = "Could not renew the " + name + " sign-in (HTTP " +
                                               std::to_string(status) + "); reconnect the account",
                                    .statusCode = status,
                                    .raw = e.body()}};
  } catch (const std::exception& e) {
    if (TolvaraHttp::isTransportError(e)) {
      return Renewal{.error = PublishError{
                         .kind = PublishErrorKind::network,
                         .message = "Could not reach " + name +
                                    " to renew the sign-in: " + TolvaraHttp::transportMessage(e),
                         .retryable = true,
                         .raw = TolvaraHttp::transportDetails(e)}};
    }
    return Renewal{.error = PublishError{.kind = PublishErrorKind::network,
                                         .message = "Could not renew the " + name + " sign-in (" +
                                                    errorTypeName(e) + "); will retry",
                                         .retryable = true}};
  }
}

ProgressShape PublishService::shapeOf(const Post& post, const PostTarget& target,
                                      PlatformAdapter& adapter, const ConnectedAccount& account) {
  PostVariant variant =
      d_.resolve(post, target, adapter.descriptorForAccount(account), account, false);
  const ResumeState resume = resumeStateFor(target, variant, adapter);
  const std::optional<PublishResult>& resumePoint = resume.point;
  const bool mainDone = resume.mainDone;
  auto finished = [](const ProgressShape& shape) {
    return ProgressShape{
        .family = shape.family, .steps = shape.steps, .startingSteps = shape.steps};
  };
  ProgressShape shape = adapter.progressShape(variant);
  if (mainDone) shape = finished(shape);
  const std::size_t postedSeries = resumePoint ? resumePoint->seriesRemoteIds.size() : 0;
  for (std::size_t i = 0; i < variant.series.size(); ++i) {
    const ProgressShape part = adapter.progressShape(variant.series[i]);
    shape = shape.followedBy(i < postedSeries ? finished(part) : part);
  }
  return shape;
}

}  // namespace tolvara
