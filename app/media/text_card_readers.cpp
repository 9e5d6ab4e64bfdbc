#include "media/text_card_readers.h"

#include <string>

#include "media/json_fields.h"
#include "media/text_card.h"

namespace tolvara {

namespace {

// The file name, a blank and the path: where older cards kept their markers.
std::string markersOf(const MediaAttachment& card) {
  return card.fileName.value_or("") + " " + card.path;
}

}  // namespace

std::optional<Json> textCardParametersOf(const MediaAttachment& card) {
  if (!card.renderParameters || !card.renderParameters->is_object()) return std::nullopt;
  const auto kind = card.renderParameters->find("kind");
  if (kind == card.renderParameters->end() || *kind != "textCard") return std::nullopt;
  return card.renderParameters;
}

TextCardStyle textCardStyleOf(const MediaAttachment& card) {
  const auto parameters = textCardParametersOf(card);
  if (!parameters || !parameters->contains("style")) return {};
  return TextCardStyle::fromJson(parameters->at("style"));
}

TextCardAlignment textCardAlignmentOf(const MediaAttachment& card) {
  const auto parameters = textCardParametersOf(card);
  if (!parameters) return TextCardAlignment::left;
  return json_fields::name<TextCardAlignment>(*parameters, "alignment")
      .value_or(TextCardAlignment::left);
}

bool textCardShowsHandleOf(const MediaAttachment& card) {
  const auto parameters = textCardParametersOf(card);
  return !parameters || json_fields::flagOr(*parameters, "handle", true);
}

bool textCardBrandedOf(const MediaAttachment& card) {
  if (const auto parameters = textCardParametersOf(card)) {
    return json_fields::flagOr(*parameters, "branded", true);
  }
  return card.path.find(":plain") == std::string::npos &&
         card.fileName.value_or("").find("-plain") == std::string::npos;
}

bool textCardSafeOf(const MediaAttachment& card) {
  if (const auto parameters = textCardParametersOf(card))
    return json_fields::flagOr(*parameters, "safe", false);
  return card.fileName.value_or("").find("-safe") != std::string::npos;
}

TextCardFont textCardFontOf(const MediaAttachment& card) {
  if (const auto parameters = textCardParametersOf(card)) {
    return json_fields::name<TextCardFont>(*parameters, "font").value_or(TextCardFont::original);
  }
  const std::string markers = markersOf(card);
  for (const std::string_view name : EnumTraits<TextCardFont>::names) {
    const auto font = enumFromName<TextCardFont>(name);
    if (!font) continue;
    const std::string marker = textCardFontMarker(*font);
    if (!marker.empty() && markers.find(marker) != std::string::npos) return *font;
  }
  return TextCardFont::original;
}

std::optional<TextCardTheme> textCardThemeOf(const MediaAttachment& card) {
  if (const auto parameters = textCardParametersOf(card)) {
    return json_fields::name<TextCardTheme>(*parameters, "theme");
  }
  const std::string markers = markersOf(card);
  for (const TextCardTheme theme : {TextCardTheme::dark, TextCardTheme::light}) {
    const std::string name(enumName(theme));
    if (markers.find("text-card-" + name) != std::string::npos ||
        markers.find("textcard:" + name) != std::string::npos) {
      return theme;
    }
  }
  return std::nullopt;
}

}  // namespace tolvara
