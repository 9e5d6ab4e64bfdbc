// A picture codec for tests: a "picture" is a format's magic bytes, ";width,height,channels,
// orientation;" and padding to any size, so tests choose sizes, formats and EXIF turns freely
// and can see which operations the code under test asked for.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/image_codec.h"

namespace tolvara::testing {

enum class FakeFormat { png, jpeg, webp, garbage };

inline Bytes fakePicture(FakeFormat format, int width, int height, std::size_t size = 0,
                         int channels = 3, int orientation = 1) {
  std::string magic;
  switch (format) {
    case FakeFormat::png:
      magic = std::string("\x89PNG\r\n\x1a\n", 8);
      break;
    case FakeFormat::jpeg:
      magic = "\xff\xd8\xff";
      break;
    case FakeFormat::webp:
      magic = std::string("RIFF\0\0\0\0WEBP", 12);
      break;
    case FakeFormat::garbage:
      magic = "GARBAGE!";
      break;
  }
  std::string text = magic + ";" + std::to_string(width) + "," + std::to_string(height) + "," +
                     std::to_string(channels) + "," + std::to_string(orientation) + ";";
  if (text.size() < size) text.resize(size, '\0');
  return Bytes(text.begin(), text.end());
}

class FakeImageCodec : public ImageCodec {
 public:
  struct FakeImage : Image {
    int w = 0, h = 0, c = 3;
    FakeImage(int w_, int h_, int c_) : w(w_), h(h_), c(c_) {}
    int width() const override { return w; }
    int height() const override { return h; }
    int channels() const override { return c; }
  };

  // Encoded JPEG size: width × height × quality / bytesDivisor (at least the header).
  long bytesDivisor = 1000;
  bool headerThrows = false;
  mutable int headerReads = 0;
  mutable int decodes = 0;
  mutable int alphaDrops = 0;
  mutable std::vector<int> qualitiesTried;
  mutable std::optional<ImageSize> scaledTo;

  std::optional<ImageSize> headerSize(ByteSpan bytes) const override {
    ++headerReads;
    if (headerThrows) throw std::runtime_error("header");
    const auto parsed = parse(bytes);
    if (!parsed || parsed->format == FakeFormat::webp) return std::nullopt;
    return ImageSize{parsed->width, parsed->height};
  }
  std::unique_ptr<Image> decodeOriented(ByteSpan bytes) const override {
    ++decodes;
    const auto parsed = parse(bytes);
    if (!parsed) return nullptr;
    const bool turned = parsed->orientation >= 5 && parsed->orientation <= 8;
    return std::make_unique<FakeImage>(turned ? parsed->height : parsed->width,
                                       turned ? parsed->width : parsed->height, parsed->channels);
  }
  std::unique_ptr<Image> scaledAreaAverage(const Image& image, int width,
                                           int height) const override {
    scaledTo = ImageSize{width, height};
    return std::make_unique<FakeImage>(width, height, image.channels());
  }
  std::unique_ptr<Image> withoutAlpha(const Image& image) const override {
    ++alphaDrops;
    return std::make_unique<FakeImage>(image.width(), image.height(), 3);
  }
  std::optional<Bytes> encodeJpeg(const Image& image, int quality) const override {
    qualitiesTried.push_back(quality);
    const auto size = static_cast<std::size_t>(static_cast<long>(image.width()) * image.height() *
                                               quality / bytesDivisor);
    return fakePicture(FakeFormat::jpeg, image.width(), image.height(), size, image.channels());
  }

  struct Parsed {
    FakeFormat format;
    int width, height, channels, orientation;
  };
  static std::optional<Parsed> parse(ByteSpan bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    FakeFormat format;
    if (text.starts_with(std::string_view("\x89PNG\r\n\x1a\n", 8))) {
      format = FakeFormat::png;
    } else if (text.starts_with("\xff\xd8\xff")) {
      format = FakeFormat::jpeg;
    } else if (text.starts_with(std::string_view("RIFF\0\0\0\0WEBP", 12))) {
      format = FakeFormat::webp;
    } else {
      return std::nullopt;
    }
    const auto open = text.find(';');
    const auto close = text.find(';', open + 1);
    if (open == std::string_view::npos || close == std::string_view::npos) return std::nullopt;
    const std::string fields(text.substr(open + 1, close - open - 1));
    Parsed parsed{format, 0, 0, 0, 0};
    if (std::sscanf(fields.c_str(), "%d,%d,%d,%d", &parsed.width, &parsed.height, &parsed.channels,
                    &parsed.orientation) != 4) {
      return std::nullopt;
    }
    return parsed;
  }
};

}  // namespace tolvara::testing
