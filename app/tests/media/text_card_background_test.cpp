// A text card's photo background: its two JSON forms and their reading rules, the colour matrix
// and gradient it implies, the composed card (turns, pad colour, dimming, black and white,
// words on top), the preview painting, and decoding a large photo at reduced size.
#include <gtest/gtest.h>

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <cmath>
#include <vector>

#include "media/media_fixtures.h"
#include "media/pixel_frame_words.h"
#include "media/text_card_background.h"
#include "support/json_keys.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using media_fixtures::encoded;
using testing::keysOf;

MediaAttachment photoRecord() {
  MediaAttachment photo;
  photo.id = "m1";
  photo.path = "media/m1.jpg";
  photo.mimeType = "image/jpeg";
  photo.sizeBytes = 1234;
  return photo;
}

TextCardBackground background(TextCardBackground::Changes changes = {}) {
  TextCardBackground b;
  b.photo = photoRecord();
  return b.copyWith(changes);
}

PhotoPixels pixelsOf(const QImage& image) {
  const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888);
  PhotoPixels p;
  p.width = rgba.width();
  p.height = rgba.height();
  for (int y = 0; y < rgba.height(); ++y) {
    p.rgba.append(reinterpret_cast<const char*>(rgba.constScanLine(y)), rgba.width() * 4);
  }
  return p;
}

QImage halves(int w, int h, QColor top, QColor bottom) {
  QImage image(w, h, QImage::Format_ARGB32);
  image.fill(bottom);
  QPainter painter(&image);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  painter.fillRect(0, 0, w, h / 2, top);
  return image;
}

QImage composed(const TextCardComposeJob& job) {
  return QImage::fromData(composeTextCard(job), "jpeg");
}

TEST(TextCardBackground, WritesOnlyWhatDiffersAndTheRenderFormOnlyWhatShows) {
  const TextCardBackground plain = background();
  EXPECT_EQ(keysOf(plain.toJson()), (std::vector<std::string>{"photo", "mediaId", "blur", "dimming",
                                                              "textColor", "textBox"}));
  EXPECT_EQ(keysOf(plain.toRenderParameters()),
            (std::vector<std::string>{"mediaId", "blur", "dimming", "textColor", "textBox"}));

  const TextCardBackground greyed = background({.saturation = 0.5, .blackAndWhite = true});
  EXPECT_TRUE(greyed.toJson().contains("saturation"));
  EXPECT_FALSE(greyed.toRenderParameters().contains("saturation"))
      << "black and white makes saturation invisible";
  EXPECT_TRUE(greyed.toRenderParameters()["blackAndWhite"].get<bool>());

  const TextCardBackground tinted = background({.tintColor = 0xFF00FF00u});
  EXPECT_EQ(tinted.toJson()["tintColor"], 0xFF00FF00u);
  EXPECT_FALSE(tinted.toRenderParameters().contains("tintColor")) << "strength 0 shows no tint";
  const TextCardBackground angled = background({.gradientStart = 0xFF112233u, .gradientAngle = 90});
  EXPECT_TRUE(angled.toJson().contains("gradientAngle"));
  EXPECT_EQ(keysOf(angled.toRenderParameters()), keysOf(plain.toRenderParameters()));

  const TextCardBackground everything = background({.blur = 3,
                                                    .textBox = true,
                                                    .offsetX = -0.5,
                                                    .zoom = 2,
                                                    .fit = TextCardBackgroundFit::contain,
                                                    .quarterTurns = 7,
                                                    .flipHorizontal = true,
                                                    .brightness = 0.1,
                                                    .contrast = -0.2,
                                                    .tintStrength = 0.4,
                                                    .gradientEnd = 0xFF00FF00u,
                                                    .gradientStrength = 0.3,
                                                    .vignette = 0.5,
                                                    .textPosition = TextCardTextPosition::bottom});
  EXPECT_EQ(everything.quarterTurns, 3);
  EXPECT_EQ(TextCardBackground::tryParse(everything.toJson()), everything);
  const auto lookup = [](const std::string& id) -> std::optional<MediaAttachment> {
    if (id == "m1") return photoRecord();
    return std::nullopt;
  };
  EXPECT_EQ(TextCardBackground::fromRenderParameters(everything.toRenderParameters(), lookup),
            everything);
}

