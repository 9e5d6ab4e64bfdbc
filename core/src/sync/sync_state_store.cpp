#include "sync/sync_state_store.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "storage/json_file.h"
#include "storage/secret_store.h"
#include "sync/sync_document.h"
#include "sync/sync_hash.h"
#include "util/digest.h"
#include "util/secure_random.h"

namespace tolvara {

namespace {

constexpr const char* kHashMembers[] = {"base",        "receiving", "sending",
                                        "sentDeleted", "retiring",  "mergedOver"};
constexpr const char* kKeyField = "key";

std::optional<std::string> fromHex(std::string_view text) {
  if (text.size() % 2 != 0) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]);
    const int low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out.push_back(static_cast<char>(high * 16 + low));
  }
  return out;
}

bool isTrue(const Json& json, const char* key) {
  auto found = json.find(key);
  return found != json.end() && found->is_boolean() && found->get<bool>();
}

void addLandedKey(Json& state, const std::string& recordKey) {
  Json& landed = state["landed"];
  if (!landed.is_array()) landed = Json::array();
  landed.push_back(recordKey);
}

std::optional<Timestamp> timeOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  return parseTimestamp(value.get<std::string>());
}

}  // namespace

bool isSecretBearingSyncKey(std::string_view recordKey) {
  const std::string prefix = syncKeyPrefix(std::string(recordKey));
  return prefix == sync_prefix::kSecrets || prefix == sync_prefix::kMediaHosts;
}

SyncStateKey::SyncStateKey(std::string bytes) : bytes_(std::move(bytes)) {
  if (bytes_.size() != kSize) throw std::invalid_argument("a sync state key has 32 bytes");
  id_ = syncHashKeyId(bytes_);
}

SyncStateKey SyncStateKey::generate() {
  const auto random = secureRandomBytes(kSize);
  return SyncStateKey(std::string(random.begin(), random.end()));
}

std::optional<SyncStateKey> SyncStateKey::fromText(std::string_view text) {
  auto bytes = fromHex(text);
  if (!bytes || bytes->size() != kSize) return std::nullopt;
  return SyncStateKey(std::move(*bytes));
}

std::string SyncStateKey::text() const {
  return lowerHex(bytes_);
}

std::string SyncStateKey::keyed(std::string_view recordKey, std::string_view hash) const {
  return keyedSyncHash(bytes_, recordKey, hash);
}

bool SyncStateKey::made(std::string_view stored) const {
  return keyedSyncHashKeyId(stored) == id_;
}

SyncStateKey loadOrCreateSyncStateKey(SecretStore& keychain) {
  if (auto stored = keychain.read(kSyncStateKeyEntry)) {
    auto found = stored->find(kKeyField);
    if (found != stored->end()) {
      if (auto key = SyncStateKey::fromText(found->second)) return *key;
    }
  }
  SyncStateKey key = SyncStateKey::generate();
  keychain.write(kSyncStateKeyEntry, SecretMap{{kKeyField, key.text()}});
  return key;
}

KeyedSyncStateStore::KeyedSyncStateStore(std::unique_ptr<SyncStateStore> inner, SyncStateKey key)
    : inner_(std::move(inner)), key_(std::move(key)) {}

void KeyedSyncStateStore::write(const Json& state) {
  Json keyed = state;
  if (keyed.is_object()) {
    for (const char* member : kHashMembers) {
      auto found = keyed.find(member);
      if (found == keyed.end() || !found->is_object()) continue;
      for (auto& [recordKey, hash] : found->items()) {
        if (!hash.is_string() || !isSecretBearingSyncKey(recordKey)) continue;
        const std::string& plain = hash.get_ref<const std::string&>();
        if (!isKeyedSyncHash(plain)) hash = key_.keyed(recordKey, plain);
      }
    }
  }
  inner_->write(keyed);
}

void SyncStateStore::noteLanded(const std::string& recordKey, const std::string& hash) {
  (void)hash;
  std::optional<Json> state = read();
  if (!state || !state->is_object()) return;
  addLandedKey(*state, recordKey);
  write(*state);
}

void KeyedSyncStateStore::noteLanded(const std::string& recordKey, const std::string& hash) {
  // Named as the state's "receiving" keeps it.
  const bool keyed = isSecretBearingSyncKey(recordKey) && !isKeyedSyncHash(hash);
  inner_->noteLanded(recordKey, keyed ? key_.keyed(recordKey, hash) : hash);
}

void MemorySyncStateStore::noteLanded(const std::string& recordKey, const std::string& hash) {
  (void)hash;
  std::lock_guard guard(mutex_);
  if (state_ && state_->is_object()) addLandedKey(*state_, recordKey);
}

FileSyncStateStore::FileSyncStateStore(std::filesystem::path path)
    : path_(std::move(path)), landedPath_(path_.string() + ".landed") {}

std::optional<Json> FileSyncStateStore::read() {
  const JsonFile file(path_, JsonFile::kMainFileWriteAttempts);
  const auto held = file.lock();
  std::optional<Json> state;
  try {
    state = file.read();
  } catch (const JsonReadError&) {
    return std::nullopt;
  }
  if (!state || !state->is_object()) return std::nullopt;
  std::ifstream landed(landedPath_, std::ios::binary);
  if (!landed) return state;
  const auto receiving = state->find("receiving");
  if (receiving == state->end() || !receiving->is_object()) return state;
  std::vector<std::string> keys;
  std::string line;
  // A line cut short by a death while it was added reads as no line.
  while (std::getline(landed, line)) {
    const Json note = Json::parse(line, nullptr, false);
    if (!note.is_object()) continue;
    const auto key = note.find("landed");
    const auto hash = note.find("hash");
    if (key == note.end() || hash == note.end() || !key->is_string() || !hash->is_string()) {
      continue;
    }
    const auto noted = receiving->find(key->get_ref<const std::string&>());
    if (noted != receiving->end() && *noted == *hash) keys.push_back(key->get<std::string>());
  }
  // Added once the notes are read: a member added to the state moves the others.
  for (const std::string& key : keys) addLandedKey(*state, key);
  return state;
}

