// Turns a run's progress events into per-target and per-post figures (per mille) that never go
// backwards and never show 1000 before an outcome, and hands out snapshots at most every
// 200 ms (stage changes and outcomes at once).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "adapters/progress_event.h"
#include "adapters/progress_shape.h"
#include "publish/publish_run_plan.h"
#include "util/clock.h"
#include "util/json.h"

namespace tolvara {

// Bytes per second over 10-second windows; shown only when two windows agree within 25 %.
class RateMeter {
 public:
  void feed(Timestamp at, std::int64_t bytes);
  void reset() { *this = RateMeter{}; }
  [[nodiscard]] std::optional<std::int64_t> bytesPerSecond(Timestamp at) const;
  [[nodiscard]] std::optional<std::chrono::seconds> timeLeft(std::int64_t total,
                                                             Timestamp at) const;

 private:
  [[nodiscard]] bool fresh(Timestamp at) const;
  std::optional<Timestamp> windowStart_;
  std::int64_t windowStartBytes_ = 0;
  std::optional<std::int64_t> rate_;
  std::optional<std::int64_t> stableRate_;
  std::optional<Timestamp> lastAt_;
  std::int64_t lastBytes_ = 0;
};

struct TargetProgress {
  std::string accountId{};
  std::string name{};
  std::optional<std::int64_t> permille{};
  ProgressFamily family = ProgressFamily::textOnly;
  std::optional<ProgressStage> stage{};
  std::string label{};
  std::optional<Timestamp> stageStartedAt{};
  std::int64_t position = 0;
  std::optional<std::int64_t> slotTotal{};
  bool confirmed = false;
  std::int64_t confirmedPosition = 0;
  std::int64_t stepsDone = 0;
  std::int64_t steps = 0;
  std::optional<int> serverPercent{};
  std::int64_t waitPolls = 0;
  int attempt = 1;
  bool resending = false;
  std::optional<std::chrono::seconds> eta{};
  std::optional<std::int64_t> bytesPerSecond{};
  std::optional<TargetOutcome> outcome{};

  bool operator==(const TargetProgress&) const = default;
  [[nodiscard]] Json toJson() const;
};

struct PostProgress {
  std::string postId{};
  std::int64_t permille = 0;
  std::int64_t posted = 0;
  std::int64_t failed = 0;
  std::int64_t total = 0;
  std::vector<TargetProgress> targets{};
  Timestamp at{};

  // The running target: the first with a stage and no outcome.
  [[nodiscard]] std::optional<TargetProgress> current() const;
  [[nodiscard]] bool finished() const;
  [[nodiscard]] Json toJson() const;
};

// One target's figure from its shape and events.
class TargetProgressTracker {
 public:
  TargetProgressTracker(std::string accountId, std::string name, ProgressShape shape);

  // Answers whether the stage changed.
  bool apply(const ProgressEvent& event);
  // The first outcome stays.
  void finish(TargetOutcome outcome);
  [[nodiscard]] bool hasOutcome() const { return outcome_.has_value(); }
  [[nodiscard]] std::optional<std::int64_t> shownPermille() const;
  [[nodiscard]] std::int64_t plannedBytes() const { return shape_.plannedBytes(); }
  [[nodiscard]] TargetProgress snapshot(Timestamp at) const;

 private:
  struct Slot {
    std::int64_t weight = 1;
    std::int64_t total = 0;
    std::int64_t confirmedBytes = 0;
    std::int64_t sentBytes = 0;
    bool done = false;
  };
  void applyBytes(const ProgressEvent& event);
  void reachPosting();
  void recompute();

  std::string accountId_;
  std::string name_;
  ProgressShape shape_;
  RateMeter meter_;
  std::vector<std::pair<std::string, Slot>> slots_;
  std::int64_t allConfirmed_ = 0, allSent_ = 0, allTotal_ = 0;
  std::int64_t stepsDone_ = 0, waitsDone_ = 0, serverPercentMax_ = 0, waitPolls_ = 0;
  std::int64_t permille_ = 0;
  std::optional<ProgressStage> stage_;
  std::string label_;
  std::optional<Timestamp> stageStartedAt_;
  std::optional<std::string> currentSlot_;
  std::int64_t position_ = 0;
  std::optional<std::int64_t> slotTotal_;
  bool confirmed_ = false;
  std::int64_t confirmedPosition_ = 0;
  std::optional<int> serverPercent_;
  int attempt_ = 1;
  bool resending_ = false;
  std::optional<TargetOutcome> outcome_;
};

// The post's figure over its targets, weighted by planned bytes (at least 1 MiB each).
class PublishProgressTracker {
 public:
  using Snapshot = std::function<void(const PostProgress&)>;
  static constexpr std::chrono::milliseconds kMinimumInterval{200};

  PublishProgressTracker(std::string postId, Snapshot onSnapshot, Clock clock = systemClock);
  ~PublishProgressTracker();
  PublishProgressTracker(const PublishProgressTracker&) = delete;
  PublishProgressTracker& operator=(const PublishProgressTracker&) = delete;

  void plan(const PublishRunPlan& plan);
  void event(const std::string& accountId, const ProgressEvent& event);
  void outcome(const std::string& accountId, TargetOutcome outcome);
  [[nodiscard]] PostProgress current();

 private:
  PostProgress currentLocked();
  void publishNowLocked(std::unique_lock<std::mutex>& lock);
  void publishThrottledLocked(std::unique_lock<std::mutex>& lock);

  std::string postId_;
  Snapshot onSnapshot_;
  Clock clock_;
  std::mutex mutex_;
  std::condition_variable timerChanged_;
  std::vector<std::pair<std::string, TargetProgressTracker>> targets_;
  std::int64_t permille_ = 0;
  bool planned_ = false;
  std::optional<std::chrono::steady_clock::time_point> lastPublishedAt_;
  std::optional<std::chrono::steady_clock::time_point> timerDue_;
  bool stopping_ = false;
  std::thread timer_;
};

}  // namespace tolvara
