#include "media/photo_fitter.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <array>
#include <cmath>

#include "media/gif_structure.h"
#include "media/png_encoder.h"

namespace tolvara {

namespace {

constexpr double kAspectTolerance = 0.005;
constexpr int kBackdropWidth = 48;
constexpr int kBlurRadius = 3;
constexpr std::array<int, 4> kJpegQualities{90, 82, 74, 66};
constexpr int kEncodingPasses = 12;
constexpr double kPassShrink = 0.85;
constexpr double kEdgeBand = 0.06;
constexpr double kSamplesPerBand = 4000;
constexpr int kOpaqueAlpha = 128;
constexpr int kEdgeMeasureSide = 400;
constexpr int kFittedPngLevel = 6;

int nearest(double x) {
  return static_cast<int>(std::llround(x));
}

// Area averaging when shrinking, bilinear when growing (Qt's smooth scaling does both).
QImage resized(const QImage& image, int width, int height) {
  if (image.width() == width && image.height() == height) return image;
  return image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// A working copy with straight 8-bit channels: ARGB32 with alpha, RGB32 without.
QImage working(const QImage& image) {
  return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                       : QImage::Format_RGB32);
}

std::optional<double> targetAspect(int width, int height, const std::optional<double>& minAspect,
                                   const std::optional<double>& maxAspect) {
  const double ratio = static_cast<double>(width) / height;
  std::optional<double> target;
  if (minAspect && *minAspect - kAspectTolerance > ratio) target = minAspect;
  if (maxAspect && ratio > *maxAspect + kAspectTolerance) target = maxAspect;
  return target;
}

// The canvas that borders (blurred or coloured) grow a w x h picture to.
QSize borderedCanvas(int w, int h, double target) {
  const double ratio = static_cast<double>(w) / h;
  if (target > ratio) return {std::max(w, nearest(h * target)), h};
  return {w, std::max(h, nearest(w / target))};
}

QSize croppedSize(int w, int h, double target) {
  const double ratio = static_cast<double>(w) / h;
  if (target > ratio) return {w, std::max(1, nearest(w / target))};
  return {std::max(1, nearest(h * target)), h};
}

QImage crop(const QImage& image, double target) {
  const QSize size = croppedSize(image.width(), image.height(), target);
  const QRectF placed = photoPlacement(image.size(), size, PhotoFitMode::crop).photo;
  return image.copy(static_cast<int>(-placed.x()), static_cast<int>(-placed.y()), size.width(),
                    size.height());
}

// A separable Gaussian over a small picture, edges clamped.
QImage gaussianBlur(const QImage& source, int radius) {
  const double sigma = radius * 2.0 / 3.0;
  std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
  double sum = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double weight = std::exp(-(i * i) / (2 * sigma * sigma));
    kernel[static_cast<std::size_t>(i + radius)] = weight;
    sum += weight;
  }
  for (double& weight : kernel) weight /= sum;
  const QImage in = source.convertToFormat(QImage::Format_ARGB32);
  const auto pass = [&](const QImage& from, bool horizontal) {
    QImage to(from.size(), QImage::Format_ARGB32);
    for (int y = 0; y < from.height(); ++y) {
      auto* out = reinterpret_cast<QRgb*>(to.scanLine(y));
      for (int x = 0; x < from.width(); ++x) {
        std::array<double, 4> channels{};
        for (int i = -radius; i <= radius; ++i) {
          const int sx = horizontal ? std::clamp(x + i, 0, from.width() - 1) : x;
          const int sy = horizontal ? y : std::clamp(y + i, 0, from.height() - 1);
          const QRgb pixel = reinterpret_cast<const QRgb*>(from.constScanLine(sy))[sx];
          const double weight = kernel[static_cast<std::size_t>(i + radius)];
          channels[0] += qRed(pixel) * weight;
          channels[1] += qGreen(pixel) * weight;
          channels[2] += qBlue(pixel) * weight;
          channels[3] += qAlpha(pixel) * weight;
        }
        out[x] = qRgba(nearest(channels[0]), nearest(channels[1]), nearest(channels[2]),
                       nearest(channels[3]));
      }
    }
    return to;
  };
  QImage blurred = pass(pass(in, true), false);
  return source.hasAlphaChannel() ? blurred : blurred.convertToFormat(QImage::Format_RGB32);
}

// Takes the canvas by value: callers move it in, so that drawing does not copy it. The canvas
// is the photo's own scale, so the photo lands on whole pixels.
QImage drawnCentred(QImage canvas, const QImage& photo) {
  if (canvas.isNull() || photo.isNull()) return {};
  const QRectF placed = photoPlacement(photo.size(), canvas.size(), PhotoFitMode::pad).photo;
  QPainter painter(&canvas);
  painter.drawImage(static_cast<int>(std::floor(placed.x())),
                    static_cast<int>(std::floor(placed.y())), photo);
  painter.end();
  return canvas;
}

QImage blurredBorders(const QImage& photo, double target) {
  const int w = photo.width();
  const int h = photo.height();
  const QSize canvas = borderedCanvas(w, h, target);
  const int b = std::max(1, nearest(48.0 * canvas.height() / canvas.width()));
  const double s = std::max(static_cast<double>(kBackdropWidth) / w, static_cast<double>(b) / h);
  const QImage cover = resized(photo, std::max(kBackdropWidth, static_cast<int>(std::ceil(w * s))),
                               std::max(b, static_cast<int>(std::ceil(h * s))));
  const QImage small =
      cover.copy((cover.width() - kBackdropWidth) / 2, (cover.height() - b) / 2, kBackdropWidth, b);
  if (small.isNull()) return {};
  QImage backdrop =
      working(resized(gaussianBlur(small, kBlurRadius), canvas.width(), canvas.height()));
  return drawnCentred(std::move(backdrop), photo);
}

QImage colourBorders(const QImage& photo, double target) {
  const int w = photo.width();
  const int h = photo.height();
  const QSize frame = borderedCanvas(w, h, target);
  const bool wide = photoPlacement(photo.size(), frame, PhotoFitMode::color).edgesTopAndBottom;
  const QSize size = wide ? QSize(w, std::max(h, nearest(w / target)))
                          : QSize(std::max(w, nearest(h * target)), h);
  QImage canvas(size, QImage::Format_RGB32);
  if (canvas.isNull()) return {};
  canvas.fill(Qt::black);
  const EdgeColours colours = edgeColours(photo, wide);
  const int n = wide ? size.height() : size.width();
  for (int i = 0; i < n; ++i) {
    const double f = n > 1 ? static_cast<double>(i) / (n - 1) : 0.0;
    const auto mix = [&](int shift) {
      const auto a = static_cast<double>((colours.first >> shift) & 0xFF);
      const auto b = static_cast<double>((colours.second >> shift) & 0xFF);
      return nearest(a * (1 - f) + b * f);
    };
    const QRgb colour = qRgb(mix(16), mix(8), mix(0));
    if (wide) {
      std::fill_n(reinterpret_cast<QRgb*>(canvas.scanLine(i)), size.width(), colour);
    } else {
      for (int y = 0; y < size.height(); ++y)
        reinterpret_cast<QRgb*>(canvas.scanLine(y))[i] = colour;
    }
  }
  return drawnCentred(std::move(canvas), photo);
}

// Scales `size` down, ratio kept, to at most the canvas budget.
QSize withinCanvasBudget(QSize size) {
  const double pixels = static_cast<double>(size.width()) * size.height();
  if (pixels <= static_cast<double>(kPhotoCanvasBudget)) return size;
  const double s = std::sqrt(static_cast<double>(kPhotoCanvasBudget) / pixels);
  return {std::max(1, static_cast<int>(std::floor(size.width() * s))),
          std::max(1, static_cast<int>(std::floor(size.height() * s)))};
}

// A photo whose borders would grow a canvas beyond the budget, shrunk so that the canvas comes
// out at about `kept`, the size the result is resized to next (never above the budget); any
// other photo as it is. A wide panorama would otherwise take gigabytes for a canvas that is
// shrunk right after.
QImage shrunkForBorders(const QImage& photo, double target, PhotoFitMode mode, QSize kept) {
  if (mode == PhotoFitMode::crop || photo.isNull()) return photo;
  const QSize canvas = borderedCanvas(photo.width(), photo.height(), target);
  const double pixels = static_cast<double>(canvas.width()) * canvas.height();
  if (pixels <= static_cast<double>(kPhotoCanvasBudget)) return photo;
  const double factor = std::min({static_cast<double>(kept.width()) / canvas.width(),
                                  static_cast<double>(kept.height()) / canvas.height(),
                                  std::sqrt(static_cast<double>(kPhotoCanvasBudget) / pixels)});
  return resized(photo, std::max(1, static_cast<int>(std::ceil(photo.width() * factor))),
                 std::max(1, static_cast<int>(std::ceil(photo.height() * factor))));
}

QImage reshaped(const QImage& photo, double target, PhotoFitMode mode) {
  switch (mode) {
    case PhotoFitMode::crop:
      return crop(photo, target);
    case PhotoFitMode::color:
      return colourBorders(photo, target);
    case PhotoFitMode::pad:
    case PhotoFitMode::off:
      break;
  }
  return blurredBorders(photo, target);
}

std::uint32_t dominantColour(const QImage& image, int x, int y, int w, int h) {
  const int step = std::max(
      1, static_cast<int>(std::floor(std::sqrt(static_cast<double>(w) * h / kSamplesPerBand))));
  struct Bucket {
    std::int64_t count = 0, red = 0, green = 0, blue = 0;
    int order = -1;
  };
  std::vector<Bucket> buckets(4096);
  int met = 0;
  for (int row = y; row < y + h; row += step) {
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(row));
    for (int column = x; column < x + w; column += step) {
      const QRgb pixel = line[column];
      if (qAlpha(pixel) < kOpaqueAlpha) continue;
      const int key = (qRed(pixel) >> 4) << 8 | (qGreen(pixel) >> 4) << 4 | (qBlue(pixel) >> 4);
      Bucket& bucket = buckets[static_cast<std::size_t>(key)];
      if (bucket.count == 0) bucket.order = met++;
      ++bucket.count;
      bucket.red += qRed(pixel);
      bucket.green += qGreen(pixel);
      bucket.blue += qBlue(pixel);
    }
  }
  const Bucket* best = nullptr;
  for (const Bucket& bucket : buckets) {
    if (bucket.count == 0) continue;
    if (!best || bucket.count > best->count ||
        (bucket.count == best->count && bucket.order < best->order)) {
      best = &bucket;
    }
  }
  if (!best) return 0;
  return static_cast<std::uint32_t>(best->red / best->count) << 16 |
         static_cast<std::uint32_t>(best->green / best->count) << 8 |
         static_cast<std::uint32_t>(best->blue / best->count);
}

