// The checks of one post against Bluesky's own rules, beyond the common rules check: bytes per
// post, tags too long to be clickable, what Bluesky cannot carry (privacy, content warnings,
// labels without media, a link card beside media), and the record's languages and label.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"

namespace tolvara {

inline constexpr std::size_t kBlueskyMaxPostBytes = 3000;

// The parts of a variant: its thread parts, or its text alone.
[[nodiscard]] std::vector<std::string> blueskyParts(const PostVariant& variant);
[[nodiscard]] std::vector<ValidationIssue> blueskyChecks(const PostVariant& variant,
                                                         const ConnectedAccount& account);
// The link of the card: the variant's link, else the first address in the text.
[[nodiscard]] std::optional<std::string> blueskyCardLink(const PostVariant& variant);
// The record's one language tag, when the variant names a well-formed one.
[[nodiscard]] std::optional<std::string> blueskyLanguage(const PostVariant& variant);
// The self label the media carry, when any.
[[nodiscard]] std::optional<std::string> blueskySelfLabel(const PostVariant& variant);

}  // namespace tolvara
