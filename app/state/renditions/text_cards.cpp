#include "state/renditions/text_cards.h"

#include <QFuture>
#include <QString>

#include <algorithm>
#include <exception>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include "fonts/caption_font_reference.h"
#include "media/card_design.h"
#include "media/card_design_edits.h"
#include "media/card_emphasis.h"
#include "media/card_geometry.h"
#include "media/card_text_layout.h"
#include "media/render_parameters.h"
#include "media/render_warnings.h"
#include "media/rendition_keys.h"
#include "media/text_card.h"
#include "media/text_card_background.h"
#include "media/text_card_font.h"
#include "media/text_card_readers.h"
#include "media/text_card_render.h"
#include "model/post_placement.h"
#include "platform/app_log.h"
#include "resolver/variant_resolver.h"
#include "state/renditions/card_design_renditions.h"
#include "state/renditions/fitted_photos.h"
#include "state/renditions/rendition_outputs.h"
#include "state/renditions/rendition_services.h"
#include "state/renditions/time_limit.h"
#include "state/renditions/ui_thread.h"
#include "text/emphasis.h"

namespace tolvara {

namespace {

const std::string kReplacedIds(rendition_option::textCardReplacedMediaIds);

const MediaAttachment* firstRenderedCard(const Post& post) {
  for (const MediaAttachment& media : post.media) {
    if (isRenderedTextCard(media)) return &media;
  }
  return nullptr;
}

std::optional<Json> firstCardParameters(const Post& post) {
  const MediaAttachment* card = firstRenderedCard(post);
  if (card == nullptr) return std::nullopt;
  return textCardParametersOf(*card).value_or(Json::object());
}

bool extraFlag(const PostTarget& target, std::string_view key) {
  const Json& extra = target.overrides.extra;
  if (!extra.is_object()) return false;
  const auto found = extra.find(std::string(key));
  return found != extra.end() && found->is_boolean() && found->get<bool>();
}

// The ids a card replaced, as recorded on the target; only texts count.
std::optional<std::vector<std::string>> replacedIdsOf(const Json& extra) {
  if (!extra.is_object()) return std::nullopt;
  const auto found = extra.find(kReplacedIds);
  if (found == extra.end() || !found->is_array()) return std::nullopt;
  std::vector<std::string> ids;
  for (const Json& id : *found) {
    if (id.is_string()) ids.push_back(id.get<std::string>());
  }
  return ids;
}

// The target's media list without the cards: its own ids, or, when only cards were listed, the
// list the card replaced; no list when nothing was recorded. The record itself goes.
PostOverrides withOwnMediaBack(const PostOverrides& overrides,
                               const std::set<std::string>& cardIds) {
  PostOverrides restored = overrides;
  if (overrides.mediaIds) {
    std::vector<std::string> own;
    for (const std::string& id : *overrides.mediaIds) {
      if (!cardIds.contains(id)) own.push_back(id);
    }
    if (!overrides.mediaIds->empty() && own.empty()) {
      restored.mediaIds = replacedIdsOf(overrides.extra);
    } else {
      restored.mediaIds = std::move(own);
    }
  }
  if (restored.extra.is_object() && restored.extra.contains(kReplacedIds)) {
    restored.extra.erase(kReplacedIds);
  }
  return restored;
}

// The target as it is before any card: own media back and no story frames.
PostTarget baseOf(const PostTarget& target, const std::set<std::string>& cardIds) {
  PostTarget base = target;
  base.overrides = withOwnMediaBack(target.overrides, cardIds);
  base.overrides.storyMediaIds.reset();
  return base;
}

std::optional<TextCardBackground> backgroundOfPost(const Post& post) {
  for (const MediaAttachment& media : post.media) {
    if (!isRenderedTextCard(media)) continue;
    const auto parameters = textCardParametersOf(media);
    if (!parameters) continue;
    const auto background = parameters->find("background");
    if (background == parameters->end() || !background->is_object()) return std::nullopt;
    return TextCardBackground::fromRenderParameters(
        *background, [&](const std::string& id) -> std::optional<MediaAttachment> {
          for (const MediaAttachment& m : post.media) {
            if (m.id == id) return m;
          }
          return std::nullopt;
        });
  }
  for (const MediaAttachment& media : post.media) {
    if (!isTextCardBackground(media)) continue;
    return TextCardBackground::fromRenderParameters(
        media.renderParameters,
        [&](const std::string&) -> std::optional<MediaAttachment> { return media; });
  }
  return std::nullopt;
}

// A card that was not drawn within its time limit.
struct CardTookTooLong {};

// The parameters with the marks of a font or background photo that was missing, each right after
// the choice it stands for ("background", "customFont", "design"); a card is drawn again once
// what it missed can be had.
Json withFallbackMarks(const Json& parameters, bool customFontFallback, bool designFontFallback,
                       bool backgroundFallback) {
  if (!customFontFallback && !designFontFallback && !backgroundFallback) return parameters;
  Json marked = Json::object();
  for (const auto& [key, value] : parameters.items()) {
    marked[key] = value;
    if (key == "background" && backgroundFallback) marked["backgroundFallback"] = true;
    if (key == "customFont" && customFontFallback) marked["customFontFallback"] = true;
    if (key == "design" && designFontFallback) marked["designFontFallback"] = true;
  }
  return marked;
}

std::string frameNumber(std::int64_t side) {
  return std::to_string(side) + ".0";
}

// One run of attachTextCards: what it resolved once and what it made so far.
class TextCardRun {
 public:
  TextCardRun(const RenditionServices& services, const Post& post, const AppSettings& settings,
              const TextCardChoices& choices, const TextCardDrawing& drawing)
      : services_(services), post_(post), settings_(settings), drawing_(drawing) {
    for (const MediaAttachment& media : post.media) {
      if (isRenderedTextCard(media)) existing_.push_back(media);
      if (isTextCardBackground(media)) copies_.push_back(media);
    }
    for (const MediaAttachment& card : existing_) existingIds_.insert(card.id);
    resolveChoices(choices);
  }

