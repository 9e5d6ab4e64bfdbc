#include "media/card_design.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "media/json_fields.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

std::optional<Json> objectAt(const Json& object, const char* key) {
  const Json* value = json_fields::at(object, key);
  if (value == nullptr || !value->is_object()) return std::nullopt;
  return *value;
}

template <typename T>
void take(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}

}  // namespace

// ---- text block

CardTextBlock CardTextBlock::copyWith(const Changes& c) const {
  CardTextBlock out = *this;
  take(out.text, c.text);
  take(out.visible, c.visible);
  take(out.anchor, c.anchor);
  take(out.offsetX, c.offsetX);
  take(out.offsetY, c.offsetY);
  take(out.width, c.width);
  take(out.maxHeight, c.maxHeight);
  take(out.font, c.font);
  if (c.clearCustomFont) {
    out.customFont.reset();
  } else if (c.customFont) {
    out.customFont = c.customFont;
  }
  take(out.size, c.size);
  take(out.autoFit, c.autoFit);
  take(out.weight, c.weight);
  take(out.italic, c.italic);
  take(out.letterSpacing, c.letterSpacing);
  take(out.lineHeight, c.lineHeight);
  take(out.color, c.color);
  take(out.outlineWidth, c.outlineWidth);
  take(out.outlineColor, c.outlineColor);
  take(out.shadowBlur, c.shadowBlur);
  take(out.shadowOffsetY, c.shadowOffsetY);
  take(out.shadowColor, c.shadowColor);
  take(out.alignment, c.alignment);
  take(out.uppercase, c.uppercase);
  take(out.maxLines, c.maxLines);
  take(out.gapBefore, c.gapBefore);
  return out;
}

Json CardTextBlock::toJson() const {
  Json json = Json::object();
  json["role"] = enumName(role);
  if (!text.empty()) json["text"] = text;
  json["visible"] = visible;
  json["anchor"] = enumName(anchor);
  json["offsetX"] = offsetX;
  json["offsetY"] = offsetY;
  json["width"] = width;
  json["maxHeight"] = maxHeight;
  json["font"] = enumName(font);
  if (customFont) json["customFont"] = customFont->toJson();
  json["size"] = size;
  json["autoFit"] = autoFit;
  json["weight"] = weight;
  json["italic"] = italic;
  json["letterSpacing"] = letterSpacing;
  json["lineHeight"] = lineHeight;
  json["color"] = color;
  json["outlineWidth"] = outlineWidth;
  json["outlineColor"] = outlineColor;
  json["shadowBlur"] = shadowBlur;
  json["shadowOffsetY"] = shadowOffsetY;
  json["shadowColor"] = shadowColor;
  json["alignment"] = enumName(alignment);
  json["uppercase"] = uppercase;
  json["maxLines"] = maxLines;
  json["gapBefore"] = gapBefore;
  return json;
}

CardTextBlock CardTextBlock::fromJson(const Json& json) {
  CardTextBlock b;
  b.role = json_fields::nameOr(json, "role", CardBlockRole::custom);
  b.text = json_fields::text(json, "text").value_or("");
  b.visible = json_fields::flagOr(json, "visible", true);
  b.anchor = json_fields::nameOr(json, "anchor", CardAnchor::center);
  b.offsetX = json_fields::numberIn(json, "offsetX", 0, -1, 1);
  b.offsetY = json_fields::numberIn(json, "offsetY", 0, -1, 1);
  b.width = json_fields::numberIn(json, "width", 1.0, 0.2, 1.0);
  b.maxHeight = json_fields::numberIn(json, "maxHeight", 1.0, 0.05, 1.0);
  b.font = json_fields::nameOr(json, "font", TextCardFont::original);
  if (const Json* font = json_fields::at(json, "customFont"))
    b.customFont = CaptionFontReference::tryParse(*font);
  b.size = json_fields::numberIn(json, "size", 64, 12, 320);
  b.autoFit = json_fields::flagOr(json, "autoFit", false);
  // To the nearest hundred, halves up: 250 gives 300.
  const int weight = json_fields::integerIn(json, "weight", 600, 100, 900);
  b.weight = static_cast<int>(std::round(weight / 100.0)) * 100;
  b.italic = json_fields::flagOr(json, "italic", false);
  b.letterSpacing = json_fields::numberIn(json, "letterSpacing", 0, -0.1, 0.5);
  b.lineHeight = json_fields::numberIn(json, "lineHeight", 1.25, 0.8, 2.5);
  b.color = json_fields::colourOr(json, "color", 0xFFFFFFFF);
  b.outlineWidth = json_fields::numberIn(json, "outlineWidth", 0, 0, 24);
  b.outlineColor = json_fields::colourOr(json, "outlineColor", 0xFF000000);
  b.shadowBlur = json_fields::numberIn(json, "shadowBlur", 0, 0, 60);
  b.shadowOffsetY = json_fields::numberIn(json, "shadowOffsetY", 0, -40, 40);
  b.shadowColor = json_fields::colourOr(json, "shadowColor", 0x99000000);
  b.alignment = json_fields::nameOr(json, "alignment", TextCardAlignment::left);
  b.uppercase = json_fields::flagOr(json, "uppercase", false);
  b.maxLines = json_fields::integerIn(json, "maxLines", 0, 0, 20);
  b.gapBefore = json_fields::numberIn(json, "gapBefore", 20, 0, 200);
  return b;
}

