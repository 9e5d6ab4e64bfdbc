// Aligned picture text: the five alignments, the laid-out width and line bounds, the maximum of
// lines with its ellipsis, distributed lines spread by letter spacing, emphasis and emoji runs.
#include "media/aligned_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "media/emoji_support.h"
#include "picture_ink.h"

namespace tolvara {
namespace {

using media_fixtures::clearPicture;
using media_fixtures::inkBounds;

PictureTextStyle baseStyle(double size = 40) {
  PictureTextStyle style;
  style.families = {QStringLiteral("Inter"), QStringLiteral("Noto Sans CJK SC"),
                    QStringLiteral("Noto Color Emoji")};
  style.size = size;
  style.weight = 600;
  style.lineHeight = 1.3;
  style.color = Qt::black;
  return style;
}

QImage painted(const AlignedText& text, int width, int height) {
  QImage image = clearPicture(width, height);
  QPainter painter(&image);
  text.paint(painter, QPointF(0, 0));
  return image;
}

TEST(AlignedText, MeasuringBeforeLayoutIsAnError) {
  AlignedText text(QStringLiteral("words"), TextCardAlignment::left, Qt::LeftToRight, std::nullopt,
                   baseStyle());
  try {
    (void)text.height();
    FAIL() << "no error";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "AlignedText.layout was not called");
  }
  EXPECT_THROW((void)text.lineBounds(), std::logic_error);
  EXPECT_EQ(text.width(), 0);
  text.layout(400);
  EXPECT_GT(text.height(), 0);
  text.dispose();
  EXPECT_THROW((void)text.didExceedMaxLines(), std::logic_error);
}

TEST(AlignedText, WidthAndLineBoundsByAlignment) {
  const double maxWidth = 600;
  AlignedText left(QStringLiteral("Short"), TextCardAlignment::left, Qt::LeftToRight, std::nullopt,
                   baseStyle());
  left.layout(maxWidth);
  EXPECT_GT(left.width(), 50);
  EXPECT_LT(left.width(), 200) << "as wide as its own line";
  EXPECT_DOUBLE_EQ(left.lineBounds().left(), 0);
  EXPECT_NEAR(left.lineBounds().width(), left.width(), 0.5);

  AlignedText right(QStringLiteral("Short\nA longer second line"), TextCardAlignment::right,
                    Qt::LeftToRight, std::nullopt, baseStyle());
  right.layout(maxWidth, true);
  EXPECT_DOUBLE_EQ(right.width(), maxWidth);
  ASSERT_EQ(right.lineMetrics().size(), 2u);
  const auto& longest = right.lineMetrics()[1];
  EXPECT_NEAR(right.lineBounds().left(), maxWidth - longest.width, 0.5);
  EXPECT_NEAR(right.lineBounds().right(), maxWidth, 0.5);
  const QRect ink = inkBounds(painted(right, 600, 200));
  EXPECT_GT(ink.right(), maxWidth - 12) << "right-aligned lines end at the right edge";
  EXPECT_GT(ink.left(), 50);

  // Centred in a box only as wide as the longest line.
  AlignedText centre(QStringLiteral("ab\nabcdefgh"), TextCardAlignment::center, Qt::LeftToRight,
                     std::nullopt, baseStyle());
  centre.layout(maxWidth);
  ASSERT_EQ(centre.lineMetrics().size(), 2u);
  const auto& m = centre.lineMetrics();
  EXPECT_NEAR(m[0].left + m[0].width / 2, centre.width() / 2, 0.5);
  EXPECT_NEAR(m[1].left, 0, 0.5);

  // Start alignment follows the direction: right-to-left text starts at the right.
  AlignedText hebrew(QStringLiteral("\u05E9\u05DC\u05D5\u05DD"), TextCardAlignment::left,
                     Qt::RightToLeft, std::nullopt, baseStyle());
  hebrew.layout(maxWidth, true);
  EXPECT_NEAR(hebrew.lineBounds().right(), maxWidth, 0.5);
  EXPECT_GT(hebrew.lineBounds().left(), 300);
}

TEST(AlignedText, MaximumLinesEndWithAnEllipsis) {
  const QString words = QStringLiteral("one two three four five six seven eight nine ten eleven");
  AlignedText unlimited(words, TextCardAlignment::left, Qt::LeftToRight, std::nullopt, baseStyle());
  unlimited.layout(260);
  ASSERT_GT(unlimited.lineMetrics().size(), 2u);
  EXPECT_FALSE(unlimited.didExceedMaxLines());

  AlignedText cut(words, TextCardAlignment::left, Qt::LeftToRight, 2, baseStyle());
  cut.layout(260);
  EXPECT_TRUE(cut.didExceedMaxLines());
  ASSERT_EQ(cut.lineMetrics().size(), 2u);
  EXPECT_DOUBLE_EQ(cut.height(), 2 * 40 * 1.3);
  for (const auto& line : cut.lineMetrics()) EXPECT_LE(line.width, 260.5);

  AlignedText fits(QStringLiteral("one two"), TextCardAlignment::left, Qt::LeftToRight, 2,
                   baseStyle());
  fits.layout(260);
  EXPECT_FALSE(fits.didExceedMaxLines());
  EXPECT_EQ(fits.lineMetrics().size(), 1u);
}

// Limiting the lines of a laid-out paragraph shows what a layout made with that limit shows: the
// same lines, metrics, ellipsis and picture, for each alignment, with and without text left over.
TEST(AlignedText, LimitingALayoutMatchesALayoutMadeWithTheLimit) {
  struct Case {
    const char* name;
    QString words;
    TextCardAlignment alignment;
    bool emphasis;
    int maxLines;
  };
  const QString longWords =
      QStringLiteral("one two three four five six seven eight nine ten eleven twelve thirteen");
  const std::vector<Case> cases = {
      {"left, text left over", longWords, TextCardAlignment::left, false, 2},
      {"centre with emphasis", QStringLiteral("one **two three** four *five* six seven eight nine"),
       TextCardAlignment::center, true, 2},
      {"justified", longWords, TextCardAlignment::justify, false, 3},
      {"distributed", longWords, TextCardAlignment::distributed, false, 2},
      {"every line fits", QStringLiteral("one two"), TextCardAlignment::left, false, 3},
      {"only empty lines after the limit", QStringLiteral("one two\n\n"), TextCardAlignment::left,
       false, 1},
      {"a limit below one shows one line", longWords, TextCardAlignment::right, false, 0},
  };
  const auto emphasis = [](const EmphasisRun& run) {
    PictureTextStyle style = baseStyle();
    style.weight = run.bold ? 800 : 600;
    style.italic = run.italic;
    return style;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const AlignedText::EmphasisStyle style = c.emphasis ? emphasis : AlignedText::EmphasisStyle{};
    AlignedText made(c.words, c.alignment, Qt::LeftToRight, std::max(1, c.maxLines), baseStyle(),
                     style);
    made.layout(260, true);
    AlignedText limited(c.words, c.alignment, Qt::LeftToRight, std::nullopt, baseStyle(), style);
    limited.layout(260, true);
    limited.limitLines(c.maxLines);

    EXPECT_EQ(limited.didExceedMaxLines(), made.didExceedMaxLines());
    EXPECT_DOUBLE_EQ(limited.height(), made.height());
    EXPECT_DOUBLE_EQ(limited.width(), made.width());
    ASSERT_EQ(limited.lineMetrics().size(), made.lineMetrics().size());
    for (std::size_t i = 0; i < made.lineMetrics().size(); ++i) {
      EXPECT_DOUBLE_EQ(limited.lineMetrics()[i].left, made.lineMetrics()[i].left) << i;
      EXPECT_DOUBLE_EQ(limited.lineMetrics()[i].width, made.lineMetrics()[i].width) << i;
    }
    EXPECT_TRUE(painted(limited, 300, 200) == painted(made, 300, 200));

    // Limited again, the paragraph is laid out with the new limit.
    limited.limitLines(1);
    AlignedText one(c.words, c.alignment, Qt::LeftToRight, 1, baseStyle(), style);
    one.layout(260, true);
    EXPECT_EQ(limited.lineMetrics().size(), one.lineMetrics().size());
    EXPECT_TRUE(painted(limited, 300, 200) == painted(one, 300, 200));
  }
}

// A layout cut by its line limit depends on the first units of its text only, look-ahead included:
// any text beginning with them lays out and paints the same, whatever follows, in every alignment.
// What it cannot vouch for (the whole text fits, another direction, emphasis, words found by a
// dictionary, text left out) it does not claim.
TEST(AlignedText, ACutLayoutDependsOnlyOnTheTextItReached) {
  const QString words = QStringLiteral(
      "Typing goes on past the lines a card can hold: the fourth line and all after it stay off "
      "the card, whatever they say, while the third line ends in an ellipsis. More words follow "
      "here, and more again, so that plenty of text lies beyond what the layout reads. And then "
      "the post goes on for a good while longer, as long posts do, about the weather, the trip "
      "home, a book half read and the people met on the way, none of it on the card at all.");
  const std::vector<QString> tails = {
      QString(),
      QString(200, QLatin1Char('m')),
      QStringLiteral("a b c d e f g h i j k l m n o p"),
      QStringLiteral("\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd and on"),
      QStringLiteral("\U0001F600\U0001F468\u200D\U0001F469\u200D\U0001F467 fin"),
      QStringLiteral(") ] 1,234.56 ! ? \u00a0\u2026"),
      QStringLiteral("\n\nA new paragraph."),
      QStringLiteral("\u0e20\u0e32\u0e29\u0e32\u0e44\u0e17\u0e22"),
  };
  for (const auto alignment :
       {TextCardAlignment::left, TextCardAlignment::center, TextCardAlignment::right,
        TextCardAlignment::justify, TextCardAlignment::distributed}) {
    SCOPED_TRACE(static_cast<int>(alignment));
    AlignedText cut(words, alignment, Qt::LeftToRight, 3, baseStyle());
    cut.layout(260, true);
    ASSERT_TRUE(cut.didExceedMaxLines());
    const auto reach = cut.inputReach();
    ASSERT_TRUE(reach);
    ASSERT_LT(*reach, words.size());
    const QImage picture = painted(cut, 300, 200);
    // The lines of the whole text laid out without a limit, then limited, are the same.
    AlignedText whole(words, alignment, Qt::LeftToRight, std::nullopt, baseStyle());
    whole.layout(260, true);
    whole.limitLines(3);
    EXPECT_TRUE(painted(whole, 300, 200) == picture);
    for (const QString& tail : tails) {
      SCOPED_TRACE(tail.toStdString());
      AlignedText other(words.left(*reach) + tail, alignment, Qt::LeftToRight, 3, baseStyle());
      other.layout(260, true);
      EXPECT_EQ(other.inputReach(), reach);
      EXPECT_TRUE(other.didExceedMaxLines());
      EXPECT_DOUBLE_EQ(other.width(), cut.width());
      ASSERT_EQ(other.lineMetrics().size(), cut.lineMetrics().size());
      for (std::size_t i = 0; i < cut.lineMetrics().size(); ++i) {
        EXPECT_DOUBLE_EQ(other.lineMetrics()[i].left, cut.lineMetrics()[i].left) << i;
        EXPECT_DOUBLE_EQ(other.lineMetrics()[i].width, cut.lineMetrics()[i].width) << i;
      }
      EXPECT_TRUE(painted(other, 300, 200) == picture);
    }
  }

  const auto reachOf = [](const QString& text, std::optional<int> maxLines,
                          Qt::LayoutDirection direction = Qt::LeftToRight,
                          AlignedText::EmphasisStyle emphasis = {}) {
    AlignedText layout(text, TextCardAlignment::left, direction, maxLines, baseStyle(),
                       std::move(emphasis));
    layout.layout(260, true);
    return layout.inputReach();
  };
  EXPECT_TRUE(reachOf(words, 3)) << "control";
  EXPECT_FALSE(reachOf(words, std::nullopt)) << "laid out whole";
  EXPECT_FALSE(reachOf(words.left(60), 3)) << "the look-ahead runs past the end";
  EXPECT_FALSE(reachOf(QStringLiteral("Short words"), 3)) << "everything fits";
  EXPECT_FALSE(reachOf(words, 3, Qt::RightToLeft));
  EXPECT_FALSE(reachOf(QStringLiteral("\u05e9\u05dc\u05d5\u05dd ") + words, 3))
      << "right-to-left words before the cut";
  EXPECT_FALSE(reachOf(QStringLiteral("\u0e20\u0e32\u0e29\u0e32 ") + words, 3))
      << "words found by a dictionary";
  EXPECT_FALSE(reachOf(words, 3, Qt::LeftToRight, [](const EmphasisRun&) { return baseStyle(); }))
      << "emphasis marks taken out";
  EXPECT_FALSE(reachOf(
      QString(200, QLatin1Char('1')) + QStringLiteral(" ") + QString(200, QLatin1Char('2')), 2))
      << "no letter past the next break: the script of what follows may still decide";
}

TEST(AlignedText, DistributedLinesSpreadOrCentre) {
  const int maxWidth = 700;
  struct Case {
    QString text;
    bool spread;
    const char* why;
  };
  const Case cases[] = {
      {QStringLiteral("ab cd"), true, "two short words spread over the width"},
      {QStringLiteral("abcd"), false, "one Latin word is centred"},
      {QStringLiteral("\u6F22\u5B57\u6F22\u5B57"), true, "Chinese without spaces spreads"},
      {QStringLiteral("A"), false, "a single grapheme is centred"},
  };
  for (const auto& c : cases) {
    AlignedText text(c.text, TextCardAlignment::distributed, Qt::LeftToRight, std::nullopt,
                     baseStyle());
    text.layout(maxWidth);
    EXPECT_DOUBLE_EQ(text.width(), maxWidth) << c.why;
    EXPECT_EQ(text.lineBounds(), QRectF(0, 0, maxWidth, text.height())) << c.why;
    const QRect ink = inkBounds(painted(text, maxWidth + 100, 200));
    ASSERT_FALSE(ink.isNull()) << c.why;
    if (c.spread) {
      EXPECT_LT(ink.left(), 12) << c.why;
      EXPECT_GT(ink.right(), maxWidth - 14) << c.why;
      EXPECT_LT(ink.right(), maxWidth + 2) << c.why;
    } else {
      EXPECT_NEAR((ink.left() + ink.right()) / 2.0, maxWidth / 2.0, 8) << c.why;
      EXPECT_LT(ink.width(), maxWidth / 2) << c.why;
    }
  }

  // The last shown line of a cut paragraph ends with "…" and is still spread.
  AlignedText cut(QStringLiteral("one two three four five six seven eight nine ten eleven"),
                  TextCardAlignment::distributed, Qt::LeftToRight, 2, baseStyle());
  cut.layout(300);
  EXPECT_TRUE(cut.didExceedMaxLines());
  EXPECT_DOUBLE_EQ(cut.height(), 2 * 40 * 1.3);
  const QImage picture = painted(cut, 400, 200);
  const QRect second = inkBounds(picture.copy(0, 52, 400, 52));
  EXPECT_LT(second.left(), 12);
  EXPECT_GT(second.right(), 286);
}

TEST(AlignedText, EmphasisAndEmojiRuns) {
  std::vector<EmphasisRun> asked;
  const QString undrawable = QString::fromUcs4(U"\U0001FAE9", 1);
  const QString pieces = QString::fromUcs4(U"\U0001F431\u200D\U0001F355", 3);
  AlignedText text(
      QStringLiteral("plain **bold") + undrawable + QStringLiteral("** *it* ") + pieces,
      TextCardAlignment::left, Qt::LeftToRight, std::nullopt, baseStyle(),
      [&](const EmphasisRun& run) {
        asked.push_back(run);
        PictureTextStyle style = baseStyle();
        style.weight = 800;
        style.italic = run.italic;
        return style;
      });
  EXPECT_EQ(text.text(), QStringLiteral("plain bold it ") + pieces)
      << "marks and emoji no font draws are left out, emoji in pieces stay";
  text.layout(900);
  const QImage picture = painted(text, 900, 100);
  EXPECT_FALSE(inkBounds(picture).isNull());
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "bold");
  EXPECT_TRUE(asked[0].bold);
  EXPECT_EQ(asked[1].text, "it");
  EXPECT_TRUE(asked[1].italic);

  // Without emphasis the marks stay as typed.
  AlignedText plain(QStringLiteral("*not emphasis*"), TextCardAlignment::left, Qt::LeftToRight,
                    std::nullopt, baseStyle());
  EXPECT_EQ(plain.text(), QStringLiteral("*not emphasis*"));
}

}  // namespace
}  // namespace tolvara
