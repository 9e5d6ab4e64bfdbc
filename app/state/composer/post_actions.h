// Saving and scheduling in one place, so every screen gets the same withdrawal and hand-over
// steps. A stored post that networks already hold copies of gets those copies withdrawn
// first, and a scheduled post is handed to the networks that can hold it.
#pragma once

#include <QObject>

#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "model/connected_account.h"
#include "model/post.h"
#include "publish/publish_service.h"
#include "state/app_settings.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

class AccountRepository;
class ComposerNotifier;
class PostRepository;

class EditedPostPublishedException : public std::runtime_error {
 public:
  EditedPostPublishedException();
};

// The compose screen words this one itself.
class SchedulePassedException : public std::runtime_error {
 public:
  SchedulePassedException();
};

// Copies that networks hold and that could not be withdrawn; `detail` is already cleaned of
// addresses and anything that may carry a token.
class HeldCopiesException : public std::runtime_error {
 public:
  HeldCopiesException(std::vector<std::string> names, std::string detail);
  const std::vector<std::string> names;
  const std::string detail;
  [[nodiscard]] static std::string messageFor(const std::vector<std::string>& names,
                                              const std::string& detail);
};

// A Discord target without its own "mentionEveryone" choice gets the setting's.
[[nodiscard]] PostTarget withMentionDefault(const PostTarget& target,
                                            const std::optional<std::string>& platformId,
                                            const AppSettings& settings);
[[nodiscard]] Post withMentionDefaults(const Post& post,
                                       const std::vector<ConnectedAccount>& accounts,
                                       const AppSettings& settings);

struct PostActionsServices {
  std::shared_ptr<PostRepository> posts;
  std::shared_ptr<AccountRepository> accounts;
  std::shared_ptr<const AdapterRegistry> registry;
  ComposerNotifier* composer = nullptr;
  std::function<AppSettings()> settings;
  std::function<std::vector<ConnectedAccount>()> accountList;
  // Hands a scheduled post to the networks that can hold it; answers the updated post. Runs on
  // a worker.
  std::function<Post(const std::string& postId)> delegateSchedules;
  // Asks the networks that hold copies of the post to withdraw them. Runs on a worker.
  std::function<ReleaseOutcome(const std::string& postId,
                               const std::optional<std::set<std::string>>& onlyAccountIds)>
      releaseSchedules;
  // The media renditions of a post before it is stored (cards, fitted photos, captions,
  // sound). Runs on a worker; absent: the post is stored as it is.
  std::function<Post(const Post& post, PostStatus status)> attachRenditions;
  // Reminders of a stored post (UI thread); absent: none.
  std::function<void(const Post&)> planReminders;
  std::function<void(const Post&)> cancelReminders;
  // ---- Actions on stored posts
  // The repository without notification cancelling (a cleared post keeps its notices).
  std::shared_ptr<PostRepository> plainPosts;
  // A publish engine for this moment. Runs on a worker.
  std::function<std::unique_ptr<PublishService>()> publisher;
  // Deletes posts and the media only they used (UI thread; answers there).
  std::function<void(std::vector<Post>, std::vector<Json> inUse,
                     std::function<void(std::exception_ptr)>)>
      discardPosts;
  std::function<void(const std::string& postId, std::vector<Json> inUse,
                     std::function<void(bool, std::exception_ptr)>)>
      discardIfComplete;
  // The posts being published now.
  std::function<std::set<std::string>()> activePostIds;
  // The targets skipped during a run, marked on the stored post.
  std::function<void(const std::string& postId,
                     std::function<void(std::optional<Post>, std::optional<QString>)>)>
      applySkips;
  std::function<void(const std::string& key)> cancelNotification;
  std::function<void()> updateTrayStatus;
  // What the composer refers to, so that its media survive a deletion.
  std::function<std::vector<Json>()> composerReferences;
  Clock clock = systemClock;
  Clock scheduleClock = systemClock;  // what `schedule` checks the targets' times against
  Logger log{"post-actions"};
};

// The post moved to a new time; targets with their own times move by the same shift, except
// those already published, handed off or skipped.
[[nodiscard]] Post rescheduledPost(const Post& post, Timestamp newTime, Timestamp now);

// How many posts clearFailed deleted, and how many it cleared (failed targets skipped).
struct ClearedFailures {
  int deleted = 0;
  int cleared = 0;
};

class PostActions : public QObject {
  Q_OBJECT

 public:
  using Done = std::function<void(std::optional<Post> stored, std::exception_ptr error)>;

  explicit PostActions(PostActionsServices services, QObject* parent = nullptr);

  void saveDraft(Done done);
  // Every target's time must lie at least a minute ahead.
  void schedule(Done done);
  // The shared save; `id` chooses the stored post's id (publishing now gives its own).
  void save(PostStatus status, std::optional<std::string> id, Done done);

  // ---- Actions on stored posts (the queue, activity and detail screens). Every failure
  // reaches `done`; copies the networks hold are withdrawn first (HeldCopiesException).
  void reschedule(const Post& post, Timestamp newTime, Done done);
  void unschedule(const Post& post, Done done);
  // Deletes the post and its notifications; `force` deletes even when networks keep copies.
  void deletePost(const Post& post, bool force, std::function<void(std::exception_ptr)> done);
  // Posts that reached no network are deleted; in the others the failed targets are skipped.
  void clearFailed(const std::vector<Post>& posts,
                   std::function<void(ClearedFailures, std::exception_ptr)> done);
  void markHandedOff(const std::string& postId, const std::string& accountId, bool done,
                     Done answer);
  void runHandoff(const std::string& postId, const std::string& accountId, Done done);

  // Whether a hand-over of the post to its networks is still running.
  [[nodiscard]] bool delegating(const std::string& postId) const;

 private:
  struct Snapshot;
  // What worker tasks use; they keep it alive when the actions go away before they finish.
  struct Shared;
  void delegate(const Post& post);
  [[nodiscard]] Snapshot snapshot() const;

  std::shared_ptr<Shared> shared_;
};

}  // namespace tolvara
