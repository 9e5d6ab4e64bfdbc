// One per-post setting a network offers (who can reply, publish as, a subreddit flair...): its
// kind, choices, where it shows and how raw values are coerced and found in a variant's extra map.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "model/platform_tier.h"
#include "util/enum_names.h"
#include "util/json.h"

namespace tolvara {

enum class PostOptionKind { toggle, choice, text, number, mediaSelection };
enum class PostOptionScope { post, postOrAccount };
enum class PostOptionSurface { main, more, dedicated, internal };

template <>
struct EnumTraits<PostOptionKind> {
  static constexpr std::array<std::string_view, 5> names{"toggle", "choice", "text", "number",
                                                         "mediaSelection"};
};
template <>
struct EnumTraits<PostOptionScope> {
  static constexpr std::array<std::string_view, 2> names{"post", "postOrAccount"};
};
template <>
struct EnumTraits<PostOptionSurface> {
  static constexpr std::array<std::string_view, 4> names{"main", "more", "dedicated", "internal"};
};

struct PostOptionChoice {
  std::string value{};  // stored in the extra map
  std::string label{};  // shown

  bool operator==(const PostOptionChoice&) const = default;
};

struct PostOption {
  std::string id{};  // doubles as the extra-map and override key
  std::string label{};
  PostOptionKind kind = PostOptionKind::toggle;
  std::optional<std::string> help{};
  std::optional<std::string> hint{};
  std::vector<PostOptionChoice> choices{};
  std::optional<Json> defaultValue{};
  std::optional<std::string> defaultLabel{};
  PostOptionScope scope = PostOptionScope::post;
  PostOptionSurface surface = PostOptionSurface::main;
  std::set<PlatformTier> tiers{};  // empty: every tier
  std::optional<std::string> condition{};
  std::vector<std::string> aliases{};  // former keys; old posts may still use them
  std::optional<std::string> apiField{};

  bool operator==(const PostOption&) const = default;

  // The raw value turned into this option's kind of value, or nothing when it is not one.
  [[nodiscard]] std::optional<Json> coerce(const Json& raw) const;

  // The label of the choice with this value, else the value itself.
  [[nodiscard]] std::string labelOf(std::string_view value) const;

  // The value stored under the id, else under the first alias present; nothing when none is
  // present (the default value is not applied). A present null counts as nothing.
  [[nodiscard]] std::optional<Json> rawValueIn(const Json& extra) const;

  // rawValueIn as T (bool, std::string, std::int64_t, double, std::vector<std::string>, Json).
  // A present value of another type throws JsonReadError.
  template <typename T>
  [[nodiscard]] std::optional<T> valueIn(const Json& extra) const;

  [[nodiscard]] std::string toString() const;
};

// Renames alias keys to the option's id. The id beats any alias, an earlier alias a later one.
// `values` is taken by value so the caller's map stays as it was.
[[nodiscard]] Json canonicalOptionKeys(std::span<const PostOption> options, Json values);

template <typename T>
std::optional<T> PostOption::valueIn(const Json& extra) const {
  auto raw = rawValueIn(extra);
  if (!raw) return std::nullopt;
  if constexpr (std::is_same_v<T, Json>) {
    return raw;
  } else if constexpr (std::is_same_v<T, bool>) {
    if (!raw->is_boolean()) json::fail(id, "a bool");
    return raw->get<bool>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!raw->is_string()) json::fail(id, "a string");
    return raw->get<std::string>();
  } else if constexpr (std::is_same_v<T, std::int64_t>) {
    if (!raw->is_number_integer()) json::fail(id, "an integer");
    return raw->get<std::int64_t>();
  } else if constexpr (std::is_same_v<T, double>) {
    if (!raw->is_number()) json::fail(id, "a number");
    return raw->get<double>();
  } else if constexpr (std::is_same_v<T, std::vector<std::string>>) {
    if (!raw->is_array()) json::fail(id, "an array of strings");
    std::vector<std::string> out{};
    for (const auto& element : *raw) {
      if (!element.is_string()) json::fail(id, "an array of strings");
      out.push_back(element.get<std::string>());
    }
    return out;
  } else {
    static_assert(sizeof(T) == 0, "unsupported option value type");
  }
}

}  // namespace tolvara
