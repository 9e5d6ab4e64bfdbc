// The text card painter: where a framed or panel card sits, the font-size search and its size
// factor, the handle and brand row, the words colour under a photo and the attribution.
#include "media/text_card_painter.h"

#include <gtest/gtest.h>

#include "picture_ink.h"
#include "theme/display_font.h"

namespace tolvara {
namespace {

using media_fixtures::inkBounds;

TextCardPainterInput card(const QString& text) {
  TextCardPainterInput input;
  input.text = text;
  input.branded = false;
  return input;
}

QImage paintedCard(const TextCardPainter& painter, QSize size) {
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  painter.paint(p, QSizeF(size));
  return image;
}

const QString kLong = QStringLiteral(
    "A long post keeps going well past what one card can hold at the largest size, so the "
    "search has to step the words down four pixels at a time until they fit the card or reach "
    "the smallest size it allows, and when even that is not enough the last line that still "
    "fits ends with an ellipsis instead of running off the bottom of the picture. ");

TEST(TextCardPainter, WhereTheCardSits) {
  TextCardPainterInput square = card(QStringLiteral("Words"));
  square.style.shape = TextCardShape::square;
  const auto framed = TextCardPainter(square).cardRect(QSizeF(1080, 1920));
  ASSERT_TRUE(framed);
  EXPECT_EQ(framed->rect, QRectF(40, 460, 1000, 1000));
  EXPECT_EQ(framed->rect.center(), QPointF(540, 960));
  EXPECT_EQ(framed->radius, 0);
  EXPECT_FALSE(TextCardPainter(square).cardRect(QSizeF(1080, 1080))) << "the shape already fits";

  TextCardPainterInput panel = card(QStringLiteral("Words"));
  panel.style.layout = TextCardLayout::panel;
  const auto inset = TextCardPainter(panel).cardRect(QSizeF(1080, 1080));
  ASSERT_TRUE(inset);
  EXPECT_EQ(inset->rect, QRectF(46, 46, 988, 988));
  EXPECT_DOUBLE_EQ(inset->radius, 988 * 40.0 / 1080.0);
  EXPECT_FALSE(TextCardPainter(card(QStringLiteral("Words"))).cardRect(QSizeF(1080, 1080)));

  // Around a framed card: a light card darkens 9%, a dark one lightens 14%.
  EXPECT_EQ(textCardSurroundColour(Qt::white), QColor(232, 232, 232));
  EXPECT_EQ(textCardSurroundColour(Qt::black), QColor(36, 36, 36));
}

TEST(TextCardPainter, FontSizeSearch) {
  const QSizeF size(1080, 1080);
  const auto shortCard = TextCardPainter(card(QStringLiteral("Short words"))).describe(size);
  EXPECT_DOUBLE_EQ(shortCard.fontSizePixels, 104);
  EXPECT_FALSE(shortCard.cut);

  const auto medium = TextCardPainter(card(kLong)).describe(size);
  EXPECT_LT(medium.fontSizePixels, 104);
  EXPECT_GE(medium.fontSizePixels, 30);
  EXPECT_DOUBLE_EQ(std::fmod(104 - medium.fontSizePixels, 4), 0) << "steps of 4 px";
  EXPECT_FALSE(medium.cut);

  const auto tooLong = TextCardPainter(card(kLong + kLong + kLong + kLong + kLong)).describe(size);
  EXPECT_DOUBLE_EQ(tooLong.fontSizePixels, 30);
  EXPECT_TRUE(tooLong.cut);
  EXPECT_LE(tooLong.wordsRect.bottom(), 1080 - 92 + 0.5) << "cut words stay on the card";

  // The size factor: twice the fitted size shrinks back, never below the fitted size; half is
  // half.
  TextCardPainterInput doubled = card(kLong);
  doubled.style.textSize = 2.0;
  const auto big = TextCardPainter(doubled).describe(size);
  EXPECT_DOUBLE_EQ(big.fittedFontSize, medium.fontSizePixels);
  EXPECT_GE(big.fontSizePixels, medium.fontSizePixels);
  EXPECT_LE(big.fontSizePixels, 2 * medium.fontSizePixels);
  TextCardPainterInput shortDoubled = card(QStringLiteral("Hi"));
  shortDoubled.style.textSize = 2.0;
  EXPECT_DOUBLE_EQ(TextCardPainter(shortDoubled).describe(size).fontSizePixels, 208);
  TextCardPainterInput halved = card(kLong);
  halved.style.textSize = 0.5;
  EXPECT_DOUBLE_EQ(TextCardPainter(halved).describe(size).fontSizePixels,
                   medium.fontSizePixels * 0.5);

  // The search finds the largest size on the grid at which the words fit, for short to long
  // words: they fit at the size found, and a size factor reaching one step up (which tries that
  // size and shrinks back when it does not fit) stays at the size found.
  const QString many = kLong + kLong + kLong;
  for (const int words : {3, 12, 25, 40, 60, 80, 100, 130, 170}) {
    const QString text = many.section(QLatin1Char(' '), 0, words - 1);
    SCOPED_TRACE(words);
    const auto found = TextCardPainter(card(text)).describe(size);
    EXPECT_TRUE(found.fittedFontSize == 30 || std::fmod(104 - found.fittedFontSize, 4) == 0)
        << found.fittedFontSize;
    if (found.fittedFontSize > 30) {
      EXPECT_FALSE(found.cut);
    }
    if (found.fittedFontSize >= 104) continue;
    TextCardPainterInput stepUp = card(text);
    stepUp.style.textSize = (found.fittedFontSize + 4) / found.fittedFontSize;
    EXPECT_DOUBLE_EQ(TextCardPainter(stepUp).describe(size).fontSizePixels, found.fittedFontSize)
        << "the words fit one step larger";
  }

  // Sizes are in units of a 1080 card: a 540 card draws at half the pixels.
  const auto small = TextCardPainter(card(QStringLiteral("Short words"))).describe({540, 540});
  EXPECT_DOUBLE_EQ(small.fontSizePixels, 52);
  EXPECT_DOUBLE_EQ(small.fontSize, 104);
}

TEST(TextCardPainter, HandlesAndBrandRow) {
  ASSERT_EQ(registerDisplayFont(installedDisplayFontFolder()), std::nullopt);
  const QSize size(1080, 1080);
  // Branded with the automatic position: bottom right, after the brand word.
  TextCardPainterInput branded = card(QStringLiteral("Words"));
  branded.branded = true;
  branded.byline = QStringLiteral("@someone@example.social");
  branded.theme = TextCardTheme::light;
  const QImage brandedPicture = paintedCard(TextCardPainter(branded), size);
  EXPECT_EQ(brandedPicture.pixelColor(5, 5), QColor(0xFF, 0xFF, 0x00)) << "bar accent";
  EXPECT_EQ(brandedPicture.pixelColor(1000, 5), QColor(0x7D, 0x00, 0xFF)) << "bar";

  // Where the handle is drawn: a picture without the words (words in the card colour).
  // Non-white pixels of the footer row, right of the brand mark and word (x >= 400 when
  // branded).
  const auto handleInk = [&](TextCardPainterInput input, int fromX = 0) {
    input.style.textColor = 0xFFFFFFFFu;  // the words vanish on a white card
    input.style.handleColor = 0xFF000000u;
    input.theme = TextCardTheme::light;
    const QImage picture = paintedCard(TextCardPainter(input), size);
    QRect ink;
    for (int y = 700; y < picture.height(); ++y) {
      for (int x = fromX; x < picture.width(); ++x) {
        if (picture.pixelColor(x, y).lightness() < 200) ink |= QRect(x, y, 1, 1);
      }
    }
    return ink;
  };
  TextCardPainterInput plain = card(QStringLiteral("Words"));
  plain.byline = QStringLiteral("@someone");
  const QRect bottomLeft = handleInk(plain);
  EXPECT_NEAR(bottomLeft.left(), 92, 4) << "unbranded: bottom left at the margin";
  EXPECT_GT(bottomLeft.top(), 900);
  branded.style.textColor.reset();
  const QRect bottomRight = handleInk(branded, 400);
  EXPECT_NEAR(bottomRight.right(), 1080 - 92, 4);

  // A top handle pushes the words down by its height plus 40 units.
  TextCardPainterInput atTop = card(QStringLiteral("Words"));
  atTop.style.textPosition = TextCardTextPosition::top;
  const double withoutHandle = TextCardPainter(atTop).describe(QSizeF(size)).wordsRect.top();
  atTop.byline = QStringLiteral("@someone");
  atTop.style.handlePosition = TextCardHandlePosition::topRight;
  const double withHandle = TextCardPainter(atTop).describe(QSizeF(size)).wordsRect.top();
  EXPECT_GT(withHandle - withoutHandle, 40 + 20);
  EXPECT_LT(withHandle - withoutHandle, 40 + 40);

  // A footer with 40 units of room or less shows no handle.
  TextCardPainterInput narrow = card(QStringLiteral("Words"));
  narrow.byline = QStringLiteral("@someone");
  narrow.style.margin = 240;
  narrow.safeArea.right = 570;  // leaves 1080 - 480 - 570 = 30 units of footer
  const QRect none = handleInk(narrow);
  EXPECT_TRUE(none.isNull()) << none.x() << "," << none.y();
}

TEST(TextCardPainter, WordsColourUnderAPhoto) {
  struct Case {
    double luminance;
    double dimming;
    std::optional<std::uint32_t> styleColour;
    QColor words;
  };
  const Case cases[] = {
      {0.3, 0.35, std::nullopt, Qt::white},
      {0.9, 0.2, std::nullopt, Qt::black},
      {0.9, 0.2, 0xFFFF0000u, Qt::red},
  };
  for (const auto& c : cases) {
    TextCardPainterInput input = card(QStringLiteral("\u2588\u2588\u2588"));
    input.style.textColor = c.styleColour;
    input.backdrop = TextCardPainterBackdrop{};
    input.backdrop->meanLuminance = c.luminance;
    input.backdrop->dimming = c.dimming;
    input.backdrop->paint = [](QPainter& p, QSizeF size, double, QColor) {
      p.fillRect(QRectF(QPointF(0, 0), size), QColor(0, 128, 0));
    };
    const QImage picture = paintedCard(TextCardPainter(input), QSize(540, 540));
    const auto measure = TextCardPainter(input).describe(QSizeF(540, 540));
    const QPoint inside = measure.lineBounds.center().toPoint();
    EXPECT_EQ(picture.pixelColor(inside), c.words) << c.luminance;
    EXPECT_EQ(picture.pixelColor(5, 5), QColor(0, 128, 0)) << "the backdrop paints";
  }
}

TEST(TextCardPainter, AttributionFollowsItsOwnDirection) {
  TextCardPainterInput input = card(QStringLiteral("Words on the left"));
  input.style.attribution = "\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD";
  const auto measure = TextCardPainter(input).describe(QSizeF(1080, 1080));
  ASSERT_TRUE(measure.attributionRect);
  EXPECT_NEAR(measure.attributionRect->right(), 1080 - 92, 1);
  EXPECT_GT(measure.attributionRect->top(), measure.wordsRect.bottom());
  input.style.attribution = "Ada Lovelace";
  const auto ltr = TextCardPainter(input).describe(QSizeF(1080, 1080));
  EXPECT_NEAR(ltr.attributionRect->left(), 92, 1);
  EXPECT_NEAR(ltr.attributionRect->top() - ltr.wordsRect.bottom(), 0.8 * ltr.fontSizePixels, 1);
}

}  // namespace
}  // namespace tolvara
