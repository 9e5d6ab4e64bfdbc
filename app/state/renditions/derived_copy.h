// The entry a step adds to a post for a file it made from one of the post's media: marked as
// made by us, naming what it was made from and the key a later run finds it again under.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "model/media_attachment.h"
#include "util/json.h"

namespace tolvara {

struct DerivedCopy {
  std::string id;
  std::string path;
  std::string mimeType;
  std::int64_t sizeBytes = 0;
  std::optional<std::int64_t> width{};
  std::optional<std::int64_t> height{};
  std::optional<std::int64_t> durationMs{};
  std::optional<std::string> altText{};
  std::optional<std::string> fileName{};
  std::string derivedFrom;
  std::string fitKey;
  std::optional<Json> renderParameters{};
};

[[nodiscard]] inline MediaAttachment derivedCopy(DerivedCopy copy) {
  MediaAttachment out;
  out.id = std::move(copy.id);
  out.path = std::move(copy.path);
  out.mimeType = std::move(copy.mimeType);
  out.sizeBytes = copy.sizeBytes;
  out.width = copy.width;
  out.height = copy.height;
  out.durationMs = copy.durationMs;
  out.altText = std::move(copy.altText);
  out.fileName = std::move(copy.fileName);
  out.generated = true;
  out.derivedFrom = std::move(copy.derivedFrom);
  out.fitKey = std::move(copy.fitKey);
  out.renderParameters = std::move(copy.renderParameters);
  return out;
}

}  // namespace tolvara
