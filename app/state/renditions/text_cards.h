// Text cards: a JPEG of the post's words for networks that only take posts with a picture. A card
// replaces the target's media and is drawn again only when its words or style change. The
// choices a card was drawn with are kept in the card and the targets' options, and read back.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QByteArray>

#include "adapters/platform_adapter.h"
#include "media/text_card_style.h"
#include "model/connected_account.h"
#include "model/photo_fit.h"
#include "model/post.h"
#include "model/post_overrides.h"
#include "model/post_variant.h"
#include "state/app_settings.h"
#include "state/renditions/rendition_result.h"
#include "state/renditions/rendition_services.h"
#include "util/json.h"

namespace tolvara {

// The composer's card choices; an absent one is read back from the post, then the settings.
struct TextCardChoices {
  std::optional<TextCardTheme> theme{};
  std::optional<TextCardFont> font{};
  std::map<std::string, bool> branded{};  // by platform id
  std::optional<TextCardAlignment> alignment{};
  std::map<std::string, bool> handle{};  // by platform id: whether the handle shows
  std::optional<Json> background{};      // TextCardBackground JSON
  std::optional<Json> customFont{};      // caption font JSON
  std::optional<Json> design{};          // CardDesign JSON
  std::optional<TextCardStyle> cardStyle{};
};

// How long one picture (a card, or decoding the cards' background photo) may take, and a wrapper
// around each card's drawing (tests hold or count them). The wrapper gets the network's id and
// the drawing itself; absent, cards are drawn as they are.
struct TextCardDrawing {
  std::chrono::milliseconds timeLimit = std::chrono::seconds(20);
  std::function<QByteArray(const std::string& platformId, const std::function<QByteArray()>& draw)>
      around{};
};

// The post with a card for every target that should get one, and the files of the cards and
// background copies it no longer uses (deleted by the caller once the post is stored). Never
// fails for a card: a card that cannot be made leaves its target with its own media. Call it from
// a worker: the cards are painted on the UI thread, which must keep turning meanwhile.
[[nodiscard]] RenditionResult attachTextCards(const RenditionServices& services, const Post& post,
                                              const AppSettings& settings,
                                              const TextCardChoices& choices = {},
                                              const TextCardDrawing& drawing = {});

// --- The choices a stored post carries ---------------------------------------------------------

// Maps an account id to the key of the composer's per-network choices (its platform id).
using TextCardChoiceKey = std::function<std::optional<std::string>(const std::string& accountId)>;

[[nodiscard]] std::optional<TextCardTheme> textCardThemeOfPost(const Post& post);
[[nodiscard]] std::optional<TextCardFont> textCardFontOfPost(const Post& post);
[[nodiscard]] std::optional<TextCardAlignment> textCardAlignmentOfPost(const Post& post);
// The style a target stores, else the one the first card was drawn with.
[[nodiscard]] std::optional<TextCardStyle> textCardStyleChoiceOfPost(const Post& post);
[[nodiscard]] std::optional<TextCardStyle> textCardStyleOfPost(const Post& post);
// The design choice, else the first card's design; an empty object for a classic card.
[[nodiscard]] std::optional<Json> textCardDesignOfPost(const Post& post);
// The first card's custom font; an empty object when it had none.
[[nodiscard]] std::optional<Json> textCardCustomFontOfPost(const Post& post);
// The background of the cards as TextCardBackground JSON.
[[nodiscard]] std::optional<Json> textCardBackgroundOfPost(const Post& post);
[[nodiscard]] bool textCardEveryNetworkOfPost(const Post& post);
// Key → false for every target whose network gets the card without the words.
[[nodiscard]] std::map<std::string, bool> textCardWithTextOfPost(const Post& post,
                                                                 const TextCardChoiceKey& keyOf);
// Key → the value each target's card was drawn with.
[[nodiscard]] std::map<std::string, bool> textCardHandleOfPost(const Post& post,
                                                               const TextCardChoiceKey& keyOf);
[[nodiscard]] std::map<std::string, bool> textCardBrandingOfPost(const Post& post,
                                                                 const TextCardChoiceKey& keyOf);

// --- Writing the choices -----------------------------------------------------------------------

// Every target's choices replaced: cards for every network, card-only networks (`withText`
// false for their key), and the style when it is not the default.
[[nodiscard]] Post withTextCardChoices(const Post& post, bool everyNetwork,
                                       const TextCardChoiceKey& keyOf, const TextCardStyle& style,
                                       const std::map<std::string, bool>& withText);
// The overrides without the designs, the card choices and the emphasis mark.
[[nodiscard]] PostOverrides withoutTextCardChoices(const PostOverrides& overrides);

// --- Undo and sizes ----------------------------------------------------------------------------

// The post as the user made it: no cards, no background copies, every target back on its own
// media (or the list a card replaced). No file is deleted.
[[nodiscard]] Post withoutTextCards(const Post& post);

// The card's size for the network: its own card size, or the size of the chosen shape kept
// within the photo shapes the network accepts.
[[nodiscard]] PixelSize textCardFrameFor(const PlatformAdapter& adapter,
                                         const ConnectedAccount& account,
                                         const PostVariant& variant, const AppSettings& settings,
                                         TextCardShape shape, bool story);

}  // namespace tolvara
