#include "state/composer/artwork_targets.h"

#include <algorithm>
#include <set>

namespace tolvara {

bool isArtAccount(const AdapterRegistry& registry, const ConnectedAccount& account) {
  const auto adapter = registry.lookup(account.platformId);
  return adapter && adapter->descriptor().isArtPlatform();
}

namespace {

const char* noTargetsMarker(bool artwork) {
  return artwork ? kNoDefaultArtTargets : kNoDefaultTargets;
}

bool listsId(const std::vector<std::string>& ids, const std::string& id) {
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The defaults of one kind of post that `ids` names, before any fallback.
std::vector<std::string> listedPostTargets(const std::vector<ConnectedAccount>& accounts,
                                           const AdapterRegistry& registry,
                                           const std::vector<std::string>& listed, bool artwork) {
  std::vector<const ConnectedAccount*> matching;
  for (const auto& account : accounts) {
    if (isArtAccount(registry, account) == artwork) matching.push_back(&account);
  }
  std::vector<std::string> ids;
  if (artwork) {
    for (const auto* account : matching) {
      if (account->enabled && listsId(listed, account->id)) ids.push_back(account->id);
    }
  } else {
    std::set<std::string> seen;
    for (const auto& id : listed) {
      const bool known = std::any_of(matching.begin(), matching.end(),
                                     [&](const ConnectedAccount* a) { return a->id == id; });
      if (known && seen.insert(id).second) ids.push_back(id);
    }
  }
  return ids;
}

// Says "none of this kind" in the list when the user's choice leaves no account of the kind in
// it; otherwise the kind would fall back to every account.
void markEmptyKind(std::vector<std::string>& ids, const std::vector<ConnectedAccount>& accounts,
                   const AdapterRegistry& registry, bool artwork) {
  const std::string marker = noTargetsMarker(artwork);
  std::erase(ids, marker);
  if (listedPostTargets(accounts, registry, ids, artwork).empty()) ids.push_back(marker);
}

}  // namespace

std::vector<std::string> defaultPostTargets(const std::vector<ConnectedAccount>& accounts,
                                            const AdapterRegistry& registry,
                                            const AppSettings& settings, bool artwork) {
  const auto& listed = settings.defaultTargetIds;
  std::vector<std::string> ids = listedPostTargets(accounts, registry, listed, artwork);
  if (!ids.empty() || listsId(listed, noTargetsMarker(artwork))) return ids;
  for (const auto& account : accounts) {
    if (account.enabled && isArtAccount(registry, account) == artwork) ids.push_back(account.id);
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
    if (!listsId(set, id)) set.push_back(id);
  };
  for (const auto& id : base) add(id);
  add(account.id);
  if (!include) std::erase(set, account.id);
  const bool everyEnabled = std::all_of(enabled.begin(), enabled.end(),
                                        [&](const std::string& id) { return listsId(set, id); });
  if (everyEnabled) return {};
  markEmptyKind(set, accounts, registry, isArtAccount(registry, account));
  return set;
}

std::vector<std::string> defaultTargetIdsWithout(const std::vector<ConnectedAccount>& accounts,
                                                 const AdapterRegistry& registry,
                                                 const AppSettings& settings,
                                                 const ConnectedAccount& account) {
  std::vector<std::string> ids = settings.defaultTargetIds;
  if (!listsId(ids, account.id)) return ids;
  std::erase(ids, account.id);
  const bool artwork = isArtAccount(registry, account);
  std::vector<ConnectedAccount> others;
  for (const auto& a : accounts) {
    if (a.id != account.id) others.push_back(a);
  }
  // With no other account of its kind left, new accounts of that kind are included again.
  const bool kindLeft = std::any_of(others.begin(), others.end(), [&](const ConnectedAccount& a) {
    return isArtAccount(registry, a) == artwork;
  });
  if (kindLeft) markEmptyKind(ids, others, registry, artwork);
  return ids;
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
