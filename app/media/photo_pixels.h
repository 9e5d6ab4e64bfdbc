// A photo decoded for composing: upright straight RGBA pixels no larger than a chosen side, with
// the mean luminance and the top and bottom edge colours the picture makers choose colours by.
// Decoding runs in a background worker; the value crosses threads by copy.
#pragma once

#include <QByteArray>
#include <QFuture>
#include <QImage>
#include <cstdint>
#include <optional>

namespace tolvara {

struct PhotoPixels {
  QByteArray rgba;  // width × height × 4, straight R, G, B, A
  int width = 0;
  int height = 0;
  double luminance = 0;                       // 0..1
  std::uint32_t topEdgeColour = 0xFF000000u;  // ARGB
  std::uint32_t bottomEdgeColour = 0xFF000000u;
};

// Text cards decode their photo to 1920 pixels on the longer side, captioned photos to 2160.
inline constexpr int kCardPhotoSide = 1920;
inline constexpr int kCaptionPhotoSide = 2160;

// Decodes any still format Qt reads (the first frame of an animation), applies the EXIF
// orientation and shrinks to `largestSide`, decoding large photos directly at the reduced size.
// Nothing for bytes that are not a picture. Runs on the calling thread.
[[nodiscard]] std::optional<PhotoPixels> readPhotoPixels(const QByteArray& bytes, int largestSide);
// The same in a worker.
[[nodiscard]] QFuture<std::optional<PhotoPixels>> decodePhotoPixels(const QByteArray& bytes,
                                                                    int largestSide);

// The pixels as an image for painting on screen, made in a worker.
[[nodiscard]] QFuture<QImage> previewImageOf(const PhotoPixels& pixels);
[[nodiscard]] QImage imageOfPixels(const PhotoPixels& pixels);

}  // namespace tolvara
