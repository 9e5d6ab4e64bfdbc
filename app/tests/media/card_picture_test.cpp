// Composing a designed card's pixels from plain values: fills, patterns, grain, the cover in its
// shapes with border and shadow, the words layer on top, and the two encodings.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cmath>
#include <functional>
#include <vector>

#include <QDir>
#include <QPainter>
#include <numbers>

#include "fonts/font_installer.h"
#include "media/card_geometry.h"
#include "media/card_picture.h"
#include "media/card_templates.h"
#include "media/font_references.h"
#include "media/pixel_frame_words.h"
#include "support/fake_font_catalogue.h"
#include "support/sfnt_builder.h"
#include "support/temp_folder.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

// The picture in `bytes` as 8-bit RGB, whichever format it was written in.
QImage decodedRgb(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  return reader.read().convertToFormat(QImage::Format_RGB888);
}

CardComposeJob plainJob(int width, int height) {
  CardComposeJob job;
  job.width = width;
  job.height = height;
  job.words = QByteArray(static_cast<qsizetype>(width) * height * 4, '\0');
  job.png = true;  // lossless, so pixels can be compared exactly
  return job;
}

QColor at(const QImage& image, int x, int y) {
  return image.pixelColor(x, y);
}

TEST(CardComposeTest, FillsByKind) {
  struct Case {
    const char* name;
    int kind;
    std::vector<std::uint32_t> colors;
    double angle;
    QColor first;  // pixel (0, 0)
    QColor last;   // pixel (w-1, h-1)
    QColor topRight;
  };
  const Case cases[] = {
      {"solid",
       0,
       {0xFFFF0000, 0xFF0000FF},
       0,
       QColor(10, 20, 30),
       QColor(10, 20, 30),
       QColor(10, 20, 30)},
      {"image without a photo is the colour",
       3,
       {},
       0,
       QColor(10, 20, 30),
       QColor(10, 20, 30),
       QColor(10, 20, 30)},
      {"kind out of range is clamped to image",
       9,
       {},
       0,
       QColor(10, 20, 30),
       QColor(10, 20, 30),
       QColor(10, 20, 30)},
      {"one stop is flat",
       1,
       {0xFF00FF00},
       0,
       QColor(0, 255, 0),
       QColor(0, 255, 0),
       QColor(0, 255, 0)},
      {"no stops is black", 1, {}, 0, QColor(0, 0, 0), QColor(0, 0, 0), QColor(0, 0, 0)},
      // At 0 degrees the top row is near the first colour, the bottom row near the last.
      {"linear 0",
       1,
       {0xFFFF0000, 0xFF0000FF},
       0,
       QColor(250, 0, 5),
       QColor(5, 0, 250),
       QColor(250, 0, 5)},
      {"linear 90",
       1,
       {0xFFFF0000, 0xFF0000FF},
       90,
       QColor(250, 0, 5),
       QColor(5, 0, 250),
       QColor(5, 0, 250)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardComposeJob job = plainJob(50, 50);
    job.fillKind = c.kind;
    job.color = 0x000A141E;  // alpha ignored
    job.colors = c.colors;
    job.angle = c.angle;
    const QImage image = decodedRgb(composeCardDesign(job));
    ASSERT_EQ(image.size(), QSize(50, 50));
    for (const auto& [got, want] :
         {std::pair{at(image, 0, 0), c.first}, std::pair{at(image, 49, 49), c.last},
          std::pair{at(image, 49, 0), c.topRight}}) {
      EXPECT_NEAR(got.red(), want.red(), 6);
      EXPECT_NEAR(got.green(), want.green(), 6);
      EXPECT_NEAR(got.blue(), want.blue(), 6);
    }
  }
  // Radial: the centre is the first colour, the stops follow the distance.
  CardComposeJob radial = plainJob(101, 101);
  radial.fillKind = 2;
  radial.colors = {0xFFFFFFFF, 0xFF000000};
  radial.radius = 1;
  const QImage image = decodedRgb(composeCardDesign(radial));
  EXPECT_EQ(at(image, 50, 50), QColor(255, 255, 255));
  // The corner pixel's centre lies 50 × √2 from the centre, R = 101 × √2 / 2.
  EXPECT_EQ(at(image, 0, 0).red(), std::lround(255 * (1 - 50.0 / 50.5)));
}

TEST(CardComposeTest, PatternsCoverWhereTheirFormulaSays) {
  const auto patterned = [](int pattern, double angle, std::uint32_t colour) {
    CardComposeJob job = plainJob(40, 40);
    job.pattern = pattern;
    job.patternColor = colour;
    job.patternScale = 10;
    job.patternThickness = 2;
    job.patternAngle = angle;
    return decodedRgb(composeCardDesign(job));
  };
  // Stripes at 0 degrees are vertical: columns 4 and 5 (centres 4.5, 5.5 near 5) are lit.
  const QImage stripes = patterned(1, 0, 0xFFFFFFFF);
  for (int y : {0, 17, 39}) {
    EXPECT_EQ(at(stripes, 4, y).red(), 255);
    EXPECT_EQ(at(stripes, 0, y).red(), 0);
  }
  // At 90 degrees they lie horizontally.
  const QImage turned = patterned(1, 90, 0xFFFFFFFF);
  EXPECT_EQ(at(turned, 0, 4).red(), 255);
  EXPECT_EQ(at(turned, 4, 0).red(), 0);
  // Dots sit at the cell centres; the angle does not move them.
  for (double angle : {0.0, 33.0}) {
    const QImage dots = patterned(2, angle, 0xFFFFFFFF);
    // The pixel centre (5.5, 5.5) lies √0.5 from the dot's centre: coverage 1.5 − √0.5.
    EXPECT_EQ(at(dots, 5, 5).red(), std::lround(255 * (1.5 - std::sqrt(0.5))));
    EXPECT_EQ(at(dots, 0, 0).red(), 0);
    EXPECT_EQ(at(dots, 5, 0).red(), 0);
  }
  // Grid lines run along multiples of the spacing.
  const QImage grid = patterned(3, 45, 0xFFFFFFFF);
  EXPECT_EQ(at(grid, 10, 5).red(), 255);
  EXPECT_EQ(at(grid, 5, 0).red(), 255);
  EXPECT_EQ(at(grid, 5, 5).red(), 0);
  // A translucent colour mixes; alpha 0 draws nothing.
  EXPECT_NEAR(at(patterned(3, 0, 0x80FFFFFF), 5, 0).red(), 128, 1);
  const QImage none = patterned(3, 0, 0x00FFFFFF);
  EXPECT_EQ(at(none, 5, 0).red(), 0);
}

TEST(CardComposeTest, GrainRepeatsForTheSameSeedOnly) {
  const auto grained = [](std::uint32_t seed, double grain) {
    CardComposeJob job = plainJob(64, 64);
    job.color = 0xFF808080;
    job.grain = grain;
    job.grainSeed = seed;
    return composeCardDesign(job);
  };
  const QByteArray a = grained(7, 0.5);
  EXPECT_EQ(a, grained(7, 0.5));
  EXPECT_NE(a, grained(8, 0.5));
  const QImage image = decodedRgb(a);
  // Monochrome noise of at most 24 levels around grey, and not flat.
  int distinct = 0;
  for (int x = 0; x < 64; ++x) {
    const QColor c = at(image, x, 3);
    EXPECT_EQ(c.red(), c.green());
    EXPECT_EQ(c.green(), c.blue());
    EXPECT_LE(std::abs(c.red() - 128), 24);
    distinct += c.red() != 128 ? 1 : 0;
  }
  EXPECT_GT(distinct, 40);
  // The value at (0, 0) from the hash of seed 7.
  std::uint32_t g = 7U * 362437U;
  g ^= g >> 13;
  g *= 1274126177U;
  const double unit = ((g ^ (g >> 16)) & 65535U) / 65535.0 * 2 - 1;
  EXPECT_EQ(at(image, 0, 0).red(), 128 + static_cast<int>(std::round(unit * 24)));
}

TEST(CardComposeTest, GrainSeedFollowsSizeTemplateColourAndStrength) {
  const std::uint32_t seed = cardGrainSeed(1080, 1080, std::string("neon"), 0xFF000000, 0.08);
  EXPECT_LT(seed, 0x80000000U);
  EXPECT_EQ(seed, cardGrainSeed(1080, 1080, std::string("neon"), 0xFF000000, 0.08));
  for (const std::uint32_t other :
       {cardGrainSeed(1080, 1081, std::string("neon"), 0xFF000000, 0.08),
        cardGrainSeed(1080, 1080, std::string("mono"), 0xFF000000, 0.08),
        cardGrainSeed(1080, 1080, std::nullopt, 0xFF000000, 0.08),
        cardGrainSeed(1080, 1080, std::string("neon"), 0xFF000001, 0.08),
        cardGrainSeed(1080, 1080, std::string("neon"), 0xFF000000, 1.0)})
    EXPECT_NE(seed, other);
  // FNV-1a of the key text, low 31 bits: "1080 x 1080|null|4278190080|1.0".
  std::uint32_t fnv = 2166136261U;
  for (const char ch : std::string("1080 x 1080|null|4278190080|1.0")) {
    fnv ^= static_cast<std::uint8_t>(ch);
    fnv *= 16777619U;
  }
  EXPECT_EQ(cardGrainSeed(1080, 1080, std::nullopt, 0xFF000000, 1.0), fnv & 0x7FFFFFFFU);
}

CardComposeJob coverJob(int shape) {
  CardComposeJob job = plainJob(100, 100);
  job.color = 0xFF000000;
  job.coverShape = shape;
  job.coverCenterX = 50;
  job.coverCenterY = 50;
  job.coverSide = 60;
  job.coverShadow = 0;
  return job;
}

PhotoPixels solidPhoto(int w, int h, QColor colour, int alpha = 255) {
  PhotoPixels photo;
  photo.width = w;
  photo.height = h;
  for (int i = 0; i < w * h; ++i) {
    photo.rgba.append(char(colour.red()));
    photo.rgba.append(char(colour.green()));
    photo.rgba.append(char(colour.blue()));
    photo.rgba.append(char(alpha));
  }
  return photo;
}

TEST(CardComposeTest, CoverShapesBorderShadowAndRotation) {
  // Square: filled to its edge, corners included.
  CardComposeJob square = coverJob(0);
  square.cover = solidPhoto(8, 4, QColor(0, 200, 0));
  QImage image = decodedRgb(composeCardDesign(square));
  EXPECT_EQ(at(image, 50, 50), QColor(0, 200, 0));
  EXPECT_EQ(at(image, 21, 21), QColor(0, 200, 0));
  EXPECT_EQ(at(image, 18, 50), QColor(0, 0, 0));
  // Circle: the corner of the square stays black.
  CardComposeJob circle = square;
  circle.coverShape = 2;
  image = decodedRgb(composeCardDesign(circle));
  EXPECT_EQ(at(image, 21, 21), QColor(0, 0, 0));
  EXPECT_EQ(at(image, 50, 21), QColor(0, 200, 0));
  // Rounded with a radius of half the side or more draws as a circle.
  CardComposeJob rounded = square;
  rounded.coverShape = 1;
  rounded.coverRadius = 40;
  EXPECT_EQ(decodedRgb(composeCardDesign(rounded)), image);
  // Transparent picture areas show white on the flat shapes.
  CardComposeJob clear = square;
  clear.cover = solidPhoto(4, 4, QColor(0, 0, 0), 0);
  EXPECT_EQ(at(decodedRgb(composeCardDesign(clear)), 50, 50), QColor(255, 255, 255));
  // A border of 5 pixels in red along the inside of the edge.
  CardComposeJob bordered = square;
  bordered.coverBorder = 5;
  bordered.coverBorderColor = 0xFFFF0000;
  image = decodedRgb(composeCardDesign(bordered));
  EXPECT_EQ(at(image, 22, 50), QColor(255, 0, 0));
  EXPECT_EQ(at(image, 30, 50), QColor(0, 200, 0));
  // A shadow darkens below the cover on a light background.
  CardComposeJob shadowed = square;
  shadowed.color = 0xFFFFFFFF;
  shadowed.coverShadow = 0.8;
  shadowed.coverShadowBlur = 4;
  shadowed.coverShadowOffsetY = 10;
  image = decodedRgb(composeCardDesign(shadowed));
  EXPECT_LT(at(image, 50, 85).red(), 120);
  EXPECT_EQ(at(image, 50, 5).red(), 255);
  // Rotated by 45 degrees: the unrotated corner is now outside, the axis extends further.
  CardComposeJob rotated = square;
  rotated.coverRotation = std::numbers::pi / 4;
  image = decodedRgb(composeCardDesign(rotated));
  EXPECT_EQ(at(image, 22, 22), QColor(0, 0, 0));
  EXPECT_EQ(at(image, 50, 12), QColor(0, 200, 0));
  // Too small or hidden: not drawn.
  CardComposeJob tiny = square;
  tiny.coverSide = 1.9;
  EXPECT_EQ(at(decodedRgb(composeCardDesign(tiny)), 50, 50), QColor(0, 0, 0));
  CardComposeJob hidden = square;
  hidden.cover.reset();
  EXPECT_EQ(at(decodedRgb(composeCardDesign(hidden)), 50, 50), QColor(0, 0, 0));
}

TEST(CardComposeTest, VinylDiscHasALabelHoleAndGrooves) {
  CardComposeJob disc = coverJob(3);
  disc.coverSide = 80;
  disc.vinylDisc = true;
  QImage image = decodedRgb(composeCardDesign(disc));
  // The label (radius 0.42 × 40 = 16.8) is violet without a picture; the hole (1.4) is black.
  EXPECT_EQ(at(image, 60, 50), QColor(125, 0, 255));
  EXPECT_EQ(at(image, 50, 50), QColor(0, 0, 0));
  // Grooves are grey.
  const QColor groove = at(image, 50 + 30, 50);
  EXPECT_EQ(groove.red(), groove.green());
  EXPECT_GE(groove.red(), 7);
  EXPECT_LE(groove.red(), 75);
  // A transparent picture label is near-black (16).
  disc.cover = solidPhoto(4, 4, QColor(255, 255, 255), 0);
  image = decodedRgb(composeCardDesign(disc));
  EXPECT_EQ(at(image, 60, 50), QColor(16, 16, 16));
}

TEST(CardComposeTest, WordsLayerOnTopAndBothEncodings) {
  CardComposeJob job = plainJob(20, 10);
  job.color = 0xFF0000FF;
  // One opaque white pixel and one half-transparent red one, straight alpha.
  job.words[0] = char(255), job.words[1] = char(255), job.words[2] = char(255),
  job.words[3] = char(255);
  job.words[4] = char(255), job.words[7] = char(128);
  const QByteArray png = composeCardDesign(job);
  ASSERT_TRUE(png.startsWith("\x89PNG"));
  EXPECT_EQ(png[25], 2);  // three channels
  const QImage image = decodedRgb(png);
  EXPECT_EQ(at(image, 0, 0), QColor(255, 255, 255));
  EXPECT_NEAR(at(image, 1, 0).red(), 128, 1);
  EXPECT_NEAR(at(image, 1, 0).blue(), 127, 1);
  job.png = false;
  const QByteArray jpeg = composeCardDesign(job);
  ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
  const QImage fromJpeg = decodedRgb(jpeg);
  EXPECT_EQ(fromJpeg.size(), image.size());
  EXPECT_NEAR(at(fromJpeg, 15, 5).blue(), 255, 4);
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

using testing::FakeFontCatalogue;
using testing::FakeFontFamily;
using testing::fontFixture;
using testing::TempFolder;
using testing_support::waitUntil;

// Cards rendered from designs: a custom font downloaded from the catalogue through the
// installer and registered with the engine, the words over the composed background, and the job
// built from the design.
class CardRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    client.allowLoopbackHttp = true;
    FakeFontFamily family;
    family.id = "fixture-mono";
    family.family = "Fixture Mono";
    family.files[400]["latin"] = fontFixture("fixture-regular.ttf");
    family.files[700]["latin"] = fontFixture("fixture-bold.ttf");
    catalogue.addFamily(family);
  }
  void TearDown() override {
    CaptionFonts::instance().forgetDownloadedFont(QStringLiteral("Fixture Mono"));
  }

  CaptionFontReference downloadFont() {
    const FontInstaller installer(
        client, data.path(), {catalogue.apiBase(), catalogue.filesBase(), catalogue.packagesBase()},
        Clock(&systemClock), [](const std::string&) { return true; });
    const FontInstallCancel cancel;
    const DownloadedFont font = installer.install(installer.plan("fixture-mono"), cancel, {});
    const CaptionFontReference reference = captionFontOf(font);
    QFuture<bool> ready = CaptionFonts::instance().prepare(data.path(), reference);
    EXPECT_TRUE(waitUntil([&] { return ready.isFinished(); }, 30000));
    EXPECT_TRUE(ready.result());
    return reference;
  }

  static QImage rendered(const CardRenderInput& input, bool png) {
    QFuture<QByteArray> future = renderCardDesign(input, png);
    EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, 60000));
    return decodedRgb(future.result());
  }

  // Ink of the words layer alone where the block is drawn.
  static QImage wordsLayer(const CardRenderInput& input) {
    CardDesignPainterInput painterInput;
    painterInput.design = input.design;
    painterInput.texts = input.texts;
    const CardDesignPainter painter(painterInput);
    QImage canvas(static_cast<int>(input.size.width()), static_cast<int>(input.size.height()),
                  QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    painter.paint(p, input.size);
    return canvas;
  }

  FakeFontCatalogue catalogue;
  FontHttpClient client;
  TempFolder data;
};

