#include "audio/audio_cover.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "audio/audio_cover_mime_type.h"

namespace tolvara {

namespace {

constexpr std::array<int, 5> kJpegQualities{88, 76, 64, 52, 40};

// Both sides within (0, limit], read from the header alone; a failing read does not pass.
bool headerWithin(ByteSpan bytes, const ImageCodec& codec, int limit) {
  try {
    const auto size = codec.headerSize(bytes);
    return size && size->width > 0 && size->height > 0 && size->width <= limit &&
           size->height <= limit;
  } catch (...) {
    return false;
  }
}

// The other side of a downscale to `side` on the longer side, keeping the aspect ratio.
int scaledSide(int other, int longer, int side) {
  const auto scaled = (static_cast<std::int64_t>(other) * side * 2 + longer) / (2 * longer);
  return static_cast<int>(std::max<std::int64_t>(scaled, 1));
}

}  // namespace

std::optional<MediaAttachment> audioCover(const MediaAttachment& media) {
  if (!media.audioTags) return std::nullopt;
  const auto& coverPath = media.audioTags->coverPath;
  if (!coverPath || coverPath->empty()) return std::nullopt;
  const std::string mimeType = media.audioTags->coverMimeType.value_or("image/jpeg");
  MediaAttachment cover{.id = media.id + "-cover", .path = *coverPath, .mimeType = mimeType};
  cover.fileName = mimeType == "image/png" ? "cover.png" : "cover.jpg";
  return cover;
}

std::optional<PreparedCover> audioCoverForUploadSync(ByteSpan bytes,
                                                     const ImageCodec& codec) noexcept {
  try {
    if (bytes.size() <= kUploadCoverMaxBytes) {
      const auto mimeType = audioCoverMimeTypeOf(bytes);
      if (mimeType && headerWithin(bytes, codec, kUploadCoverMaxSide)) {
        return PreparedCover{Bytes(bytes.begin(), bytes.end()), std::string(*mimeType)};
      }
    }
    auto jpeg = audioThumbnailJpegSync(bytes, kUploadCoverMaxSide, kUploadCoverMaxBytes, codec);
    if (!jpeg) return std::nullopt;
    return PreparedCover{std::move(*jpeg), "image/jpeg"};
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<Bytes> audioThumbnailJpegSync(ByteSpan bytes, int maxSide, std::size_t maxBytes,
                                            const ImageCodec& codec) noexcept {
  if (maxSide < 1) return std::nullopt;
  try {
    auto image = codec.decodeOriented(bytes);
    if (!image || image->width() <= 0 || image->height() <= 0) return std::nullopt;
    const int width = image->width();
    const int height = image->height();
    if (width > maxSide || height > maxSide) {
      image = width >= height
                  ? codec.scaledAreaAverage(*image, maxSide, scaledSide(height, width, maxSide))
                  : codec.scaledAreaAverage(*image, scaledSide(width, height, maxSide), maxSide);
      if (!image) return std::nullopt;
    }
    if (image->channels() != 3) {
      image = codec.withoutAlpha(*image);
      if (!image) return std::nullopt;
    }
    for (const int quality : kJpegQualities) {
      auto jpeg = codec.encodeJpeg(*image, quality);
      if (jpeg && !jpeg->empty() && jpeg->size() < maxBytes) return jpeg;
    }
    return std::nullopt;
  } catch (...) {
    return std::nullopt;
  }
}

CoverPreparer coverPreparerFor(std::shared_ptr<const ImageCodec> codec) {
  if (!codec) return {};
  return
      [codec = std::move(codec)](ByteSpan bytes) { return audioCoverForUploadSync(bytes, *codec); };
}

}  // namespace tolvara
