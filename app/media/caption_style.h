// What a caption written onto a photo or above a video says and how it looks. One immutable
// value, stored as JSON in the settings, in the post being written and in the render parameters
// of every captioned copy (so a change of style makes a new copy).
#pragma once

#include <QColor>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "media/picture_text_style.h"
#include "util/enum_names.h"
#include "util/json.h"
#include "values/setting_values.h"

namespace tolvara {

enum class CaptionPlacement { top, middle, bottom, blockAbove };
enum class CaptionBackground { none, translucentDark, translucentLight, solid };

template <>
struct EnumTraits<CaptionPlacement> {
  static constexpr std::array<std::string_view, 4> names{"top", "middle", "bottom", "blockAbove"};
};
template <>
struct EnumTraits<CaptionBackground> {
  static constexpr std::array<std::string_view, 4> names{"none", "translucentDark",
                                                         "translucentLight", "solid"};
};

[[nodiscard]] std::string_view captionPlacementLabel(CaptionPlacement placement);
// "On the photo, near the top", ...
[[nodiscard]] std::string_view captionPlacementDescription(CaptionPlacement placement);
[[nodiscard]] std::string_view captionBackgroundLabel(CaptionBackground background);

// The families a custom caption font is registered under with Qt, when it is.
struct RegisteredCaptionFont {
  QString family;
  QStringList subsetFamilies;  // its other subsets' families, in order
};
// The font registry answers for a stored font reference; without one no custom font is used.
using CaptionFontResolver = std::function<std::optional<RegisteredCaptionFont>(const Json& font)>;
void setCaptionFontResolver(CaptionFontResolver resolver);

struct CaptionShadow {
  QPointF offset;
  double blurRadius = 0;
  QColor colour;
  bool operator==(const CaptionShadow&) const = default;
};

// The words' look for one caption: the text style and its shadow, if any.
struct CaptionTextStyle {
  PictureTextStyle text;
  std::optional<CaptionShadow> shadow{};
};

struct CaptionStyle {
  std::optional<std::string> text{};  // stored untrimmed; never blank
  CaptionPlacement placement = CaptionPlacement::bottom;
  std::optional<double> textScale{};  // 0.5 .. 2.5; none: the size fits the words
  std::uint32_t textColor = 0xFFFFFFFFu;
  CaptionBackground background = CaptionBackground::translucentDark;
  std::uint32_t backgroundColor = 0xFF000000u;
  double opacity = 0.65;  // of the background
  TextCardAlignment alignment = TextCardAlignment::center;
  TextCardFont font = TextCardFont::platform;
  bool bold = false;
  bool shadow = false;
  double lineSpacing = 1.22;  // 0.9 .. 2.2, line height over font size
  double padding = 30;        // 0 .. 96, in units of a frame 1080 pixels wide
  // The custom font's reference as stored ({"family", ...}); the font registry resolves it.
  std::optional<Json> customFont{};

  bool operator==(const CaptionStyle&) const = default;
  [[nodiscard]] std::size_t hash() const;

  struct Changes {
    std::optional<std::string> text{};
    std::optional<CaptionPlacement> placement{};
    std::optional<double> textScale{};
    std::optional<std::uint32_t> textColor{};
    std::optional<CaptionBackground> background{};
    std::optional<std::uint32_t> backgroundColor{};
    std::optional<double> opacity{};
    std::optional<TextCardAlignment> alignment{};
    std::optional<TextCardFont> font{};
    std::optional<bool> bold{};
    std::optional<bool> shadow{};
    std::optional<double> lineSpacing{};
    std::optional<double> padding{};
    std::optional<Json> customFont{};
    // A flag wins over a value for the same field.
    bool clearText = false;
    bool automaticSize = false;
    bool clearCustomFont = false;
  };
  [[nodiscard]] CaptionStyle copyWith(const Changes& changes) const;

  // Every key in its fixed order; "text", "textScale" and "customFont" only when set.
  [[nodiscard]] Json toJson() const;
  // Never fails: each unusable key takes its default.
  [[nodiscard]] static CaptionStyle fromJson(const Json& json);

  // The caption's own words, trimmed, or the post's words when it has none.
  [[nodiscard]] std::string wordsFor(std::string_view fallback) const;
  // The words' style in `font` (already the network's own font for `platform`) at `size`
  // pixels, for a frame `unit` times one 1080 pixels wide.
  [[nodiscard]] CaptionTextStyle textStyle(TextCardFont font, double size, double unit) const;
  // The colour behind the words (ARGB): clear, black, white or the chosen colour at `opacity`.
  [[nodiscard]] std::uint32_t backgroundFill() const;
  // `backgroundFill` over opaque black, for the band above a video.
  [[nodiscard]] std::uint32_t opaqueBackgroundArgb() const;
};

}  // namespace tolvara
