#include "media/pixel_frame.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

#include "media/pixel_frame_filters.h"

namespace tolvara {

namespace {

constexpr int kJpegQuality = 92;
// Blurs are computed on a frame reduced by blur / kBlurReduction, so their cost stays flat.
constexpr double kBlurReduction = 2.5;
constexpr double kVignetteStart = 0.45;

int channel(std::uint32_t colour, int shift) {
  return static_cast<int>((colour >> shift) & 0xFFu);
}

int over(int source, int destination, int alpha) {
  return (source * alpha + destination * (255 - alpha) + 127) / 255;
}

int rounded(double value) {
  return static_cast<int>(std::round(value));
}

double reductionFor(double blur) {
  return blur < 0.5 ? 1.0 : std::max(1.0, blur / kBlurReduction);
}

QByteArray filled(int width, int height, std::uint32_t rgb) {
  QByteArray bytes(static_cast<qsizetype>(width) * height * 3, Qt::Uninitialized);
  std::uint8_t* p = pixelBytes(bytes);
  const auto r = static_cast<std::uint8_t>(channel(rgb, 16));
  const auto g = static_cast<std::uint8_t>(channel(rgb, 8));
  const auto b = static_cast<std::uint8_t>(channel(rgb, 0));
  for (qsizetype i = 0; i < bytes.size(); i += 3) {
    p[i] = r;
    p[i + 1] = g;
    p[i + 2] = b;
  }
  return bytes;
}

}  // namespace

PhotoPlacement photoPlacement(int photoWidth, int photoHeight, bool contain, double frameWidth,
                              double frameHeight, double focusX, double focusY, double zoom) {
  const double across = frameWidth / photoWidth;
  const double down = frameHeight / photoHeight;
  const double scale = (contain ? std::min(across, down) : std::max(across, down)) * zoom;
  struct Axis {
    double destinationStart, destinationLength, sourceStart, sourceLength;
  };
  const auto axis = [scale](double photoLength, double frameLength, double focus) {
    const double drawn = photoLength * scale;
    const double offset = (frameLength - drawn) * (std::clamp(focus, -1.0, 1.0) + 1) / 2;
    const double start = std::max(0.0, offset);
    const double end = std::min(frameLength, offset + drawn);
    const double length = std::max(0.0, end - start);
    return Axis{start, length, (start - offset) / scale, length / scale};
  };
  const Axis x = axis(photoWidth, frameWidth, focusX);
  const Axis y = axis(photoHeight, frameHeight, focusY);
  return {QRectF(x.destinationStart, y.destinationStart, x.destinationLength, y.destinationLength),
          QRectF(x.sourceStart, y.sourceStart, x.sourceLength, y.sourceLength)};
}

GradientAxis gradientAxis(double width, double height, double degrees) {
  const double radians = degrees * std::numbers::pi / 180;
  const double s = std::sin(radians);
  const double c = std::cos(radians);
  return {s, c, std::max(0.000001, (std::abs(s) * width + std::abs(c) * height) / 2)};
}

GradientEnds linearGradientEnds(const QRectF& rect, double degrees) {
  const GradientAxis axis = gradientAxis(rect.width(), rect.height(), degrees);
  const QPointF offset(axis.sine * axis.half, axis.cosine * axis.half);
  return {rect.center() - offset, rect.center() + offset};
}

RgbFrame::RgbFrame(int width, int height)
    : width_(width), height_(height), pixels_(static_cast<qsizetype>(width) * height * 3, '\0') {}

RgbFrame::RgbFrame(int width, int height, QByteArray pixels)
    : width_(width), height_(height), pixels_(std::move(pixels)) {
  if (pixels_.size() != static_cast<qsizetype>(width) * height * 3) {
    throw std::invalid_argument("The frame's pixels do not match its size");
  }
}

void RgbFrame::draw(const QByteArray& layer, int layerWidth, int layerHeight, int left, int top,
                    bool premultiplied) {
  // A layer shorter than its stated size would be read past its end.
  if (layerWidth <= 0 || layerHeight <= 0 ||
      layer.size() < static_cast<qsizetype>(layerWidth) * layerHeight * 4) {
    return;
  }
  const int x0 = std::max(0, left);
  const int x1 = std::min(width_, left + layerWidth);
  const int y0 = std::max(0, top);
  const int y1 = std::min(height_, top + layerHeight);
  if (x0 >= x1) return;
  const auto* in = reinterpret_cast<const std::uint8_t*>(layer.constData());
  std::uint8_t* out = pixelBytes(pixels_);
  for (int y = y0; y < y1; ++y) {
    const std::uint8_t* s =
        in + (static_cast<std::size_t>(y - top) * static_cast<std::size_t>(layerWidth) +
              static_cast<std::size_t>(x0 - left)) *
                 4;
    std::uint8_t* d = out + (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                             static_cast<std::size_t>(x0)) *
                                3;
    for (int x = x0; x < x1; ++x, s += 4, d += 3) {
      const int a = s[3];
      if (a == 0) continue;
      for (int c = 0; c < 3; ++c) {
        d[c] = static_cast<std::uint8_t>(premultiplied
                                             ? std::min(255, s[c] + (d[c] * (255 - a) + 127) / 255)
                                             : over(s[c], d[c], a));
      }
    }
  }
}

void RgbFrame::blendColor(std::uint32_t argb) {
  const int a = channel(argb, 24);
  if (a == 0) return;
  const int colour[3] = {channel(argb, 16), channel(argb, 8), channel(argb, 0)};
  std::uint8_t* p = pixelBytes(pixels_);
  for (qsizetype i = 0; i < pixels_.size(); i += 3) {
    for (int c = 0; c < 3; ++c) p[i + c] = static_cast<std::uint8_t>(over(colour[c], p[i + c], a));
  }
}

void RgbFrame::blendLinearGradient(std::uint32_t startArgb, std::uint32_t endArgb, double degrees) {
  if (channel(startArgb, 24) == 0 && channel(endArgb, 24) == 0) return;
  const GradientAxis axis = gradientAxis(width_, height_, degrees);
  const double cx = width_ / 2.0;
  const double cy = height_ / 2.0;
  std::uint8_t* p = pixelBytes(pixels_);
  for (int y = 0; y < height_; ++y) {
    for (int x = 0; x < width_; ++x, p += 3) {
      const double along = (x + 0.5 - cx) * axis.sine + (y + 0.5 - cy) * axis.cosine;
      const double t = std::clamp((along / axis.half + 1) / 2, 0.0, 1.0);
      const auto mix = [t, startArgb, endArgb](int shift) {
        const int from = channel(startArgb, shift);
        return rounded(from + (channel(endArgb, shift) - from) * t);
      };
      const int a = mix(24);
      if (a == 0) continue;
      p[0] = static_cast<std::uint8_t>(over(mix(16), p[0], a));
      p[1] = static_cast<std::uint8_t>(over(mix(8), p[1], a));
      p[2] = static_cast<std::uint8_t>(over(mix(0), p[2], a));
    }
  }
}

void RgbFrame::fillVerticalGradient(std::uint32_t topRgb, std::uint32_t bottomRgb) {
  std::uint8_t* p = pixelBytes(pixels_);
  for (int y = 0; y < height_; ++y) {
    const double t = (y + 0.5) / height_;
    std::uint8_t colour[3];
    for (int c = 0; c < 3; ++c) {
      const int shift = 16 - 8 * c;
      const int from = channel(topRgb, shift);
      colour[c] = static_cast<std::uint8_t>(rounded(from + (channel(bottomRgb, shift) - from) * t));
    }
    for (int x = 0; x < width_; ++x, p += 3) std::copy(colour, colour + 3, p);
  }
}

void RgbFrame::vignette(double strength) {
  if (strength <= 0) return;
  const double cx = width_ / 2.0;
  const double cy = height_ / 2.0;
  const double reach = std::sqrt(cx * cx + cy * cy);
  std::uint8_t* p = pixelBytes(pixels_);
  for (int y = 0; y < height_; ++y) {
    const double dy = y + 0.5 - cy;
    for (int x = 0; x < width_; ++x, p += 3) {
      const double dx = x + 0.5 - cx;
      const double d = std::sqrt(dx * dx + dy * dy) / reach;
      const double t = std::clamp((d - kVignetteStart) / (1 - kVignetteStart), 0.0, 1.0);
      const int k = rounded(strength * t * 255);
      if (k == 0) continue;
      for (int c = 0; c < 3; ++c) p[c] = static_cast<std::uint8_t>((p[c] * (255 - k) + 127) / 255);
    }
  }
}

void RgbFrame::placePhoto(const QByteArray& rgba, int photoWidth, int photoHeight, bool contain,
                          std::uint32_t background, double focusX, double focusY, double blur,
                          double zoom) {
  if (!contain && zoom == 1 && focusX == 0 && focusY == 0) {
    coverWith(rgba, photoWidth, photoHeight, blur);
    return;
  }
  const double factor = reductionFor(blur);
  const int workWidth = std::max(1, rounded(width_ / factor));
  const int workHeight = std::max(1, rounded(height_ / factor));
  RgbFrame work(workWidth, workHeight);
  work.pixels_ = filled(workWidth, workHeight, background);
  const PhotoPlacement place =
      photoPlacement(photoWidth, photoHeight, contain, workWidth, workHeight, focusX, focusY, zoom);
  const int left = rounded(place.destination.left());
  const int top = rounded(place.destination.top());
  const int width = rounded(place.destination.left() + place.destination.width()) - left;
  const int height = rounded(place.destination.top() + place.destination.height()) - top;
  if (width > 0 && height > 0 && place.source.width() > 0 && place.source.height() > 0) {
    const QByteArray layer =
        resample(rgba, photoWidth, photoHeight, 4, width, height, place.source);
    work.draw(layer, width, height, left, top, true);
  }
  finishFrom(std::move(work.pixels_), workWidth, workHeight, blur, factor);
}

void RgbFrame::coverWith(const QByteArray& rgba, int photoWidth, int photoHeight, double blur) {
  const double factor = reductionFor(blur);
  const int workWidth = std::max(1, rounded(width_ / factor));
  const int workHeight = std::max(1, rounded(height_ / factor));
  const double scale = std::max(static_cast<double>(workWidth) / photoWidth,
                                static_cast<double>(workHeight) / photoHeight);
  const double sourceWidth = workWidth / scale;
  const double sourceHeight = workHeight / scale;
  const QByteArray covered =
      resample(rgba, photoWidth, photoHeight, 4, workWidth, workHeight,
               QRectF((photoWidth - sourceWidth) / 2, (photoHeight - sourceHeight) / 2, sourceWidth,
                      sourceHeight));
  // Premultiplied colour without its alpha: transparency comes out black.
  QByteArray work(static_cast<qsizetype>(workWidth) * workHeight * 3, Qt::Uninitialized);
  const char* from = covered.constData();
  char* to = work.data();
  for (qsizetype i = 0, n = static_cast<qsizetype>(workWidth) * workHeight; i < n; ++i) {
    std::copy(from + i * 4, from + i * 4 + 3, to + i * 3);
  }
  finishFrom(std::move(work), workWidth, workHeight, blur, factor);
}

void RgbFrame::finishFrom(QByteArray work, int workWidth, int workHeight, double blur,
                          double factor) {
  if (blur >= 0.5) work = gaussianBlurRgb(work, workWidth, workHeight, blur / factor);
  if (workWidth != width_ || workHeight != height_) {
    work = resample(work, workWidth, workHeight, 3, width_, height_,
                    QRectF(0, 0, workWidth, workHeight));
  }
  pixels_ = std::move(work);
}

QByteArray RgbFrame::encodeJpeg() const {
  const QImage image(reinterpret_cast<const uchar*>(pixels_.constData()), width_, height_,
                     static_cast<qsizetype>(width_) * 3, QImage::Format_RGB888);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kJpegQuality);
  writer.write(image);
  return out;
}

}  // namespace tolvara
