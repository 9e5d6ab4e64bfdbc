#include "state/composer/artwork_targets.h"

#include <algorithm>
#include <set>

namespace tolvara {

bool isArtAccount(const AdapterRegistry& registry, const ConnectedAccount& account) {
  const auto adapter = registry.lookup(account.platformId);
  return adapter && adapter->descriptor().isArtPlatform();
}

std::vector<std::string> defaultPostTargets(const std::vector<ConnectedAccount>& accounts,
                                            const AdapterRegistry& registry,
                                            const AppSettings& settings, bool artwork) {
  std::vector<const ConnectedAccount*> matching;
  for (const auto& account : accounts) {
    if (isArtAccount(registry, account) == artwork) matching.push_back(&account);
  }
  const auto& listed = settings.defaultTargetIds;
  auto isListed = [&](const std::string& id) {
    return std::find(listed.begin(), listed.end(), id) != listed.end();
  };
  std::vector<std::string> ids;
  if (artwork) {
    for (const auto* account : matching) {
      if (account->enabled && isListed(account->id)) ids.push_back(account->id);
    }
  } else {
    std::set<std::string> seen;
    for (const auto& id : listed) {
      const bool known = std::any_of(matching.begin(), matching.end(),
                                     [&](const ConnectedAccount* a) { return a->id == id; });
      if (known && seen.insert(id).second) ids.push_back(id);
    }
  }
  if (!ids.empty()) return ids;
  for (const auto* account : matching) {
    if (account->enabled) ids.push_back(account->id);
  }
  return ids;
}

bool includedInNewPosts(const std::vector<ConnectedAccount>& accounts,
                        const AdapterRegistry& registry, const AppSettings& settings,
                        const ConnectedAccount& account) {
  const auto ids =
      defaultPostTargets(accounts, registry, settings, isArtAccount(registry, account));
  return std::find(ids.begin(), ids.end(), account.id) != ids.end();
}

std::vector<std::string> defaultTargetIdsWith(const std::vector<ConnectedAccount>& accounts,
                                              const AdapterRegistry& registry,
                                              const AppSettings& settings,
                                              const ConnectedAccount& account, bool include) {
  std::vector<std::string> enabled;
  for (const auto& a : accounts) {
    if (a.enabled) enabled.push_back(a.id);
  }
  std::vector<std::string> base;
  if (settings.defaultTargetIds.empty()) {
    base = enabled;
  } else {
    base = settings.defaultTargetIds;
    const auto kind =
        defaultPostTargets(accounts, registry, settings, isArtAccount(registry, account));
    base.insert(base.end(), kind.begin(), kind.end());
  }
  std::vector<std::string> set;
  auto add = [&](const std::string& id) {
    if (std::find(set.begin(), set.end(), id) == set.end()) set.push_back(id);
  };
  for (const auto& id : base) add(id);
  add(account.id);
  if (!include) std::erase(set, account.id);
  const bool everyEnabled = std::all_of(enabled.begin(), enabled.end(), [&](const std::string& id) {
    return std::find(set.begin(), set.end(), id) != set.end();
  });
  if (everyEnabled) return {};
  return set;
}

ArtworkDetails newArtworkDetails(const AppSettings& settings) {
  return ArtworkDetails{settings.artworkMaturity, false, settings.artworkDisallowAiTraining};
}

std::vector<std::string> artworkModeTargets(const std::vector<ConnectedAccount>& accounts,
                                            const AdapterRegistry& registry,
                                            const AppSettings& settings,
                                            const std::vector<std::string>& selected, bool wasOn,
                                            const std::optional<std::string>& accountId) {
  if (!accountId) return defaultPostTargets(accounts, registry, settings, true);
  std::vector<std::string> targets;
  if (wasOn) {
    for (const auto& id : selected) {
      if (id == *accountId) continue;
      const auto account = std::find_if(accounts.begin(), accounts.end(),
                                        [&](const ConnectedAccount& a) { return a.id == id; });
      if (account != accounts.end() && isArtAccount(registry, *account)) targets.push_back(id);
    }
  }
  targets.push_back(*accountId);
  return targets;
}

}  // namespace tolvara
