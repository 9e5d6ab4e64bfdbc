// How the Reddit adapter reads a post's options from the variant's extra map: under the option
// id and, where the option had an older key, under that key too.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>

namespace tolvara {

struct PostVariant;

namespace reddit_options {

// The first key whose value is a text that is not blank, trimmed.
[[nodiscard]] std::optional<std::string> text(const PostVariant& variant,
                                              std::initializer_list<const char*> keys);
// The first key holding a boolean (or the text "true" or "false"); else the fallback.
[[nodiscard]] bool toggle(const PostVariant& variant, std::initializer_list<const char*> keys,
                          bool fallback = false);

}  // namespace reddit_options
}  // namespace tolvara
