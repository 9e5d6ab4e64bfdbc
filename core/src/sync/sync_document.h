// The content of the shared sync file: records of every synced item, the devices that wrote
// the file, renewal leases and publish claims, with the file's JSON form and the rule by which
// one document absorbs another (a conflict copy).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"
#include "util/timestamp.h"

namespace tolvara {

// Record keys are a source prefix, ":" and the item id.
namespace sync_prefix {
inline constexpr std::string_view kAccount = "account";
inline constexpr std::string_view kSecrets = "secrets";
inline constexpr std::string_view kPost = "post";
inline constexpr std::string_view kSetting = "setting";
inline constexpr std::string_view kMediaHosts = "mediaHosts";
inline constexpr std::string_view kAlias = "alias";
}  // namespace sync_prefix

// The text before the first ":" (the whole key when there is none).
std::string syncKeyPrefix(std::string_view key);
// The text after the first ":" (empty when there is none).
std::string syncKeyId(std::string_view key);
std::string syncKey(std::string_view prefix, std::string_view id);

// One value of one item, or its tombstone. Immutable; the value is shared between copies.
class SyncRecord {
 public:
  static SyncRecord of(Json value, Timestamp at, std::string by);
  static SyncRecord tombstone(Timestamp at, std::string by,
                              std::optional<std::string> mergedInto = std::nullopt);

  // Nothing on a tombstone; a live record may hold null.
  const Json* value() const { return value_.get(); }
  // syncHash of the value; empty on a tombstone.
  const std::string& hash() const { return hash_; }
  Timestamp at() const { return at_; }
  const std::string& by() const { return by_; }
  bool deleted() const { return deleted_; }
  const std::optional<std::string>& mergedInto() const { return mergedInto_; }

  Json toJson() const;
  // Nothing for an entry of the wrong shape.
  static std::optional<SyncRecord> tryParse(const Json& json);
  // The same, taking the value out of the entry.
  static std::optional<SyncRecord> tryParse(Json&& json);

 private:
  SyncRecord() = default;
  std::shared_ptr<const Json> value_;
  std::string hash_;
  Timestamp at_{};
  std::string by_;
  bool deleted_ = false;
  std::optional<std::string> mergedInto_;
};

struct SyncDeviceInfo {
  std::string label;
  std::string platform;
  std::string appVersion;
  Timestamp seenAt{};

  SyncDeviceInfo seen(Timestamp at) const;
  Json toJson() const;
  static std::optional<SyncDeviceInfo> tryParse(const Json& json);
  bool operator==(const SyncDeviceInfo&) const = default;
};

// A shared renewal held by one device until a moment.
struct SyncLease {
  std::string by;
  Timestamp until{};

  // True while `until` is strictly after `at`.
  bool liveAt(Timestamp at) const { return until > at; }
  Json toJson() const;
  static std::optional<SyncLease> tryParse(const Json& json);
  bool operator==(const SyncLease&) const = default;
};

// Which device may publish a scheduled post.
struct SyncClaim {
  std::string by;
  Timestamp at{};
  bool publishing = false;

  Json toJson() const;
  static std::optional<SyncClaim> tryParse(const Json& json);
  bool operator==(const SyncClaim&) const = default;
};

// Where a file's history began. A device that finds no file makes one anew: a random id, a
// generation one above the newest this device knew, so that a file made later outranks every
// file of an earlier lineage, and the lineage of the file it had synced with before ("after":
// empty for a file of no lineage, none when it had synced with none). Sealed with the rest, so
// nobody without the passphrase makes one. Files written before lineages existed have none.
//
// After a deletion several devices may each make a file anew before any sees another's, and a
// late cloud keeps one of them. "replaces" names the lineages this one took the place of
// besides "after": the earlier ones it carries on from, and the concurrent ones merged into it,
// so that a file of any of them met later is an older one. Written only when not empty.
struct SyncLineage {
  std::string id;
  std::int64_t generation = 0;
  std::optional<std::string> after;
  std::vector<std::string> replaces = {};

  Json toJson() const;
  static std::optional<SyncLineage> tryParse(const Json& json);
  bool operator==(const SyncLineage&) const = default;
};

class SyncDocument {
 public:
  // Asked when both documents hold a record under one key: true takes theirs, false keeps
  // mine, nothing lets the newer "at" win (a tie keeps mine).
  using Resolve = std::function<std::optional<bool>(const std::string& key, const SyncRecord& mine,
                                                    const SyncRecord& theirs)>;

  std::map<std::string, SyncRecord> records;
  std::map<std::string, SyncDeviceInfo> devices;
  std::map<std::string, SyncLease> leases;
  std::map<std::string, SyncClaim> claims;
  std::optional<SyncLineage> lineage;
  // The device that wrote the file, as read from it ("writtenBy"); empty for a document made
  // here. Not part of the content: toJson takes the writer of the file it makes.
  std::string writtenBy;

  // The file's JSON object, members in the file's order.
  Json toJson(std::string_view writtenBy, Timestamp writtenAt) const;
  // Throws BackupException (invalidContent or tooNew) for an object that is not a sync document
  // this version can read; entries of the wrong shape are dropped.
  static SyncDocument parse(const Json& json);
  // syncHash of the JSON with an empty writer and a fixed time: equal exactly when the
  // content is, whoever wrote it when.
  std::string contentHash() const;
  // Fresh maps; the records themselves are immutable and shared.
  SyncDocument copy() const { return *this; }
  void absorb(const SyncDocument& other, const Resolve& resolve = {});
};

// Reads the sync file's JSON text as SyncDocument::parse reads its value, making each record as
// soon as its entry is read and letting that part of the value go: the value of a large file is
// never held whole beside the records made of it.
class SyncDocumentReader {
 public:
  // Whether a record read is kept; a reader that needs only some of them lets the rest go at
  // once. Nothing keeps every record.
  using Keep = std::function<bool(const std::string& key, const SyncRecord& record)>;
  explicit SyncDocumentReader(Keep keep = {}) : keep_(std::move(keep)) {}

  // The value of the text without the records, which are kept here; nothing for text that is
  // not JSON (as json::tryParseText).
  [[nodiscard]] std::optional<Json> read(std::string_view text);
  // SyncDocument::parse of that value, with the records read; throws as it does.
  [[nodiscard]] SyncDocument finish(const Json& rest);

 private:
  Keep keep_;
  std::map<std::string, SyncRecord> records_;
};

namespace sync_messages {
inline constexpr const char* kNotASyncFile = "This is not a TOLVARA sync file.";
inline constexpr const char* kNoVersion = "The sync file has no version.";
inline constexpr const char* kTooNew =
    "The sync file was written by a newer TOLVARA. Update TOLVARA on this device.";
}  // namespace sync_messages

}  // namespace tolvara
