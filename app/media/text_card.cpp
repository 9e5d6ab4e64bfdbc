#include "media/text_card.h"

#include <cmath>

#include "characters/grapheme_clusters.h"
#include "media/json_fields.h"
#include "text/emphasis.h"
#include "text/icu_pattern.h"
#include "util/utf8.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

std::int64_t textCardRound(double value) {
  return static_cast<std::int64_t>(std::lround(value));  // halves away from zero
}

const IcuPattern& tagsAndLinksLine() {
  static const IcuPattern pattern("^(\\s*(#[\\p{L}\\p{N}_]+|https?://\\S+)\\s*)+$");
  return pattern;
}

}  // namespace

PixelSize textCardShapeSize(TextCardShape shape) {
  switch (shape) {
    case TextCardShape::square:
      return {1080, 1080};
    case TextCardShape::landscape:
      return {1920, 1080};
    case TextCardShape::wide:
      return {1910, 1000};
    case TextCardShape::automatic:
      break;
  }
  return {0, 0};
}

PixelSize textCardSize(std::string_view platformId, bool story) {
  if (story) return {1080, 1920};
  if (platformId == "instagram") return {1080, 1350};
  if (platformId == "pinterest") return {1000, 1500};
  if (platformId == "tiktok" || platformId == "snapchat") return {1080, 1920};
  return {1080, 1080};
}

PixelSize textCardSizeOf(const MediaAttachment& card, std::string_view platformId) {
  if (card.width && card.height && *card.width > 0 && *card.height > 0)
    return {*card.width, *card.height};
  return textCardSize(platformId);
}

std::optional<std::string> textCardFrameNote(std::string_view networkName, TextCardShape shape,
                                             PixelSize frame) {
  const PixelSize own = textCardShapeSize(shape);
  if (own.width <= 0 || own.height <= 0 || frame.height <= 0) return std::nullopt;
  const double frameAspect = static_cast<double>(frame.width) / static_cast<double>(frame.height);
  const double ownAspect = static_cast<double>(own.width) / static_cast<double>(own.height);
  if (std::abs(frameAspect - ownAspect) <= 0.02) return std::nullopt;
  return std::string(networkName) + " gets a " + PhotoFit::ratioLabel(frameAspect) +
         " picture with your " + PhotoFit::ratioLabel(ownAspect) + " card whole inside it";
}

TextCardInsets textCardSafeArea(std::string_view platformId, std::optional<PixelSize> size,
                                bool story) {
  const PixelSize picture = size.value_or(textCardSize(platformId, story));
  if (picture.height <= 0 ||
      static_cast<double>(picture.width) / static_cast<double>(picture.height) >= 0.62) {
    return {};
  }
  if (platformId == "tiktok") return {0, 240, 150, 440};
  if (platformId == "instagram") return {0, 220, 120, 360};
  if (platformId == "snapchat") return {0, 200, 0, 320};
  return {};
}

PixelSize textCardFrameSize(std::string_view platformId, bool fillsFrame,
                            std::optional<double> maxAspect, std::optional<double> minAspect,
                            TextCardShape shape) {
  const PixelSize network = textCardSize(platformId);
  if (shape == TextCardShape::automatic) return network;
  const bool tall = static_cast<double>(network.width) / static_cast<double>(network.height) < 0.62;
  if (tall && (platformId != "tiktok" || fillsFrame)) return network;
  const PixelSize own = textCardShapeSize(shape);
  const double ratio = static_cast<double>(own.width) / static_cast<double>(own.height);
  if (minAspect && ratio < *minAspect - 0.005) {
    return {textCardRound(static_cast<double>(own.height) * *minAspect), own.height};
  }
  if (maxAspect && ratio > *maxAspect + 0.005) {
    return {own.width, textCardRound(static_cast<double>(own.width) / *maxAspect)};
  }
  return own;
}

