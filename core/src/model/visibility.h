// Who may see a post on a network. Stored by name; an unknown name fails the read, since it
// decides what is published.
#pragma once

#include <array>
#include <string_view>

#include "util/enum_names.h"

namespace tolvara {

enum class Visibility { public_, unlisted, followers, private_ };

template <>
struct EnumTraits<Visibility> {
  static constexpr std::array<std::string_view, 4> names{"public", "unlisted", "followers",
                                                         "private"};
};

}  // namespace tolvara
