// Keeps the publish host's picture of running publishes right; nothing else talks to the host
// about runs. The publish action, the run's session and the scheduler can all hold one post, so
// holds are counted and only the last release ends the run there. The host gets a snapshot per
// change and a repeat of an unchanged one each minute. If the window is hidden when the last run
// ends, a cloud sync (30 seconds at most) goes first, so other devices see the results.
// UI thread only.
#pragma once

#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/app_lifecycle.h"
#include "platform/ui_bridge.h"
#include "publish/publish_progress_tracker.h"
#include "publish/publish_run_plan.h"
#include "util/clock.h"
#include "util/json.h"
#include "util/logger.h"

namespace tolvara {

// How often the publish host refused to keep a run; the shell listens to it.
class PublishKeepAliveRefused : public QObject {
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

struct PublishRunKeeperOptions {
  std::shared_ptr<PublishHost> host{};
  // Starts one cloud sync and calls `done` on the UI thread with the failure's type name, or
  // nothing when it worked. Absent: nothing to sync.
  std::function<void(std::function<void(std::optional<std::string> failure)> done)> sync{};
  std::function<void()> onRefused{};
  AppLifecycleReader lifecycleState = currentAppLifecycleState;
  Clock clock = systemClock;
  Logger log{"publish-keeper"};
  std::chrono::milliseconds syncTimeout{30000};
};

class PublishRunKeeper : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kResendInterval{60};
  static constexpr std::int64_t kLeastPlannedBytes = 1'048'576;

  explicit PublishRunKeeper(PublishRunKeeperOptions options, QObject* parent = nullptr);
  ~PublishRunKeeper() override;

  // Each answers whether the host took the run.
  bool begin(const std::string& postId);
  bool hold(const std::string& postId, const std::vector<PublishHostNetwork>& networks = {},
            const std::optional<std::string>& title = std::nullopt);
  bool retake(const std::string& postId, const std::vector<PublishHostNetwork>& networks,
              const std::optional<std::string>& title);

  // Ignored for a post that is not held.
  void planned(const std::string& postId, const PublishRunPlan& plan);
  void alive(const std::string& postId);
  void progress(const std::string& postId, const PostProgress& snapshot);
  void sessionUpdate(const std::string& postId, const Json& snapshot);

  // Gives back one hold; the last one releases the run (`done` runs once that is over, or at
  // once when holds remain). The first end that brings a summary fixes the final text.
  void end(const std::string& postId, const std::optional<std::string>& summary = std::nullopt,
           std::function<void()> done = {});

  void dispose();

  [[nodiscard]] bool held(const std::string& postId) const;
  [[nodiscard]] int holds(const std::string& postId) const;
  [[nodiscard]] std::size_t runCount() const { return runs_.size(); }

 private:
  struct KeptRun {
    std::string postId;
    int holds = 1;
    std::optional<PostProgress> progress;
    std::optional<Json> snapshot;
    std::optional<std::string> title;
    std::optional<std::string> summary;
    std::optional<std::string> lastSentText;
    std::optional<Timestamp> lastSentAt;
    bool releasing = false;  // the last end waits for the sync
  };

  KeptRun* find(const std::string& postId) const;
  [[nodiscard]] bool visible() const;
  Json snapshotOf(const KeptRun& run, int otherRuns) const;
  void send(bool force = false);
  bool hostBegin(const std::string& postId, const std::vector<PublishHostNetwork>& networks,
                 bool first);
  void release(const std::string& postId, std::function<void()> done);

  PublishRunKeeperOptions o_;
  std::vector<std::unique_ptr<KeptRun>> runs_;  // in the order the posts were first held
  bool disposed_ = false;
};

// One session's handle on the keeper: holds a post once, however often its session begins.
class KeptPublishHost {
 public:
  explicit KeptPublishHost(PublishRunKeeper* keeper) : keeper_(keeper) {}

  bool begin(const std::string& postId, const std::vector<PublishHostNetwork>& networks,
             const std::string& title);
  // The post id is read from the snapshot's "postId".
  void update(const Json& snapshot);
  void end(const std::string& postId, const std::string& summary, std::function<void()> done = {});

 private:
  QPointer<PublishRunKeeper> keeper_;
  std::set<std::string> held_;
};

}  // namespace tolvara