std::string textCardFontMarker(TextCardFont font) {
  if (font == TextCardFont::original) return "";
  return "font-" + std::string(enumName(font));
}

std::string textCardFontLabel(TextCardFont font) {
  switch (font) {
    case TextCardFont::original:
      return "TOLVARA (Inter)";
    case TextCardFont::platform:
      return "Each network's own";
    case TextCardFont::tiktokSans:
      return "TikTok Sans";
    case TextCardFont::instagramSans:
      return "Instagram Sans";
    case TextCardFont::timesNewRoman:
      return "Times New Roman";
    case TextCardFont::arial:
      return "Arial";
  }
  return "TOLVARA (Inter)";
}

std::string textCardFileName(TextCardTheme theme, bool branded, TextCardFont font, bool safe) {
  std::string name = "tolvara-text-card-" + std::string(enumName(theme));
  if (!branded) name += "-plain";
  const std::string marker = textCardFontMarker(font);
  if (!marker.empty()) name += "-" + marker;
  if (safe) name += "-safe";
  return name + ".jpg";
}

Json textCardRenderParameters(std::string_view platformId, const TextCardLook& look, bool safe,
                              std::optional<std::string> textHash) {
  Json out = Json::object();
  out["kind"] = "textCard";
  out["platform"] = std::string(platformId);
  out["theme"] = std::string(enumName(look.theme));
  out["font"] = std::string(enumName(look.font));
  out["branded"] = look.branded;
  out["alignment"] = std::string(enumName(look.alignment));
  out["handle"] = look.showsHandle;
  if (look.showsHandle && look.byline) out["byline"] = *look.byline;
  out["safe"] = safe;
  if (textHash) out["textHash"] = *textHash;
  if (look.background) out["background"] = *look.background;
  if (look.customFont) out["customFont"] = *look.customFont;
  if (look.design) out["design"] = *look.design;
  // A designed card keeps only the handle text of the style.
  TextCardStyle style = look.style;
  if (look.design) {
    style = TextCardStyle{};
    style.handle = look.style.handle;
  }
  if (!style.isClassic()) out["style"] = style.toJson();
  return out;
}

MediaAttachment textCardPlaceholder(std::string_view platformId, const TextCardLook& look,
                                    bool story, std::optional<PixelSize> size) {
  const PixelSize picture = size.value_or(textCardSize(platformId, story));
  const bool safe = !textCardSafeArea(platformId, picture, story).isZero();
  MediaAttachment card;
  card.id = "textcard-" + std::string(platformId) + (story ? "-story" : "");
  const std::string marker = textCardFontMarker(look.font);
  card.path = "textcard:" + std::string(enumName(look.theme)) + (look.branded ? "" : ":plain") +
              (marker.empty() ? "" : ":" + marker);
  card.mimeType = "image/jpeg";
  card.sizeBytes = 0;
  card.width = picture.width;
  card.height = picture.height;
  card.fileName = textCardFileName(look.theme, look.branded, look.font);
  card.generated = true;
  card.renderParameters = textCardRenderParameters(platformId, look, safe);
  return card;
}

bool isTextCardPlaceholder(const MediaAttachment& attachment) {
  return attachment.path.starts_with("textcard:");
}

std::string withoutTrailingTagsAndLinks(std::string_view text) {
  const std::string trimmed = trimSpace(text);
  // Only the last lines can go: they are looked at from the end, and the words of a long
  // article before them are left as they are.
  std::string_view kept = trimmed;
  for (size_t end = kept.rfind('\n'); end != std::string_view::npos; end = kept.rfind('\n')) {
    const std::string_view last = kept.substr(end + 1);
    if (!isBlank(last) && !tagsAndLinksLine().matchesWhole(toUtf16(last))) break;
    kept = kept.substr(0, end);
  }
  return trimSpace(kept);
}

