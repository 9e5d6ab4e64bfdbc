// Readers for the fields of stored picture styles (captions, text cards, card designs): a field
// that is absent or of the wrong type counts as absent, so older or hand-edited files fall back
// to defaults rather than fail. Unlike the readers of network answers, nothing is converted
// between types: a number in a text is no number, a floating-point number is no colour.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "util/enum_names.h"
#include "util/json.h"

namespace tolvara::json_fields {

// The member, or nullptr (also when `object` is no object).
[[nodiscard]] const Json* at(const Json& object, const char* key);

// A finite number.
[[nodiscard]] std::optional<double> number(const Json& object, const char* key);
// A finite number clamped to low .. high, else the fallback (which is not clamped).
[[nodiscard]] double numberIn(const Json& object, const char* key, double fallback, double low,
                              double high);
// A finite number rounded and clamped to low .. high, else the fallback.
[[nodiscard]] int integerIn(const Json& object, const char* key, int fallback, int low, int high);

// An integer as an ARGB colour: its low 32 bits, also of a negative or too large one.
[[nodiscard]] std::optional<std::uint32_t> colourOf(const Json& value);
[[nodiscard]] std::optional<std::uint32_t> colour(const Json& object, const char* key);
[[nodiscard]] std::uint32_t colourOr(const Json& object, const char* key, std::uint32_t fallback);

[[nodiscard]] std::optional<bool> flag(const Json& object, const char* key);
[[nodiscard]] bool flagOr(const Json& object, const char* key, bool fallback);

[[nodiscard]] std::optional<std::string> text(const Json& object, const char* key);

// A value named by one of the enum's stored names.
template <typename E>
[[nodiscard]] std::optional<E> name(const Json& object, const char* key) {
  const Json* value = at(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return enumFromName<E>(value->get_ref<const std::string&>());
}
template <typename E>
[[nodiscard]] E nameOr(const Json& object, const char* key, E fallback) {
  return name<E>(object, key).value_or(fallback);
}

}  // namespace tolvara::json_fields
