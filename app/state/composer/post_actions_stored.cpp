// The actions on posts that are already stored: moving, unscheduling, deleting, clearing
// failures and completing hand-offs.
#include "http/safe_details.h"
#include "state/background.h"
#include "state/composer/post_actions.h"
#include "state/composer/post_actions_shared.h"
#include "state/providers.h"
#include "storage/post_repository.h"

namespace tolvara {

namespace {

bool storedActionsHoldsRemote(const PostTarget& target) {
  return target.result && !target.result->allRemoteIds().empty();
}

}  // namespace

void PostActions::reschedule(const Post& post, Timestamp newTime, Done done) {
  runInBackground(
      this,
      [shared = shared_, post, newTime] {
        shared->releaseHeld(post.id, std::nullopt);
        const Post stored = shared->services.posts->get(post.id).value_or(post);
        const Post moved = rescheduledPost(stored, newTime, shared->services.clock());
        shared->services.posts->upsert(moved);
        return moved;
      },
      [this, done](Post moved) {
        if (shared_->services.planReminders) shared_->services.planReminders(moved);
        delegate(moved);
        done(moved, nullptr);
      },
      [done](std::exception_ptr error) { done(std::nullopt, error); });
}

void PostActions::unschedule(const Post& post, Done done) {
  runInBackground(
      this,
      [shared = shared_, post] {
        shared->releaseHeld(post.id, std::nullopt);
        const Post stored = shared->services.posts->get(post.id).value_or(post);
        const Post draft = stored.copyWith({.clearScheduledAt = true,
                                            .status = PostStatus::draft,
                                            .updatedAt = shared->services.clock()});
        shared->services.posts->upsert(draft);
        return draft;
      },
      [this, post, done](Post draft) {
        if (shared_->services.cancelReminders) shared_->services.cancelReminders(post);
        done(draft, nullptr);
      },
      [done](std::exception_ptr error) { done(std::nullopt, error); });
}

void PostActions::deletePost(const Post& post, bool force,
                             std::function<void(std::exception_ptr)> done) {
  runInBackground(
      this,
      [shared = shared_, post, force] {
        try {
          shared->releaseHeld(post.id, std::nullopt);
        } catch (const HeldCopiesException&) {
          if (!force) throw;
          // Forced: the local post goes even though networks keep their copies.
        }
        return shared->services.posts->get(post.id).value_or(post);
      },
      [this, post, done](Post stored) {
        const auto& services = shared_->services;
        if (services.cancelReminders) services.cancelReminders(post);
        const auto inUse =
            services.composerReferences ? services.composerReferences() : std::vector<Json>{};
        services.discardPosts({stored}, inUse, done);
      },
      done);
}

void PostActions::clearFailed(const std::vector<Post>& posts,
                              std::function<void(ClearedFailures, std::exception_ptr)> done) {
  const auto& services = shared_->services;
  const std::set<std::string> active =
      services.activePostIds ? services.activePostIds() : std::set<std::string>{};
  struct Sorted {
    std::vector<Post> doomed;
    std::vector<std::string> cleared;
  };
  runInBackground(
      this,
      [shared = shared_, posts, active] {
        Sorted sorted;
        auto& repository = *shared->services.plainPosts;
        auto publisher = shared->services.publisher();
        for (const auto& given : posts) {
          if (active.contains(given.id)) continue;  // its run decides
          const auto stored = repository.get(given.id);
          if (!stored) continue;
          const bool any = std::any_of(stored->targets.begin(), stored->targets.end(),
                                       [](const auto& t) { return needsRetry(t); });
          if (!any) continue;
          const bool all = std::all_of(stored->targets.begin(), stored->targets.end(),
                                       [](const auto& t) { return needsRetry(t); });
          // A post is deleted only when nothing of it is live anywhere: a remote id is the one
          // record of what a network shows.
          const bool live =
              std::any_of(stored->targets.begin(), stored->targets.end(), storedActionsHoldsRemote);
          if (all && !live) {
            sorted.doomed.push_back(*stored);
            continue;
          }
          Post cleared = *stored;
          for (const auto& target : stored->targets) {
            if (!needsRetry(target)) continue;
            cleared = cleared.withTarget(target.copyWith({.status = TargetStatus::skipped}));
          }
          cleared = publisher->rollup(cleared).copyWith({.updatedAt = shared->services.clock()});
          repository.upsert(cleared);
          sorted.cleared.push_back(cleared.id);
        }
        return sorted;
      },
      [this, done](Sorted sorted) {
        const auto& services = shared_->services;
        const auto inUse =
            services.composerReferences ? services.composerReferences() : std::vector<Json>{};
        const ClearedFailures counts{static_cast<int>(sorted.doomed.size()),
                                     static_cast<int>(sorted.cleared.size())};
        services.discardPosts(
            sorted.doomed, inUse,
            [this, done, counts, cleared = sorted.cleared, inUse](std::exception_ptr error) {
              if (error) {
                done(counts, error);
                return;
              }
              const auto& services = shared_->services;
              for (const auto& id : cleared) {
                services.discardIfComplete(
                    id, inUse, [id, log = services.log](bool, std::exception_ptr failure) {
                      if (failure) {
                        log.warn("Could not apply retention to " + id + ": " +
                                 safeDetails(describeError(failure)));
                      }
                    });
              }
              if (services.updateTrayStatus) services.updateTrayStatus();
              done(counts, nullptr);
            });
      },
      [done](std::exception_ptr error) { done({}, error); });
}

void PostActions::markHandedOff(const std::string& postId, const std::string& accountId,
                                bool completed, Done answer) {
  runInBackground(
      this,
      [shared = shared_, postId, accountId, completed] {
        return shared->services.publisher()->confirmHandoff(postId, accountId, completed);
      },
      [this, postId, accountId, completed, answer](Post post) {
        const auto& services = shared_->services;
        if (services.cancelNotification) {
          services.cancelNotification("handoff:" + postId + ":" + accountId);
        }
        if (completed && services.discardIfComplete) {
          const auto inUse =
              services.composerReferences ? services.composerReferences() : std::vector<Json>{};
          services.discardIfComplete(postId, inUse, [](bool, std::exception_ptr) {});
        }
        answer(post, nullptr);
      },
      [answer](std::exception_ptr error) { answer(std::nullopt, error); });
}

void PostActions::runHandoff(const std::string& postId, const std::string& accountId, Done done) {
  runInBackground(
      this,
      [shared = shared_, postId, accountId] {
        return shared->services.publisher()->runHandoff(postId, accountId);
      },
      [this, postId, accountId, done](Post ran) {
        auto finish = [this, postId, accountId, done](Post post) {
          const auto& services = shared_->services;
          const auto target = post.targetFor(accountId);
          if ((!target || target->status != TargetStatus::awaitingHandoff) &&
              services.cancelNotification) {
            services.cancelNotification("handoff:" + postId + ":" + accountId);
          }
          if (services.discardIfComplete) {
            const auto inUse =
                services.composerReferences ? services.composerReferences() : std::vector<Json>{};
            services.discardIfComplete(postId, inUse, [](bool, std::exception_ptr) {});
          }
          done(post, nullptr);
        };
        if (!shared_->services.applySkips) {
          finish(ran);
          return;
        }
        shared_->services.applySkips(
            postId, [finish, ran](std::optional<Post> skipped, std::optional<QString>) {
              finish(skipped.value_or(ran));
            });
      },
      [done](std::exception_ptr error) { done(std::nullopt, error); });
}

}  // namespace tolvara
