// How the variant resolver treats text that is too long, thread labels, hashtags and links;
// built by the application from its settings.
#pragma once

#include <array>
#include <string_view>

#include "util/enum_names.h"

namespace tolvara {

enum class OverflowStrategy { threadOrError, threadOrTruncate, truncate, error };

template <>
struct EnumTraits<OverflowStrategy> {
  static constexpr std::array<std::string_view, 4> names{"threadOrError", "threadOrTruncate",
                                                         "truncate", "error"};
};

struct ResolverOptions {
  OverflowStrategy overflow = OverflowStrategy::threadOrError;
  bool threadNumbering = true;
  bool appendHashtags = true;
  bool appendLink = true;

  bool operator==(const ResolverOptions&) const = default;
};

}  // namespace tolvara
