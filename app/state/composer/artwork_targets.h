// Which accounts a new post goes to by default, and the "Include in new posts" switch that
// rewrites that default. Art accounts and the others never mix: an artwork post defaults to art
// accounts, any other post to the rest.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/adapter_registry.h"
#include "model/artwork_details.h"
#include "model/connected_account.h"
#include "state/app_settings.h"

namespace tolvara {

// The network the registry gives for the account lists the art category; unknown networks
// are not art networks.
[[nodiscard]] bool isArtAccount(const AdapterRegistry& registry, const ConnectedAccount& account);

// Entries of `defaultTargetIds` that are no account id: "no default accounts" for ordinary posts
// and for artwork posts. Without one, a kind with no account in the list means every enabled
// account of that kind.
inline constexpr const char* kNoDefaultTargets = "none";
inline constexpr const char* kNoDefaultArtTargets = "none:art";

// Ordered account ids; none chosen falls back to all enabled accounts of this kind, unless the
// list says there are none.
[[nodiscard]] std::vector<std::string> defaultPostTargets(
    const std::vector<ConnectedAccount>& accounts, const AdapterRegistry& registry,
    const AppSettings& settings, bool artwork = false);

[[nodiscard]] bool includedInNewPosts(const std::vector<ConnectedAccount>& accounts,
                                      const AdapterRegistry& registry, const AppSettings& settings,
                                      const ConnectedAccount& account);

// The new value of `defaultTargetIds` after the switch; the empty list when every enabled
// account ends up included, and the kind's "none" when no account of its kind is left in it.
[[nodiscard]] std::vector<std::string> defaultTargetIdsWith(
    const std::vector<ConnectedAccount>& accounts, const AdapterRegistry& registry,
    const AppSettings& settings, const ConnectedAccount& account, bool include);

// The new value of `defaultTargetIds` once the account is disconnected: without its id, and
// saying "none" for its kind when it was the only one included while others of the kind remain.
[[nodiscard]] std::vector<std::string> defaultTargetIdsWithout(
    const std::vector<ConnectedAccount>& accounts, const AdapterRegistry& registry,
    const AppSettings& settings, const ConnectedAccount& account);

[[nodiscard]] ArtworkDetails newArtworkDetails(const AppSettings& settings);

// The targets once artwork mode is turned on: the default artwork targets, or, when the user
// chose one account (`accountId`), that account after the art accounts already chosen while
// the mode was on. Nothing of an ordinary post is kept.
[[nodiscard]] std::vector<std::string> artworkModeTargets(
    const std::vector<ConnectedAccount>& accounts, const AdapterRegistry& registry,
    const AppSettings& settings, const std::vector<std::string>& selected, bool wasOn,
    const std::optional<std::string>& accountId);

}  // namespace tolvara
