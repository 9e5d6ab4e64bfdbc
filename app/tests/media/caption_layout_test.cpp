// Caption geometry and layout: safe areas, frame sizes (even ones for videos), the band and
// picture rectangles, the text direction estimate, word fitting with its shrinking and cutting,
// and where the overlay box lands.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "media/caption_geometry.h"
#include "media/caption_layout.h"

namespace tolvara {
namespace {

TEST(CaptionGeometry, SafeAreasAndFrameSizes) {
  EXPECT_EQ(captionSafeArea("tiktok", 0.5625), (CaptionInsets{0, 240, 150, 440}));
  EXPECT_EQ(captionSafeArea("instagram", 0.5625), (CaptionInsets{0, 220, 120, 360}));
  EXPECT_EQ(captionSafeArea("snapchat", 0.5), (CaptionInsets{0, 200, 0, 320}));
  EXPECT_EQ(captionSafeArea("tiktok", 0.62), CaptionInsets{}) << "0.62 is not tall";
  EXPECT_EQ(captionSafeArea("x", 0.5625), CaptionInsets{});

  struct Case {
    double aspect;
    QSize photo;
    QSize video;
  } const cases[] = {
      {9.0 / 16, {1080, 1920}, {1080, 1920}}, {4.0 / 5, {1080, 1350}, {1080, 1350}},
      {1, {1080, 1080}, {1080, 1080}},        {16.0 / 9, {1080, 608}, {1080, 608}},
      {0.7, {1080, 1543}, {1080, 1542}},      {1.91, {1080, 565}, {1080, 566}},
      {100, {1080, 11}, {1080, 16}},          {0.2, {1080, 5400}, {1080, 4096}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(captionFrameSize(c.aspect), c.photo) << c.aspect;
    const QSize video = captionVideoFrameSize(c.aspect);
    EXPECT_EQ(video, c.video) << c.aspect;
    EXPECT_EQ(video.height() % 2, 0) << c.aspect;
  }
}

TEST(CaptionGeometry, BandAndPictureRectangles) {
  struct Case {
    const char* what;
    CaptionInsets safe;
    std::optional<double> aspect;
    bool crop;
    double bandStart;
    QRectF picture;
  } const cases[] = {
      {"no safe area: band and square photo centred in the frame",
       {},
       1.0,
       false,
       320,
       {0, 520, 1080, 1080}},
      {"tiktok: the room ends at 1480 and the photo shrinks into it",
       {0, 240, 150, 440},
       1.0,
       false,
       240,
       {0, 440, 1080, 1040}},
      {"crop: the picture takes all below the band", {}, 1.0, true, 0, {0, 200, 1080, 1720}},
      {"no aspect acts as crop",
       {0, 240, 150, 440},
       std::nullopt,
       false,
       240,
       {0, 440, 1080, 1480}},
      {"a wide video sits under the band, centred together",
       {},
       16.0 / 9,
       false,
       556.25,
       {0, 756.25, 1080, 607.5}},
  };
  for (const Case& c : cases) {
    const CaptionBandGeometry g =
        captionBandGeometry(QSizeF(1080, 1920), c.safe, c.aspect, c.crop, 200);
    EXPECT_DOUBLE_EQ(g.bandStart, c.bandStart) << c.what;
    EXPECT_EQ(g.pictureRect, c.picture) << c.what;
    EXPECT_EQ(g.bandRect, QRectF(0, 0, 1080, c.picture.top())) << c.what << ": band down to it";
  }
}

TEST(CaptionLayout, DirectionAndAlignment) {
  struct Case {
    const char* words;
    Qt::LayoutDirection direction;
  } const cases[] = {
      {"hello world", Qt::LeftToRight},
      {"مرحبا بالعالم", Qt::RightToLeft},
      {"one مرحبا", Qt::RightToLeft},
      {"one two three مرحبا", Qt::LeftToRight},
      {"http://example.com مرحبا", Qt::RightToLeft},
      {"«مرحبا» hi there", Qt::LeftToRight},
      {"123 456 !", Qt::LeftToRight},
      {"", Qt::LeftToRight},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(estimatedCaptionDirection(QString::fromUtf8(c.words)), c.direction) << c.words;
  }
  EXPECT_EQ(captionAlignmentFactor(TextCardAlignment::left, Qt::LeftToRight), 0);
  EXPECT_EQ(captionAlignmentFactor(TextCardAlignment::left, Qt::RightToLeft), 1);
  EXPECT_EQ(captionAlignmentFactor(TextCardAlignment::right, Qt::RightToLeft), 0);
  EXPECT_EQ(captionAlignmentFactor(TextCardAlignment::distributed, Qt::RightToLeft), 0.5);
}

const QString kLongWords =
    QString(
        "A long caption that keeps going so that it cannot fit at the default size on a photo, "
        "with "
        "word after word after word, until even the smallest size has to give up some of its lines "
        "at the end: ")
        .repeated(4);

TEST(CaptionLayout, FittingShrinksThenCutsAndAFixedScaleNeverShrinks) {
  const CaptionStyle automatic;
  // A 1080 x 1350 photo: the words may take 0.34 x 1350 = 459 pixels.
  FittedCaption fitted =
      fitCaptionWords(kLongWords, automatic, TextCardFont::original, 900, 459, 60, 1);
  EXPECT_DOUBLE_EQ(fitted.size, 34);
  EXPECT_TRUE(fitted.text->didExceedMaxLines());
  EXPECT_LE(fitted.text->height(), 459);
  EXPECT_EQ(fitted.text->lineMetrics().size(), 11u) << "floor(459 / (34 x 1.22))";

  FittedCaption shortWords =
      fitCaptionWords("Short words", automatic, TextCardFont::original, 900, 459, 60, 1);
  EXPECT_DOUBLE_EQ(shortWords.size, 60);
  EXPECT_FALSE(shortWords.text->didExceedMaxLines());

  const CaptionStyle scaled = CaptionStyle{}.copyWith({.textScale = 1.5});
  FittedCaption fixed =
      fitCaptionWords(kLongWords, scaled, TextCardFont::original, 900, 459, 60, 1);
  EXPECT_DOUBLE_EQ(fixed.size, 90) << "60 x 1.5 on a 1080-wide photo";
  EXPECT_TRUE(fixed.text->didExceedMaxLines());
  EXPECT_EQ(fixed.text->lineMetrics().size(), 4u) << "floor(459 / (90 x 1.22))";
  fitted.text->dispose();
  shortWords.text->dispose();
  fixed.text->dispose();
}

// The rows and columns where a picture has the opaque box colour.
QRect boxIn(const QImage& picture, QColor colour) {
  const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
  const QRgb wanted = colour.rgba();
  int left = argb.width(), right = -1, top = argb.height(), bottom = -1;
  for (int y = 0; y < argb.height(); ++y) {
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (line[x] != wanted) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

QImage overlaid(const CaptionOverlayPainter& painter, QSize size) {
  QImage picture(size, QImage::Format_ARGB32);
  picture.fill(Qt::white);
  QPainter p(&picture);
  painter.paint(p, QSizeF(size));
  return picture;
}

TEST(CaptionLayout, OverlayBoxPlacement) {
  const QColor green(0, 200, 0);
  const CaptionStyle solid = CaptionStyle{}.copyWith(
      {.background = CaptionBackground::solid, .backgroundColor = 0xFF00C800u, .opacity = 1});

  const QRect bottom =
      boxIn(overlaid(CaptionOverlayPainter("Near the bottom", TextCardFont::original, solid, {}),
                     {1080, 800}),
            green);
  EXPECT_NEAR(bottom.bottom() + 1, 800 - 56, 2) << "56u above the bottom";
  EXPECT_NEAR(bottom.center().x(), 540, 2) << "centred";

  const QRect top =
      boxIn(overlaid(CaptionOverlayPainter("Near the top", TextCardFont::original,
                                           solid.copyWith({.placement = CaptionPlacement::top}),
                                           {0, 240, 150, 440}),
                     {1080, 1920}),
            green);
  EXPECT_NEAR(top.top(), 56 + 240, 2) << "below the network's buttons";
  EXPECT_NEAR(top.center().x(), (56 + (1080 - 56 - 150)) / 2.0, 2);

  // Middle, with the box taller than the usable area: it sits at the usable top.
  const CaptionStyle tall = solid.copyWith({.placement = CaptionPlacement::middle, .textScale = 2});
  const QRect middle = boxIn(
      overlaid(CaptionOverlayPainter(kLongWords, TextCardFont::original, tall, {0, 240, 150, 440}),
               {1080, 1000}),
      green);
  EXPECT_NEAR(middle.top(), 56 + 240, 2);

  // Left means the start of the line: Arabic words sit at the right.
  const QRect arabic = boxIn(
      overlaid(CaptionOverlayPainter(QString::fromUtf8("مرحبا بالعالم"), TextCardFont::original,
                                     solid.copyWith({.alignment = TextCardAlignment::left}), {}),
               {1080, 800}),
      green);
  EXPECT_NEAR(arabic.right() + 1, 1080 - 56, 2);
  EXPECT_GT(arabic.left(), 540);

  // The dark box is black at 0.65 over the white picture (89); none draws no box.
  const QColor darkBox(89, 89, 89);
  EXPECT_FALSE(
      boxIn(overlaid(CaptionOverlayPainter("Words", TextCardFont::original, {}, {}), {540, 400}),
            darkBox)
          .isEmpty());
  const CaptionStyle none = CaptionStyle{}.copyWith({.background = CaptionBackground::none});
  EXPECT_TRUE(
      boxIn(overlaid(CaptionOverlayPainter("Words", TextCardFont::original, none, {}), {540, 400}),
            darkBox)
          .isEmpty());
  QImage blank(200, 200, QImage::Format_ARGB32);
  blank.fill(Qt::white);
  const QImage untouched = blank.copy();
  {
    QPainter p(&blank);
    CaptionOverlayPainter("   ", TextCardFont::original, solid, {}).paint(p, QSizeF(200, 200));
  }
  EXPECT_EQ(blank, untouched);
}

TEST(CaptionLayout, ShadowsFollowTheWordsColour) {
  const CaptionTextStyle yellow = CaptionStyle{}
                                      .copyWith({.textColor = 0xFFFFFF00u, .shadow = true})
                                      .textStyle(TextCardFont::original, 60, 2);
  ASSERT_TRUE(yellow.shadow);
  EXPECT_EQ(yellow.shadow->colour, QColor(0, 0, 0, 179));
  EXPECT_EQ(yellow.shadow->offset, QPointF(0, 4));
  EXPECT_DOUBLE_EQ(yellow.shadow->blurRadius, 20);
  const CaptionTextStyle navy = CaptionStyle{}
                                    .copyWith({.textColor = 0xFF000080u, .shadow = true})
                                    .textStyle(TextCardFont::original, 60, 1);
  ASSERT_TRUE(navy.shadow);
  EXPECT_EQ(navy.shadow->colour, QColor(255, 255, 255, 179));
  EXPECT_FALSE(CaptionStyle{}.textStyle(TextCardFont::original, 60, 1).shadow);

  const PictureTextStyle bold = CaptionStyle{}
                                    .copyWith({.bold = true, .lineSpacing = 1.5})
                                    .textStyle(TextCardFont::arial, 48, 1)
                                    .text;
  EXPECT_EQ(bold.weight, 800);
  EXPECT_DOUBLE_EQ(bold.size, 48);
  EXPECT_DOUBLE_EQ(bold.lineHeight, 1.5);

  // A registered custom font comes first, then its subsets, then the card font's families.
  setCaptionFontResolver([](const Json& font) -> std::optional<RegisteredCaptionFont> {
    if (font.value("family", "") != "Lora") return std::nullopt;
    return RegisteredCaptionFont{"TOLVARA font: Lora", {"TOLVARA font: Lora 2"}};
  });
  const PictureTextStyle custom = CaptionStyle{}
                                      .copyWith({.customFont = Json{{"family", "Lora"}}})
                                      .textStyle(TextCardFont::arial, 48, 1)
                                      .text;
  setCaptionFontResolver({});
  ASSERT_GE(custom.families.size(), 3);
  EXPECT_EQ(custom.families[0], "TOLVARA font: Lora");
  EXPECT_EQ(custom.families[1], "TOLVARA font: Lora 2");
  EXPECT_EQ(custom.families[2], "Arial");
  EXPECT_EQ(custom.weight, 400);
}

}  // namespace
}  // namespace tolvara
