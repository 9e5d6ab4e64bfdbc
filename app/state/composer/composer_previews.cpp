#include "state/composer/composer_previews.h"

#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <mutex>
#include <set>

#include "media/audio_plan.h"
#include "media/card_emphasis.h"
#include "media/text_card.h"
#include "resolver/variant_resolver.h"
#include "state/composer/automatic_targets.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/post_actions.h"
#include "state/media_host_config.h"
#include "state/renditions/fitted_photos.h"
#include "state/renditions/gif_videos.h"
#include "state/renditions/shrunk_videos.h"
#include "text/emphasis.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

bool previewEndsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// A preview has a handful of issues: looking back over those kept costs less than a set of copies
// of their codes and messages.
void previewDedupe(std::vector<ValidationIssue>& issues) {
  auto kept = issues.begin();
  for (auto issue = issues.begin(); issue != issues.end(); ++issue) {
    const bool seen = std::any_of(issues.begin(), kept, [&](const ValidationIssue& earlier) {
      return earlier.code == issue->code && earlier.message == issue->message;
    });
    if (seen) continue;
    if (kept != issue) *kept = std::move(*issue);
    ++kept;
  }
  issues.erase(kept, issues.end());
}

// Whether posts with the composer's layout would be the same for every account: everything
// toPost reads except the per-account overrides and the selection.
bool previewSameContent(const ComposerState& a, const ComposerState& b) {
  return a.text == b.text && a.title == b.title && a.link == b.link && a.media == b.media &&
         a.contentWarning == b.contentWarning && a.sensitive == b.sensitive &&
         a.visibility == b.visibility && a.tags == b.tags && a.scheduledAt == b.scheduledAt &&
         a.poll == b.poll && a.additionalParts == b.additionalParts && a.artwork == b.artwork &&
         a.audioQuality == b.audioQuality && a.audioDetails == b.audioDetails &&
         a.mediaParts == b.mediaParts && a.paragraphMedia == b.paragraphMedia &&
         a.blockStyles == b.blockStyles && a.article == b.article &&
         a.textCardTheme == b.textCardTheme && a.textCardFont == b.textCardFont &&
         a.textCardBranded == b.textCardBranded && a.captionOnPhoto == b.captionOnPhoto &&
         a.captionStyle == b.captionStyle && a.textCardEveryNetwork == b.textCardEveryNetwork &&
         a.textCardStyle == b.textCardStyle && a.textCardBackground == b.textCardBackground &&
         a.textCardDesign == b.textCardDesign && a.textCardWithText == b.textCardWithText &&
         a.schedulesEachTarget() == b.schedulesEachTarget();
}

bool previewSameOverride(const ComposerState& a, const ComposerState& b, const std::string& id) {
  const auto x = a.overrides.find(id);
  const auto y = b.overrides.find(id);
  if ((x == a.overrides.end()) != (y == b.overrides.end())) return false;
  return x == a.overrides.end() || x->second == y->second;
}

}  // namespace

// The resolver reads of an account only its tier and its "postDefaults" option values, so two
// accounts that agree on those, on the network's description and on their target get the same
// variant; the network's own check still runs for each account.
// One account's network description and variant, shared (not copied) by the card decisions,
// the preview and the accounts that resolve alike.
struct ComposerResolution {
  std::shared_ptr<const PlatformDescriptor> descriptor;
  PostVariant variant;
};

class ComposerResolutionMemo {
 public:
  std::shared_ptr<const ComposerResolution> find(const std::string& key,
                                                 const PlatformDescriptor& descriptor) const {
    const std::lock_guard lock(mutex_);
    for (const auto& [entryKey, resolution] : entries_) {
      if (entryKey == key && *resolution->descriptor == descriptor) return resolution;
    }
    return nullptr;
  }
  void add(std::string key, std::shared_ptr<const ComposerResolution> resolution) {
    const std::lock_guard lock(mutex_);
    entries_.emplace_back(std::move(key), std::move(resolution));
  }

  // The account's own result, once worked out in this rebuild.
  std::shared_ptr<const ComposerResolution> forAccount(const std::string& id) const {
    const std::lock_guard lock(mutex_);
    const auto found = accounts_.find(id);
    return found == accounts_.end() ? nullptr : found->second;
  }
  void keep(const std::string& id, std::shared_ptr<const ComposerResolution> resolution) {
    const std::lock_guard lock(mutex_);
    accounts_.emplace(id, std::move(resolution));
  }
  // The post changed for every account (its cards' emphasis marking): shared results stay,
  // since they are keyed by the target.
  void forgetAccounts() {
    const std::lock_guard lock(mutex_);
    accounts_.clear();
  }

 private:
  // Accounts may be resolved on several threads at once (two that resolve alike may both do
  // the work; either result is the same).
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::shared_ptr<const ComposerResolution>>> entries_;
  std::map<std::string, std::shared_ptr<const ComposerResolution>> accounts_;
};