// ---- background

CardBackground CardBackground::copyWith(const Changes& c) const {
  CardBackground out = *this;
  take(out.kind, c.kind);
  take(out.color, c.color);
  take(out.colors, c.colors);
  take(out.angle, c.angle);
  take(out.centerX, c.centerX);
  take(out.centerY, c.centerY);
  take(out.radius, c.radius);
  take(out.pattern, c.pattern);
  take(out.patternColor, c.patternColor);
  take(out.patternScale, c.patternScale);
  take(out.patternThickness, c.patternThickness);
  take(out.patternAngle, c.patternAngle);
  take(out.grain, c.grain);
  take(out.vignette, c.vignette);
  take(out.photoBlur, c.photoBlur);
  take(out.photoDimming, c.photoDimming);
  take(out.photoZoom, c.photoZoom);
  take(out.photoOffsetX, c.photoOffsetX);
  take(out.photoOffsetY, c.photoOffsetY);
  return out;
}

Json CardBackground::toJson() const {
  Json json = Json::object();
  json["kind"] = enumName(kind);
  json["color"] = color;
  json["colors"] = colors;
  json["angle"] = angle;
  json["centerX"] = centerX;
  json["centerY"] = centerY;
  json["radius"] = radius;
  json["pattern"] = enumName(pattern);
  json["patternColor"] = patternColor;
  json["patternScale"] = patternScale;
  json["patternThickness"] = patternThickness;
  json["patternAngle"] = patternAngle;
  json["grain"] = grain;
  json["vignette"] = vignette;
  json["photoBlur"] = photoBlur;
  json["photoDimming"] = photoDimming;
  json["photoZoom"] = photoZoom;
  json["photoOffsetX"] = photoOffsetX;
  json["photoOffsetY"] = photoOffsetY;
  return json;
}

CardBackground CardBackground::fromJson(const std::optional<Json>& json) {
  CardBackground b;
  if (!json || !json->is_object()) return b;
  const Json& o = *json;
  if (const Json* stops = json_fields::at(o, "colors"); stops != nullptr && stops->is_array()) {
    std::vector<std::uint32_t> colours;
    const std::size_t taken = std::min<std::size_t>(stops->size(), 3);
    for (std::size_t i = 0; i < taken; ++i) {
      if (const auto colour = json_fields::colourOf((*stops)[i])) colours.push_back(*colour);
    }
    if (colours.size() >= 2) b.colors = std::move(colours);
  }
  b.kind = json_fields::nameOr(o, "kind", CardFillKind::solid);
  b.color = json_fields::colourOr(o, "color", 0xFF000000);
  b.angle = json_fields::numberIn(o, "angle", 0, 0, 360);
  b.centerX = json_fields::numberIn(o, "centerX", 0.5, 0, 1);
  b.centerY = json_fields::numberIn(o, "centerY", 0.5, 0, 1);
  b.radius = json_fields::numberIn(o, "radius", 1.0, 0.2, 2);
  b.pattern = json_fields::nameOr(o, "pattern", CardPattern::none);
  b.patternColor = json_fields::colourOr(o, "patternColor", 0x33FFFFFF);
  b.patternScale = json_fields::numberIn(o, "patternScale", 48, 8, 240);
  b.patternThickness = json_fields::numberIn(o, "patternThickness", 6, 1, 80);
  b.patternAngle = json_fields::numberIn(o, "patternAngle", 45, 0, 180);
  b.grain = json_fields::numberIn(o, "grain", 0, 0, 1);
  b.vignette = json_fields::numberIn(o, "vignette", 0, 0, 1);
  b.photoBlur = json_fields::numberIn(o, "photoBlur", 0, 0, 30);
  b.photoDimming = json_fields::numberIn(o, "photoDimming", 0.3, 0, 0.8);
  b.photoZoom = json_fields::numberIn(o, "photoZoom", 1.0, 1, 4);
  b.photoOffsetX = json_fields::numberIn(o, "photoOffsetX", 0, -1, 1);
  b.photoOffsetY = json_fields::numberIn(o, "photoOffsetY", 0, -1, 1);
  return b;
}

