// A target's placement (feed, story or both) as kept in its overrides' option map, and the
// placements remembered per account in the settings for new posts.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "model/connected_account.h"
#include "model/post_overrides.h"
#include "model/post_placement.h"
#include "state/app_settings.h"

namespace tolvara {

// The option map has "placement" or "storyMode", whatever their values.
[[nodiscard]] bool hasOwnPlacement(const PostOverrides& overrides);
// The overrides without their placement keys.
[[nodiscard]] PostOverrides withoutPlacement(const PostOverrides& overrides);
// Empty overrides that keep only the placement.
[[nodiscard]] PostOverrides placementOnly(const PostOverrides& overrides);

// The settings never store feed: choosing it removes the account's entry.
[[nodiscard]] AppSettings::PlacementMap withRememberedPlacement(
    const AppSettings::PlacementMap& placements, const std::string& accountId,
    PostPlacement placement);

// The overrides in which each selected account whose network has stories carries the placement
// remembered for it, unless the post already sets one. The same map when nothing changed.
[[nodiscard]] std::map<std::string, PostOverrides> withRememberedPlacements(
    const std::map<std::string, PostOverrides>& overrides, const std::vector<std::string>& selected,
    const std::vector<ConnectedAccount>& accounts, const AdapterRegistry& registry,
    const AppSettings& settings);

}  // namespace tolvara
