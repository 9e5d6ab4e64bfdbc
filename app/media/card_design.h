// The design of a designed text card or audio card: a background fill, a cover-picture layer, a
// waveform layer and text blocks placed on a three-by-three grid. Stored as JSON wherever a design
// is kept (settings, presets, target options, render parameters) and read back tolerantly: every
// stored value that is unusable falls back to its default or is clamped into its range.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fonts/caption_font_reference.h"
#include "util/enum_names.h"
#include "util/json.h"
#include "values/setting_values.h"

namespace tolvara {

enum class CardKind { text, audio };
enum class CardFillKind { solid, linear, radial, image };
enum class CardPattern { none, stripes, dots, grid };
enum class CardCoverShape { square, rounded, circle, vinyl };
enum class CardWaveformStyle { bars, line, mirrored, dots };
enum class CardBlockRole { postText, handle, signature, title, artist, albumYear, custom };
// Index = row × 3 + column; the edits and the layout rely on this order.
enum class CardAnchor {
  topLeft,
  topCenter,
  topRight,
  centerLeft,
  center,
  centerRight,
  bottomLeft,
  bottomCenter,
  bottomRight
};

template <>
struct EnumTraits<CardKind> {
  static constexpr std::array<std::string_view, 2> names{"text", "audio"};
  static constexpr std::array<std::string_view, 2> labels{"Text card", "Audio card"};
};
template <>
struct EnumTraits<CardFillKind> {
  static constexpr std::array<std::string_view, 4> names{"solid", "linear", "radial", "image"};
  static constexpr std::array<std::string_view, 4> labels{"Colour", "Linear gradient",
                                                          "Radial gradient", "Photo"};
};
template <>
struct EnumTraits<CardPattern> {
  static constexpr std::array<std::string_view, 4> names{"none", "stripes", "dots", "grid"};
  static constexpr std::array<std::string_view, 4> labels{"None", "Stripes", "Dots", "Grid"};
};
template <>
struct EnumTraits<CardCoverShape> {
  static constexpr std::array<std::string_view, 4> names{"square", "rounded", "circle", "vinyl"};
  static constexpr std::array<std::string_view, 4> labels{"Square", "Rounded", "Circle",
                                                          "Vinyl record"};
};
template <>
struct EnumTraits<CardWaveformStyle> {
  static constexpr std::array<std::string_view, 4> names{"bars", "line", "mirrored", "dots"};
  static constexpr std::array<std::string_view, 4> labels{"Bars", "Line", "Mirrored", "Dots"};
};
template <>
struct EnumTraits<CardBlockRole> {
  static constexpr std::array<std::string_view, 7> names{
      "postText", "handle", "signature", "title", "artist", "albumYear", "custom"};
  static constexpr std::array<std::string_view, 7> labels{
      "Post text", "@handle",        "TOLVARA signature", "Title",
      "Artist",    "Album and year", "Your own words"};
};
template <>
struct EnumTraits<CardAnchor> {
  static constexpr std::array<std::string_view, 9> names{
      "topLeft",     "topCenter",  "topRight",     "centerLeft", "center",
      "centerRight", "bottomLeft", "bottomCenter", "bottomRight"};
  static constexpr std::array<std::string_view, 9> labels{"Top left",    "Top",    "Top right",
                                                          "Left",        "Middle", "Right",
                                                          "Bottom left", "Bottom", "Bottom right"};
};

[[nodiscard]] constexpr int cardAnchorIndex(CardAnchor anchor) {
  return static_cast<int>(anchor);
}
// Row 0 is the top, 2 the bottom.
[[nodiscard]] constexpr int cardAnchorRow(CardAnchor anchor) {
  return cardAnchorIndex(anchor) / 3;
}
// Column 0 is the left, 2 the right.
[[nodiscard]] constexpr int cardAnchorColumn(CardAnchor anchor) {
  return cardAnchorIndex(anchor) % 3;
}
// Row and column each 0 .. 2.
[[nodiscard]] constexpr CardAnchor cardAnchorAt(int row, int column) {
  return static_cast<CardAnchor>(row * 3 + column);
}

// Colours are ARGB (0xAARRGGBB). Lengths are for a card whose shorter side is 1080 pixels;
// fractions are of the card frame.
struct CardTextBlock {
  CardBlockRole role = CardBlockRole::custom;
  std::string text{};  // drawn only by role custom
  bool visible = true;
  CardAnchor anchor = CardAnchor::center;
  double offsetX = 0;  // -1 .. 1
  double offsetY = 0;
  double width = 1.0;      // 0.2 .. 1
  double maxHeight = 1.0;  // 0.05 .. 1
  TextCardFont font = TextCardFont::original;
  std::optional<CaptionFontReference> customFont{};  // replaces font when present
  double size = 64;                                  // 12 .. 320
  bool autoFit = false;
  int weight = 600;  // 100 .. 900, a multiple of 100
  bool italic = false;
  double letterSpacing = 0;  // -0.1 .. 0.5, of the text size
  double lineHeight = 1.25;  // 0.8 .. 2.5
  std::uint32_t color = 0xFFFFFFFF;
  double outlineWidth = 0;  // 0 .. 24
  std::uint32_t outlineColor = 0xFF000000;
  double shadowBlur = 0;     // 0 .. 60
  double shadowOffsetY = 0;  // -40 .. 40
  std::uint32_t shadowColor = 0x99000000;
  TextCardAlignment alignment = TextCardAlignment::left;
  bool uppercase = false;
  int maxLines = 0;       // 0 .. 20; 0: no limit
  double gapBefore = 20;  // 0 .. 200

