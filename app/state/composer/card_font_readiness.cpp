#include "state/composer/card_font_readiness.h"

#include <QFutureWatcher>

#include "fonts/caption_font_reference.h"
#include "media/font_references.h"
#include "media/font_registration.h"

namespace tolvara {

CardFontReadiness::CardFontReadiness(std::filesystem::path dataDir, QObject* parent)
    : QObject(parent), dataDir_(std::move(dataDir)) {
  // A registration may make a missing font loadable: those are asked again.
  connect(&FontRegistry::instance(), &FontRegistry::revisionChanged, this, [this] {
    bool dropped = false;
    for (auto it = known_.begin(); it != known_.end();) {
      if (it->second == std::optional<bool>(false)) {
        it = known_.erase(it);
        dropped = true;
      } else {
        ++it;
      }
    }
    if (dropped) Q_EMIT changed();
  });
}

std::optional<bool> CardFontReadiness::ready(const Json& font) {
  const std::optional<CaptionFontReference> reference = CaptionFontReference::tryParse(font);
  if (!reference) return false;
  if (CaptionFonts::instance().registeredAlias(reference)) return true;
  const std::string key = reference->loadKey();
  if (const auto found = known_.find(key); found != known_.end()) return found->second;
  known_[key] = std::nullopt;
  auto* watcher = new QFutureWatcher<bool>(this);
  connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, key] {
    watcher->deleteLater();
    // A load that failed or was given up counts as not on this device.
    bool usable = false;
    try {
      usable = !watcher->future().isCanceled() && watcher->result();
    } catch (...) {
    }
    const auto found = known_.find(key);
    if (found == known_.end() || found->second) return;
    found->second = usable;
    Q_EMIT changed();
  });
  watcher->setFuture(CaptionFonts::instance().prepare(dataDir_, *reference));
  return std::nullopt;
}

}  // namespace tolvara
