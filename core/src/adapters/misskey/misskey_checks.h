// What the Misskey family checks beyond the shared rules: files per note, the content warning,
// alternative text, the file types the account's role may upload and public notes the role
// forbids; and the visibility a note is sent with.
#pragma once

#include <string>
#include <vector>

#include "model/connected_account.h"
#include "model/post_variant.h"
#include "model/validation_issue.h"

namespace tolvara {

inline constexpr std::size_t kMisskeyMaxFiles = 16;
inline constexpr std::size_t kMisskeyMaxWarning = 100;  // code points
inline constexpr std::size_t kMisskeyMaxAlt = 512;      // code points

// "public", "home", "followers" or "specified".
[[nodiscard]] std::string misskeyVisibility(const PostVariant& variant,
                                            const ConnectedAccount& account);

[[nodiscard]] std::vector<ValidationIssue> misskeyChecks(const PostVariant& variant,
                                                         const ConnectedAccount& account);

}  // namespace tolvara
