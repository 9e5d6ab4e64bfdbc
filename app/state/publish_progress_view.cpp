#include "state/publish_progress_view.h"

#include <algorithm>

#include "util/byte_size_text.h"
#include "util/joined.h"

namespace tolvara {

namespace {

constexpr auto kFreshSnapshot = std::chrono::seconds(20);
constexpr auto kBackgroundHeartbeat = std::chrono::seconds(120);

std::string rowStageWords(ProgressStage stage, const std::string& name) {
  switch (stage) {
    case ProgressStage::renewingSignIn:
      return "Checking the sign-in";
    case ProgressStage::reading:
      return "Reading the file";
    case ProgressStage::uploading:
      return "Uploading";
    case ProgressStage::serverProcessing:
      return "Waiting for " + name;
    case ProgressStage::posting:
      return "Posting";
    case ProgressStage::handingOff:
      break;
  }
  return "Waiting for you";
}

std::string twoDigits(std::int64_t value) {
  return (value < 10 ? "0" : "") + std::to_string(value);
}

}  // namespace

TargetRowView targetRowView(const TargetProgress& target, Timestamp now,
                            std::optional<Timestamp> snapshotAt) {
  if (!target.stage) return TargetRowView{"Waiting", std::nullopt, std::nullopt, false};
  const ProgressStage stage = *target.stage;
  if (stage == ProgressStage::handingOff) {
    return TargetRowView{"Waiting for you", std::nullopt, std::nullopt, false};
  }
  std::optional<double> fraction;
  if (target.permille) fraction = static_cast<double>(*target.permille) / 1000.0;
  const std::string label =
      !target.label.empty() ? target.label : rowStageWords(stage, target.name);
  const std::string elapsed =
      target.stageStartedAt ? " \u00b7 " + elapsedLabel(now - *target.stageStartedAt) : "";

  if (stage == ProgressStage::serverProcessing) {
    std::string text = label;
    std::optional<std::string> percent;
    if (target.serverPercent) {
      percent = std::to_string(*target.serverPercent) + "%";
      if (label.find('%') == std::string::npos) text += " (" + *percent + ")";
    }
    return TargetRowView{text + elapsed, percent, fraction, true};
  }
  if (stage != ProgressStage::uploading) {
    return TargetRowView{label + elapsed, std::nullopt, fraction, true};
  }

  const bool confirmed = target.confirmedPosition > 0;
  std::optional<std::string> percent;
  if (target.permille && confirmed) percent = percentLabel(*target.permille);
  if (target.resending) {
    return TargetRowView{"Connection dropped, sending again", percent, fraction, !percent};
  }
  if (target.slotTotal && *target.slotTotal > 0) {
    const std::int64_t size = *target.slotTotal;
    if (!confirmed) {
      return TargetRowView{
          label + " \u00b7 Sending " + formatFileSize(size) + " to " + target.name + elapsed,
          std::nullopt, fraction, true};
    }
    const bool fresh = !snapshotAt || now <= *snapshotAt + kFreshSnapshot;
    std::vector<std::string> parts = {
        label, target.name + " has " + formatFileSize(std::min(target.confirmedPosition, size)) +
                   " of " + formatFileSize(size)};
    if (fresh && target.bytesPerSecond)
      parts.push_back(formatFileSize(*target.bytesPerSecond) + "/s");
    if (fresh && target.eta) parts.push_back(timeLeftLabel(*target.eta));
    return TargetRowView{joined(parts, " \u00b7 "), percent, fraction, false};
  }
  return TargetRowView{label + elapsed, percent, fraction, true};
}

std::string timeLeftLabel(std::chrono::seconds left) {
  const std::int64_t s = left.count();
  const std::int64_t m = (s + 59) / 60;
  if (m <= 1) return "about a minute left to send";
  if (m < 60) return "about " + std::to_string(m) + " min left to send";
  const std::int64_t h = (m + 30) / 60;
  if (h == 1) return "about an hour left to send";
  return "about " + std::to_string(h) + " hours left to send";
}

std::string percentLabel(std::int64_t permille) {
  return std::to_string(permille / 10) + "%";
}

std::string postedLabel(const PostProgress& progress) {
  return "Posted to " + std::to_string(progress.posted) + " of " + std::to_string(progress.total);
}

std::string elapsedLabel(std::chrono::microseconds elapsed) {
  const std::int64_t s =
      std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
  const std::int64_t h = s / 3600;
  const std::int64_t m = (s % 3600) / 60;
  const std::string seconds = twoDigits(s % 60);
  if (h > 0) return std::to_string(h) + ":" + twoDigits(m) + ":" + seconds;
  return std::to_string(m) + ":" + seconds;
}

bool isBackgroundRun(const std::optional<PublishJournalEntry>& entry, const PublishJournal& journal,
                     Timestamp now) {
  return entry && entry->owner == journal.ownerId() &&
         now - entry->heartbeatAt <= kBackgroundHeartbeat;
}

}  // namespace tolvara
