#include "model/platform_descriptor.h"

#include <algorithm>

namespace tolvara {

PlatformDescriptor PlatformDescriptor::copyWith(const Changes& changes) const {
  PlatformDescriptor out = *this;
  if (changes.text) out.text = *changes.text;
  if (changes.media) out.media = *changes.media;
  return out;
}

std::vector<PostOption> PlatformDescriptor::userOptionsFor(PlatformTier tier) const {
  std::vector<PostOption> out;
  for (const auto& option : options) {
    if (option.surface == PostOptionSurface::internal) continue;
    if (!option.tiers.empty() && !option.tiers.contains(tier)) continue;
    out.push_back(option);
  }
  return out;
}

std::optional<PostOption> PlatformDescriptor::option(std::string_view id) const {
  for (const auto& candidate : options) {
    if (candidate.id == id) return candidate;
  }
  for (const auto& candidate : options) {
    if (std::find(candidate.aliases.begin(), candidate.aliases.end(), id) !=
        candidate.aliases.end()) {
      return candidate;
    }
  }
  return std::nullopt;
}

std::string PlatformDescriptor::toString() const {
  return "PlatformDescriptor(" + id + ")";
}

}  // namespace tolvara