  bool operator==(const CardTextBlock&) const = default;

  // Not clamped: the readers and the edits keep the ranges.
  struct Changes {
    std::optional<std::string> text{};
    std::optional<bool> visible{};
    std::optional<CardAnchor> anchor{};
    std::optional<double> offsetX{};
    std::optional<double> offsetY{};
    std::optional<double> width{};
    std::optional<double> maxHeight{};
    std::optional<TextCardFont> font{};
    std::optional<CaptionFontReference> customFont{};
    bool clearCustomFont = false;  // wins over customFont
    std::optional<double> size{};
    std::optional<bool> autoFit{};
    std::optional<int> weight{};
    std::optional<bool> italic{};
    std::optional<double> letterSpacing{};
    std::optional<double> lineHeight{};
    std::optional<std::uint32_t> color{};
    std::optional<double> outlineWidth{};
    std::optional<std::uint32_t> outlineColor{};
    std::optional<double> shadowBlur{};
    std::optional<double> shadowOffsetY{};
    std::optional<std::uint32_t> shadowColor{};
    std::optional<TextCardAlignment> alignment{};
    std::optional<bool> uppercase{};
    std::optional<int> maxLines{};
    std::optional<double> gapBefore{};
  };
  [[nodiscard]] CardTextBlock copyWith(const Changes& changes) const;

  [[nodiscard]] Json toJson() const;
  // Never fails; a non-object reads as the defaults.
  static CardTextBlock fromJson(const Json& json);
};

struct CardBackground {
  CardFillKind kind = CardFillKind::solid;
  std::uint32_t color = 0xFF000000;
  std::vector<std::uint32_t> colors{0xFF7D00FF, 0xFF000000};  // two or three gradient stops
  double angle = 0;                                           // 0 .. 360
  double centerX = 0.5;                                       // 0 .. 1, of the card
  double centerY = 0.5;
  double radius = 1.0;  // 0.2 .. 2
  CardPattern pattern = CardPattern::none;
  std::uint32_t patternColor = 0x33FFFFFF;
  double patternScale = 48;     // 8 .. 240
  double patternThickness = 6;  // 1 .. 80
  double patternAngle = 45;     // 0 .. 180
  double grain = 0;             // 0 .. 1
  double vignette = 0;          // 0 .. 1
  double photoBlur = 0;         // 0 .. 30
  double photoDimming = 0.3;    // 0 .. 0.8
  double photoZoom = 1.0;       // 1 .. 4
  double photoOffsetX = 0;      // -1 .. 1
  double photoOffsetY = 0;

  bool operator==(const CardBackground&) const = default;

  struct Changes {
    std::optional<CardFillKind> kind{};
    std::optional<std::uint32_t> color{};
    std::optional<std::vector<std::uint32_t>> colors{};
    std::optional<double> angle{};
    std::optional<double> centerX{};
    std::optional<double> centerY{};
    std::optional<double> radius{};
    std::optional<CardPattern> pattern{};
    std::optional<std::uint32_t> patternColor{};
    std::optional<double> patternScale{};
    std::optional<double> patternThickness{};
    std::optional<double> patternAngle{};
    std::optional<double> grain{};
    std::optional<double> vignette{};
    std::optional<double> photoBlur{};
    std::optional<double> photoDimming{};
    std::optional<double> photoZoom{};
    std::optional<double> photoOffsetX{};
    std::optional<double> photoOffsetY{};
  };
  [[nodiscard]] CardBackground copyWith(const Changes& changes) const;