namespace {

// The rebuild's jobs take a fraction of a millisecond each: waking every core for them costs
// more CPU than it saves, while three threads beside the UI thread keep the wait short.
QThreadPool& previewPool() {
  static QThreadPool* pool = [] {
    auto* made = new QThreadPool;
    made->setMaxThreadCount(std::clamp(QThread::idealThreadCount() - 1, 1, 3));
    return made;
  }();
  return *pool;
}

std::shared_ptr<const PlatformDescriptor> previewDescriptor(const PlatformAdapter& adapter,
                                                            const ConnectedAccount& account,
                                                            const ComposerPreviewContext& context) {
  if (context.descriptors) {
    if (auto kept = context.descriptors->find(account.id)) return kept;
  }
  return std::make_shared<const PlatformDescriptor>(adapter.descriptorForAccount(account));
}

struct ComposerResolved {
  std::shared_ptr<const PlatformAdapter> adapter;
  PostTarget target;
  std::shared_ptr<const ComposerResolution> resolution;
};

// The account's variant of the preview post, shared through the memo with accounts that
// resolve alike; none when the account is not selected or its network is unknown.
std::optional<ComposerResolved> previewResolved(const ComposerState& state, const Post& previewPost,
                                                const ConnectedAccount& account,
                                                const ComposerPreviewContext& context) {
  if (!isSelected(state, account.id)) return std::nullopt;
  auto adapter = context.registry->lookup(account.platformId);
  if (!adapter) return std::nullopt;
  const auto target = previewPost.targetFor(account.id);
  if (!target) return std::nullopt;
  if (context.memo) {
    if (auto known = context.memo->forAccount(account.id)) {
      return ComposerResolved{adapter, *target, std::move(known)};
    }
  }
  std::shared_ptr<const PlatformDescriptor> descriptor =
      previewDescriptor(*adapter, account, context);
  const PostTarget resolved = withMentionDefault(*target, account.platformId, *context.settings);
  std::string memoKey;
  std::shared_ptr<const ComposerResolution> resolution;
  if (context.memo) {
    const auto defaults =
        account.config.is_object() ? account.config.find("postDefaults") : account.config.end();
    memoKey = account.platformId + "\n" + std::string(enumName(account.tier)) + "\n" +
              (defaults != account.config.end() ? defaults->dump() : std::string()) + "\n" +
              resolved.overrides.toJson().dump();
    resolution = context.memo->find(memoKey, *descriptor);
  }
  if (!resolution) {
    const VariantResolver resolver{context.settings->resolverOptions()};
    PostVariant variant = resolver.resolve(previewPost, resolved, *descriptor, account);
    resolution = std::make_shared<const ComposerResolution>(
        ComposerResolution{std::move(descriptor), std::move(variant)});
    if (context.memo) context.memo->add(memoKey, resolution);
  }
  if (context.memo) context.memo->keep(account.id, resolution);
  return ComposerResolved{adapter, *target, std::move(resolution)};
}

PostPlacement previewPlacement(const ComposerResolved& resolved, const ConnectedAccount& account) {
  return resolved.adapter->supportsStories(account) ? resolved.resolution->variant.placement()
                                                    : PostPlacement::feed;
}

bool previewChoice(const ChoiceMap& own, const std::string& networkId, bool fallback) {
  const auto found = own.find(networkId);
  return found != own.end() ? found->second : fallback;
}

// Whether some selected account, YouTube community posts aside, gets a card.
bool composerAnyCard(const ComposerState& state, const Post& previewPost,
                     const ComposerPreviewContext& context, const ComposerCardPlan& plan,
                     const std::function<std::optional<bool>(const std::string& accountId)>& known,
                     std::map<std::string, bool>* found) {
  for (const auto& account : *context.accounts) {
    if (account.platformId == "youtube_posts" || !isSelected(state, account.id)) continue;
    if (const auto answer = known ? known(account.id) : std::nullopt) {
      if (found) (*found)[account.id] = *answer;
      if (*answer) return true;
      continue;
    }
    // A network that can show no card picture, in its feed or its stories, gets no card
    // whatever its version holds: there is no need to work that version out here.
    if (const auto adapter = context.registry->lookup(account.platformId)) {
      const auto network = previewDescriptor(*adapter, account, context);
      const bool feedCard = takesTextCards(*network, plan.everyNetwork);
      const bool storyCard = adapter->supportsStories(account) && !network->isArtPlatform() &&
                             network->media.maxImages >= 1 &&
                             network->media.imageTypes.contains("image/jpeg");
      if (!feedCard && !storyCard) {
        if (found) (*found)[account.id] = false;
        continue;
      }
    }
    const auto resolved = previewResolved(state, previewPost, account, context);
    if (!resolved) continue;
    const PostPlacement placement = previewPlacement(*resolved, account);
    const bool story =
        placement != PostPlacement::feed &&
        storyQualifiesForTextCard(*resolved->resolution->descriptor, resolved->resolution->variant,
                                  plan.backgroundPhotoId);
    const bool feed =
        placement != PostPlacement::story &&
        qualifiesForTextCard(*resolved->resolution->descriptor, resolved->resolution->variant,
                             plan.backgroundPhotoId, plan.everyNetwork);
    if (found) (*found)[account.id] = story || feed;
    if (story || feed) return true;
  }
  return false;
}

// Whether some selected target's card words would be drawn with their emphasis, once some
// target gets a card or asks for one.
bool composerCardEmphasis(const ComposerState& state, const Post& previewPost,
                          const ComposerCardPlan& plan) {
  const auto selected = [&](const PostTarget& t) { return isSelected(state, t.accountId); };
  const bool asked =
      plan.postMakesCard ||
      std::any_of(previewPost.targets.begin(), previewPost.targets.end(), [&](const PostTarget& t) {
        return selected(t) && textCardChoiceOf(t.overrides.extra) == TextCardChoice::card;
      });
  if (!asked) return false;
  // Targets without words of their own share the post's: those are looked at once.
  std::optional<bool> shared;
  for (const auto& target : previewPost.targets) {
    if (!selected(target)) continue;
    if (!target.overrides.text && shared) {
      if (*shared) return true;
      continue;
    }
    const std::string words = textCardText(previewPost, target);
    const bool draws =
        plan.design ? designedCardDrawsEmphasis(*plan.design, words) : hasEmphasis(words);
    if (!target.overrides.text) shared = draws;
    if (draws) return true;
  }
  return false;
}

}  // namespace

