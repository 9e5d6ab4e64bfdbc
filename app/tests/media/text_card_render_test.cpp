// Rendered text cards: the JPEG file, the words layer, reference pictures compared with a
// tolerance, and a table of texts in many scripts saved under ./screenshots for people to look
// at (clipped words, alignment, missing emoji, boxes for missing glyphs).
#include "media/text_card_render.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImageReader>
#include <QSignalSpy>
#include <cmath>

#include "media/render_warnings.h"
#include "picture_ink.h"
#include "theme/display_font.h"

#ifndef TOLVARA_GOLDEN_DIR
#define TOLVARA_GOLDEN_DIR "golden"
#endif

namespace tolvara {
namespace {

QImage fromPixels(const RgbaPixels& pixels) {
  return QImage(reinterpret_cast<const uchar*>(pixels.bytes.constData()), pixels.width,
                pixels.height, pixels.width * 4, QImage::Format_RGBA8888)
      .copy();
}

class TextCardRender : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(registerDisplayFont(installedDisplayFontFolder()), std::nullopt);
  }
};

TEST_F(TextCardRender, JpegOfTheRoundedSize) {
  TextCardRenderInput input;
  input.card.text = QStringLiteral("Hello from a card");
  input.card.byline = QStringLiteral("@someone");
  input.size = QSizeF(1079.5, 1350.4);
  QFuture<QByteArray> future = renderTextCardJpeg(input);
  future.waitForFinished();
  const QByteArray jpeg = future.result();
  ASSERT_TRUE(jpeg.startsWith("\xFF\xD8"));
  QImage decoded;
  ASSERT_TRUE(decoded.loadFromData(jpeg, "JPEG"));
  EXPECT_EQ(decoded.size(), QSize(1080, 1350)) << "halves round away from zero";
  // A dark card: the corner is black, and the words are there.
  EXPECT_LT(decoded.pixelColor(540, 30).lightness(), 10);
  EXPECT_EQ(decoded.pixelColor(5, 5).rgb() & 0xF0F0F0u, QColor(0xF0, 0xF0, 0x00).rgb() & 0xF0F0F0u)
      << "the brand bar's accent";

  TextCardRenderInput empty = input;
  empty.size = QSizeF(0, 100);
  try {
    (void)rasterizeTextCard(empty);
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Could not read back the words layer");
  }
  EXPECT_THROW((void)encodeRgbaJpeg(RgbaPixels{QByteArray(10, '\0'), 2, 2}), std::runtime_error);
}

TEST_F(TextCardRender, EmojiAreCheckedBeforeDrawing) {
  QSignalSpy warned(&RenderWarnings::instance(), &RenderWarnings::warned);
  TextCardRenderInput input;
  input.size = QSizeF(270, 270);
  input.card.text = QStringLiteral("Words ") + QString::fromUcs4(U"\U0001FADC", 1);
  input.card.byline = QStringLiteral("@someone");
  input.card.style.attribution = "Ada";
  (void)rasterizeTextCard(input);
  ASSERT_EQ(warned.count(), 1);
  EXPECT_TRUE(warned.at(0).at(0).toString().startsWith(QStringLiteral(
      "This device cannot draw the emoji U+1FADC, so the text card leaves it out.")));
  EXPECT_EQ(textCardEmojiText(input.card), input.card.text + QStringLiteral(" @someone Ada"));
}

// Mean absolute difference per channel, and the share of pixels that differ by more than 64
// in some channel.
struct Difference {
  double mean = 0;
  double share = 0;
};

Difference differenceOf(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGBA8888);
  const QImage y = b.convertToFormat(QImage::Format_RGBA8888);
  double sum = 0;
  int far = 0;
  for (int row = 0; row < x.height(); ++row) {
    const uchar* p = x.constScanLine(row);
    const uchar* q = y.constScanLine(row);
    for (int col = 0; col < x.width(); ++col) {
      int worst = 0;
      for (int c = 0; c < 4; ++c) {
        const int d = std::abs(int(p[4 * col + c]) - int(q[4 * col + c]));
        sum += d;
        worst = std::max(worst, d);
      }
      if (worst > 64) ++far;
    }
  }
  const double pixels = static_cast<double>(x.width()) * x.height();
  return {sum / (pixels * 4), far / pixels};
}

