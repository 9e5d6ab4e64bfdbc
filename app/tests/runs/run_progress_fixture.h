// Progress snapshots of a run built in a line: targets with a stage, an outcome or a percentage.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "publish/publish_progress_tracker.h"

namespace tolvara::runs_testing {

inline TargetProgress target(std::string account, std::string name,
                             std::optional<TargetOutcome> outcome = std::nullopt,
                             std::optional<ProgressStage> stage = std::nullopt,
                             std::optional<std::int64_t> permille = std::nullopt) {
  TargetProgress t;
  t.accountId = std::move(account);
  t.name = std::move(name);
  t.outcome = outcome;
  t.stage = stage;
  t.permille = permille;
  return t;
}

// Counts follow the targets: posted = published or handed off, failed = failed.
inline PostProgress progressOf(std::vector<TargetProgress> targets, std::int64_t permille = 0,
                               std::string postId = "p1") {
  PostProgress p;
  p.postId = std::move(postId);
  p.permille = permille;
  p.total = static_cast<std::int64_t>(targets.size());
  for (const auto& t : targets) {
    if (t.outcome == TargetOutcome::published || t.outcome == TargetOutcome::handedOff) ++p.posted;
    if (t.outcome == TargetOutcome::failed) ++p.failed;
  }
  p.targets = std::move(targets);
  return p;
}

}  // namespace tolvara::runs_testing
