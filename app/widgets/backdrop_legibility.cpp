#include "widgets/backdrop_legibility.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "theme/color_math.h"
#include "theme/tl_colors.h"

namespace tolvara {

namespace {

const std::array<double, 256>& backdropSrgbToLinear() {
  static const std::array<double, 256> table = [] {
    std::array<double, 256> t{};
    for (int c = 0; c < 256; ++c) {
      const double v = c / 255.0;
      t[c] = v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    }
    return t;
  }();
  return table;
}

int backdropScrimChannel(int scrim, int pixel, double opacity) {
  return static_cast<int>(std::lround(scrim * opacity + pixel * (1 - opacity)));
}

}  // namespace

int BackdropSampling::rows() const {
  if (!pixels || sampleWidth <= 0) return 0;
  return static_cast<int>(pixels->size() / 4 / sampleWidth);
}

bool BackdropSampling::operator==(const BackdropSampling& other) const {
  return pixels == other.pixels && sampleWidth == other.sampleWidth && tint == other.tint &&
         scrimOpacity == other.scrimOpacity;
}

double legibleScrimOpacity(const QByteArray& rgba, const QColor& scrim,
                           const std::vector<QColor>& textColors, double targetContrast) {
  const qsizetype n = rgba.size() / 4;
  if (n == 0) return 0;
  const int sr = scrim.red(), sg = scrim.green(), sb = scrim.blue();
  struct Text {
    double luminance;
    double target;
  };
  std::vector<Text> texts;
  for (const QColor& color : textColors) {
    const QColor text = opaque(color);
    texts.push_back({relativeLuminance(text),
                     std::min(targetContrast, 0.97 * contrastRatio(text, opaque(scrim)))});
  }
  const qsizetype allowed = n / 200;
  const auto& lin = backdropSrgbToLinear();
  const auto* bytes = reinterpret_cast<const unsigned char*>(rgba.constData());
  const auto legible = [&](double a) {
    qsizetype failures = 0;
    for (qsizetype i = 0; i < n; ++i) {
      const unsigned char* p = bytes + i * 4;
      const double luminance = 0.2126 * lin[backdropScrimChannel(sr, p[0], a)] +
                               0.7152 * lin[backdropScrimChannel(sg, p[1], a)] +
                               0.0722 * lin[backdropScrimChannel(sb, p[2], a)];
      for (const Text& t : texts) {
        const double contrast =
            (std::max(t.luminance, luminance) + 0.05) / (std::min(t.luminance, luminance) + 0.05);
        if (contrast < t.target) {
          if (++failures > allowed) return false;  // stop at the first pixel over the allowance
          break;
        }
      }
    }
    return true;
  };
  if (legible(0)) return 0;
  double low = 0, high = 1;
  for (int i = 0; i < 10; ++i) {
    const double mid = (low + high) / 2;
    if (legible(mid))
      high = mid;
    else
      low = mid;
  }
  return high;
}

QColor legibleOverBackdrop(const QColor& color, const TlColors& tokens) {
  const double muted = relativeLuminance(tokens.textMuted);
  for (int i = 0; i <= 20; ++i) {
    const QColor mix = mixColors(color, tokens.text, i / 20.0);
    const double luminance = relativeLuminance(mix);
    if (tokens.isDark ? luminance >= muted : luminance <= muted) return mix;
  }
  return tokens.text;
}

QRectF chromeRegion(ChromePlacement placement, double extent, const QSizeF& window,
                    const QMarginsF& safeInsets) {
  if (placement == ChromePlacement::side)
    return QRectF(0, 0, extent + safeInsets.left(), window.height());
  const double top = window.height() - extent - safeInsets.bottom();
  return QRectF(0, top, window.width(), window.height() - top);
}

QByteArray pixelsUnderRegion(const BackdropSampling& sampling, const QSizeF& window,
                             const QRectF& region) {
  const int width = sampling.sampleWidth;
  const int rows = sampling.rows();
  if (width <= 0 || rows <= 0 || window.isEmpty()) return {};
  const double scale = std::max(window.width() / width, window.height() / rows);
  const double dx = (window.width() - width * scale) / 2;
  const double dy = (window.height() - rows * scale) / 2;
  const int x0 = std::clamp(static_cast<int>(std::floor((region.left() - dx) / scale)), 0, width);
  const int y0 = std::clamp(static_cast<int>(std::floor((region.top() - dy) / scale)), 0, rows);
  const int x1 = std::clamp(static_cast<int>(std::ceil((region.right() - dx) / scale)), 0, width);
  const int y1 = std::clamp(static_cast<int>(std::ceil((region.bottom() - dy) / scale)), 0, rows);
  QByteArray out;
  if (x1 <= x0 || y1 <= y0) return out;
  out.reserve(static_cast<qsizetype>(x1 - x0) * (y1 - y0) * 4);
  const auto* bytes = reinterpret_cast<const unsigned char*>(sampling.pixels->constData());
  const double a = sampling.scrimOpacity;
  const QColor& tint = sampling.tint;
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      const unsigned char* p = bytes + (static_cast<qsizetype>(y) * width + x) * 4;
      out.append(static_cast<char>(backdropScrimChannel(tint.red(), p[0], a)));
      out.append(static_cast<char>(backdropScrimChannel(tint.green(), p[1], a)));
      out.append(static_cast<char>(backdropScrimChannel(tint.blue(), p[2], a)));
      out.append(static_cast<char>(255));
    }
  }
  return out;
}

}  // namespace tolvara