ComposerCardPlan composerCardPlan(
    const ComposerState& state, const Post& previewPost, const ComposerPreviewContext& context,
    const std::function<std::optional<bool>(const std::string& accountId)>& known,
    std::map<std::string, bool>* found) {
  const AppSettings& settings = *context.settings;
  ComposerCardPlan plan;
  plan.cards = settings.textCards;
  plan.everyNetwork = state.cardOnEveryNetwork(settings);
  if (state.textCardBackground && state.textCardBackground->is_object() &&
      !state.textCardBackground->empty()) {
    plan.backgroundSet = true;
    const Json& photo = state.textCardBackground->value("photo", Json::object());
    const std::string photoId = photo.is_object() && photo.contains("id") && photo["id"].is_string()
                                    ? photo["id"].get<std::string>()
                                    : std::string();
    for (const auto& m : state.media) {
      if (!photoId.empty() && m.id == photoId) plan.backgroundPhotoId = photoId;
    }
  }
  plan.customFont = state.cardCustomFont(settings);
  plan.design = state.textDesign(settings);
  plan.shape = plan.design ? TextCardShape::automatic : state.textCardStyle.shape;
  if (plan.cards && plan.customFont && context.device && context.device->fontReady) {
    plan.fontMissing = context.device->fontReady(*plan.customFont) == std::optional<bool>(false);
  }
  if (!plan.cards) return plan;
  plan.postMakesCard = composerAnyCard(state, previewPost, context, plan, known, found);
  plan.emphasis = composerCardEmphasis(state, previewPost, plan);
  return plan;
}

Post composerPreviewPost(const Post& post, const ComposerCardPlan& plan) {
  return withCardEmphasis(post, plan.emphasis);
}

