// The checks of a Lemmy post and the readings of a post that publishing and the hand-off share:
// its community, its one-line title, its body and its language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/connected_account.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"

namespace tolvara {

// A community id, or a name still to be looked up.
using LemmyCommunityTarget = std::variant<std::int64_t, std::string>;

[[nodiscard]] std::optional<LemmyCommunityTarget> lemmyCommunityTarget(
    const PostVariant& variant, const ConnectedAccount& account);
// Line breaks and the blanks around them become one space.
[[nodiscard]] std::string lemmyCleanTitle(const std::optional<std::string>& title);
// The thread parts joined with blank lines, else the text; trimmed.
[[nodiscard]] std::string lemmyBody(const PostVariant& variant);
[[nodiscard]] std::optional<std::string> lemmyLink(const PostVariant& variant);
[[nodiscard]] bool lemmyNsfw(const PostVariant& variant);
[[nodiscard]] std::optional<std::int64_t> lemmyLanguageId(const PostVariant& variant,
                                                          const ConnectedAccount& account);
// A JSON number's integer part.
[[nodiscard]] std::optional<std::int64_t> lemmyIntegerOf(const Json* value);

[[nodiscard]] std::vector<ValidationIssue> lemmyValidate(const PostVariant& variant,
                                                         const ConnectedAccount& account);

}  // namespace tolvara
