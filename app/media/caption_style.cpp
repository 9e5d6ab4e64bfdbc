#include "media/caption_style.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "media/json_fields.h"
#include "media/text_card_font.h"
#include "theme/color_math.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

// A font reference needs at least a family to be found by.
std::optional<Json> fontReference(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto family = value.find("family");
  if (family == value.end() || !family->is_string() ||
      isBlank(family->get_ref<const std::string&>())) {
    return std::nullopt;
  }
  return value;
}

std::uint32_t argbWithOpacity(std::uint32_t rgb, double opacity) {
  const auto alpha = static_cast<std::uint32_t>(std::round(std::clamp(opacity, 0.0, 1.0) * 255));
  return alpha << 24 | (rgb & 0xFFFFFFu);
}

CaptionFontResolver& fontResolver() {
  static CaptionFontResolver resolver;
  return resolver;
}

constexpr int kBoldWeight = 800;
constexpr int kShadowAlpha = 179;
constexpr double kDarkWordsLuminance = 0.4;

}  // namespace

void setCaptionFontResolver(CaptionFontResolver resolver) {
  fontResolver() = std::move(resolver);
}

std::string_view captionPlacementLabel(CaptionPlacement placement) {
  static constexpr std::array<std::string_view, 4> labels{"Top", "Middle", "Bottom", "Block above"};
  return labels[static_cast<std::size_t>(placement)];
}

std::string_view captionPlacementDescription(CaptionPlacement placement) {
  static constexpr std::array<std::string_view, 4> descriptions{
      "On the photo, near the top", "On the photo, in the middle", "On the photo, near the bottom",
      "In a band above the photo, which is scaled to fit below it"};
  return descriptions[static_cast<std::size_t>(placement)];
}

std::string_view captionBackgroundLabel(CaptionBackground background) {
  static constexpr std::array<std::string_view, 4> labels{"None", "Dark", "Light", "Colour"};
  return labels[static_cast<std::size_t>(background)];
}

std::size_t CaptionStyle::hash() const {
  std::size_t seed = 0;
  const auto mix = [&seed](std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
  };
  mix(text ? std::hash<std::string>{}(*text) : 0);
  mix(static_cast<std::size_t>(placement));
  mix(textScale ? std::hash<double>{}(*textScale) : 1);
  mix(textColor);
  mix(static_cast<std::size_t>(background));
  mix(backgroundColor);
  mix(std::hash<double>{}(opacity));
  mix(static_cast<std::size_t>(alignment));
  mix(static_cast<std::size_t>(font));
  mix(bold);
  mix(shadow);
  mix(std::hash<double>{}(lineSpacing));
  mix(std::hash<double>{}(padding));
  mix(customFont ? std::hash<std::string>{}(customFont->dump()) : 2);
  return seed;
}

CaptionStyle CaptionStyle::copyWith(const Changes& c) const {
  CaptionStyle next = *this;
  if (c.text) next.text = c.text;
  if (c.placement) next.placement = *c.placement;
  if (c.textScale) next.textScale = c.textScale;
  if (c.textColor) next.textColor = *c.textColor;
  if (c.background) next.background = *c.background;
  if (c.backgroundColor) next.backgroundColor = *c.backgroundColor;
  if (c.opacity) next.opacity = *c.opacity;
  if (c.alignment) next.alignment = *c.alignment;
  if (c.font) next.font = *c.font;
  if (c.bold) next.bold = *c.bold;
  if (c.shadow) next.shadow = *c.shadow;
  if (c.lineSpacing) next.lineSpacing = *c.lineSpacing;
  if (c.padding) next.padding = *c.padding;
  if (c.customFont) next.customFont = c.customFont;
  if (c.clearText) next.text.reset();
  if (c.automaticSize) next.textScale.reset();
  if (c.clearCustomFont) next.customFont.reset();
  return next;
}

Json CaptionStyle::toJson() const {
  Json out = Json::object();
  if (text) out["text"] = *text;
  out["placement"] = std::string(enumName(placement));
  if (textScale) out["textScale"] = *textScale;
  out["textColor"] = textColor;
  out["background"] = std::string(enumName(background));
  out["backgroundColor"] = backgroundColor;
  out["opacity"] = opacity;
  out["alignment"] = std::string(enumName(alignment));
  out["font"] = std::string(enumName(font));
  out["bold"] = bold;
  out["shadow"] = shadow;
  out["lineSpacing"] = lineSpacing;
  out["padding"] = padding;
  if (customFont) out["customFont"] = *customFont;
  return out;
}