namespace {

// Builds the account's preview into `preview`, which may hold the account's preview of the last
// rebuild: a pause in typing builds every selected account's preview of a few kilobytes, and
// written over, the old one's strings and lists are reused instead of freed and made again. Its
// network description is a copy of `from`, kept as it is while the account's description is still
// that one; on return `from` is the description the preview holds a copy of. False, with
// `preview` left as it was, when the account gets no preview.
bool previewInto(TargetPreview& preview, std::shared_ptr<const PlatformDescriptor>& from,
                 const ComposerState& state, const Post& previewPost,
                 const ConnectedAccount& account, const ComposerPreviewContext& context) {
  const AppSettings& settings = *context.settings;
  auto resolved = previewResolved(state, previewPost, account, context);
  if (!resolved) return false;
  std::optional<ComposerCardPlan> ownPlan;
  if (!context.cards) ownPlan = composerCardPlan(state, previewPost, context);
  const ComposerCardPlan& plan = context.cards ? *context.cards : *ownPlan;
  const ComposerDeviceAnswers none;
  const ComposerDeviceAnswers& device = context.device ? *context.device : none;
  const auto& adapter = resolved->adapter;
  std::optional<PhotoFit> photoRuleOnce;
  const auto photoRule = [&]() -> const PhotoFit& {
    if (!photoRuleOnce)
      photoRuleOnce = adapter->photoFitFor(account, resolved->resolution->variant);
    return *photoRuleOnce;
  };

  const PostPlacement placement = previewPlacement(*resolved, account);
  preview.target = resolved->target;
  preview.account = account;
  // Descriptions are kept unchanged from one rebuild to the next (a changed one is a new object).
  if (from != resolved->resolution->descriptor) {
    preview.descriptor = *resolved->resolution->descriptor;
    from = resolved->resolution->descriptor;
  }
  preview.variant = resolved->resolution->variant;
  const PlatformDescriptor& network = preview.descriptor;
  const std::string& name = network.displayName;
  std::vector<ValidationIssue> issues = preview.variant.notes;

  // Cards: a network that needs a picture gets the words as a card, and so does every network
  // that takes pictures when cards go everywhere; a story shows the words on a card of its own.
  const bool storyCard =
      plan.cards && placement != PostPlacement::feed &&
      storyQualifiesForTextCard(network, preview.variant, plan.backgroundPhotoId);
  const bool feedCard = plan.cards && placement != PostPlacement::story &&
                        qualifiesForTextCard(network, preview.variant, plan.backgroundPhotoId,
                                             plan.everyNetwork, plan.postMakesCard);
  if (storyCard || feedCard) {
    const bool branded =
        previewChoice(state.textCardBranded, network.id, settings.textCardBranded(network.id));
    TextCardLook look;
    look.theme = state.textCardTheme.value_or(settings.textCardTheme);
    look.font = state.textCardFont.value_or(settings.textCardFont);
    look.alignment = state.textCardAlignment.value_or(settings.textCardAlignment);
    look.branded = branded;
    look.showsHandle =
        previewChoice(state.textCardHandle, network.id, settings.textCardShowsHandle(network.id));
    look.byline = account.handle;
    look.style = state.textCardStyle;
    if (plan.backgroundSet) look.background = state.textCardBackground;
    look.customFont = plan.customFont;
    look.design = plan.design;
    const std::string alt =
        textCardAltText(textCardText(previewPost, preview.target), state.textCardStyle.attribution);
    const PhotoFit& frameRule = photoRule();
    MediaAttachment feedPlaceholder = textCardPlaceholder(
        network.id, look, false,
        textCardFrameSize(network.id, settings.fillsFrame(network.id), frameRule.maxAspect,
                          frameRule.minAspect, plan.shape));
    feedPlaceholder.altText = alt;
    MediaAttachment storyPlaceholder = textCardPlaceholder(network.id, look, true);
    storyPlaceholder.altText = alt;

    if (feedCard && !previewChoice(state.textCardWithText, network.id, true)) {
      // The card goes without the words in the post: resolve the card-only post, whose text
      // checks are the ones that count.
      Post cardOnly = previewPost;
      cardOnly.media.push_back(feedPlaceholder);
      for (auto& target : cardOnly.targets) {
        if (target.accountId != account.id) continue;
        target.overrides.mediaIds = std::vector<std::string>{feedPlaceholder.id};
        target.overrides.extra["textCardOnly"] = true;
      }
      const auto again = previewResolved(
          state, cardOnly, account,
          ComposerPreviewContext{context.accounts, context.settings, context.registry, context.demo,
                                 context.mediaHostConfigured, context.now, nullptr, nullptr, &plan,
                                 context.descriptors});
      if (again) {
        preview.variant = again->resolution->variant;
        if (storyCard) preview.variant.storyMedia = {storyPlaceholder};
        std::erase_if(issues, [](const ValidationIssue& i) { return i.field == "text"; });
        for (const auto& note : preview.variant.notes) {
          if (note.field == "text") issues.push_back(note);
        }
      }
    } else if (placement == PostPlacement::story) {
      preview.variant.media = {storyPlaceholder};
    } else {
      if (feedCard) preview.variant.media = {feedPlaceholder};
      if (storyCard) preview.variant.storyMedia = {storyPlaceholder};
    }

    std::string words = !feedCard ? "Your " + name + " story shows your words on"
                        : network.media.mediaRequired
                            ? name + " needs an image, so your words go out as"
                            : name + " gets your words as";
    words += branded ? " a TOLVARA" : " a plain";
    words += " text card";
    if (plan.backgroundSet) words += " over your photo";
    if (feedCard && network.id == "youtube_posts") words += " (Customize: text only)";
    issues.push_back(ValidationIssue::info("media.text_card", words, "media"));

    if (plan.fontMissing) {
      const Json& font = *plan.customFont;
      const std::string family = font.is_object() ? font.value("family", "") : "";
      const bool downloadable = font.is_object() && font.contains("source") &&
                                !font["source"].is_null() &&
                                settings.fontDownloads != FontDownloadMode::off;
      issues.push_back(ValidationIssue::info(
          "media.text_card_font_missing",
          "The font " + family + " is not on this device, so the card uses " +
              textCardFontLabel(look.font) + ". " +
              (downloadable ? "Choose More fonts to download " + family + "."
                            : "Install or import " + family + " here to use it."),
          "media"));
    }
  } else if (plan.cards && plan.everyNetwork && !acceptsTextCardImages(network) &&
             preview.variant.media.empty() && !isBlank(preview.variant.text)) {
    issues.push_back(ValidationIssue::info(
        "media.text_card_unsupported",
        name + " takes no images, so it gets your words as plain text", "media"));
  }

  // Photos out of the network's frame are shown as the copies fitting will make, under the same
  // rule the save fits them to (the whole frame, where the user chose to fill it). Pictures made
  // here (text cards) are made to fit, so a post without the user's own needs no rule.
  const bool ownMedia = std::any_of(preview.variant.media.begin(), preview.variant.media.end(),
                                    [](const MediaAttachment& m) { return !m.generated; });
  if (settings.photoFit != PhotoFitMode::off && ownMedia) {
    const PhotoFit fit = effectivePhotoFit(*adapter, account, preview.variant, settings);
    std::vector<MediaAttachment> media;
    for (const auto& m : preview.variant.media) {
      if (m.generated || fit.problemsOf(m).empty()) {
        media.push_back(m);
        continue;
      }
      const bool gif = m.kind() == MediaKind::gif;
      const std::optional<GifAnimation> animation =
          gif && device.gifAnimation ? device.gifAnimation(m) : std::nullopt;
      // Where the network takes no GIF, a moving one goes as a video when this device can
      // make one, else as its first frame.
      const bool animated = gif && !network.media.imageTypes.contains("image/gif") && animation &&
                            animation->delaysMs.size() > 1;
      const std::string label = m.fileName ? *m.fileName : gif ? "A GIF" : "A photo";
      if (animated && device.canMakeVideos && device.canMakeVideos()) {
        media.push_back(gifVideoStandIn(m, *animation, fit, settings.photoFit));
        issues.push_back(ValidationIssue::info(
            "media.gif_video",
            label + " plays as a video on " + name + ": TOLVARA makes an MP4 of it when you save",
            "media"));
        continue;
      }
      media.push_back(fit.standIn(m, settings.photoFit));
      if (animated) {
        issues.push_back(ValidationIssue::warning(
            "media.gif_still",
            label + " goes to " + name + " as a still picture (its first frame): " + name +
                " takes no GIF, and this device cannot make videos",
            "media"));
      } else {
        issues.push_back(
            ValidationIssue::info("media.photo_fit",
                                  (m.fileName ? *m.fileName : "A photo") + " will be " +
                                      fit.describe(m, settings.photoFit) + " for " + name,
                                  "media"));
      }
    }
    preview.variant.media = std::move(media);
  }

  // Sound, as this network will get it: a copy, a video or the file itself.
  const auto sound = std::find_if(state.media.begin(), state.media.end(),
                                  [](const MediaAttachment& m) { return m.isAudio(); });
  if (sound != state.media.end()) {
    const auto holds = [&](const std::vector<MediaAttachment>& media) {
      return std::any_of(media.begin(), media.end(),
                         [&](const MediaAttachment& m) { return m.id == sound->id; });
    };
    if (holds(preview.variant.media)) {
      auto [media, notes] =
          previewAudio(preview.variant.media, *sound, network, state.audioQuality,
                       device.videoCaptionsSupported && device.videoCaptionsSupported(),
                       standardAudioFormat(device.audioFormats ? device.audioFormats()
                                                               : std::vector<std::string>{}));
      preview.variant.media = std::move(media);
      issues.insert(issues.end(), notes.begin(), notes.end());
    }
  }

  // Captions, where the network's feed crops words off the picture.
  if (network.id == "instagram" || network.id == "tiktok") {
    const bool captions =
        previewChoice(state.captionOnPhoto, network.id, settings.captionOnPhoto(network.id));
    if (captions && !preview.variant.media.empty()) {
      const MediaAttachment& first = preview.variant.media.front();
      const bool still =
          first.kind() == MediaKind::image && (!first.generated || first.derivedFrom);
      const Json& style = state.captionStyle ? *state.captionStyle : settings.captionStyle;
      const bool blockAbove = style.is_object() && style.value("placement", "") == "blockAbove";
      if (still) {
        issues.push_back(ValidationIssue::info(
            "media.caption_photo",
            blockAbove ? "Your caption is set in a block above the first photo for " + name
                       : "Your caption is written on the first photo for " + name,
            "media"));
      } else if (first.isVideo() && blockAbove && device.videoCaptionsSupported &&
                 device.videoCaptionsSupported()) {
        issues.push_back(
            ValidationIssue::info("media.caption_video",
                                  "Your caption is set in a block above the video for " + name +
                                      "; TOLVARA makes that copy when you save or publish",
                                  "media"));
      }
    }
  }

  // Videos are checked with their measured length.
  if (device.videoDurationMs) {
    for (auto& m : preview.variant.media) {
      if (!m.isVideo() || m.durationMs) continue;
      if (const auto duration = device.videoDurationMs(m)) m.durationMs = *duration;
    }
  }

  try {
    const bool canShrink = device.canShrinkVideos && device.canShrinkVideos();
    const auto checked =
        withVideoLimitAdvice(adapter->validate(preview.variant, account), preview.variant, network,
                             canShrink, canShrink && settings.shrinkOversizedVideos);
    issues.insert(issues.end(), checked.begin(), checked.end());
  } catch (const std::exception& error) {
    issues.push_back(ValidationIssue::warning("validate.crash",
                                              std::string("Could not validate: ") + error.what()));
  }

  if (!context.demo && !context.mediaHostConfigured && account.tier != PlatformTier::handoff) {
    const bool hasSound = std::any_of(preview.variant.media.begin(), preview.variant.media.end(),
                                      [](const MediaAttachment& m) { return m.isAudio(); });
    if (network.media.needsPublicUrl && !preview.variant.media.empty()) {
      issues.push_back(ValidationIssue::error(
          "media.host_missing", name + " needs a public media host (Settings → Media hosting)",
          "media"));
    }
    if (network.media.audioAsLink && network.id != "nostr" && hasSound) {
      issues.push_back(ValidationIssue::error(
          "media.audio_host_missing",
          name + " takes sound only as a link: set up a media host (Settings → Media hosting)",
          "media"));
    }
  }

  // A Nostr note keeps its links for good: a host whose links run out would fail the post only
  // after the upload, so it is said here, with what to fill in.
  if (!context.demo && context.mediaHostConfigured && network.id == "nostr" &&
      network.media.needsPublicUrl && !preview.variant.media.empty()) {
    if (const auto temporary = temporaryLinksOf(settings)) {
      issues.push_back(
          ValidationIssue::error("media.host_temporary",
                                 name + " notes are permanent, but " + temporary->host +
                                     " only makes temporary links: " + temporary->fix + ".",
                                 "media"));
    }
  }

  if (state.isEmpty()) {
    // Nothing typed yet is not a mistake to point out.
    std::erase_if(issues, [](const ValidationIssue& issue) {
      if (issue.code == "post.empty" || previewEndsWith(issue.code, ".empty")) return true;
      return issue.code.find("required") != std::string::npos && issue.field != "account";
    });
  }
  previewDedupe(issues);
  preview.issues = std::move(issues);
  return true;
}

}  // namespace

