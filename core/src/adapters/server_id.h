// Ids and addresses a server hands back. They are stored with the post, opened by the user and
// put into the paths of later requests, so each is bounded and an id must stay one path segment:
// an id like "../x?y=" would otherwise turn "Open post" or the next request into another page.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "model/publish_result.h"
#include "util/json.h"

namespace tolvara {

class AdapterContext;

// Far above any network's ids (UUIDs, AT record keys, snowflakes, ActivityPub URIs' last part).
inline constexpr std::size_t kLongestServerId = 256;
inline constexpr std::size_t kLongestServerAddress = 2048;

// The id when it is usable: 1 to kLongestServerId bytes, no blank or control character, none
// of "/", "\\", "?", "#" and "%", and not "." or "..". Nothing otherwise.
[[nodiscard]] std::optional<std::string> checkedServerId(std::string_view id);
// The id at `key` of an answer, sent as text or as a number, checked; nothing when it is absent
// or refused (tell the two apart with lenient_json::idText where it matters).
[[nodiscard]] std::optional<std::string> serverIdAt(const Json& object, const char* key);
// A post's web address as the server gave it, when it is an http(s) address of at most
// kLongestServerAddress bytes.
[[nodiscard]] std::optional<std::string> checkedServerAddress(std::string_view address);

// An address an answer gave for the account's credentials or files to go to (an upload
// address): https, or http on a loopback host only, on the same site (registrable domain) as one
// of `sites` (host names or addresses the network is known to use, such as the API's own base).
// Nothing otherwise: a token must never follow a hostile answer to another owner's server.
[[nodiscard]] std::optional<std::string> checkedCredentialDestination(
    std::string_view address, std::initializer_list<std::string_view> sites);

// A created post whose id was refused may well be live: the outcome is unknown, so nothing
// sends it again blindly. The raw text shows the start of what was refused.
[[nodiscard]] PublishError refusedPostIdError(const AdapterContext& context, std::string_view id);
// An uploaded file's id refused before the post was made: a plain failure, nothing is live.
[[nodiscard]] PublishError refusedMediaIdError(std::string_view networkName, std::string_view id);

}  // namespace tolvara
