#include "adapters/lenient_json.h"

#include <charconv>
#include <cmath>

#include "util/whitespace.h"

namespace tolvara::lenient_json {

const Json* at(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

std::optional<std::int64_t> integer(const Json* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_number_integer()) return value->get<std::int64_t>();
  if (value->is_number_float()) {
    const double number = value->get<double>();
    if (!std::isfinite(number) || std::abs(number) > 9.0e18) return std::nullopt;
    return static_cast<std::int64_t>(std::trunc(number));
  }
  if (value->is_string()) {
    const std::string text = trimSpace(value->get<std::string>());
    std::string_view digits = text;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int64_t parsed = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), parsed);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
      return std::nullopt;
    }
    return parsed;
  }
  return std::nullopt;
}

std::optional<std::string> text(const Json* value) {
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

std::vector<std::string> textList(const Json* value) {
  std::vector<std::string> out;
  if (value == nullptr || !value->is_array()) return out;
  for (const auto& entry : *value) {
    if (entry.is_string()) out.push_back(entry.get<std::string>());
  }
  return out;
}

std::optional<std::string> textOrNumber(const Json* value) {
  const std::string written = idText(value);
  if (written.empty()) return std::nullopt;
  return written;
}

std::string idText(const Json* value) {
  if (value == nullptr) return "";
  if (value->is_string()) return value->get<std::string>();
  if (value->is_number()) return value->dump();
  return "";
}

}  // namespace tolvara::lenient_json
