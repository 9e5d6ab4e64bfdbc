// The content edits of the composer: plain fields, text and thread parts, media.
#include <algorithm>
#include <set>

#include "media_hosts/audio_text_template.h"
#include "state/composer/composer_notifier.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

using ComposerPartMap = std::map<std::string, std::int64_t>;

// Every entry at or after `start` moves by `step`.
ComposerPartMap composerShiftedParts(const ComposerPartMap& parts, std::int64_t start,
                                     std::int64_t step) {
  ComposerPartMap shifted;
  for (const auto& [id, part] : parts) shifted[id] = part >= start ? part + step : part;
  return shifted;
}

bool composerHasMedium(const std::vector<MediaAttachment>& media, const std::string& id) {
  return std::any_of(media.begin(), media.end(),
                     [&](const MediaAttachment& m) { return m.id == id; });
}

std::int64_t composerMediaIndex(const std::vector<MediaAttachment>& media, const std::string& id) {
  for (size_t i = 0; i < media.size(); ++i) {
    if (media[i].id == id) return static_cast<std::int64_t>(i);
  }
  return 0;
}

bool composerTagsCarryNothing(const std::optional<AudioTags>& tags) {
  if (!tags) return true;
  AudioTags withoutMime = *tags;
  withoutMime.coverMimeType.reset();
  return withoutMime == AudioTags{};
}

}  // namespace

void ComposerNotifier::setTitle(const std::string& title) {
  set(title.empty() ? state().copyWith({.clearTitle = true}) : state().copyWith({.title = title}));
}

void ComposerNotifier::setLink(const std::string& link) {
  set(link.empty() ? state().copyWith({.clearLink = true}) : state().copyWith({.link = link}));
}

void ComposerNotifier::setTags(const std::vector<std::string>& tags) {
  set(state().copyWith({.tags = tags}));
}

void ComposerNotifier::setContentWarning(const std::optional<std::string>& warning) {
  set(!warning || warning->empty() ? state().copyWith({.clearCw = true})
                                   : state().copyWith({.contentWarning = *warning}));
}

void ComposerNotifier::setVisibility(Visibility visibility) {
  set(state().copyWith({.visibility = visibility}));
}

void ComposerNotifier::setPoll(const std::optional<PostPoll>& poll) {
  set(poll ? state().copyWith({.poll = *poll}) : state().copyWith({.clearPoll = true}));
}

void ComposerNotifier::setArtwork(const std::optional<ArtworkDetails>& artwork) {
  set(artwork ? state().copyWith({.artwork = *artwork}) : state().copyWith({.clearArtwork = true}));
}

void ComposerNotifier::setAudioQuality(AudioQuality quality) {
  set(state().copyWith({.audioQuality = quality}));
}

void ComposerNotifier::clearParagraphMedia() {
  set(state().copyWith({.paragraphMedia = ParagraphMedia{}}));
}

void ComposerNotifier::setText(const std::string& text) {
  ComposerState next = state();
  if (!next.paragraphMedia.empty()) {
    // Bound media follow their paragraphs.
    next.paragraphMedia = paragraph_media::remap(next.text, text, next.paragraphMedia);
  }
  next.text = text;
  set(std::move(next));
}

void ComposerNotifier::setPart(std::int64_t part, const std::string& text) {
  if (part == 0) {
    setText(text);
    return;
  }
  if (part < 1 || part > static_cast<std::int64_t>(state().additionalParts.size())) return;
  ComposerState next = state();
  next.additionalParts[static_cast<size_t>(part - 1)] = text;
  set(std::move(next));
}

std::int64_t ComposerNotifier::addPart() {
  ComposerState next = state();
  const auto n = static_cast<std::int64_t>(next.additionalParts.size());
  next.additionalParts.emplace_back();
  // Only stale entries past the old last part can match.
  next.mediaParts = composerShiftedParts(next.mediaParts, n + 1, 1);
  set(std::move(next));
  return n + 1;
}

void ComposerNotifier::removePart(std::int64_t part) {
  const auto n = static_cast<std::int64_t>(state().additionalParts.size());
  if (part < 1 || part > n) return;
  ComposerState next = state();
  next.additionalParts.erase(next.additionalParts.begin() + (part - 1));
  ComposerPartMap parts;
  for (const auto& [id, p] : next.mediaParts) {
    if (p == part) {
      if (part > 1) parts[id] = part - 1;  // to the part before; part 1's media go to the first
    } else {
      parts[id] = p >= part + 1 ? p - 1 : p;
    }
  }
  next.mediaParts = std::move(parts);
  set(std::move(next));
}

