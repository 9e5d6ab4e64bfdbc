#include "state/composer/composer_state.h"

#include <algorithm>
#include <set>

#include "state/composer/story_placements.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

bool composerBlankOrNone(const std::optional<std::string>& text) {
  return !text || isBlank(*text);
}

std::optional<Json> composerEffectiveObject(const std::optional<Json>& own, const Json& setting) {
  const Json& value = own ? *own : setting;
  if (!value.is_object() || value.empty()) return std::nullopt;
  return value;
}

}  // namespace

ComposerState ComposerState::copyWith(const Changes& c) const {
  ComposerState next = *this;
  if (c.text) next.text = *c.text;
  if (c.title) next.title = c.title;
  if (c.link) next.link = c.link;
  if (c.media) next.media = *c.media;
  if (c.contentWarning) next.contentWarning = c.contentWarning;
  if (c.visibility) next.visibility = *c.visibility;
  if (c.tags) next.tags = *c.tags;
  if (c.selected) next.selected = *c.selected;
  if (c.overrides) next.overrides = *c.overrides;
  if (c.scheduledAt) next.scheduledAt = c.scheduledAt;
  if (c.revision) next.revision = *c.revision;
  if (c.textCardTheme) next.textCardTheme = c.textCardTheme;
  if (c.textCardFont) next.textCardFont = c.textCardFont;
  if (c.textCardBranded) next.textCardBranded = *c.textCardBranded;
  if (c.captionOnPhoto) next.captionOnPhoto = *c.captionOnPhoto;
  if (c.poll) next.poll = c.poll;
  if (c.differentiate) next.differentiate = *c.differentiate;
  if (c.additionalParts) next.additionalParts = *c.additionalParts;
  if (c.artwork) next.artwork = c.artwork;
  if (c.textCardAlignment) next.textCardAlignment = c.textCardAlignment;
  if (c.textCardHandle) next.textCardHandle = *c.textCardHandle;
  if (c.captionStyle) next.captionStyle = c.captionStyle;
  if (c.textCardBackground) next.textCardBackground = c.textCardBackground;
  if (c.audioQuality) next.audioQuality = *c.audioQuality;
  if (c.textCardEveryNetwork) next.textCardEveryNetwork = c.textCardEveryNetwork;
  if (c.textCardWithText) next.textCardWithText = *c.textCardWithText;
  if (c.mediaParts) next.mediaParts = *c.mediaParts;
  if (c.audioDetails) next.audioDetails = *c.audioDetails;
  if (c.paragraphMedia) next.paragraphMedia = *c.paragraphMedia;
  if (c.blockStyles) next.blockStyles = *c.blockStyles;
  if (c.article) next.article = c.article;
  if (c.articleMemory) next.articleMemory = *c.articleMemory;
  if (c.textCardCustomFont) next.textCardCustomFont = c.textCardCustomFont;
  if (c.textCardDesign) next.textCardDesign = c.textCardDesign;
  if (c.audioCardDesign) next.audioCardDesign = c.audioCardDesign;
  if (c.textCardStyle) next.textCardStyle = *c.textCardStyle;
  if (c.textCardDesignBeforeEdits) next.textCardDesignBeforeEdits = c.textCardDesignBeforeEdits;
  if (c.automaticTargets) next.automaticTargets = *c.automaticTargets;
  if (c.targetChoices) next.targetChoices = *c.targetChoices;
  if (c.clearArticle) next.article.reset();
  if (c.clearArtwork) next.artwork.reset();
  if (c.clearCw) next.contentWarning.reset();
  if (c.clearEditingPostId) next.editingPostId.reset();
  if (c.clearLink) next.link.reset();
  if (c.clearPoll) next.poll.reset();
  if (c.clearSchedule) next.scheduledAt.reset();
  if (c.clearTextCardBackground) next.textCardBackground.reset();
  if (c.clearTextCardDesign) next.textCardDesign.reset();
  if (c.clearTextCardDesignBeforeEdits) next.textCardDesignBeforeEdits.reset();
  if (c.clearTitle) next.title.reset();
  return next;
}

bool ComposerState::isEmpty() const {
  if (!isBlank(text) || !media.empty()) return false;
  for (const auto& part : additionalParts) {
    if (!isBlank(part)) return false;
  }
  return composerBlankOrNone(title) && composerBlankOrNone(link);
}

