// The cover picture of a sound file on its way out: as an attachment to upload, re-encoded to
// fit upload limits, as a small JPEG thumbnail, or as the preparer the tag writer embeds with.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "audio/byte_reader.h"
#include "audio/image_codec.h"
#include "audio/tag_writer.h"
#include "model/media_attachment.h"

namespace tolvara {

// Covers larger on either side, or in bytes, are re-encoded; re-encoded ones stay below.
inline constexpr int kUploadCoverMaxSide = 1400;
inline constexpr std::size_t kUploadCoverMaxBytes = 1'048'576;
inline constexpr int kThumbnailMaxSide = 320;
inline constexpr std::size_t kThumbnailMaxBytes = 204'800;

// The tags' cover as an attachment ready to upload (id + "-cover"), or none without one.
[[nodiscard]] std::optional<MediaAttachment> audioCover(const MediaAttachment& media);

// A small PNG or JPEG within the upload limits passes unchanged after reading its header only;
// anything else becomes a JPEG of at most 1400 pixels a side below 1 MiB. None when the
// picture cannot be used. Never throws.
[[nodiscard]] std::optional<PreparedCover> audioCoverForUploadSync(
    ByteSpan bytes, const ImageCodec& codec) noexcept;

// A JPEG of the picture, oriented, no side above `maxSide`, smaller than `maxBytes`; the
// highest of the qualities 88, 76, 64, 52, 40 that fits. None on any failure. Never throws.
[[nodiscard]] std::optional<Bytes> audioThumbnailJpegSync(ByteSpan bytes, int maxSide,
                                                          std::size_t maxBytes,
                                                          const ImageCodec& codec) noexcept;

// The tag writer's cover preparation over the codec (the upload rules above).
[[nodiscard]] CoverPreparer coverPreparerFor(std::shared_ptr<const ImageCodec> codec);

}  // namespace tolvara