CaptionStyle CaptionStyle::fromJson(const Json& json) {
  CaptionStyle style;
  if (!json.is_object()) return style;
  if (const auto found = json.find("text");
      found != json.end() && found->is_string() && !isBlank(found->get_ref<const std::string&>())) {
    style.text = found->get<std::string>();
  }
  style.placement = json_fields::nameOr(json, "placement", style.placement);
  if (const auto scale = json_fields::number(json, "textScale")) {
    style.textScale = std::clamp(*scale, 0.5, 2.5);
  }
  style.textColor = json_fields::colour(json, "textColor").value_or(style.textColor);
  style.background = json_fields::nameOr(json, "background", style.background);
  style.backgroundColor =
      json_fields::colour(json, "backgroundColor").value_or(style.backgroundColor);
  if (const auto opacity = json_fields::number(json, "opacity")) {
    style.opacity = std::clamp(*opacity, 0.0, 1.0);
  }
  style.alignment = json_fields::nameOr(json, "alignment", style.alignment);
  style.font = json_fields::nameOr(json, "font", style.font);
  style.bold = json_fields::flagOr(json, "bold", false);
  style.shadow = json_fields::flagOr(json, "shadow", false);
  if (const auto spacing = json_fields::number(json, "lineSpacing")) {
    style.lineSpacing = std::clamp(*spacing, 0.9, 2.2);
  }
  if (const auto padding = json_fields::number(json, "padding")) {
    style.padding = std::clamp(*padding, 0.0, 96.0);
  }
  if (const auto font = json.find("customFont"); font != json.end()) {
    style.customFont = fontReference(*font);
  }
  return style;
}

std::string CaptionStyle::wordsFor(std::string_view fallback) const {
  if (text) {
    std::string own = trimSpace(*text);
    if (!own.empty()) return own;
  }
  return std::string(fallback);
}

CaptionTextStyle CaptionStyle::textStyle(TextCardFont f, double size, double unit) const {
  const QColor colour = QColor::fromRgba(textColor);
  PictureTextStyle base = textCardFontStyle(f, colour, size, lineSpacing);
  std::optional<RegisteredCaptionFont> custom;
  if (customFont && fontResolver()) custom = fontResolver()(*customFont);
  if (custom && !custom->family.isEmpty()) {
    PictureTextStyle own;
    own.families = QStringList{custom->family} + custom->subsetFamilies + base.families;
    own.size = size;
    own.weight = 400;
    own.lineHeight = lineSpacing;
    own.color = colour;
    base = std::move(own);
  }
  if (bold) base.weight = kBoldWeight;
  CaptionTextStyle out{std::move(base), std::nullopt};
  if (shadow) {
    // The shadow contrasts with the words.
    const bool dark = relativeLuminance(colour) < kDarkWordsLuminance;
    out.shadow =
        CaptionShadow{QPointF(0, 2 * unit), 10 * unit,
                      dark ? QColor(255, 255, 255, kShadowAlpha) : QColor(0, 0, 0, kShadowAlpha)};
  }
  return out;
}

std::uint32_t CaptionStyle::backgroundFill() const {
  switch (background) {
    case CaptionBackground::none:
      return 0;
    case CaptionBackground::translucentDark:
      return argbWithOpacity(0x000000, opacity);
    case CaptionBackground::translucentLight:
      return argbWithOpacity(0xFFFFFF, opacity);
    case CaptionBackground::solid:
      break;
  }
  return argbWithOpacity(backgroundColor, opacity);
}

std::uint32_t CaptionStyle::opaqueBackgroundArgb() const {
  const std::uint32_t fill = backgroundFill();
  const std::uint32_t alpha = fill >> 24;
  std::uint32_t out = 0xFF000000u;
  for (const int shift : {16, 8, 0}) {
    out |= (((fill >> shift) & 0xFFu) * alpha + 127) / 255 << shift;
  }
  return out;
}

}  // namespace tolvara
