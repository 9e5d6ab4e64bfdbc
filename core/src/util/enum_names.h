// Stored names and user labels of enumerations. Each enumeration specialises EnumTraits with
// its value names in declaration order (and, where it has them, its labels).
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolvara {

template <typename E>
struct EnumTraits;  // static constexpr std::array<std::string_view, N> names;

template <typename E>
constexpr std::string_view enumName(E value) {
  return EnumTraits<E>::names[static_cast<std::size_t>(value)];
}

template <typename E>
constexpr std::optional<E> enumFromName(std::string_view name) {
  const auto& names = EnumTraits<E>::names;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return static_cast<E>(i);
  }
  return std::nullopt;
}

template <typename E>
std::string enumNameString(E value) {
  return std::string(enumName(value));
}

// Stored values from older or hand-edited files fall back rather than fail.
template <typename E>
constexpr E enumFromNameOr(std::string_view name, E fallback) {
  return enumFromName<E>(name).value_or(fallback);
}

template <typename E>
constexpr std::string_view enumLabel(E value) {
  return EnumTraits<E>::labels[static_cast<std::size_t>(value)];
}

}  // namespace tolvara