std::optional<TargetPreview> composerPreviewFor(const ComposerState& state, const Post& previewPost,
                                                const ConnectedAccount& account,
                                                const ComposerPreviewContext& context) {
  TargetPreview preview;
  std::shared_ptr<const PlatformDescriptor> from;
  if (!previewInto(preview, from, state, previewPost, account, context)) return std::nullopt;
  return preview;
}

std::vector<TargetPreview> composerPreviews(const ComposerState& state,
                                            const ComposerPreviewContext& context) {
  const Post written = state.toPost("preview", context.now, PostStatus::draft);
  ComposerResolutionMemo memo;
  ComposerPreviewContext shared = context;
  if (!shared.memo) shared.memo = &memo;
  const ComposerCardPlan plan = composerCardPlan(state, written, shared);
  if (!shared.cards) shared.cards = &plan;
  const Post post = composerPreviewPost(written, *shared.cards);
  if (shared.cards->emphasis) shared.memo->forgetAccounts();
  std::vector<TargetPreview> previews;
  for (const auto& account : *context.accounts) {
    if (auto preview = composerPreviewFor(state, post, account, shared)) {
      previews.push_back(std::move(*preview));
    }
  }
  return previews;
}

ComposerReadiness composerReadiness(const std::vector<TargetPreview>& previews) {
  // The notes of what a network leaves out of a post that it still publishes.
  static const std::set<std::string, std::less<>> leavesOut{"media.dropped", "media.audio_dropped",
                                                            "media.left_out", "poll.unsupported"};
  ComposerReadiness readiness;
  for (const auto& preview : previews) {
    if (!preview.account.enabled) continue;
    if (hasErrors(preview.issues)) {
      ++readiness.blocked;
      continue;
    }
    if (preview.account.tier == PlatformTier::handoff) {
      ++readiness.handoff;
    } else {
      ++readiness.ready;
    }
    bool leaves = false;
    for (const auto& issue : preview.issues) {
      if (!leavesOut.contains(issue.code)) continue;
      readiness.leftOut.push_back(issue.message);
      leaves = true;
    }
    if (leaves) ++readiness.leavingOut;
  }
  return readiness;
}

