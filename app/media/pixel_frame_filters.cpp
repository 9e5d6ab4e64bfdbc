#include "media/pixel_frame_filters.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace tolvara {

namespace {

std::uint8_t channelOf(double value) {
  return static_cast<std::uint8_t>(std::clamp(std::round(value), 0.0, 255.0));
}

// Per output index along one axis: the first source index and that many weights in a row of
// `stride`.
struct TapTable {
  int stride = 1;
  std::vector<int> first;
  std::vector<int> count;
  std::vector<float> weights;
};

TapTable tapTable(int sourceLength, int destinationLength, double offset, double span) {
  TapTable table;
  const double step = span / destinationLength;
  const double support = std::max(1.0, step);
  table.stride = static_cast<int>(std::ceil(2 * support)) + 2;
  const auto n = static_cast<std::size_t>(destinationLength);
  table.first.resize(n);
  table.count.resize(n);
  table.weights.assign(n * static_cast<std::size_t>(table.stride), 0.0f);
  for (int i = 0; i < destinationLength; ++i) {
    const double centre = offset + (i + 0.5) * step - 0.5;
    int lo = std::max(0, static_cast<int>(std::floor(centre - support)) + 1);
    int hi = std::min(sourceLength - 1, static_cast<int>(std::ceil(centre + support)) - 1);
    if (hi < lo) {
      lo = hi = std::clamp(static_cast<int>(std::round(centre)), 0, sourceLength - 1);
    }
    const int count = std::min(table.stride, hi - lo + 1);
    float* w = &table.weights[static_cast<std::size_t>(i) * static_cast<std::size_t>(table.stride)];
    float sum = 0;
    for (int k = 0; k < count; ++k) {
      w[k] = static_cast<float>(std::max(0.0, 1 - std::abs(lo + k - centre) / support));
      sum += w[k];
    }
    if (sum <= 0) {
      w[0] = 1;
      sum = 1;
    }
    for (int k = 0; k < count; ++k) w[k] /= sum;
    table.first[static_cast<std::size_t>(i)] = lo;
    table.count[static_cast<std::size_t>(i)] = count;
  }
  return table;
}

}  // namespace

QByteArray resample(const QByteArray& pixels, int sourceWidth, int sourceHeight, int channels,
                    int destinationWidth, int destinationHeight, const QRectF& source) {
  if (destinationWidth <= 0 || destinationHeight <= 0 || sourceWidth <= 0 || sourceHeight <= 0 ||
      (channels != 3 && channels != 4) ||
      pixels.size() < static_cast<qsizetype>(sourceWidth) * sourceHeight * channels) {
    return {};
  }
  const TapTable across = tapTable(sourceWidth, destinationWidth, source.x(), source.width());
  const TapTable down = tapTable(sourceHeight, destinationHeight, source.y(), source.height());
  // Only the source rows some vertical tap touches are filtered horizontally.
  int rowStart = sourceHeight;
  int rowEnd = -1;
  for (int i = 0; i < destinationHeight; ++i) {
    const auto index = static_cast<std::size_t>(i);
    rowStart = std::min(rowStart, down.first[index]);
    rowEnd = std::max(rowEnd, down.first[index] + down.count[index] - 1);
  }
  const auto dw = static_cast<std::size_t>(destinationWidth);
  const auto ch = static_cast<std::size_t>(channels);
  const auto stride = static_cast<std::size_t>(across.stride);
  std::vector<float> rows(static_cast<std::size_t>(rowEnd - rowStart + 1) * dw * ch);
  const std::uint8_t* in = pixelBytes(pixels);
  for (int y = rowStart; y <= rowEnd; ++y) {
    const std::uint8_t* line =
        in + static_cast<std::size_t>(y) * static_cast<std::size_t>(sourceWidth) * ch;
    float* out = &rows[static_cast<std::size_t>(y - rowStart) * dw * ch];
    for (std::size_t x = 0; x < dw; ++x) {
      const float* w = &across.weights[x * stride];
      const std::uint8_t* p = line + static_cast<std::size_t>(across.first[x]) * ch;
      const int count = across.count[x];
      float* o = out + x * ch;
      if (channels == 4) {
        float r = 0, g = 0, b = 0, a = 0;
        for (int k = 0; k < count; ++k, p += 4) {
          const float aw = p[3] * w[k];
          r += p[0] * aw;
          g += p[1] * aw;
          b += p[2] * aw;
          a += aw;
        }
        o[0] = r / 255;
        o[1] = g / 255;
        o[2] = b / 255;
        o[3] = a;
      } else {
        float r = 0, g = 0, b = 0;
        for (int k = 0; k < count; ++k, p += 3) {
          r += p[0] * w[k];
          g += p[1] * w[k];
          b += p[2] * w[k];
        }
        o[0] = r;
        o[1] = g;
        o[2] = b;
      }
    }
  }
  QByteArray result(static_cast<qsizetype>(dw * static_cast<std::size_t>(destinationHeight) * ch),
                    Qt::Uninitialized);
  std::uint8_t* out = pixelBytes(result);
  const auto downStride = static_cast<std::size_t>(down.stride);
  std::vector<float> sums(dw * ch);
  for (int y = 0; y < destinationHeight; ++y) {
    const auto index = static_cast<std::size_t>(y);
    const float* w = &down.weights[index * downStride];
    std::fill(sums.begin(), sums.end(), 0.0f);
    for (int k = 0; k < down.count[index]; ++k) {
      const float* row =
          &rows[static_cast<std::size_t>(down.first[index] + k - rowStart) * dw * ch];
      for (std::size_t j = 0; j < dw * ch; ++j) sums[j] += row[j] * w[k];
    }
    std::uint8_t* line = out + index * dw * ch;
    for (std::size_t j = 0; j < dw * ch; ++j) line[j] = channelOf(sums[j]);
  }
  return result;
}