  [[nodiscard]] bool nothingToDo() const {
    return !settings_.textCards && existing_.empty() && copies_.empty();
  }

  RenditionResult run();

 private:
  struct TargetCards {
    std::optional<MediaAttachment> feed;
    std::optional<MediaAttachment> story;
  };
  struct CardInputs {
    const ConnectedAccount* account = nullptr;
    const PlatformAdapter* adapter = nullptr;
    const PlatformDescriptor* descriptor = nullptr;
    const PostVariant* variant = nullptr;
    std::string text;
    std::string handle;
    bool branded = true;
    bool showsHandle = true;
    std::string alt;
  };

  void resolveChoices(const TextCardChoices& choices);
  [[nodiscard]] bool anyNetworkGetsACard();
  [[nodiscard]] PostPlacement placementOf(const PlatformAdapter& adapter,
                                          const ConnectedAccount& account,
                                          const PostVariant& variant) const;
  void decodeBackdropOnce();
  void prepareFontsOnce();
  std::optional<MediaAttachment> cardIn(const CardInputs& in, bool story);
  [[nodiscard]] QByteArray draw(const CardInputs& in, PixelSize frame, const TextCardInsets& safe);
  [[nodiscard]] std::vector<std::filesystem::path> staleBackgroundFiles() const;

  const RenditionServices& services_;
  const Post& post_;
  const AppSettings& settings_;
  const TextCardDrawing& drawing_;

  std::vector<MediaAttachment> existing_;
  std::set<std::string> existingIds_;
  std::vector<MediaAttachment> copies_;

  TextCardTheme theme_ = TextCardTheme::dark;
  TextCardFont font_ = TextCardFont::original;
  TextCardAlignment alignment_ = TextCardAlignment::left;
  TextCardStyle style_{};
  std::optional<CaptionFontReference> customFont_;
  std::optional<CardDesign> design_;
  std::optional<TextCardBackground> background_;
  std::optional<std::string> ownBackgroundId_;
  bool everyNetwork_ = false;
  std::map<std::string, bool> brandedChoices_;
  std::map<std::string, bool> handleChoices_;

