// Whether a variant goes out as a feed post, a story, or both, and how that choice is kept in a
// variant's per-network option map ("placement", and the older "storyMode").
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "util/enum_names.h"
#include "util/json.h"

namespace tolvara {

enum class PostPlacement { feed, story, feedAndStory };

template <>
struct EnumTraits<PostPlacement> {
  static constexpr std::array<std::string_view, 3> names{"feed", "story", "feedAndStory"};
};

// The placement whose name equals the value exactly; nothing for other texts and non-texts.
[[nodiscard]] std::optional<PostPlacement> tryParsePostPlacement(const Json& value);

// story and feedAndStory.
[[nodiscard]] constexpr bool includesStory(PostPlacement placement) {
  return placement != PostPlacement::feed;
}

// The "placement" entry; failing that, story when "storyMode" is true; else feed.
[[nodiscard]] PostPlacement placementOfExtra(const Json& extra);

// A copy of the map with the placement written in place of any earlier one: "placement" and
// "storyMode" for story, "placement" for feedAndStory, neither for feed.
[[nodiscard]] Json extraWithPlacement(const Json& extra, PostPlacement placement);

}  // namespace tolvara
