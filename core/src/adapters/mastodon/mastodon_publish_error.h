// How a failure while publishing to a Mastodon-compatible server is told to the user: the
// server's own words for answers, the shared wording for the rest, each behind an optional
// label naming the step.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "model/publish_result.h"
#include "util/timestamp.h"

namespace tolvara {

// `live`: how many posts of this target are already on the server.
[[nodiscard]] PublishError mastodonPublishError(const std::exception& failure,
                                                const std::optional<std::string>& label,
                                                std::int64_t live, Timestamp now);

}  // namespace tolvara
