#include "state/composer/composer_previews.h"

#include <QTimer>

#include <algorithm>
#include <set>

#include "resolver/variant_resolver.h"
#include "state/composer/automatic_targets.h"
#include "state/composer/composer_notifier.h"
#include "state/composer/post_actions.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

bool previewEndsWith(const std::string& text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::vector<ValidationIssue> previewDeduped(const std::vector<ValidationIssue>& issues) {
  std::vector<ValidationIssue> kept;
  std::set<std::pair<std::string, std::string>> seen;
  for (const auto& issue : issues) {
    if (seen.insert({issue.code, issue.message}).second) kept.push_back(issue);
  }
  return kept;
}

// The card placeholder the preview shows until the card is made at save time.
MediaAttachment previewCardPlaceholder(const ComposerState& state, const AppSettings& settings,
                                       const std::string& platformId, bool branded) {
  const TextCardTheme theme = state.textCardTheme.value_or(settings.textCardTheme);
  const TextCardFont font = state.textCardFont.value_or(settings.textCardFont);
  MediaAttachment card;
  card.id = "textcard-" + platformId;
  card.path = "textcard:" + std::string(enumName(theme)) + (branded ? "" : ":plain") +
              (font == TextCardFont::original ? "" : ":font-" + std::string(enumName(font)));
  card.mimeType = "image/jpeg";
  card.width = 1080;
  card.height = 1080;
  card.generated = true;
  const std::string words = trimSpace(state.joinedParts());
  card.altText = words.size() > 1000 ? words.substr(0, 999) + "…" : words;
  return card;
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
         a.article == b.article && a.textCardTheme == b.textCardTheme &&
         a.textCardFont == b.textCardFont && a.textCardBranded == b.textCardBranded &&
         a.captionOnPhoto == b.captionOnPhoto && a.captionStyle == b.captionStyle &&
         a.textCardEveryNetwork == b.textCardEveryNetwork && a.textCardStyle == b.textCardStyle &&
         a.textCardBackground == b.textCardBackground && a.textCardDesign == b.textCardDesign &&
         a.textCardWithText == b.textCardWithText &&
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
class ComposerResolutionMemo {
 public:
  const PostVariant* find(const std::string& key, const PlatformDescriptor& descriptor) const {
    for (const auto& entry : entries_) {
      if (entry.key == key && entry.descriptor == descriptor) return &entry.variant;
    }
    return nullptr;
  }
  void add(std::string key, PlatformDescriptor descriptor, PostVariant variant) {
    entries_.push_back({std::move(key), std::move(descriptor), std::move(variant)});
  }

 private:
  struct Entry {
    std::string key;
    PlatformDescriptor descriptor;
    PostVariant variant;
  };
  std::vector<Entry> entries_;
};

std::optional<TargetPreview> composerPreviewFor(const ComposerState& state, const Post& previewPost,
                                                const ConnectedAccount& account,
                                                const ComposerPreviewContext& context) {
  const AppSettings& settings = *context.settings;
  if (!isSelected(state, account.id)) return std::nullopt;
  const auto adapter = context.registry->lookup(account.platformId);
  if (!adapter) return std::nullopt;
  const auto target = previewPost.targetFor(account.id);
  if (!target) return std::nullopt;

  TargetPreview preview;
  preview.target = *target;
  preview.account = account;
  preview.descriptor = adapter->descriptorForAccount(account);
  const PlatformDescriptor& network = preview.descriptor;
  const std::string& name = network.displayName;
  const PostTarget resolved = withMentionDefault(*target, account.platformId, settings);
  std::string memoKey;
  const PostVariant* known = nullptr;
  if (context.memo) {
    const auto defaults =
        account.config.is_object() ? account.config.find("postDefaults") : account.config.end();
    memoKey = account.platformId + "\n" + std::string(enumName(account.tier)) + "\n" +
              (defaults != account.config.end() ? defaults->dump() : std::string()) + "\n" +
              resolved.overrides.toJson().dump();
    known = context.memo->find(memoKey, network);
  }
  if (known) {
    preview.variant = *known;
  } else {
    const VariantResolver resolver{settings.resolverOptions()};
    preview.variant = resolver.resolve(previewPost, resolved, network, account);
    if (context.memo) context.memo->add(memoKey, network, preview.variant);
  }
  std::vector<ValidationIssue> issues = preview.variant.notes;

  // Cards: a network that needs a picture gets the words as a card; with cards on every network,
  // every network that takes pictures does.
  const bool hasWords = !isBlank(preview.variant.text);
  const bool everyNetwork = state.cardOnEveryNetwork(settings);
  const bool takesCards = acceptsTextCardImages(network);
  const bool feedCard = settings.textCards && preview.variant.media.empty() && hasWords &&
                        takesCards && (network.media.mediaRequired || everyNetwork) &&
                        account.platformId != "youtube_posts";
  if (feedCard) {
    const auto own = state.textCardBranded.find(network.id);
    const bool branded = own != state.textCardBranded.end()
                             ? own->second
                             : !std::count(settings.textCardPlainPlatforms.begin(),
                                           settings.textCardPlainPlatforms.end(), network.id);
    preview.variant.media = {previewCardPlaceholder(state, settings, network.id, branded)};
    std::string words = network.media.mediaRequired
                            ? name + " needs an image, so your words go out as"
                            : name + " gets your words as";
    words += branded ? " a TOLVARA" : " a plain";
    words += " text card";
    if (state.textCardBackground) words += " over your photo";
    issues.push_back(ValidationIssue::info("media.text_card", words, "media"));
  } else if (settings.textCards && everyNetwork && !takesCards && preview.variant.media.empty() &&
             hasWords) {
    issues.push_back(ValidationIssue::info(
        "media.text_card_unsupported",
        name + " takes no images, so it gets your words as plain text", "media"));
  }

  // Captions on the first photo, where the network's feed crops words off the picture.
  if (network.id == "instagram" || network.id == "tiktok") {
    const auto own = state.captionOnPhoto.find(network.id);
    const bool captions =
        own != state.captionOnPhoto.end() ? own->second : settings.captionOnPhoto(network.id);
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
      }
    }
  }

  try {
    const auto checked = adapter->validate(preview.variant, account);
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

  if (state.isEmpty()) {
    // Nothing typed yet is not a mistake to point out.
    std::erase_if(issues, [](const ValidationIssue& issue) {
      if (issue.code == "post.empty" || previewEndsWith(issue.code, ".empty")) return true;
      return issue.code.find("required") != std::string::npos && issue.field != "account";
    });
  }
  preview.issues = previewDeduped(issues);
  return preview;
}

std::vector<TargetPreview> composerPreviews(const ComposerState& state,
                                            const ComposerPreviewContext& context) {
  const Post post = state.toPost("preview", context.now, PostStatus::draft);
  ComposerResolutionMemo memo;
  ComposerPreviewContext shared = context;
  if (!shared.memo) shared.memo = &memo;
  std::vector<TargetPreview> previews;
  for (const auto& account : *context.accounts) {
    if (auto preview = composerPreviewFor(state, post, account, shared)) {
      previews.push_back(std::move(*preview));
    }
  }
  return previews;
}

ComposerReadiness composerReadiness(const std::vector<TargetPreview>& previews) {
  ComposerReadiness readiness;
  for (const auto& preview : previews) {
    if (!preview.account.enabled) continue;
    if (hasErrors(preview.issues)) {
      ++readiness.blocked;
    } else if (preview.account.tier == PlatformTier::handoff) {
      ++readiness.handoff;
    } else {
      ++readiness.ready;
    }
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
}

void ComposerPreviews::inputsChanged() {
  everything_ = true;
  markDirty();
}

void ComposerPreviews::markDirty() {
  dirty_ = true;
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  // Edits made in one go (a paste that also moves media) rebuild once.
  QTimer::singleShot(0, this, [this] {
    rebuildQueued_ = false;
    if (!dirty_) return;
    rebuild();
    Q_EMIT changed();
  });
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
  const auto state = composer_.value();
  const auto registry = inputs_.registry();
  const auto& accounts = inputs_.accounts();
  const auto& settings = inputs_.settings();
  if (!registry) {
    previews_.clear();
    skipReasons_.clear();
    builtFrom_ = state;
    return;
  }
  ComposerPreviewContext context{&accounts,
                                 &settings,
                                 registry.get(),
                                 inputs_.demo && inputs_.demo(),
                                 inputs_.mediaHostConfigured && inputs_.mediaHostConfigured(),
                                 inputs_.clock()};
  // With the shared content unchanged, only accounts whose own version changed are resolved.
  const bool reuse = !everything_ && builtFrom_ && previewSameContent(*builtFrom_, *state) &&
                     builtFrom_->isEmpty() == state->isEmpty();
  std::map<std::string, TargetPreview> previous;
  if (reuse) {
    for (auto& preview : previews_) previous.emplace(preview.account.id, std::move(preview));
  }
  std::optional<Post> post;
  ComposerResolutionMemo memo;
  context.memo = &memo;
  std::vector<TargetPreview> next;
  for (const auto& account : accounts) {
    if (!isSelected(*state, account.id)) continue;
    if (reuse) {
      auto found = previous.find(account.id);
      if (found != previous.end() && previewSameOverride(*builtFrom_, *state, account.id)) {
        next.push_back(std::move(found->second));
        continue;
      }
    }
    if (!post) post = state->toPost("preview", context.now, PostStatus::draft);
    if (auto preview = composerPreviewFor(*state, *post, account, context)) {
      next.push_back(std::move(*preview));
    }
  }
  previews_ = std::move(next);
  skipReasons_ = automaticSkipReasons(*state, accounts, *registry, settings);
  builtFrom_ = state;
  everything_ = false;
}

}  // namespace tolvara
