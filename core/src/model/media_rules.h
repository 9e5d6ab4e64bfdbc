// Per-network media limits and features (photos, videos, sound); part of the descriptor.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>

#include "model/paragraph_media_style.h"

namespace tolvara {

struct MediaRules {
  int maxImages = 0;
  int maxVideos = 0;
  std::optional<int> maxMedia{};  // photos and videos together, when lower than the sum
  bool gifAlone = false;
  bool gifsAsVideo = false;
  bool mediaRequired = false;
  bool mixedMedia = false;
  std::optional<std::int64_t> imageMaxBytes{};
  std::optional<std::int64_t> videoMaxBytes{};
  std::optional<int> maxVideoSeconds{};
  std::set<std::string> imageTypes{};
  std::set<std::string> videoTypes{};
  bool altText = false;
  bool needsPublicUrl = false;
  bool mediaPerPart = false;
  std::optional<std::string> note{};
  int maxAudio = 0;
  std::optional<std::int64_t> audioMaxBytes{};
  std::set<std::string> audioTypes{};
  bool playsOriginalAudio = false;
  bool audioWithMedia = false;
  bool audioAsVideo = false;
  bool audioAsLink = false;
  bool audioVideoOption = false;
  std::optional<int> audioVideoFps{};   // absent means 30
  std::optional<int> maxVideoFrames{};  // absent: no frame limit
  ParagraphMediaStyle paragraphMediaStyle = ParagraphMediaStyle::none;

  bool operator==(const MediaRules&) const = default;

  struct Changes {
    std::optional<std::string> note{};
    std::optional<int> maxVideoSeconds{};
    std::optional<std::int64_t> videoMaxBytes{};
  };
  [[nodiscard]] MediaRules copyWith(const Changes& changes) const;
};

}  // namespace tolvara