std::optional<QByteArray> encodeJpeg(const QImage& image, int quality) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(quality);
  if (!writer.write(image.convertToFormat(QImage::Format_RGB32))) return std::nullopt;
  return out;
}

// The size the pixel steps give a w x h picture before encoding, when the plan knows it: the
// reshaped size and then the exact size or the pixel and side limits.
struct FitGeometry {
  QSize reshaped;
  QSize final;
};

FitGeometry fitGeometry(int w, int h, const PhotoFitJob& job) {
  QSize size(w, h);
  bool bordered = false;
  if (const auto target = targetAspect(w, h, job.minAspect, job.maxAspect);
      target && job.mode != PhotoFitMode::off) {
    bordered = job.mode != PhotoFitMode::crop;
    size = bordered ? borderedCanvas(w, h, *target) : croppedSize(w, h, *target);
  }
  const QSize shaped = size;
  if (job.exactSizes && !job.exactSizes->empty()) {
    const bool isExact =
        std::any_of(job.exactSizes->begin(), job.exactSizes->end(), [&](const PixelSize& exact) {
          return exact.width == shaped.width() && exact.height == shaped.height();
        });
    if (!isExact) {
      size = QSize(static_cast<int>(job.exactSizes->front().width),
                   static_cast<int>(job.exactSizes->front().height));
    }
    return {shaped, size};
  }
  const double pixels = static_cast<double>(size.width()) * size.height();
  double s = 1;
  if (job.maxPixels && pixels >= static_cast<double>(*job.maxPixels)) {
    s = std::min(1.0, std::sqrt((static_cast<double>(*job.maxPixels) - 1) / pixels));
  }
  if (job.maxSideSum && size.width() + size.height() > *job.maxSideSum) {
    s = std::min(s, static_cast<double>(*job.maxSideSum) / (size.width() + size.height()));
  }
  if (s < 1) {
    size = QSize(std::max(1, static_cast<int>(std::floor(size.width() * s))),
                 std::max(1, static_cast<int>(std::floor(size.height() * s))));
  }
  // Borders grow the photo: what they grow is kept within the canvas budget.
  return {shaped, bordered ? withinCanvasBudget(size) : size};
}

