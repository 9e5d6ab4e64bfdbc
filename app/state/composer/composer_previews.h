// For every selected account, what it will receive of the post being written and what the user
// should know about it; how many targets are ready; and, with automatic targets on, why each
// candidate left out was left out.
#pragma once

#include <QObject>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "model/connected_account.h"
#include "publish/target_preview.h"
#include "state/app_settings.h"
#include "state/composer/composer_state.h"

namespace tolvara {

class ComposerNotifier;

struct ComposerReadiness {
  int ready = 0;
  int blocked = 0;  // at least one error
  int handoff = 0;
  bool operator==(const ComposerReadiness&) const = default;
};

// Variants resolved during one rebuild, shared by accounts that resolve alike.
class ComposerResolutionMemo;

// What previews read besides the post being written.
struct ComposerPreviewContext {
  const std::vector<ConnectedAccount>* accounts = nullptr;
  const AppSettings* settings = nullptr;
  const AdapterRegistry* registry = nullptr;
  bool demo = false;
  bool mediaHostConfigured = false;
  Timestamp now{};
  ComposerResolutionMemo* memo = nullptr;  // optional
};

// One account's preview, or none when the account is not selected or its network is unknown.
[[nodiscard]] std::optional<TargetPreview> composerPreviewFor(
    const ComposerState& state, const Post& previewPost, const ConnectedAccount& account,
    const ComposerPreviewContext& context);
// Every selected account's preview, in account-list order.
[[nodiscard]] std::vector<TargetPreview> composerPreviews(const ComposerState& state,
                                                          const ComposerPreviewContext& context);
// Disabled accounts do not count.
[[nodiscard]] ComposerReadiness composerReadiness(const std::vector<TargetPreview>& previews);
// Empty while automatic targets are off.
[[nodiscard]] std::map<std::string, std::string> automaticSkipReasons(
    const ComposerState& state, const std::vector<ConnectedAccount>& accounts,
    const AdapterRegistry& registry, const AppSettings& settings);

// Keeps the previews of the composer current: one rebuild per burst of edits, and only the
// accounts an edit can change are resolved again.
class ComposerPreviews : public QObject {
  Q_OBJECT

 public:
  struct Inputs {
    std::function<const std::vector<ConnectedAccount>&()> accounts;
    std::function<const AppSettings&()> settings;
    std::function<std::shared_ptr<const AdapterRegistry>()> registry;
    std::function<bool()> demo;
    std::function<bool()> mediaHostConfigured;
    Clock clock = systemClock;
  };

  ComposerPreviews(ComposerNotifier& composer, Inputs inputs, QObject* parent = nullptr);

  // Rebuilt first when something changed since the last read.
  [[nodiscard]] const std::vector<TargetPreview>& previews();
  [[nodiscard]] ComposerReadiness readiness();
  [[nodiscard]] const std::map<std::string, std::string>& skipReasons();

  // Accounts, settings or the registry changed: every preview is built again.
  void inputsChanged();

 Q_SIGNALS:
  void changed();

 private:
  void markDirty();
  void rebuild();

  ComposerNotifier& composer_;
  Inputs inputs_;
  bool dirty_ = true;
  bool rebuildQueued_ = false;
  bool everything_ = true;
  std::shared_ptr<const ComposerState> builtFrom_;
  std::vector<TargetPreview> previews_;
  std::map<std::string, std::string> skipReasons_;
};

}  // namespace tolvara
