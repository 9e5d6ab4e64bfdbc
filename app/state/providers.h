// Everything screens observe: account and post lists with their views, settings,
// the interactive publish run, the running publishes and their progress. Each notifier holds an
// immutable value and emits `changed` when it is replaced; screens send intents by calling its
// methods and keep no copy.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/post.h"
#include "publish/publish_progress_tracker.h"
#include "state/app_services.h"
#include "state/app_settings.h"
#include "state/background.h"
#include "util/cancellation_signal.h"
#include "util/change_notifier.h"
#include "util/clock.h"
#include "util/logger.h"

namespace tolvara {

class AppServices;

// ---- Live lists --------------------------------------------------------------------------

// A list loaded on a worker at start (or when first asked to, see `LiveListStart`) and after
// every change of its repository. A load that fails keeps the last list, retries every 2
// seconds, logs (at most once a minute) and shows its error until a load succeeds again.
template <typename T>
struct LiveListState {
  std::vector<T> items{};
  bool loaded = false;                 // a list has arrived
  std::optional<std::string> error{};  // the last load failed; cleared by a good load
  int failedLoads = 0;                 // consecutive failures
};

class LiveListBase : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kRetryDelay{2000};
  static constexpr std::chrono::seconds kLogInterval{60};

  // Loads again now (for example after the user asks to retry).
  void reload();

 Q_SIGNALS:
  void changed();

 protected:
  LiveListBase(ChangeNotifier& changes, Logger log, QObject* parent);
  ~LiveListBase() override;
  virtual void startLoad(std::uint64_t generation) = 0;
  void loadFailed(std::uint64_t generation, const std::string& message);
  bool current(std::uint64_t generation) const { return generation == generation_; }
  std::uint64_t nextGeneration() { return ++generation_; }

  Logger log_;

 private:
  virtual void markFailed(const std::string& message) = 0;
  ChangeNotifier::Subscription subscription_;
  QTimer retry_;
  std::uint64_t generation_ = 0;
  std::optional<std::chrono::steady_clock::time_point> lastLogged_;
  int suppressed_ = 0;
};

// When a list loads first: as it is made, or at the first `reload()` (or change of its
// repository), for a list that the first frame does not show.
enum class LiveListStart { now, whenAsked };

template <typename T>
class LiveList : public LiveListBase {
 public:
  using Load = std::function<std::vector<T>()>;  // runs on a worker

  LiveList(Load load, ChangeNotifier& changes, Logger log, QObject* parent = nullptr,
           LiveListStart start = LiveListStart::now);

  [[nodiscard]] const LiveListState<T>& state() const { return *state_; }
  [[nodiscard]] std::shared_ptr<const LiveListState<T>> value() const { return state_; }
  [[nodiscard]] const std::vector<T>& items() const { return state_->items; }

  // For tests and views: replaces the value and notifies.
  void setState(LiveListState<T> next);

 private:
  void startLoad(std::uint64_t generation) override;
  void markFailed(const std::string& message) override;

  Load load_;
  std::shared_ptr<const LiveListState<T>> state_ = std::make_shared<LiveListState<T>>();
};

template <typename T>
LiveList<T>::LiveList(Load load, ChangeNotifier& changes, Logger log, QObject* parent,
                      LiveListStart start)
    : LiveListBase(changes, std::move(log), parent), load_(std::move(load)) {
  if (start == LiveListStart::now) reload();
}

template <typename T>
void LiveList<T>::setState(LiveListState<T> next) {
  state_ = std::make_shared<const LiveListState<T>>(std::move(next));
  Q_EMIT changed();
}

template <typename T>
void LiveList<T>::startLoad(std::uint64_t generation) {
  runInBackground(
      this, load_,
      [this, generation](std::vector<T> items) {
        if (!current(generation)) return;  // a newer load is on its way
        LiveListState<T> next;
        next.items = std::move(items);
        next.loaded = true;
        setState(std::move(next));
      },
      [this, generation](std::exception_ptr error) {
        loadFailed(generation, describeError(error));
      });
}

template <typename T>
void LiveList<T>::markFailed(const std::string& message) {
  LiveListState<T> next = *state_;
  next.error = message;
  ++next.failedLoads;
  setState(std::move(next));
}

class AccountsNotifier : public LiveList<ConnectedAccount> {
 public:
  using LiveList::LiveList;
  [[nodiscard]] std::optional<ConnectedAccount> byId(const std::string& id) const;
};

class PostsNotifier : public LiveList<Post> {
 public:
  using LiveList::LiveList;
  [[nodiscard]] std::optional<Post> byId(const std::string& id) const;
};

// Views over a post list (repository order kept unless said).
// Scheduled posts that have a time, earliest first.
[[nodiscard]] std::vector<Post> scheduledPosts(const std::vector<Post>& posts);
// Partial, failed or cancelled posts.
[[nodiscard]] std::vector<Post> needsAttentionPosts(const std::vector<Post>& posts);
[[nodiscard]] std::vector<Post> draftPosts(const std::vector<Post>& posts);
// Neither draft nor scheduled.
[[nodiscard]] std::vector<Post> historyPosts(const std::vector<Post>& posts);
// History posts with a target that needs a retry.
[[nodiscard]] std::vector<Post> failedPosts(const std::vector<Post>& posts);
// Failed or cancelled, and either not partly live or able to resume.
[[nodiscard]] bool needsRetry(const PostTarget& target);

