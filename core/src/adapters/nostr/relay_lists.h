// Which relays an account writes to: relay addresses typed by the user, the default list, the
// look-up of the user's published relay list (NIP-65, kind 10002) and the merge of the two.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "adapters/nostr/relay_session.h"
#include "util/logger.h"

namespace tolvara {

// Five public, free, general-purpose relays, in this order.
[[nodiscard]] const std::vector<std::string>& nostrDefaultRelays();
// Collects users' relay lists; asked besides the relays being looked up.
inline constexpr const char* kNostrDiscoveryRelay = "wss://purplepag.es";

// The normal form of a ws:// or wss:// address, or nothing.
[[nodiscard]] std::optional<std::string> normaliseRelayUrl(std::string_view text);
// The relays of a form field; the default list when it names none. Throws ConnectException
// for the field "relays".
[[nodiscard]] std::vector<std::string> parseRelays(const std::optional<std::string>& text);
// Whether a typed value looks like a private key (nsec or 64 hex digits): such a value is never
// repeated in a message.
[[nodiscard]] bool looksLikeNostrKey(std::string_view text);
[[nodiscard]] bool isDefaultRelayList(const std::vector<std::string>& relays);

// The write relays of the newest validly signed relay list of `publicKeyHex` that any of
// `relays` holds; empty when none answers within `limit`. Never throws.
[[nodiscard]] std::vector<std::string> fetchWriteRelays(const std::vector<std::string>& relays,
                                                        const Logger& log,
                                                        const std::string& publicKeyHex,
                                                        const RelayAuthSigner& authSigner,
                                                        const RelayConnector& connector,
                                                        std::chrono::milliseconds limit);
[[nodiscard]] std::vector<std::string> writeRelaysOf(const NostrEvent& event);
// At most three found relays first, then the configured ones, eight in all.
[[nodiscard]] std::vector<std::string> mergeRelayLists(const std::vector<std::string>& found,
                                                       const std::vector<std::string>& configured);

}  // namespace tolvara
