// How each network is shown: its tile colour, glyph or letters, and optional gradient.
#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "theme/tl_colors.h"

class QPainter;

namespace tolvara {

struct PlatformBrand {
  QColor color;
  std::optional<QColor> darkColor;
  QColor foreground;
  std::optional<char32_t> icon;  // code point of the icon font
  bool solidIcon = false;        // from the solid set rather than the brands set
  std::optional<QString> letters;
  std::optional<TlGradient> gradient;

  // The fill of the tile for a brightness: the gradient, else the (dark) colour.
  QBrush tileBrush(bool dark, const QRectF& box) const;
};

PlatformBrand brandFor(const QString& platformId);
// A stable generated brand for ids that have no row of their own.
PlatformBrand fallbackBrand(const QString& platformId);
// The picture that ships for a network, if any: "assets/platforms/<id>.png".
std::optional<QString> platformIconAsset(const QString& platformId);

struct PlatformTileOptions {
  std::optional<double> radius;
  bool circular = false;
  bool muted = false;
  bool dark = false;
  QColor divider = QColor(0, 0, 0, 31);
};

// Paints a network's tile into `box`: its picture when one ships, else the brand tile with the
// glyph (or letters) at half the tile's size.
void paintPlatformTile(QPainter& painter, const QRectF& box, const QString& platformId,
                       const PlatformTileOptions& options);
// Paints only the glyph (icon or letters) of a network, centred in a square of side `size`.
void paintPlatformGlyph(QPainter& painter, const QRectF& box, const QString& platformId,
                        double size);

}  // namespace tolvara
