// The sign-in tier of an account as a status pill.
#pragma once

#include "widgets/status_pill.h"

namespace tolvara {

class TierBadge : public StatusPill {
  Q_OBJECT
 public:
  explicit TierBadge(PlatformTier tier, bool compact = false, QWidget* parent = nullptr);
  PlatformTier tier() const { return tier_; }

 private:
  PlatformTier tier_;
};

}  // namespace tolvara