// Decodes by content, upright. With `plan`, a photo that will end at half its size or less is
// decoded directly at about its final size (JPEG decodes at 1/2, 1/4 or 1/8 for this).
std::optional<QImage> decodePicture(const QByteArray& bytes, const PhotoFitJob* plan,
                                    FitGeometry* geometry, bool* reduced) {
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
  if (plan && stored.isValid() && !stored.isEmpty()) {
    const bool turned = reader.transformation() & QImageIOHandler::TransformationRotate90;
    const QSize upright = turned ? stored.transposed() : stored;
    *geometry = fitGeometry(upright.width(), upright.height(), *plan);
    const double factor =
        std::max(static_cast<double>(geometry->final.width()) / geometry->reshaped.width(),
                 static_cast<double>(geometry->final.height()) / geometry->reshaped.height());
    if (factor <= 0.5) {
      const QSize smaller(std::max(1, static_cast<int>(std::ceil(stored.width() * factor))),
                          std::max(1, static_cast<int>(std::ceil(stored.height() * factor))));
      reader.setScaledSize(smaller);
      *reduced = true;
    }
  }
  QImage image;
  if (!reader.read(&image) || image.isNull() || image.width() <= 0 || image.height() <= 0) {
    return std::nullopt;
  }
  return working(image);
}