bool ComposerNotifier::undoRemovePart(std::int64_t part, const std::string& text,
                                      const std::vector<std::string>& mediaIds,
                                      std::int64_t revision) {
  if (part < 1 || state().revision != revision) return false;
  ComposerState next = state();
  const auto n = static_cast<std::int64_t>(next.additionalParts.size());
  const auto index = std::clamp<std::int64_t>(part - 1, 0, n);
  next.additionalParts.insert(next.additionalParts.begin() + index, text);
  next.mediaParts = composerShiftedParts(next.mediaParts, part, 1);
  for (const auto& id : mediaIds) {
    if (composerHasMedium(next.media, id)) next.mediaParts[id] = part;
  }
  set(std::move(next));
  return true;
}

void ComposerNotifier::movePart(std::int64_t from, std::int64_t to) {
  const ComposerState& current = state();
  std::vector<std::string> list{current.text};
  list.insert(list.end(), current.additionalParts.begin(), current.additionalParts.end());
  const auto length = static_cast<std::int64_t>(list.size());
  if (from < 0 || to < 0 || from >= length || to >= length || from == to) return;
  std::vector<std::int64_t> order;
  for (std::int64_t i = 0; i < length; ++i) order.push_back(i);
  order.erase(order.begin() + from);
  order.insert(order.begin() + to, from);
  std::vector<std::int64_t> newIndexOf(static_cast<size_t>(length));
  for (std::int64_t i = 0; i < length; ++i) newIndexOf[static_cast<size_t>(order[i])] = i;
  auto moved = [&](std::int64_t oldPart) {
    return newIndexOf[static_cast<size_t>(std::clamp<std::int64_t>(oldPart, 0, length - 1))];
  };
  ComposerPartMap parts;
  for (const auto& m : current.media) {
    const auto part = moved(current.partOfMedia(m.id));
    if (part > 0) parts[m.id] = part;
  }
  for (const auto& [id, p] : current.mediaParts) {
    if (composerHasMedium(current.media, id)) continue;
    const auto part = moved(p);
    if (part > 0) parts[id] = part;
  }
  ComposerState next = current;
  next.text = list[static_cast<size_t>(order[0])];
  next.additionalParts.clear();
  for (std::int64_t i = 1; i < length; ++i) {
    next.additionalParts.push_back(list[static_cast<size_t>(order[i])]);
  }
  next.mediaParts = std::move(parts);
  next.revision = current.revision + 1;
  set(std::move(next));
}

void ComposerNotifier::fillThread(const std::vector<std::string>& parts,
                                  const std::vector<MediaAttachment>& media,
                                  const std::map<std::string, std::int64_t>& mediaParts,
                                  const TextBlockStyles& blockStyles) {
  const ComposerState& current = state();
  ComposerState next;
  next.editingPostId = current.editingPostId;
  next.selected = current.selected;
  next.automaticTargets = current.automaticTargets;
  next.targetChoices = current.targetChoices;
  next.scheduledAt = current.scheduledAt;
  next.artwork = current.artwork;
  next.visibility = current.visibility;
  next.revision = current.revision + 1;
  if (!parts.empty()) {
    next.text = parts.front();
    next.additionalParts.assign(parts.begin() + 1, parts.end());
  }
  next.media = media;
  for (const auto& [id, part] : mediaParts) {
    if (part > 0) next.mediaParts[id] = part;
  }
  for (const TextBlockStyle& style : blockStyles) {
    if (std::find(next.blockStyles.begin(), next.blockStyles.end(), style) ==
        next.blockStyles.end())
      next.blockStyles.push_back(style);
  }
  for (const auto& [id, o] : current.overrides) {
    const bool extraSet = o.extra.is_object() && !o.extra.empty();
    if (!o.scheduledAt && !extraSet) continue;
    PostOverrides kept;
    kept.extra = o.extra;
    kept.scheduledAt = o.scheduledAt;
    next.overrides.emplace(id, std::move(kept));
  }
  set(std::move(next));
}

void ComposerNotifier::addMedia(const std::vector<MediaAttachment>& media, std::int64_t part) {
  if (media.empty()) return;
  ComposerState next = state();
  const auto target =
      std::clamp<std::int64_t>(part, 0, static_cast<std::int64_t>(next.additionalParts.size()));
  for (const auto& m : media) {
    next.media.push_back(m);
    if (target > 0) next.mediaParts[m.id] = target;
  }
  set(std::move(next));
}

