#include "state/composer/post_actions.h"

#include "state/composer/post_actions_shared.h"

#include "http/safe_details.h"
#include "state/background.h"
#include "state/composer/composer_notifier.h"
#include "storage/account_repository.h"
#include "storage/post_repository.h"
#include "util/joined.h"
#include "util/uuid.h"

namespace tolvara {

namespace {

bool postActionsKeepsOutcome(TargetStatus status) {
  return status == TargetStatus::published || status == TargetStatus::handedOff ||
         status == TargetStatus::skipped;
}

bool postActionsEditable(PostStatus status) {
  return status == PostStatus::draft || status == PostStatus::scheduled;
}

}  // namespace

EditedPostPublishedException::EditedPostPublishedException()
    : std::runtime_error(
          "This post went out while you were editing it, so your changes were not saved over it. "
          "Press Publish again to post them as a new post.") {}

SchedulePassedException::SchedulePassedException()
    : std::runtime_error("SchedulePassedException") {}

HeldCopiesException::HeldCopiesException(std::vector<std::string> names_, std::string detail_)
    : std::runtime_error(messageFor(names_, detail_)),
      names(std::move(names_)),
      detail(std::move(detail_)) {}

std::string HeldCopiesException::messageFor(const std::vector<std::string>& names,
                                            const std::string& detail) {
  const bool one = names.size() == 1;
  std::string message;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) message += ", ";
    message += names[i];
  }
  message += " still ";
  message += one ? "holds" : "hold";
  message += " a scheduled copy that TOLVARA could not remove (";
  message += detail;
  message += "). Try again when you are online, or delete it on ";
  message += one ? "that site" : "those sites";
  message += ".";
  return message;
}

PostTarget withMentionDefault(const PostTarget& target,
                              const std::optional<std::string>& platformId,
                              const AppSettings& settings) {
  if (platformId != "discord") return target;
  if (target.overrides.extra.is_object() && target.overrides.extra.contains("mentionEveryone")) {
    return target;  // the user's own choice
  }
  PostTarget adjusted = target;
  Json extra = target.overrides.extra.is_object() ? target.overrides.extra : Json::object();
  extra["mentionEveryone"] = settings.discordMentionEveryone;
  adjusted.overrides.extra = std::move(extra);
  return adjusted;
}

Post withMentionDefaults(const Post& post, const std::vector<ConnectedAccount>& accounts,
                         const AppSettings& settings) {
  Post adjusted = post;
  for (auto& target : adjusted.targets) {
    std::optional<std::string> platformId;
    for (const auto& account : accounts) {
      if (account.id == target.accountId) {
        platformId = account.platformId;
        break;
      }
    }
    target = withMentionDefault(target, platformId, settings);
  }
  return adjusted;
}

PostActions::PostActions(PostActionsServices services, QObject* parent)
    : QObject(parent), shared_(std::make_shared<Shared>()) {
  shared_->services = std::move(services);
}

PostActions::Snapshot PostActions::snapshot() const {
  const auto& services = shared_->services;
  return Snapshot{services.composer->value(), services.settings(), services.accountList(),
                  services.clock()};
}

bool PostActions::delegating(const std::string& postId) const {
  std::lock_guard lock(shared_->mutex);
  return shared_->delegations.contains(postId);
}

std::optional<Post> PostActions::Shared::editedPost(
    const std::optional<std::string>& editingPostId) const {
  if (!editingPostId) return std::nullopt;
  auto post = services.posts->get(*editingPostId);
  if (!post || !postActionsEditable(post->status)) return std::nullopt;
  return post;
}

void PostActions::Shared::releaseHeld(const std::string& postId,
                                      const std::optional<std::set<std::string>>& onlyAccountIds) {
  std::shared_future<void> running;
  {
    std::lock_guard lock(mutex);
    if (auto found = delegations.find(postId); found != delegations.end()) {
      running = found->second.finished;
    }
  }
  // A withdrawal never races a hand-over of the same post.
  if (running.valid()) running.wait();
  const auto post = services.posts->get(postId);
  if (!post) return;
  const bool held = std::any_of(post->targets.begin(), post->targets.end(), [](const auto& t) {
    return t.status == TargetStatus::heldByPlatform;
  });
  if (!held || !services.releaseSchedules) return;
  const ReleaseOutcome outcome = services.releaseSchedules(postId, onlyAccountIds);
  if (outcome.ok()) return;
  std::vector<std::string> names;
  for (const auto& [accountId, error] : outcome.failures) {
    const auto account = services.accounts->get(accountId);
    if (!account) {
      names.emplace_back("A removed account");
      continue;
    }
    const auto descriptor =
        services.registry ? services.registry->descriptor(account->platformId) : std::nullopt;
    names.push_back(descriptor ? descriptor->displayName : account->displayName);
  }
  const auto& first = outcome.failures.front().second;
  throw HeldCopiesException(std::move(names), safeDetails(first.message));
}

