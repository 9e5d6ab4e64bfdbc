// One media file of a post (photo, GIF, video or sound) copied into the media folder, or a
// rendition the application made from one for a single network.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/audio_tags.h"
#include "util/enum_names.h"
#include "util/json.h"

namespace tolvara {

// Derived from the MIME type, never stored.
enum class MediaKind { image, gif, video, audio };

template <>
struct EnumTraits<MediaKind> {
  static constexpr std::array<std::string_view, 4> names{"image", "gif", "video", "audio"};
};

struct MediaAttachment {
  std::string id{};
  std::string path{};
  std::string mimeType{};
  std::int64_t sizeBytes = 0;
  std::optional<std::int64_t> width{};
  std::optional<std::int64_t> height{};
  std::optional<std::int64_t> durationMs{};
  std::optional<std::string> altText{};
  std::optional<std::string> fileName{};     // as the user added it
  bool generated = false;                    // made by us, not picked by the user
  std::optional<std::string> derivedFrom{};  // rendition: id of its source
  std::optional<std::string> fitKey{};       // fitted photo: which frame rules it was fitted to
  // Generated picture: all its inputs as one JSON object. Compared before rendering again, so
  // an unchanged picture is not regenerated.
  std::optional<Json> renderParameters{};
  std::optional<std::string> audioCodec{};  // "alac", "opus", "flac", "pcm", ... where known
  std::optional<AudioTags> audioTags{};

  bool operator==(const MediaAttachment&) const = default;

  struct Changes {
    std::optional<std::string> altText{};
    bool clearAltText = false;
    std::optional<AudioTags> audioTags{};
    bool clearAudioTags = false;
  };
  [[nodiscard]] MediaAttachment copyWith(const Changes& changes) const;

  // gif for exactly "image/gif", video and audio by prefix, image for anything else.
  [[nodiscard]] MediaKind kind() const;
  [[nodiscard]] bool isImage() const;  // a picture or a GIF
  [[nodiscard]] bool isVideo() const;
  [[nodiscard]] bool isAudio() const;
  // The word for this medium inside user sentences: "image", "video" or "sound file".
  [[nodiscard]] std::string_view noun() const;

  // Lossless by codec ("alac", "pcm", "flac") when known, else by type (WAV, FLAC, AIFF).
  [[nodiscard]] bool isLosslessAudio() const;
  [[nodiscard]] bool isMp3() const;
  // "Apple Lossless", "Opus", the label of a canonical sound type, else the MIME type itself.
  [[nodiscard]] std::string audioFormatLabel() const;

  [[nodiscard]] Json toJson() const;
  static MediaAttachment fromJson(const Json& json);
};

}  // namespace tolvara
