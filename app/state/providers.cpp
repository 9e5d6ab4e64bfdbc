#include "state/providers.h"

#include <QPointer>

#include <algorithm>

#include "state/background.h"

namespace tolvara {

// ---- Live lists ------------------------------------------------------------------------------

LiveListBase::LiveListBase(ChangeNotifier& changes, Logger log, QObject* parent)
    : QObject(parent), log_(std::move(log)) {
  retry_.setSingleShot(true);
  retry_.setInterval(kRetryDelay);
  connect(&retry_, &QTimer::timeout, this, &LiveListBase::reload);
  QPointer<LiveListBase> self(this);
  // Repositories fire on the thread that saved; the reload belongs to the UI thread.
  subscription_ = changes.subscribe([self] {
    onUiThread([self] {
      if (self) self->reload();
    });
  });
}

LiveListBase::~LiveListBase() {
  subscription_.cancel();
}

void LiveListBase::reload() {
  retry_.stop();
  startLoad(nextGeneration());
}

void LiveListBase::loadFailed(std::uint64_t generation, const std::string& message) {
  if (!current(generation)) return;
  markFailed(message);
  // A damaged file fails every 2 seconds: say so once, then at most once a minute.
  const auto now = std::chrono::steady_clock::now();
  if (!lastLogged_ || now - *lastLogged_ >= kLogInterval) {
    std::string line = "Could not load the list: " + message;
    if (suppressed_ > 0) {
      line += " (" + std::to_string(suppressed_) + " more failures since the last report)";
    }
    log_.warn(line);
    lastLogged_ = now;
    suppressed_ = 0;
  } else {
    ++suppressed_;
  }
  retry_.start();
}

std::optional<ConnectedAccount> AccountsNotifier::byId(const std::string& id) const {
  for (const auto& account : items()) {
    if (account.id == id) return account;
  }
  return std::nullopt;
}

std::optional<Post> PostsNotifier::byId(const std::string& id) const {
  for (const auto& post : items()) {
    if (post.id == id) return post;
  }
  return std::nullopt;
}

namespace {

template <typename Keep>
std::vector<Post> filtered(const std::vector<Post>& posts, Keep keep) {
  std::vector<Post> out;
  std::copy_if(posts.begin(), posts.end(), std::back_inserter(out), keep);
  return out;
}

}  // namespace

std::vector<Post> scheduledPosts(const std::vector<Post>& posts) {
  auto out = filtered(posts, [](const Post& p) {
    return p.status == PostStatus::scheduled && p.scheduledAt.has_value();
  });
  std::stable_sort(out.begin(), out.end(),
                   [](const Post& a, const Post& b) { return *a.scheduledAt < *b.scheduledAt; });
  return out;
}

std::vector<Post> needsAttentionPosts(const std::vector<Post>& posts) {
  return filtered(posts, [](const Post& p) {
    return p.status == PostStatus::partial || p.status == PostStatus::failed ||
           p.status == PostStatus::cancelled;
  });
}

std::vector<Post> draftPosts(const std::vector<Post>& posts) {
  return filtered(posts, [](const Post& p) { return p.status == PostStatus::draft; });
}

std::vector<Post> historyPosts(const std::vector<Post>& posts) {
  return filtered(posts, [](const Post& p) {
    return p.status != PostStatus::draft && p.status != PostStatus::scheduled;
  });
}

bool needsRetry(const PostTarget& target) {
  const bool stopped =
      target.status == TargetStatus::failed || target.status == TargetStatus::cancelled;
  return stopped && (!target.isPartlyLive() || target.canResume());
}

std::vector<Post> failedPosts(const std::vector<Post>& posts) {
  return filtered(historyPosts(posts), [](const Post& p) {
    return std::any_of(p.targets.begin(), p.targets.end(), needsRetry);
  });
}

// ---- Settings ----------------------------------------------------------------------------

SettingsNotifier::SettingsNotifier(AppServices& services, QObject* parent)
    : QObject(parent),
      services_(services),
      state_(std::make_shared<const AppSettings>(services.settings())) {}

void SettingsNotifier::set(const AppSettings& next) {
  if (*state_ == next) return;
  state_ = std::make_shared<const AppSettings>(next);
  Q_EMIT changed();
}

void SettingsNotifier::update(const Change& change, Done done, bool rebuildMediaHost) {
  const AppSettings next = change(*state_);
  set(next);  // the screens show the change at once
  QPointer<SettingsNotifier> self(this);
  services_.saveSettings(
      next,
      [self, done](const std::optional<QString>& error) {
        // A failed save changed nothing in the services: show the settings in force again.
        if (error && self) self->set(self->services_.settings());
        if (done) done(error);
      },
      rebuildMediaHost);
}

// ---- Publish run ---------------------------------------------------------------------------

void PublishRunNotifier::set(std::optional<PublishRun> next) {
  state_ = std::move(next);
  Q_EMIT changed();
}

void PublishRunNotifier::prepare() {
  PublishRun run;
  run.cancellation = std::make_shared<CancellationSignal>();
  set(run);
}

std::shared_ptr<CancellationSignal> PublishRunNotifier::start(
    const std::string& postId, const std::vector<std::string>& accountIds) {
  std::shared_ptr<CancellationSignal> signal;
  if (state_ && !state_->postId && !state_->done) signal = state_->cancellation;
  if (!signal) signal = std::make_shared<CancellationSignal>();
  PublishRun run;
  run.postId = postId;
  run.cancellation = signal;
  for (const auto& id : accountIds) run.progress[id] = PublishRunRow{};
  set(run);
  return signal;
}

void PublishRunNotifier::progress(const std::string& accountId,
                                  const std::optional<std::string>& message) {
  if (!state_) return;
  PublishRun run = *state_;
  run.progress[accountId] = PublishRunRow{TargetStatus::publishing, message};
  set(run);
}

void PublishRunNotifier::finish(const Post& post) {
  if (!state_ || state_->postId != post.id) return;
  PublishRun run = *state_;
  run.progress.clear();
  for (const auto& target : post.targets) {
    std::optional<std::string> message;
    if (target.result && target.result->error) message = target.result->error->message;
    run.progress[target.accountId] = PublishRunRow{target.status, message};
  }
  run.done = true;
  run.result = post;
  set(run);
}

void PublishRunNotifier::fail(const std::optional<std::string>& postId, const std::string& error) {
  if (!state_ || state_->done) return;
  if (state_->postId && state_->postId != postId) return;
  PublishRun run = *state_;
  run.done = true;
  run.error = error;
  set(run);
}

void PublishRunNotifier::cancel() {
  if (!state_ || state_->done) return;
  if (state_->cancellation) state_->cancellation->cancel();
  set(*state_);  // a new value, so that `cancelling` is seen
}

void PublishRunNotifier::clear() {
  set(std::nullopt);
}

bool ActivePublishingNotifier::begin(const std::string& postId,
                                     std::shared_ptr<CancellationSignal> signal) {
  if (auto it = state_.find(postId); it != state_.end()) return it->second == signal;
  state_.emplace(postId, std::move(signal));
  Q_EMIT changed();
  return true;
}

void ActivePublishingNotifier::end(const std::string& postId,
                                   const std::shared_ptr<CancellationSignal>& signal) {
  auto it = state_.find(postId);
  if (it == state_.end() || it->second != signal) return;
  state_.erase(it);
  Q_EMIT changed();
}

void ActivePublishingNotifier::cancel(const std::string& postId) {
  auto it = state_.find(postId);
  if (it == state_.end()) return;
  if (it->second) it->second->cancel();
  Q_EMIT changed();
}

PublishProgressNotifier::PublishProgressNotifier(Clock clock, QObject* parent)
    : QObject(parent), clock_(std::move(clock)) {}

std::optional<PostProgress> PublishProgressNotifier::of(const std::string& postId) const {
  auto it = state_.find(postId);
  if (it == state_.end()) return std::nullopt;
  return it->second;
}

std::shared_ptr<PublishProgressTracker> PublishProgressNotifier::begin(const std::string& postId,
                                                                       Listener listener) {
  auto token = std::make_shared<int>(0);
  tokens_[postId] = token;
  if (state_.erase(postId) > 0) Q_EMIT changed();
  QPointer<PublishProgressNotifier> self(this);
  std::weak_ptr<int> weakToken = token;
  auto tracker = std::make_shared<PublishProgressTracker>(
      postId,
      [self, weakToken, postId, listener](const PostProgress& snapshot) {
        onUiThread([self, weakToken, postId, listener, snapshot] {
          if (!self) return;
          auto token = weakToken.lock();
          auto it = self->tokens_.find(postId);
          if (!token || it == self->tokens_.end() || it->second != token) return;
          self->state_[postId] = snapshot;
          Q_EMIT self->changed();
          if (listener) listener(snapshot);
        });
      },
      clock_);
  current_[postId] = tracker;
  return tracker;
}

void PublishProgressNotifier::end(const std::string& postId,
                                  const std::shared_ptr<PublishProgressTracker>& tracker) {
  auto it = current_.find(postId);
  if (it == current_.end() || it->second.lock() != tracker) return;
  current_.erase(it);
  tokens_.erase(postId);
  if (state_.erase(postId) > 0) Q_EMIT changed();
}

void RefreshTick::bump() {
  ++state_;
  Q_EMIT changed();
}

void PublishSheetOpenNotifier::opened() {
  ++state_;
  Q_EMIT changed();
}

void PublishSheetOpenNotifier::closed() {
  if (state_ <= 0) return;
  --state_;
  Q_EMIT changed();
}

void MediaHostNoticeNotifier::set(MediaHostNotice notice) {
  state_ = std::move(notice);
  Q_EMIT changed();
}

void cancelPublishRun(AppServices& services, const std::string& postId) {
  services.activePublishing()->cancel(postId);
  const auto& run = services.publishRun()->state();
  if (run && run->postId == postId) services.publishRun()->cancel();
}

}  // namespace tolvara
