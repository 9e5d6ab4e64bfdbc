// Saving and scheduling in one place, so every screen gets the same withdrawal and hand-over
// steps. A stored post that networks already hold copies of gets those copies withdrawn
// first, and networks with their own scheduling get a scheduled post to keep until its time.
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
#include "platform/app_lifecycle.h"
#include "publish/publish_service.h"
#include "state/app_settings.h"
#include "state/composer/rescheduled_post.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

class AccountRepository;
class ActivePublishingNotifier;
class ComposerDraftKeeper;
class ComposerNotifier;
class PostRepository;
class PublishJournal;
class PublishProgressNotifier;
class PublishRunKeeper;
class PublishRunNotifier;
class PublishSurfaceNotifier;
struct ComposerState;
enum class RunEndDelivery;

// Stores a post (the actions' repository); used by the rendition hooks.
using PostStore = std::function<void(const Post&)>;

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

// Which targets a run of a stored post takes.
struct PublishExistingOptions {
  std::optional<std::set<std::string>> accountIds{};  // absent: every target
  bool dueTargetsOnly = false;
  bool retryFailed = true;
  // The user's own Retry of the given targets, after the screen asked them to check whether the
  // network shows the post: a target whose post could not be confirmed is sent again. No other
  // request sends such a target.
  bool resendUnconfirmed = false;
};

// What publishing now and again drive besides the stores. A missing member skips its step (the
// workspace leaves out what it does not have yet).
struct PostActionsRunServices {
  PublishRunNotifier* run = nullptr;
  ActivePublishingNotifier* active = nullptr;
  PublishProgressNotifier* progress = nullptr;
  PublishRunKeeper* keeper = nullptr;
  PublishSurfaceNotifier* surface = nullptr;
  ComposerDraftKeeper* draftKeeper = nullptr;
  std::shared_ptr<PublishJournal> journal{};
  // A publish engine with the settings of this moment. Runs on a worker.
  std::function<std::unique_ptr<PublishService>()> publisher{};
  // The renditions a stored post needs before it goes out (cards, fitted and captioned photos,
  // sound copies): reads the post as stored, prepares it and hands it to `store`; files it no
  // longer uses are deleted only after that. Nothing when the post is gone. Runs on a worker.
  std::function<std::optional<Post>(const std::string& postId, const PostStore& store)>
      attachRenditions{};
  // Shrunk videos for the run's accounts, the same way; reports go to `onProgress` (any
  // thread). Worker.
  std::function<std::optional<Post>(
      const std::string& postId,
      const std::function<void(const std::string& accountId, const std::string& message)>&
          onProgress,
      const std::shared_ptr<CancellationSignal>& cancellation,
      const std::vector<std::string>& onlyAccountIds, const PostStore& store)>
      attachShrunkVideos{};
  // UI thread from here on.
  // Marks the hand-offs skipped during the run; answers the stored post or the failure.
  std::function<void(const std::string& postId,
                     std::function<void(std::optional<Post>, std::optional<std::string>)>)>
      applySkips{};
  std::function<void(const std::string& postId, const std::vector<std::string>& accountIds)>
      cancelResults{};
  // Cleans up after a failed or cancelled run (unfinished targets, the journal); `done` after.
  // The error itself, not only its text: a run whose result could not be stored carries the
  // post as it should be saved.
  std::function<void(const std::string& postId, std::exception_ptr error,
                     std::function<void()> done)>
      concludeStoppedRun{};
  // Deletes the post when retention says so, keeping media `inUse` refers to; answers whether
  // it did. Runs on a worker.
  std::function<bool(const std::string& postId, const std::vector<Json>& inUse)>
      discardIfComplete{};
  std::function<void()> updateTrayStatus{};
  std::function<void(const Post& post, const std::set<std::string>& accountIds, bool discarded,
                     RunEndDelivery delivery)>
      announcePublishResult{};
  std::function<void()> refreshNotificationAccess{};
  std::function<std::optional<AppLifecycleState>()> lifecycleState{};
  std::function<int()> publishSheetsOpen{};
};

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
  // The media renditions of a post (cards, fitted photos, captions, sound), made from the
  // composer's choices and handed to `store`; files they no longer use are deleted only after
  // that. Answers the stored post. Runs on a worker; absent: the post is stored as it is.
  std::function<Post(const Post& post, PostStatus status, const ComposerState& choices,
                     const AppSettings& settings, const PostStore& store)>
      attachRenditions;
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
  PostActionsRunServices runs{};
};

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

  // Publishes what is in the composer at once, as a stored post; answers the post after the run.
  void publishNow(Done done);
  // Publishes a stored post once more, to every target or to the given ones; `done` gets the post
  // as the run left it, or the failure.
  void publishExisting(const std::string& postId, PublishExistingOptions options, Done done);
  // Stops the interactive run.
  void cancelPublishing();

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
  struct PublishJob;
  // What worker tasks use; they keep it alive when the actions go away before they finish.
  struct Shared;
  void delegate(const Post& post);
  // The steps of a run, in order; each hands over to the next or to `stopRun`.
  void startRun(std::shared_ptr<PublishJob> job);
  void prepareRun(std::shared_ptr<PublishJob> job);
  void sendRun(std::shared_ptr<PublishJob> job);
  void afterRun(std::shared_ptr<PublishJob> job, Post published);
  void followUps(std::shared_ptr<PublishJob> job, Post post);
  void stopRun(std::shared_ptr<PublishJob> job, std::exception_ptr error);
  void endRun(std::shared_ptr<PublishJob> job, std::optional<Post> post, std::exception_ptr error);
  void announceStoppedRun(const Post& before);
  [[nodiscard]] Snapshot snapshot() const;

  std::shared_ptr<Shared> shared_;
};

}  // namespace tolvara