TEST(TextCardBackground, ReadsLenientlyAndRefusesWhatHasNoPhoto) {
  const Json photo = photoRecord().toJson();
  struct Case {
    const char* what;
    Json json;
    TextCardBackground expected;
  };
  const std::vector<Case> cases = {
      {"quarterTurns 5 is 1", {{"quarterTurns", 5}}, background({.quarterTurns = 1})},
      {"quarterTurns 1.0 is 0", {{"quarterTurns", 1.0}}, background()},
      {"quarterTurns -1 is 3", {{"quarterTurns", -1}}, background({.quarterTurns = 3})},
      {"tintColor 255 is made opaque",
       {{"tintColor", 255}},
       background({.tintColor = 0xFF0000FFu})},
      {"blur 100 is 30", {{"blur", 100}}, background({.blur = 30})},
      {"zoom 0.5 is 1", {{"zoom", 0.5}}, background()},
      {"dimming as text is 0.35", {{"dimming", "high"}}, background()},
      {"dimming 0.9 is 0.8", {{"dimming", 0.9}}, background({.dimming = 0.8})},
      {"offsets clamp",
       {{"offsetX", -4}, {"offsetY", 2}},
       background({.offsetX = -1, .offsetY = 1})},
      {"angle clamps", {{"gradientAngle", 400}}, background({.gradientAngle = 360})},
      {"unknown names fall back", {{"fit", "stretch"}, {"textColor", "red"}}, background()},
      {"only true counts", {{"textBox", 1}, {"flipHorizontal", "true"}}, background()},
  };
  for (const Case& c : cases) {
    Json json = c.json;
    json["photo"] = photo;
    EXPECT_EQ(TextCardBackground::tryParse(json), c.expected) << c.what;
  }
  EXPECT_FALSE(TextCardBackground::tryParse(Json::array()));
  EXPECT_FALSE(TextCardBackground::tryParse(Json{{"mediaId", "m1"}})) << "no photo";
  EXPECT_FALSE(TextCardBackground::tryParse(Json{{"photo", "m1"}}));
  EXPECT_FALSE(TextCardBackground::tryParse(Json{{"photo", Json{{"id", 3}}}}))
      << "a photo record that cannot be read";

  const auto none = [](const std::string&) { return std::optional<MediaAttachment>(); };
  const auto some = [](const std::string&) {
    return std::optional<MediaAttachment>(photoRecord());
  };
  EXPECT_FALSE(TextCardBackground::fromRenderParameters(std::nullopt, some));
  EXPECT_FALSE(TextCardBackground::fromRenderParameters(Json{{"blur", 3}}, some));
  EXPECT_FALSE(TextCardBackground::fromRenderParameters(Json{{"mediaId", 7}}, some));
  EXPECT_FALSE(TextCardBackground::fromRenderParameters(Json{{"mediaId", "m1"}}, none));

  const TextCardBackground moved = background({.blur = 4,
                                               .dimming = 0.1,
                                               .textBox = true,
                                               .zoom = 3,
                                               .vignette = 0.2,
                                               .textPosition = TextCardTextPosition::bottom});
  EXPECT_EQ(moved.withDefaultEffects(), background({.blur = 4, .dimming = 0.1, .textBox = true}));
}

TEST(TextCardBackground, ColourMatrixAndGradientColours) {
  EXPECT_FALSE(background().colorMatrix());
  const auto brighter = background({.brightness = 0.5}).colorMatrix();
  ASSERT_TRUE(brighter);
  EXPECT_EQ((*brighter)[4], 64);
  EXPECT_EQ((*brighter)[9], 64);
  EXPECT_EQ((*brighter)[14], 64);
  EXPECT_EQ((*brighter)[19], 0) << "alpha has no offset";

  // Contrast comes before brightness: the offset is k + b, not c b + k.
  const auto both = background({.brightness = 0.25, .contrast = 0.5}).colorMatrix();
  ASSERT_TRUE(both);
  EXPECT_DOUBLE_EQ((*both)[0], 1.5);
  EXPECT_DOUBLE_EQ((*both)[4], -32);

  // Black and white, then a full tint of 0x7D00FF multiplies each channel.
  const auto grey = background({.blackAndWhite = true, .tintStrength = 1}).colorMatrix();
  ASSERT_TRUE(grey);
  EXPECT_NEAR((*grey)[0], 0.2126 * 125 / 255, 1e-12);
  EXPECT_NEAR((*grey)[6], 0, 1e-12) << "no green in the tint";
  EXPECT_NEAR((*grey)[12], 0.0722, 1e-12);
  EXPECT_NEAR((*grey)[11], 0.7152, 1e-12);

  EXPECT_FALSE(background({.gradientStart = 0xFF112233u}).gradientColors());
  const auto ends = background({.gradientStrength = 0.5}).gradientColors();
  ASSERT_TRUE(ends);
  EXPECT_EQ(ends->first, 0x807D00FFu);
  EXPECT_EQ(ends->second, 0x80000000u);
}

