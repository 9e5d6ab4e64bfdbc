// The texts of one network's row on the publish progress sheet, and the small labels around it
// (time left, percent, posted count, elapsed time), as pure functions of the run's progress.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "publish/publish_progress_tracker.h"
#include "storage/publish_journal.h"
#include "util/timestamp.h"

namespace tolvara {

struct TargetRowView {
  std::string text{};
  std::optional<std::string> percent{};  // "25%"
  std::optional<double> fraction{};      // 0 to 1
  bool busy = false;                     // show an indeterminate indicator
  bool operator==(const TargetRowView&) const = default;
};

// `snapshotAt` is when the progress snapshot the target comes from was taken: speed and time
// left are only shown while it is at most 20 seconds old.
[[nodiscard]] TargetRowView targetRowView(const TargetProgress& target, Timestamp now,
                                          std::optional<Timestamp> snapshotAt);

// "about a minute left to send", "about 12 min left to send", "about an hour left to send".
[[nodiscard]] std::string timeLeftLabel(std::chrono::seconds left);
// Whole percent, rounded down: 255 gives "25%".
[[nodiscard]] std::string percentLabel(std::int64_t permille);
// "Posted to 1 of 3".
[[nodiscard]] std::string postedLabel(const PostProgress& progress);
// "0:07", "12:30", "1:02:03"; a negative duration reads "0:00".
[[nodiscard]] std::string elapsedLabel(std::chrono::microseconds elapsed);

// Whether this application instance is publishing the post in the background: its journal
// entry is ours and its heartbeat is at most 120 seconds old.
[[nodiscard]] bool isBackgroundRun(const std::optional<PublishJournalEntry>& entry,
                                   const PublishJournal& journal, Timestamp now);

}  // namespace tolvara
