// The one rule deciding which addresses may become links in anything the core writes
// (composer Markdown, article renderers): http and https with a host, mailto with an address,
// and site-relative paths. Anything else ("javascript:", "data:", ...) stays text, because
// articles and posts also arrive from sync and backups, not only from the composer.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvara {

// The trimmed address when it may be a link, otherwise nothing.
[[nodiscard]] std::optional<std::string> safeHref(std::string_view address);

[[nodiscard]] inline bool isSafeHref(std::string_view address) {
  return safeHref(address).has_value();
}

}  // namespace tolvara