// ---- cover

CardCoverLayer CardCoverLayer::copyWith(const Changes& c) const {
  CardCoverLayer out = *this;
  take(out.visible, c.visible);
  take(out.size, c.size);
  take(out.anchor, c.anchor);
  take(out.offsetX, c.offsetX);
  take(out.offsetY, c.offsetY);
  take(out.shape, c.shape);
  take(out.cornerRadius, c.cornerRadius);
  take(out.borderWidth, c.borderWidth);
  take(out.borderColor, c.borderColor);
  take(out.shadow, c.shadow);
  take(out.shadowBlur, c.shadowBlur);
  take(out.shadowOffsetY, c.shadowOffsetY);
  take(out.rotation, c.rotation);
  return out;
}

Json CardCoverLayer::toJson() const {
  Json json = Json::object();
  json["visible"] = visible;
  json["size"] = size;
  json["anchor"] = enumName(anchor);
  json["offsetX"] = offsetX;
  json["offsetY"] = offsetY;
  json["shape"] = enumName(shape);
  json["cornerRadius"] = cornerRadius;
  json["borderWidth"] = borderWidth;
  json["borderColor"] = borderColor;
  json["shadow"] = shadow;
  json["shadowBlur"] = shadowBlur;
  json["shadowOffsetY"] = shadowOffsetY;
  json["rotation"] = rotation;
  return json;
}

CardCoverLayer CardCoverLayer::fromJson(const std::optional<Json>& json) {
  CardCoverLayer c;
  if (!json || !json->is_object()) return c;
  const Json& o = *json;
  c.visible = json_fields::flagOr(o, "visible", false);
  c.size = json_fields::numberIn(o, "size", 0.6, 0.1, 1);
  c.anchor = json_fields::nameOr(o, "anchor", CardAnchor::topCenter);
  c.offsetX = json_fields::numberIn(o, "offsetX", 0, -1, 1);
  c.offsetY = json_fields::numberIn(o, "offsetY", 0, -1, 1);
  c.shape = json_fields::nameOr(o, "shape", CardCoverShape::rounded);
  c.cornerRadius = json_fields::numberIn(o, "cornerRadius", 0.06, 0, 0.5);
  c.borderWidth = json_fields::numberIn(o, "borderWidth", 0, 0, 80);
  c.borderColor = json_fields::colourOr(o, "borderColor", 0xFFFFFFFF);
  c.shadow = json_fields::numberIn(o, "shadow", 0.45, 0, 1);
  c.shadowBlur = json_fields::numberIn(o, "shadowBlur", 36, 0, 120);
  c.shadowOffsetY = json_fields::numberIn(o, "shadowOffsetY", 18, -120, 120);
  c.rotation = json_fields::numberIn(o, "rotation", 0, -180, 180);
  return c;
}

// ---- waveform

CardWaveformLayer CardWaveformLayer::copyWith(const Changes& c) const {
  CardWaveformLayer out = *this;
  take(out.visible, c.visible);
  take(out.style, c.style);
  take(out.color, c.color);
  take(out.opacity, c.opacity);
  take(out.thickness, c.thickness);
  take(out.bars, c.bars);
  take(out.height, c.height);
  take(out.width, c.width);
  take(out.anchor, c.anchor);
  take(out.offsetX, c.offsetX);
  take(out.offsetY, c.offsetY);
  return out;
}

Json CardWaveformLayer::toJson() const {
  Json json = Json::object();
  json["visible"] = visible;
  json["style"] = enumName(style);
  json["color"] = color;
  json["opacity"] = opacity;
  json["thickness"] = thickness;
  json["bars"] = bars;
  json["height"] = height;
  json["width"] = width;
  json["anchor"] = enumName(anchor);
  json["offsetX"] = offsetX;
  json["offsetY"] = offsetY;
  return json;
}

CardWaveformLayer CardWaveformLayer::fromJson(const std::optional<Json>& json) {
  CardWaveformLayer w;
  if (!json || !json->is_object()) return w;
  const Json& o = *json;
  w.visible = json_fields::flagOr(o, "visible", false);
  w.style = json_fields::nameOr(o, "style", CardWaveformStyle::mirrored);
  w.color = json_fields::colourOr(o, "color", 0xFFFFFF00);
  w.opacity = json_fields::numberIn(o, "opacity", 1.0, 0, 1);
  w.thickness = json_fields::numberIn(o, "thickness", 8, 1, 60);
  w.bars = json_fields::integerIn(o, "bars", 64, 8, 256);
  w.height = json_fields::numberIn(o, "height", 0.16, 0.03, 0.8);
  w.width = json_fields::numberIn(o, "width", 1.0, 0.1, 1);
  w.anchor = json_fields::nameOr(o, "anchor", CardAnchor::bottomCenter);
  w.offsetX = json_fields::numberIn(o, "offsetX", 0, -1, 1);
  w.offsetY = json_fields::numberIn(o, "offsetY", 0, -1, 1);
  return w;
}