void saveToLookAt(const QImage& picture, const QString& name) {
  const QString folder = QDir::currentPath() + "/screenshots";
  QDir().mkpath(folder);
  EXPECT_TRUE(picture.save(folder + "/" + name + ".png")) << name.toStdString();
}

TEST_F(CardRenderTest, ADownloadedFontDrawsTheWordsOfADesignedCard) {
  const CaptionFontReference font = downloadFont();
  CardRenderInput input;
  input.design = cardTemplateById(std::string("vinyl"))->design(CardKind::text);
  input.design.background.grain = 0.2;
  for (CardTextBlock& block : input.design.blocks) block.customFont = font;
  input.size = QSizeF(1080, 1350);
  input.texts = {{CardBlockRole::postText, "Fresh songs every Friday at the harbour"},
                 {CardBlockRole::handle, "@ana"}};
  const QImage withFont = rendered(input, true);
  ASSERT_EQ(withFont.size(), QSize(1080, 1350));
  saveToLookAt(withFont, "designed-card-downloaded-font");

  // The registered alias leads the families, so the monospaced font shapes the words: the same
  // card without the font lays its words out differently.
  const CardTextBlock& words = input.design.blocks.front();
  EXPECT_EQ(cardBlockStyle(words, 64, std::nullopt).families.front(),
            QStringLiteral("TOLVARA font: Fixture Mono"));
  CardRenderInput plain = input;
  for (CardTextBlock& block : plain.design.blocks) block.customFont.reset();
  EXPECT_NE(wordsLayer(input), wordsLayer(plain));
  // A vinyl cover without a picture is a disc with a violet label; a JPEG encodes the same card.
  const QRectF frame = cardFrameOf(input.size, {}, input.design.margin);
  const QRectF cover = cardCoverRect(input.design.cover, frame);
  const QPoint label = (cover.center() + QPointF(cover.width() * 0.15, 0)).toPoint();
  EXPECT_NEAR(withFont.pixelColor(label).red(), 125, 30);
  EXPECT_NEAR(withFont.pixelColor(label).blue(), 255, 30);
  const QImage jpeg = rendered(input, false);
  EXPECT_EQ(jpeg.size(), withFont.size());
  EXPECT_NEAR(jpeg.pixelColor(label).blue(), withFont.pixelColor(label).blue(), 12);
}

