#include "model/post_option.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "util/number_text.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

// Optional sign and decimal digits, nothing else; nothing on overflow.
std::optional<std::int64_t> parseDecimalInteger(std::string_view text) {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return std::nullopt;
  }
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  const auto* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, value);
  if (result.ec != std::errc{} || result.ptr != end) return std::nullopt;
  return value;
}

std::string numberText(const Json& number) {
  if (number.is_number_integer()) return number.dump();
  return shortestDoubleText(number.get<double>());
}

}  // namespace

std::optional<Json> PostOption::coerce(const Json& raw) const {
  switch (kind) {
    case PostOptionKind::toggle:
      // Exact texts only: a toggle value is never trimmed.
      if (raw.is_boolean()) return raw;
      if (raw.is_string()) {
        const auto& text = raw.get_ref<const std::string&>();
        if (text == "true") return Json(true);
        if (text == "false") return Json(false);
      }
      return std::nullopt;
    case PostOptionKind::choice: {
      if (!raw.is_string()) return std::nullopt;
      std::string trimmed = trimSpace(raw.get_ref<const std::string&>());
      for (const auto& choice : choices) {
        if (choice.value == trimmed) return Json(std::move(trimmed));
      }
      return std::nullopt;
    }
    case PostOptionKind::text:
      if (raw.is_string()) {
        std::string trimmed = trimSpace(raw.get_ref<const std::string&>());
        if (trimmed.empty()) return std::nullopt;
        return Json(std::move(trimmed));
      }
      if (raw.is_number()) return Json(numberText(raw));
      return std::nullopt;
    case PostOptionKind::number:
      if (raw.is_number_integer()) return raw;
      if (raw.is_number_float()) {
        const double value = raw.get<double>();
        // Whole values only, and only those an integer can hold.
        if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
        if (value < -9.2233720368547758e18 || value >= 9.2233720368547758e18) return std::nullopt;
        return Json(static_cast<std::int64_t>(value));
      }
      if (raw.is_string()) {
        auto parsed = parseDecimalInteger(trimSpace(raw.get_ref<const std::string&>()));
        if (parsed) return Json(*parsed);
      }
      return std::nullopt;
    case PostOptionKind::mediaSelection: {
      if (!raw.is_array()) return std::nullopt;
      Json ids = Json::array();
      for (const auto& element : raw) {
        if (element.is_string() && !element.get_ref<const std::string&>().empty()) {
          ids.push_back(element);
        }
      }
      if (ids.empty()) return std::nullopt;
      return ids;
    }
  }
  return std::nullopt;
}

std::string PostOption::labelOf(std::string_view value) const {
  for (const auto& choice : choices) {
    if (choice.value == value) return choice.label;
  }
  return std::string(value);
}

std::optional<Json> PostOption::rawValueIn(const Json& extra) const {
  if (!extra.is_object()) return std::nullopt;
  auto found = extra.find(id);
  if (found == extra.end()) {
    for (const auto& alias : aliases) {
      found = extra.find(alias);
      if (found != extra.end()) break;
    }
  }
  if (found == extra.end() || found->is_null()) return std::nullopt;
  return *found;
}

std::string PostOption::toString() const {
  return "PostOption(" + id + ")";
}

Json canonicalOptionKeys(std::span<const PostOption> options, Json values) {
  if (!values.is_object()) return values;
  for (const auto& option : options) {
    for (const auto& alias : option.aliases) {
      auto found = values.find(alias);
      if (found == values.end()) continue;
      Json value = std::move(*found);
      values.erase(found);
      if (!values.contains(option.id)) values[option.id] = std::move(value);
    }
  }
  return values;
}

}  // namespace tolvara
