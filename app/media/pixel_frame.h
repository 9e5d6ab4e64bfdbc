// The picture being composed in a background worker: three bytes a pixel, no alpha, with the
// operations that lay photos, colours, gradients and the words layer over it. Every operation is
// exact integer or float arithmetic on plain arrays, so the same inputs give the same picture on
// any thread and any machine.
#pragma once

#include <QByteArray>
#include <QPointF>
#include <QRectF>
#include <cstdint>

namespace tolvara {

// Where a photo lands in a frame: the frame rectangle it covers and the photo rectangle shown
// there, both in floating-point pixels.
struct PhotoPlacement {
  QRectF destination;
  QRectF source;
};

// `contain` fits the whole photo, otherwise it covers the frame; focus −1..1 (clamped) moves an
// overhanging photo towards that edge; `zoom` scales on top of the fit.
[[nodiscard]] PhotoPlacement photoPlacement(int photoWidth, int photoHeight, bool contain,
                                            double frameWidth, double frameHeight, double focusX,
                                            double focusY, double zoom);

// The direction of a gradient at `degrees` (0 runs top to bottom, 90 left to right) and half the
// length of its line across a width × height rectangle (never 0).
struct GradientAxis {
  double sine = 0;
  double cosine = 1;
  double half = 0.000001;
};
[[nodiscard]] GradientAxis gradientAxis(double width, double height, double degrees);

// The ends of the gradient line across `rect`, for painting the same gradient on screen.
struct GradientEnds {
  QPointF start;
  QPointF end;
};
[[nodiscard]] GradientEnds linearGradientEnds(const QRectF& rect, double degrees);

// Colours are 0xAARRGGBB; where only the colour counts the alpha byte is ignored.
class RgbFrame {
 public:
  // Black.
  RgbFrame(int width, int height);
  // These pixels (width × height × 3 bytes, as `pixels` gives them).
  RgbFrame(int width, int height, QByteArray pixels);

  [[nodiscard]] int width() const { return width_; }
  [[nodiscard]] int height() const { return height_; }
  // R, G, B per pixel, rows top to bottom, no padding.
  [[nodiscard]] const QByteArray& pixels() const { return pixels_; }
  // The same bytes for steps that change pixels in place (patterns, noise, shapes).
  [[nodiscard]] std::uint8_t* mutablePixels() {
    return reinterpret_cast<std::uint8_t*>(pixels_.data());
  }

  // Lays an RGBA layer with its top-left at (left, top); what falls outside is ignored. The
  // layer's colour bytes are straight unless `premultiplied`.
  void draw(const QByteArray& layer, int layerWidth, int layerHeight, int left, int top,
            bool premultiplied = false);
  void blendColor(std::uint32_t argb);
  void blendLinearGradient(std::uint32_t startArgb, std::uint32_t endArgb, double degrees);
  // Alpha of the two colours is ignored.
  void fillVerticalGradient(std::uint32_t topRgb, std::uint32_t bottomRgb);
  // Strength 0..1: the corners darken by up to strength × 255.
  void vignette(double strength);
  // Replaces the content with a straight RGBA photo placed by `photoPlacement` over `background`,
  // blurred by a Gaussian of `blur` frame pixels.
  void placePhoto(const QByteArray& rgba, int photoWidth, int photoHeight, bool contain,
                  std::uint32_t background, double focusX, double focusY, double blur, double zoom);
  // Replaces the content with the photo scaled to cover the frame from its centre, blurred;
  // transparent parts come out black.
  void coverWith(const QByteArray& rgba, int photoWidth, int photoHeight, double blur);

  // Quality 92, three channels, no EXIF.
  [[nodiscard]] QByteArray encodeJpeg() const;

 private:
  // Blurs (sigma `blur` / factor), brings a reduced work frame back to this size and takes it.
  void finishFrom(QByteArray work, int workWidth, int workHeight, double blur, double factor);

  int width_;
  int height_;
  QByteArray pixels_;
};

}  // namespace tolvara
