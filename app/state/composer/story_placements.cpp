#include "state/composer/story_placements.h"

namespace tolvara {

bool hasOwnPlacement(const PostOverrides& overrides) {
  return overrides.extra.is_object() &&
         (overrides.extra.contains("placement") || overrides.extra.contains("storyMode"));
}

PostOverrides withoutPlacement(const PostOverrides& overrides) {
  if (!hasOwnPlacement(overrides)) return overrides;
  PostOverrides copy = overrides;
  copy.extra.erase("placement");
  copy.extra.erase("storyMode");
  return copy;
}

PostOverrides placementOnly(const PostOverrides& overrides) {
  PostOverrides only;
  only.extra = extraWithPlacement(Json::object(), placementOfExtra(overrides.extra));
  return only;
}

AppSettings::PlacementMap withRememberedPlacement(const AppSettings::PlacementMap& placements,
                                                  const std::string& accountId,
                                                  PostPlacement placement) {
  AppSettings::PlacementMap next;
  for (const auto& entry : placements) {
    if (entry.first != accountId) next.push_back(entry);
  }
  if (placement != PostPlacement::feed) next.emplace_back(accountId, placement);
  return next;
}

std::map<std::string, PostOverrides> withRememberedPlacements(
    const std::map<std::string, PostOverrides>& overrides, const std::vector<std::string>& selected,
    const std::vector<ConnectedAccount>& accounts, const AdapterRegistry& registry,
    const AppSettings& settings) {
  if (settings.defaultPlacements.empty()) return overrides;
  std::optional<std::map<std::string, PostOverrides>> copy;
  for (const auto& id : selected) {
    const ConnectedAccount* account = nullptr;
    for (const auto& a : accounts) {
      if (a.id == id) {
        account = &a;
        break;
      }
    }
    if (!account) continue;
    PostPlacement placement = PostPlacement::feed;
    const auto adapter = registry.lookup(account->platformId);
    if (adapter && adapter->supportsStories(*account)) {
      for (const auto& entry : settings.defaultPlacements) {
        if (entry.first == id) placement = entry.second;
      }
    }
    if (placement == PostPlacement::feed) continue;
    const auto& current = copy ? *copy : overrides;
    const auto found = current.find(id);
    const PostOverrides own = found == current.end() ? PostOverrides{} : found->second;
    if (hasOwnPlacement(own)) continue;  // the post's own choice wins
    if (!copy) copy = overrides;
    PostOverrides next = own;
    next.extra = extraWithPlacement(own.extra, placement);
    (*copy)[id] = std::move(next);
  }
  return copy ? *copy : overrides;
}

}  // namespace tolvara
