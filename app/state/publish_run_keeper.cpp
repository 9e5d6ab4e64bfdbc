#include "state/publish_run_keeper.h"

#include <QTimer>

#include "state/publish_run_surface.h"
#include "storage/error_type_name.h"

namespace tolvara {

void PublishKeepAliveRefused::bump() {
  ++state_;
  Q_EMIT changed();
}

PublishRunKeeper::PublishRunKeeper(PublishRunKeeperOptions options, QObject* parent)
    : QObject(parent), o_(std::move(options)) {}

PublishRunKeeper::~PublishRunKeeper() {
  dispose();
}

PublishRunKeeper::KeptRun* PublishRunKeeper::find(const std::string& postId) const {
  for (const auto& run : runs_) {
    if (run->postId == postId) return run.get();
  }
  return nullptr;
}

bool PublishRunKeeper::held(const std::string& postId) const {
  return find(postId) != nullptr;
}

int PublishRunKeeper::holds(const std::string& postId) const {
  const KeptRun* run = find(postId);
  return run ? run->holds : 0;
}

bool PublishRunKeeper::visible() const {
  return appInFront(o_.lifecycleState ? o_.lifecycleState() : std::nullopt);
}

Json PublishRunKeeper::snapshotOf(const KeptRun& run, int otherRuns) const {
  if (run.snapshot) {
    if (otherRuns == 0) return *run.snapshot;
    Json copy = *run.snapshot;
    const Json* headline = copy.contains("headline") ? &copy["headline"] : nullptr;
    copy["headline"] = publishRunsHeadline(
        headline && headline->is_string() ? headline->get<std::string>() : "", otherRuns);
    return copy;
  }
  Json snapshot = reducePublishSurface(run.progress, publishLifecycleOf(run.progress),
                                       PublishWindowState{visible()}, o_.clock(), otherRuns)
                      .toSnapshot();
  snapshot["postId"] = run.postId;
  return snapshot;
}

void PublishRunKeeper::send(bool force) {
  if (disposed_) return;
  const int otherRuns = static_cast<int>(runs_.size()) - 1;
  const Timestamp now = o_.clock();
  for (const auto& run : runs_) {
    const std::string text = snapshotOf(*run, otherRuns).dump();
    const bool due = force || !run->lastSentAt || text != run->lastSentText ||
                     now - *run->lastSentAt >= kResendInterval;
    if (!due) continue;
    run->lastSentText = text;
    run->lastSentAt = now;
    try {
      o_.host->update(text);
    } catch (const std::exception& error) {
      o_.log.warn("publish-host update failed: " + errorTypeName(error));
    }
  }
}

bool PublishRunKeeper::hostBegin(const std::string& postId,
                                 const std::vector<PublishHostNetwork>& networks, bool first) {
  KeptRun* run = find(postId);
  if (!run || disposed_) return false;
  std::string title;
  if (run->title) {
    title = *run->title;
  } else {
    const Json snapshot = snapshotOf(*run, 0);
    if (snapshot.contains("headline") && snapshot["headline"].is_string()) {
      title = snapshot["headline"].get<std::string>();
    }
  }
  bool started = false;
  try {
    started = o_.host->begin(postId, title, networks);
  } catch (const std::exception& error) {
    o_.log.warn("publish-host begin failed: " + errorTypeName(error));
    started = false;
  }
  o_.log.debug(std::string("publish-host begin started=") + (started ? "true" : "false"));
  if (!started && first && held(postId) && visible() && o_.onRefused) o_.onRefused();
  return started;
}

bool PublishRunKeeper::begin(const std::string& postId) {
  return hold(postId);
}

bool PublishRunKeeper::hold(const std::string& postId,
                            const std::vector<PublishHostNetwork>& networks,
                            const std::optional<std::string>& title) {
  if (disposed_) return false;
  if (KeptRun* run = find(postId)) {
    ++run->holds;
    run->releasing = false;
    if (!title && networks.empty()) return true;
    return retake(postId, networks, title);
  }
  auto run = std::make_unique<KeptRun>();
  run->postId = postId;
  run->title = title;
  runs_.push_back(std::move(run));
  const bool started = hostBegin(postId, networks, true);
  send(true);
  return started;
}

bool PublishRunKeeper::retake(const std::string& postId,
                              const std::vector<PublishHostNetwork>& networks,
                              const std::optional<std::string>& title) {
  KeptRun* run = find(postId);
  if (!run) return false;
  if (title) run->title = title;
  return hostBegin(postId, networks, false);
}

void PublishRunKeeper::planned(const std::string& postId, const PublishRunPlan& plan) {
  if (!held(postId)) return;
  std::vector<PublishHostNetwork> networks;
  for (const auto& target : plan) {
    networks.push_back(PublishHostNetwork{
        target.accountId, target.name,
        std::max<std::int64_t>(target.shape.plannedBytes(), kLeastPlannedBytes)});
  }
  hostBegin(postId, networks, false);
}

void PublishRunKeeper::alive(const std::string& postId) {
  if (held(postId)) send();
}

void PublishRunKeeper::progress(const std::string& postId, const PostProgress& snapshot) {
  KeptRun* run = find(postId);
  if (!run) return;
  run->progress = snapshot;
  send();
}

void PublishRunKeeper::sessionUpdate(const std::string& postId, const Json& snapshot) {
  KeptRun* run = find(postId);
  if (!run) return;
  run->snapshot = snapshot;
  send();
}

void PublishRunKeeper::end(const std::string& postId, const std::optional<std::string>& summary,
                           std::function<void()> done) {
  auto finish = [done] {
    if (done) done();
  };
  KeptRun* run = find(postId);
  // A run whose last hold is already being released has nothing left to give back.
  if (!run || run->releasing) return finish();
  if (!run->summary) run->summary = summary;
  if (--run->holds > 0) return finish();
  run->releasing = true;
  if (runs_.size() != 1 || visible() || !o_.sync) {
    release(postId, std::move(done));
    return;
  }
  // The last run ends behind the user's back: let cloud sync carry its results first.
  auto settled = std::make_shared<bool>(false);
  QPointer<PublishRunKeeper> self(this);
  auto proceed = [self, settled, postId, done](std::optional<std::string> failure) {
    if (*settled) return;
    *settled = true;
    if (!self) return;
    if (failure) self->o_.log.warn("Before releasing the run: " + *failure);
    KeptRun* again = self->find(postId);
    if (again && again->holds > 0) {  // held again meanwhile: it goes on
      if (done) done();
      return;
    }
    self->release(postId, done);
  };
  QTimer::singleShot(o_.syncTimeout, this, [proceed] { proceed("TimeoutException"); });
  try {
    o_.sync([proceed](std::optional<std::string> failure) { proceed(std::move(failure)); });
  } catch (const std::exception& error) {
    proceed(errorTypeName(error));
  }
}

void PublishRunKeeper::release(const std::string& postId, std::function<void()> done) {
  KeptRun* run = find(postId);
  if (run) {
    std::string text;
    if (run->summary) {
      text = *run->summary;
    } else if (!run->progress) {
      text = "Posting stopped";
    } else {
      text = publishRunSummary(*run->progress);
    }
    std::erase_if(runs_, [&](const auto& r) { return r.get() == run; });
    if (!disposed_) {
      try {
        o_.host->end(postId, text);
      } catch (const std::exception& error) {
        o_.log.warn("publish-host end failed: " + errorTypeName(error));
      }
      if (!runs_.empty()) send(true);
    }
  }
  if (done) done();
}

void PublishRunKeeper::dispose() {
  disposed_ = true;
}

bool KeptPublishHost::begin(const std::string& postId,
                            const std::vector<PublishHostNetwork>& networks,
                            const std::string& title) {
  if (!keeper_) return false;
  if (held_.insert(postId).second) return keeper_->hold(postId, networks, title);
  return keeper_->retake(postId, networks, title);
}

void KeptPublishHost::update(const Json& snapshot) {
  if (!keeper_ || !snapshot.contains("postId") || !snapshot["postId"].is_string()) return;
  const std::string postId = snapshot["postId"].get<std::string>();
  if (held_.contains(postId)) keeper_->sessionUpdate(postId, snapshot);
}

void KeptPublishHost::end(const std::string& postId, const std::string& summary,
                          std::function<void()> done) {
  if (held_.erase(postId) == 0 || !keeper_) {
    if (done) done();
    return;
  }
  keeper_->end(postId, summary, std::move(done));
}

}  // namespace tolvara