std::optional<QImage> decodeUpright(const QByteArray& bytes) {
  FitGeometry unused;
  bool reduced = false;
  return decodePicture(bytes, nullptr, &unused, &reduced);
}

}  // namespace

std::int64_t photoFitMemory(std::int64_t pixels, std::int64_t storedBytes) {
  // Unknown: a camera's photo.
  if (pixels <= 0) pixels = 12'000'000;
  const std::int64_t decoded = std::min(pixels, kPhotoPixelBudget);
  const std::int64_t worked = std::min(pixels, kPhotoCanvasBudget);
  return 4 * (decoded + 2 * worked) + 2 * std::max<std::int64_t>(storedBytes, 0);
}

PhotoFitJob photoFitJobFor(const QByteArray& bytes, const std::string& mimeType,
                           const PhotoFit& rule, PhotoFitMode mode) {
  PhotoFitJob job;
  job.bytes = bytes;
  job.outputMimeType =
      rule.mimeTypes && !rule.mimeTypes->contains(mimeType) ? "image/jpeg" : mimeType;
  job.mode = mode;
  job.minAspect = rule.minAspect;
  job.maxAspect = rule.maxAspect;
  job.maxBytes = rule.maxBytes;
  job.maxPixels = rule.maxPixels;
  job.maxSideSum = rule.maxSideSum;
  job.exactSizes = rule.exactSizes;
  return job;
}

