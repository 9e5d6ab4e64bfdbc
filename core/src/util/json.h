// The JSON value type of the core (key order kept) and the read/write helpers every record
// uses, so that all records apply the same rules: absent or null is absent, a wrong type fails
// the read with JsonReadError unless the record says it is dropped or replaced.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "util/enum_names.h"
#include "util/timestamp.h"

// The JSON type's code, its text parser and its writer are compiled once, in
// json_instantiation.cpp, instead of in every file that uses them (they were the largest part
// of the build's time). Member templates are still compiled where they are used.
#define TOLVARA_JSON_INSTANCES(prefix)                                                          \
  prefix template class nlohmann::basic_json<nlohmann::ordered_map>;                            \
  prefix template class nlohmann::detail::serializer<nlohmann::ordered_json>;                   \
  prefix template class nlohmann::detail::json_sax_dom_parser<nlohmann::ordered_json>;          \
  prefix template class nlohmann::detail::json_sax_dom_callback_parser<nlohmann::ordered_json>; \
  prefix template class nlohmann::detail::lexer<                                                \
      nlohmann::ordered_json, nlohmann::detail::iterator_input_adapter<const char*>>;           \
  prefix template class nlohmann::detail::parser<                                               \
      nlohmann::ordered_json, nlohmann::detail::iterator_input_adapter<const char*>>;           \
  prefix template class nlohmann::detail::lexer<                                                \
      nlohmann::ordered_json,                                                                   \
      nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;                   \
  prefix template class nlohmann::detail::parser<                                               \
      nlohmann::ordered_json,                                                                   \
      nlohmann::detail::iterator_input_adapter<std::string::const_iterator>>;

TOLVARA_JSON_INSTANCES(extern)

namespace tolvara {

using Json = nlohmann::ordered_json;

// A stored record that cannot be read: a missing required key, a wrong type, a bad name.
class JsonReadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

namespace json {

// The member, or nullptr when it is absent or null. Throws when `obj` is not an object.
const Json* member(const Json& obj, std::string_view key);
void requireObject(const Json& value, std::string_view what);

std::string requireString(const Json& obj, std::string_view key);
std::optional<std::string> optionalString(const Json& obj, std::string_view key);
std::optional<bool> optionalBool(const Json& obj, std::string_view key);
bool boolOr(const Json& obj, std::string_view key, bool fallback);
std::optional<std::int64_t> optionalInt(const Json& obj, std::string_view key);
std::int64_t intOr(const Json& obj, std::string_view key, std::int64_t fallback);
std::optional<double> optionalNumber(const Json& obj, std::string_view key);
Timestamp requireTimestamp(const Json& obj, std::string_view key);
std::optional<Timestamp> optionalTimestamp(const Json& obj, std::string_view key);
// A timestamp when the member is ISO-8601 text; nothing for anything else (no error).
std::optional<Timestamp> timestampOrNone(const Json& obj, std::string_view key);
// Object or array members: nullptr when absent or null, error for another type.
const Json* optionalObject(const Json& obj, std::string_view key);
const Json* optionalArray(const Json& obj, std::string_view key);
// Absent gives nothing; every element must be a string.
std::optional<std::vector<std::string>> optionalStringList(const Json& obj, std::string_view key);
// Absent gives an empty list; every element must be a string.
std::vector<std::string> stringList(const Json& obj, std::string_view key);
// Absent gives an empty list; elements that are not strings are skipped.
std::vector<std::string> stringListSkipping(const Json& obj, std::string_view key);

// The deepest nesting of arrays and objects taken from anything outside the process (data
// files, backups, network answers). Real documents stay far below it; a deeper one is refused as
// malformed, because copying, comparing and writing a value recurse once per level.
inline constexpr std::size_t kMaxNesting = 256;

// Parses JSON text from outside the process. Throws JsonReadError for text that is not JSON,
// holds a number beyond a double, or nests deeper than kMaxNesting; the message names the byte.
Json parseText(std::string_view text);
// As parseText, with nothing in place of the error.
std::optional<Json> tryParseText(std::string_view text);
// Whether `text` opens more than kMaxNesting levels of arrays and objects.
bool nestsTooDeep(std::string_view text);
// As tryParseText, with the parser's events handed to `sax` (the JSON library's SAX interface)
// instead of building one value: a reader can then make what it needs piece by piece, where the
// whole value would be held beside what it makes of it. False for text tryParseText refuses.
template <typename Sax>
bool tryParseTextInto(std::string_view text, Sax& sax) {
  if (nestsTooDeep(text)) return false;
  return Json::sax_parse(text.begin(), text.end(), &sax);
}
// How deeply arrays and objects nest in `value` (a scalar is 0), counted without recursion.
std::size_t nestingOf(const Json& value);

bool isInteger(const Json& value);
// A string's text; any other value as compact JSON text.
std::string textForm(const Json& value);

[[noreturn]] void fail(std::string_view key, std::string_view expected);

// An enumeration whose unknown names fail the read (values that decide what is published).
template <typename E>
E enumStrict(const Json& obj, std::string_view key, E fallback) {
  const Json* value = member(obj, key);
  if (!value) return fallback;
  if (!value->is_string()) fail(key, "a value name");
  auto parsed = enumFromName<E>(value->get_ref<const std::string&>());
  if (!parsed) fail(key, "a known value name");
  return *parsed;
}

// An enumeration whose unknown names (and non-string values) fall back.
template <typename E>
E enumLenient(const Json& obj, std::string_view key, E fallback) {
  const Json* value = member(obj, key);
  if (!value || !value->is_string()) return fallback;
  return enumFromName<E>(value->get_ref<const std::string&>()).value_or(fallback);
}

template <typename E>
std::optional<E> optionalEnumStrict(const Json& obj, std::string_view key) {
  if (!member(obj, key)) return std::nullopt;
  return enumStrict<E>(obj, key, E{});
}

// Writers: put the key only when the value is set.
template <typename T>
void putIf(Json& obj, const char* key, const std::optional<T>& value) {
  if (value) obj[key] = *value;
}
void putIf(Json& obj, const char* key, const std::optional<Timestamp>& value);
void putTime(Json& obj, const char* key, Timestamp value);

}  // namespace json
}  // namespace tolvara
