#include "widgets/badges.h"

namespace tolvara {

TierBadge::TierBadge(PlatformTier tier, bool compact, QWidget* parent)
    : StatusPill(tierWord(tier), tierTone(tier), tierIcon(tier), compact, parent), tier_(tier) {
  setObjectName(QStringLiteral("tier-badge"));
}

}  // namespace tolvara