TEST(ComposeTextCard, TurnsPadsDimsGreysAndLaysTheWords) {
  const PhotoPixels photo = pixelsOf(halves(40, 20, Qt::red, Qt::blue));

  // Turned a quarter clockwise the red top half becomes the right half; no blur, no dimming.
  TextCardComposeJob turned = TextCardComposeJob::forBackground(
      background({.blur = 0, .dimming = 0, .quarterTurns = 1}), 0xFF000000u, 60, 120, photo,
      QByteArray(60 * 120 * 4, '\0'));
  const QImage right = composed(turned);
  ASSERT_EQ(right.size(), QSize(60, 120));
  EXPECT_GT(right.pixelColor(50, 60).red(), 200);
  EXPECT_GT(right.pixelColor(10, 60).blue(), 200);

  // A whole photo leaves room in the pad colour, and clear pixels show it too.
  QImage clear = halves(40, 20, Qt::transparent, Qt::blue);
  TextCardComposeJob contain = TextCardComposeJob::forBackground(
      background({.blur = 0, .dimming = 0, .fit = TextCardBackgroundFit::contain}), 0xFF00FF00u, 40,
      40, pixelsOf(clear), QByteArray(40 * 40 * 4, '\0'));
  const QImage padded = composed(contain);
  EXPECT_GT(padded.pixelColor(20, 3).green(), 240) << "room above the photo";
  EXPECT_GT(padded.pixelColor(20, 14).green(), 240) << "the clear half";
  EXPECT_GT(padded.pixelColor(20, 25).blue(), 240);

  // Dimming 0.35 over white leaves 166; black and white makes every channel equal.
  const PhotoPixels white = pixelsOf(halves(16, 16, Qt::white, Qt::white));
  const QImage dimmed = composed(TextCardComposeJob::forBackground(
      background({.blur = 0}), 0, 16, 16, white, QByteArray(16 * 16 * 4, '\0')));
  EXPECT_NEAR(dimmed.pixelColor(8, 8).red(), 166, 2);
  const QImage greyed = composed(TextCardComposeJob::forBackground(
      background({.blur = 0, .dimming = 0, .saturation = 0.5, .blackAndWhite = true}), 0, 40, 20,
      photo, QByteArray(40 * 20 * 4, '\0')));
  const QColor top = greyed.pixelColor(20, 5);
  EXPECT_NEAR(top.red(), 54, 3) << "red's luminance";
  EXPECT_NEAR(top.green(), top.red(), 2);
  EXPECT_NEAR(top.blue(), top.red(), 2);

  // The words go over everything, after the vignette.
  const QByteArray words = rasterizeWordsLayer(
      40, 40, [](QPainter& p) { p.fillRect(QRect(0, 0, 10, 10), QColor(255, 255, 0)); });
  const QImage worded = composed(TextCardComposeJob::forBackground(
      background({.blur = 0, .dimming = 0.8, .vignette = 1}), 0, 40, 40, white, words));
  EXPECT_GT(worded.pixelColor(2, 2).red(), 240);
  EXPECT_GT(worded.pixelColor(2, 2).green(), 240);
  EXPECT_LT(worded.pixelColor(20, 20).red(), 60);
}

