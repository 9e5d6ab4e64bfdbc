// Publishing now and publishing again: the run's tracking (interactive run, running publishes,
// progress, keeper, surface session) around the publish engine, the renditions before it and
// the reminders, retention and notices after it.
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

#include "http/safe_details.h"
#include "publish/post_run_claims.h"
#include "state/background.h"
#include "state/composer/composer_draft.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/post_actions.h"
#include "state/composer/post_actions_shared.h"
#include "state/providers.h"
#include "state/publish_result_notices.h"
#include "state/publish_run_keeper.h"
#include "state/publish_run_session.h"
#include "storage/error_type_name.h"
#include "storage/post_repository.h"
#include "storage/publish_journal.h"
#include "util/uuid.h"

namespace tolvara {

namespace {

// What a failed run says on screen: the cleaned text of its error.
std::string runErrorText(const std::exception_ptr& error) {
  return safeDetails(describeError(error));
}

bool runSkipsTarget(TargetStatus status) {
  return status == TargetStatus::published || status == TargetStatus::handedOff ||
         status == TargetStatus::skipped;
}

// The networks the surface shows, in publishing order; a failure ends the list where it is.
std::vector<PublishHostNetwork> runHostNetworks(const PostActionsServices& services,
                                                const std::string& postId,
                                                const PublishExistingOptions& options) {
  std::vector<PublishHostNetwork> networks;
  try {
    const auto post = services.posts->get(postId);
    if (!post) return networks;
    std::int64_t size = 0;
    for (const auto& m : post->media) size += m.sizeBytes;
    const Timestamp now = services.clock();
    const auto ordered = services.runs.publisher
                             ? services.runs.publisher()->targetsInPublishingOrder(*post)
                             : post->targets;
    for (const auto& target : ordered) {
      if (runSkipsTarget(target.status)) continue;
      if (options.accountIds && !options.accountIds->contains(target.accountId)) continue;
      if (options.dueTargetsOnly && !post->isTargetDue(target, now)) continue;
      const auto account = services.accounts->get(target.accountId);
      if (!account || !services.registry) continue;
      const auto descriptor = services.registry->descriptor(account->platformId);
      if (!descriptor) continue;
      networks.push_back(PublishHostNetwork{account->id, descriptor->displayName, size});
    }
  } catch (const std::exception& error) {
    services.log.warn("Could not list the networks of " + postId + ": " + errorTypeName(error));
  }
  return networks;
}

// The accounts this run may post to: the due targets in publishing order, or the given ones
// (those among the targets first, in that order, then the rest).
std::vector<std::string> runAccountSet(const Post& post, const std::vector<PostTarget>& ordered,
                                       const PublishExistingOptions& options, Timestamp now) {
  std::vector<std::string> accounts;
  if (!options.accountIds) {
    for (const auto& target : ordered) {
      if (options.dueTargetsOnly && !post.isTargetDue(target, now)) continue;
      accounts.push_back(target.accountId);
    }
    return accounts;
  }
  for (const auto& target : ordered) {
    if (options.accountIds->contains(target.accountId) &&
        std::find(accounts.begin(), accounts.end(), target.accountId) == accounts.end()) {
      accounts.push_back(target.accountId);
    }
  }
  for (const auto& id : *options.accountIds) {
    if (std::find(accounts.begin(), accounts.end(), id) == accounts.end()) accounts.push_back(id);
  }
  return accounts;
}

}  // namespace

struct PostActions::PublishJob {
  std::string postId;
  PublishExistingOptions options;
  Done done;
  std::shared_ptr<CancellationSignal> cancellation;
  std::shared_ptr<PublishProgressTracker> tracker;
  std::shared_ptr<PublishRunSession> session;
  std::optional<Post> before;  // the stored post as it stood before the run
  std::optional<Post> prepared;
  std::vector<std::string> runAccounts;
  bool ended = false;
};

void PostActions::cancelPublishing() {
  auto* run = shared_->services.runs.run;
  if (!run || !run->state()) return;
  if (run->state()->postId && shared_->services.runs.active) {
    shared_->services.runs.active->cancel(*run->state()->postId);
  }
  run->cancel();
}

void PostActions::publishExisting(const std::string& postId, PublishExistingOptions options,
                                  Done done) {
  const auto& r = shared_->services.runs;
  // One run per post: while one goes (the scheduler's, another click's, a Retry's), this request
  // starts nothing and touches none of that run's state; the engine refuses a second run too.
  if (r.active && r.active->state().contains(postId)) {
    if (done) done(std::nullopt, std::make_exception_ptr(PublishRunInProgress(postId)));
    return;
  }
  auto job = std::make_shared<PublishJob>();
  job->postId = postId;
  job->options = std::move(options);
  job->done = std::move(done);
  // A run prepared by publishNow and not started yet is this run; otherwise a fresh one.
  if (r.run) {
    const auto& state = r.run->state();
    if (!state || state->postId || state->done) r.run->prepare();
    job->cancellation = r.run->state()->cancellation;
  } else {
    job->cancellation = std::make_shared<CancellationSignal>();
  }
  if (r.active) r.active->begin(postId, job->cancellation);
  if (r.keeper) r.keeper->begin(postId);
  if (r.progress) {
    std::weak_ptr<PublishJob> weak = job;
    job->tracker = r.progress->begin(postId, [weak](const PostProgress& snapshot) {
      if (auto j = weak.lock(); j && j->session) j->session->progress(snapshot);
    });
  } else {
    job->tracker = std::make_shared<PublishProgressTracker>(
        postId, [](const PostProgress&) {}, shared_->services.clock);
  }
  startRun(std::move(job));
}

void PostActions::startRun(std::shared_ptr<PublishJob> job) {
  struct Listed {
    std::vector<PublishHostNetwork> networks;
    std::optional<Post> before;
  };
  runInBackground(
      this,
      [shared = shared_, postId = job->postId, options = job->options] {
        Listed listed;
        listed.networks = runHostNetworks(shared->services, postId, options);
        listed.before = shared->services.posts->get(postId);
        return listed;
      },
      [this, job](Listed listed) {
        job->before = std::move(listed.before);
        if (auto* surface = shared_->services.runs.surface) {
          job->session = surface->start(job->postId, listed.networks,
                                        publishSurfaceTitle(listed.networks.size()));
        }
        prepareRun(job);
      },
      [this, job](std::exception_ptr error) { stopRun(job, error); });
}

void PostActions::prepareRun(std::shared_ptr<PublishJob> job) {
  struct Prepared {
    Post post;
    std::vector<std::string> accounts;
  };
  runInBackground(
      this,
      [shared = shared_, postId = job->postId, options = job->options] {
        auto& services = shared->services;
        // Changes written meanwhile elsewhere (cloud sync) must be seen.
        services.posts->reload();
        shared->releaseHeld(postId, options.accountIds);
        const PostStore store = [&services](const Post& p) { services.posts->upsert(p); };
        auto post = services.runs.attachRenditions ? services.runs.attachRenditions(postId, store)
                                                   : services.posts->get(postId);
        if (!post) throw std::runtime_error("Post " + postId + " not found");
        if (!services.runs.attachRenditions) services.posts->upsert(*post);
        const Post& ready = *post;
        const auto ordered = services.runs.publisher
                                 ? services.runs.publisher()->targetsInPublishingOrder(ready)
                                 : ready.targets;
        return Prepared{ready, runAccountSet(ready, ordered, options, services.clock())};
      },
      [this, job](Prepared prepared) {
        const auto& r = shared_->services.runs;
        job->prepared = std::move(prepared.post);
        job->runAccounts = std::move(prepared.accounts);
        if (r.run) r.run->start(job->postId, job->runAccounts);
        if (r.cancelResults) r.cancelResults(job->postId, job->runAccounts);
        sendRun(job);
      },
      [this, job](std::exception_ptr error) { stopRun(job, error); });
}

void PostActions::sendRun(std::shared_ptr<PublishJob> job) {
  QPointer<PublishRunNotifier> run(shared_->services.runs.run);
  QPointer<PublishRunKeeper> keeper(shared_->services.runs.keeper);
  const std::string postId = job->postId;
  auto onShrinkProgress = [run, keeper, postId](const std::string& accountId,
                                                const std::string& message) {
    onUiThread([run, keeper, postId, accountId, message] {
      if (run) run->progress(accountId, message);
      if (keeper) keeper->alive(postId);
    });
  };
  PublishCallbacks callbacks;
  callbacks.cancellation = job->cancellation;
  if (job->session) callbacks.pause = job->session->pause();
  callbacks.onlyAccountIds = job->options.accountIds;
  if (job->options.resendUnconfirmed && job->options.accountIds) {
    callbacks.resendUnconfirmed = *job->options.accountIds;
  }
  auto tracker = job->tracker;
  callbacks.onEvent = [tracker](const std::string& accountId, const ProgressEvent& event) {
    tracker->event(accountId, event);
  };
  callbacks.onOutcome = [tracker](const std::string& accountId, TargetOutcome outcome) {
    tracker->outcome(accountId, outcome);
  };
  callbacks.onPlan = [tracker, keeper, postId](const PublishRunPlan& plan) {
    tracker->plan(plan);
    onUiThread([keeper, postId, plan] {
      if (keeper) keeper->planned(postId, plan);
    });
  };
  runInBackground(
      this,
      [shared = shared_, job, callbacks, onShrinkProgress] {
        auto& services = shared->services;
        if (services.runs.attachShrunkVideos) {
          (void)services.runs.attachShrunkVideos(
              job->postId, onShrinkProgress, job->cancellation, job->runAccounts,
              [&services](const Post& p) { services.posts->upsert(p); });
        }
        if (!services.runs.publisher) throw std::logic_error("No publish engine");
        return services.runs.publisher()->publish(job->postId, job->options.dueTargetsOnly, true,
                                                  job->options.retryFailed, callbacks);
      },
      [this, job](Post published) { afterRun(job, std::move(published)); },
      [this, job](std::exception_ptr error) { stopRun(job, error); });
}

void PostActions::afterRun(std::shared_ptr<PublishJob> job, Post published) {
  const auto& r = shared_->services.runs;
  auto carryOn = [this, job, published](std::optional<Post> skipped) {
    const Post post = skipped.value_or(published);
    if (auto* run = shared_->services.runs.run) run->finish(post);
    followUps(job, post);
  };
  if (!r.applySkips) {
    carryOn(std::nullopt);
    return;
  }
  QPointer<PostActions> self(this);
  r.applySkips(job->postId,
               [self, job, carryOn](std::optional<Post> post, std::optional<std::string> error) {
                 if (!self) return;
                 if (error) {
                   self->stopRun(job, std::make_exception_ptr(std::runtime_error(*error)));
                   return;
                 }
                 carryOn(std::move(post));
               });
}

void PostActions::followUps(std::shared_ptr<PublishJob> job, Post post) {
  auto& services = shared_->services;
  const auto& r = services.runs;
  // Everything after a finished run is best effort: the post is answered whatever happens.
  auto guarded = [&services, postId = job->postId](const std::function<void()>& step) {
    try {
      step();
      return true;
    } catch (const std::exception& error) {
      services.log.warn("After publishing " + postId + ": " + safeDetails(error.what()));
      return false;
    }
  };
  guarded([&] {
    if (!job->session) return;
    std::set<std::string> unknown;
    for (const auto& t : post.targets) {
      if (t.result && t.result->error && t.result->error->outcomeUnknown) {
        unknown.insert(t.accountId);
      }
    }
    job->session->finish(job->tracker->current(), std::nullopt, unknown);
  });
  guarded([&] {
    const Timestamp now = services.clock();
    const bool ownTimes = std::any_of(post.targets.begin(), post.targets.end(),
                                      [](const auto& t) { return t.overrides.scheduledAt; });
    if (post.status == PostStatus::scheduled && ownTimes && post.scheduledAt &&
        *post.scheduledAt > now) {
      if (services.planReminders) services.planReminders(post);
    } else if (services.cancelReminders) {
      services.cancelReminders(post);
    }
  });
  std::vector<Json> inUse;
  guarded([&] {
    const ComposerState& state = *services.composer->value();
    inUse = {state.toPost("composer", services.clock(), PostStatus::draft).toJson(),
             state.captionStyle.value_or(Json()), state.textCardBackground.value_or(Json())};
  });
  const RunEndDelivery delivery =
      tappedRunDelivery(r.lifecycleState ? r.lifecycleState() : std::nullopt,
                        r.publishSheetsOpen ? r.publishSheetsOpen() > 0 : false);
  auto announce = [this, job, post, delivery](bool discarded) {
    auto& s = shared_->services;
    auto step = [&](const std::function<void()>& action) {
      try {
        action();
      } catch (const std::exception& error) {
        s.log.warn("After publishing " + job->postId + ": " + safeDetails(error.what()));
      }
    };
    step([&] {
      if (discarded && s.runs.updateTrayStatus) s.runs.updateTrayStatus();
    });
    step([&] {
      if (s.runs.announcePublishResult) {
        const std::set<std::string> accounts(job->runAccounts.begin(), job->runAccounts.end());
        s.runs.announcePublishResult(post, accounts, discarded, delivery);
      }
    });
    step([&] {
      if (s.runs.refreshNotificationAccess) s.runs.refreshNotificationAccess();
    });
    endRun(job, post, nullptr);
  };
  if (!r.discardIfComplete) {
    announce(false);
    return;
  }
  runInBackground(
      this,
      [shared = shared_, postId = job->postId, inUse] {
        return shared->services.runs.discardIfComplete(postId, inUse);
      },
      [announce](bool discarded) { announce(discarded); },
      [this, job, announce](std::exception_ptr error) {
        shared_->services.log.warn("After publishing " + job->postId + ": " + runErrorText(error));
        announce(false);
      });
}

void PostActions::stopRun(std::shared_ptr<PublishJob> job, std::exception_ptr error) {
  const auto& r = shared_->services.runs;
  const std::string text = runErrorText(error);
  if (isPublishRunInProgress(error)) {
    // Another run holds the post and settles it: nothing of the post is touched here.
    if (r.run) r.run->fail(job->postId, text);
    if (job->session) job->session->finish(std::nullopt, text, {});
    endRun(job, std::nullopt, error);
    return;
  }
  QPointer<PostActions> self(this);
  auto afterSettled = [self, job, error, text] {
    if (!self) return;
    const auto& runs = self->shared_->services.runs;
    if (runs.run) runs.run->fail(job->postId, text);
    auto finished = [self, job, error] {
      if (!self) return;
      if (job->before) self->announceStoppedRun(*job->before);
      self->endRun(job, std::nullopt, error);
    };
    if (job->session) {
      job->session->finish(std::nullopt, text, {},
                           [finished](const PublishSurfaceState&) { finished(); });
    } else {
      finished();
    }
  };
  if (r.concludeStoppedRun) {
    r.concludeStoppedRun(job->postId, error, afterSettled);
  } else {
    afterSettled();
  }
}

void PostActions::endRun(std::shared_ptr<PublishJob> job, std::optional<Post> post,
                         std::exception_ptr error) {
  if (job->ended) return;
  job->ended = true;
  const auto& r = shared_->services.runs;
  if (job->session) {
    if (r.surface) r.surface->remove(job->postId, job->session);
    if (!job->session->closed()) job->session->finish(std::nullopt, "ended");
  }
  if (r.active) r.active->end(job->postId, job->cancellation);
  if (r.progress) r.progress->end(job->postId, job->tracker);
  if (r.keeper) r.keeper->end(job->postId);
  if (job->done) job->done(std::move(post), error);
}

void PostActions::announceStoppedRun(const Post& before) {
  auto& services = shared_->services;
  if (!services.runs.announcePublishResult) return;
  const std::string postId = before.id;
  runInBackground(
      this, [posts = services.posts, postId] { return posts->get(postId); },
      [this, before](std::optional<Post> now) {
        auto& s = shared_->services;
        try {
          if (!now || now->status == PostStatus::publishing) return;
          const auto& r = s.runs;
          const RunEndDelivery delivery =
              tappedRunDelivery(r.lifecycleState ? r.lifecycleState() : std::nullopt,
                                r.publishSheetsOpen ? r.publishSheetsOpen() > 0 : false);
          r.announcePublishResult(*now, targetsChangedByRun(before, *now), false, delivery);
        } catch (const std::exception& error) {
          s.log.warn("Could not announce the stopped run of " + before.id + ": " +
                     safeDetails(error.what()));
        }
      },
      [this, postId](std::exception_ptr error) {
        shared_->services.log.warn("Could not announce the stopped run of " + postId + ": " +
                                   runErrorText(error));
      });
}

void PostActions::publishNow(Done done) {
  auto& services = shared_->services;
  const auto& r = services.runs;
  if (r.run) r.run->prepare();
  auto shot = std::make_shared<Snapshot>(snapshot());
  const ComposerState& state = *shot->state;
  auto postId =
      std::make_shared<std::string>(state.editingPostId ? *state.editingPostId : uuidV7(shot->now));
  // The composer edits a post that a run is publishing now: it is never sent a second time, and
  // the edit stays in the composer (and its draft file) for the user to post deliberately.
  auto hold = std::make_shared<CancellationSignal>();
  if (r.active && !r.active->begin(*postId, hold)) {
    const auto error = std::make_exception_ptr(PublishRunInProgress(*postId));
    if (r.run) r.run->fail(*postId, runErrorText(error));
    done(std::nullopt, error);
    return;
  }
  if (r.keeper) r.keeper->begin(*postId);
  const std::vector<std::string> selected = state.selected;

  QPointer<PostActions> self(this);
  // Until the run starts, the post is held against other runs under `hold`.
  auto letGo = [self, postId, hold] {
    if (self && self->shared_->services.runs.active) {
      self->shared_->services.runs.active->end(*postId, hold);
    }
  };
  // The keeper's hold ends however the publishing ends.
  auto finish = [self, postId, done](std::optional<Post> post, std::exception_ptr error) {
    if (self && self->shared_->services.runs.keeper) {
      self->shared_->services.runs.keeper->end(*postId);
    }
    done(std::move(post), error);
  };
  // Saving or the run failed: the journal lets go of the post and the prepared run shows why.
  auto failed = [self, postId, finish, letGo](std::exception_ptr error) {
    letGo();
    if (self) {
      const auto& runs = self->shared_->services.runs;
      if (auto journal = runs.journal) {
        QThreadPool::globalInstance()->start([journal, id = *postId] {
          try {
            journal->release(id);
          } catch (...) {  // a record left behind is settled by the recovery pass
          }
        });
      }
      if (runs.run) runs.run->fail(*postId, runErrorText(error));
    }
    finish(std::nullopt, error);
  };

  enum class Edited { none, editable, publishing, wentOut };
  runInBackground(
      this,
      [shared = shared_, editing = state.editingPostId] {
        if (!editing) return Edited::none;
        if (shared->editedPost(editing)) return Edited::editable;
        const auto stored = shared->services.posts->get(*editing);
        if (stored && stored->status == PostStatus::publishing) return Edited::publishing;
        return Edited::wentOut;
      },
      [this, shot, postId, selected, failed, finish, letGo](Edited edited) {
        auto& s = shared_->services;
        // A run elsewhere (another device) publishes the post: it is not sent again from here.
        if (edited == Edited::publishing) {
          failed(std::make_exception_ptr(PublishRunInProgress(*postId)));
          return;
        }
        // The post went out while it was being edited: nothing is sent before the user is told,
        // and the composer's words become a new post they can send deliberately.
        if (edited == Edited::wentOut) {
          s.composer->keepAsNewPost();
          failed(std::make_exception_ptr(EditedPostPublishedException()));
          return;
        }
        runInBackground(
            this,
            [shared = shared_, shot, id = *postId] {
              auto& sv = shared->services;
              if (sv.runs.journal) {
                try {
                  sv.runs.journal->record(id);
                } catch (const std::exception& error) {
                  sv.log.warn("Could not record the run of " + id +
                              " in the publish journal: " + safeDetails(error.what()));
                }
              }
              Post stored = shared->save(*shot, PostStatus::publishing, id).withoutSchedule();
              sv.posts->upsert(stored);
              return stored;
            },
            [this, selected, failed, finish, letGo](Post stored) {
              auto& sv = shared_->services;
              sv.composer->forgetTextCardDesignEdits();
              sv.composer->reset();
              auto run = [this, stored, selected, failed, finish, letGo] {
                letGo();  // the run registers itself in the same turn of the event loop
                PublishExistingOptions options;
                options.accountIds = std::set<std::string>(selected.begin(), selected.end());
                publishExisting(stored.id, options,
                                [failed, finish](std::optional<Post> post, std::exception_ptr e) {
                                  if (e) {
                                    failed(e);
                                  } else {
                                    finish(std::move(post), nullptr);
                                  }
                                });
              };
              if (sv.runs.draftKeeper) {
                // The draft file is emptied before the run starts.
                QPointer<PostActions> guard(this);
                sv.runs.draftKeeper->keep(sv.composer->value(), [guard, run] {
                  if (guard) run();
                });
              } else {
                run();
              }
            },
            failed);
      },
      failed);
}

}  // namespace tolvara