TEST_F(TextCardRender, MatchesReferencePictures) {
  struct Golden {
    const char* name;
    TextCardRenderInput input;
  };
  std::vector<Golden> goldens;
  {
    TextCardRenderInput branded;
    branded.size = QSizeF(360, 360);
    branded.card.text = QStringLiteral("Ship *small* things, **often**.");
    branded.card.byline = QStringLiteral("@tolvara@example.social");
    goldens.push_back({"branded-dark", branded});
  }
  {
    TextCardRenderInput light;
    light.size = QSizeF(360, 450);
    light.card.theme = TextCardTheme::light;
    light.card.branded = false;
    light.card.alignment = TextCardAlignment::center;
    light.card.byline = QStringLiteral("@someone");
    light.card.text = QStringLiteral("Coffee \u2615 first, then the world \U0001F30D");
    light.card.style.attribution = "A morning person";
    goldens.push_back({"light-centre-emoji", light});
  }
  {
    TextCardRenderInput panel;
    panel.size = QSizeF(360, 360);
    panel.card.style.layout = TextCardLayout::panel;
    panel.card.style.backgroundColor = 0xFF1E3A5Fu;
    panel.card.alignment = TextCardAlignment::distributed;
    panel.card.branded = false;
    panel.card.text = QStringLiteral("\u6BCE\u65E5\u5C11\u3057\u305A\u3064 every day a little");
    goldens.push_back({"panel-distributed-cjk", panel});
  }
  const QString dir = QStringLiteral(TOLVARA_GOLDEN_DIR);
  const bool update = qEnvironmentVariableIsSet("TOLVARA_UPDATE_GOLDEN");
  for (const auto& golden : goldens) {
    const QImage picture = fromPixels(rasterizeTextCard(golden.input));
    const QString path = dir + QStringLiteral("/text-card-") + golden.name + QStringLiteral(".png");
    if (update) {
      QDir().mkpath(dir);
      ASSERT_TRUE(picture.save(path));
      continue;
    }
    QImage reference;
    ASSERT_TRUE(reference.load(path)) << path.toStdString();
    ASSERT_EQ(reference.size(), picture.size()) << golden.name;
    const Difference d = differenceOf(picture, reference);
    EXPECT_LT(d.mean, 2.0) << golden.name;
    EXPECT_LT(d.share, 0.01) << golden.name;
  }
}

TEST_F(TextCardRender, TextsInManyScriptsStayOnTheCard) {
  struct Case {
    const char* name;
    QString text;
    TextCardAlignment alignment;
  };
  const Case cases[] = {
      {"latin-left", QStringLiteral("Plain words on a plain card, left aligned."),
       TextCardAlignment::left},
      {"hebrew-rtl",
       QStringLiteral("\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD, \u05DE\u05D4 "
                      "\u05E9\u05DC\u05D5\u05DE\u05DA \u05D4\u05D9\u05D5\u05DD?"),
       TextCardAlignment::left},
      {"arabic-rtl",
       QStringLiteral("\u0645\u0631\u062D\u0628\u0627 \u0628\u0627\u0644\u0639\u0627\u0644\u0645"),
       TextCardAlignment::right},
      {"cjk-distributed",
       QStringLiteral("\u4ECA\u65E5\u306F\u3044\u3044\u5929\u6C17\u3067\u3059\u306D\u3002"
                      "\uC548\uB155\uD558\uC138\uC694 \u4F60\u597D"),
       TextCardAlignment::distributed},
      {"combining-marks",
       QStringLiteral("Cafe\u0301 nai\u0308ve co\u0302te\u0301 \u1EA0\u0300 Z\u0327\u0301"),
       TextCardAlignment::center},
      {"long-word",
       QStringLiteral("Donaudampfschifffahrtselektrizit\u00E4tenhauptbetriebswerkbauunterbeamten"
                      "gesellschaft"),
       TextCardAlignment::justify},
      {"emoji-sequences",
       QString::fromUcs4(U"Family \U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466 "
                         U"thumbs \U0001F44D\U0001F3FD flag \U0001F1EF\U0001F1F5 rainbow "
                         U"\U0001F3F3\uFE0F\u200D\U0001F308"),
       TextCardAlignment::left},
      {"empty", QString(), TextCardAlignment::left},
  };
  const QString folder = QDir::currentPath() + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  for (const auto& c : cases) {
    TextCardRenderInput input;
    input.size = QSizeF(540, 540);
    input.card.text = c.text;
    input.card.alignment = c.alignment;
    input.card.byline = QStringLiteral("@someone@example.social");
    const QImage picture = fromPixels(rasterizeTextCard(input));
    ASSERT_TRUE(picture.save(folder + QStringLiteral("/text-card-") + QLatin1String(c.name) +
                             QStringLiteral(".png")))
        << c.name;
    // The words stay inside the margins (46 px at this size): nothing runs off the card.
    const auto measure = TextCardPainter(input.card).describe(QSizeF(540, 540));
    QImage words = picture.copy(0, 8, 540, static_cast<int>(measure.wordsRect.bottom()) + 4);
    QRect ink;
    for (int y = 0; y < words.height(); ++y) {
      for (int x = 0; x < words.width(); ++x) {
        if (words.pixelColor(x, y).lightness() > 100) ink |= QRect(x, y, 1, 1);
      }
    }
    if (c.text.isEmpty()) {
      EXPECT_TRUE(ink.isNull()) << c.name;
      continue;
    }
    ASSERT_FALSE(ink.isNull()) << c.name;
    EXPECT_GE(ink.left(), 46 - 3) << c.name;
    EXPECT_LE(ink.right(), 540 - 46 + 3) << c.name;
    EXPECT_FALSE(measure.cut) << c.name;
  }
}

}  // namespace
}  // namespace tolvara

