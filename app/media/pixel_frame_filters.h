// Pure pixel filters on byte arrays for the background compositor: resampling, Gaussian blur,
// the colour matrix and quarter turns. None changes its input.
#pragma once

#include <QByteArray>
#include <QRectF>
#include <array>
#include <cstdint>

namespace tolvara {

// The bytes of a pixel array, as the filters read and write them.
[[nodiscard]] inline const std::uint8_t* pixelBytes(const QByteArray& pixels) {
  return reinterpret_cast<const std::uint8_t*>(pixels.constData());
}
[[nodiscard]] inline std::uint8_t* pixelBytes(QByteArray& pixels) {
  return reinterpret_cast<std::uint8_t*>(pixels.data());
}

// A triangle filter as wide as the reduction (so shrinking averages every covered pixel and
// enlarging interpolates linearly) from the `source` rectangle to dw × dh. `channels` is 3 (RGB)
// or 4 (straight RGBA); a 4-channel result is premultiplied.
[[nodiscard]] QByteArray resample(const QByteArray& pixels, int sourceWidth, int sourceHeight,
                                  int channels, int destinationWidth, int destinationHeight,
                                  const QRectF& source);

// Edges repeat the edge pixel.
[[nodiscard]] QByteArray gaussianBlurRgb(const QByteArray& rgb, int width, int height,
                                         double sigma);

// A 4 × 5 matrix row by row over 0..255 channels; the fifth column is an offset. Alpha is kept.
using ColorMatrix = std::array<double, 20>;
[[nodiscard]] QByteArray applyColorMatrix(const QByteArray& rgba, const ColorMatrix& matrix);

struct OrientedPixels {
  QByteArray rgba;
  int width = 0;
  int height = 0;
};
// Turns `quarterTurns` clockwise (taken modulo 4, so −1 is three) and then mirrors left to right
// when asked. Without either the input itself comes back, not a copy.
[[nodiscard]] OrientedPixels orientRgba(const QByteArray& rgba, int width, int height, bool mirror,
                                        int quarterTurns);

}  // namespace tolvara
