#include "sync/sync_document.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "backup/backup_exception.h"
#include "sync/sync_hash.h"
#include "util/digest.h"
#include "util/utf8.h"

namespace tolvara {
namespace {

// A time member as written by any device: ISO-8601 text only.
std::optional<Timestamp> timeOf(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return parseTimestamp(found->get_ref<const std::string&>());
}

std::optional<std::string> stringOf(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

std::string textOf(const Json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return {};
  return json::textForm(*found);
}

bool exactlyTrue(const Json& object, const char* key) {
  auto found = object.find(key);
  return found != object.end() && found->is_boolean() && found->get<bool>();
}

template <typename T>
std::map<std::string, T> parseEntries(const Json& document, const char* key) {
  std::map<std::string, T> entries;
  auto found = document.find(key);
  if (found == document.end() || !found->is_object()) return entries;
  for (const auto& [name, value] : found->items()) {
    if (auto parsed = T::tryParse(value)) entries.insert_or_assign(name, std::move(*parsed));
  }
  return entries;
}

template <typename T>
Json entriesToJson(const std::map<std::string, T>& entries) {
  Json out = Json::object();
  for (const auto& [name, value] : entries) out[name] = value.toJson();
  return out;
}

}  // namespace

std::string syncKeyPrefix(std::string_view key) {
  return std::string(key.substr(0, key.find(':')));
}

std::string syncKeyId(std::string_view key) {
  const auto colon = key.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(key.substr(colon + 1));
}

std::string syncKey(std::string_view prefix, std::string_view id) {
  std::string key(prefix);
  key += ':';
  key += id;
  return key;
}

SyncRecord SyncRecord::of(Json value, Timestamp at, std::string by) {
  SyncRecord record;
  record.hash_ = syncHash(value);
  record.value_ = std::make_shared<const Json>(std::move(value));
  record.at_ = at;
  record.by_ = std::move(by);
  return record;
}

SyncRecord SyncRecord::tombstone(Timestamp at, std::string by,
                                 std::optional<std::string> mergedInto) {
  SyncRecord record;
  record.at_ = at;
  record.by_ = std::move(by);
  record.deleted_ = true;
  record.mergedInto_ = std::move(mergedInto);
  return record;
}

Json SyncRecord::toJson() const {
  Json out = Json::object();
  if (deleted_) {
    out["deleted"] = true;
    json::putTime(out, "at", at_);
    out["by"] = by_;
    if (mergedInto_) out["mergedInto"] = *mergedInto_;
  } else {
    out["v"] = value_ ? *value_ : Json();
    json::putTime(out, "at", at_);
    out["by"] = by_;
  }
  return out;
}

std::optional<SyncRecord> SyncRecord::tryParse(const Json& json) {
  return tryParse(Json(json));
}

std::optional<SyncRecord> SyncRecord::tryParse(Json&& json) {
  if (!json.is_object()) return std::nullopt;
  auto at = timeOf(json, "at");
  auto by = stringOf(json, "by");
  if (!at || !by) return std::nullopt;
  if (exactlyTrue(json, "deleted"))
    return tombstone(*at, std::move(*by), stringOf(json, "mergedInto"));
  auto value = json.find("v");
  if (value == json.end()) return std::nullopt;
  return of(std::move(*value), *at, std::move(*by));
}

SyncDeviceInfo SyncDeviceInfo::seen(Timestamp at) const {
  SyncDeviceInfo copy = *this;
  copy.seenAt = at;
  return copy;
}

Json SyncDeviceInfo::toJson() const {
  Json out = Json::object();
  out["label"] = label;
  out["platform"] = platform;
  out["appVersion"] = appVersion;
  json::putTime(out, "seenAt", seenAt);
  return out;
}

std::optional<SyncDeviceInfo> SyncDeviceInfo::tryParse(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  auto seenAt = timeOf(json, "seenAt");
  if (!seenAt) return std::nullopt;
  return SyncDeviceInfo{textOf(json, "label"), textOf(json, "platform"), textOf(json, "appVersion"),
                        *seenAt};
}

Json SyncLease::toJson() const {
  Json out = Json::object();
  out["by"] = by;
  json::putTime(out, "until", until);
  return out;
}

std::optional<SyncLease> SyncLease::tryParse(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  auto holder = stringOf(json, "by");
  auto until = timeOf(json, "until");
  if (!holder || !until) return std::nullopt;
  return SyncLease{std::move(*holder), *until};
}

Json SyncClaim::toJson() const {
  Json out = Json::object();
  out["by"] = by;
  json::putTime(out, "at", at);
  if (publishing) out["publishing"] = true;
  return out;
}

std::optional<SyncClaim> SyncClaim::tryParse(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  auto holder = stringOf(json, "by");
  auto at = timeOf(json, "at");
  if (!holder || !at) return std::nullopt;
  return SyncClaim{std::move(*holder), *at, exactlyTrue(json, "publishing")};
}

Json SyncLineage::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  out["generation"] = generation;
  if (after) out["after"] = *after;
  if (!replaces.empty()) {
    Json ids = Json::array();
    for (const auto& each : replaces) ids.push_back(each);
    out["replaces"] = std::move(ids);
  }
  return out;
}

std::optional<SyncLineage> SyncLineage::tryParse(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  auto id = stringOf(json, "id");
  auto generation = json.find("generation");
  if (!id || id->empty() || generation == json.end() || !json::isInteger(*generation)) {
    return std::nullopt;
  }
  if (generation->is_number_unsigned()
          ? generation->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()
          : generation->get<std::int64_t>() < 1) {
    return std::nullopt;
  }
  const auto value = generation->get<std::int64_t>();
  if (value < 1) return std::nullopt;
  SyncLineage lineage{std::move(*id), value, stringOf(json, "after")};
  // Ids of the wrong shape are dropped, the rest kept.
  if (auto replaces = json.find("replaces"); replaces != json.end() && replaces->is_array()) {
    for (const auto& each : *replaces) {
      if (each.is_string() && !each.get<std::string>().empty()) {
        lineage.replaces.push_back(each.get<std::string>());
      }
    }
  }
  return lineage;
}

Json SyncDocument::toJson(std::string_view writtenBy, Timestamp writtenAt) const {
  Json out = Json::object();
  out["app"] = "TOLVARA";
  out["kind"] = "sync";
  out["syncVersion"] = 1;
  out["writtenBy"] = std::string(writtenBy);
  json::putTime(out, "writtenAt", writtenAt);
  out["devices"] = entriesToJson(devices);
  out["records"] = entriesToJson(records);
  out["leases"] = entriesToJson(leases);
  out["claims"] = entriesToJson(claims);
  if (lineage) out["lineage"] = lineage->toJson();
  return out;
}

std::string SyncDocument::contentHash() const {
  static const Timestamp kFixedTime = *parseTimestamp("2000-01-01T00:00:00.000Z");
  // The same hash as of the whole JSON, with the records' canonical text made and hashed one
  // record at a time: for a large file the JSON tree and its text came to more than the file
  // parsed, on top of it, at every pass.
  SyncDocument rest;
  rest.devices = devices;
  rest.leases = leases;
  rest.claims = claims;
  rest.lineage = lineage;
  const std::string outer = canonicalSyncJson(rest.toJson("", kFixedTime));
  // Found once only: the member before "syncVersion" at the top is "records", and a quote
  // inside a string is escaped.
  static constexpr std::string_view kRecords = ",\"records\":{},\"syncVersion\":1,";
  const std::size_t at = outer.find(kRecords);
  if (at == std::string::npos) return syncHash(toJson("", kFixedTime));
  const std::size_t open = at + std::string_view(",\"records\":{").size();
  Sha256Stream digest;
  digest.update(std::string_view(outer).substr(0, open));
  // Keys in the canonical order, by UTF-16 code units.
  std::vector<std::pair<std::u16string, const std::pair<const std::string, SyncRecord>*>> order;
  order.reserve(records.size());
  for (const auto& entry : records) order.emplace_back(toUtf16(entry.first), &entry);
  std::sort(order.begin(), order.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string piece;
  for (std::size_t n = 0; n < order.size(); ++n) {
    piece = n == 0 ? "" : ",";
    piece += canonicalSyncJson(Json(order[n].second->first));
    piece += ':';
    piece += canonicalSyncJson(order[n].second->second.toJson());
    digest.update(piece);
  }
  digest.update(std::string_view(outer).substr(open));
  return digest.hexDigest();
}

SyncDocument SyncDocument::parse(const Json& json) {
  const bool isSync =
      json.is_object() && stringOf(json, "app") == "TOLVARA" && stringOf(json, "kind") == "sync";
  if (!isSync) throw BackupException(BackupErrorKind::invalidContent, sync_messages::kNotASyncFile);
  auto version = json.find("syncVersion");
  if (version == json.end() || !json::isInteger(*version)) {
    throw BackupException(BackupErrorKind::invalidContent, sync_messages::kNoVersion);
  }
  const bool newer = version->is_number_unsigned() ? version->get<std::uint64_t>() > 1
                                                   : version->get<std::int64_t>() > 1;
  if (newer) throw BackupException(BackupErrorKind::tooNew, sync_messages::kTooNew);

  SyncDocument document;
  document.devices = parseEntries<SyncDeviceInfo>(json, "devices");
  document.records = parseEntries<SyncRecord>(json, "records");
  document.leases = parseEntries<SyncLease>(json, "leases");
  document.claims = parseEntries<SyncClaim>(json, "claims");
  if (auto lineage = json.find("lineage"); lineage != json.end()) {
    document.lineage = SyncLineage::tryParse(*lineage);
  }
  document.writtenBy = stringOf(json, "writtenBy").value_or("");
  return document;
}

void SyncDocument::absorb(const SyncDocument& other, const Resolve& resolve) {
  for (const auto& [key, theirs] : other.records) {
    auto mine = records.find(key);
    if (mine == records.end()) {
      records.emplace(key, theirs);
      continue;
    }
    std::optional<bool> takeTheirs;
    if (resolve) takeTheirs = resolve(key, mine->second, theirs);
    if (takeTheirs.value_or(theirs.at() > mine->second.at())) mine->second = theirs;
  }
  for (const auto& [id, device] : other.devices) {
    auto mine = devices.find(id);
    if (mine == devices.end() || device.seenAt > mine->second.seenAt)
      devices.insert_or_assign(id, device);
  }
  for (const auto& [key, lease] : other.leases) {
    auto mine = leases.find(key);
    if (mine == leases.end() || lease.until > mine->second.until)
      leases.insert_or_assign(key, lease);
  }
  for (const auto& [postId, claim] : other.claims) claims.emplace(postId, claim);
}

namespace {

// Builds the value of a sync file's text, except the entries of its "records": each is built
// apart and made into a record as soon as it ends, and only the record is kept. The last entry
// of a key decides, as it does in the parsed value, and so does the last "records".
class RecordTakingSax {
 public:
  using Dom = nlohmann::detail::json_sax_dom_parser<Json>;
  using Number = Json::number_integer_t;
  using Unsigned = Json::number_unsigned_t;
  using Float = Json::number_float_t;

  RecordTakingSax(Json& rest, std::map<std::string, SyncRecord>& records,
                  const SyncDocumentReader::Keep& keep)
      : rest_(rest, false), records_(records), keep_(keep) {}

  bool null() {
    return scalar([](Dom& dom) { return dom.null(); });
  }
  bool boolean(bool value) {
    return scalar([&](Dom& dom) { return dom.boolean(value); });
  }
  bool number_integer(Number value) {
    return scalar([&](Dom& dom) { return dom.number_integer(value); });
  }
  bool number_unsigned(Unsigned value) {
    return scalar([&](Dom& dom) { return dom.number_unsigned(value); });
  }
  bool number_float(Float value, const Json::string_t& text) {
    return scalar([&](Dom& dom) { return dom.number_float(value, text); });
  }
  bool string(Json::string_t& value) {
    return scalar([&](Dom& dom) { return dom.string(value); });
  }
  bool binary(Json::binary_t& value) {
    return scalar([&](Dom& dom) { return dom.binary(value); });
  }

  bool start_object(std::size_t size) {
    if (entry_) {
      ++entryDepth_;
      return entry_->start_object(size);
    }
    inRecords_ = depth_ == 1 && member_ == "records";
    ++depth_;
    return rest_.start_object(size);
  }
  bool key(Json::string_t& name) {
    if (entry_) return entry_->key(name);
    if (inRecords_ && depth_ == 2) {
      entryKey_ = name;
      records_.erase(name);
      entry_.emplace(entryValue_, false);
      return true;
    }
    if (depth_ == 1) {
      member_ = name;
      if (member_ == "records") records_.clear();
    }
    return rest_.key(name);
  }
  bool end_object() {
    if (entry_) return closeInEntry(entry_->end_object());
    if (--depth_ == 1) inRecords_ = false;
    return rest_.end_object();
  }
  bool start_array(std::size_t size) {
    if (entry_) {
      ++entryDepth_;
      return entry_->start_array(size);
    }
    ++depth_;
    return rest_.start_array(size);
  }
  bool end_array() {
    if (entry_) return closeInEntry(entry_->end_array());
    --depth_;
    return rest_.end_array();
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    return false;
  }

 private:
  template <typename Event>
  bool scalar(Event&& event) {
    if (!entry_) return event(rest_);
    const bool ok = event(*entry_);
    if (entryDepth_ == 0) finishEntry();
    return ok;
  }
  bool closeInEntry(bool ok) {
    if (--entryDepth_ == 0) finishEntry();
    return ok;
  }
  void finishEntry() {
    entry_.reset();
    if (auto record = SyncRecord::tryParse(std::move(entryValue_));
        record && (!keep_ || keep_(entryKey_, *record))) {
      records_.insert_or_assign(entryKey_, std::move(*record));
    }
    entryValue_ = Json();
  }

  Dom rest_;
  std::map<std::string, SyncRecord>& records_;
  const SyncDocumentReader::Keep& keep_;
  // Open arrays and objects of the value, the top-level member being read, and whether the
  // innermost open one is that member's object under "records".
  int depth_ = 0;
  std::string member_;
  bool inRecords_ = false;
  // The entry of "records" being read, apart, and its open arrays and objects.
  std::optional<Dom> entry_;
  Json entryValue_;
  std::string entryKey_;
  int entryDepth_ = 0;
};

}  // namespace

std::optional<Json> SyncDocumentReader::read(std::string_view text) {
  records_.clear();
  Json rest;
  RecordTakingSax sax(rest, records_, keep_);
  if (!json::tryParseTextInto(text, sax)) {
    records_.clear();
    return std::nullopt;
  }
  return rest;
}

SyncDocument SyncDocumentReader::finish(const Json& rest) {
  SyncDocument document = SyncDocument::parse(rest);
  // What "records" held besides entries is nothing: every entry was taken while reading.
  for (auto& [key, record] : records_) document.records.insert_or_assign(key, std::move(record));
  records_.clear();
  return document;
}

}  // namespace tolvara
