// The outcome of one attempt to publish a post to one account (live, handed off, held by the
// network, or failed) and the error that explains a failure to the user.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/clock.h"
#include "util/enum_names.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

enum class PublishErrorKind {
  auth,           // refused or expired sign-in
  quota,          // rate limit or quota
  validation,     // content refused
  network,        // transport failure or lost answer
  platform,       // server error or unexpected answer
  unsupported,    // not possible on this network or tier
  configuration,  // missing or wrong setting / account detail
  cancelled,      // by the user
};

template <>
struct EnumTraits<PublishErrorKind> {
  static constexpr std::array<std::string_view, 8> names{"auth",          "quota",    "validation",
                                                         "network",       "platform", "unsupported",
                                                         "configuration", "cancelled"};
};

struct PublishError {
  PublishErrorKind kind = PublishErrorKind::platform;
  std::string message{};  // the complete sentence shown to the user
  bool retryable = false;
  std::optional<int> statusCode{};
  std::optional<std::string> raw{};  // clipped answer body, for diagnosis
  std::optional<std::chrono::microseconds> retryAfter{};
  std::optional<bool> uploadInterrupted{};  // nullopt means unknown, not false
  bool notAllowed = false;                  // a hard no for this account: retrying cannot help
  bool outcomeUnknown = false;  // sent, answer lost: the post may exist; never resend blindly

  bool operator==(const PublishError&) const = default;

  // The message without its one final full stop, for embedding in a longer sentence.
  [[nodiscard]] std::string clause() const;

  // "TOLVARA could not confirm this. Check <where> before retrying."
  [[nodiscard]] static std::string unconfirmedMessage(std::string_view where);

  // A thread that broke off after `postedIds`: the user has to finish it by hand. Answers this
  // error unchanged when nothing was posted.
  [[nodiscard]] PublishError asPartialThread(const std::vector<std::string>& postedIds,
                                             std::int64_t total) const;
  // A thread that broke off after `postedIds` and that Retry can finish. Answers this error
  // unchanged when nothing was posted.
  [[nodiscard]] PublishError asResumableThread(const std::vector<std::string>& postedIds,
                                               std::int64_t total) const;
  // A series of posts that broke off after `liveCount` posts; always a new error.
  [[nodiscard]] PublishError asResumableSeries(std::int64_t liveCount, std::int64_t total) const;

  // Not retryable and worded "Part N of M failed: ..." / "Post N of M failed: ...".
  [[nodiscard]] bool isPartialThread() const;
  [[nodiscard]] bool isPartialSeries() const;

  // "PublishError(<kind>: <message>)"
  [[nodiscard]] std::string toString() const;

  [[nodiscard]] Json toJson() const;
  static PublishError fromJson(const Json& json);
};

// The optional parts of PublishResult::ok.
struct PublishOkDetails {
  std::optional<std::string> remoteUrl{};
  std::vector<std::string> threadRemoteIds{};
  std::vector<std::string> additionalRemoteIds{};
  std::vector<std::string> seriesRemoteIds{};
  std::optional<std::string> notice{};
};

// The optional parts of PublishResult::scheduled.
struct PublishScheduledDetails {
  std::optional<std::string> remoteUrl{};
  std::optional<std::string> notice{};
};

// The optional parts of PublishResult::partialFailure: what is already live.
struct PublishPartialDetails {
  std::vector<std::string> threadRemoteIds{};
  std::vector<std::string> additionalRemoteIds{};
  std::vector<std::string> seriesRemoteIds{};
  std::optional<Timestamp> publishedAt{};
  bool resumable = false;
};

struct PublishResult {
  bool success = false;
  std::optional<std::string> remoteId{};  // the network's id of the (first) post
  std::optional<std::string> remoteUrl{};
  std::optional<PublishError> error{};  // present on failures
  std::vector<std::string> threadRemoteIds{};
  bool handedOff = false;  // the user finishes it on the network
  std::optional<Timestamp> publishedAt{};
  std::optional<Timestamp> scheduledFor{};         // when the network itself will publish it
  std::vector<std::string> additionalRemoteIds{};  // e.g. a story beside the feed post
  std::vector<std::string> seriesRemoteIds{};
  bool resumable = false;  // a failure that left posts live; Retry posts only what is missing
  std::optional<std::string> notice{};

  bool operator==(const PublishResult&) const = default;

  // Live now: published at the clock's current time.
  [[nodiscard]] static PublishResult ok(std::optional<std::string> remoteId,
                                        PublishOkDetails details = {},
                                        const Clock& clock = systemClock);

  [[nodiscard]] static PublishResult failure(PublishError error);

  // Held by the network, which publishes it itself at `scheduledFor`.
  [[nodiscard]] static PublishResult scheduled(std::optional<std::string> remoteId,
                                               Timestamp scheduledFor,
                                               PublishScheduledDetails details = {});

  // Sets `handedOff`; not named `handedOff()` because the field has that name.
  [[nodiscard]] static PublishResult handedOffResult(std::optional<std::string> remoteUrl = {});

  // A failure that keeps everything already live.
  [[nodiscard]] static PublishResult partialFailure(PublishError error,
                                                    std::optional<std::string> remoteId = {},
                                                    std::optional<std::string> remoteUrl = {},
                                                    PublishPartialDetails details = {});

  // The result as a post keeps it: the error's message and raw answer cut to kKeptTextUnits,
  // and the remote address dropped unless it is an http or https address (it came from the
  // network and is opened on a click).
  [[nodiscard]] PublishResult keptForm() const;

  // Duplicates removed, first place kept: remoteId, thread, additional, series.
  [[nodiscard]] std::vector<std::string> allRemoteIds() const;

  // "PublishResult.ok(<id>)", "PublishResult.scheduled(...)", "PublishResult.failure(...)".
  [[nodiscard]] std::string toString() const;

  [[nodiscard]] Json toJson() const;
  static PublishResult fromJson(const Json& json);
};

}  // namespace tolvara
