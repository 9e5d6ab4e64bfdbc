#include "media/text_card_style.h"

#include <algorithm>
#include <cmath>

#include "media/json_fields.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

double cardStyleClamp(double value, double low, double high) {
  return std::clamp(value, low, high);
}

std::uint32_t cardStyleOpaque(std::uint32_t colour) {
  return colour | 0xFF000000u;
}

// Trimmed; cut to 80 code points (then trimmed at the end again); none when empty.
std::optional<std::string> cardStyleCleanText(std::string_view text) {
  std::string trimmed = trimSpace(text);
  if (trimmed.empty()) return std::nullopt;
  if (codePointCount(trimmed) > 80) {
    size_t pos = 0;
    for (int i = 0; i < 80; ++i) decodeUtf8At(trimmed, pos);
    trimmed = trimSpaceEnd(std::string_view(trimmed).substr(0, pos));
  }
  return trimmed;
}

std::optional<std::uint32_t> opaqueColour(const Json& json, const char* key) {
  const auto colour = json_fields::colour(json, key);
  if (!colour) return std::nullopt;
  return cardStyleOpaque(*colour);
}

double cardStyleLuminance(std::uint32_t colour) {
  auto channel = [](std::uint32_t value) {
    const double c = static_cast<double>(value & 0xFFu) / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(colour >> 16) + 0.7152 * channel(colour >> 8) + 0.0722 * channel(colour);
}

}  // namespace

TextCardStyle TextCardStyle::copyWith(const Changes& c) const {
  TextCardStyle next = *this;
  if (c.textSize) next.textSize = *c.textSize;
  if (c.textColor) next.textColor = cardStyleOpaque(*c.textColor);
  if (c.backgroundColor) next.backgroundColor = cardStyleOpaque(*c.backgroundColor);
  if (c.textPosition) next.textPosition = c.textPosition;
  if (c.lineSpacing) next.lineSpacing = *c.lineSpacing;
  if (c.margin) next.margin = *c.margin;
  if (c.handle) next.handle = cardStyleCleanText(*c.handle);
  if (c.handleSize) next.handleSize = *c.handleSize;
  if (c.handlePosition) next.handlePosition = *c.handlePosition;
  if (c.handleColor) next.handleColor = cardStyleOpaque(*c.handleColor);
  if (c.shape) next.shape = *c.shape;
  if (c.layout) next.layout = *c.layout;
  if (c.attribution) next.attribution = cleanAttribution(*c.attribution);
  if (c.clearAttribution) next.attribution.reset();
  if (c.clearBackgroundColor) next.backgroundColor.reset();
  if (c.clearHandle) next.handle.reset();
  if (c.clearHandleColor) next.handleColor.reset();
  if (c.clearTextColor) next.textColor.reset();
  next.textSize = cardStyleClamp(next.textSize, 0.5, 2.0);
  next.lineSpacing = cardStyleClamp(next.lineSpacing, 0.9, 2.2);
  next.margin = cardStyleClamp(next.margin, 24, 240);
  next.handleSize = cardStyleClamp(next.handleSize, 0.6, 2.5);
  return next;
}

TextCardStyle TextCardStyle::withoutColours() const {
  if (!textColor && !backgroundColor) return *this;
  return copyWith({.clearBackgroundColor = true, .clearTextColor = true});
}

Json TextCardStyle::toJson() const {
  const TextCardStyle base;
  Json json = Json::object();
  if (textSize != base.textSize) json["textSize"] = textSize;
  if (textColor) json["textColor"] = *textColor;
  if (backgroundColor) json["backgroundColor"] = *backgroundColor;
  if (textPosition) json["textPosition"] = enumName(*textPosition);
  if (lineSpacing != base.lineSpacing) json["lineSpacing"] = lineSpacing;
  if (margin != base.margin) json["margin"] = margin;
  if (handle) json["handle"] = *handle;
  if (handleSize != base.handleSize) json["handleSize"] = handleSize;
  if (handlePosition != base.handlePosition) json["handlePosition"] = enumName(handlePosition);
  if (handleColor) json["handleColor"] = *handleColor;
  if (shape != base.shape) json["shape"] = enumName(shape);
  if (layout != base.layout) json["layout"] = enumName(layout);
  if (attribution) json["attribution"] = *attribution;
  return json;
}

TextCardStyle TextCardStyle::fromJson(const Json& json) {
  TextCardStyle style;
  if (!json.is_object()) return style;
  if (auto v = json_fields::number(json, "textSize")) style.textSize = cardStyleClamp(*v, 0.5, 2.0);
  style.textColor = opaqueColour(json, "textColor");
  style.backgroundColor = opaqueColour(json, "backgroundColor");
  style.textPosition = json_fields::name<TextCardTextPosition>(json, "textPosition");
  if (auto v = json_fields::number(json, "lineSpacing")) {
    style.lineSpacing = cardStyleClamp(*v, 0.9, 2.2);
  }
  if (auto v = json_fields::number(json, "margin")) style.margin = cardStyleClamp(*v, 24, 240);
  if (auto found = json.find("handle"); found != json.end() && found->is_string()) {
    style.handle = cardStyleCleanText(found->get_ref<const std::string&>());
  }
  if (auto v = json_fields::number(json, "handleSize")) {
    style.handleSize = cardStyleClamp(*v, 0.6, 2.5);
  }
  style.handlePosition = json_fields::name<TextCardHandlePosition>(json, "handlePosition")
                             .value_or(TextCardHandlePosition::automatic);
  style.handleColor = opaqueColour(json, "handleColor");
  style.shape = json_fields::name<TextCardShape>(json, "shape").value_or(TextCardShape::automatic);
  style.layout = json_fields::name<TextCardLayout>(json, "layout").value_or(TextCardLayout::full);
  if (auto found = json.find("attribution"); found != json.end() && found->is_string()) {
    style.attribution = cleanAttribution(found->get_ref<const std::string&>());
  }
  return style;
}

std::optional<std::string> TextCardStyle::cleanAttribution(std::string_view text) {
  // Every line break with the white space around it becomes one space.
  std::string joined;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t breakAt = text.find('\n', pos);
    if (breakAt == std::string_view::npos) {
      joined += text.substr(pos);
      break;
    }
    joined += trimSpaceEnd(text.substr(pos, breakAt - pos));
    joined += ' ';
    pos = breakAt + 1;
    while (pos < text.size()) {
      size_t next = pos;
      const char32_t c = decodeUtf8At(text, next);
      if (c != U'\n' && !isEcmaScriptSpace(c)) break;
      pos = next;
    }
  }
  return cardStyleCleanText(joined);
}

std::uint32_t textCardThemeBackground(TextCardTheme theme) {
  return theme == TextCardTheme::dark ? 0xFF000000u : 0xFFFFFFFFu;
}

std::uint32_t textCardThemeText(TextCardTheme theme) {
  return theme == TextCardTheme::dark ? 0xFFFFFFFFu : 0xFF000000u;
}

double textCardContrast(std::uint32_t a, std::uint32_t b) {
  const double la = cardStyleLuminance(a);
  const double lb = cardStyleLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace tolvara
