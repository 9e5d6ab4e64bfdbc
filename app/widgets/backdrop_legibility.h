// How opaque a scrim must be for text to stay readable over a picture, measured on a small
// sample of the picture; the part of that sample under the navigation chrome; and a colour
// pushed towards the text colour until it reads over the backdrop.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <memory>
#include <vector>

namespace tolvara {

struct TlColors;

// Info the backdrop shares with child widgets.
struct BackdropSampling {
  std::shared_ptr<const QByteArray> pixels;  // straight RGBA, rows top to bottom
  int sampleWidth = 0;
  QColor tint;  // the scrim's colour
  double scrimOpacity = 1.0;
  int rows() const;
  // Equal when the pixels are the same buffer and the rest matches.
  bool operator==(const BackdropSampling& other) const;
};

// The least scrim opacity (0..1) under which, after the scrim is laid over every pixel, all but
// one pixel in 200 give each text colour its contrast target (capped at 0.97 of what that colour
// reaches on the bare scrim). 0 for an empty sample.
double legibleScrimOpacity(const QByteArray& rgba, const QColor& scrim,
                           const std::vector<QColor>& textColors, double targetContrast);

// The first mix of `color` towards `text` (in twentieths) that is at least as far from the
// background's brightness as `textMuted`; `text` when none is.
QColor legibleOverBackdrop(const QColor& color, const TlColors& tokens);

enum class ChromePlacement { side, bottom };

// The window area the chrome covers, in logical pixels.
QRectF chromeRegion(ChromePlacement placement, double extent, const QSizeF& window,
                    const QMarginsF& safeInsets = {});

// Opaque sample pixels beneath `region`, with the sample scaled to fill the window (centred,
// cropped) and the backdrop scrim already blended in.
QByteArray pixelsUnderRegion(const BackdropSampling& sampling, const QSizeF& window,
                             const QRectF& region);

}  // namespace tolvara
