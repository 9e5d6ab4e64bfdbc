// Tags a copy of a sound file before upload (ID3v2.4 for MP3, ilst for M4A). Best effort: any
// other type or any failure returns nullopt and the original file is uploaded instead.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "audio/byte_reader.h"
#include "model/audio_tags.h"

namespace tolvara {

// A cover ready to embed: its bytes and MIME type ("image/png" or "image/jpeg").
struct PreparedCover {
  Bytes bytes;
  std::string mimeType;
};

// Makes a cover fit to embed (passes small PNG and JPEG pictures on, re-encodes others), or
// gives none when the picture cannot be used. Picture decoding lives above the core, so the
// caller hands its cover preparation in.
using CoverPreparer = std::function<std::optional<PreparedCover>(ByteSpan)>;

// `mimeType` is compared exactly: "audio/mpeg" or "audio/mp4". A given, non-empty cover goes
// through `prepareCover` first; when it gives none (or no preparer is given) no picture is
// written. Never throws.
[[nodiscard]] std::optional<Bytes> embedAudioTags(ByteSpan file, std::string_view mimeType,
                                                  const AudioTags& tags,
                                                  std::optional<ByteSpan> cover,
                                                  const CoverPreparer& prepareCover) noexcept;

}  // namespace tolvara
