// A run the user started and may be watching. The session keeps the screen's summary of it up to
// date and keeps it held in the keeper; its heartbeat catches a suspended machine or a frozen
// process (the gap between beats), so the publish service can pause rather than time out; at
// the end it logs a single summary line. The surface notifier keeps one session per post that
// is publishing. UI thread only.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/app_lifecycle.h"
#include "state/publish_run_keeper.h"
#include "state/publish_run_surface.h"
#include "util/clock.h"
#include "util/logger.h"
#include "util/publish_pause_signal.h"

namespace tolvara {

class PublishRunSession : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::seconds kHeartbeat{15};
  static constexpr std::chrono::seconds kFreezeLimit{45};

  using StateListener = std::function<void(const PublishSurfaceState&)>;
  using Finished = std::function<void(const PublishSurfaceState&)>;

  PublishRunSession(std::string postId, PublishRunKeeper* keeper, StateListener onState,
                    bool windowOpen, Clock clock = systemClock, Logger log = Logger("publish-run"),
                    QObject* parent = nullptr);
  ~PublishRunSession() override;

  [[nodiscard]] const std::string& postId() const { return postId_; }
  // Shared with the run's publish service; this session never pauses it, it only releases it.
  [[nodiscard]] const std::shared_ptr<PublishPauseSignal>& pause() const { return pause_; }
  [[nodiscard]] const PublishSurfaceState& state() const { return state_; }
  [[nodiscard]] PublishRunLifecycle lifecycle() const { return lifecycle_; }
  [[nodiscard]] bool closed() const { return closed_; }
  [[nodiscard]] bool kept() const { return kept_; }
  [[nodiscard]] int freezes() const { return freezes_; }

  void begin(const std::vector<PublishHostNetwork>& networks, const std::string& title);
  void beat();
  void progress(const PostProgress& snapshot);
  void windowChanged(bool open);
  // Ends the session: answers the final state at once; `done` runs once the keeper has let
  // the run go. A second call answers the same state.
  PublishSurfaceState finish(const std::optional<PostProgress>& progress,
                             const std::optional<std::string>& error,
                             const std::set<std::string>& unknown = {}, Finished done = {});
  void dispose();

 private:
  [[nodiscard]] PublishSurfaceState compute() const;
  void publish();

  std::string postId_;
  std::shared_ptr<PublishPauseSignal> pause_ = std::make_shared<PublishPauseSignal>();
  KeptPublishHost host_;
  StateListener onState_;
  Clock clock_;
  Logger log_;
  PublishRunLifecycle lifecycle_ = PublishRunLifecycle::preparing;
  std::optional<PostProgress> progress_;
  std::set<std::string> outcomeUnknown_;
  bool windowOpen_;
  Timestamp lastBeat_;
  bool frozen_ = false;
  QTimer heartbeat_;
  bool closed_ = false;
  bool begun_ = false;
  PublishSurfaceState state_;
  std::vector<PublishHostNetwork> networks_;
  std::string title_;
  bool kept_ = false;
  int freezes_ = 0;
  int closings_ = 0;  // runs the host reported closed; this host never does
  int stops_ = 0;     // runs the host reported stopped; this host never does
};

// The sessions of every interactive run in progress; its state is the surface state any session
// published last (kept after the session goes, so the last summary stays readable).
class PublishSurfaceNotifier : public QObject {
  Q_OBJECT

 public:
  PublishSurfaceNotifier(PublishRunKeeper* keeper, Clock clock = systemClock,
                         Logger log = Logger("publish-run"), QObject* parent = nullptr);
  ~PublishSurfaceNotifier() override;

  [[nodiscard]] const std::optional<PublishSurfaceState>& state() const { return state_; }
  [[nodiscard]] bool windowOpen() const { return windowOpen_; }
  [[nodiscard]] std::shared_ptr<PublishRunSession> session(const std::string& postId) const;
  // A run held at its gate: the publish service waits until the user lets it go on.
  [[nodiscard]] bool stopped(const std::string& postId) const;
  // Opens the gate of a held run; nothing happens for a run that is not held.
  void continueRun(const std::string& postId);

  // Replaces (and disposes) any session of the post and begins the new one.
  std::shared_ptr<PublishRunSession> start(const std::string& postId,
                                           const std::vector<PublishHostNetwork>& networks,
                                           const std::string& title);
  // Only the given session is removed: a newer one of the same post stays.
  void remove(const std::string& postId, const std::shared_ptr<PublishRunSession>& session);
  void windowChanged(bool open);

 Q_SIGNALS:
  void changed();

 private:
  QPointer<PublishRunKeeper> keeper_;
  Clock clock_;
  Logger log_;
  std::map<std::string, std::shared_ptr<PublishRunSession>> sessions_;
  bool windowOpen_ = true;
  std::optional<PublishSurfaceState> state_;
};

// Reports each change of the application's in-front state (resumed or inactive counts as in
// front) to the notifier; owned by the main view, so it lives exactly as long as the window.
AppLifecycleListener* publishWindowListener(PublishSurfaceNotifier* notifier, QObject* parent);

}  // namespace tolvara
