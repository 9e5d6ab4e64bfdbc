#include "audio/audio_tag_effects.h"

namespace tolvara {

std::optional<std::string> audioCaption(const MediaAttachment& media) {
  if (!media.audioTags) return std::nullopt;
  return media.audioTags->artistAndTitle();
}

std::optional<AudioTags> effectiveAudioTagsOf(const Post& post, const MediaAttachment& medium) {
  const MediaAttachment* source = &medium;
  if (medium.derivedFrom) {
    source = nullptr;
    for (const auto& candidate : post.media) {
      if (candidate.id == *medium.derivedFrom) {
        source = &candidate;
        break;
      }
    }
  }
  if (!source || !source->isAudio()) return std::nullopt;
  std::optional<AudioTags> details;
  if (const auto it = post.audioDetails.find(source->id); it != post.audioDetails.end()) {
    details = it->second;
  }
  AudioTags tags = source->audioTags.value_or(AudioTags{}).overriddenBy(details);
  if (tags.isEmpty()) return std::nullopt;  // a cover type alone is no tag
  return tags;
}

std::vector<MediaAttachment> withEffectiveAudioTags(const Post& post,
                                                    const std::vector<MediaAttachment>& media) {
  std::vector<MediaAttachment> out;
  out.reserve(media.size());
  for (const auto& medium : media) {
    const auto effective = effectiveAudioTagsOf(post, medium);
    if (effective) {
      const bool differs = !medium.audioTags || medium.audioTags->toJson() != effective->toJson();
      out.push_back(differs ? medium.copyWith({.audioTags = effective}) : medium);
    } else if (medium.isAudio() && medium.audioTags) {
      out.push_back(medium.copyWith({.clearAudioTags = true}));
    } else {
      out.push_back(medium);
    }
  }
  return out;
}

}  // namespace tolvara
