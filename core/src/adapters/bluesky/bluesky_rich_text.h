// The links, mentions and hashtags of one Bluesky post text, and the facets that make them
// clickable: Bluesky marks them by UTF-8 byte ranges of the text, while we find them in UTF-16
// positions. Pure computation.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "util/json.h"

namespace tolvara {

enum class BlueskySpanKind { link, mention, tag };

struct BlueskySpan {
  BlueskySpanKind kind = BlueskySpanKind::link;
  std::size_t start = 0;  // UTF-16 code units; a mention starts at "@", a tag at its number sign
  std::size_t end = 0;    // exclusive
  // Link: the absolute address; mention: the handle in lower case; tag: without the sign.
  std::string value;
  bool operator==(const BlueskySpan&) const = default;
  // "link(0-5: https://a.example)"
  [[nodiscard]] std::string toString() const;
};

struct BlueskyRichText {
  // Sorted by start; never overlapping.
  [[nodiscard]] static std::vector<BlueskySpan> detect(std::string_view text);
  // Handles to resolve to DIDs, first seen first, without repeats.
  [[nodiscard]] static std::vector<std::string> mentionedHandles(std::string_view text);
  // One facet per span; a mention whose handle is not in `dids` (lower-case handle to DID)
  // gets none.
  [[nodiscard]] static std::vector<Json> facets(std::string_view text,
                                                const std::map<std::string, std::string>& dids);
  // Tags too long to become clickable, as written.
  [[nodiscard]] static std::vector<std::string> overlongTags(std::string_view text);
};

}  // namespace tolvara
