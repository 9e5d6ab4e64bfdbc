// What a tap on a notification or one of its buttons asks the application to do, read from the
// payload text the notification carried.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace tolvara {

struct OpenPostIntent {
  std::string postId;
  bool operator==(const OpenPostIntent&) const = default;
};
struct RunHandoffIntent {
  std::string postId;
  std::string targetKey;
  bool operator==(const RunHandoffIntent&) const = default;
};
struct PublishDueIntent {
  std::string postId;
  bool operator==(const PublishDueIntent&) const = default;
};
struct OpenSignInsIntent {
  bool operator==(const OpenSignInsIntent&) const = default;
};
struct RetryTargetIntent {
  std::string postId;
  std::string targetKey;
  bool operator==(const RetryTargetIntent&) const = default;
};
struct OpenLinkIntent {
  std::string link;  // an absolute http or https address
  bool operator==(const OpenLinkIntent&) const = default;
};

using NotificationIntent = std::variant<OpenPostIntent, RunHandoffIntent, PublishDueIntent,
                                        OpenSignInsIntent, RetryTargetIntent, OpenLinkIntent>;

// The intent of a payload and the action pressed (none for a tap on the notification itself);
// nothing when the payload does not parse. Comparisons are exact.
[[nodiscard]] std::optional<NotificationIntent> parseNotificationIntent(
    const std::optional<std::string>& payload, const std::optional<std::string>& actionId);

// The link of a "posted:" payload: base64url of an absolute http(s) address; nothing otherwise.
[[nodiscard]] std::optional<std::string> decodeNotificationLink(const std::string& text);

// The numeric id of a notification key: FNV-1a over its UTF-16 code units, kept to 31 bits.
[[nodiscard]] std::uint32_t notificationId(const std::string& key);

}  // namespace tolvara