void ComposerNotifier::removeMedia(const std::string& id) {
  if (state().article) {
    const auto ids = state().article->mediaIds();
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
      set(withArticle(state(), state().article->withoutMedia({id})));
    }
  }
  ComposerState next = state();
  std::erase_if(next.media, [&](const MediaAttachment& m) { return m.id == id; });
  next.mediaParts.erase(id);
  next.audioDetails.erase(id);
  next.paragraphMedia = paragraph_media::withoutMedia(next.paragraphMedia, id);
  for (auto& [account, o] : next.overrides) {
    // An emptied list stays: that account then gets no media.
    if (o.mediaIds) std::erase(*o.mediaIds, id);
  }
  set(std::move(next));
}

void ComposerNotifier::moveMedia(std::int64_t from, std::int64_t to) {
  ComposerState next = state();
  if (from < 0 || from >= static_cast<std::int64_t>(next.media.size())) return;
  MediaAttachment moved = next.media[static_cast<size_t>(from)];
  next.media.erase(next.media.begin() + from);
  const auto at = std::clamp<std::int64_t>(to, 0, static_cast<std::int64_t>(next.media.size()));
  next.media.insert(next.media.begin() + at, std::move(moved));
  for (auto& [paragraph, ids] : next.paragraphMedia) {
    std::stable_sort(ids.begin(), ids.end(), [&](const std::string& a, const std::string& b) {
      return composerMediaIndex(next.media, a) < composerMediaIndex(next.media, b);
    });
  }
  set(std::move(next));
}

void ComposerNotifier::moveMediaInPart(std::int64_t part, std::int64_t from, std::int64_t to) {
  const ComposerState& current = state();
  std::vector<MediaAttachment> ofPart = current.mediaOfPart(part);
  if (from < 0 || from >= static_cast<std::int64_t>(ofPart.size())) return;
  const auto last = static_cast<std::int64_t>(current.additionalParts.size());
  std::vector<size_t> positions;
  for (size_t i = 0; i < current.media.size(); ++i) {
    if (std::clamp<std::int64_t>(current.partOfMedia(current.media[i].id), 0, last) == part) {
      positions.push_back(i);
    }
  }
  MediaAttachment moved = ofPart[static_cast<size_t>(from)];
  ofPart.erase(ofPart.begin() + from);
  const auto at = std::clamp<std::int64_t>(to, 0, static_cast<std::int64_t>(ofPart.size()));
  ofPart.insert(ofPart.begin() + at, std::move(moved));
  ComposerState next = current;
  for (size_t i = 0; i < positions.size(); ++i) next.media[positions[i]] = ofPart[i];
  set(std::move(next));
}

void ComposerNotifier::setMediaPart(const std::string& id, std::int64_t part) {
  ComposerState next = state();
  const auto last = static_cast<std::int64_t>(next.additionalParts.size());
  if (part <= 0) {
    next.mediaParts.erase(id);
  } else if (last == 0) {
    return;  // no later part to move it to
  } else {
    next.mediaParts[id] = std::clamp<std::int64_t>(part, 1, last);
  }
  set(std::move(next));
}

void ComposerNotifier::setAltText(const std::string& id, const std::string& text) {
  ComposerState next = state();
  bool found = false;
  for (auto& m : next.media) {
    if (m.id != id) continue;
    m.altText = text.empty() ? std::nullopt : std::optional<std::string>(text);
    found = true;
  }
  if (found) set(std::move(next));
}

void ComposerNotifier::toggleParagraphMedia(std::int64_t paragraph, const std::string& id) {
  const ComposerState& current = state();
  std::vector<std::string> ids;
  if (const auto found = current.paragraphMedia.find(paragraph);
      found != current.paragraphMedia.end()) {
    ids = found->second;
  }
  if (std::find(ids.begin(), ids.end(), id) != ids.end()) {
    std::erase(ids, id);
  } else {
    ids.push_back(id);
  }
  std::vector<std::string> ordered;
  for (const auto& m : current.media) {
    if (std::find(ids.begin(), ids.end(), m.id) != ids.end()) ordered.push_back(m.id);
  }
  set(current.copyWith(
      {.paragraphMedia = paragraph_media::link(current.paragraphMedia, paragraph, ordered)}));
}

void ComposerNotifier::setAudioDetails(const std::string& id,
                                       const std::optional<AudioTags>& tags) {
  ComposerState next = state();
  if (composerTagsCarryNothing(tags)) {
    next.audioDetails.erase(id);
  } else {
    next.audioDetails[id] = *tags;
  }
  set(std::move(next));
}

bool ComposerNotifier::useTrackDetailsAsText(const std::string& templateText,
                                             const std::string& id) {
  const auto tags = state().effectiveAudioTagsOf(id);
  if (!tags) return false;
  if (!isBlank(state().text)) return false;  // never overwrite what was typed
  const std::string text = renderAudioText(templateText, *tags);
  if (text.empty()) return false;
  prefill(text);
  return true;
}

}  // namespace tolvara