QByteArray gaussianBlurRgb(const QByteArray& rgb, int width, int height, double sigma) {
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<qsizetype>(width) * height * 3) {
    return rgb;
  }
  const int radius = std::max(1, static_cast<int>(std::ceil(3 * sigma)));
  std::vector<double> kernel(static_cast<std::size_t>(2 * radius + 1));
  double total = 0;
  for (int i = -radius; i <= radius; ++i) {
    const double weight = std::exp(-(static_cast<double>(i) * i) / (2 * sigma * sigma));
    kernel[static_cast<std::size_t>(i + radius)] = weight;
    total += weight;
  }
  for (double& weight : kernel) weight /= total;

  const auto w = static_cast<std::size_t>(width);
  const auto h = static_cast<std::size_t>(height);
  const std::uint8_t* in = pixelBytes(rgb);
  std::vector<float> across(w * h * 3);
  for (std::size_t y = 0; y < h; ++y) {
    const std::uint8_t* line = in + y * w * 3;
    for (int x = 0; x < width; ++x) {
      double r = 0, g = 0, b = 0;
      for (int i = -radius; i <= radius; ++i) {
        const auto sx = static_cast<std::size_t>(std::clamp(x + i, 0, width - 1));
        const double k = kernel[static_cast<std::size_t>(i + radius)];
        r += line[sx * 3] * k;
        g += line[sx * 3 + 1] * k;
        b += line[sx * 3 + 2] * k;
      }
      float* o = &across[(y * w + static_cast<std::size_t>(x)) * 3];
      o[0] = static_cast<float>(r);
      o[1] = static_cast<float>(g);
      o[2] = static_cast<float>(b);
    }
  }
  QByteArray result(rgb.size(), Qt::Uninitialized);
  std::uint8_t* out = pixelBytes(result);
  std::vector<double> sums(w * 3);
  for (int y = 0; y < height; ++y) {
    std::fill(sums.begin(), sums.end(), 0.0);
    for (int i = -radius; i <= radius; ++i) {
      const auto sy = static_cast<std::size_t>(std::clamp(y + i, 0, height - 1));
      const double k = kernel[static_cast<std::size_t>(i + radius)];
      const float* row = &across[sy * w * 3];
      for (std::size_t j = 0; j < w * 3; ++j) sums[j] += row[j] * k;
    }
    std::uint8_t* line = out + static_cast<std::size_t>(y) * w * 3;
    for (std::size_t j = 0; j < w * 3; ++j) line[j] = channelOf(sums[j]);
  }
  return result;
}

QByteArray applyColorMatrix(const QByteArray& rgba, const ColorMatrix& m) {
  QByteArray result = rgba;
  std::uint8_t* p = pixelBytes(result);
  const auto n = static_cast<std::size_t>(result.size()) / 4;
  for (std::size_t i = 0; i < n; ++i, p += 4) {
    const double r = p[0], g = p[1], b = p[2], a = p[3];
    p[0] = channelOf(m[0] * r + m[1] * g + m[2] * b + m[3] * a + m[4]);
    p[1] = channelOf(m[5] * r + m[6] * g + m[7] * b + m[8] * a + m[9]);
    p[2] = channelOf(m[10] * r + m[11] * g + m[12] * b + m[13] * a + m[14]);
  }
  return result;
}

OrientedPixels orientRgba(const QByteArray& rgba, int width, int height, bool mirror,
                          int quarterTurns) {
  const int t = quarterTurns & 3;
  if ((t == 0 && !mirror) || width <= 0 || height <= 0 ||
      rgba.size() < static_cast<qsizetype>(width) * height * 4) {
    return {rgba, width, height};
  }
  const int outWidth = t % 2 == 1 ? height : width;
  const int outHeight = t % 2 == 1 ? width : height;
  QByteArray result(static_cast<qsizetype>(width) * height * 4, Qt::Uninitialized);
  const char* in = rgba.constData();
  char* out = result.data();
  for (int y = 0; y < outHeight; ++y) {
    for (int x = 0; x < outWidth; ++x) {
      const int xm = mirror ? outWidth - 1 - x : x;
      int sx = xm;
      int sy = y;
      switch (t) {
        case 1:
          sx = y;
          sy = height - 1 - xm;
          break;
        case 2:
          sx = width - 1 - xm;
          sy = height - 1 - y;
          break;
        case 3:
          sx = width - 1 - y;
          sy = xm;
          break;
        default:
          break;
      }
      const auto to = (static_cast<std::size_t>(y) * static_cast<std::size_t>(outWidth) +
                       static_cast<std::size_t>(x)) *
                      4;
      const auto from = (static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) +
                         static_cast<std::size_t>(sx)) *
                        4;
      std::memcpy(out + to, in + from, 4);
    }
  }
  return {result, outWidth, outHeight};
}

}  // namespace tolvara
