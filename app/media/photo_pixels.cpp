#include "media/photo_pixels.h"

#include <QBuffer>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

#include "media/photo_fitter.h"

namespace tolvara {

namespace {

constexpr int kThumbnailSide = 64;

int nearestSide(double value) {
  return static_cast<int>(std::round(value));
}

double meanLuminance(const QImage& thumbnail) {
  const QImage image = thumbnail.convertToFormat(QImage::Format_RGBA8888);
  double sum = 0;
  for (int y = 0; y < image.height(); ++y) {
    const uchar* p = image.constScanLine(y);
    for (int x = 0; x < image.width(); ++x, p += 4) {
      sum += (0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) / 255;
    }
  }
  return sum / (static_cast<double>(image.width()) * image.height());
}

}  // namespace

std::optional<PhotoPixels> readPhotoPixels(const QByteArray& bytes, int largestSide) {
  try {
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QSize stored = reader.size();
    if (stored.isValid() &&
        static_cast<std::int64_t>(stored.width()) * stored.height() > kPhotoPixelBudget) {
      return std::nullopt;
    }
    // A photo larger than the cap is decoded straight at its final size: the JPEG decoder then
    // skips most of the work, and Qt's smooth scaling averages the area for the rest.
    bool scaledWhileDecoding = false;
    if (stored.isValid() && !stored.isEmpty()) {
      const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
      const QSize upright = turned ? stored.transposed() : stored;
      const int longer = std::max(upright.width(), upright.height());
      if (longer > largestSide) {
        const double s = static_cast<double>(largestSide) / longer;
        const QSize target(std::max(1, nearestSide(stored.width() * s)),
                           std::max(1, nearestSide(stored.height() * s)));
        reader.setScaledSize(target);
        scaledWhileDecoding = true;
      }
    }
    QImage image;
    if (!reader.read(&image) || image.isNull() || image.width() <= 0 || image.height() <= 0) {
      return std::nullopt;
    }
    const int longer = std::max(image.width(), image.height());
    if (!scaledWhileDecoding && longer > largestSide) {
      const double s = static_cast<double>(largestSide) / longer;
      image = image.scaled(std::max(1, nearestSide(image.width() * s)),
                           std::max(1, nearestSide(image.height() * s)), Qt::IgnoreAspectRatio,
                           Qt::SmoothTransformation);
    }
    const QImage thumbnail = image.scaled(std::min(kThumbnailSide, image.width()),
                                          std::min(kThumbnailSide, image.height()),
                                          Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const EdgeColours edges = edgeColours(thumbnail, true);

    // Converted in place where the depth allows (JPEG's RGB32 does): a photo-sized buffer less
    // to allocate.
    image.convertTo(QImage::Format_RGBA8888);
    PhotoPixels pixels;
    pixels.width = image.width();
    pixels.height = image.height();
    const qsizetype rowBytes = static_cast<qsizetype>(pixels.width) * 4;
    pixels.rgba = QByteArray(rowBytes * pixels.height, Qt::Uninitialized);
    for (int y = 0; y < pixels.height; ++y) {
      std::copy_n(reinterpret_cast<const char*>(image.constScanLine(y)), rowBytes,
                  pixels.rgba.data() + rowBytes * y);
    }
    pixels.luminance = meanLuminance(thumbnail);
    pixels.topEdgeColour = 0xFF000000u | edges.first;
    pixels.bottomEdgeColour = 0xFF000000u | edges.second;
    return pixels;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

QFuture<std::optional<PhotoPixels>> decodePhotoPixels(const QByteArray& bytes, int largestSide) {
  return QtConcurrent::run([bytes, largestSide] { return readPhotoPixels(bytes, largestSide); });
}

QImage imageOfPixels(const PhotoPixels& pixels) {
  // The constructor borrows the bytes; the copy owns them.
  return QImage(reinterpret_cast<const uchar*>(pixels.rgba.constData()), pixels.width,
                pixels.height, static_cast<qsizetype>(pixels.width) * 4, QImage::Format_RGBA8888)
      .copy();
}

QFuture<QImage> previewImageOf(const PhotoPixels& pixels) {
  return QtConcurrent::run([pixels] { return imageOfPixels(pixels); });
}

}  // namespace tolvara
