// The background compositor's frame and filters, pinned to their arithmetic: laying layers,
// colours, gradients and vignettes; photo placement, resampling, blur (also on a reduced frame),
// the colour matrix, quarter turns, JPEG output and the words layer read back from Qt.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "media/pixel_frame.h"
#include "media/pixel_frame_filters.h"
#include "media/pixel_frame_words.h"

namespace tolvara {
namespace {

QByteArray bytes(std::initializer_list<int> values) {
  QByteArray out;
  for (const int v : values) out.append(static_cast<char>(v));
  return out;
}

int at(const QByteArray& array, int index) {
  return static_cast<std::uint8_t>(array.at(index));
}

// One colour over a whole frame (RGB), or over a straight RGBA photo.
QByteArray solidRgb(int w, int h, int r, int g, int b) {
  QByteArray out;
  for (int i = 0; i < w * h; ++i) out.append(bytes({r, g, b}));
  return out;
}
QByteArray solidRgba(int w, int h, int r, int g, int b, int a) {
  QByteArray out;
  for (int i = 0; i < w * h; ++i) out.append(bytes({r, g, b, a}));
  return out;
}

RgbFrame frameOf(int w, int h, int r, int g, int b) {
  RgbFrame frame(w, h);
  frame.draw(solidRgba(w, h, r, g, b, 255), w, h, 0, 0);
  return frame;
}

// The channel of the frame pixel (x, y).
int pixel(const RgbFrame& frame, int x, int y, int c) {
  return at(frame.pixels(), (y * frame.width() + x) * 3 + c);
}

TEST(RgbFrame, NewFrameIsBlackAndLayersClipAndBlend) {
  const RgbFrame black(3, 2);
  EXPECT_EQ(black.pixels(), QByteArray(18, '\0'));

  struct Case {
    const char* what;
    QByteArray layer;  // 2 x 1 RGBA
    int left;
    int top;
    bool premultiplied;
    std::vector<int> row;  // the 3 x 1 frame's bytes afterwards, over grey 200
  } const cases[] = {
      {"opaque straight pixels replace exactly",
       bytes({10, 20, 30, 255, 40, 50, 60, 255}),
       0,
       0,
       false,
       {10, 20, 30, 40, 50, 60, 200, 200, 200}},
      {"alpha 0 changes nothing, even with colour",
       bytes({255, 255, 255, 0, 0, 0, 0, 0}),
       1,
       0,
       false,
       {200, 200, 200, 200, 200, 200, 200, 200, 200}},
      {"half alpha: (s a + d (255 - a) + 127) / 255",
       bytes({0, 255, 100, 128, 0, 0, 0, 0}),
       0,
       0,
       false,
       {100, 228, 150, 200, 200, 200, 200, 200, 200}},
      {"premultiplied adds the source to the faded frame",
       bytes({100, 0, 255, 128, 0, 0, 0, 0}),
       0,
       0,
       true,
       {200, 100, 255, 200, 200, 200, 200, 200, 200}},
      {"partly outside on the right is clipped",
       bytes({1, 2, 3, 255, 4, 5, 6, 255}),
       2,
       0,
       false,
       {200, 200, 200, 200, 200, 200, 1, 2, 3}},
      {"partly outside on the left is clipped",
       bytes({1, 2, 3, 255, 4, 5, 6, 255}),
       -1,
       0,
       false,
       {4, 5, 6, 200, 200, 200, 200, 200, 200}},
      {"wholly outside changes nothing",
       bytes({1, 2, 3, 255, 4, 5, 6, 255}),
       0,
       1,
       false,
       {200, 200, 200, 200, 200, 200, 200, 200, 200}},
  };
  for (const Case& c : cases) {
    RgbFrame frame = frameOf(3, 1, 200, 200, 200);
    frame.draw(c.layer, 2, 1, c.left, c.top, c.premultiplied);
    std::vector<int> row;
    for (int i = 0; i < 9; ++i) row.push_back(at(frame.pixels(), i));
    EXPECT_EQ(row, c.row) << c.what;
  }
}

TEST(RgbFrame, ColourVignetteAndGradients) {
  RgbFrame white = frameOf(2, 2, 255, 255, 255);
  white.blendColor(0x00FF0000);
  EXPECT_EQ(white.pixels(), solidRgb(2, 2, 255, 255, 255)) << "alpha 0 changes nothing";
  white.blendColor(0x80000000);
  EXPECT_EQ(white.pixels(), solidRgb(2, 2, 127, 127, 127)) << "half black over white";

  RgbFrame grey = frameOf(40, 30, 200, 200, 200);
  grey.vignette(0);
  EXPECT_EQ(grey.pixels(), solidRgb(40, 30, 200, 200, 200));
  grey.vignette(1);
  EXPECT_EQ(pixel(grey, 20, 15, 0), 200) << "the middle stays";
  EXPECT_EQ(pixel(grey, 25, 18, 0), 200) << "inside 45 % of the half-diagonal";
  EXPECT_EQ(pixel(grey, 0, 0, 0), 10) << "full strength all but blackens the corners";
  EXPECT_EQ(pixel(grey, 39, 29, 2), 10);
  RgbFrame soft = frameOf(40, 30, 200, 200, 200);
  soft.vignette(0.5);
  EXPECT_EQ(pixel(soft, 0, 0, 0), 105) << "half strength about halves the corners";

  RgbFrame plain = frameOf(4, 100, 10, 20, 30);
  plain.blendLinearGradient(0x00FF0000, 0x000000FF, 0);
  EXPECT_EQ(plain.pixels(), solidRgb(4, 100, 10, 20, 30)) << "two transparent colours";

  RgbFrame down(4, 100);
  down.blendLinearGradient(0xFFFF0000, 0xFF0000FF, 0);
  EXPECT_GE(pixel(down, 0, 0, 0), 250) << "0 degrees: the top takes the start colour";
  EXPECT_LE(pixel(down, 0, 0, 2), 5);
  EXPECT_GE(pixel(down, 3, 99, 2), 250) << "and the bottom the end colour";
  EXPECT_NEAR(pixel(down, 2, 50, 0), 126, 2) << "halfway";
  RgbFrame across(100, 4);
  across.blendLinearGradient(0xFFFF0000, 0xFF0000FF, 90);
  EXPECT_GE(pixel(across, 0, 2, 0), 250) << "90 degrees runs left to right";
  EXPECT_GE(pixel(across, 99, 2, 2), 250);
  RgbFrame up(4, 100);
  up.blendLinearGradient(0xFFFF0000, 0x000000FF, 180);
  EXPECT_GE(pixel(up, 0, 99, 0), 250) << "180 degrees starts at the bottom";
  EXPECT_LE(pixel(up, 0, 0, 0), 5) << "the transparent end leaves the frame black";

  RgbFrame rows(3, 4);
  rows.fillVerticalGradient(0x00000000, 0x00FF8000);
  // Row y takes t = (y + 0.5) / 4 whatever the colours' alpha.
  const int reds[] = {32, 96, 159, 223};
  const int greens[] = {16, 48, 80, 112};
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(pixel(rows, 2, y, 0), reds[y]) << y;
    EXPECT_EQ(pixel(rows, 0, y, 1), greens[y]) << y;
  }
}

TEST(RgbFrame, GradientEndsAndAxis) {
  const GradientEnds downward = linearGradientEnds(QRectF(10, 20, 100, 50), 0);
  EXPECT_NEAR(downward.start.x(), 60, 1e-9);
  EXPECT_NEAR(downward.start.y(), 20, 1e-9);
  EXPECT_NEAR(downward.end.y(), 70, 1e-9);
  const GradientEnds rightward = linearGradientEnds(QRectF(0, 0, 100, 50), 90);
  EXPECT_NEAR(rightward.start.x(), 0, 1e-9);
  EXPECT_NEAR(rightward.end.x(), 100, 1e-9);
  EXPECT_NEAR(rightward.end.y(), 25, 1e-9);
  const GradientEnds leftward = linearGradientEnds(QRectF(0, 0, 100, 50), 270);
  EXPECT_NEAR(leftward.start.x(), 100, 1e-9);
  EXPECT_DOUBLE_EQ(gradientAxis(0, 0, 30).half, 0.000001) << "no division by zero";
  RgbFrame empty(0, 0);
  empty.blendLinearGradient(0xFFFFFFFF, 0xFF000000, 45);
  EXPECT_TRUE(empty.pixels().isEmpty());
}

TEST(PhotoPlacement, FitsFocusesAndZooms) {
  struct Case {
    const char* what;
    int iw, ih;
    bool contain;
    double fx, fy, zoom;
    QRectF destination;
    QRectF source;
  } const cases[] = {
      {"contain leaves room above and below",
       200,
       100,
       true,
       0,
       0,
       1,
       {0, 25, 100, 50},
       {0, 0, 200, 100}},
      {"cover crops the middle", 200, 100, false, 0, 0, 1, {0, 0, 100, 100}, {50, 0, 100, 100}},
      {"focus -1 shows the left edge",
       200,
       100,
       false,
       -1,
       0,
       1,
       {0, 0, 100, 100},
       {0, 0, 100, 100}},
      {"focus 3 acts as 1", 200, 100, false, 3, 0, 1, {0, 0, 100, 100}, {100, 0, 100, 100}},
      {"contain with focus 1 moves the room to the top",
       200,
       100,
       true,
       0,
       1,
       1,
       {0, 50, 100, 50},
       {0, 0, 200, 100}},
      {"zoom 2 on the frame's aspect shows the middle half",
       400,
       400,
       false,
       0,
       0,
       2,
       {0, 0, 100, 100},
       {100, 100, 200, 200}},
  };
  for (const Case& c : cases) {
    const PhotoPlacement p = photoPlacement(c.iw, c.ih, c.contain, 100, 100, c.fx, c.fy, c.zoom);
    for (const auto& [got, want, name] : {std::tuple{p.destination, c.destination, "destination"},
                                          std::tuple{p.source, c.source, "source"}}) {
      EXPECT_NEAR(got.x(), want.x(), 1e-9) << c.what << " " << name;
      EXPECT_NEAR(got.y(), want.y(), 1e-9) << c.what << " " << name;
      EXPECT_NEAR(got.width(), want.width(), 1e-9) << c.what << " " << name;
      EXPECT_NEAR(got.height(), want.height(), 1e-9) << c.what << " " << name;
    }
  }
}

TEST(Resample, AveragesShrinksInterpolatesGrowthsAndPremultiplies) {
  const QByteArray ramp = bytes({0, 0, 0, 255, 255, 255});  // 2 x 1 RGB
  EXPECT_EQ(resample(ramp, 2, 1, 3, 1, 1, QRectF(0, 0, 2, 1)), bytes({128, 128, 128}))
      << "a halving averages both pixels";
  const QByteArray grown = resample(ramp, 2, 1, 3, 4, 1, QRectF(0, 0, 2, 1));
  EXPECT_EQ(grown, bytes({0, 0, 0, 64, 64, 64, 191, 191, 191, 255, 255, 255}))
      << "an enlargement interpolates linearly";

  const QByteArray halfRed = bytes({200, 0, 0, 128});
  EXPECT_EQ(resample(halfRed, 1, 1, 4, 1, 1, QRectF(0, 0, 1, 1)), bytes({100, 0, 0, 128}))
      << "four channels come out premultiplied";
  const QByteArray clearAndRed = bytes({0, 255, 0, 0, 255, 0, 0, 255});
  EXPECT_EQ(resample(clearAndRed, 2, 1, 4, 1, 1, QRectF(0, 0, 2, 1)), bytes({128, 0, 0, 128}))
      << "a transparent pixel's colour does not bleed in";

  // A sample a whole support or more outside the source takes the edge pixel.
  const QByteArray outside = resample(ramp, 2, 1, 3, 1, 1, QRectF(-5, 0, 1, 1));
  EXPECT_EQ(outside, bytes({0, 0, 0}));
  const QByteArray beyond = resample(ramp, 2, 1, 3, 1, 1, QRectF(6, 0, 1, 1));
  EXPECT_EQ(beyond, bytes({255, 255, 255}));

  // Only the rows of the source rectangle count.
  QByteArray stripes;
  for (int y = 0; y < 8; ++y) stripes.append(solidRgb(4, 1, y * 30, 0, 0));
  const QByteArray picked = resample(stripes, 4, 8, 3, 4, 1, QRectF(0, 6, 4, 1));
  EXPECT_EQ(picked, solidRgb(4, 1, 180, 0, 0));
  EXPECT_TRUE(resample(ramp, 2, 1, 3, 0, 1, QRectF(0, 0, 2, 1)).isEmpty());
}

TEST(GaussianBlur, KernelEdgesAndSmallSigma) {
  QByteArray dot = solidRgb(9, 9, 0, 0, 0);
  dot[(4 * 9 + 4) * 3] = static_cast<char>(255);
  const QByteArray blurred = gaussianBlurRgb(dot, 9, 9, 1.0);
  // Radius 3; the centre keeps k0² of the light and its neighbour k0 k1.
  EXPECT_EQ(at(blurred, (4 * 9 + 4) * 3), 41);
  EXPECT_EQ(at(blurred, (4 * 9 + 5) * 3), 25);
  EXPECT_EQ(at(blurred, (3 * 9 + 4) * 3), 25);
  EXPECT_EQ(at(blurred, (4 * 9 + 4) * 3 + 1), 0);

  const QByteArray flat = solidRgb(7, 5, 90, 140, 210);
  EXPECT_EQ(gaussianBlurRgb(flat, 7, 5, 4.0), flat) << "edges repeat the edge pixel";
  // sigma 0.2 still gets radius 1 (its weights leave a dot all but untouched).
  EXPECT_EQ(at(gaussianBlurRgb(dot, 9, 9, 0.2), (4 * 9 + 4) * 3), 255);
}

TEST(ColorMatrixAndOrientation, MatrixKeepsAlphaAndTurnsAreClockwise) {
  const QByteArray rgba = bytes({10, 20, 30, 40, 250, 128, 0, 255});
  ColorMatrix identity{};
  identity[0] = identity[6] = identity[12] = identity[18] = 1;
  EXPECT_EQ(applyColorMatrix(rgba, identity), rgba);
  ColorMatrix wild{};
  wild[1] = 2;                          // R from twice G
  wild[9] = 100;                        // G offset
  wild[13] = 1;                         // B from alpha
  wild[15] = wild[16] = wild[19] = 50;  // the alpha row is not applied
  EXPECT_EQ(applyColorMatrix(rgba, wild), bytes({40, 100, 40, 40, 255, 100, 255, 255}));

  // 2 x 3 pixels numbered 1..6 row by row (the first byte of each carries the number).
  QByteArray numbered;
  for (int i = 1; i <= 6; ++i) numbered.append(bytes({i, 0, 0, 255}));
  const auto order = [](const OrientedPixels& p) {
    std::vector<int> out;
    for (int i = 0; i < p.width * p.height; ++i) out.push_back(at(p.rgba, i * 4));
    return out;
  };
  struct Case {
    int turns;
    bool mirror;
    int width;
    std::vector<int> order;
  } const cases[] = {
      {1, false, 3, {5, 3, 1, 6, 4, 2}},  {5, false, 3, {5, 3, 1, 6, 4, 2}},
      {2, false, 2, {6, 5, 4, 3, 2, 1}},  {3, false, 3, {2, 4, 6, 1, 3, 5}},
      {-1, false, 3, {2, 4, 6, 1, 3, 5}}, {0, true, 2, {2, 1, 4, 3, 6, 5}},
      {1, true, 3, {1, 3, 5, 2, 4, 6}},
  };
  for (const Case& c : cases) {
    const OrientedPixels turned = orientRgba(numbered, 2, 3, c.mirror, c.turns);
    EXPECT_EQ(turned.width, c.width) << c.turns << " " << c.mirror;
    EXPECT_EQ(turned.width * turned.height, 6);
    EXPECT_EQ(order(turned), c.order) << c.turns << " " << c.mirror;
  }
  const OrientedPixels same = orientRgba(numbered, 2, 3, false, 4);
  EXPECT_EQ(same.rgba.constData(), numbered.constData()) << "no turn returns the array itself";
}

TEST(PlacePhoto, BlurContainPadAndCover) {
  // A sharp black and white edge down the middle of a square photo.
  QByteArray edge;
  for (int y = 0; y < 60; ++y) {
    edge.append(solidRgba(30, 1, 0, 0, 0, 255));
    edge.append(solidRgba(30, 1, 255, 255, 255, 255));
  }
  RgbFrame sharp(60, 60);
  sharp.placePhoto(edge, 60, 60, true, 0, 0, 0, 0.4, 1);
  EXPECT_EQ(pixel(sharp, 29, 30, 0), 0) << "blur 0.4 does not blur";
  EXPECT_EQ(pixel(sharp, 30, 30, 0), 255);
  RgbFrame soft(60, 60);
  soft.placePhoto(edge, 60, 60, true, 0, 0, 0, 2, 1);
  EXPECT_GT(pixel(soft, 29, 30, 0), 40) << "blur 2 blurs";
  EXPECT_LT(pixel(soft, 30, 30, 0), 215);

  // A strong blur on a reduced frame stays close to the same blur at full size.
  QByteArray wide;
  for (int y = 0; y < 40; ++y) {
    wide.append(solidRgba(540, 1, 0, 0, 0, 255));
    wide.append(solidRgba(540, 1, 255, 255, 255, 255));
  }
  RgbFrame reduced(1080, 40);
  reduced.placePhoto(wide, 1080, 40, true, 0, 0, 0, 25, 1);
  RgbFrame exact(1080, 40);
  exact.placePhoto(wide, 1080, 40, true, 0, 0, 0, 0, 1);
  const QByteArray reference = gaussianBlurRgb(exact.pixels(), 1080, 40, 25);
  int worst = 0;
  for (int x = 0; x < 1080; ++x) {
    worst =
        std::max(worst, std::abs(pixel(reduced, x, 20, 0) - at(reference, (20 * 1080 + x) * 3)));
  }
  EXPECT_LE(worst, 8);
  EXPECT_GT(pixel(reduced, 530, 20, 0), 60) << "the edge is spread over about 25 pixels";

  // Contain pads with the colour; the photo's transparent pixels show it too.
  QByteArray holed = solidRgba(4, 2, 0, 0, 255, 255);
  holed.replace(0, 4, bytes({255, 255, 255, 0}));
  RgbFrame padded(4, 4);
  padded.placePhoto(holed, 4, 2, true, 0xFF00FF00, 0, 0, 0, 1);
  EXPECT_EQ(pixel(padded, 0, 0, 1), 255) << "room above is the pad colour";
  EXPECT_EQ(pixel(padded, 0, 1, 1), 255) << "the clear pixel shows the pad colour";
  EXPECT_EQ(pixel(padded, 0, 1, 0), 0);
  EXPECT_EQ(pixel(padded, 1, 1, 2), 255);
  EXPECT_EQ(pixel(padded, 3, 3, 1), 255);

  // Cover (also through placePhoto's shortcut) crops from the centre; clear comes out black.
  QByteArray bands;
  for (int i = 0; i < 4; ++i) bands.append(bytes({i * 80, 0, 0, 255}));
  for (const bool viaPlace : {false, true}) {
    RgbFrame covered(2, 1);
    if (viaPlace) {
      covered.placePhoto(bands, 4, 1, false, 0xFFFFFFFF, 0, 0, 0, 1);
    } else {
      covered.coverWith(bands, 4, 1, 0);
    }
    EXPECT_EQ(pixel(covered, 0, 0, 0), 80) << viaPlace;
    EXPECT_EQ(pixel(covered, 1, 0, 0), 160) << viaPlace;
  }
  RgbFrame clear = frameOf(2, 2, 50, 50, 50);
  clear.coverWith(solidRgba(2, 2, 255, 255, 255, 0), 2, 2, 0);
  EXPECT_EQ(clear.pixels(), solidRgb(2, 2, 0, 0, 0));
}

TEST(RgbFrame, EncodesJpegAtItsSizeWithoutExif) {
  RgbFrame frame = frameOf(64, 48, 200, 40, 90);
  frame.draw(solidRgba(32, 48, 20, 220, 60, 255), 32, 48, 32, 0);
  const QByteArray jpeg = frame.encodeJpeg();
  ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
  EXPECT_FALSE(jpeg.contains("Exif"));
  const QImage decoded = QImage::fromData(jpeg, "jpeg");
  ASSERT_EQ(decoded.size(), QSize(64, 48));
  EXPECT_FALSE(decoded.isGrayscale());
  const QColor left = decoded.pixelColor(10, 24);
  const QColor right = decoded.pixelColor(50, 24);
  EXPECT_NEAR(left.red(), 200, 4);
  EXPECT_NEAR(left.green(), 40, 4);
  EXPECT_NEAR(right.green(), 220, 4);
}

TEST(WordsLayer, ReadsBackStraightRgba) {
  const QByteArray layer = rasterizeWordsLayer(
      4, 3, [](QPainter& painter) { painter.fillRect(QRect(1, 1, 2, 1), QColor(255, 0, 0, 128)); });
  ASSERT_EQ(layer.size(), 4 * 3 * 4);
  EXPECT_EQ(layer.mid(0, 4), bytes({0, 0, 0, 0})) << "untouched is transparent";
  EXPECT_EQ(layer.mid((1 * 4 + 1) * 4, 4), bytes({255, 0, 0, 128}))
      << "straight, not premultiplied";
}

}  // namespace
}  // namespace tolvara
