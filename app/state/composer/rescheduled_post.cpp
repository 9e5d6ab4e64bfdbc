#include "state/composer/rescheduled_post.h"

namespace tolvara {

namespace {

bool rescheduleKeepsTime(TargetStatus status) {
  return status == TargetStatus::published || status == TargetStatus::handedOff ||
         status == TargetStatus::skipped;
}

}  // namespace

Post rescheduledPost(const Post& post, Timestamp newTime, Timestamp now) {
  Post moved =
      post.copyWith({.scheduledAt = newTime, .status = PostStatus::scheduled, .updatedAt = now});
  if (!post.schedulesEachTarget() || !post.scheduledAt) return moved;
  const auto shift = newTime - *post.scheduledAt;
  for (auto& target : moved.targets) {
    if (!target.overrides.scheduledAt || rescheduleKeepsTime(target.status)) continue;
    PostOverrides overrides = target.overrides;
    overrides.scheduledAt = *target.overrides.scheduledAt + shift;
    target = target.copyWith({.overrides = overrides});
  }
  return moved.withScheduleFromTargets();
}

}  // namespace tolvara
