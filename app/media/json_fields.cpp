#include "media/json_fields.h"

#include <algorithm>
#include <cmath>

namespace tolvara::json_fields {

const Json* at(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<double> number(const Json& object, const char* key) {
  const Json* value = at(object, key);
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double number = value->get<double>();
  if (!std::isfinite(number)) return std::nullopt;
  return number;
}

double numberIn(const Json& object, const char* key, double fallback, double low, double high) {
  const auto value = number(object, key);
  return value ? std::clamp(*value, low, high) : fallback;
}

int integerIn(const Json& object, const char* key, int fallback, int low, int high) {
  const auto value = number(object, key);
  if (!value) return fallback;
  // Clamped before the conversion, so that huge stored numbers cannot overflow an int.
  return static_cast<int>(
      std::clamp(std::round(*value), static_cast<double>(low), static_cast<double>(high)));
}

std::optional<std::uint32_t> colourOf(const Json& value) {
  if (value.is_number_unsigned())
    return static_cast<std::uint32_t>(value.get<std::uint64_t>() & 0xFFFFFFFFu);
  if (value.is_number_integer())
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(value.get<std::int64_t>()) &
                                      0xFFFFFFFFu);
  return std::nullopt;
}

std::optional<std::uint32_t> colour(const Json& object, const char* key) {
  const Json* value = at(object, key);
  return value == nullptr ? std::nullopt : colourOf(*value);
}

std::uint32_t colourOr(const Json& object, const char* key, std::uint32_t fallback) {
  return colour(object, key).value_or(fallback);
}

std::optional<bool> flag(const Json& object, const char* key) {
  const Json* value = at(object, key);
  if (value == nullptr || !value->is_boolean()) return std::nullopt;
  return value->get<bool>();
}

bool flagOr(const Json& object, const char* key, bool fallback) {
  return flag(object, key).value_or(fallback);
}

std::optional<std::string> text(const Json& object, const char* key) {
  const Json* value = at(object, key);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

}  // namespace tolvara::json_fields
