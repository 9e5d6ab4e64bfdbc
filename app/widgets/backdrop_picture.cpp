#include "widgets/backdrop_picture.h"

#include <QBuffer>
#include <QImageReader>
#include <QMutex>
#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace tolvara {

namespace {

// Box widths whose three passes approximate a Gaussian of sigma.
std::array<int, 3> backdropBoxesForSigma(double sigma) {
  const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
  int lower = static_cast<int>(std::floor(ideal));
  if (lower % 2 == 0) --lower;
  const int upper = lower + 2;
  const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 12.0 * lower - 9) /
                              (-4.0 * lower - 4));
  std::array<int, 3> sizes{};
  for (int i = 0; i < 3; ++i) sizes[i] = i < m ? lower : upper;
  return sizes;
}

// One box pass along a line of `count` pixels, `stride` apart, radius r, edges extended.
void backdropBoxLine(const quint32* in, quint32* out, int count, qsizetype stride, int r) {
  if (r <= 0) {
    for (int i = 0; i < count; ++i) out[i * stride] = in[i * stride];
    return;
  }
  const double scale = 1.0 / (2 * r + 1);
  const auto at = [&](int i) {
    return in[static_cast<qsizetype>(std::clamp(i, 0, count - 1)) * stride];
  };
  std::array<long, 4> sum{};
  for (int i = -r; i <= r; ++i) {
    const quint32 p = at(i);
    for (int c = 0; c < 4; ++c) sum[c] += (p >> (c * 8)) & 0xFF;
  }
  for (int i = 0; i < count; ++i) {
    quint32 value = 0;
    for (int c = 0; c < 4; ++c)
      value |= static_cast<quint32>(std::lround(sum[c] * scale) & 0xFF) << (c * 8);
    out[i * stride] = value;
    const quint32 add = at(i + r + 1);
    const quint32 remove = at(i - r);
    for (int c = 0; c < 4; ++c)
      sum[c] += static_cast<long>((add >> (c * 8)) & 0xFF) -
                static_cast<long>((remove >> (c * 8)) & 0xFF);
  }
}

}  // namespace

QSize backdropBucket(const QSize& physical) {
  const auto up = [](int v) { return (v + 255) / 256 * 256; };
  return {up(physical.width()), up(physical.height())};
}

bool bucketCovers(const QSize& have, const QSize& need) {
  return have.width() >= need.width() && have.height() >= need.height();
}

QImage gaussianBlurred(const QImage& image, double sigma) {
  if (sigma < 0.5 || image.isNull()) return image;
  QImage a = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QImage b(a.size(), QImage::Format_ARGB32_Premultiplied);
  const int w = a.width(), h = a.height();
  const qsizetype line = a.bytesPerLine() / 4;
  for (int box : backdropBoxesForSigma(sigma)) {
    const int r = (box - 1) / 2;
    auto* src = reinterpret_cast<quint32*>(a.bits());
    auto* dst = reinterpret_cast<quint32*>(b.bits());
    for (int y = 0; y < h; ++y) backdropBoxLine(src + y * line, dst + y * line, w, 1, r);
    for (int x = 0; x < w; ++x) backdropBoxLine(dst + x, src + x, h, line, r);
  }
  return a;
}

PreparedBackdrop prepareBackdrop(const QByteArray& bytes, double sigma, const QSize& bucket) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  const QSize raw = reader.size();
  if (!raw.isValid() || raw.isEmpty()) throw std::runtime_error("The file is not a picture");
  // The picture as it shows (turned as its camera says) decides the cover scale.
  const bool turned = reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
  const QSize shown = turned ? raw.transposed() : raw;
  const double cover = std::max(static_cast<double>(bucket.width()) / shown.width(),
                                static_cast<double>(bucket.height()) / shown.height());
  const double factor = sigma >= 16 ? 0.5 : 1.0;
  const double decodeScale = std::min(1.0, cover * factor);
  reader.setScaledSize(
      QSize(std::max(1, static_cast<int>(std::lround(raw.width() * decodeScale))),
            std::max(1, static_cast<int>(std::lround(raw.height() * decodeScale)))));
  QImage image = reader.read();
  if (image.isNull()) throw std::runtime_error(reader.errorString().toStdString());
  const double blurSigma = sigma * decodeScale / cover;
  if (blurSigma >= 0.5) image = gaussianBlurred(image, blurSigma);

  PreparedBackdrop prepared;
  const int sampleWidth = std::min(image.width(), 160);
  const int sampleHeight =
      std::max(1, static_cast<int>(std::lround(static_cast<double>(image.height()) * sampleWidth /
                                               image.width())));
  const QImage sample =
      image.scaled(sampleWidth, sampleHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_RGBA8888);
  QByteArray pixels;
  if (!sample.isNull()) {
    pixels.reserve(static_cast<qsizetype>(sampleWidth) * sampleHeight * 4);
    for (int y = 0; y < sample.height(); ++y)
      pixels.append(reinterpret_cast<const char*>(sample.constScanLine(y)), sampleWidth * 4);
  }
  prepared.image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  prepared.pixels = std::make_shared<const QByteArray>(std::move(pixels));
  prepared.sampleWidth = sampleWidth;
  return prepared;
}

bool isDecodablePicture(const QByteArray& bytes) {
  try {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QImage image = reader.read();
    return !image.isNull() && image.width() > 0 && image.height() > 0;
  } catch (...) {
    return false;
  }
}

namespace {
struct BackdropCacheEntry {
  BackdropKey key;
  QSize bucket;
  std::shared_ptr<const PreparedBackdrop> picture;
};
QMutex& backdropCacheMutex() {
  static QMutex mutex;
  return mutex;
}
std::optional<BackdropCacheEntry>& backdropCacheEntry() {
  static std::optional<BackdropCacheEntry> entry;
  return entry;
}
}  // namespace

std::optional<std::shared_ptr<const PreparedBackdrop>> BackdropCache::lookup(const BackdropKey& key,
                                                                             const QSize& bucket) {
  QMutexLocker lock(&backdropCacheMutex());
  const auto& entry = backdropCacheEntry();
  if (entry && entry->key == key && bucketCovers(entry->bucket, bucket)) return entry->picture;
  return std::nullopt;
}

void BackdropCache::store(const BackdropKey& key, const QSize& bucket,
                          std::shared_ptr<const PreparedBackdrop> picture) {
  QMutexLocker lock(&backdropCacheMutex());
  backdropCacheEntry() = BackdropCacheEntry{key, bucket, std::move(picture)};
}

void BackdropCache::evict() {
  QMutexLocker lock(&backdropCacheMutex());
  backdropCacheEntry().reset();
}

bool BackdropCache::empty() {
  QMutexLocker lock(&backdropCacheMutex());
  return !backdropCacheEntry().has_value();
}

}  // namespace tolvara
