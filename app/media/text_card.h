// A classic text card without its drawing: which targets get one, its pixel size and safe area,
// its file name and render parameters, the words it shows, and the placeholder the composer
// shows until the card is drawn when the post is saved or published.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "media/text_card_style.h"
#include "model/media_attachment.h"
#include "model/photo_fit.h"
#include "model/platform_descriptor.h"
#include "model/post.h"
#include "model/post_variant.h"
#include "util/json.h"
#include "values/setting_values.h"

namespace tolvara {

enum class TextCardChoice { card, text };

template <>
struct EnumTraits<TextCardChoice> {
  static constexpr std::array<std::string_view, 2> names{"card", "text"};
};

struct TextCardInsets {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  [[nodiscard]] bool isZero() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
  bool operator==(const TextCardInsets&) const = default;
};

// The network's card size; a story is always 1080 × 1920.
[[nodiscard]] PixelSize textCardSize(std::string_view platformId, bool story = false);
// A card's own size when it has one, else the network's card size.
[[nodiscard]] PixelSize textCardSizeOf(const MediaAttachment& card, std::string_view platformId);
// The pixel size of a chosen card shape; 0 × 0 for `automatic` (the network decides).
[[nodiscard]] PixelSize textCardShapeSize(TextCardShape shape);
// Where a network's own buttons cover a tall picture; zero for a picture that is not tall.
[[nodiscard]] TextCardInsets textCardSafeArea(std::string_view platformId,
                                              std::optional<PixelSize> size = std::nullopt,
                                              bool story = false);
// Frame size for a fixed-shape card, kept inside what the network accepts as a photo's aspect.
[[nodiscard]] PixelSize textCardFrameSize(std::string_view platformId, bool fillsFrame,
                                          std::optional<double> maxAspect,
                                          std::optional<double> minAspect, TextCardShape shape);
// Says that a card of a fixed shape sits whole inside a picture of another shape (`frame`);
// none when the card fills its picture.
[[nodiscard]] std::optional<std::string> textCardFrameNote(std::string_view networkName,
                                                           TextCardShape shape, PixelSize frame);
// Empty for `original`, else "font-" and the font's name.
[[nodiscard]] std::string textCardFontMarker(TextCardFont font);
[[nodiscard]] std::string textCardFontLabel(TextCardFont font);
[[nodiscard]] std::string textCardFileName(TextCardTheme theme, bool branded, TextCardFont font,
                                           bool safe = false);

// Everything a card is made from except its words.
struct TextCardLook {
  TextCardTheme theme = TextCardTheme::dark;
  TextCardFont font = TextCardFont::original;
  TextCardAlignment alignment = TextCardAlignment::left;
  bool branded = true;
  bool showsHandle = true;
  std::optional<std::string> byline{};
  TextCardStyle style{};
  std::optional<Json> background{};  // the photo background's render parameters
  std::optional<Json> customFont{};
  std::optional<Json> design{};
};

// The card's render parameters, in their fixed key order; a card is made again only when they
// change.
[[nodiscard]] Json textCardRenderParameters(std::string_view platformId, const TextCardLook& look,
                                            bool safe,
                                            std::optional<std::string> textHash = std::nullopt);
// `size` defaults to the network's card size; the caller sets the alt text.
[[nodiscard]] MediaAttachment textCardPlaceholder(std::string_view platformId,
                                                  const TextCardLook& look, bool story,
                                                  std::optional<PixelSize> size = std::nullopt);
// Recognised by the path alone.
[[nodiscard]] bool isTextCardPlaceholder(const MediaAttachment& attachment);

// Drops trailing lines of only hashtags and links (never the first line).
[[nodiscard]] std::string withoutTrailingTagsAndLinks(std::string_view text);
// The target's own text, else the post's non-blank parts joined by a blank line.
[[nodiscard]] std::string textCardText(const Post& post, const PostTarget& target);
// Without emphasis marks, with the attribution on a line of its own; at most 1000 UTF-16 units.
[[nodiscard]] std::string textCardAltText(std::string_view words,
                                          const std::optional<std::string>& attribution);

[[nodiscard]] std::optional<TextCardChoice> textCardChoiceOf(const Json& extra);
// Not an art network, at least one image per post, JPEG accepted.
[[nodiscard]] bool acceptsTextCardImages(const PlatformDescriptor& descriptor);
[[nodiscard]] bool takesTextCards(const PlatformDescriptor& descriptor, bool everyNetwork = false);
// `earlierCardId`: the one medium that may already stand in the variant (the card's background
// photo, or the card of an earlier rendering). YouTube community posts follow the target's
// "textCardChoice", every other network `takesTextCards`.
[[nodiscard]] bool qualifiesForTextCard(const PlatformDescriptor& descriptor,
                                        const PostVariant& variant,
                                        const std::optional<std::string>& earlierCardId,
                                        bool everyNetwork, bool postMakesCard = false);
[[nodiscard]] bool storyQualifiesForTextCard(const PlatformDescriptor& descriptor,
                                             const PostVariant& variant,
                                             const std::optional<std::string>& earlierCardId);

}  // namespace tolvara
