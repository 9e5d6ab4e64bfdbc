#include "quota/quota_status.h"

#include <algorithm>

namespace tolvara {

double QuotaStatus::fraction() const {
  if (limit == 0) return 1.0;
  return std::clamp(static_cast<double>(used) / static_cast<double>(limit), 0.0, 1.0);
}

std::string QuotaStatus::toString() const {
  return rule.id + ": " + std::to_string(used) + "/" + std::to_string(limit);
}

}  // namespace tolvara
