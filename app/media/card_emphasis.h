// Whether a post's cards draw the emphasis of its words. When one does, every target is marked,
// and the resolver then takes the emphasis marks out of the text for networks that do not show
// emphasis themselves.
#pragma once

#include <string_view>

#include "model/post.h"
#include "util/json.h"

namespace tolvara {

// The target option telling the resolver that the text's emphasis marks are card markup.
inline constexpr std::string_view kEmphasisMarkupKey = "emphasisMarkup";

// The words carry emphasis and the design shows a visible block of the post's words.
[[nodiscard]] bool designedCardDrawsEmphasis(const Json& design, std::string_view words);

// Every target marked when `emphasis` is set, else unmarked; the post as it is when every
// target already agrees.
[[nodiscard]] Post withCardEmphasis(Post post, bool emphasis);

}  // namespace tolvara