TEST_F(CardRenderTest, JobTakesTheBackdropInPlaceOfTheDesignsPhotoSettings) {
  CardRenderInput input;
  input.size = QSizeF(2160.4, 2700.6);
  input.design.templateId = "neon";
  input.design.background.kind = CardFillKind::solid;
  input.design.background.photoBlur = 10;
  input.design.background.patternScale = 48;
  input.design.background.grain = 0.08;
  input.design.cover.visible = true;
  input.design.cover.shape = CardCoverShape::vinyl;
  input.design.cover.borderWidth = 4;
  input.design.cover.rotation = 90;
  input.photo = PhotoPixels{QByteArray(16, '\x7F'), 2, 2};
  CardComposeJob job = cardComposeJobFor(input, {}, false);
  EXPECT_EQ(job.width, 2160);
  EXPECT_EQ(job.height, 2701);
  EXPECT_FALSE(job.photo.has_value());  // not an image fill
  // Lengths scale by the unit of the size asked for, before rounding.
  const double unit = 2160.4 / 1080;
  EXPECT_DOUBLE_EQ(job.photoBlur, 10 * unit);
  EXPECT_DOUBLE_EQ(job.patternScale, 48 * unit);
  EXPECT_DOUBLE_EQ(job.coverBorder, 4 * unit);
  EXPECT_DOUBLE_EQ(job.coverRotation, std::numbers::pi / 2);
  EXPECT_TRUE(job.vinylDisc);
  EXPECT_EQ(job.grainSeed, cardGrainSeed(2160, 2701, std::string("neon"), 0xFF000000, 0.08));
  const QRectF cover =
      cardCoverRect(input.design.cover, cardFrameOf(input.size, {}, input.design.margin));
  EXPECT_DOUBLE_EQ(job.coverSide, cover.width());
  EXPECT_DOUBLE_EQ(job.coverCenterX, cover.center().x());

  input.design.background.kind = CardFillKind::image;
  TextCardBackground backdrop;
  backdrop.blur = 5;
  backdrop.fit = TextCardBackgroundFit::contain;
  backdrop.quarterTurns = 3;
  backdrop.gradientStrength = 0.5;
  input.photoStyle = backdrop;
  input.cover = input.photo;
  job = cardComposeJobFor(input, {}, true);
  EXPECT_TRUE(job.photo.has_value());
  EXPECT_DOUBLE_EQ(job.photoBlur, 5 * unit);
  EXPECT_DOUBLE_EQ(job.photoDimming, backdrop.dimming);
  EXPECT_TRUE(job.photoContain);
  EXPECT_EQ(job.photoTurns, 3);
  EXPECT_NE(job.gradientStart, 0U);
  EXPECT_FALSE(job.vinylDisc);  // it has a picture
  EXPECT_TRUE(job.cover.has_value());
  input.design.cover.visible = false;
  EXPECT_FALSE(cardComposeJobFor(input, {}, true).cover.has_value());
}

