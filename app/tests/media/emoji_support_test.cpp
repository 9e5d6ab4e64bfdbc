// Emoji in pictures: which texts get emoji handling, the runs in the emoji font, how this
// device draws an emoji (Noto Color Emoji here), and the once-per-use warnings.
#include "media/emoji_support.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "media/render_warnings.h"

namespace tolvara {
namespace {

// U+1FAE9 is newer than the emoji font this platform ships: nothing draws it.
const QString kUndrawable = QString::fromUcs4(U"\U0001FAE9", 1);
// Cat joined to pizza: no font has the sequence, so it is drawn as its two emoji.
const QString kInPieces = QString::fromUcs4(U"\U0001F431\u200D\U0001F355", 3);

TEST(EmojiSupport, WhichTextsGetEmojiHandling) {
  EXPECT_FALSE(mayHoldEmoji(QStringLiteral("plain Latin letters")));
  EXPECT_FALSE(mayHoldEmoji(QStringLiteral("\u00A8")));
  EXPECT_TRUE(mayHoldEmoji(QStringLiteral("\u00A9")));
  EXPECT_EQ(emojiRuns(QStringLiteral("plain Latin letters"), {}), std::nullopt);
  EXPECT_EQ(emojiRuns(QStringLiteral("caf\u00E9 \u00FC"), {}), std::nullopt) << "no emoji at all";

  PictureTextStyle style;
  style.families = {QStringLiteral("Inter")};
  style.weight = 700;
  style.italic = true;
  const QString smile = QString::fromUcs4(U"\U0001F600", 1);
  const auto runs =
      emojiRuns(QStringLiteral("Hi ") + smile + smile + QStringLiteral(" there"), style);
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 3u);
  EXPECT_EQ((*runs)[0].text, QStringLiteral("Hi "));
  EXPECT_EQ((*runs)[0].style, style);
  EXPECT_EQ((*runs)[1].text, smile + smile);
  EXPECT_EQ((*runs)[1].style.families.front(), QStringLiteral("Segoe UI Emoji"));
  EXPECT_TRUE((*runs)[1].style.families.contains(QStringLiteral("Noto Color Emoji")));
  EXPECT_EQ((*runs)[1].style.weight, 400);
  EXPECT_FALSE((*runs)[1].style.italic);
  EXPECT_EQ((*runs)[2].text, QStringLiteral(" there"));
}

TEST(EmojiSupport, HowThisDeviceDrawsEmoji) {
  ASSERT_TRUE(EmojiSupport::drawsColourEmoji()) << "Noto Color Emoji is not installed";
  struct Case {
    QString emoji;
    EmojiDraw draw;
    const char* why;
  };
  const Case cases[] = {
      {QString::fromUcs4(U"\U0001F600", 1), EmojiDraw::whole, "a plain emoji"},
      {QString::fromUcs4(U"\U0001F44D\U0001F3FD", 2), EmojiDraw::whole, "with a skin tone"},
      {QString::fromUcs4(U"\U0001F1EB\U0001F1F7", 2), EmojiDraw::whole, "a country flag"},
      {QString::fromUcs4(U"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F",
                         7),
       EmojiDraw::whole, "a tag sequence"},
      {kInPieces, EmojiDraw::parts, "a sequence the font lacks"},
      {kUndrawable, EmojiDraw::missing, "an emoji no font has"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EmojiSupport::probe(c.emoji), c.draw) << c.why;
    EXPECT_EQ(EmojiSupport::known(c.emoji), c.draw) << c.why << ": remembered";
  }
}

TEST(EmojiSupport, MissingEmojiLeavePicturesButNotThePost) {
  const QString text = QStringLiteral("A") + kUndrawable + QStringLiteral("B") + kInPieces;
  EmojiSupport::note(text);
  EXPECT_EQ(EmojiSupport::withoutMissing(text), QStringLiteral("AB") + kInPieces);
  const PictureTextRuns span = emojiSpan(text, {});
  EXPECT_EQ(joinedText(span), QStringLiteral("AB") + kInPieces);
  EXPECT_EQ(joinedText(emojiSpan(text, {}, false)), text) << "without dropping, the text stays";
}

TEST(EmojiSupport, WarnsOncePerEmojiAndUse) {
  QSignalSpy warned(&RenderWarnings::instance(), &RenderWarnings::warned);
  const QString text = QStringLiteral("one ") + kUndrawable + QStringLiteral(" two ") +
                       kUndrawable + QStringLiteral(" three ") + kInPieces;
  EmojiSupport::prepare(text);
  ASSERT_EQ(warned.count(), 2);
  EXPECT_EQ(warned.at(0).at(0).toString(),
            QStringLiteral("This device cannot draw the emoji U+1FAE9, so the text card leaves it "
                           "out. The text of the post keeps it."));
  EXPECT_EQ(warned.at(1).at(0).toString(),
            QStringLiteral("This device draws the emoji U+1F431 in pieces, and the text card "
                           "shows it that way. The text of the post keeps it whole."));
  EmojiSupport::prepare(text);
  EXPECT_EQ(warned.count(), 2) << "already warned for the text card";

  // Named from the catalogue, compared without U+FE0F.
  EmojiSupport::setNameLookup([](const QString& bare) -> std::optional<QString> {
    if (bare == QString::fromUcs4(U"\U0001F431\u200D\U0001F355", 3)) {
      return QStringLiteral("cat with pizza");
    }
    return std::nullopt;
  });
  EmojiSupport::prepare(text, QStringLiteral("the caption on the photo"));
  EmojiSupport::setNameLookup({});
  ASSERT_EQ(warned.count(), 4) << "another use warns again";
  EXPECT_EQ(warned.at(3).at(0).toString(),
            QStringLiteral("This device draws the emoji \"cat with pizza\" in pieces, "
                           "and the caption on the photo shows it that way. The text of the post "
                           "keeps it whole."));
  EmojiSupport::prepare(QStringLiteral("no emoji here"));
  EXPECT_EQ(warned.count(), 4);
}

}  // namespace
}  // namespace tolvara