std::map<std::string, std::string> automaticSkipReasons(
    const ComposerState& state, const std::vector<ConnectedAccount>& accounts,
    const AdapterRegistry& registry, const AppSettings& settings) {
  std::map<std::string, std::string> reasons;
  if (!state.automaticTargets) return reasons;
  for (const auto& candidate :
       automaticTargetCandidates(accounts, registry, state.artwork.has_value())) {
    if (isSelected(state, candidate.id)) continue;
    if (auto reason = state.skipReasonFor(candidate, registry, settings)) {
      reasons[candidate.id] = *reason;
    }
  }
  return reasons;
}

ComposerPreviews::ComposerPreviews(ComposerNotifier& composer, Inputs inputs, QObject* parent)
    : QObject(parent), composer_(composer), inputs_(std::move(inputs)) {
  connect(&composer_, &ComposerNotifier::changed, this, &ComposerPreviews::markDirty);
  typingTimer_.setSingleShot(true);
  // Never early: once it fires, `typing()` holds no longer.
  typingTimer_.setTimerType(Qt::PreciseTimer);
  connect(&typingTimer_, &QTimer::timeout, this, [this] {
    heldSince_.invalidate();
    settle();
  });
}

void ComposerDescriptors::update(const ComposerState& state,
                                 const std::vector<ConnectedAccount>& accounts,
                                 const std::shared_ptr<const AdapterRegistry>& registry,
                                 Timestamp now) {
  if (registry_.lock() != registry || now < since_ || now - since_ > std::chrono::minutes(1)) {
    clear();
    registry_ = registry;
    since_ = now;
  }
  for (const auto& account : accounts) {
    if (!isSelected(state, account.id) || byAccount_.contains(account.id)) continue;
    if (const auto adapter = registry->lookup(account.platformId)) {
      byAccount_.emplace(account.id, std::make_shared<const PlatformDescriptor>(
                                         adapter->descriptorForAccount(account)));
    }
  }
}