// ---- design

CardDesign CardDesign::copyWith(const Changes& c) const {
  CardDesign out = *this;
  take(out.background, c.background);
  take(out.blocks, c.blocks);
  take(out.cover, c.cover);
  take(out.margin, c.margin);
  take(out.placeHandle, c.placeHandle);
  take(out.placeWords, c.placeWords);
  if (c.templateId) out.templateId = c.templateId;
  take(out.waveform, c.waveform);
  return out;
}

CardDesign CardDesign::withBlock(
    long index, const std::function<CardTextBlock(const CardTextBlock&)>& update) const {
  CardDesign out = *this;
  if (index < 0 || static_cast<std::size_t>(index) >= blocks.size()) return out;
  const auto at = static_cast<std::size_t>(index);
  out.blocks[at] = update(blocks[at]);
  return out;
}

std::vector<CaptionFontReference> CardDesign::customFonts() const {
  std::vector<CaptionFontReference> fonts;
  for (const CardTextBlock& block : blocks) {
    if (!block.visible || !block.customFont) continue;
    if (std::find(fonts.begin(), fonts.end(), *block.customFont) == fonts.end())
      fonts.push_back(*block.customFont);
  }
  return fonts;
}

Json CardDesign::toJson() const {
  Json json = Json::object();
  json["kind"] = enumName(kind);
  if (templateId) json["template"] = *templateId;
  json["background"] = background.toJson();
  json["cover"] = cover.toJson();
  json["waveform"] = waveform.toJson();
  Json list = Json::array();
  for (const CardTextBlock& block : blocks) list.push_back(block.toJson());
  json["blocks"] = std::move(list);
  json["margin"] = margin;
  if (placeWords) json["placeWords"] = true;
  if (placeHandle) json["placeHandle"] = true;
  return json;
}

std::optional<CardDesign> CardDesign::tryParse(const Json& value) {
  if (!value.is_object() || value.empty()) return std::nullopt;
  const Json* kindValue = json_fields::at(value, "kind");
  if (kindValue == nullptr || !kindValue->is_string()) return std::nullopt;
  const auto kind = enumFromName<CardKind>(kindValue->get_ref<const std::string&>());
  if (!kind) return std::nullopt;

  CardDesign d;
  d.kind = *kind;
  if (const Json* id = json_fields::at(value, "template"); id != nullptr && id->is_string())
    d.templateId = id->get<std::string>();
  d.background = CardBackground::fromJson(objectAt(value, "background"));
  d.cover = CardCoverLayer::fromJson(objectAt(value, "cover"));
  d.waveform = CardWaveformLayer::fromJson(objectAt(value, "waveform"));
  if (const Json* list = json_fields::at(value, "blocks"); list != nullptr && list->is_array()) {
    // The first twelve entries; entries that are not objects are dropped without making room.
    const std::size_t taken = std::min(list->size(), kMaxCardBlocks);
    for (std::size_t i = 0; i < taken; ++i) {
      if ((*list)[i].is_object()) d.blocks.push_back(CardTextBlock::fromJson((*list)[i]));
    }
  }
  d.margin = json_fields::numberIn(value, "margin", 80, 0, 240);
  d.placeWords = json_fields::flagOr(value, "placeWords", false);
  d.placeHandle = json_fields::flagOr(value, "placeHandle", false);
  return d;
}

// ---- preset

Json CardPreset::toJson() const {
  Json json = Json::object();
  json["name"] = name;
  json["design"] = design.toJson();
  return json;
}

std::optional<CardPreset> CardPreset::tryParse(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  const Json* nameValue = json_fields::at(value, "name");
  if (nameValue == nullptr || !nameValue->is_string()) return std::nullopt;
  std::string name = trimSpace(nameValue->get_ref<const std::string&>());
  if (name.empty()) return std::nullopt;
  const Json* designValue = json_fields::at(value, "design");
  if (designValue == nullptr) return std::nullopt;
  auto design = CardDesign::tryParse(*designValue);
  if (!design) return std::nullopt;
  return CardPreset{std::move(name), std::move(*design)};
}

}  // namespace tolvara