  std::map<std::string, MediaAttachment> made_;  // by reuse key
  std::vector<std::string> madeOrder_;           // card ids in the order first recorded
  std::set<std::string> used_;
  std::optional<TextCardBackdrop> backdrop_;
  bool backdropTried_ = false;
  bool fontsPrepared_ = false;
  bool customFontMissing_ = false;
  bool designFontMissing_ = false;
  bool emphasis_ = false;
};

void TextCardRun::resolveChoices(const TextCardChoices& choices) {
  brandedChoices_ = choices.branded;
  handleChoices_ = choices.handle;
  theme_ =
      choices.theme ? *choices.theme : textCardThemeOfPost(post_).value_or(settings_.textCardTheme);
  font_ = choices.font ? *choices.font : textCardFontOfPost(post_).value_or(settings_.textCardFont);
  alignment_ = choices.alignment
                   ? *choices.alignment
                   : textCardAlignmentOfPost(post_).value_or(settings_.textCardAlignment);
  style_ =
      choices.cardStyle ? *choices.cardStyle : textCardStyleOfPost(post_).value_or(TextCardStyle{});

  const std::optional<Json> customFont =
      choices.customFont ? choices.customFont : textCardCustomFontOfPost(post_);
  customFont_ = customFont ? CaptionFontReference::tryParse(*customFont)
                           : CaptionFontReference::tryParse(settings_.textCardCustomFont);

  design_ = effectiveCardDesign(choices.design ? choices.design : textCardDesignOfPost(post_),
                                settings_.textCardDesign);
  if (design_) design_ = designWithHandle(*design_, style_.handle);

  // A background the composer passes decides, even when it is empty (the photo was taken away).
  background_ = choices.background ? TextCardBackground::tryParse(*choices.background)
                                   : backgroundOfPost(post_);
  if (background_) {
    const auto own = std::find_if(post_.media.begin(), post_.media.end(), [&](const auto& m) {
      return !m.generated && m.id == background_->photo.id;
    });
    if (own != post_.media.end()) {
      background_->photo = *own;
      ownBackgroundId_ = own->id;
    } else {
      // Not one of the post's photos: it travels with the post as a background copy.
      MediaAttachment copy = MediaAttachment::fromJson(background_->photo.toJson());
      copy.generated = true;
      Json parameters = background_->toRenderParameters();
      parameters["kind"] = std::string(render_kind::textCardBackground);
      copy.renderParameters = std::move(parameters);
      background_->photo = std::move(copy);
    }
  }
  everyNetwork_ = textCardEveryNetworkOfPost(post_);
}

PostPlacement TextCardRun::placementOf(const PlatformAdapter& adapter,
                                       const ConnectedAccount& account,
                                       const PostVariant& variant) const {
  return adapter.supportsStories(account) ? placementOfExtra(variant.extra) : PostPlacement::feed;
}

bool TextCardRun::anyNetworkGetsACard() {
  const VariantResolver resolver{settings_.resolverOptions()};
  for (const PostTarget& target : post_.targets) {
    const auto account = services_.accounts->get(target.accountId);
    if (!account || account->platformId == "youtube_posts") continue;
    const auto adapter = services_.registry->lookup(account->platformId);
    if (!adapter) continue;
    const PostTarget base = baseOf(target, existingIds_);
    const PlatformDescriptor descriptor = adapter->descriptorForAccount(*account);
    const PostVariant variant =
        resolver.resolve(post_.withTarget(base), base, descriptor, *account);
    const PostPlacement placement = placementOf(*adapter, *account, variant);
    if (placement != PostPlacement::feed &&
        storyQualifiesForTextCard(descriptor, variant, ownBackgroundId_)) {
      return true;
    }
    if (placement != PostPlacement::story &&
        qualifiesForTextCard(descriptor, variant, ownBackgroundId_, everyNetwork_)) {
      return true;
    }
  }
  return false;
}

void TextCardRun::decodeBackdropOnce() {
  if (backdropTried_ || !background_) return;
  backdropTried_ = true;
  std::shared_ptr<AppStorage> storage = services_.storage;
  const TextCardBackground background = *background_;
  try {
    auto decoded = runWithTimeLimit<std::optional<TextCardBackdrop>>(
        [storage, background]() -> std::optional<TextCardBackdrop> {
          const std::string bytes = storage->readMedia(background.photo.path);
          auto backdrop =
              decodeTextCardBackdrop(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                     background)
                  .result();
          if (!backdrop) throw std::runtime_error("the file is not a picture");
          return backdrop;
        },
        drawing_.timeLimit);
    if (!decoded) {
      reportRenderWarning(QStringLiteral(
          "Reading the background photo of the text cards took too long, so the cards are "
          "plain."));
      return;
    }
    backdrop_ = std::move(*decoded);
  } catch (const std::exception& error) {
    renditionLog().debug(std::string("Could not read the background photo of the text cards: ") +
                         error.what());
  }
}

void TextCardRun::prepareFontsOnce() {
  if (fontsPrepared_) return;
  fontsPrepared_ = true;
  if (customFont_) {
    customFontMissing_ = !prepareCaptionFontForRender(*services_.storage, *customFont_,
                                                      QStringLiteral("the text card"));
  }
  if (design_) {
    designFontMissing_ =
        !prepareCardDesignFonts(*services_.storage, *design_, QStringLiteral("the text card"));
  }
}

QByteArray TextCardRun::draw(const CardInputs& in, PixelSize frame, const TextCardInsets& safe) {
  const std::string platform = in.account->platformId;
  std::function<QByteArray()> picture;
  const QSizeF size(static_cast<double>(frame.width), static_cast<double>(frame.height));
  const std::optional<std::string> handle =
      in.showsHandle ? std::optional<std::string>(in.handle) : std::nullopt;
  // The drawing may outlive this run when it takes too long: it owns everything it uses.
  if (design_) {
    picture = [storage = services_.storage, backdrop = backdrop_, handle, design = *design_,
               platform, safe, text = in.text, size, branded = in.branded] {
      return renderDesignedTextCard(
          *storage, backdrop, handle, design, platform,
          CardSafeInsets{static_cast<double>(safe.left), static_cast<double>(safe.top),
                         static_cast<double>(safe.right), static_cast<double>(safe.bottom)},
          text, size, branded);
    };
  } else {
    TextCardRenderInput input;
    input.card.text = QString::fromStdString(in.text);
    input.card.theme = theme_;
    input.card.font = textCardFontOn(font_, platform);
    // A font still missing after its wait is left out: the card keeps its own font.
    if (!customFontMissing_) input.card.customFont = customFont_;
    input.card.branded = in.branded;
    if (handle) input.card.byline = QString::fromStdString(*handle);
    input.card.style = style_;
    input.card.safeArea = safe;
    input.card.alignment = alignment_;
    input.size = size;
    input.photo = backdrop_;
    picture = [input] {
      QFuture<QByteArray> jpeg = callOnUiThread([&] { return renderTextCardJpeg(input); });
      return awaitFuture(std::move(jpeg));
    };
  }
  std::function<QByteArray()> work = picture;
  if (drawing_.around) {
    work = [around = drawing_.around, platform, picture] { return around(platform, picture); };
  }
  const std::optional<QByteArray> drawn = runWithTimeLimit<QByteArray>(work, drawing_.timeLimit);
  if (!drawn) throw CardTookTooLong{};
  if (drawn->isEmpty()) throw std::runtime_error("the picture came out empty");
  return *drawn;
}

std::optional<MediaAttachment> TextCardRun::cardIn(const CardInputs& in, bool story) {
  const std::string& platform = in.account->platformId;
  const TextCardShape shape = design_ ? TextCardShape::automatic : style_.shape;
  const PixelSize frame =
      textCardFrameFor(*in.adapter, *in.account, *in.variant, settings_, shape, story);
  const TextCardInsets safe = textCardSafeArea(platform, frame, story);
  const bool hasSafe = !safe.isZero();
  prepareFontsOnce();

  TextCardLook look;
  look.theme = theme_;
  look.font = font_;
  look.alignment = alignment_;
  look.branded = in.branded;
  look.showsHandle = in.showsHandle;
  look.byline = in.handle;
  look.style = style_;
  // The card keeps the background chosen even when its photo could not be read this time (it is
  // then drawn plain and marked so): the choice stands until the user changes it.
  if (backdrop_) {
    look.background = backdrop_->background().toRenderParameters();
  } else if (background_) {
    look.background = background_->toRenderParameters();
  }
  const bool backgroundMissing = background_ && !backdrop_;
  if (customFont_) look.customFont = customFont_->toJson();
  if (design_) look.design = design_->toJson();
  const Json plain = textCardRenderParameters(platform, look, hasSafe, stableHash(in.text));
  const Json parameters =
      withFallbackMarks(plain, customFontMissing_, designFontMissing_, backgroundMissing);
  std::optional<Json> withFont;
  if (customFontMissing_) {
    // A card drawn earlier with the font is still good while the font is away.
    withFont = withFallbackMarks(plain, false, designFontMissing_, backgroundMissing);
  }

  const std::string key = frameNumber(frame.width) + "x" + frameNumber(frame.height) + "|" +
                          stableHash(parameters.dump()) + "|" + in.text;
  std::optional<MediaAttachment> card;
  if (const auto found = made_.find(key); found != made_.end()) card = found->second;
  if (!card) {
    for (const MediaAttachment& old : existing_) {
      if (old.width != frame.width || old.height != frame.height) continue;
      if (old.altText != std::optional<std::string>(in.alt)) continue;
      if (renderParametersEqual(old.renderParameters, parameters) ||
          (withFont && renderParametersEqual(old.renderParameters, withFont))) {
        card = old;
        break;
      }
    }
  }
  if (!card) {
    const std::string& name = in.descriptor->displayName;
    try {
      const QByteArray jpeg = draw(in, frame, safe);
      MediaAttachment imported = services_.media->importBytes(
          jpeg.toStdString(), textCardFileName(theme_, in.branded, font_, hasSafe), "image/jpeg",
          noteRenditionOutput);
      imported.mimeType = "image/jpeg";
      imported.width = frame.width;
      imported.height = frame.height;
      imported.altText = in.alt;
      imported.generated = true;
      imported.derivedFrom.reset();
      imported.fitKey.reset();
      imported.renderParameters = parameters;
      card = std::move(imported);
    } catch (const CardTookTooLong&) {
      reportRenderWarning(QString::fromStdString(
          "The text card for " + name + " took too long to make, so " + name + " gets no card."));
      return std::nullopt;
    } catch (const std::exception& error) {
      renditionLog().debug("Could not render a text card for " + name + ": " + error.what());
      return std::nullopt;
    }
  }
  if (!made_.contains(key)) made_.emplace(key, *card);
  if (!used_.contains(card->id)) madeOrder_.push_back(card->id);
  used_.insert(card->id);
  const bool draws = design_ ? designedCardDrawsEmphasis(*design_, QString::fromStdString(in.text))
                             : hasEmphasis(in.text);
  if (draws) emphasis_ = true;
  return card;
}

std::vector<std::filesystem::path> TextCardRun::staleBackgroundFiles() const {
  const std::optional<MediaAttachment> kept =
      background_ && !ownBackgroundId_ ? std::optional(background_->photo) : std::nullopt;
  std::vector<const MediaAttachment*> stale;
  for (const MediaAttachment& copy : copies_) {
    if (!kept || copy.id != kept->id) stale.push_back(&copy);
  }
  if (stale.empty()) return {};
  std::set<std::string> inUse;
  for (const MediaAttachment& media : post_.media) {
    if (!media.generated) inUse.insert(media.path);
  }
  if (kept) inUse.insert(kept->path);
  for (const Post& other : services_.posts->all()) {
    if (other.id == post_.id) continue;
    for (const MediaAttachment& media : other.media) inUse.insert(media.path);
  }
  std::vector<std::filesystem::path> files;
  for (const MediaAttachment* copy : stale) {
    if (!inUse.contains(copy->path)) files.emplace_back(copy->path);
  }
  return files;
}

RenditionResult TextCardRun::run() {
  const bool postMakesCard = settings_.textCards && anyNetworkGetsACard();
  const VariantResolver resolver{settings_.resolverOptions()};
  Post working = post_;
  for (const PostTarget& original : post_.targets) {
    const auto current = working.targetFor(original.accountId);
    if (!current) continue;
    std::optional<std::string> existingCard;
    if (current->overrides.mediaIds) {
      for (const std::string& id : *current->overrides.mediaIds) {
        if (existingIds_.contains(id)) {
          existingCard = id;
          break;
        }
      }
    }
    const PostTarget base = baseOf(*current, existingIds_);
    working = working.withTarget(base);
    if (!settings_.textCards) continue;
    const auto account = services_.accounts->get(base.accountId);
    if (!account) continue;
    const auto adapter = services_.registry->lookup(account->platformId);
    if (!adapter) continue;

    const PlatformDescriptor descriptor = adapter->descriptorForAccount(*account);
    const PostVariant variant = resolver.resolve(working, base, descriptor, *account);
    const PostPlacement placement = placementOf(*adapter, *account, variant);
    const bool storyQualifies = placement != PostPlacement::feed &&
                                storyQualifiesForTextCard(descriptor, variant, ownBackgroundId_);
    const bool feedQualifies =
        placement != PostPlacement::story &&
        qualifiesForTextCard(descriptor, variant, ownBackgroundId_, everyNetwork_, postMakesCard);
    if (!storyQualifies && !feedQualifies) continue;

    decodeBackdropOnce();
    const std::string& platform = account->platformId;
    const MediaAttachment* earlier = nullptr;
    for (const MediaAttachment& card : existing_) {
      if (existingCard && card.id == *existingCard) earlier = &card;
    }
    CardInputs in;
    in.account = &*account;
    in.adapter = adapter.get();
    in.descriptor = &descriptor;
    in.variant = &variant;
    in.text = textCardText(working, base);
    in.handle = style_.handle ? *style_.handle : account->handle.value_or(account->displayName);
    if (const auto chosen = brandedChoices_.find(platform); chosen != brandedChoices_.end()) {
      in.branded = chosen->second;
    } else {
      in.branded = earlier ? textCardBrandedOf(*earlier) : settings_.textCardBranded(platform);
    }
    if (const auto chosen = handleChoices_.find(platform); chosen != handleChoices_.end()) {
      in.showsHandle = chosen->second;
    } else {
      in.showsHandle =
          earlier ? textCardShowsHandleOf(*earlier) : settings_.textCardShowsHandle(platform);
    }
    in.alt = textCardAltText(in.text, design_ ? std::nullopt : style_.attribution);

    TargetCards cards;
    if (placement == PostPlacement::story) {
      if (storyQualifies) cards.feed = cardIn(in, true);
    } else {
      if (feedQualifies) cards.feed = cardIn(in, false);
      if (placement == PostPlacement::feedAndStory && storyQualifies)
        cards.story = cardIn(in, true);
    }

    PostTarget rebuilt = base;
    if (cards.feed) {
      if (base.overrides.mediaIds) {
        Json extra = base.overrides.extra.is_object() ? base.overrides.extra : Json::object();
        extra[kReplacedIds] = *base.overrides.mediaIds;
        rebuilt.overrides.extra = std::move(extra);
      }
      rebuilt.overrides.mediaIds = std::vector<std::string>{cards.feed->id};
    }
    if (cards.story) rebuilt.overrides.storyMediaIds = std::vector<std::string>{cards.story->id};
    working = working.withTarget(rebuilt);
  }
  backdrop_.reset();

  RenditionResult result;
  for (const MediaAttachment& old : existing_) {
    if (!used_.contains(old.id)) result.superseded.emplace_back(old.path);
  }
  for (std::filesystem::path& stale : staleBackgroundFiles()) {
    result.superseded.push_back(std::move(stale));
  }

  std::vector<MediaAttachment> media;
  for (const MediaAttachment& m : working.media) {
    if (!isPostLevelGeneratedPicture(m)) media.push_back(m);
  }
  for (const std::string& id : madeOrder_) {
    for (const auto& [key, card] : made_) {
      if (card.id == id) {
        media.push_back(card);
        break;
      }
    }
  }
  if (background_ && !ownBackgroundId_) media.push_back(background_->photo);
  result.post = withCardEmphasis(working.copyWith({.media = std::move(media)}), emphasis_);
  return result;
}

}  // namespace

RenditionResult attachTextCards(const RenditionServices& services, const Post& post,
                                const AppSettings& settings, const TextCardChoices& choices,
                                const TextCardDrawing& drawing) {
  TextCardRun run(services, post, settings, choices, drawing);
  if (run.nothingToDo()) return {withCardEmphasis(post, false), {}};
  return run.run();
}

std::optional<TextCardTheme> textCardThemeOfPost(const Post& post) {
  for (const MediaAttachment& media : post.media) {
    if (!isRenderedTextCard(media)) continue;
    if (const auto theme = textCardThemeOf(media)) return theme;
  }
  return std::nullopt;
}

std::optional<TextCardFont> textCardFontOfPost(const Post& post) {
  const MediaAttachment* card = firstRenderedCard(post);
  if (card == nullptr) return std::nullopt;
  return textCardFontOf(*card);
}

std::optional<TextCardAlignment> textCardAlignmentOfPost(const Post& post) {
  const MediaAttachment* card = firstRenderedCard(post);
  if (card == nullptr) return std::nullopt;
  return textCardAlignmentOf(*card);
}

std::optional<TextCardStyle> textCardStyleChoiceOfPost(const Post& post) {
  const std::string key(rendition_option::textCardStyle);
  for (const PostTarget& target : post.targets) {
    const Json& extra = target.overrides.extra;
    if (!extra.is_object()) continue;
    const auto found = extra.find(key);
    if (found != extra.end() && found->is_object()) return TextCardStyle::fromJson(*found);
  }
  return std::nullopt;
}

std::optional<TextCardStyle> textCardStyleOfPost(const Post& post) {
  if (auto chosen = textCardStyleChoiceOfPost(post)) return chosen;
  const MediaAttachment* card = firstRenderedCard(post);
  if (card == nullptr) return std::nullopt;
  return textCardStyleOf(*card);
}

std::optional<Json> textCardDesignOfPost(const Post& post) {
  if (auto chosen = textCardDesignChoiceOfPost(post)) return chosen;
  const auto parameters = firstCardParameters(post);
  if (!parameters) return std::nullopt;
  const auto design = parameters->find("design");
  return design != parameters->end() && design->is_object() ? *design : Json::object();
}

std::optional<Json> textCardCustomFontOfPost(const Post& post) {
  const auto parameters = firstCardParameters(post);
  if (!parameters) return std::nullopt;
  const auto font = parameters->find("customFont");
  return font != parameters->end() && font->is_object() ? *font : Json::object();
}

std::optional<Json> textCardBackgroundOfPost(const Post& post) {
  const auto background = backgroundOfPost(post);
  if (!background) return std::nullopt;
  return background->toJson();
}

bool textCardEveryNetworkOfPost(const Post& post) {
  return std::any_of(post.targets.begin(), post.targets.end(), [](const PostTarget& target) {
    return extraFlag(target, rendition_option::textCardEveryNetwork);
  });
}

std::map<std::string, bool> textCardWithTextOfPost(const Post& post,
                                                   const TextCardChoiceKey& keyOf) {
  std::map<std::string, bool> withText;
  for (const PostTarget& target : post.targets) {
    if (!extraFlag(target, rendition_option::textCardOnly)) continue;
    if (const auto key = keyOf(target.accountId)) withText[*key] = false;
  }
  return withText;
}

namespace {

std::map<std::string, bool> perNetworkOfCards(const Post& post, const TextCardChoiceKey& keyOf,
                                              bool (*valueOf)(const MediaAttachment&)) {
  std::map<std::string, bool> values;
  for (const PostTarget& target : post.targets) {
    if (!target.overrides.mediaIds) continue;
    const MediaAttachment* card = nullptr;
    for (const std::string& id : *target.overrides.mediaIds) {
      for (const MediaAttachment& media : post.media) {
        if (media.id == id && isRenderedTextCard(media)) card = &media;
      }
      if (card != nullptr) break;
    }
    if (card == nullptr) continue;
    if (const auto key = keyOf(target.accountId)) values[*key] = valueOf(*card);
  }
  return values;
}

}  // namespace

std::map<std::string, bool> textCardHandleOfPost(const Post& post, const TextCardChoiceKey& keyOf) {
  return perNetworkOfCards(post, keyOf, &textCardShowsHandleOf);
}

std::map<std::string, bool> textCardBrandingOfPost(const Post& post,
                                                   const TextCardChoiceKey& keyOf) {
  return perNetworkOfCards(post, keyOf, &textCardBrandedOf);
}

Post withTextCardChoices(const Post& post, bool everyNetwork, const TextCardChoiceKey& keyOf,
                         const TextCardStyle& style, const std::map<std::string, bool>& withText) {
  std::vector<PostTarget> targets;
  targets.reserve(post.targets.size());
  for (const PostTarget& target : post.targets) {
    PostTarget next = target;
    next.overrides = withoutTextCardChoices(target.overrides);
    Json& extra = next.overrides.extra;
    if (!extra.is_object()) extra = Json::object();
    if (everyNetwork) extra[std::string(rendition_option::textCardEveryNetwork)] = true;
    if (const auto key = keyOf ? keyOf(target.accountId) : std::nullopt) {
      const auto chosen = withText.find(*key);
      if (chosen != withText.end() && !chosen->second) {
        extra[std::string(rendition_option::textCardOnly)] = true;
      }
    }
    if (style != TextCardStyle{}) {
      extra[std::string(rendition_option::textCardStyle)] = style.toJson();
    }
    targets.push_back(std::move(next));
  }
  return post.copyWith({.targets = std::move(targets)});
}

PostOverrides withoutTextCardChoices(const PostOverrides& overrides) {
  PostOverrides cleaned = withoutCardDesigns(overrides);
  if (!cleaned.extra.is_object()) return cleaned;
  for (const std::string_view key :
       {rendition_option::textCardEveryNetwork, rendition_option::textCardOnly,
        rendition_option::textCardStyle, rendition_option::emphasisMarkup}) {
    if (cleaned.extra.contains(std::string(key))) cleaned.extra.erase(std::string(key));
  }
  return cleaned;
}

Post withoutTextCards(const Post& post) {
  // Fitted and captioned copies may stand on a card's place in a list: they go first.
  Post undone = withoutFittedPhotos(post);
  const bool anyStory =
      std::any_of(undone.targets.begin(), undone.targets.end(),
                  [](const PostTarget& t) { return t.overrides.storyMediaIds.has_value(); });
  if (anyStory) {
    for (PostTarget& target : undone.targets) target.overrides.storyMediaIds.reset();
  }
  std::set<std::string> cardIds;
  for (const MediaAttachment& media : undone.media) {
    if (isPostLevelGeneratedPicture(media)) cardIds.insert(media.id);
  }
  if (cardIds.empty()) return undone;
  std::vector<MediaAttachment> own;
  for (const MediaAttachment& media : undone.media) {
    if (!media.generated) own.push_back(media);
  }
  undone.media = std::move(own);
  for (PostTarget& target : undone.targets) {
    if (target.overrides.mediaIds) {
      target.overrides = withOwnMediaBack(target.overrides, cardIds);
    }
  }
  return undone;
}

PixelSize textCardFrameFor(const PlatformAdapter& adapter, const ConnectedAccount& account,
                           const PostVariant& variant, const AppSettings& settings,
                           TextCardShape shape, bool story) {
  const std::string& platform = account.platformId;
  if (shape == TextCardShape::automatic || story) return textCardSize(platform, story);
  const PhotoFit rule = adapter.photoFitFor(account, variant);
  return textCardFrameSize(platform, settings.fillsFrame(platform), rule.maxAspect, rule.minAspect,
                           shape);
}

}  // namespace tolvara