std::string textCardText(const Post& post, const PostTarget& target) {
  if (target.overrides.text) return withoutTrailingTagsAndLinks(*target.overrides.text);
  std::string joined;
  const auto add = [&](const std::string& part) {
    if (isBlank(part)) return;
    if (!joined.empty()) joined += "\n\n";
    joined += trimSpaceEnd(part);
  };
  add(post.text);
  for (const std::string& part : post.additionalParts) add(part);
  return withoutTrailingTagsAndLinks(joined);
}

std::string textCardAltText(std::string_view words, const std::optional<std::string>& attribution) {
  std::string alt = stripEmphasis(words);
  if (attribution) alt += "\n" + *attribution;
  // A byte makes at most one unit and a unit takes at most three, and nothing past the 1,100th
  // unit is looked at: only a head that surely holds them, ended where a character starts, is
  // turned into units.
  if (alt.size() <= 1000) return alt;
  size_t head = std::min<size_t>(alt.size(), 3306);
  for (int back = 0;
       back < 3 && head < alt.size() && (static_cast<unsigned char>(alt[head]) & 0xC0) == 0x80;
       ++back)
    --head;
  const std::u16string units = toUtf16(std::string_view(alt).substr(0, head));
  if (head == alt.size() && units.size() <= 1000) return alt;
  // At most 999 units, cut where a character ends: never inside a surrogate pair or between
  // an emoji and its modifiers.
  // Whether a character ends at a place depends only on the text up to the character that
  // starts there, so the boundaries of the head are those of the whole: a long article's words
  // are not all walked through.
  size_t cut = 0;
  for (const size_t boundary : graphemeBoundaries(std::u16string_view(units).substr(0, 1100))) {
    if (boundary > 999) break;
    cut = boundary;
  }
  return toUtf8(std::u16string_view(units).substr(0, cut)) + "\xE2\x80\xA6";
}

std::optional<TextCardChoice> textCardChoiceOf(const Json& extra) {
  return json_fields::name<TextCardChoice>(extra, "textCardChoice");
}

bool acceptsTextCardImages(const PlatformDescriptor& descriptor) {
  return !descriptor.isArtPlatform() && descriptor.media.maxImages > 0 &&
         descriptor.media.imageTypes.contains("image/jpeg");
}

bool takesTextCards(const PlatformDescriptor& descriptor, bool everyNetwork) {
  return acceptsTextCardImages(descriptor) && (everyNetwork || descriptor.media.mediaRequired);
}

bool qualifiesForTextCard(const PlatformDescriptor& descriptor, const PostVariant& variant,
                          const std::optional<std::string>& earlierCardId, bool everyNetwork,
                          bool postMakesCard) {
  if (!variant.media.empty()) {
    if (!earlierCardId || variant.media.size() != 1 || variant.media.front().id != *earlierCardId) {
      return false;
    }
  }
  if (isBlank(variant.text)) return false;
  // Only YouTube's community posts let the target choose; there a card the post makes for
  // another network goes along too.
  if (descriptor.id != "youtube_posts") return takesTextCards(descriptor, everyNetwork);
  if (!acceptsTextCardImages(descriptor)) return false;
  const auto choice = textCardChoiceOf(variant.extra);
  if (choice) return *choice == TextCardChoice::card;
  return everyNetwork || postMakesCard;
}

bool storyQualifiesForTextCard(const PlatformDescriptor& descriptor, const PostVariant& variant,
                               const std::optional<std::string>& earlierCardId) {
  if (descriptor.isArtPlatform() || variant.placement() == PostPlacement::feed) return false;
  if (descriptor.media.maxImages < 1 || !descriptor.media.imageTypes.contains("image/jpeg")) {
    return false;
  }
  const auto& frames = variant.storyMedia.empty() ? variant.media : variant.storyMedia;
  if (!frames.empty() &&
      (!earlierCardId || frames.size() != 1 || frames.front().id != *earlierCardId)) {
    return false;
  }
  return !isBlank(variant.text);
}

}  // namespace tolvara
