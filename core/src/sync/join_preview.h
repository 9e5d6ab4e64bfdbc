// What joining an existing sync file would do on this device: what it would receive and
// replace, what it would send and overwrite in the file, which duplicates merge and whose
// devices the incoming data comes from. Worked out from a dry-run pass by comparing before and
// after; nothing here writes anywhere.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "sync/account_identity.h"
#include "sync/sync_backend.h"
#include "sync/sync_document.h"
#include "util/json.h"

namespace tolvara {

struct SyncPreview {
  std::optional<SyncSeed> seed;
  SyncSideSummary here;
  SyncSideSummary file;
  // Keys whose value would change here: the value after joining, and the one before (nothing
  // for an item new here). Deletions are not listed.
  std::map<std::string, Json> received;
  std::map<std::string, std::optional<Json>> replaced;
  std::set<std::string> sentKeys;
  // Keys this device sends: the file's value after joining, and its live value before.
  std::map<std::string, Json> sent;
  std::map<std::string, std::optional<Json>> overwritten;
  std::map<std::string, std::string> merges;
  std::set<std::string> localMerges;
  // Labels of the devices that wrote the received records, most records first.
  std::vector<std::string> devices;

  // Counts by record prefix ("account", "secrets", "post", "setting", "mediaHosts").
  [[nodiscard]] int sentOf(std::string_view kind) const;
  [[nodiscard]] int receivedOf(std::string_view kind) const;
};

// Everything a dry-run pass leaves to compare. Items are keyed prefix + ":" + id.
struct SyncPreviewPass {
  std::string deviceId;
  std::map<std::string, Json> itemsBefore;
  std::map<std::string, Json> itemsAfter;
  SyncDocument fileBefore;
  SyncDocument fileAfter;
  // The file as the pass pulled it: whose records came in.
  SyncDocument pulled;
};

// Fills received, replaced, sent, overwritten and devices; the plan's own answers (seed,
// sides, sent keys, merges) are the caller's to copy. The values after are moved into what is
// received: a large join would hold each of them twice.
void compareSyncPreview(SyncPreviewPass pass, SyncPreview& preview);

// The state a first pass reads to follow the person's choice of seed.
[[nodiscard]] Json joinSyncState(std::optional<SyncSeed> seed);

// The sync file in memory for a dry run: writes never conflict and never leave the process. The
// copies beside the file are those of the store the dry run stands in for, handed over one at a
// time as it reads them; removing one only hides it from the dry run.
class SimulatedSyncBackend : public SyncBackend {
 public:
  SimulatedSyncBackend(std::optional<SyncBlob> blob, SyncBackend& copiesFrom);

  bool atomicWrites() const override { return true; }
  std::chrono::milliseconds deliveryDelay() const override { return {}; }
  void check() override {}
  std::optional<SyncBlob> read() override { return blob_; }
  // Stores the bytes under "dry-run-" and the write's count.
  std::optional<std::string> write(std::span<const std::uint8_t> bytes,
                                   const std::optional<std::string>& expectedVersion) override;
  std::vector<SyncSideCopy> conflictCopies() override { return collectConflictCopies(); }
  void eachConflictCopy(const std::function<void(SyncSideCopy&)>& take) override;
  void removeConflictCopy(const SyncSideCopy& copy) override;

  // The file as the dry run left it, handed over; nothing when the dry run wrote nothing.
  [[nodiscard]] std::optional<SyncBlob> takeWritten();

 private:
  std::optional<SyncBlob> blob_;
  SyncBackend& copiesFrom_;
  std::set<std::string> removed_;
  int writes_ = 0;
};

}  // namespace tolvara
