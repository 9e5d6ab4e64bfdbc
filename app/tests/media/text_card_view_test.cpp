// The text card on screen keeps its picture while the post is typed on past what the card shows,
// and draws the card again whenever an edit may change a pixel of it.
#include "media/text_card_view.h"

#include <gtest/gtest.h>

#include <QPixmap>
#include <functional>

namespace tolvara {
namespace {

const QString kSentences = QStringLiteral(
    "A long post keeps going well past what one card can hold at the largest size, so the "
    "search steps the words down until they reach the smallest size it allows; then the last "
    "line that still fits ends with an ellipsis instead of running off the bottom of the card. "
    "People write on for a while, adding a thought, a list of places, a quote from a friend. ");

// About two thousand characters, as a long post is.
QString longPost() {
  QString text;
  while (text.size() < 2000) text += kSentences;
  return text;
}

TextCardPainterInput cardOf(const QString& text) {
  TextCardPainterInput input;
  input.text = text;
  input.byline = QStringLiteral("@tolvara");
  return input;
}

const QSizeF kSquare(1080, 1080);

QImage shown(TextCardView& view) {
  return view.grab().toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The card as a view that never saw another text draws it.
QImage freshlyDrawn(const TextCardPainterInput& card, QSizeF cardSize) {
  TextCardView view;
  view.setCard(card, cardSize);
  return shown(view);
}

// How many leading units of the text the card painted at the preview's size depends on.
std::optional<qsizetype> reachOf(const TextCardPainterInput& card) {
  QImage image(240, 240, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&image);
  return TextCardPainter(card).paint(painter, QSizeF(240, 240));
}

struct Edit {
  const char* name;
  std::function<TextCardPainterInput()> before;
  std::function<TextCardPainterInput(const TextCardPainterInput&, qsizetype reach)> after;
  bool keepsPicture;
  QSizeF sizeAfter = kSquare;
};

QString replacedFrom(const QString& text, qsizetype at, const QString& tail) {
  return text.left(at) + tail;
}

TEST(TextCardView, KeepsThePictureOnlyWhenAnEditCannotChangeIt) {
  const QString post = longPost();
  const auto plain = [post] { return cardOf(post); };
  const auto withText = [](const TextCardPainterInput& card, const QString& text) {
    TextCardPainterInput out = card;
    out.text = text;
    return out;
  };
  const std::vector<Edit> edits = {
      {"control: the same card again", plain,
       [](const TextCardPainterInput& card, qsizetype) { return card; }, true},
      {"a word typed at the end of a long post", plain,
       [&](const TextCardPainterInput& card, qsizetype) {
         return withText(card, card.text + QStringLiteral(" more"));
       },
       true},
      {"everything past the reach replaced by a word without spaces", plain,
       [&](const TextCardPainterInput& card, qsizetype reach) {
         return withText(card, replacedFrom(card.text, reach, QString(300, QLatin1Char('m'))));
       },
       true},
      {"right-to-left words and emoji past the reach", plain,
       [&](const TextCardPainterInput& card, qsizetype reach) {
         return withText(card, replacedFrom(card.text, reach,
                                            QStringLiteral("\u05e9\u05dc\u05d5\u05dd "
                                                           "\u05e2\u05d5\u05dc\u05dd \U0001F600")));
       },
       true},
      {"the text cut right at the reach", plain,
       [&](const TextCardPainterInput& card, qsizetype reach) {
         return withText(card, card.text.left(reach));
       },
       true},
      {"an edit inside the shown lines", plain,
       [&](const TextCardPainterInput& card, qsizetype) {
         return withText(card, card.text.left(10) + QStringLiteral("WWW") + card.text.mid(10));
       },
       false},
      {"the last unit the picture depends on changed", plain,
       [&](const TextCardPainterInput& card, qsizetype reach) {
         QString text = card.text;
         text[reach - 1] =
             text[reach - 1] == QLatin1Char('x') ? QLatin1Char('y') : QLatin1Char('x');
         return withText(card, text);
       },
       false},
      {"the text cut short of the reach", plain,
       [&](const TextCardPainterInput& card, qsizetype reach) {
         return withText(card, card.text.left(reach - 1));
       },
       false},
      {"a closing emphasis mark typed past the reach", [post] { return cardOf("*" + post); },
       [&](const TextCardPainterInput& card, qsizetype) {
         return withText(card, card.text + QStringLiteral("more*"));
       },
       false},
      {"a short card whose words all fit", [] { return cardOf(QStringLiteral("Short words")); },
       [&](const TextCardPainterInput& card, qsizetype) {
         return withText(card, card.text + QStringLiteral(" more"));
       },
       false},
      {"another theme", plain,
       [&](const TextCardPainterInput& card, qsizetype) {
         TextCardPainterInput out = withText(card, card.text + QStringLiteral(" more"));
         out.theme = TextCardTheme::light;
         return out;
       },
       false},
      {"another font", plain,
       [&](const TextCardPainterInput& card, qsizetype) {
         TextCardPainterInput out = withText(card, card.text + QStringLiteral(" more"));
         out.font = TextCardFont::instagramSans;
         return out;
       },
       false},
      {"another text size", plain,
       [&](const TextCardPainterInput& card, qsizetype) {
         TextCardPainterInput out = withText(card, card.text + QStringLiteral(" more"));
         out.style.textSize = 0.8;
         return out;
       },
       false},
      {"another card shape", plain,
       [&](const TextCardPainterInput& card, qsizetype) {
         return withText(card, card.text + QStringLiteral(" more"));
       },
       false, QSizeF(1080, 1350)},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.name);
    const TextCardPainterInput before = edit.before();
    const auto reach = reachOf(before);
    if (edit.keepsPicture && edit.after(before, 0).text != before.text) {
      ASSERT_TRUE(reach) << "a long post's card depends on its first lines only";
      ASSERT_LT(*reach, before.text.size());
    }
    const TextCardPainterInput after = edit.after(before, reach.value_or(before.text.size()));
    TextCardView view;
    view.setCard(before, kSquare);
    const QImage first = shown(view);
    ASSERT_EQ(view.cardsDrawn(), 1);
    ASSERT_EQ(first, freshlyDrawn(before, kSquare));

    view.setCard(after, edit.sizeAfter);
    const QImage second = shown(view);
    EXPECT_EQ(view.cardsDrawn(), edit.keepsPicture ? 1 : 2);
    EXPECT_EQ(view.painter()->input().text, after.text);
    const QImage fresh = freshlyDrawn(after, edit.sizeAfter);
    ASSERT_EQ(second.size(), fresh.size());
    EXPECT_TRUE(second == fresh) << "the card shown is the card of the new text, pixel for pixel";
  }
}

// Typing on, key by key, past what the card shows draws the card once; every picture shown is
// the one the text of that moment gets.
TEST(TextCardView, TypingOnPastTheShownLinesDrawsTheCardOnce) {
  TextCardPainterInput card = cardOf(longPost());
  TextCardView view;
  view.setCard(card, kSquare);
  (void)shown(view);
  const QString typed = QStringLiteral("and then a few words more, typed one key at a time.");
  for (const QChar key : typed) {
    card.text += key;
    view.setCard(card, kSquare);
    (void)shown(view);
  }
  EXPECT_EQ(view.cardsDrawn(), 1);
  EXPECT_TRUE(shown(view) == freshlyDrawn(card, kSquare));
}

}  // namespace
}  // namespace tolvara