TEST(TextCardBackdrop, DecodesLargePhotosAtReducedSizeAndPaintsThePreview) {
  QImage large(4032, 3024, QImage::Format_RGB32);
  large.fill(QColor(230, 230, 230));
  auto future = decodeTextCardBackdrop(encoded(large, "jpeg", 85), background());
  ASSERT_TRUE(testing_support::waitUntil([&] { return future.isFinished(); }, 30000));
  const auto backdrop = future.result();
  ASSERT_TRUE(backdrop);
  ASSERT_TRUE(backdrop->pixels());
  EXPECT_EQ(backdrop->pixels()->width, 1920);
  EXPECT_EQ(backdrop->pixels()->height, 1440);
  EXPECT_NEAR(backdrop->luminance(), 230.0 / 255, 0.01);
  EXPECT_TRUE(backdrop->image().isNull()) << "a render's backdrop has no image";

  auto broken = decodeTextCardBackdrop(QByteArray("nope"), background());
  ASSERT_TRUE(testing_support::waitUntil([&] { return broken.isFinished(); }));
  EXPECT_FALSE(broken.result());

  // Without an image nothing is painted; with one, the card shows what the render composes.
  QImage canvas(120, 60, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  {
    QPainter painter(&canvas);
    backdrop->paint(painter, QRectF(0, 0, 120, 60), 120.0 / 1080, 0);
  }
  EXPECT_EQ(canvas.pixelColor(60, 30), QColor(Qt::white));

  const QImage source = halves(80, 40, Qt::red, Qt::blue);
  const TextCardBackground look = background({.dimming = 0.5, .quarterTurns = 2});
  TextCardBackdrop preview(pixelsOf(source), look, source);
  {
    QPainter painter(&canvas);
    preview.paint(painter, QRectF(0, 0, 120, 60), 120.0 / 1080, 0);
  }
  const QImage rendered = composed(TextCardComposeJob::forBackground(
      look, 0, 120, 60, pixelsOf(source), QByteArray(120 * 60 * 4, '\0')));
  for (const QPoint at : {QPoint(60, 5), QPoint(60, 55), QPoint(5, 30)}) {
    const QColor a = canvas.pixelColor(at);
    const QColor b = rendered.pixelColor(at);
    EXPECT_NEAR(a.red(), b.red(), 6) << at.x() << "," << at.y();
    EXPECT_NEAR(a.blue(), b.blue(), 6) << at.x() << "," << at.y();
  }
  EXPECT_GT(canvas.pixelColor(60, 55).red(), 100) << "turned twice: red at the bottom";
  preview.dispose();
  EXPECT_TRUE(preview.image().isNull());
}

TEST(TextCardBackground, SavesCardsToLookAt) {
  // A photo-like scene: sky gradient, a sun and hills, with a line of words.
  QImage scene(1600, 1200, QImage::Format_RGB32);
  {
    QPainter p(&scene);
    QLinearGradient sky(0, 0, 0, 1200);
    sky.setColorAt(0, QColor(40, 110, 200));
    sky.setColorAt(1, QColor(250, 200, 140));
    p.fillRect(scene.rect(), sky);
    p.setBrush(QColor(255, 230, 90));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(1150, 350), 160, 160);
    p.setBrush(QColor(40, 120, 60));
    p.drawEllipse(QPointF(400, 1300), 900, 500);
  }
  const PhotoPixels pixels = pixelsOf(scene);
  const auto wordsOf = [](int w, int h) {
    return rasterizeWordsLayer(w, h, [w, h](QPainter& p) {
      QFont font;
      font.setPixelSize(w / 14);
      font.setBold(true);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(QRect(0, 0, w, h), Qt::AlignCenter, "Words over a photo");
    });
  };
  struct Shot {
    const char* name;
    TextCardBackground look;
    int w, h;
  } const shots[] = {
      {"card-photo-default", background(), 1080, 1080},
      {"card-photo-contain-tint-gradient",
       background({.blur = 0,
                   .fit = TextCardBackgroundFit::contain,
                   .tintStrength = 0.5,
                   .gradientStrength = 0.8,
                   .vignette = 0.6}),
       1080, 1350},
      {"card-photo-turned-bw-zoom",
       background({.blur = 4,
                   .offsetX = 1,
                   .zoom = 2,
                   .quarterTurns = 1,
                   .flipHorizontal = true,
                   .blackAndWhite = true}),
       1080, 1080},
  };
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  for (const Shot& s : shots) {
    const QImage card = composed(TextCardComposeJob::forBackground(s.look, 0xFF202020u, s.w, s.h,
                                                                   pixels, wordsOf(s.w, s.h)));
    ASSERT_EQ(card.size(), QSize(s.w, s.h)) << s.name;
    EXPECT_TRUE(card.save(folder + "/" + s.name + ".png")) << s.name;
  }
}

}  // namespace
}  // namespace tolvara
