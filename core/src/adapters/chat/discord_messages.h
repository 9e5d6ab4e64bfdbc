// How a post becomes Discord webhook messages: the texts, which files ride on which message,
// the @everyone line, the forum post's name, and what a refused call means.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "http/tolvara_response.h"
#include "model/media_attachment.h"
#include "model/post_variant.h"
#include "model/publish_result.h"
#include "util/clock.h"

namespace tolvara {

struct DiscordMessage {
  std::string text;  // may be empty
  std::vector<MediaAttachment> files;

  bool operator==(const DiscordMessage&) const = default;
};

[[nodiscard]] std::vector<DiscordMessage> discordMessages(const PostVariant& variant);
// Whether the text mentions @everyone or @here itself.
[[nodiscard]] bool discordMentionsEveryone(std::string_view text);
// "@everyone" on a line of its own before the text, split again when that makes it too long.
[[nodiscard]] std::vector<std::string> discordWithEveryone(std::string_view text);
// The title, else the first line of the body, else "New post"; at most 100 characters.
[[nodiscard]] std::string discordThreadName(const PostVariant& variant);
// A refused webhook call, `label` naming it ("Discord" or "Discord part 2/3").
[[nodiscard]] PublishError discordError(const TolvaraResponse& response, const std::string& label,
                                        const Clock& clock = systemClock);

}  // namespace tolvara