// ---- Settings ----------------------------------------------------------------------------

// The settings as the screens see them: a change shows at once and is saved through the
// services; a save that fails puts back the settings in force and reports why.
class SettingsNotifier : public QObject {
  Q_OBJECT

 public:
  using Change = std::function<AppSettings(const AppSettings&)>;
  using Done = std::function<void(const std::optional<QString>& error)>;

  SettingsNotifier(AppServices& services, QObject* parent = nullptr);

  [[nodiscard]] const AppSettings& state() const { return *state_; }
  [[nodiscard]] std::shared_ptr<const AppSettings> value() const { return state_; }

  // `rebuildMediaHost`: see `AppServices::saveSettings`.
  void update(const Change& change, Done done = {}, bool rebuildMediaHost = false);

 Q_SIGNALS:
  void changed();

 private:
  friend class AppServices;
  void set(const AppSettings& next);

  AppServices& services_;
  std::shared_ptr<const AppSettings> state_;
};

// ---- The interactive publish run ----------------------------------------------------------

struct PublishRunRow {
  TargetStatus status = TargetStatus::pending;
  std::optional<std::string> message{};
  bool operator==(const PublishRunRow&) const = default;
};

struct PublishRun {
  std::optional<std::string> postId{};
  std::map<std::string, PublishRunRow> progress{};  // by account id
  std::shared_ptr<CancellationSignal> cancellation{};
  bool done = false;
  std::optional<Post> result{};
  std::optional<std::string> error{};

  [[nodiscard]] bool cancelling() const {
    return cancellation && cancellation->isCancelled() && !done;
  }
};

class PublishRunNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Nothing while no run is prepared.
  [[nodiscard]] const std::optional<PublishRun>& state() const { return state_; }

  void prepare();
  std::shared_ptr<CancellationSignal> start(const std::string& postId,
                                            const std::vector<std::string>& accountIds);
  void progress(const std::string& accountId, const std::optional<std::string>& message);
  void finish(const Post& post);
  void fail(const std::optional<std::string>& postId, const std::string& error);
  void cancel();
  void clear();

 Q_SIGNALS:
  void changed();

 private:
  void set(std::optional<PublishRun> next);
  std::optional<PublishRun> state_;
};

// Post id to the stop signal of its running publish.
class ActivePublishingNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  using Map = std::map<std::string, std::shared_ptr<CancellationSignal>>;

  [[nodiscard]] const Map& state() const { return state_; }
  // One run per post: false, changing nothing, while another run's signal holds the post
  // (registering the same signal again answers true).
  bool begin(const std::string& postId, std::shared_ptr<CancellationSignal> signal);
  // Only the registered signal ends it: a newer run of the same post stays.
  void end(const std::string& postId, const std::shared_ptr<CancellationSignal>& signal);
  void cancel(const std::string& postId);

 Q_SIGNALS:
  void changed();

 private:
  Map state_;
};

// Post id to the latest progress snapshot of its run.
class PublishProgressNotifier : public QObject {
  Q_OBJECT

 public:
  using Listener = std::function<void(const PostProgress&)>;

  explicit PublishProgressNotifier(Clock clock = systemClock, QObject* parent = nullptr);

  [[nodiscard]] const std::map<std::string, PostProgress>& state() const { return state_; }
  [[nodiscard]] std::optional<PostProgress> of(const std::string& postId) const;

  // Progress arrives on the run's worker; it is replayed on the UI thread and dropped once a newer
  // run of the same post has taken over.
  std::shared_ptr<PublishProgressTracker> begin(const std::string& postId, Listener listener = {});
  void end(const std::string& postId, const std::shared_ptr<PublishProgressTracker>& tracker);

 Q_SIGNALS:
  void changed();

 private:
  Clock clock_;
  std::map<std::string, PostProgress> state_;
  std::map<std::string, std::weak_ptr<PublishProgressTracker>> current_;
  std::map<std::string, std::shared_ptr<int>> tokens_;  // identifies the current tracker
};

// A counter screens watch to recompute time-dependent views.
class RefreshTick : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  [[nodiscard]] int state() const { return state_; }
  void bump();

 Q_SIGNALS:
  void changed();

 private:
  int state_ = 0;
};

// How many publish-progress sheets are open.
class PublishSheetOpenNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  [[nodiscard]] int state() const { return state_; }
  void opened();
  void closed();

 Q_SIGNALS:
  void changed();

 private:
  int state_ = 0;
};

// What the banner says after an upload fell back to the second media host.
class MediaHostNoticeNotifier : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;
  [[nodiscard]] const std::optional<MediaHostNotice>& state() const { return state_; }
  void set(MediaHostNotice notice);

 Q_SIGNALS:
  void changed();

 private:
  std::optional<MediaHostNotice> state_;
};

// Cancels the post's run, whether the user or the scheduler started it.
void cancelPublishRun(AppServices& services, const std::string& postId);

}  // namespace tolvara