bool ComposerState::hasContent() const {
  if (!isEmpty() || !additionalParts.empty() || poll || contentWarning || !tags.empty()) {
    return true;
  }
  if (article && !(*article == ArticleDocument::empty())) return true;
  for (const auto& [id, o] : overrides) {
    if (!withoutPlacement(o).isEmpty()) return true;
  }
  return false;
}

std::string ComposerState::joinedParts() const {
  std::string joined;
  auto add = [&](const std::string& part) {
    if (isBlank(part)) return;
    if (!joined.empty()) joined += "\n\n";
    joined += trimSpaceEnd(part);
  };
  add(text);
  for (const auto& part : additionalParts) add(part);
  return joined;
}

std::vector<std::string> ComposerState::paragraphs() const {
  return paragraph_media::split(text);
}

std::vector<MediaAttachment> ComposerState::linkableMedia() const {
  std::vector<MediaAttachment> linkable;
  for (const auto& m : media) {
    const MediaKind kind = m.kind();
    if (!m.generated &&
        (kind == MediaKind::image || kind == MediaKind::gif || kind == MediaKind::video)) {
      linkable.push_back(m);
    }
  }
  return linkable;
}

bool ComposerState::canLinkParagraphs() const {
  return additionalParts.empty() && !linkableMedia().empty() && paragraphs().size() > 1;
}

ParagraphMedia ComposerState::postParagraphMedia() const {
  if (paragraphMedia.empty()) return {};
  std::set<std::string> known;
  for (const auto& m : linkableMedia()) known.insert(m.id);
  return paragraph_media::normalized(
      paragraphMedia,
      {.mediaIds = std::move(known), .paragraphs = static_cast<std::int64_t>(paragraphs().size())});
}

std::map<std::string, std::int64_t> ComposerState::postMediaParts() const {
  std::map<std::string, std::int64_t> result;
  if (mediaParts.empty()) return result;
  std::vector<std::int64_t> renumbered{0};
  std::int64_t nonBlank = 0;
  for (const auto& part : additionalParts) {
    if (!isBlank(part)) ++nonBlank;
    renumbered.push_back(nonBlank);
  }
  const auto last = static_cast<std::int64_t>(renumbered.size()) - 1;
  for (const auto& [id, part] : mediaParts) {
    const bool present = std::any_of(media.begin(), media.end(),
                                     [&](const MediaAttachment& m) { return m.id == id; });
    if (!present || part <= 0) continue;
    const std::int64_t stored =
        renumbered[static_cast<size_t>(std::clamp<std::int64_t>(part, 0, last))];
    if (stored > 0) result[id] = stored;
  }
  return result;
}

bool ComposerState::schedulesEachTarget() const {
  for (const auto& id : selected) {
    const auto found = overrides.find(id);
    if (found != overrides.end() && found->second.scheduledAt) return true;
  }
  return false;
}

std::optional<MediaAttachment> ComposerState::audio() const {
  for (const auto& m : media) {
    if (m.isAudio() && !m.generated) return m;
  }
  return std::nullopt;
}

std::optional<AudioTags> ComposerState::effectiveAudioTags() const {
  const auto sound = audio();
  if (!sound) return std::nullopt;
  return effectiveAudioTagsOf(sound->id);
}

std::optional<AudioTags> ComposerState::effectiveAudioTagsOf(const std::string& mediaId) const {
  for (const auto& m : media) {
    if (m.id != mediaId || m.generated || !m.isAudio()) continue;
    const AudioTags own = m.audioTags.value_or(AudioTags{});
    const auto edited = audioDetails.find(mediaId);
    return own.overriddenBy(
        edited == audioDetails.end() ? std::nullopt : std::optional<AudioTags>(edited->second));
  }
  return std::nullopt;
}

std::vector<MediaAttachment> ComposerState::mediaOfPart(std::int64_t part) const {
  const auto last = static_cast<std::int64_t>(additionalParts.size());
  std::vector<MediaAttachment> found;
  for (const auto& m : media) {
    if (std::clamp<std::int64_t>(partOfMedia(m.id), 0, last) == part) found.push_back(m);
  }
  return found;
}

