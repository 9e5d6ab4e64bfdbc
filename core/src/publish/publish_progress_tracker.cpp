#include "publish/publish_progress_tracker.h"

#include <algorithm>
#include <cstdlib>

namespace tolvara {

namespace {

constexpr std::int64_t kMillion = 1'000'000;

struct Weights {
  std::int64_t upload, wait, steps;
};

std::optional<Weights> weightsOf(ProgressFamily family) {
  switch (family) {
    case ProgressFamily::direct:
      return Weights{90, 0, 10};
    case ProgressFamily::waitNoNumber:
    case ProgressFamily::waitReported:
      return Weights{70, 20, 10};
    case ProgressFamily::pullFromUrl:
      return Weights{60, 30, 10};
    case ProgressFamily::wholeFile:
      return Weights{95, 0, 5};
    case ProgressFamily::textOnly:
      return Weights{0, 0, 100};
    case ProgressFamily::opaque:
      return std::nullopt;
  }
  return std::nullopt;
}

std::int64_t milliseconds(Timestamp from, Timestamp to) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
}

Json orNull(const std::optional<std::int64_t>& value) {
  return value ? Json(*value) : Json();
}

}  // namespace

void RateMeter::feed(Timestamp at, std::int64_t bytes) {
  lastAt_ = at;
  lastBytes_ = bytes;
  if (!windowStart_) {
    windowStart_ = at;
    windowStartBytes_ = bytes;
    return;
  }
  const std::int64_t elapsed = milliseconds(*windowStart_, at);
  if (elapsed < 10'000) return;
  const std::int64_t rate = (bytes - windowStartBytes_) * 1000 / elapsed;
  if (rate_ && *rate_ > 0 && rate > 0 &&
      std::llabs(rate - *rate_) * 100 <= std::min(rate, *rate_) * 25) {
    stableRate_ = rate;
  } else {
    stableRate_.reset();
  }
  rate_ = rate;
  windowStart_ = at;
  windowStartBytes_ = bytes;
}

bool RateMeter::fresh(Timestamp at) const {
  return lastAt_ && at - *lastAt_ <= std::chrono::seconds(20);
}

std::optional<std::int64_t> RateMeter::bytesPerSecond(Timestamp at) const {
  return fresh(at) ? stableRate_ : std::nullopt;
}

std::optional<std::chrono::seconds> RateMeter::timeLeft(std::int64_t total, Timestamp at) const {
  const auto rate = bytesPerSecond(at);
  if (!rate || *rate <= 0 || lastBytes_ >= total) return std::nullopt;
  return std::chrono::seconds((total - lastBytes_) / *rate);
}

TargetProgressTracker::TargetProgressTracker(std::string accountId, std::string name,
                                             ProgressShape shape)
    : accountId_(std::move(accountId)), name_(std::move(name)), shape_(std::move(shape)) {
  for (const auto& slot : shape_.slots) {
    slots_.emplace_back(slot.key,
                        Slot{.weight = std::max<std::int64_t>(1, slot.bytes), .total = slot.bytes});
  }
  stepsDone_ = shape_.startingSteps;
  recompute();
}

void TargetProgressTracker::recompute() {
  const auto weights = weightsOf(shape_.effectiveFamily());
  std::int64_t raw = 0;
  if (weights) {
    std::int64_t weightSum = 0, weighted = 0;
    for (const auto& [key, slot] : slots_) {
      std::int64_t fraction = 0;
      if (slot.done) {
        fraction = kMillion;
      } else if (slot.total > 0) {
        fraction = std::min(kMillion, slot.confirmedBytes * kMillion / slot.total);
      }
      weightSum += slot.weight;
      weighted += slot.weight * fraction;
    }
    std::int64_t upload = weightSum > 0 ? weighted / weightSum : 0;
    if (allTotal_ > 0)
      upload = std::max(upload, std::min(kMillion, allConfirmed_ * kMillion / allTotal_));
    const std::int64_t waits = std::max<std::int64_t>(1, static_cast<std::int64_t>(slots_.size()));
    const std::int64_t reported =
        shape_.effectiveFamily() == ProgressFamily::waitReported ? serverPercentMax_ * 10'000 : 0;
    const std::int64_t wait = std::min(kMillion, (waitsDone_ * kMillion + reported) / waits);
    const std::int64_t step =
        shape_.steps <= 0 ? 0 : std::min(kMillion, stepsDone_ * kMillion / shape_.steps);
    raw = (weights->upload * 10 * upload + weights->wait * 10 * wait + weights->steps * 10 * step) /
          kMillion;
  }
  permille_ = std::max(permille_, std::min<std::int64_t>(raw, 990));
}

void TargetProgressTracker::reachPosting() {
  resending_ = false;
  if (!shape_.interleaved) {
    for (auto& [key, slot] : slots_) {
      if (slot.confirmedBytes < slot.total) slot.done = true;
    }
    waitsDone_ = std::max<std::int64_t>(1, static_cast<std::int64_t>(slots_.size()));
  } else {
    std::int64_t finished = 0;
    for (const auto& [key, slot] : slots_) {
      if (slot.done || slot.confirmedBytes >= slot.total) ++finished;
    }
    waitsDone_ = std::max(waitsDone_, finished);
  }
}

void TargetProgressTracker::applyBytes(const ProgressEvent& event) {
  const std::int64_t position = *event.position;
  const std::int64_t total = event.slotTotal.value_or(position);
  if (event.slot != currentSlot_) confirmedPosition_ = 0;
  if (event.slot != currentSlot_ || event.attempt != attempt_) meter_.reset();
  currentSlot_ = event.slot;
  attempt_ = event.attempt;
  position_ = position;
  slotTotal_ = total;
  confirmed_ = event.confirmed;
  if (event.confirmed) confirmedPosition_ = position;
  if (event.slot == kAllFilesSlot) {
    resending_ = position < allSent_;
    if (total > 0) allTotal_ = total;
    allSent_ = std::max(allSent_, std::min(position, allTotal_));
    if (event.confirmed) allConfirmed_ = std::max(allConfirmed_, std::min(position, allTotal_));
  } else {
    auto it = std::find_if(slots_.begin(), slots_.end(),
                           [&](const auto& s) { return event.slot && s.first == *event.slot; });
    if (it == slots_.end()) return;
    Slot& slot = it->second;
    resending_ = position < slot.sentBytes;
    if (total > 0) slot.total = total;
    slot.sentBytes = std::max(std::min(slot.sentBytes, slot.total), std::min(position, slot.total));
    if (event.confirmed) {
      slot.confirmedBytes =
          std::max(std::min(slot.confirmedBytes, slot.total), std::min(position, slot.total));
    }
  }
  if (resending_) {
    meter_.reset();
  } else if (event.confirmed) {
    meter_.feed(event.at, position);
  }
}

bool TargetProgressTracker::apply(const ProgressEvent& event) {
  if (outcome_) return false;
  const bool changed = stage_ != event.stage;
  if (changed) {
    if (stage_ == ProgressStage::serverProcessing) {
      ++waitsDone_;
      serverPercentMax_ = 0;
      waitPolls_ = 0;
      serverPercent_.reset();
    }
    stage_ = event.stage;
    stageStartedAt_ = event.at;
  }
  label_ = event.message;
  switch (event.stage) {
    case ProgressStage::reading:
    case ProgressStage::uploading:
      if (event.position) applyBytes(event);
      break;
    case ProgressStage::serverProcessing:
      if (event.serverPercent) {
        const int percent = std::clamp(*event.serverPercent, 0, 100);
        serverPercent_ = percent;
        serverPercentMax_ = std::max<std::int64_t>(serverPercentMax_, percent);
      }
      if (event.waitPolls) waitPolls_ = *event.waitPolls;
      break;
    case ProgressStage::posting:
      reachPosting();
      if (event.position) applyBytes(event);
      if (event.stepDone) stepsDone_ = std::min(shape_.steps, stepsDone_ + 1);
      break;
    default:
      break;
  }
  recompute();
  return changed;
}

void TargetProgressTracker::finish(TargetOutcome outcome) {
  if (!outcome_) outcome_ = outcome;
  resending_ = false;
  if (outcome != TargetOutcome::notThisRun) permille_ = 1000;
}

std::optional<std::int64_t> TargetProgressTracker::shownPermille() const {
  if (shape_.effectiveFamily() == ProgressFamily::opaque && !outcome_) return std::nullopt;
  return permille_;
}

TargetProgress TargetProgressTracker::snapshot(Timestamp at) const {
  const bool live = stage_ == ProgressStage::uploading && !resending_;
  return TargetProgress{.accountId = accountId_,
                        .name = name_,
                        .permille = shownPermille(),
                        .family = shape_.effectiveFamily(),
                        .stage = stage_,
                        .label = label_,
                        .stageStartedAt = stageStartedAt_,
                        .position = position_,
                        .slotTotal = slotTotal_,
                        .confirmed = confirmed_,
                        .confirmedPosition = confirmedPosition_,
                        .stepsDone = stepsDone_,
                        .steps = shape_.steps,
                        .serverPercent = serverPercent_,
                        .waitPolls = waitPolls_,
                        .attempt = attempt_,
                        .resending = resending_,
                        .eta = live && slotTotal_ ? meter_.timeLeft(*slotTotal_, at) : std::nullopt,
                        .bytesPerSecond = live ? meter_.bytesPerSecond(at) : std::nullopt,
                        .outcome = outcome_};
}

Json TargetProgress::toJson() const {
  Json obj = Json::object();
  obj["accountId"] = accountId;
  obj["name"] = name;
  obj["permille"] = orNull(permille);
  obj["family"] = std::string(enumName(family));
  obj["stage"] = stage ? Json(std::string(enumName(*stage))) : Json();
  obj["label"] = label;
  obj["stageStartedAt"] = stageStartedAt ? Json(formatTimestamp(*stageStartedAt)) : Json();
  obj["position"] = position;
  obj["slotTotal"] = orNull(slotTotal);
  obj["confirmed"] = confirmed;
  obj["confirmedPosition"] = confirmedPosition;
  obj["stepsDone"] = stepsDone;
  obj["steps"] = steps;
  obj["serverPercent"] = serverPercent ? Json(*serverPercent) : Json();
  obj["waitPolls"] = waitPolls;
  obj["attempt"] = attempt;
  obj["resending"] = resending;
  obj["etaSeconds"] = eta ? Json(eta->count()) : Json();
  obj["bytesPerSecond"] = orNull(bytesPerSecond);
  obj["outcome"] = outcome ? Json(std::string(enumName(*outcome))) : Json();
  return obj;
}

std::optional<TargetProgress> PostProgress::current() const {
  for (const auto& target : targets) {
    if (target.stage && !target.outcome) return target;
  }
  return std::nullopt;
}

bool PostProgress::finished() const {
  return std::all_of(targets.begin(), targets.end(),
                     [](const auto& t) { return t.outcome.has_value(); });
}

Json PostProgress::toJson() const {
  Json list = Json::array();
  for (const auto& target : targets) list.push_back(target.toJson());
  Json obj = Json::object();
  obj["postId"] = postId;
  obj["permille"] = permille;
  obj["posted"] = posted;
  obj["failed"] = failed;
  obj["total"] = total;
  obj["targets"] = list;
  obj["at"] = formatTimestamp(at);
  return obj;
}

PublishProgressTracker::PublishProgressTracker(std::string postId, Snapshot onSnapshot, Clock clock)
    : postId_(std::move(postId)), onSnapshot_(std::move(onSnapshot)), clock_(std::move(clock)) {
  timer_ = std::thread([this] {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
      if (!timerDue_) {
        timerChanged_.wait(lock, [this] { return stopping_ || timerDue_.has_value(); });
        continue;
      }
      const auto due = *timerDue_;
      if (timerChanged_.wait_until(lock, due,
                                   [this, due] { return stopping_ || timerDue_ != due; })) {
        continue;
      }
      publishNowLocked(lock);
    }
  });
}

