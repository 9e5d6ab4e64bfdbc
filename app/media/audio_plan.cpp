#include "media/audio_plan.h"

#include <algorithm>
#include <cmath>

#include "util/whitespace.h"

namespace tolvara {

namespace {

std::int64_t audioPreviewSize(const MediaAttachment& sound, std::int64_t bitsPerSecond) {
  if (!sound.durationMs) return sound.sizeBytes;
  return static_cast<std::int64_t>(
      std::llround(static_cast<double>(*sound.durationMs) * bitsPerSecond / 8000.0));
}

}  // namespace

AudioQuality effectiveAudioQuality(AudioQuality quality, const MediaAttachment& sound) {
  return quality == AudioQuality::lossless && sound.isLosslessAudio() ? AudioQuality::lossless
                                                                      : AudioQuality::standard;
}

std::optional<std::string> standardAudioMimeType(const std::optional<std::string>& format) {
  if (format == "mp3") return std::string("audio/mpeg");
  if (format == "m4a") return std::string("audio/mp4");
  return std::nullopt;
}

bool standardNeedsCopy(const MediaAttachment& sound) {
  return !sound.isMp3();
}

std::string audioTrackTitle(const MediaAttachment& sound,
                            const std::optional<std::string>& postTitle,
                            const std::optional<AudioTags>& tags) {
  if (postTitle) {
    std::string title = trimSpace(*postTitle);
    if (!title.empty()) return title;
  }
  if (tags) {
    if (auto line = tags->artistAndTitle()) return *line;
  }
  if (sound.fileName) {
    std::string name = trimSpace(*sound.fileName);
    const auto dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    if (!name.empty()) return name;
  }
  return "Untitled track";
}

std::optional<std::string> standardAudioFormat(const std::vector<std::string>& formats) {
  for (const char* format : {"mp3", "m4a"}) {
    if (std::find(formats.begin(), formats.end(), format) != formats.end()) return format;
  }
  return std::nullopt;
}

AudioRoute audioRouteFor(const MediaRules& rules, const MediaAttachment& sound,
                         AudioQuality quality, bool canMakeVideo,
                         const std::optional<std::string>& standardMimeType) {
  const bool lossless = effectiveAudioQuality(quality, sound) == AudioQuality::lossless;
  if (rules.maxAudio > 0) {
    if (rules.audioTypes.contains(sound.mimeType) && (lossless || sound.isMp3())) {
      return AudioRoute::original;
    }
    if (standardMimeType && rules.audioTypes.contains(*standardMimeType)) {
      return AudioRoute::standardCopy;
    }
    return AudioRoute::original;
  }
  if (rules.audioAsVideo) return AudioRoute::video;
  if (!rules.audioAsLink) return AudioRoute::none;
  if (rules.audioVideoOption && canMakeVideo) {
    const double fps = rules.audioVideoFps.value_or(30);
    const bool tooManyFrames =
        rules.maxVideoFrames && sound.durationMs &&
        std::ceil(static_cast<double>(*sound.durationMs) / 1000.0 * fps) > *rules.maxVideoFrames;
    if (!tooManyFrames) return AudioRoute::video;
  }
  if (lossless || sound.isMp3()) return AudioRoute::original;
  return standardMimeType ? AudioRoute::standardCopy : AudioRoute::original;
}

std::pair<std::vector<MediaAttachment>, std::vector<ValidationIssue>> previewAudio(
    const std::vector<MediaAttachment>& media, const MediaAttachment& sound,
    const PlatformDescriptor& descriptor, AudioQuality quality, bool canMakeVideo,
    const std::optional<std::string>& format) {
  const auto standardMime = standardAudioMimeType(format);
  const AudioRoute route =
      audioRouteFor(descriptor.media, sound, quality, canMakeVideo, standardMime);
  const std::string label = sound.audioFormatLabel();
  const std::string& name = descriptor.displayName;
  std::vector<ValidationIssue> notes;
  const auto replaced = [&](const MediaAttachment& with) {
    std::vector<MediaAttachment> out;
    for (const auto& m : media) out.push_back(m.id == sound.id ? with : m);
    return out;
  };

  switch (route) {
    case AudioRoute::original:
      if (effectiveAudioQuality(quality, sound) == AudioQuality::lossless) {
        notes.push_back(ValidationIssue::info(
            "media.audio_original",
            name + " gets your original " + label +
                (descriptor.media.playsOriginalAudio ? " file, unchanged"
                                                     : " file and makes its own copy to play"),
            "media"));
      } else if (!sound.isMp3() && !standardMime) {
        notes.push_back(ValidationIssue::warning("media.audio_no_convert",
                                                 "This device cannot convert sound, so " + name +
                                                     " gets the original " + label + " file",
                                                 "media"));
      }
      return {media, notes};
    case AudioRoute::standardCopy: {
      MediaAttachment copy;
      copy.id = "audio-standard-" + sound.id;
      copy.path = "audio-stand-in:standard";
      copy.mimeType = *standardMime;
      copy.sizeBytes = audioPreviewSize(sound, 256'000);
      copy.durationMs = sound.durationMs;
      copy.fileName = audioTrackTitle(sound) + "." + *format;
      copy.generated = true;
      copy.derivedFrom = sound.id;
      copy.audioCodec = *format == "mp3" ? "mp3" : "aac";
      std::string upper = *format;
      std::transform(upper.begin(), upper.end(), upper.begin(),
                     [](unsigned char ch) { return static_cast<char>(std::toupper(ch)); });
      notes.push_back(ValidationIssue::info(
          "media.audio_standard", name + " gets the " + upper + " TOLVARA makes when you save",
          "media"));
      return {replaced(copy), notes};
    }
    case AudioRoute::video: {
      if (!canMakeVideo) return {media, notes};
      MediaAttachment video;
      video.id = "audio-video-" + sound.id;
      video.path = "audio-stand-in:video";
      video.mimeType = "video/mp4";
      video.sizeBytes = audioPreviewSize(sound, 320'000);
      const bool tall = descriptor.id == "tiktok" || descriptor.id == "instagram";
      const bool wide = descriptor.id == "youtube";
      video.width = tall ? 1080 : wide ? 1920 : 1080;
      video.height = tall ? 1920 : 1080;
      video.durationMs = sound.durationMs;
      video.fileName = audioTrackTitle(sound) + " (video).mp4";
      video.generated = true;
      video.derivedFrom = sound.id;
      // The first real picture becomes the video's still.
      const auto picture = std::find_if(media.begin(), media.end(), [](const MediaAttachment& m) {
        return m.kind() == MediaKind::image && (!m.generated || m.derivedFrom);
      });
      std::vector<MediaAttachment> out;
      for (auto it = media.begin(); it != media.end(); ++it) {
        if (it == picture) continue;
        out.push_back(it->id == sound.id ? video : *it);
      }
      notes.push_back(ValidationIssue::info(
          "media.audio_video",
          name + " " +
              (descriptor.media.audioAsVideo ? "takes sound only as a video"
                                             : "gets the track as a video that plays in the post") +
              ": TOLVARA makes one with " +
              (picture != media.end() ? "your first photo" : "a card of the track title") +
              " when you save",
          "media"));
      return {out, notes};
    }
    case AudioRoute::none:
      break;
  }
  return {media, notes};
}

}  // namespace tolvara