  [[nodiscard]] Json toJson() const;
  // Nothing, or anything but an object, gives the defaults.
  static CardBackground fromJson(const std::optional<Json>& json);
};

struct CardCoverLayer {
  bool visible = false;
  double size = 0.6;  // 0.1 .. 1, of the frame's shorter side
  CardAnchor anchor = CardAnchor::topCenter;
  double offsetX = 0;  // -1 .. 1
  double offsetY = 0;
  CardCoverShape shape = CardCoverShape::rounded;
  double cornerRadius = 0.06;  // 0 .. 0.5, of the cover side
  double borderWidth = 0;      // 0 .. 80
  std::uint32_t borderColor = 0xFFFFFFFF;
  double shadow = 0.45;       // 0 .. 1
  double shadowBlur = 36;     // 0 .. 120
  double shadowOffsetY = 18;  // -120 .. 120
  double rotation = 0;        // -180 .. 180 degrees

  bool operator==(const CardCoverLayer&) const = default;

  struct Changes {
    std::optional<bool> visible{};
    std::optional<double> size{};
    std::optional<CardAnchor> anchor{};
    std::optional<double> offsetX{};
    std::optional<double> offsetY{};
    std::optional<CardCoverShape> shape{};
    std::optional<double> cornerRadius{};
    std::optional<double> borderWidth{};
    std::optional<std::uint32_t> borderColor{};
    std::optional<double> shadow{};
    std::optional<double> shadowBlur{};
    std::optional<double> shadowOffsetY{};
    std::optional<double> rotation{};
  };
  [[nodiscard]] CardCoverLayer copyWith(const Changes& changes) const;

  [[nodiscard]] Json toJson() const;
  static CardCoverLayer fromJson(const std::optional<Json>& json);
};

struct CardWaveformLayer {
  bool visible = false;
  CardWaveformStyle style = CardWaveformStyle::mirrored;
  std::uint32_t color = 0xFFFFFF00;
  double opacity = 1.0;  // 0 .. 1
  double thickness = 8;  // 1 .. 60
  int bars = 64;         // 8 .. 256
  double height = 0.16;  // 0.03 .. 0.8, of the frame height
  double width = 1.0;    // 0.1 .. 1, of the frame width
  CardAnchor anchor = CardAnchor::bottomCenter;
  double offsetX = 0;  // -1 .. 1
  double offsetY = 0;

  bool operator==(const CardWaveformLayer&) const = default;

  struct Changes {
    std::optional<bool> visible{};
    std::optional<CardWaveformStyle> style{};
    std::optional<std::uint32_t> color{};
    std::optional<double> opacity{};
    std::optional<double> thickness{};
    std::optional<int> bars{};
    std::optional<double> height{};
    std::optional<double> width{};
    std::optional<CardAnchor> anchor{};
    std::optional<double> offsetX{};
    std::optional<double> offsetY{};
  };
  [[nodiscard]] CardWaveformLayer copyWith(const Changes& changes) const;

  [[nodiscard]] Json toJson() const;
  static CardWaveformLayer fromJson(const std::optional<Json>& json);
};

inline constexpr std::size_t kMaxCardBlocks = 12;

struct CardDesign {
  CardKind kind = CardKind::text;
  // Id of the built-in template the design was made from; stored under "template".
  std::optional<std::string> templateId{};
  CardBackground background{};
  CardCoverLayer cover{};
  CardWaveformLayer waveform{};
  std::vector<CardTextBlock> blocks{};
  double margin = 80;  // 0 .. 240 card lengths
  // The words (handle) block keeps its own anchor and offsets instead of joining the groups.
  bool placeWords = false;
  bool placeHandle = false;

  bool operator==(const CardDesign&) const = default;

  // The kind never changes and the template cannot be cleared.
  struct Changes {
    std::optional<CardBackground> background{};
    std::optional<std::vector<CardTextBlock>> blocks{};
    std::optional<CardCoverLayer> cover{};
    std::optional<double> margin{};
    std::optional<bool> placeHandle{};
    std::optional<bool> placeWords{};
    std::optional<std::string> templateId{};
    std::optional<CardWaveformLayer> waveform{};
  };
  [[nodiscard]] CardDesign copyWith(const Changes& changes) const;

  // The block at the index replaced by update's result; an index outside the list changes
  // nothing.
  [[nodiscard]] CardDesign withBlock(
      long index, const std::function<CardTextBlock(const CardTextBlock&)>& update) const;

  // The custom fonts of the visible blocks, in block order, each once.
  [[nodiscard]] std::vector<CaptionFontReference> customFonts() const;

  [[nodiscard]] Json toJson() const;
  // Nothing unless the value is a non-empty object with a known "kind".
  static std::optional<CardDesign> tryParse(const Json& value);
};

// A design the user saved under a name.
struct CardPreset {
  std::string name;  // trimmed, never blank
  CardDesign design;

  bool operator==(const CardPreset&) const = default;

  [[nodiscard]] Json toJson() const;
  static std::optional<CardPreset> tryParse(const Json& value);
};

}  // namespace tolvara