PhotoFitPlacement photoPlacement(QSizeF source, QSizeF frame, PhotoFitMode mode) {
  PhotoFitPlacement placement;
  if (source.width() <= 0 || source.height() <= 0 || frame.width() <= 0 || frame.height() <= 0)
    return placement;
  const double across = frame.width() / source.width();
  const double down = frame.height() / source.height();
  const double scale = mode == PhotoFitMode::crop ? std::max(across, down) : std::min(across, down);
  const QSizeF placed = source * scale;
  placement.photo = QRectF((frame.width() - placed.width()) / 2,
                           (frame.height() - placed.height()) / 2, placed.width(), placed.height());
  placement.edgesTopAndBottom = source.width() / source.height() > frame.width() / frame.height();
  switch (mode) {
    case PhotoFitMode::crop:
      placement.backdrop = PhotoBackdrop::none;
      break;
    case PhotoFitMode::color:
      placement.backdrop = PhotoBackdrop::edgeColours;
      break;
    case PhotoFitMode::pad:
    case PhotoFitMode::off:
      placement.backdrop = PhotoBackdrop::blurred;
      break;
  }
  return placement;
}

QImage fittedPicture(const QImage& photo, double aspect, PhotoFitMode mode) {
  if (photo.isNull() || aspect <= 0) return {};
  return reshaped(photo, aspect, mode);
}

std::optional<FittedPhoto> runPhotoFitJob(const PhotoFitJob& job) {
  std::optional<QImage> decoded;
  FitGeometry planned;
  bool reduced = false;
  if (isGifBytes(byteSpanOf(job.bytes))) {
    decoded = gifFirstFrame(job.bytes);
  } else {
    decoded = decodePicture(job.bytes, &job, &planned, &reduced);
  }
  if (!decoded) return std::nullopt;
  QImage picture = *decoded;

  const bool exact = job.exactSizes && !job.exactSizes->empty();
  // A reduced decode ends at the size the full picture would have reached; otherwise the
  // steps run on the decoded picture itself.
  const QSize size =
      reduced ? planned.final : fitGeometry(picture.width(), picture.height(), job).final;
  if (const auto target =
          targetAspect(picture.width(), picture.height(), job.minAspect, job.maxAspect);
      target && job.mode != PhotoFitMode::off) {
    picture = reshaped(shrunkForBorders(picture, *target, job.mode, size), *target, job.mode);
  }
  picture = resized(picture, size.width(), size.height());
  // Pixels the machine could not allocate: no result, as for an undecodable photo.
  if (picture.isNull()) return std::nullopt;

  const bool png = job.outputMimeType == "image/png";
  for (int pass = 0; pass < kEncodingPasses; ++pass) {
    if (png) {
      const auto encoded = encodePaethPng(picture, kFittedPngLevel);
      if (encoded && (!job.maxBytes || encoded->size() <= *job.maxBytes)) {
        return FittedPhoto{*encoded, picture.width(), picture.height(), "image/png"};
      }
    } else {
      for (const int quality : kJpegQualities) {
        const auto encoded = encodeJpeg(picture, quality);
        if (encoded && (!job.maxBytes || encoded->size() <= *job.maxBytes)) {
          return FittedPhoto{*encoded, picture.width(), picture.height(), "image/jpeg"};
        }
      }
    }
    if (exact) return std::nullopt;
    picture =
        resized(picture, std::max(1, static_cast<int>(std::floor(picture.width() * kPassShrink))),
                std::max(1, static_cast<int>(std::floor(picture.height() * kPassShrink))));
  }
  return std::nullopt;
}

QFuture<std::optional<FittedPhoto>> fitPhoto(const QByteArray& bytes, const std::string& mimeType,
                                             const PhotoFit& rule, PhotoFitMode mode) {
  return QtConcurrent::run(
      [job = photoFitJobFor(bytes, mimeType, rule, mode)] { return runPhotoFitJob(job); });
}

EdgeColours edgeColours(const QImage& picture, bool topAndBottom) {
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  const int w = image.width();
  const int h = image.height();
  if (w <= 0 || h <= 0) return {};
  if (topAndBottom) {
    const int band = std::min(h, std::max(1, nearest(kEdgeBand * h)));
    return {dominantColour(image, 0, 0, w, band), dominantColour(image, 0, h - band, w, band)};
  }
  const int band = std::min(w, std::max(1, nearest(kEdgeBand * w)));
  return {dominantColour(image, 0, 0, band, h), dominantColour(image, w - band, 0, band, h)};
}