void ComposerDescriptors::clear() {
  registry_.reset();
  byAccount_.clear();
}

std::shared_ptr<const PlatformDescriptor> ComposerDescriptors::find(
    const std::string& accountId) const {
  const auto found = byAccount_.find(accountId);
  return found == byAccount_.end() ? nullptr : found->second;
}

void ComposerPreviews::inputsChanged() {
  everything_ = true;
  descriptors_.clear();
  markDirty();
}

void ComposerPreviews::markDirty() {
  dirty_ = true;
  if (keystroke_ && !rebuildQueued_) {
    if (!heldSince_.isValid()) heldSince_.start();
    const auto left = kTypingFollowMs - heldSince_.elapsed();
    typingTimer_.start(static_cast<int>(std::clamp<qint64>(left, 0, kTypingPauseMs)));
    return;
  }
  // Anything but a keystroke shows at once, and takes the keys that waited along.
  typingTimer_.stop();
  heldSince_.invalidate();
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  // Edits made in one go (a paste that also moves media) rebuild once.
  QTimer::singleShot(0, this, [this] {
    rebuildQueued_ = false;
    settle();
  });
}

void ComposerPreviews::settle() {
  if (dirty_) rebuild();
  // A read between the edit and this moment may have rebuilt already: listeners still need to
  // hear of it, once.
  if (!unsignalled_) return;
  unsignalled_ = false;
  Q_EMIT changed();
}

void ComposerPreviews::typed(const std::function<void()>& edit) {
  lastKeystroke_.start();
  keystroke_ = true;
  try {
    edit();
  } catch (...) {
    keystroke_ = false;
    throw;
  }
  keystroke_ = false;
}

bool ComposerPreviews::typing() const {
  return lastKeystroke_.isValid() && lastKeystroke_.elapsed() < kTypingPauseMs;
}

int ComposerPreviews::untilQuietFor(int quietMs) const {
  if (!lastKeystroke_.isValid()) return 0;
  return static_cast<int>(std::max<qint64>(0, quietMs - lastKeystroke_.elapsed()));
}

const std::vector<TargetPreview>& ComposerPreviews::previews() {
  if (dirty_) rebuild();
  return previews_;
}

ComposerReadiness ComposerPreviews::readiness() {
  return composerReadiness(previews());
}

const std::map<std::string, std::string>& ComposerPreviews::skipReasons() {
  if (dirty_) rebuild();
  return skipReasons_;
}

void ComposerPreviews::rebuild() {
  dirty_ = false;
  unsignalled_ = true;
  const auto state = composer_.value();
  const auto registry = inputs_.registry();
  const auto& accounts = inputs_.accounts();
  const auto& settings = inputs_.settings();
  if (!registry) {
    previews_.clear();
    shownDescriptors_.clear();
    skipReasons_.clear();
    builtFrom_ = state;
    builtPlan_.reset();
    cardAccounts_.clear();
    return;
  }
  ComposerPreviewContext context{&accounts,
                                 &settings,
                                 registry.get(),
                                 inputs_.demo && inputs_.demo(),
                                 inputs_.mediaHostConfigured && inputs_.mediaHostConfigured(),
                                 inputs_.clock()};
  ComposerResolutionMemo memo;
  context.memo = &memo;
  context.device = &inputs_.device;
  descriptors_.update(*state, accounts, registry, context.now);
  context.descriptors = &descriptors_;
  const Post written = state->toPost("preview", context.now, PostStatus::draft);
  // With the shared content unchanged, only accounts whose own version changed are resolved:
  // for the card decisions too, which otherwise need every selected account's variant (the memo
  // keeps them for the previews below).
  const bool sameContent = !everything_ && builtFrom_ && previewSameContent(*builtFrom_, *state) &&
                           builtFrom_->isEmpty() == state->isEmpty();
  std::map<std::string, bool> cardAccounts;
  const ComposerCardPlan plan = composerCardPlan(
      *state, written, context,
      [&](const std::string& id) -> std::optional<bool> {
        const auto before = cardAccounts_.find(id);
        if (!sameContent || before == cardAccounts_.end() ||
            !previewSameOverride(*builtFrom_, *state, id)) {
          return std::nullopt;
        }
        return before->second;
      },
      &cardAccounts);
  context.cards = &plan;
  const Post post = composerPreviewPost(written, plan);
  if (plan.emphasis) memo.forgetAccounts();
  const bool reuse = sameContent && builtPlan_ == plan;
  // Kept as they are where the content allows it; else each lends its storage to the account's
  // new preview.
  std::vector<TargetPreview> earlier = std::move(previews_);
  previews_.clear();
  std::map<std::string, TargetPreview*> previous;
  for (auto& preview : earlier) previous.emplace(preview.account.id, &preview);
  try {
    rebuildPreviews(*state, post, context, reuse, previous);
  } catch (...) {
    // Nothing half written over stays behind; the next read tries again.
    previews_.clear();
    shownDescriptors_.clear();
    dirty_ = true;
    throw;
  }
  skipReasons_ = automaticSkipReasons(*state, accounts, *registry, settings);
  builtFrom_ = state;
  builtPlan_ = plan;
  cardAccounts_ = std::move(cardAccounts);
  everything_ = false;
}

