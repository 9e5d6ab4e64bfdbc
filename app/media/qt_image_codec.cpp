#include "media/qt_image_codec.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

namespace tolvara {
namespace {

class QtImage : public ImageCodec::Image {
 public:
  explicit QtImage(QImage image) : image_(std::move(image)) {}
  [[nodiscard]] int width() const override { return image_.width(); }
  [[nodiscard]] int height() const override { return image_.height(); }
  [[nodiscard]] int channels() const override { return image_.hasAlphaChannel() ? 4 : 3; }
  [[nodiscard]] const QImage& image() const { return image_; }

 private:
  QImage image_;
};

QByteArray view(ByteSpan bytes) {
  return QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()),
                                 static_cast<qsizetype>(bytes.size()));
}

const QImage& imageOf(const ImageCodec::Image& image) {
  return dynamic_cast<const QtImage&>(image).image();
}

std::unique_ptr<ImageCodec::Image> wrapped(QImage image) {
  if (image.isNull()) return nullptr;
  return std::make_unique<QtImage>(std::move(image));
}

class QtImageCodec : public ImageCodec {
 public:
  [[nodiscard]] std::optional<ImageSize> headerSize(ByteSpan bytes) const override {
    QByteArray data = view(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format != "png" && format != "jpeg") return std::nullopt;
    const QSize size = reader.size();
    if (!size.isValid()) return std::nullopt;
    return ImageSize{size.width(), size.height()};
  }

  [[nodiscard]] std::unique_ptr<Image> decodeOriented(ByteSpan bytes) const override {
    QByteArray data = view(bytes);
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    return wrapped(reader.read());
  }

  [[nodiscard]] std::unique_ptr<Image> scaledAreaAverage(const Image& image, int width,
                                                         int height) const override {
    // Qt's smooth scaling averages the covered source pixels when it shrinks.
    return wrapped(
        imageOf(image).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }

  [[nodiscard]] std::unique_ptr<Image> withoutAlpha(const Image& image) const override {
    return wrapped(imageOf(image).convertToFormat(QImage::Format_RGB888));
  }

  [[nodiscard]] std::optional<Bytes> encodeJpeg(const Image& image, int quality) const override {
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!imageOf(image).save(&buffer, "JPEG", quality)) return std::nullopt;
    return Bytes(jpeg.begin(), jpeg.end());
  }
};

}  // namespace

std::shared_ptr<const ImageCodec> qtImageCodec() {
  static const auto codec = std::make_shared<const QtImageCodec>();
  return codec;
}

}  // namespace tolvara
