// The picture operations the sound-cover code needs. The core has no image library of its own:
// the application implements this over its UI toolkit's codecs and hands it in.
#pragma once

#include <memory>
#include <optional>

#include "audio/byte_reader.h"

namespace tolvara {

struct ImageSize {
  int width = 0;
  int height = 0;

  bool operator==(const ImageSize&) const = default;
};

// Every operation may fail by answering nothing (or by throwing); callers treat both alike.
class ImageCodec {
 public:
  // A decoded picture, owned by the implementation.
  class Image {
   public:
    virtual ~Image() = default;
    [[nodiscard]] virtual int width() const = 0;
    [[nodiscard]] virtual int height() const = 0;
    [[nodiscard]] virtual int channels() const = 0;  // 3 for RGB, 4 with alpha, ...
  };

  virtual ~ImageCodec() = default;

  // The size from a PNG or JPEG header alone, with the library's default pixel limit.
  [[nodiscard]] virtual std::optional<ImageSize> headerSize(ByteSpan bytes) const = 0;
  // Decodes any format the library reads, with the EXIF orientation applied to the pixels.
  [[nodiscard]] virtual std::unique_ptr<Image> decodeOriented(ByteSpan bytes) const = 0;
  // Scaled to exactly `width` by `height` with area-average interpolation.
  [[nodiscard]] virtual std::unique_ptr<Image> scaledAreaAverage(const Image& image, int width,
                                                                 int height) const = 0;
  // The same pixels with three channels (alpha dropped).
  [[nodiscard]] virtual std::unique_ptr<Image> withoutAlpha(const Image& image) const = 0;
  // JPEG at a quality of 1 to 100.
  [[nodiscard]] virtual std::optional<Bytes> encodeJpeg(const Image& image, int quality) const = 0;
};

}  // namespace tolvara
