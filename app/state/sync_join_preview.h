// The dry run before joining another device's sync file: the sentences describing it, the
// planner that holds the dry-run engine, and the short text that recognises one storage again.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sync/join_preview.h"

namespace tolvara {

class BackupCipher;
class SyncBackend;
class SyncEngine;
class MemorySyncStateStore;

struct SyncJoinSummary {
  std::string headline;
  // Further sentences, in order, shown muted below the headline.
  std::vector<std::string> details;
  // The button that picks the other side's setup.
  std::string switchLabel;
  bool operator==(const SyncJoinSummary&) const = default;
};

// `chosen`: the person picked the winning side; otherwise the engine's own choice stands.
[[nodiscard]] SyncJoinSummary describeJoinPreview(const SyncPreview& preview, bool chosen);

// The provider's name and the values that locate its storage, one per line; empty for an
// unknown or absent provider. `pickedFile`: the folder provider points at a picked sync file.
[[nodiscard]] std::string syncStorageIdentity(const std::optional<std::string>& providerId,
                                              const std::map<std::string, std::string>& config,
                                              bool pickedFile);

// The engine of a dry-run join, over the dialog's backend and a state kept in memory, so that a
// preview never touches this device's sync state. Made by CloudSync::joinPlanner. Its engine
// blocks: call preview() on a worker thread.
class SyncJoinPlanner {
 public:
  struct Parts {
    std::shared_ptr<void> hold;  // the engine with its backend, cipher and state
    SyncEngine* engine = nullptr;
    MemorySyncStateStore* state = nullptr;
  };
  explicit SyncJoinPlanner(std::unique_ptr<Parts> parts);
  ~SyncJoinPlanner();
  SyncJoinPlanner(const SyncJoinPlanner&) = delete;
  SyncJoinPlanner& operator=(const SyncJoinPlanner&) = delete;

  [[nodiscard]] SyncEngine& engine();
  [[nodiscard]] MemorySyncStateStore& stateStore();
  // The dry run of joining (blocking; any thread).
  [[nodiscard]] SyncPreview preview();
  void dispose();

 private:
  std::unique_ptr<Parts> parts_;
};

}  // namespace tolvara
