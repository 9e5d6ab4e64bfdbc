// How a classic text card looks: words size and colours, spacing, margin, handle and frame.
// Kept as one immutable value; only the keys that differ from the default are stored, so an
// untouched style is an empty JSON object.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "util/enum_names.h"
#include "util/json.h"
#include "values/setting_values.h"

namespace tolvara {

enum class TextCardTextPosition { top, center, bottom };
enum class TextCardTextColor { automatic, white, black };
enum class TextCardHandlePosition {
  automatic,
  bottomLeft,
  bottomCenter,
  bottomRight,
  topLeft,
  topCenter,
  topRight
};

template <>
struct EnumTraits<TextCardTextPosition> {
  static constexpr std::array<std::string_view, 3> names{"top", "center", "bottom"};
};
template <>
struct EnumTraits<TextCardTextColor> {
  static constexpr std::array<std::string_view, 3> names{"automatic", "white", "black"};
};
template <>
struct EnumTraits<TextCardHandlePosition> {
  static constexpr std::array<std::string_view, 7> names{
      "automatic", "bottomLeft", "bottomCenter", "bottomRight", "topLeft", "topCenter", "topRight"};
};

struct TextCardStyle {
  double textSize = 1.0;                     // 0.5 .. 2.0
  std::optional<std::uint32_t> textColor{};  // opaque ARGB; none: the theme's
  std::optional<std::uint32_t> backgroundColor{};
  std::optional<TextCardTextPosition> textPosition{};
  double lineSpacing = 1.3;  // 0.9 .. 2.2
  double margin = 92;        // 24 .. 240
  std::optional<std::string> handle{};
  double handleSize = 1.0;  // 0.6 .. 2.5
  TextCardHandlePosition handlePosition = TextCardHandlePosition::automatic;
  std::optional<std::uint32_t> handleColor{};
  TextCardShape shape = TextCardShape::automatic;
  TextCardLayout layout = TextCardLayout::full;
  std::optional<std::string> attribution{};

  bool operator==(const TextCardStyle&) const = default;

  struct Changes {
    std::optional<double> textSize{};
    std::optional<std::uint32_t> textColor{};
    std::optional<std::uint32_t> backgroundColor{};
    std::optional<TextCardTextPosition> textPosition{};
    std::optional<double> lineSpacing{};
    std::optional<double> margin{};
    std::optional<std::string> handle{};
    std::optional<double> handleSize{};
    std::optional<TextCardHandlePosition> handlePosition{};
    std::optional<std::uint32_t> handleColor{};
    std::optional<TextCardShape> shape{};
    std::optional<TextCardLayout> layout{};
    std::optional<std::string> attribution{};
    bool clearAttribution = false;
    bool clearBackgroundColor = false;
    bool clearHandle = false;
    bool clearHandleColor = false;
    bool clearTextColor = false;
  };
  [[nodiscard]] TextCardStyle copyWith(const Changes& changes) const;

  [[nodiscard]] bool isClassic() const { return *this == TextCardStyle{}; }
  [[nodiscard]] TextCardStyle withoutColours() const;
  [[nodiscard]] std::uint32_t backgroundColorOr(std::uint32_t fallback) const {
    return backgroundColor.value_or(fallback);
  }
  [[nodiscard]] std::uint32_t textColorOr(std::uint32_t fallback) const {
    return textColor.value_or(fallback);
  }

  // Only keys that differ from the default.
  [[nodiscard]] Json toJson() const;
  // Never fails: anything unusable takes that field's default.
  static TextCardStyle fromJson(const Json& json);
  // Trimmed, one line, at most 80 code points; none when nothing is left.
  static std::optional<std::string> cleanAttribution(std::string_view text);
};

// The card colour and the words colour of a theme (opaque ARGB).
[[nodiscard]] std::uint32_t textCardThemeBackground(TextCardTheme theme);
[[nodiscard]] std::uint32_t textCardThemeText(TextCardTheme theme);

// Contrast ratio of two colours (1 .. 21), from their relative luminance.
[[nodiscard]] double textCardContrast(std::uint32_t a, std::uint32_t b);

}  // namespace tolvara
