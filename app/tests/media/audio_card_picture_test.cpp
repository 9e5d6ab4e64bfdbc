// The plain still picture of a sound: its fixed geometry on square, tall and wide videos, the
// laid-out texts and their limits, the painted colours, and the PNG that comes back with and
// without a cover.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "media/audio_card_picture.h"
#include "media_fixtures.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

QByteArray render(const AudioCardRequest& request) {
  QObject context;
  auto future = renderAudioCardPng(&context, request);
  EXPECT_TRUE(testing_support::waitUntil([&] { return future.isFinished(); }, 60000));
  return future.result();
}

QImage decoded(const QByteArray& png) {
  QBuffer buffer;
  buffer.setData(png);
  QImageReader reader(&buffer, "png");
  return reader.read();
}

// The colour channel count written in a PNG's header: 6 is RGBA, 2 is RGB.
int pngColourType(const QByteArray& png) {
  return png.size() > 25 ? png[25] : -1;
}

// Within two levels per channel: gradients are sampled at pixel centres.
::testing::AssertionResult nearRgb(const QColor& c, QRgb expected) {
  if (std::abs(c.red() - qRed(expected)) <= 2 && std::abs(c.green() - qGreen(expected)) <= 2 &&
      std::abs(c.blue() - qBlue(expected)) <= 2)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << c.name().toStdString();
}

TEST(AudioCardPainterTest, GeometryDependsOnTheShorterSideOnly) {
  const AudioCardPainter card("Song", QString("first words"), "MP3 · 3:12");
  struct Case {
    QSizeF size;
    double textWidth;
    double markTop;
  };
  for (const Case& c : {Case{{1080, 1080}, 904, 920}, Case{{1080, 1920}, 904, 1760},
                        Case{{1920, 1080}, 1744, 920}}) {
    SCOPED_TRACE(c.size.width());
    const AudioCardPlacement p = card.placement(c.size);
    EXPECT_DOUBLE_EQ(p.unit, 1.0);
    EXPECT_DOUBLE_EQ(p.textWidth, c.textWidth);
    EXPECT_EQ(p.bars[0], QRectF(88, 88 + 150 - 52.5, 22, 52.5));
    EXPECT_EQ(p.bars[2], QRectF(88 + 2 * 38, 88, 22, 150));
    EXPECT_EQ(p.bars[6], QRectF(88 + 6 * 38, 88 + 150 - 97.5, 22, 97.5));
    EXPECT_EQ(p.title.topLeft, QPointF(88, 88 + 150 + 64));
    EXPECT_EQ(p.mark, QRectF(88, c.markTop, 72, 72));
    ASSERT_TRUE(p.details.has_value());
    EXPECT_DOUBLE_EQ(p.details->topLeft.x(), 88 + 72 + 32);
    EXPECT_DOUBLE_EQ(p.details->width, c.textWidth - 104);
    // Centred on the mark.
    EXPECT_NEAR(p.details->topLeft.y() + p.details->height / 2, p.mark.center().y(), 1e-9);
  }
  // Everything scales with the unit.
  const AudioCardPlacement half = card.placement({540, 960});
  EXPECT_DOUBLE_EQ(half.pad, 44);
  EXPECT_EQ(half.mark, QRectF(44, 960 - 44 - 36, 36, 36));
  EXPECT_EQ(half.bars[1], QRectF(44 + 19, 44 + 75 - 52.5, 11, 52.5));
}

TEST(AudioCardPainterTest, TextsFollowTheTitlesHeightAndTheirLineLimits) {
  const QSizeF square(1080, 1080);
  const AudioCardPlacement oneLine =
      AudioCardPainter("Song", QString("words"), "").placement(square);
  EXPECT_EQ(oneLine.title.lines, 1);
  ASSERT_TRUE(oneLine.subtitle.has_value());
  EXPECT_DOUBLE_EQ(oneLine.subtitle->topLeft.y(),
                   oneLine.title.topLeft.y() + oneLine.title.height + 36);
  EXPECT_NEAR(oneLine.title.height, 96 * 1.15, 1.0);
  // An empty details text leaves the mark alone; an empty or absent subtitle draws nothing.
  EXPECT_FALSE(oneLine.details.has_value());
  EXPECT_FALSE(AudioCardPainter("Song", QString(), "x").placement(square).subtitle.has_value());
  EXPECT_FALSE(AudioCardPainter("Song", std::nullopt, "x").placement(square).subtitle.has_value());

  const QString longText = QString("a long title that keeps going ").repeated(12);
  const AudioCardPlacement cut = AudioCardPainter(longText, longText, longText).placement(square);
  EXPECT_EQ(cut.title.lines, 4);
  EXPECT_TRUE(cut.title.cut);
  ASSERT_TRUE(cut.subtitle.has_value());
  EXPECT_EQ(cut.subtitle->lines, 5);
  EXPECT_TRUE(cut.subtitle->cut);
  ASSERT_TRUE(cut.details.has_value());
  EXPECT_EQ(cut.details->lines, 1);
  EXPECT_TRUE(cut.details->cut);
  // Nothing keeps the words clear of the bottom row: they run under the mark.
  EXPECT_GT(cut.subtitle->topLeft.y() + cut.subtitle->height, cut.mark.top());
  // A title of several lines pushes the subtitle down by whole lines of 1.15 × 96.
  const AudioCardPlacement longer =
      AudioCardPainter(QString("word ").repeated(6), QString("x"), "").placement(square);
  EXPECT_GT(longer.title.lines, 1);
  EXPECT_NEAR(longer.subtitle->topLeft.y() - oneLine.subtitle->topLeft.y(),
              (longer.title.lines - 1) * 96 * 1.15, 1.0);
}

