#include "util/json.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace tolvara::json {

void fail(std::string_view key, std::string_view expected) {
  throw JsonReadError(fmt::format("\"{}\" must be {}", key, expected));
}

void requireObject(const Json& value, std::string_view what) {
  if (!value.is_object()) throw JsonReadError(fmt::format("{} must be a JSON object", what));
}

const Json* member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) throw JsonReadError("expected a JSON object");
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

namespace {

// The byte at which `text` opens its (kMaxNesting + 1)th level, if it does. Brackets inside
// strings do not count; the text need not be valid JSON (the parser judges that).
std::optional<std::size_t> tooDeepAt(std::string_view text) {
  std::size_t depth = 0;
  bool inString = false;
  bool escaped = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > kMaxNesting) return i;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return std::nullopt;
}

}  // namespace

Json parseText(std::string_view text) {
  if (const auto at = tooDeepAt(text)) {
    throw JsonReadError(
        fmt::format("is nested deeper than {} levels (at byte {})", kMaxNesting, *at + 1));
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const Json::parse_error& error) {
    throw JsonReadError(fmt::format("is not valid JSON (at byte {})", error.byte));
  } catch (const Json::exception&) {
    // The parser reports a number beyond a double ("1e999") as out of range, not as a syntax
    // error; for the reader it is the same damage.
    throw JsonReadError("is not valid JSON (a number is out of range)");
  }
}

bool nestsTooDeep(std::string_view text) {
  return tooDeepAt(text).has_value();
}

std::optional<Json> tryParseText(std::string_view text) {
  if (tooDeepAt(text)) return std::nullopt;
  Json parsed = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

std::size_t nestingOf(const Json& value) {
  std::size_t deepest = 0;
  std::vector<std::pair<const Json*, std::size_t>> open{{&value, 0}};
  while (!open.empty()) {
    const auto [node, depth] = open.back();
    open.pop_back();
    if (!node->is_structured()) continue;
    deepest = std::max(deepest, depth + 1);
    for (const auto& child : *node) open.emplace_back(&child, depth + 1);
  }
  return deepest;
}

bool isInteger(const Json& value) {
  return value.is_number_integer();
}

std::string textForm(const Json& value) {
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::string requireString(const Json& obj, std::string_view key) {
  const Json* value = member(obj, key);
  if (!value || !value->is_string()) fail(key, "a string");
  return value->get<std::string>();
}

std::optional<std::string> optionalString(const Json& obj, std::string_view key) {
  const Json* value = member(obj, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) fail(key, "a string");
  return value->get<std::string>();
}

std::optional<bool> optionalBool(const Json& obj, std::string_view key) {
  const Json* value = member(obj, key);
  if (!value) return std::nullopt;
  if (!value->is_boolean()) fail(key, "a bool");
  return value->get<bool>();
}

bool boolOr(const Json& obj, std::string_view key, bool fallback) {
  return optionalBool(obj, key).value_or(fallback);
}

std::optional<std::int64_t> optionalInt(const Json& obj, std::string_view key) {
  const Json* value = member(obj, key);
  if (!value) return std::nullopt;
  if (!isInteger(*value)) fail(key, "an integer");
  return value->get<std::int64_t>();
}

std::int64_t intOr(const Json& obj, std::string_view key, std::int64_t fallback) {
  return optionalInt(obj, key).value_or(fallback);
}

std::optional<double> optionalNumber(const Json& obj, std::string_view key) {
  const Json* value = member(obj, key);
  if (!value) return std::nullopt;
  if (!value->is_number()) fail(key, "a number");
  return value->get<double>();
}

Timestamp requireTimestamp(const Json& obj, std::string_view key) {
  auto time = optionalTimestamp(obj, key);
  if (!time) fail(key, "an ISO-8601 time");
  return *time;
}

std::optional<Timestamp> optionalTimestamp(const Json& obj, std::string_view key) {
  const Json* value = member(obj, key);
  if (!value) return std::nullopt;
  if (!value->is_string()) fail(key, "an ISO-8601 time");
  auto time = parseTimestamp(value->get_ref<const std::string&>());
  if (!time) fail(key, "an ISO-8601 time");
  return time;
}

std::optional<Timestamp> timestampOrNone(const Json& obj, std::string_view key) {
  const Json* value = member(obj, key);
  if (!value || !value->is_string()) return std::nullopt;
  return parseTimestamp(value->get_ref<const std::string&>());
}

const Json* optionalObject(const Json& obj, std::string_view key) {
  const Json* value = member(obj, key);
  if (value && !value->is_object()) fail(key, "an object");
  return value;
}

const Json* optionalArray(const Json& obj, std::string_view key) {
  const Json* value = member(obj, key);
  if (value && !value->is_array()) fail(key, "an array");
  return value;
}

std::optional<std::vector<std::string>> optionalStringList(const Json& obj, std::string_view key) {
  const Json* array = optionalArray(obj, key);
  if (!array) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(array->size());
  for (const auto& element : *array) {
    if (!element.is_string()) fail(key, "an array of strings");
    out.push_back(element.get<std::string>());
  }
  return out;
}

std::vector<std::string> stringList(const Json& obj, std::string_view key) {
  return optionalStringList(obj, key).value_or(std::vector<std::string>{});
}

std::vector<std::string> stringListSkipping(const Json& obj, std::string_view key) {
  std::vector<std::string> out;
  if (const Json* array = optionalArray(obj, key)) {
    for (const auto& element : *array) {
      if (element.is_string()) out.push_back(element.get<std::string>());
    }
  }
  return out;
}

void putIf(Json& obj, const char* key, const std::optional<Timestamp>& value) {
  if (value) obj[key] = formatTimestamp(*value);
}

void putTime(Json& obj, const char* key, Timestamp value) {
  obj[key] = formatTimestamp(value);
}

}  // namespace tolvara::json
