#include "model/media_attachment.h"

#include "model/audio_format.h"
#include "model/optional_change.h"

namespace tolvara {

MediaAttachment MediaAttachment::copyWith(const Changes& changes) const {
  MediaAttachment out = *this;
  changeOptional(out.altText, changes.altText, changes.clearAltText);
  changeOptional(out.audioTags, changes.audioTags, changes.clearAudioTags);
  return out;
}

MediaKind MediaAttachment::kind() const {
  if (mimeType == "image/gif") return MediaKind::gif;
  if (mimeType.starts_with("video/")) return MediaKind::video;
  if (mimeType.starts_with("audio/")) return MediaKind::audio;
  return MediaKind::image;
}

bool MediaAttachment::isImage() const {
  const MediaKind k = kind();
  return k == MediaKind::image || k == MediaKind::gif;
}

bool MediaAttachment::isVideo() const {
  return kind() == MediaKind::video;
}

bool MediaAttachment::isAudio() const {
  return kind() == MediaKind::audio;
}

std::string_view MediaAttachment::noun() const {
  switch (kind()) {
    case MediaKind::video:
      return "video";
    case MediaKind::audio:
      return "sound file";
    case MediaKind::image:
    case MediaKind::gif:
      break;
  }
  return "image";
}

bool MediaAttachment::isLosslessAudio() const {
  if (!isAudio()) return false;
  if (audioCodec) return *audioCodec == "alac" || *audioCodec == "pcm" || *audioCodec == "flac";
  return mimeType == "audio/wav" || mimeType == "audio/flac" || mimeType == "audio/aiff";
}

bool MediaAttachment::isMp3() const {
  return isAudio() && mimeType == "audio/mpeg";
}

std::string MediaAttachment::audioFormatLabel() const {
  if (audioCodec == "alac") return "Apple Lossless";
  if (audioCodec == "opus") return "Opus";
  if (auto label = audioFormatLabelOfType(mimeType)) return std::string(*label);
  return mimeType;
}

Json MediaAttachment::toJson() const {
  Json out = Json::object();
  out["id"] = id;
  out["path"] = path;
  out["mimeType"] = mimeType;
  out["sizeBytes"] = sizeBytes;
  json::putIf(out, "width", width);
  json::putIf(out, "height", height);
  json::putIf(out, "durationMs", durationMs);
  json::putIf(out, "altText", altText);
  json::putIf(out, "fileName", fileName);
  if (generated) out["generated"] = true;
  json::putIf(out, "derivedFrom", derivedFrom);
  json::putIf(out, "fitKey", fitKey);
  json::putIf(out, "renderParameters", renderParameters);
  json::putIf(out, "audioCodec", audioCodec);
  if (audioTags) out["audioTags"] = audioTags->toJson();
  return out;
}

MediaAttachment MediaAttachment::fromJson(const Json& json) {
  json::requireObject(json, "a media attachment");
  MediaAttachment media;
  media.id = json::requireString(json, "id");
  media.path = json::requireString(json, "path");
  media.mimeType = json::requireString(json, "mimeType");
  const auto size = json::optionalInt(json, "sizeBytes");
  if (!size) json::fail("sizeBytes", "an integer");
  media.sizeBytes = *size;
  media.width = json::optionalInt(json, "width");
  media.height = json::optionalInt(json, "height");
  media.durationMs = json::optionalInt(json, "durationMs");
  media.altText = json::optionalString(json, "altText");
  media.fileName = json::optionalString(json, "fileName");
  media.generated = json::boolOr(json, "generated", false);
  media.derivedFrom = json::optionalString(json, "derivedFrom");
  media.fitKey = json::optionalString(json, "fitKey");
  if (const Json* parameters = json::optionalObject(json, "renderParameters")) {
    media.renderParameters = *parameters;
  }
  media.audioCodec = json::optionalString(json, "audioCodec");
  if (const Json* tags = json::optionalObject(json, "audioTags")) {
    media.audioTags = AudioTags::fromJson(*tags);
  }
  return media;
}

}  // namespace tolvara
