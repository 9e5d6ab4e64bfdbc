#include "state/publish_run_session.h"

namespace tolvara {

PublishRunSession::PublishRunSession(std::string postId, PublishRunKeeper* keeper,
                                     StateListener onState, bool windowOpen, Clock clock,
                                     Logger log, QObject* parent)
    : QObject(parent),
      postId_(std::move(postId)),
      host_(keeper),
      onState_(std::move(onState)),
      clock_(std::move(clock)),
      log_(std::move(log)),
      windowOpen_(windowOpen),
      lastBeat_(clock_()) {
  state_ = compute();
  heartbeat_.setInterval(std::chrono::duration_cast<std::chrono::milliseconds>(kHeartbeat));
  connect(&heartbeat_, &QTimer::timeout, this, [this] { beat(); });
}

PublishRunSession::~PublishRunSession() {
  dispose();
}

PublishSurfaceState PublishRunSession::compute() const {
  return reducePublishSurface(progress_, lifecycle_, PublishWindowState{windowOpen_}, clock_(), 0,
                              outcomeUnknown_);
}

void PublishRunSession::publish() {
  state_ = compute();
  if (onState_) onState_(state_);
  Json snapshot = state_.toSnapshot();
  snapshot["postId"] = postId_;
  host_.update(snapshot);
}

void PublishRunSession::begin(const std::vector<PublishHostNetwork>& networks,
                              const std::string& title) {
  if (closed_) return;
  networks_ = networks;
  title_ = title;
  begun_ = true;
  if (!heartbeat_.isActive()) heartbeat_.start();
  if (host_.begin(postId_, networks, title)) kept_ = true;
}

void PublishRunSession::beat() {
  if (closed_) return;
  const Timestamp now = clock_();
  if (now - lastBeat_ > kFreezeLimit) {
    frozen_ = true;
    ++freezes_;
  }
  lastBeat_ = now;
  publish();
}

void PublishRunSession::progress(const PostProgress& snapshot) {
  if (closed_) return;
  progress_ = snapshot;
  if (snapshot.finished()) {
    lifecycle_ = PublishRunLifecycle::finished;
  } else if (lifecycle_ == PublishRunLifecycle::preparing) {
    lifecycle_ = PublishRunLifecycle::running;
  }
  publish();
}

void PublishRunSession::windowChanged(bool open) {
  if (closed_ || open == windowOpen_) return;
  windowOpen_ = open;
  if (!open) {
    publish();
    return;
  }
  const Timestamp now = clock_();
  // A gap the heartbeat already counted is not counted again.
  if (!frozen_ && now - lastBeat_ > kFreezeLimit) ++freezes_;
  frozen_ = false;
  lastBeat_ = now;
  pause_->resume();
  publish();
}

PublishSurfaceState PublishRunSession::finish(const std::optional<PostProgress>& progress,
                                              const std::optional<std::string>& error,
                                              const std::set<std::string>& unknown, Finished done) {
  if (closed_) {
    if (done) done(state_);
    return state_;
  }
  closed_ = true;
  if (progress) progress_ = progress;
  outcomeUnknown_ = unknown;
  lifecycle_ = PublishRunLifecycle::finished;
  state_ = compute();
  if (onState_) onState_(state_);
  heartbeat_.stop();
  pause_->resume();
  if (!error && progress_) {
    Json snapshot = state_.toSnapshot();
    snapshot["postId"] = postId_;
    host_.update(snapshot);
  }
  const std::string summary =
      error || !progress_ ? "Posting stopped" : state_.resultSummary.value_or("Posting stopped");
  const PublishSurfaceState finalState = state_;
  const std::string line = "Run " + postId_ + ": keeper " + (kept_ ? "took it" : "not available") +
                           ", freezes " + std::to_string(freezes_) + ", closings " +
                           std::to_string(closings_) + ", stops " + std::to_string(stops_) +
                           ", ended " + std::string(enumName(finalState.phase));
  Logger log = log_;
  host_.end(postId_, summary, [log, line, finalState, done] {
    log.debug(line);
    if (done) done(finalState);
  });
  return finalState;
}

void PublishRunSession::dispose() {
  const bool live = begun_ && !closed_;
  closed_ = true;
  heartbeat_.stop();
  pause_->resume();
  if (live) host_.end(postId_, "Posting stopped");
}

PublishSurfaceNotifier::PublishSurfaceNotifier(PublishRunKeeper* keeper, Clock clock, Logger log,
                                               QObject* parent)
    : QObject(parent), keeper_(keeper), clock_(std::move(clock)), log_(std::move(log)) {}

PublishSurfaceNotifier::~PublishSurfaceNotifier() {
  for (auto& [postId, session] : sessions_) session->dispose();
  sessions_.clear();
}

std::shared_ptr<PublishRunSession> PublishSurfaceNotifier::session(
    const std::string& postId) const {
  const auto found = sessions_.find(postId);
  return found == sessions_.end() ? nullptr : found->second;
}

bool PublishSurfaceNotifier::stopped(const std::string& postId) const {
  const auto held = session(postId);
  return held && !held->closed() && held->pause()->isPaused();
}

void PublishSurfaceNotifier::continueRun(const std::string& postId) {
  const auto held = session(postId);
  if (!held || !held->pause()->isPaused()) return;
  held->pause()->resume();
  Q_EMIT changed();
}

std::shared_ptr<PublishRunSession> PublishSurfaceNotifier::start(
    const std::string& postId, const std::vector<PublishHostNetwork>& networks,
    const std::string& title) {
  if (auto old = sessions_.find(postId); old != sessions_.end()) {
    auto previous = old->second;
    sessions_.erase(old);
    previous->dispose();
  }
  QPointer<PublishSurfaceNotifier> self(this);
  auto session = std::make_shared<PublishRunSession>(
      postId, keeper_.data(),
      [self](const PublishSurfaceState& state) {
        if (!self) return;
        self->state_ = state;
        Q_EMIT self->changed();
      },
      windowOpen_, clock_, log_);
  sessions_[postId] = session;
  session->begin(networks, title);
  return session;
}

void PublishSurfaceNotifier::remove(const std::string& postId,
                                    const std::shared_ptr<PublishRunSession>& session) {
  const auto found = sessions_.find(postId);
  if (found != sessions_.end() && found->second == session) sessions_.erase(found);
}

void PublishSurfaceNotifier::windowChanged(bool open) {
  windowOpen_ = open;
  // A session may finish and be removed while it hears of the change.
  auto sessions = sessions_;
  for (auto& [postId, session] : sessions) session->windowChanged(open);
}

AppLifecycleListener* publishWindowListener(PublishSurfaceNotifier* notifier, QObject* parent) {
  auto* listener = new AppLifecycleListener(parent);
  QPointer<PublishSurfaceNotifier> target(notifier);
  QObject::connect(listener, &AppLifecycleListener::changed, listener,
                   [target](AppLifecycleState state) {
                     if (target) target->windowChanged(appInFront(state));
                   });
  return listener;
}

}  // namespace tolvara