TEST(AudioCardPainterTest, PaintsTheGradientBarsAndMark) {
  QImage canvas(1080, 1080, QImage::Format_ARGB32);
  canvas.fill(Qt::black);
  {
    QPainter painter(&canvas);
    AudioCardPainter("", std::nullopt, "").paint(painter, QSizeF(1080, 1080));
  }
  // Diagonal gradient: the top-left corner is the first stop, the bottom-right the last.
  EXPECT_TRUE(nearRgb(canvas.pixelColor(0, 0), 0x9426FF));
  EXPECT_TRUE(nearRgb(canvas.pixelColor(1079, 1079), 0x5C00C4));
  EXPECT_TRUE(nearRgb(canvas.pixelColor(540, 540), 0x7D00FF));
  // Each bar is yellow at its centre; just above its top and in the gaps the gradient shows.
  const AudioCardPlacement p = AudioCardPainter("", std::nullopt, "").placement({1080, 1080});
  for (const QRectF& bar : p.bars) {
    EXPECT_EQ(canvas.pixelColor(bar.center().toPoint()).rgb() & 0xFFFFFF, 0xFFFF00U);
    EXPECT_NE(canvas.pixelColor(
                        QPoint(static_cast<int>(bar.center().x()), static_cast<int>(bar.top()) - 3))
                      .rgb() &
                  0xFFFFFF,
              0xFFFF00U);
    EXPECT_NE(canvas.pixelColor(static_cast<int>(bar.right()) + 8, 200).rgb() & 0xFFFFFF,
              0xFFFF00U);
  }
  // A rounded corner: the bar's own corner pixel is not filled.
  EXPECT_NE(canvas.pixelColor(p.bars[2].topLeft().toPoint()).rgb() & 0xFFFFFF, 0xFFFF00U);
  // The mark tile is drawn in its square (it is not the background there).
  int differing = 0;
  QImage plain(1080, 1080, QImage::Format_ARGB32);
  {
    QPainter painter(&plain);
    QLinearGradient background(QPointF(0, 0), QPointF(1080, 1080));
    background.setColorAt(0, QColor(0x94, 0x26, 0xFF));
    background.setColorAt(0.5, QColor(0x7D, 0x00, 0xFF));
    background.setColorAt(1, QColor(0x5C, 0x00, 0xC4));
    painter.fillRect(plain.rect(), background);
  }
  for (int y = 920; y < 992; y += 4)
    for (int x = 88; x < 160; x += 4) differing += canvas.pixel(x, y) != plain.pixel(x, y) ? 1 : 0;
  EXPECT_GT(differing, 50);
}

TEST(AudioCardRenderTest, WithoutACoverTheCardIsAFourChannelPngOfTheSize) {
  AudioCardRequest request;
  request.title = "Night drive";
  request.subtitle = "Recorded on the coast road";
  request.details = "MP3 · 3:12";
  request.width = 640;
  request.height = 360;
  const QByteArray png = render(request);
  EXPECT_EQ(pngColourType(png), 6);
  const QImage picture = decoded(png);
  EXPECT_EQ(picture.size(), QSize(640, 360));
  EXPECT_TRUE(nearRgb(picture.pixelColor(0, 0), 0x9426FF));
  EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 255);

  // A cover that does not decode gives way to the card.
  request.cover = QByteArray("not a picture");
  const QImage fallback = decoded(render(request));
  EXPECT_EQ(fallback, picture);
}

TEST(AudioCardRenderTest, ACoverThatDecodesIsFramedInsteadOfTheCard) {
  QImage photo(300, 200, QImage::Format_RGB32);
  photo.fill(QColor(20, 160, 90));
  AudioCardRequest request;
  request.title = "Song";
  request.details = "";
  request.cover = media_fixtures::encoded(photo, "png");
  request.fit = PhotoFitMode::crop;
  request.width = 320;
  request.height = 320;
  const QByteArray png = render(request);
  EXPECT_EQ(pngColourType(png), 2);
  const QImage picture = decoded(png);
  EXPECT_EQ(picture.size(), QSize(320, 320));
  EXPECT_EQ(picture.pixelColor(160, 160).rgb() & 0xFFFFFF, 0x14A05AU);
}

TEST(AudioCardRenderTest, EmojiProbeTextKeepsBothSpaces) {
  AudioCardRequest request;
  request.title = "Title";
  request.details = "WAV · 0:05";
  EXPECT_EQ(audioCardEmojiText(request), QString("Title  WAV · 0:05"));
  request.subtitle = "words";
  EXPECT_EQ(audioCardEmojiText(request), QString("Title words WAV · 0:05"));
}

TEST(AudioCardRenderTest, PixelsThatMakeNoPictureAreAnError) {
  EXPECT_THROW((void)encodeRgbaPng(RgbaPixels{QByteArray(10, '\0'), 2, 2}), std::runtime_error);
  const QByteArray png = encodeRgbaPng(RgbaPixels{QByteArray(16, '\x7F'), 2, 2});
  EXPECT_EQ(decoded(png).pixelColor(1, 1), QColor(0x7F, 0x7F, 0x7F, 0x7F));
}

}  // namespace
}  // namespace tolvara
