// One connected account: network, tier, display, settings and per-rule quota limits. This is
// saved in clear, so tokens and passwords never go here; they live in the secret store
// under the same id.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "model/platform_tier.h"
#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

struct ConnectedAccount {
  std::string id{};  // also the account's name in the secret store
  std::string platformId{};
  PlatformTier tier = PlatformTier::openApi;
  std::string displayName{};
  std::optional<std::string> handle{};
  std::optional<std::string> avatarUrl{};
  std::optional<std::string> profileUrl{};
  Timestamp createdAt{};
  Json config = Json::object();  // always an object; values of any JSON type
  std::map<std::string, std::int64_t> quotaOverrides{};  // QuotaRule id -> limit
  bool enabled = true;
  std::optional<std::string> lastError{};

  bool operator==(const ConnectedAccount&) const = default;

  struct Changes {
    std::optional<std::string> displayName{};
    std::optional<std::string> handle{};
    std::optional<std::string> avatarUrl{};
    std::optional<std::string> profileUrl{};
    std::optional<Json> config{};  // must be an object
    std::optional<bool> enabled{};
    std::optional<std::string> lastError{};
    bool clearLastError = false;
  };
  [[nodiscard]] ConnectedAccount copyWith(const Changes& changes) const;

  // The text under `key`, or the fallback when the key is absent or null. Another type under the
  // key throws JsonReadError rather than being converted.
  [[nodiscard]] std::string configString(std::string_view key,
                                         std::string_view fallback = {}) const;

  // "ConnectedAccount(<platformId>:<displayName>, <tier>)", for logs.
  [[nodiscard]] std::string toString() const;

  [[nodiscard]] Json toJson() const;
  static ConnectedAccount fromJson(const Json& json);
};

}  // namespace tolvara
