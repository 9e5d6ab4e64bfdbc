#include "sync/join_preview.h"

#include <algorithm>
#include <utility>

#include "sync/sync_hash.h"

namespace tolvara {
namespace {

bool ofKind(const std::string& key, std::string_view kind) {
  return key.size() > kind.size() && key.starts_with(kind) && key[kind.size()] == ':';
}

const SyncRecord* liveRecord(const SyncDocument& document, const std::string& key) {
  auto found = document.records.find(key);
  return found != document.records.end() && !found->second.deleted() ? &found->second : nullptr;
}

}  // namespace

int SyncPreview::sentOf(std::string_view kind) const {
  return static_cast<int>(
      std::ranges::count_if(sentKeys, [&](const std::string& key) { return ofKind(key, kind); }));
}

int SyncPreview::receivedOf(std::string_view kind) const {
  return static_cast<int>(std::ranges::count_if(
      received, [&](const auto& entry) { return ofKind(entry.first, kind); }));
}

void compareSyncPreview(SyncPreviewPass pass, SyncPreview& preview) {
  std::set<std::string> keys;
  for (const auto& [key, value] : pass.itemsBefore) keys.insert(key);
  for (const auto& [key, value] : pass.itemsAfter) keys.insert(key);
  for (const std::string& key : keys) {
    auto before = pass.itemsBefore.find(key);
    auto after = pass.itemsAfter.find(key);
    // A deletion here is not something received.
    if (after == pass.itemsAfter.end()) continue;
    if (before != pass.itemsBefore.end() && syncHash(before->second) == syncHash(after->second)) {
      continue;
    }
    preview.replaced[key] =
        before != pass.itemsBefore.end() ? std::optional<Json>(before->second) : std::nullopt;
    preview.received[key] = std::move(after->second);
  }

  for (const auto& [key, record] : pass.fileAfter.records) {
    if (record.deleted() || !record.value()) continue;
    auto before = pass.itemsBefore.find(key);
    if (before == pass.itemsBefore.end()) continue;
    const SyncRecord* previous = liveRecord(pass.fileBefore, key);
    if (previous &&
        (record.hash() == previous->hash() || syncHash(before->second) == previous->hash())) {
      continue;
    }
    preview.sent[key] = *record.value();
    preview.overwritten[key] =
        previous && previous->value() ? std::optional<Json>(*previous->value()) : std::nullopt;
  }

  std::vector<std::pair<std::string, int>> counts;
  for (const auto& [key, value] : preview.received) {
    auto record = pass.pulled.records.find(key);
    if (record == pass.pulled.records.end() || record->second.by() == pass.deviceId) continue;
    std::string label = "another device";
    auto device = pass.pulled.devices.find(record->second.by());
    if (device != pass.pulled.devices.end()) {
      label = device->second.label.empty() ? device->second.platform : device->second.label;
    }
    auto counted = std::find_if(counts.begin(), counts.end(),
                                [&](const auto& entry) { return entry.first == label; });
    if (counted == counts.end()) {
      counts.emplace_back(label, 1);
    } else {
      ++counted->second;
    }
  }
  std::stable_sort(counts.begin(), counts.end(),
                   [](const auto& a, const auto& b) { return a.second > b.second; });
  preview.devices.clear();
  for (const auto& [label, count] : counts) preview.devices.push_back(label);
}

Json joinSyncState(std::optional<SyncSeed> seed) {
  if (!seed) return Json::object();
  return *seed == SyncSeed::thisDevice ? Json{{"preferLocal", true}} : Json{{"preferFile", true}};
}

SimulatedSyncBackend::SimulatedSyncBackend(std::optional<SyncBlob> blob, SyncBackend& copiesFrom)
    : blob_(std::move(blob)), copiesFrom_(copiesFrom) {}

std::optional<std::string> SimulatedSyncBackend::write(
    std::span<const std::uint8_t> bytes, const std::optional<std::string>& expectedVersion) {
  (void)expectedVersion;
  const std::string version = "dry-run-" + std::to_string(++writes_);
  blob_ = SyncBlob{std::vector<std::uint8_t>(bytes.begin(), bytes.end()), version};
  return version;
}

void SimulatedSyncBackend::eachConflictCopy(const std::function<void(SyncSideCopy&)>& take) {
  copiesFrom_.eachConflictCopy([&](SyncSideCopy& copy) {
    if (!removed_.contains(copy.name)) take(copy);
  });
}

void SimulatedSyncBackend::removeConflictCopy(const SyncSideCopy& copy) {
  removed_.insert(copy.name);
}

std::optional<SyncBlob> SimulatedSyncBackend::takeWritten() {
  if (writes_ == 0 || !blob_) return std::nullopt;
  return std::exchange(blob_, std::nullopt);
}

}  // namespace tolvara
