// Hand-off operations outside a run, and renewing one account's sign-in now.
#include "publish/post_locks.h"
#include "publish/publish_service.h"
#include "publish/publish_service_internal.h"

namespace tolvara {

std::optional<HandoffPlan> PublishService::planHandoff(const Post& post,
                                                       const std::string& accountId) {
  const auto target = post.targetFor(accountId);
  const auto account = readAccount(accountId);
  if (!target || !account) return std::nullopt;
  const auto adapter = d_.registry->lookup(account->platformId);
  if (!adapter) return std::nullopt;
  const PostVariant variant =
      d_.resolve(post, *target, adapter->descriptorForAccount(*account), *account, false);
  auto ctx = context({.log = d_.log.child(account->platformId)});
  try {
    return adapter->prepareHandoff(variant, *account, *ctx);
  } catch (const std::exception& e) {
    d_.log.warn("Preparing the " + networkNameOf(*adapter) + " hand-off failed (" + e.what() +
                "); using the plain plan");
    return adapter->buildHandoff(variant, *account);
  }
}

Post PublishService::runHandoff(const std::string& postId, const std::string& accountId) {
  const Post post = requirePost(postId);
  const auto target = post.targetFor(accountId);
  if (!target) return post;
  TargetRun run{.forceHandoff = true};
  const PostTarget updated = publishTarget(post, *target, true, run);
  auto lock = lockPost(postId);
  Post fresh = d_.posts->get(postId).value_or(post);
  fresh = rollup(fresh.withTarget(updated)).copyWith({.updatedAt = d_.clock()});
  d_.posts->upsert(fresh);
  return fresh;
}

Post PublishService::confirmHandoff(const std::string& postId, const std::string& accountId,
                                    bool completed) {
  auto lock = lockPost(postId);
  Post post = requirePost(postId);
  const auto target = post.targetFor(accountId);
  if (!target) return post;
  const PostTarget updated = completed
                                 ? target->copyWith({.status = TargetStatus::handedOff,
                                                     .result = PublishResult::handedOffResult(),
                                                     .clearHandoffNote = true})
                                 : target->copyWith({.status = TargetStatus::awaitingHandoff});
  post = rollup(post.withTarget(updated)).copyWith({.updatedAt = d_.clock()});
  d_.posts->upsert(post);
  return post;
}

Post PublishService::noteHandoff(const std::string& postId, const std::string& accountId,
                                 const std::string& note) {
  auto lock = lockPost(postId);
  Post post = requirePost(postId);
  const auto target = post.targetFor(accountId);
  if (!target || target->status != TargetStatus::awaitingHandoff) return post;
  post =
      post.withTarget(target->copyWith({.handoffNote = note})).copyWith({.updatedAt = d_.clock()});
  d_.posts->upsert(post);
  return post;
}

Post PublishService::cancelTargets(const std::string& postId,
                                   const std::vector<std::string>& accountIds) {
  auto lock = lockPost(postId);
  Post post = requirePost(postId);
  const std::set<std::string> ids(accountIds.begin(), accountIds.end());
  const std::vector<PostTarget> targets = post.targets;
  for (const auto& target : targets) {
    if (!ids.contains(target.accountId)) continue;
    // A copy the network holds will still be published by it: marking it cancelled here would
    // hide a post that goes out. Releasing it first is the schedule path's work.
    if (target.status == TargetStatus::published || target.status == TargetStatus::handedOff ||
        target.status == TargetStatus::skipped || target.status == TargetStatus::heldByPlatform) {
      continue;
    }
    post = post.withTarget(cancel(target));
  }
  post = rollup(post).copyWith({.updatedAt = d_.clock()});
  d_.posts->upsert(post);
  return post;
}

SignInRenewalOutcome PublishService::renewSignIn(const std::string& accountId) {
  const auto account = readAccount(accountId);
  const auto adapter = account ? d_.registry->lookup(account->platformId) : nullptr;
  if (!account || !adapter) return {};
  const AccountSecrets stored = d_.secrets->read(accountId).value_or(AccountSecrets{});
  auto ctx = context({.log = d_.log.child(account->platformId)});
  const Renewal renewal = freshSecrets(*account, *adapter, *ctx, true, true);
  if (renewal.error) {
    if (renewal.error->kind == PublishErrorKind::auth && !renewal.error->notAllowed &&
        d_.signInFinished) {
      bestEffort("note the refused renewal",
                 [&] { d_.signInFinished(*account, ctx.get(), true, false); });
    }
    return {.renewed = false, .error = renewal.error};
  }
  return {.renewed = renewal.secrets && *renewal.secrets != stored};
}

}  // namespace tolvara