// A live preview's cache: every picture drawn through it is the one drawn afresh, while it
// skips the words when only the background changed and the background when only the words did.
TEST_F(CardRenderTest, APreviewCacheDrawsWhatAFreshDrawingDraws) {
  CardRenderInput base;
  base.design = cardTemplateById(std::string("minimal"))->design(CardKind::text);
  base.design.background.kind = CardFillKind::solid;
  base.design.background.color = 0xFF1E3A8Au;
  base.size = QSizeF(216, 270);
  base.platform = "instagram";
  base.texts = {{CardBlockRole::postText, "Fresh songs every Friday"},
                {CardBlockRole::handle, "@ana"}};
  const auto fresh = [](const CardRenderInput& input) {
    return composeCardDesign(paintCardDesignJob(input, true));
  };
  CardPictureCache cache;
  const auto cached = [&](const CardRenderInput& input, CardComposeJob* made = nullptr) {
    CardComposeJob job = paintCardDesignJob(input, true, &cache);
    if (made) *made = job;
    return composeCardDesign(job, &cache);
  };

  struct Edit {
    const char* name;
    std::function<void(CardRenderInput&)> apply;
  };
  const std::vector<Edit> edits = {
      {"background colour", [](auto& i) { i.design.background.color = 0xFF8A1E3Au; }},
      {"gradient",
       [](auto& i) {
         i.design.background.kind = CardFillKind::linear;
         i.design.background.colors = {0xFF000000u, 0xFFFFFFFFu};
       }},
      {"pattern",
       [](auto& i) {
         i.design.background.pattern = CardPattern::dots;
         i.design.background.patternColor = 0x80FFFFFFu;
       }},
      {"words", [](auto& i) { i.texts[CardBlockRole::postText] = "Other words entirely"; }},
      {"handle", [](auto& i) { i.texts[CardBlockRole::handle] = "@bo"; }},
      {"block colour", [](auto& i) { i.design.blocks.front().color = 0xFFFFD700u; }},
      {"block size", [](auto& i) { i.design.blocks.front().size *= 1.5; }},
      {"margin", [](auto& i) { i.design.margin += 0.05; }},
      {"size", [](auto& i) { i.size = QSizeF(270, 270); }},
      {"insets", [](auto& i) { i.safe.bottom = 200; }},
      {"network", [](auto& i) { i.platform = "tiktok"; }},
      {"vinyl cover",
       [](auto& i) {
         i.design.cover.visible = true;
         i.design.cover.shape = CardCoverShape::vinyl;
       }},
  };
  EXPECT_EQ(cached(base), fresh(base));
  for (const Edit& edit : edits) {
    CardRenderInput changed = base;
    edit.apply(changed);
    EXPECT_EQ(cached(changed), fresh(changed)) << edit.name;
    EXPECT_EQ(cached(base), fresh(base)) << "back from " << edit.name;
  }

  // A colour step reuses the words already painted; a words step reuses the background.
  CardComposeJob first;
  CardComposeJob second;
  (void)cached(base, &first);
  CardRenderInput recoloured = base;
  recoloured.design.background.color = 0xFF00FF00u;
  (void)cached(recoloured, &second);
  EXPECT_EQ(second.words.constData(), first.words.constData());
  CardRenderInput reworded = recoloured;
  reworded.texts[CardBlockRole::postText] = "New words";
  const CardComposeJob rewordedJob = paintCardDesignJob(reworded, true, &cache);
  EXPECT_NE(rewordedJob.words.constData(), second.words.constData());
  EXPECT_TRUE(cache.backdrop(rewordedJob).has_value());

  // A font that goes between two pictures of an equal card is not drawn in the next one.
  CardRenderInput withFont = base;
  const CaptionFontReference font = downloadFont();
  for (CardTextBlock& block : withFont.design.blocks) block.customFont = font;
  const QByteArray registered = cached(withFont);
  EXPECT_EQ(registered, fresh(withFont));
  CaptionFonts::instance().forgetDownloadedFont(QStringLiteral("Fixture Mono"));
  const QByteArray forgotten = cached(withFont);
  EXPECT_EQ(forgotten, fresh(withFont));
  EXPECT_NE(forgotten, registered);
}

TEST_F(CardRenderTest, AWordsLayerThatCannotBeMadeFailsTheRender) {
  CardRenderInput input;
  input.size = QSizeF(0, 100);
  QFuture<QByteArray> future = renderCardDesign(input);
  EXPECT_TRUE(future.isFinished());
  EXPECT_THROW(future.waitForFinished(), PictureReadBackError);
}

}  // namespace
}  // namespace tolvara