std::int64_t ComposerState::partOfMedia(const std::string& mediaId) const {
  const auto found = mediaParts.find(mediaId);
  return found == mediaParts.end() ? 0 : found->second;
}

std::optional<Json> ComposerState::textDesign(const AppSettings& settings) const {
  return composerEffectiveObject(textCardDesign, settings.textCardDesign);
}

std::optional<Json> ComposerState::audioDesign(const AppSettings& settings) const {
  return composerEffectiveObject(audioCardDesign, settings.audioCardDesign);
}

std::optional<Json> ComposerState::cardCustomFont(const AppSettings& settings) const {
  return composerEffectiveObject(textCardCustomFont, settings.textCardCustomFont);
}

bool ComposerState::cardOnEveryNetwork(const AppSettings& settings) const {
  return textCardEveryNetwork.value_or(settings.textCardEveryNetwork);
}

std::optional<Json> ComposerState::audioCardDesignToSave(const AppSettings& settings) const {
  if (audioCardDesign) return audioCardDesign;
  if (audio()) return settings.audioCardDesign;
  return std::nullopt;
}

std::optional<std::string> ComposerState::skipReasonFor(const ConnectedAccount& account,
                                                        const AdapterRegistry& registry,
                                                        const AppSettings& settings) const {
  const auto adapter = registry.lookup(account.platformId);
  if (!adapter) return std::nullopt;
  const auto own = overrides.find(account.id);
  const PostOverrides* o = own == overrides.end() ? nullptr : &own->second;
  std::vector<MediaAttachment> considered;
  if (!o || !o->mediaIds) {
    considered = media;
  } else {
    for (const auto& m : media) {
      if (std::find(o->mediaIds->begin(), o->mediaIds->end(), m.id) != o->mediaIds->end()) {
        considered.push_back(m);
      }
    }
  }
  const bool hasText = o && o->text ? !isBlank(*o->text) : !isBlank(joinedParts());
  return automaticSkipReason(adapter->descriptorForAccount(account), hasText, considered,
                             settings.textCards);
}

Post ComposerState::toPost(const std::string& id, Timestamp now, PostStatus status,
                           std::optional<Timestamp> createdAt) const {
  Post post;
  post.id = id;
  post.text = text;
  if (!composerBlankOrNone(title)) post.title = trimSpace(*title);
  if (!composerBlankOrNone(link)) post.link = trimSpace(*link);
  if (!composerBlankOrNone(contentWarning)) post.contentWarning = contentWarning;
  post.media = media;
  post.sensitive = sensitive;
  post.visibility = visibility;
  post.tags = tags;
  post.poll = poll;
  post.artwork = artwork;
  post.audioQuality = audioQuality;
  post.article = article;
  post.scheduledAt = scheduledAt;
  const bool eachTarget = schedulesEachTarget();
  for (const auto& accountId : selected) {
    const auto found = overrides.find(accountId);
    PostOverrides o = found == overrides.end() ? PostOverrides{} : found->second;
    if (eachTarget && !o.scheduledAt && scheduledAt) {
      o.scheduledAt = scheduledAt;
    } else if (!eachTarget && o.scheduledAt) {
      o.scheduledAt.reset();
    }
    PostTarget target;
    target.accountId = accountId;
    target.overrides = std::move(o);
    post.targets.push_back(std::move(target));
  }
  post.status = status;
  for (const auto& part : additionalParts) {
    if (!isBlank(part)) post.additionalParts.push_back(part);
  }
  for (const auto& [mediaId, tags] : audioDetails) {
    AudioTags withoutMime = tags;
    withoutMime.coverMimeType.reset();
    if (withoutMime == AudioTags{}) continue;
    const bool sound = std::any_of(media.begin(), media.end(), [&](const MediaAttachment& m) {
      return m.id == mediaId && !m.generated && m.isAudio();
    });
    if (sound) post.audioDetails[mediaId] = tags;
  }
  post.mediaParts = postMediaParts();
  post.paragraphMedia = postParagraphMedia();
  post.blockStyles = blockStyles;
  post.createdAt = createdAt.value_or(now);
  post.updatedAt = now;
  return post.withScheduleFromTargets();
}

bool isSelected(const ComposerState& state, const std::string& accountId) {
  return std::find(state.selected.begin(), state.selected.end(), accountId) != state.selected.end();
}

}  // namespace tolvara