namespace tolvara {
namespace {

PhotoPixels solidPhoto(QColor colour, double luminance) {
  PhotoPixels photo;
  photo.width = 64;
  photo.height = 48;
  photo.luminance = luminance;
  photo.rgba.resize(64 * 48 * 4);
  for (int i = 0; i < 64 * 48; ++i) {
    photo.rgba[4 * i] = static_cast<char>(colour.red());
    photo.rgba[4 * i + 1] = static_cast<char>(colour.green());
    photo.rgba[4 * i + 2] = static_cast<char>(colour.blue());
    photo.rgba[4 * i + 3] = static_cast<char>(255);
  }
  return photo;
}

TEST_F(TextCardRender, OnAPhotoBackground) {
  TextCardBackground background;
  background.dimming = 0;
  background.blur = 0;
  TextCardRenderInput input;
  input.size = QSizeF(540, 540);
  input.card.branded = false;
  input.card.text = QStringLiteral("\u2588\u2588\u2588\u2588");
  input.photo = TextCardBackdrop(solidPhoto(QColor(240, 240, 240), 0.9), background);

  // The words layer holds only the words, in the colour the bright photo asks for.
  const RgbaPixels layer = rasterizeTextCard(input);
  const QImage words = fromPixels(layer);
  EXPECT_EQ(words.pixelColor(5, 5).alpha(), 0) << "no card colour under a photo";
  const auto measure = TextCardPainter([&] {
                         TextCardPainterInput card = input.card;
                         card.backdrop = painterBackdropOf(*input.photo);
                         return card;
                       }())
                           .describe(QSizeF(540, 540));
  EXPECT_EQ(words.pixelColor(measure.lineBounds.center().toPoint()), QColor(Qt::black));

  QFuture<QByteArray> future = renderTextCardJpeg(input);
  future.waitForFinished();
  QImage card;
  ASSERT_TRUE(card.loadFromData(future.result(), "JPEG"));
  EXPECT_EQ(card.size(), QSize(540, 540));
  EXPECT_GT(card.pixelColor(5, 5).lightness(), 220) << "the photo shows, not the dark card colour";
  EXPECT_LT(card.pixelColor(measure.lineBounds.center().toPoint()).lightness(), 40);

  // Without pixels the card is drawn on its plain colour.
  input.photo = TextCardBackdrop(std::nullopt, background);
  QFuture<QByteArray> plain = renderTextCardJpeg(input);
  plain.waitForFinished();
  ASSERT_TRUE(card.loadFromData(plain.result(), "JPEG"));
  EXPECT_LT(card.pixelColor(5, 5).lightness(), 20);
}

}  // namespace
}  // namespace tolvara