PublishProgressTracker::~PublishProgressTracker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  timerChanged_.notify_all();
  timer_.join();
}

void PublishProgressTracker::publishNowLocked(std::unique_lock<std::mutex>& lock) {
  timerDue_.reset();
  lastPublishedAt_ = std::chrono::steady_clock::now();
  const PostProgress snapshot = currentLocked();
  lock.unlock();
  onSnapshot_(snapshot);
  lock.lock();
}

void PublishProgressTracker::publishThrottledLocked(std::unique_lock<std::mutex>& lock) {
  const auto now = std::chrono::steady_clock::now();
  if (lastPublishedAt_ && now - *lastPublishedAt_ < kMinimumInterval) {
    if (!timerDue_) {
      timerDue_ = *lastPublishedAt_ + kMinimumInterval;
      timerChanged_.notify_all();
    }
    return;
  }
  publishNowLocked(lock);
}

void PublishProgressTracker::plan(const PublishRunPlan& plan) {
  std::unique_lock lock(mutex_);
  planned_ = true;
  targets_.clear();
  for (const auto& planned : plan) {
    if (planned.outcome == TargetOutcome::notThisRun) continue;
    targets_.emplace_back(planned.accountId,
                          TargetProgressTracker(planned.accountId, planned.name, planned.shape));
    if (planned.outcome) targets_.back().second.finish(*planned.outcome);
  }
  publishNowLocked(lock);
}

