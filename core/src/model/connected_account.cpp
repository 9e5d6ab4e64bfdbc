#include "model/connected_account.h"

#include <limits>
#include <stdexcept>

namespace tolvara {

ConnectedAccount ConnectedAccount::copyWith(const Changes& changes) const {
  ConnectedAccount out = *this;
  if (changes.displayName) out.displayName = *changes.displayName;
  if (changes.handle) out.handle = changes.handle;
  if (changes.avatarUrl) out.avatarUrl = changes.avatarUrl;
  if (changes.profileUrl) out.profileUrl = changes.profileUrl;
  if (changes.config) {
    if (!changes.config->is_object()) {
      throw std::invalid_argument("an account's config must be a JSON object");
    }
    out.config = *changes.config;
  }
  if (changes.enabled) out.enabled = *changes.enabled;
  if (changes.lastError) out.lastError = changes.lastError;
  if (changes.clearLastError) out.lastError.reset();
  return out;
}

std::string ConnectedAccount::configString(std::string_view key, std::string_view fallback) const {
  const Json* value = config.is_object() ? json::member(config, key) : nullptr;
  if (!value) return std::string(fallback);
  if (!value->is_string()) json::fail(key, "a string");
  return value->get<std::string>();
}

std::string ConnectedAccount::toString() const {
  std::string out = "ConnectedAccount(";
  out += platformId;
  out += ':';
  out += displayName;
  out += ", ";
  out += enumName(tier);
  out += ')';
  return out;
}

Json ConnectedAccount::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  out["platformId"] = platformId;
  out["tier"] = enumName(tier);
  out["displayName"] = displayName;
  json::putTime(out, "createdAt", createdAt);
  json::putIf(out, "handle", handle);
  json::putIf(out, "avatarUrl", avatarUrl);
  json::putIf(out, "profileUrl", profileUrl);
  out["config"] = config.is_object() ? config : Json::object();
  Json overrides = Json::object();
  for (const auto& [ruleId, limit] : quotaOverrides) overrides[ruleId] = limit;
  out["quotaOverrides"] = std::move(overrides);
  out["enabled"] = enabled;
  json::putIf(out, "lastError", lastError);
  return out;
}

ConnectedAccount ConnectedAccount::fromJson(const Json& json) {
  json::requireObject(json, "an account");
  ConnectedAccount account;
  account.id = json::requireString(json, "id");
  account.platformId = json::requireString(json, "platformId");
  if (!json::member(json, "tier")) json::fail("tier", "a tier name");
  account.tier = json::enumStrict(json, "tier", PlatformTier::openApi);
  account.displayName = json::requireString(json, "displayName");
  account.createdAt = json::requireTimestamp(json, "createdAt");
  account.handle = json::optionalString(json, "handle");
  account.avatarUrl = json::optionalString(json, "avatarUrl");
  account.profileUrl = json::optionalString(json, "profileUrl");
  if (const Json* config = json::optionalObject(json, "config")) account.config = *config;
  if (const Json* overrides = json::optionalObject(json, "quotaOverrides")) {
    for (const auto& [ruleId, limit] : overrides->items()) {
      // Integers only: 250.5, "250" and values past the 64-bit range fail the read.
      if (!limit.is_number_integer() ||
          (limit.is_number_unsigned() &&
           limit.get<std::uint64_t>() >
               static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))) {
        json::fail("quotaOverrides", "an object of integers");
      }
      account.quotaOverrides[ruleId] = limit.get<std::int64_t>();
    }
  }
  account.enabled = json::boolOr(json, "enabled", true);
  account.lastError = json::optionalString(json, "lastError");
  return account;
}

}  // namespace tolvara