void FileSyncStateStore::write(const Json& state) {
  const JsonFile file(path_, JsonFile::kMainFileWriteAttempts);
  const auto held = file.lock();
  // The state given holds every key the record added. The record goes first: one left beside a
  // newer state by a death would speak for an item received again with the same hash and not yet
  // stored, where a record gone before its state was written is only the notes of a pass that
  // died, which the engine tells at its start by the values it finds.
  std::error_code ignored;
  std::filesystem::remove(landedPath_, ignored);
  file.write(state);
}

void FileSyncStateStore::noteLanded(const std::string& recordKey, const std::string& hash) {
  const JsonFile file(path_, JsonFile::kMainFileWriteAttempts);
  const auto held = file.lock();
  const std::string line = Json{{"landed", recordKey}, {"hash", hash}}.dump() + "\n";
  // Not flushed to the disk: a line lost with the machine is an item stored just before a death,
  // which the engine tells at its start by the value it finds.
  const int fd = ::open(landedPath_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    throw std::system_error(errno, std::generic_category(),
                            "cannot note in " + landedPath_.string());
  }
  std::size_t written = 0;
  while (written < line.size()) {
    const ssize_t n = ::write(fd, line.data() + written, line.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      throw std::system_error(error, std::generic_category(),
                              "cannot note in " + landedPath_.string());
    }
    written += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

void SyncState::settleKeyedHashes(
    const SyncStateKey* key,
    const std::function<std::optional<std::string>(const std::string&)>& local,
    const std::function<const SyncRecord*(const std::string&)>& file) {
  for (auto* hashes : {&base, &receiving, &sending, &sentDeleted, &retiring, &mergedOver}) {
    for (auto& [recordKey, stored] : *hashes) {
      if (!isKeyedSyncHash(stored)) continue;
      const std::optional<std::string> here = local(recordKey);
      const SyncRecord* record = file(recordKey);
      const bool tombstone = record && record->deleted();
      if (key && key->made(stored)) {
        if (here && key->keyed(recordKey, *here) == stored) {
          stored = *here;
        } else if (record && !tombstone && key->keyed(recordKey, record->hash()) == stored) {
          stored = record->hash();
        }
      } else if (tombstone && here) {
        stored = *here;
      }
    }
  }
}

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
  if (!claimsShown.empty()) {
    Json shownJson = Json::object();
    for (const auto& [post, shown] : claimsShown) {
      shownJson[post] =
          Json{{"at", formatTimestamp(shown.at)}, {"since", formatTimestamp(shown.since)}};
    }
    json["claimsShown"] = std::move(shownJson);
  }
  if (lineage) json["lineage"] = lineage->toJson();
  if (!formerLineages.empty()) {
    Json ids = Json::array();
    for (const auto& id : formerLineages) ids.push_back(id);
    json["formerLineages"] = std::move(ids);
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
  if (!meeting.empty()) {
    Json ids = Json::array();
    for (const auto& id : meeting) ids.push_back(id);
    json["meeting"] = std::move(ids);
  }
  putHashes("sending", sending);
  if (!sending.empty() && sendingAt) json["sendingAt"] = formatTimestamp(*sendingAt);
  putHashes("sentDeleted", sentDeleted);
  putHashes("retiring", retiring);
  putHashes("mergedOver", mergedOver);
  if (!mergedOverNothing.empty()) {
    Json keys = Json::array();
    for (const auto& key : mergedOverNothing) keys.push_back(key);
    json["mergedOverNothing"] = std::move(keys);
  }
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
  strings("sentDeleted", state.sentDeleted);
  strings("retiring", state.retiring);
  strings("mergedOver", state.mergedOver);
  if (auto keys = json->find("mergedOverNothing"); keys != json->end() && keys->is_array()) {
    for (const auto& key : *keys) {
      if (key.is_string()) state.mergedOverNothing.insert(key.get<std::string>());
    }
  }
  if (auto seen = json->find("seen"); seen != json->end() && seen->is_object()) {
    for (const auto& [device, value] : seen->items()) {
      if (auto at = timeOf(value)) state.seen[device] = *at;
    }
  }
  if (auto ids = json->find("meeting"); ids != json->end() && ids->is_array()) {
    for (const auto& id : *ids) {
      if (id.is_string() && state.seen.contains(id.get<std::string>())) {
        state.meeting.insert(id.get<std::string>());
      }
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
  if (auto lineage = json->find("lineage"); lineage != json->end()) {
    state.lineage = SyncLineage::tryParse(*lineage);
  }
  if (auto ids = json->find("formerLineages"); ids != json->end() && ids->is_array()) {
    for (const auto& id : *ids) {
      if (id.is_string()) state.formerLineages.push_back(id.get<std::string>());
    }
  }
  if (auto shown = json->find("claimsShown"); shown != json->end() && shown->is_object()) {
    for (const auto& [post, value] : shown->items()) {
      if (!value.is_object()) continue;
      auto at = value.find("at");
      auto since = value.find("since");
      if (at == value.end() || since == value.end()) continue;
      auto claimAt = timeOf(*at);
      auto shownSince = timeOf(*since);
      if (claimAt && shownSince) state.claimsShown[post] = SyncClaimShown{*claimAt, *shownSince};
    }
  }
  return state;
}

}  // namespace tolvara
