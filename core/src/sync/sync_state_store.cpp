#include "sync/sync_state_store.h"

#include "sync/sync_document.h"

namespace tolvara {

namespace {

bool isTrue(const Json& json, const char* key) {
  auto found = json.find(key);
  return found != json.end() && found->is_boolean() && found->get<bool>();
}

std::optional<Timestamp> timeOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return parseTimestamp(value.get<std::string>());
}

}  // namespace

Json SyncState::toJson() const {
  Json json = Json::object();
  Json baseJson = Json::object();
  for (const auto& [key, hash] : base) baseJson[key] = hash;
  json["base"] = std::move(baseJson);
  json["joined"] = joined;
  if (lastSyncAt) json["lastSyncAt"] = formatTimestamp(*lastSyncAt);
  if (!claims.empty()) {
    Json claimsJson = Json::object();
    for (const auto& [post, by] : claims) claimsJson[post] = by;
    json["claims"] = std::move(claimsJson);
  }
  if (!seen.empty()) {
    Json seenJson = Json::object();
    for (const auto& [device, at] : seen) seenJson[device] = formatTimestamp(at);
    json["seen"] = std::move(seenJson);
  }
  if (!joined && seed == SyncSeed::thisDevice) json["preferLocal"] = true;
  if (!joined && seed == SyncSeed::file) json["preferFile"] = true;
  if (!aliases.empty()) {
    Json aliasesJson = Json::object();
    for (const auto& [retired, alias] : aliases) {
      aliasesJson[syncKey(sync_prefix::kAccount, retired)] =
          Json{{"into", alias.into}, {"at", formatTimestamp(alias.at)}};
    }
    json["aliases"] = std::move(aliasesJson);
  }
  auto putHashes = [&](const char* member, const std::map<std::string, std::string>& hashes) {
    if (hashes.empty()) return;
    Json out = Json::object();
    for (const auto& [key, hash] : hashes) out[key] = hash;
    json[member] = std::move(out);
  };
  putHashes("receiving", receiving);
  if (!arriving.empty()) {
    Json keys = Json::array();
    for (const auto& key : arriving) keys.push_back(key);
    json["arriving"] = std::move(keys);
  }
  if (!landed.empty()) {
    Json keys = Json::array();
    for (const auto& key : landed) keys.push_back(key);
    json["landed"] = std::move(keys);
  }
  putHashes("sending", sending);
  if (!sending.empty() && sendingAt) json["sendingAt"] = formatTimestamp(*sendingAt);
  return json;
}

SyncState SyncState::fromJson(const std::optional<Json>& json) {
  SyncState state;
  if (!json || !json->is_object()) return state;
  auto strings = [&](const char* member, std::map<std::string, std::string>& into) {
    auto found = json->find(member);
    if (found == json->end() || !found->is_object()) return;
    for (const auto& [key, value] : found->items()) {
      if (value.is_string()) into[key] = value.get<std::string>();
    }
  };
  strings("base", state.base);
  state.joined = isTrue(*json, "joined");
  if (auto last = json->find("lastSyncAt"); last != json->end()) state.lastSyncAt = timeOf(*last);
  strings("claims", state.claims);
  strings("receiving", state.receiving);
  auto noted = [&](const char* member, std::set<std::string>& into) {
    auto keys = json->find(member);
    if (keys == json->end() || !keys->is_array()) return;
    for (const auto& key : *keys) {
      if (key.is_string() && state.receiving.contains(key.get<std::string>())) {
        into.insert(key.get<std::string>());
      }
    }
  };
  noted("arriving", state.arriving);
  noted("landed", state.landed);
  strings("sending", state.sending);
  if (auto at = json->find("sendingAt"); at != json->end()) state.sendingAt = timeOf(*at);
  if (auto seen = json->find("seen"); seen != json->end() && seen->is_object()) {
    for (const auto& [device, value] : seen->items()) {
      if (auto at = timeOf(value)) state.seen[device] = *at;
    }
  }
  if (isTrue(*json, "preferLocal")) {
    state.seed = SyncSeed::thisDevice;
  } else if (isTrue(*json, "preferFile")) {
    state.seed = SyncSeed::file;
  }
  if (auto aliases = json->find("aliases"); aliases != json->end() && aliases->is_object()) {
    for (const auto& [key, value] : aliases->items()) {
      if (!value.is_object()) continue;
      auto into = value.find("into");
      auto at = value.find("at");
      if (into == value.end() || !into->is_string() || at == value.end()) continue;
      auto when = timeOf(*at);
      if (!when) continue;
      const std::string retired =
          syncKeyPrefix(key) == sync_prefix::kAccount ? syncKeyId(key) : key;
      state.aliases[retired] = SyncAlias{into->get<std::string>(), *when};
    }
  }
  return state;
}

}  // namespace tolvara
