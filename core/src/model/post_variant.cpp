#include "model/post_variant.h"

#include <algorithm>

#include "util/whitespace.h"

namespace tolvara {

PostVariant PostVariant::copyWith(const Changes& changes) const {
  PostVariant out = *this;
  if (changes.text) out.text = *changes.text;
  if (changes.threadParts) out.threadParts = *changes.threadParts;
  if (changes.title) out.title = changes.title;
  if (changes.link) out.link = changes.link;
  if (changes.media) {
    out.media = *changes.media;
    // Indexes belong to positions in the old list; they can only stay while the count does.
    if (!changes.mediaPartIndexes && changes.media->size() != media.size()) {
      out.mediaPartIndexes.clear();
    }
  }
  if (changes.sensitive) out.sensitive = *changes.sensitive;
  if (changes.extra) out.extra = *changes.extra;
  if (changes.storyMedia) out.storyMedia = *changes.storyMedia;
  if (changes.mediaPartIndexes) out.mediaPartIndexes = *changes.mediaPartIndexes;
  if (changes.postedThreadIds) out.postedThreadIds = *changes.postedThreadIds;
  return out;
}

bool PostVariant::hasMediaInLaterParts() const {
  return std::any_of(mediaPartIndexes.begin(), mediaPartIndexes.end(),
                     [](std::int64_t index) { return index > 0; });
}

std::vector<MediaAttachment> PostVariant::mediaOfPart(std::int64_t part) const {
  if (!hasMediaInLaterParts()) return part == 0 ? media : std::vector<MediaAttachment>{};
  std::vector<MediaAttachment> out;
  for (std::size_t i = 0; i < media.size(); ++i) {
    const std::int64_t index = i < mediaPartIndexes.size() ? mediaPartIndexes[i] : 0;
    if (index == part) out.push_back(media[i]);
  }
  return out;
}

std::vector<std::vector<MediaAttachment>> PostVariant::mediaGroups() const {
  if (!hasMediaInLaterParts()) return {media};
  std::vector<std::vector<MediaAttachment>> groups;
  const auto parts = std::max<std::int64_t>(1, static_cast<std::int64_t>(threadParts.size()));
  for (std::int64_t part = 0; part < parts; ++part) {
    auto group = mediaOfPart(part);
    if (!group.empty()) groups.push_back(std::move(group));
  }
  return groups;
}

bool PostVariant::hasParagraphMedia() const {
  return !paragraphMedia.empty() && threadParts.size() <= 1;
}

std::vector<ParagraphSection> PostVariant::paragraphSections() const {
  if (hasParagraphMedia()) return paragraph_media::sections(text, paragraphMedia, media);
  return {ParagraphSection{trimSpace(text), media}};
}

PostVariant PostVariant::withoutMedia(
    const std::function<bool(const MediaAttachment&)>& test) const {
  std::vector<MediaAttachment> kept;
  std::vector<std::int64_t> keptIndexes;
  for (std::size_t i = 0; i < media.size(); ++i) {
    if (test(media[i])) continue;
    kept.push_back(media[i]);
    if (i < mediaPartIndexes.size()) keptIndexes.push_back(mediaPartIndexes[i]);
  }
  if (kept.size() == media.size()) return *this;
  if (keptIndexes.size() != kept.size()) keptIndexes.clear();
  return copyWith({.media = std::move(kept), .mediaPartIndexes = std::move(keptIndexes)});
}

const std::vector<MediaAttachment>& PostVariant::storyFrames() const {
  return storyMedia.empty() ? media : storyMedia;
}

PostVariant PostVariant::asFeed() const {
  return copyWith({.extra = extraWithPlacement(extra, PostPlacement::feed),
                   .storyMedia = std::vector<MediaAttachment>{}});
}

PostVariant PostVariant::asStory() const {
  return copyWith({.text = std::string(),
                   .threadParts = std::vector<std::string>{},
                   .media = storyFrames(),
                   .extra = extraWithPlacement(extra, PostPlacement::story),
                   .storyMedia = std::vector<MediaAttachment>{}});
}

std::vector<ValidationIssue> validatePlacements(const PostVariant& variant,
                                                const VariantCheck& check) {
  if (variant.placement() != PostPlacement::feedAndStory) return check(variant);
  std::vector<ValidationIssue> issues = check(variant.asFeed());
  const std::size_t feedCount = issues.size();
  for (const auto& storyIssue : check(variant.asStory())) {
    const auto feedEnd = issues.begin() + static_cast<std::ptrdiff_t>(feedCount);
    const bool alsoFeed = std::any_of(issues.begin(), feedEnd, [&](const ValidationIssue& feed) {
      return feed.code == storyIssue.code && feed.message == storyIssue.message;
    });
    if (alsoFeed) continue;
    issues.push_back(
        {storyIssue.severity, storyIssue.code, "Story: " + storyIssue.message, storyIssue.field});
  }
  return issues;
}

}  // namespace tolvara
