// One account a post goes to: that account's overrides, its publishing status and the outcome
// of the last attempt.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/post_overrides.h"
#include "model/publish_result.h"
#include "util/enum_names.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

// heldByPlatform: the network has the post and publishes it itself at the result's
// scheduledFor; we do nothing more. Unknown names fail the read instead of guessing a state.
enum class TargetStatus {
  pending,
  publishing,
  published,
  failed,
  awaitingHandoff,
  handedOff,
  skipped,
  heldByPlatform,
  cancelled
};

template <>
struct EnumTraits<TargetStatus> {
  static constexpr std::array<std::string_view, 9> names{"pending", "publishing",      "published",
                                                         "failed",  "awaitingHandoff", "handedOff",
                                                         "skipped", "heldByPlatform",  "cancelled"};
};

struct PostTarget {
  std::string accountId{};  // the ConnectedAccount this target goes to
  PostOverrides overrides{};
  TargetStatus status = TargetStatus::pending;
  std::optional<PublishResult> result{};  // outcome of the last attempt
  std::int64_t attempts = 0;
  std::optional<Timestamp> lastAttemptAt{};
  std::optional<std::string> handoffNote{};
  // Counts the times a copy the network held was taken back, so the next hand-over is a new
  // create on the network and not an answer from its idempotency cache for the deleted one.
  std::int64_t attemptSeries = 0;

  bool operator==(const PostTarget&) const = default;

  struct Changes {
    std::optional<PostOverrides> overrides{};
    std::optional<TargetStatus> status{};
    std::optional<PublishResult> result{};
    bool clearResult = false;
    std::optional<std::int64_t> attempts{};
    std::optional<Timestamp> lastAttemptAt{};
    std::optional<std::string> handoffNote{};
    bool clearHandoffNote = false;
    std::optional<std::int64_t> attemptSeries{};
  };
  // accountId never changes.
  [[nodiscard]] PostTarget copyWith(const Changes& changes) const;

  // A failed result that left something live: remote ids, or a thread broken off part way.
  [[nodiscard]] bool isPartlyLive() const;
  // Partly live and the result says Retry can post the rest.
  [[nodiscard]] bool canResume() const;

  [[nodiscard]] Json toJson() const;
  static PostTarget fromJson(const Json& json);
};

}  // namespace tolvara
