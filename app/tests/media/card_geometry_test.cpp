// Card geometry: the unit, the frame, anchored placement, the cover and waveform rectangles and
// the picture areas text keeps clear of, including a template's own artwork.
#include <gtest/gtest.h>

#include <cmath>

#include "media/card_geometry.h"
#include "media/card_templates.h"

namespace tolvara {
namespace {

TEST(CardGeometryTest, UnitAndFrame) {
  EXPECT_DOUBLE_EQ(cardUnit({1080, 1920}), 1.0);
  EXPECT_DOUBLE_EQ(cardUnit({2160, 4000}), 2.0);
  EXPECT_DOUBLE_EQ(cardUnit({540, 300}), 300.0 / 1080);
  struct Case {
    QSizeF size;
    CardSafeInsets safe;
    double margin;
    QRectF frame;
  };
  const Case cases[] = {
      {{1080, 1080}, {}, 80, QRectF(80, 80, 920, 920)},
      {{1080, 1920}, {0, 240, 150, 440}, 80, QRectF(80, 320, 1080 - 80 - 230, 1920 - 320 - 520)},
      {{2160, 2160}, {10, 0, 0, 0}, 40, QRectF(100, 80, 2160 - 180, 2000)},
      // No width or no height left: the whole card.
      {{1080, 1080}, {}, 540, QRectF(0, 0, 1080, 1080)},
      {{1080, 1080}, {0, 500, 0, 500}, 40, QRectF(0, 0, 1080, 1080)},
  };
  for (const Case& c : cases) EXPECT_EQ(cardFrameOf(c.size, c.safe, c.margin), c.frame);
}

TEST(CardGeometryTest, PlacementByAnchorAndOffsets) {
  const QRectF frame(100, 200, 800, 400);
  const QSizeF size(200, 100);
  struct Case {
    CardAnchor anchor;
    double offsetX, offsetY;
    QPointF topLeft;
  };
  const Case cases[] = {
      {CardAnchor::topLeft, 0, 0, {100, 200}},          {CardAnchor::topCenter, 0, 0, {400, 200}},
      {CardAnchor::center, 0, 0, {400, 350}},           {CardAnchor::bottomRight, 0, 0, {700, 500}},
      {CardAnchor::centerLeft, 0.25, -0.5, {300, 150}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(placeInFrame(frame, size, c.anchor, c.offsetX, c.offsetY), QRectF(c.topLeft, size));
  }
  CardCoverLayer cover;  // 0.6 of the shorter side, top centre
  EXPECT_EQ(cardCoverRect(cover, frame), QRectF(380, 200, 240, 240));
  CardWaveformLayer wave;  // full width, 0.16 high, bottom centre
  EXPECT_EQ(cardWaveformRect(wave, frame), QRectF(100, 600 - 64, 800, 64));
}

TEST(CardGeometryTest, RotatedCoverKeepsItsBoundingSquareClear) {
  const QRectF frame(0, 0, 1000, 1000);
  CardDesign design;
  design.cover.size = 0.5;
  design.cover.anchor = CardAnchor::center;
  for (const auto& [degrees, side] :
       {std::pair{0.0, 500.0}, std::pair{45.0, 500 * std::sqrt(2.0)}, std::pair{90.0, 500.0},
        std::pair{-135.0, 500 * std::sqrt(2.0)}}) {
    design.cover.rotation = degrees;
    const auto areas = cardLayerPictureAreas(design, frame, true, true);
    ASSERT_EQ(areas.size(), 2U);
    EXPECT_NEAR(areas[0].width(), side, 1e-9);
    EXPECT_NEAR(areas[0].height(), side, 1e-9);
    EXPECT_NEAR(areas[0].center().x(), 500, 1e-9);
    EXPECT_NEAR(areas[0].center().y(), 500, 1e-9);
    EXPECT_EQ(areas[1], cardWaveformRect(design.waveform, frame));
  }
  EXPECT_TRUE(cardLayerPictureAreas(design, frame, false, false).empty());
  EXPECT_EQ(cardLayerPictureAreas(design, frame, false, true).size(), 1U);
}

TEST(CardGeometryTest, TemplateArtworkCountsOnlyWhileItsLayersAreUnchanged) {
  const QSizeF size(1080, 1080);
  const CardDesign vinyl = cardTemplateById(std::string("vinyl"))->design(CardKind::audio);
  const QRectF frame = cardFrameOf(size, {}, vinyl.margin);
  const double s = std::min(frame.width(), frame.height());
  const auto areas = cardPictureAreas(vinyl, size, {}, true, false);
  ASSERT_EQ(areas.size(), 1U);
  const QRectF own = cardLayerPictureAreas(vinyl, frame, true, false).front();
  const QRectF art(QPointF(frame.center().x() - 0.292 * s, frame.top() - 0.012 * s),
                   QPointF(frame.center().x() + 0.292 * s, frame.top() + 0.572 * s));
  EXPECT_EQ(areas.front(), own | art);
  EXPECT_NE(areas.front(), own);
  // Moving the cover, or another margin, drops the artwork.
  CardDesign moved = vinyl;
  moved.cover.offsetX += 0.1;
  EXPECT_EQ(cardPictureAreas(moved, size, {}, true, false).front(),
            cardLayerPictureAreas(moved, frame, true, false).front());
  CardDesign margin = vinyl;
  margin.margin += 1;
  EXPECT_EQ(cardPictureAreas(margin, size, {}, true, false),
            cardLayerPictureAreas(margin, cardFrameOf(size, {}, margin.margin), true, false));

  // The gradient wave's band reaches past the frame's sides.
  const CardDesign wave = cardTemplateById(std::string("gradientWave"))->design(CardKind::audio);
  const QRectF waveFrame = cardFrameOf({1080, 1920}, {}, wave.margin);
  const QRectF band = cardPictureAreas(wave, {1080, 1920}, {}, false, true).back();
  EXPECT_NEAR(band.left(), waveFrame.left() - 0.012 * waveFrame.width(), 1e-9);
  EXPECT_NEAR(band.bottom(),
              std::max(waveFrame.top() + 1.012 * waveFrame.height(),
                       cardWaveformRect(wave.waveform, waveFrame).bottom()),
              1e-9);
}

}  // namespace
}  // namespace tolvara
