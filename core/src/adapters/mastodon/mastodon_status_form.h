// The form of one status as Mastodon-compatible servers take it, and the Idempotency-Key that
// makes repeating its create safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "adapters/mastodon/mastodon_api.h"
#include "adapters/mastodon/mastodon_server_profile.h"
#include "model/post_variant.h"
#include "model/visibility.h"
#include "util/timestamp.h"

namespace tolvara {

// followers is "private" and private is "direct" on these servers.
[[nodiscard]] std::string mastodonVisibility(Visibility visibility);
// The 2- or 3-letter code before the first "-" or "_", lower case; nothing otherwise.
[[nodiscard]] std::optional<std::string> mastodonLanguageCode(
    const std::optional<std::string>& language);

// The pairs of one part, in the order the server is sent them.
[[nodiscard]] MastodonStatusForm mastodonStatusForm(const std::string& text,
                                                    const std::vector<std::string>& mediaIds,
                                                    const PostVariant& variant,
                                                    const MastodonInstanceProfile& profile,
                                                    const std::optional<std::string>& inReplyToId,
                                                    const std::optional<Timestamp>& holdUntil);

// The same for every attempt at the same part with the same text, options, files and hold
// time, whatever media ids a fresh upload gave: the first 40 hex digits of a SHA-256. A new
// attempt series (after a held copy was taken back) gives a new key.
[[nodiscard]] std::string mastodonIdempotencyKey(const std::string& accountId,
                                                 const std::string& postId, std::size_t partIndex,
                                                 const std::vector<std::string>& attachmentIds,
                                                 const MastodonStatusForm& form,
                                                 std::int64_t attemptSeries = 0);

}  // namespace tolvara
