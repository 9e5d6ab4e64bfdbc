#include "state/publish_run_surface.h"

#include <algorithm>

#include "util/joined.h"

namespace tolvara {

namespace {

Json surfaceOptionalText(const std::optional<std::string>& value) {
  return value ? Json(*value) : Json(nullptr);
}

Json surfaceOptionalNumber(const std::optional<std::int64_t>& value) {
  return value ? Json(*value) : Json(nullptr);
}

std::string surfaceNetworkState(const TargetProgress& target,
                                const std::set<std::string>& unknown) {
  if (unknown.contains(target.accountId)) return "unconfirmed";
  if (target.outcome) {
    switch (*target.outcome) {
      case TargetOutcome::published:
      case TargetOutcome::handedOff:
        return "posted";
      case TargetOutcome::awaitingUser:
        return "waitingForYou";
      case TargetOutcome::failed:
        return "failed";
      case TargetOutcome::cancelled:
        return "cancelled";
      case TargetOutcome::skipped:
      case TargetOutcome::notThisRun:
        return "skipped";
    }
  }
  if (!target.stage) return "pending";
  if (*target.stage == ProgressStage::serverProcessing) return "waiting";
  if (*target.stage == ProgressStage::handingOff) return "waitingForYou";
  return "working";
}

std::int64_t surfaceFailedCount(const PostProgress& progress,
                                const std::set<std::string>& unknown) {
  return std::count_if(progress.targets.begin(), progress.targets.end(), [&](const auto& t) {
    return t.outcome == TargetOutcome::failed && !unknown.contains(t.accountId);
  });
}

}  // namespace

std::string publishStageLabel(ProgressStage stage, const std::string& name) {
  switch (stage) {
    case ProgressStage::renewingSignIn:
      return "Checking the " + name + " sign-in";
    case ProgressStage::reading:
      return "Reading the file for " + name;
    case ProgressStage::uploading:
      return "Sending to " + name;
    case ProgressStage::serverProcessing:
      return "Waiting for " + name;
    case ProgressStage::posting:
      return "Posting to " + name;
    case ProgressStage::handingOff:
      break;
  }
  return "Waiting for you";
}

Json PublishSurfaceState::toSnapshot() const {
  Json networkList = Json::array();
  for (const auto& network : networks) {
    networkList.push_back(Json{{"id", network.id},
                               {"state", network.state},
                               {"permille", surfaceOptionalNumber(network.permille)}});
  }
  return Json{{"postId", surfaceOptionalText(postId)},
              {"phase", std::string(enumName(phase))},
              {"headline", headline},
              {"detail", surfaceOptionalText(detail)},
              {"postPermille", surfaceOptionalNumber(postPermille)},
              {"posted", posted},
              {"failed", failed},
              {"total", total},
              {"currentNetwork", surfaceOptionalText(currentNetwork)},
              {"stageLabel", surfaceOptionalText(stageLabel)},
              {"networks", std::move(networkList)},
              {"activityLabel", surfaceOptionalText(activityLabel)},
              {"activityShortLabel", surfaceOptionalText(activityShortLabel)},
              {"pausedLabel", surfaceOptionalText(pausedLabel)},
              {"pausedShortLabel", surfaceOptionalText(pausedShortLabel)},
              {"activityFailedLabel", surfaceOptionalText(activityFailedLabel)},
              {"activityPaused", activityPaused},
              {"systemUnits", surfaceOptionalNumber(systemUnits)},
              {"systemSubtitle", surfaceOptionalText(systemSubtitle)},
              {"backgrounded", backgrounded}};
}

PublishRunLifecycle publishLifecycleOf(const std::optional<PostProgress>& progress) {
  if (!progress) return PublishRunLifecycle::preparing;
  return progress->finished() ? PublishRunLifecycle::finished : PublishRunLifecycle::running;
}

std::string publishSurfaceTitle(std::size_t count) {
  return "Posting to " + std::to_string(count) + (count == 1 ? " network" : " networks");
}

std::string publishRunsHeadline(const std::string& headline, int otherRuns) {
  if (otherRuns <= 0) return headline;
  return "Posting " + std::to_string(otherRuns + 1) + " posts";
}

std::string publishRunSummary(const PostProgress& progress, const std::set<std::string>& unknown) {
  if (progress.total == 0) return "Nothing was posted";
  std::int64_t failed = 0, unconfirmed = 0, cancelled = 0, waiting = 0;
  for (const auto& target : progress.targets) {
    const bool isUnknown = unknown.contains(target.accountId);
    if (isUnknown) ++unconfirmed;
    if (target.outcome == TargetOutcome::failed && !isUnknown) ++failed;
    if (target.outcome == TargetOutcome::cancelled && !isUnknown) ++cancelled;
    if (target.outcome == TargetOutcome::awaitingUser) ++waiting;
  }
  std::vector<std::string> parts;
  if (failed > 0) parts.push_back(std::to_string(failed) + " failed");
  if (unconfirmed > 0) parts.push_back(std::to_string(unconfirmed) + " not confirmed");
  if (cancelled > 0) parts.push_back(std::to_string(cancelled) + " cancelled");
  if (waiting > 0) parts.push_back(std::to_string(waiting) + " waiting for you");
  if (parts.empty() && progress.posted == progress.total) {
    return "Posted to " + std::to_string(progress.total) +
           (progress.total == 1 ? " network" : " networks");
  }
  parts.insert(parts.begin(), "Posted to " + std::to_string(progress.posted) + " of " +
                                  std::to_string(progress.total));
  return joined(parts, ", ");
}

PublishSurfaceState reducePublishSurface(const std::optional<PostProgress>& progress,
                                         PublishRunLifecycle lifecycle, PublishWindowState window,
                                         Timestamp /*now*/, int otherRuns,
                                         const std::set<std::string>& outcomeUnknown) {
  PublishSurfaceState state;
  state.backgrounded = !window.visible;
  state.activityPaused = false;
  if (!progress || lifecycle == PublishRunLifecycle::preparing) {
    if (progress) state.postId = progress->postId;
    state.phase = PublishSurfacePhase::preparing;
    state.headline = publishRunsHeadline("Getting your post ready", otherRuns);
    state.inAppNotice = "Getting your post ready\u2026";
    return state;
  }
  const auto& p = *progress;
  const auto& unknown = outcomeUnknown;
  state.postId = p.postId;
  state.posted = p.posted;
  state.total = p.total;
  state.failed = surfaceFailedCount(p, unknown);
  const std::string postedOfTotal =
      std::to_string(p.posted) + " of " + std::to_string(p.total) + " posted";
  const std::string fraction = std::to_string(p.posted) + "/" + std::to_string(p.total);
  for (const auto& target : p.targets) {
    PublishSurfaceNetwork network{target.accountId, surfaceNetworkState(target, unknown),
                                  target.permille};
    if (!target.outcome && target.stage == ProgressStage::serverProcessing &&
        !target.serverPercent) {
      network.permille.reset();
    }
    state.networks.push_back(std::move(network));
  }
  auto failedLabel = [&] {
    if (state.activityLabel && state.failed > 0) {
      state.activityFailedLabel = std::to_string(state.failed) + " failed";
    }
  };

  if (lifecycle == PublishRunLifecycle::finished) {
    const std::string summary = publishRunSummary(p, unknown);
    state.phase = p.total > 0 && p.posted == p.total ? PublishSurfacePhase::done
                                                     : PublishSurfacePhase::partlyDone;
    state.headline = publishRunsHeadline(summary, otherRuns);
    state.inAppNotice = summary;
    state.activityLabel = summary;
    state.pausedLabel = summary;
    state.resultSummary = summary;
    state.activityShortLabel = fraction;
    state.pausedShortLabel = fraction;
    state.postPermille = p.permille;
    failedLabel();
    return state;
  }

  const std::string pausedText = "Paused. " + postedOfTotal + ". Open TOLVARA to finish.";
  const auto current = p.current();
  const bool serverProcessing = current && current->stage == ProgressStage::serverProcessing;
  const std::int64_t waits = serverProcessing ? std::min<std::int64_t>(current->waitPolls, 999) : 0;
  state.systemUnits = p.permille * 1000 + std::max<std::int64_t>(waits, 0);
  const bool anyPermille = std::any_of(p.targets.begin(), p.targets.end(),
                                       [](const auto& t) { return t.permille.has_value(); });
  if (anyPermille) state.postPermille = p.permille;
  const std::int64_t withOutcome = std::count_if(
      p.targets.begin(), p.targets.end(), [](const auto& t) { return t.outcome.has_value(); });
  const std::int64_t position = std::min(withOutcome + 1, p.total);
  if (current) {
    state.stageLabel = publishStageLabel(*current->stage, current->name);
    state.currentNetwork = current->name;
  }
  std::string networkLine;
  if (!current) {
    networkLine = "Posting";
  } else if (serverProcessing) {
    networkLine = "Waiting for " + current->name;
  } else if (current->stage == ProgressStage::handingOff) {
    networkLine = "Waiting for you";
  } else {
    networkLine = "Posting to " + current->name;
  }
  std::vector<std::string> detailParts;
  if (state.stageLabel && *state.stageLabel != networkLine)
    detailParts.push_back(*state.stageLabel);
  if (p.total > 1) {
    detailParts.push_back("Posted to " + std::to_string(p.posted) + " of " +
                          std::to_string(p.total));
  }
  if (!detailParts.empty()) state.detail = joined(detailParts, " \u00b7 ");
  state.headline = publishRunsHeadline(networkLine, otherRuns);
  state.activityShortLabel = fraction;
  state.pausedShortLabel = fraction;
  state.pausedLabel = pausedText;
  if (serverProcessing) {
    state.phase = PublishSurfacePhase::waiting;
    state.inAppNotice =
        !current->label.empty() ? current->label : current->name + " is processing.";
    state.activityLabel = current->name + " is processing";
    state.systemSubtitle = "Waiting for " + current->name;
  } else {
    state.phase = PublishSurfacePhase::posting;
    state.activityLabel = "Posting " + std::to_string(position) + " of " + std::to_string(p.total);
    state.systemSubtitle = state.stageLabel ? *state.stageLabel : *state.activityLabel;
  }
  failedLabel();
  return state;
}

}  // namespace tolvara