void PublishProgressTracker::event(const std::string& accountId, const ProgressEvent& event) {
  std::unique_lock lock(mutex_);
  auto it = std::find_if(targets_.begin(), targets_.end(),
                         [&](const auto& t) { return t.first == accountId; });
  if (it == targets_.end()) return;
  if (it->second.apply(event)) {
    publishNowLocked(lock);
  } else {
    publishThrottledLocked(lock);
  }
}

void PublishProgressTracker::outcome(const std::string& accountId, TargetOutcome outcome) {
  std::unique_lock lock(mutex_);
  auto it = std::find_if(targets_.begin(), targets_.end(),
                         [&](const auto& t) { return t.first == accountId; });
  if (it == targets_.end()) return;
  if (outcome == TargetOutcome::notThisRun && !it->second.hasOutcome()) {
    targets_.erase(it);
  } else {
    it->second.finish(outcome);
  }
  publishNowLocked(lock);
}

PostProgress PublishProgressTracker::current() {
  std::lock_guard lock(mutex_);
  return currentLocked();
}

PostProgress PublishProgressTracker::currentLocked() {
  const Timestamp now = clock_();
  PostProgress progress{.postId = postId_, .at = now};
  std::int64_t weightSum = 0, weighted = 0;
  bool allDone = true;
  for (const auto& [id, target] : targets_) {
    const std::int64_t weight = std::max<std::int64_t>(target.plannedBytes(), 1'048'576);
    weightSum += weight;
    weighted += weight * target.shownPermille().value_or(0);
    TargetProgress snapshot = target.snapshot(now);
    if (!snapshot.outcome) allDone = false;
    if (snapshot.outcome == TargetOutcome::published ||
        snapshot.outcome == TargetOutcome::handedOff) {
      ++progress.posted;
    }
    if (snapshot.outcome == TargetOutcome::failed) ++progress.failed;
    progress.targets.push_back(std::move(snapshot));
  }
  const std::int64_t raw = weightSum > 0 ? weighted / weightSum : 0;
  if (planned_) {
    permille_ = allDone ? 1000 : std::max(permille_, std::min<std::int64_t>(raw, 990));
  }
  progress.permille = permille_;
  progress.total = static_cast<std::int64_t>(progress.targets.size());
  return progress;
}

}  // namespace tolvara
