#include "storage/sign_in_warning_ledger.h"

#include <charconv>

namespace tolvara {

namespace {

std::optional<Timestamp> timeOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return parseTimestamp(value.get<std::string>());
}

}  // namespace

Json SignInWarningEntry::toJson() const {
  Json obj = Json::object();
  json::putTime(obj, "expiresAt", expiresAt);
  json::putTime(obj, "firstKnownAt", firstKnownAt);
  if (!fired.empty()) obj["fired"] = Json(std::vector<std::int64_t>(fired.begin(), fired.end()));
  if (!planned.empty()) {
    Json plans = Json::object();
    for (const auto& [k, at] : planned) plans[std::to_string(k)] = formatTimestamp(at);
    obj["planned"] = plans;
  }
  return obj;
}

std::optional<SignInWarningEntry> SignInWarningEntry::tryParse(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  const Json* expires = json::member(json, "expiresAt");
  const Json* first = json::member(json, "firstKnownAt");
  if (expires == nullptr || first == nullptr) return std::nullopt;
  auto expiresAt = timeOf(*expires);
  auto firstKnownAt = timeOf(*first);
  if (!expiresAt || !firstKnownAt) return std::nullopt;
  SignInWarningEntry entry{.expiresAt = *expiresAt, .firstKnownAt = *firstKnownAt};
  if (const Json* fired = json::member(json, "fired")) {
    if (!fired->is_array()) return std::nullopt;
    for (const auto& k : *fired) {
      if (!k.is_number_integer()) return std::nullopt;
      entry.fired.insert(k.get<std::int64_t>());
    }
  }
  if (const Json* planned = json::member(json, "planned")) {
    if (!planned->is_object()) return std::nullopt;
    for (const auto& [key, value] : planned->items()) {
      std::int64_t k = 0;
      const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), k);
      if (ec != std::errc() || end != key.data() + key.size() || key.empty()) return std::nullopt;
      auto at = timeOf(value);
      if (!at) return std::nullopt;
      entry.planned[k] = *at;
    }
  }
  return entry;
}

SignInWarningLedger SignInWarningLedger::copyWith(std::map<std::string, std::string> banner) const {
  return SignInWarningLedger{
      .entries = entries, .refused = refused, .bannerClosed = std::move(banner)};
}

Json SignInWarningLedger::toJson() const {
  Json obj = Json::object();
  Json entryMap = Json::object();
  for (const auto& [id, entry] : entries) entryMap[id] = entry.toJson();
  Json refusedMap = Json::object();
  for (const auto& [id, at] : refused) refusedMap[id] = formatTimestamp(at);
  Json banner = Json::object();
  for (const auto& [id, key] : bannerClosed) banner[id] = key;
  obj["entries"] = entryMap;
  obj["refused"] = refusedMap;
  obj["bannerClosed"] = banner;
  return obj;
}

SignInWarningLedger SignInWarningLedger::fromJson(const Json& json) {
  SignInWarningLedger ledger;
  if (!json.is_object()) return ledger;
  if (const Json* entries = json::member(json, "entries"); entries && entries->is_object()) {
    for (const auto& [id, value] : entries->items()) {
      if (auto entry = SignInWarningEntry::tryParse(value)) ledger.entries[id] = *entry;
    }
  }
  if (const Json* refused = json::member(json, "refused"); refused && refused->is_object()) {
    for (const auto& [id, value] : refused->items()) {
      if (auto at = timeOf(value)) ledger.refused[id] = *at;
    }
  }
  if (const Json* banner = json::member(json, "bannerClosed"); banner && banner->is_object()) {
    for (const auto& [id, value] : banner->items()) {
      ledger.bannerClosed[id] = value.is_string() ? value.get<std::string>() : value.dump();
    }
  }
  return ledger;
}

}  // namespace tolvara
