#include "platform/notification_intent.h"

#include <QString>

#include <vector>

#include "util/base64.h"
#include "util/url.h"
#include "util/utf8.h"

namespace tolvara {

namespace {

std::vector<std::string> splitNotificationPayload(const std::string& payload) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  while (true) {
    const auto colon = payload.find(':', start);
    segments.push_back(payload.substr(start, colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  return segments;
}

// Target keys may hold ":" themselves.
std::string joinPayloadFrom(const std::vector<std::string>& segments, std::size_t first) {
  std::string joined;
  for (std::size_t i = first; i < segments.size(); ++i) {
    if (i > first) joined += ':';
    joined += segments[i];
  }
  return joined;
}

}  // namespace

std::optional<std::string> decodeNotificationLink(const std::string& text) {
  const auto bytes = base64UrlDecode(text);
  if (!bytes || !isValidUtf8(*bytes)) return std::nullopt;
  const auto url = Url::parse(*bytes);
  if (!url) return std::nullopt;
  if (url->scheme != "https" && url->scheme != "http") return std::nullopt;
  if (!url->hasAuthority || url->host.empty()) return std::nullopt;
  return *bytes;
}

std::optional<NotificationIntent> parseNotificationIntent(
    const std::optional<std::string>& payload, const std::optional<std::string>& actionId) {
  if (!payload || payload->empty()) return std::nullopt;
  const auto s = splitNotificationPayload(*payload);
  const std::string& kind = s[0];
  if (kind == "post" && s.size() >= 2) return OpenPostIntent{s[1]};
  if (kind == "publish" && s.size() >= 2) return PublishDueIntent{s[1]};
  if (kind == "signins") return OpenSignInsIntent{};
  if (kind == "handoff" && s.size() >= 3) return RunHandoffIntent{s[1], joinPayloadFrom(s, 2)};
  if (kind == "retry" && s.size() >= 3) {
    if (actionId == "retry") return RetryTargetIntent{s[1], joinPayloadFrom(s, 2)};
    return OpenPostIntent{s[1]};
  }
  if (kind == "posted" && s.size() >= 3) {
    if (actionId == "open_link") {
      auto link = decodeNotificationLink(joinPayloadFrom(s, 2));
      if (!link) return std::nullopt;
      return OpenLinkIntent{*link};
    }
    if (s[1].empty()) return std::nullopt;
    return OpenPostIntent{s[1]};
  }
  return std::nullopt;
}

std::uint32_t notificationId(const std::string& key) {
  std::uint32_t h = 2166136261u;
  const QString text = QString::fromStdString(key);
  for (const QChar unit : text) {
    h = ((h ^ unit.unicode()) * 16777619u) & 0x7FFFFFFFu;
  }
  return h;
}

}  // namespace tolvara
