// The one summary of a publish run that the window shows and the publish host receives: phase,
// headline, detail, activity labels, counts, one entry per network and, at the end, the result.
// Everything here is a pure function of the run's latest progress snapshot.
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "publish/publish_progress_tracker.h"
#include "util/enum_names.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

enum class PublishSurfacePhase { preparing, posting, waiting, done, partlyDone };

template <>
struct EnumTraits<PublishSurfacePhase> {
  static constexpr std::array<std::string_view, 5> names{"preparing", "posting", "waiting", "done",
                                                         "partlyDone"};
};

// Where a run stands; it never goes back.
enum class PublishRunLifecycle { preparing, running, finished };

struct PublishWindowState {
  bool visible = true;  // the application is in front
};

struct PublishSurfaceNetwork {
  std::string id{};     // account id
  std::string state{};  // "pending", "working", "waiting", "posted", "failed", ...
  std::optional<std::int64_t> permille{};
  bool operator==(const PublishSurfaceNetwork&) const = default;
};

struct PublishSurfaceState {
  std::optional<std::string> postId{};
  PublishSurfacePhase phase = PublishSurfacePhase::preparing;
  std::string headline{};
  std::optional<std::string> detail{};
  std::optional<std::string> inAppNotice{};
  std::optional<std::string> leaveWarning{};
  std::optional<std::string> activityLabel{};
  std::optional<std::string> activityShortLabel{};
  std::optional<std::string> pausedLabel{};
  std::optional<std::string> pausedShortLabel{};
  std::optional<std::string> activityFailedLabel{};
  bool activityPaused = false;
  std::optional<std::string> stageLabel{};
  std::optional<std::string> currentNetwork{};
  std::optional<std::int64_t> postPermille{};
  std::int64_t posted = 0;
  std::int64_t failed = 0;
  std::int64_t total = 0;
  std::vector<PublishSurfaceNetwork> networks{};
  std::optional<std::int64_t> systemUnits{};
  std::optional<std::string> systemSubtitle{};
  bool backgrounded = false;
  std::optional<std::string> resultSummary{};

  bool operator==(const PublishSurfaceState&) const = default;

  // The publish host's map: 20 keys in a fixed order, absent values as null; the notice, the
  // leave warning and the result summary stay out.
  [[nodiscard]] Json toSnapshot() const;
};

[[nodiscard]] PublishSurfaceState reducePublishSurface(
    const std::optional<PostProgress>& progress, PublishRunLifecycle lifecycle,
    PublishWindowState window, Timestamp now, int otherRuns = 0,
    const std::set<std::string>& outcomeUnknown = {});

// preparing without progress, finished once every target has an outcome, running otherwise.
[[nodiscard]] PublishRunLifecycle publishLifecycleOf(const std::optional<PostProgress>& progress);

// "Posting to 1 network", "Posting to 3 networks".
[[nodiscard]] std::string publishSurfaceTitle(std::size_t count);

// The headline itself, or "Posting N posts" while other runs go on beside it.
[[nodiscard]] std::string publishRunsHeadline(const std::string& headline, int otherRuns);

// The one-line result of a run: "Posted to 3 networks", "Posted to 1 of 3, 1 failed, ...".
[[nodiscard]] std::string publishRunSummary(const PostProgress& progress,
                                            const std::set<std::string>& unknown = {});

// What one target's stage is doing, named for its network ("Sending to Mastodon").
[[nodiscard]] std::string publishStageLabel(ProgressStage stage, const std::string& name);

}  // namespace tolvara