Post PostActions::Shared::save(const Snapshot& snapshot, PostStatus status,
                               const std::optional<std::string>& givenId) {
  const ComposerState& state = *snapshot.state;
  std::optional<Post> edited = editedPost(state.editingPostId);
  const std::string id = givenId ? *givenId : edited ? edited->id : uuidV7(snapshot.now);
  if (!edited && state.editingPostId == id && services.posts->get(id)) {
    throw EditedPostPublishedException();  // it left draft or scheduled while being edited
  }
  if (edited && edited->id != id) edited.reset();
  if (edited) releaseHeld(edited->id, std::nullopt);

  Post post = state.toPost(id, snapshot.now, status,
                           edited ? std::optional<Timestamp>(edited->createdAt) : std::nullopt);
  std::optional<Post> stored;
  if (edited) {
    stored = services.posts->get(id);
    if (!stored || !postActionsEditable(stored->status)) throw EditedPostPublishedException();
    for (auto& target : post.targets) {
      const auto old = stored->targetFor(target.accountId);
      if (!old || !postActionsKeepsOutcome(old->status)) continue;
      // What already went out keeps its outcome; only the version is new.
      PostTarget merged = *old;
      merged.overrides = target.overrides;
      target = std::move(merged);
    }
    post = post.withScheduleFromTargets();
  }
  post = withMentionDefaults(post, snapshot.accounts, snapshot.settings);
  if (services.attachRenditions) {
    // The renditions of the stored version are read and reused inside the hook, in the post's
    // turn, so another preparation of it cannot delete them in between.
    return services.attachRenditions(post, status, state, snapshot.settings,
                                     [this](const Post& p) { services.posts->upsert(p); });
  }
  if (stored) {
    // Renditions made by earlier saves can be reused by the rendition steps.
    for (const auto& m : stored->media) {
      if (m.generated) post.media.push_back(m);
    }
  }
  services.posts->upsert(post);
  return post;
}

void PostActions::save(PostStatus status, std::optional<std::string> id, Done done) {
  auto shot = std::make_shared<Snapshot>(snapshot());
  runInBackground(
      this, [shared = shared_, shot, status, id] { return shared->save(*shot, status, id); },
      [this, done](Post post) {
        shared_->services.composer->forgetTextCardDesignEdits();
        done(std::move(post), nullptr);
      },
      [done](std::exception_ptr error) { done(std::nullopt, error); });
}

void PostActions::saveDraft(Done done) {
  save(PostStatus::draft, std::nullopt,
       [this, done](std::optional<Post> post, std::exception_ptr error) {
         if (post && shared_->services.cancelReminders) shared_->services.cancelReminders(*post);
         done(std::move(post), error);
       });
}

void PostActions::schedule(Done done) {
  auto shot = std::make_shared<Snapshot>(snapshot());
  shot->now = shared_->services.scheduleClock();
  runInBackground(
      this,
      [shared = shared_, shot] {
        const ComposerState& state = *shot->state;
        const auto edited = shared->editedPost(state.editingPostId);
        for (const auto& accountId : state.selected) {
          if (edited) {
            const auto target = edited->targetFor(accountId);
            if (target && postActionsKeepsOutcome(target->status)) continue;
          }
          std::optional<Timestamp> at = state.scheduledAt;
          if (const auto o = state.overrides.find(accountId);
              o != state.overrides.end() && o->second.scheduledAt) {
            at = o->second.scheduledAt;
          }
          if (!at) continue;
          if (*at < shot->now + std::chrono::seconds(60)) throw SchedulePassedException();
        }
        Snapshot saving = *shot;
        saving.now = shared->services.clock();
        return shared->save(saving, PostStatus::scheduled, std::nullopt);
      },
      [this, done](Post post) {
        shared_->services.composer->forgetTextCardDesignEdits();
        if (shared_->services.planReminders) shared_->services.planReminders(post);
        delegate(post);
        done(std::move(post), nullptr);
      },
      [done](std::exception_ptr error) { done(std::nullopt, error); });
}

void PostActions::delegate(const Post& post) {
  const auto& services = shared_->services;
  if (!services.settings().delegateSchedules || post.status != PostStatus::scheduled) return;
  if (!services.delegateSchedules) return;
  auto finished = std::make_shared<std::promise<void>>();
  std::shared_future<void> task = finished->get_future().share();
  auto token = std::make_shared<const int>(0);
  {
    std::lock_guard lock(shared_->mutex);
    shared_->delegations[post.id] = Shared::Delegation{task, token};
  }
  const std::string postId = post.id;
  auto forget = [shared = shared_, postId, token] {
    std::lock_guard lock(shared->mutex);
    auto found = shared->delegations.find(postId);
    if (found != shared->delegations.end() && found->second.token == token) {
      shared->delegations.erase(found);
    }
  };
  auto delegateSchedules = services.delegateSchedules;
  runInBackground(
      this,
      [delegateSchedules, postId, finished] {
        // The waiting withdrawal is released whatever happens.
        struct Release {
          std::shared_ptr<std::promise<void>> p;
          ~Release() { p->set_value(); }
        } release{finished};
        return delegateSchedules(postId);
      },
      [this, forget](Post updated) {
        forget();
        if (shared_->services.planReminders) shared_->services.planReminders(updated);
      },
      [this, forget](std::exception_ptr error) {
        forget();
        shared_->services.log.warn("Server-side scheduling failed: " +
                                   safeDetails(describeError(error)));
      });
}

}  // namespace tolvara