void ComposerPreviews::rebuildPreviews(const ComposerState& state, const Post& post,
                                       const ComposerPreviewContext& context, bool reuse,
                                       const std::map<std::string, TargetPreview*>& previous) {
  const auto& accounts = *context.accounts;
  // Each account's preview is worked out apart from the others, the network's version of the
  // post being the costly part: they are built side by side on the worker pool. This device's
  // answers belong to this thread; without media the one they give is read here first, and
  // with media only the versions are worked out side by side (into the memo) and the previews
  // assembled here.
  struct Job {
    const ConnectedAccount* account = nullptr;
    TargetPreview preview{};                           // the account's last one until built
    std::shared_ptr<const PlatformDescriptor> from{};  // the description it holds a copy of
    bool built = false;                                // the account got a preview
    bool done = false;
  };
  // A preview is a few kilobytes: the lists are made to size once rather than moved as they grow.
  std::vector<Job> jobs;
  jobs.reserve(accounts.size());
  for (const auto& account : accounts) {
    if (!isSelected(state, account.id)) continue;
    const auto earlier = previous.find(account.id);
    if (reuse && earlier != previous.end() && previewSameOverride(*builtFrom_, state, account.id))
      continue;
    Job& job = jobs.emplace_back();
    job.account = &account;
    if (earlier == previous.end()) continue;
    job.preview = std::move(*earlier->second);
    if (const auto shown = shownDescriptors_.find(account.id); shown != shownDescriptors_.end())
      job.from = shown->second;
  }
  const bool whole = state.media.empty();
  ComposerDeviceAnswers answers = inputs_.device;
  if (whole) {
    const bool canShrink = answers.canShrinkVideos && answers.canShrinkVideos();
    answers.canShrinkVideos = [canShrink] { return canShrink; };
  }
  ComposerPreviewContext apart = context;
  apart.device = &answers;
  if (jobs.size() > 1) {
    QtConcurrent::blockingMap(&previewPool(), jobs, [&](Job& job) {
      try {
        if (whole) {
          job.built = previewInto(job.preview, job.from, state, post, *job.account, apart);
          job.done = true;
        } else {
          (void)previewResolved(state, post, *job.account, context);
        }
      } catch (...) {
        // Left to the turn below, which meets the same failure where it is reported.
      }
    });
  }
  std::map<std::string, Job*> byAccount;
  for (auto& job : jobs) byAccount.emplace(job.account->id, &job);
  std::vector<TargetPreview> next;
  next.reserve(jobs.size() + previous.size());
  std::map<std::string, std::shared_ptr<const PlatformDescriptor>> shown;
  for (const auto& account : accounts) {
    if (!isSelected(state, account.id)) continue;
    const auto found = byAccount.find(account.id);
    if (found == byAccount.end()) {
      auto kept = previous.find(account.id);
      if (kept == previous.end()) continue;
      next.push_back(std::move(*kept->second));
      if (const auto from = shownDescriptors_.find(account.id); from != shownDescriptors_.end())
        shown.emplace(account.id, from->second);
      continue;
    }
    Job& job = *found->second;
    if (!job.done)
      job.built = previewInto(job.preview, job.from, state, post, account, whole ? apart : context);
    if (!job.built) continue;
    next.push_back(std::move(job.preview));
    shown.emplace(account.id, std::move(job.from));
  }
  previews_ = std::move(next);
  shownDescriptors_ = std::move(shown);
}

void finishComposerPreviews() {
  // Its jobs are waited for where they start, so only idle threads are left to join.
  previewPool().waitForDone();
}

}  // namespace tolvara