std::optional<EdgeColours> edgeColoursOfBytes(const QByteArray& bytes, bool topAndBottom) {
  auto picture = decodeUpright(bytes);
  if (!picture) return std::nullopt;
  const int longer = std::max(picture->width(), picture->height());
  if (longer > kEdgeMeasureSide) {
    const double factor = static_cast<double>(kEdgeMeasureSide) / longer;
    picture =
        resized(*picture, std::max(1, static_cast<int>(std::floor(picture->width() * factor))),
                std::max(1, static_cast<int>(std::floor(picture->height() * factor))));
  }
  return edgeColours(*picture, topAndBottom);
}

QFuture<std::optional<EdgeColours>> edgeColoursOf(const QByteArray& bytes, bool topAndBottom) {
  return QtConcurrent::run(
      [bytes, topAndBottom] { return edgeColoursOfBytes(bytes, topAndBottom); });
}

QImage frameImage(const QImage& picture, int height, PhotoFitMode mode, int width) {
  QImage out = working(picture);
  if (width <= 0 || height <= 0 || out.isNull()) return out;
  const double target = static_cast<double>(width) / height;
  const double ratio = static_cast<double>(out.width()) / out.height();
  if (std::abs(ratio - target) > kAspectTolerance)
    out = reshaped(shrunkForBorders(out, target, mode, QSize(width, height)), target, mode);
  if (out.isNull()) return {};
  return resized(out, width, height);
}

std::optional<QByteArray> framePhotoPngBytes(const QByteArray& bytes, int height, PhotoFitMode mode,
                                             int width) {
  if (width <= 0 || height <= 0) return std::nullopt;
  // Planned as a fit to this one exact size, so that a photo far larger than the frame is
  // decoded at about the size it is framed at.
  PhotoFitJob plan;
  plan.mode = mode == PhotoFitMode::off ? PhotoFitMode::pad : mode;
  plan.minAspect = plan.maxAspect = static_cast<double>(width) / height;
  plan.exactSizes = std::vector<PixelSize>{PixelSize{width, height}};
  FitGeometry geometry;
  bool reduced = false;
  const auto picture = decodePicture(bytes, &plan, &geometry, &reduced);
  if (!picture) return std::nullopt;
  return encodePaethPng(
      frameImage(*picture, height, mode, width).convertToFormat(QImage::Format_RGB32),
      kFittedPngLevel);
}

QFuture<std::optional<QByteArray>> framePhotoPng(const QByteArray& bytes, int height,
                                                 PhotoFitMode mode, int width) {
  return QtConcurrent::run(
      [bytes, height, mode, width] { return framePhotoPngBytes(bytes, height, mode, width); });
}

std::optional<QImage> gifFirstFrame(const QByteArray& bytes) {
  const auto gif = readGifStructure(byteSpanOf(bytes));
  if (!gif || gif->frames.empty() || !gifDecodeWithinBudget(*gif, 1)) return std::nullopt;
  QBuffer buffer;
  buffer.setData(bytes);
  if (!buffer.open(QIODevice::ReadOnly)) return std::nullopt;
  QImageReader reader(&buffer, "gif");
  QImage frame;
  if (!reader.read(&frame) || frame.isNull()) return std::nullopt;
  return opaqueFrame(frame);
}

QImage opaqueFrame(const QImage& picture) {
  // Without alpha the picture is its own opaque frame: no copy of a frame as large as the screen.
  if (!picture.hasAlphaChannel()) return picture.convertToFormat(QImage::Format_RGB32);
  QImage canvas(picture.size(), QImage::Format_RGB32);
  canvas.fill(Qt::black);
  QPainter painter(&canvas);
  painter.drawImage(0, 0, picture.convertToFormat(QImage::Format_ARGB32));
  painter.end();
  return canvas;
}

}  // namespace tolvara
