// Where the parts of a designed card land on a card of a given pixel size: the card unit, the
// frame inside the margin and safe insets, layers placed by anchor and offsets, and the picture
// areas that text keeps clear of. Pure functions, also used by the pixel compositor.
#pragma once

#include <QRectF>
#include <QSizeF>
#include <vector>

#include "media/card_design.h"

namespace tolvara {

// Insets in card lengths where a network's own buttons cover the picture; zero for none.
struct CardSafeInsets {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  bool operator==(const CardSafeInsets&) const = default;
};

// The shorter side ÷ 1080: a design length L is drawn as L × unit pixels.
[[nodiscard]] double cardUnit(QSizeF size);

// The card minus the margin and safe insets; the whole card when nothing would be left.
[[nodiscard]] QRectF cardFrameOf(QSizeF size, const CardSafeInsets& safe, double margin);

// A rectangle of `size` in the anchor's grid cell of the frame, moved by offsets (fractions of
// the frame).
[[nodiscard]] QRectF placeInFrame(const QRectF& frame, QSizeF size, CardAnchor anchor,
                                  double offsetX, double offsetY);

// The cover's square before rotation.
[[nodiscard]] QRectF cardCoverRect(const CardCoverLayer& cover, const QRectF& frame);
[[nodiscard]] QRectF cardWaveformRect(const CardWaveformLayer& layer, const QRectF& frame);

// The cover's area (the square bounding it when rotated) and then the waveform's, as flagged.
[[nodiscard]] std::vector<QRectF> cardLayerPictureAreas(const CardDesign& design,
                                                        const QRectF& frame, bool cover,
                                                        bool waveform);

// As cardLayerPictureAreas on the design's frame, extended by the template's own artwork while
// the design still draws that template's margin, cover and waveform unchanged.
[[nodiscard]] std::vector<QRectF> cardPictureAreas(const CardDesign& design, QSizeF size,
                                                   const CardSafeInsets& safe, bool cover,
                                                   bool waveform);

}  // namespace tolvara
