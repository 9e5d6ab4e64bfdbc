// A rendered card's settings read back from its render parameters, and from the markers of the
// file name and path for cards made before render parameters existed.
#include "media/text_card_readers.h"

#include <gtest/gtest.h>

#include "media/text_card.h"
#include "media/text_card_view.h"

namespace tolvara {
namespace {

TEST(TextCardReaders, FromRenderParameters) {
  TextCardLook look;
  look.theme = TextCardTheme::light;
  look.font = TextCardFont::platform;
  look.alignment = TextCardAlignment::distributed;
  look.branded = false;
  look.byline = "@someone";
  look.style.margin = 120;
  const MediaAttachment card = textCardPlaceholder("tiktok", look, true);
  EXPECT_EQ(textCardThemeOf(card), TextCardTheme::light);
  EXPECT_EQ(textCardFontOf(card), TextCardFont::platform);
  EXPECT_EQ(textCardAlignmentOf(card), TextCardAlignment::distributed);
  EXPECT_FALSE(textCardBrandedOf(card));
  EXPECT_TRUE(textCardShowsHandleOf(card));
  EXPECT_TRUE(textCardSafeOf(card));
  EXPECT_EQ(textCardStyleOf(card).margin, 120);

  // What the composer's preview draws from it: the network's own font, its safe area, the byline.
  const TextCardPainterInput input = textCardPainterInputOf(card, "tiktok", QStringLiteral("Hi"));
  EXPECT_EQ(input.font, TextCardFont::tiktokSans);
  EXPECT_EQ(input.safeArea, (TextCardInsets{0, 240, 150, 440}));
  EXPECT_EQ(input.byline, QStringLiteral("@someone"));
  EXPECT_EQ(input.style.margin, 120);
  EXPECT_FALSE(input.branded);

  MediaAttachment other = card;
  other.renderParameters = Json::parse(R"({"kind":"caption","theme":"dark"})");
  EXPECT_EQ(textCardParametersOf(other), std::nullopt) << "another maker's parameters";
}

TEST(TextCardReaders, FromTheMarkersOfOlderCards) {
  struct Case {
    std::string path;
    std::string fileName;
    std::optional<TextCardTheme> theme;
    bool branded;
    TextCardFont font;
    bool safe;
  };
  const Case cases[] = {
      {"textcard:light:plain:font-arial", "", TextCardTheme::light, false, TextCardFont::arial,
       false},
      {"/media/x.jpg", "tolvara-text-card-dark-font-timesNewRoman-safe.jpg", TextCardTheme::dark,
       true, TextCardFont::timesNewRoman, true},
      {"/media/y.jpg", "photo.jpg", std::nullopt, true, TextCardFont::original, false},
  };
  for (const auto& c : cases) {
    MediaAttachment card;
    card.path = c.path;
    if (!c.fileName.empty()) card.fileName = c.fileName;
    EXPECT_EQ(textCardThemeOf(card), c.theme) << c.path;
    EXPECT_EQ(textCardBrandedOf(card), c.branded) << c.path;
    EXPECT_EQ(textCardFontOf(card), c.font) << c.path;
    EXPECT_EQ(textCardSafeOf(card), c.safe) << c.path;
    EXPECT_TRUE(textCardShowsHandleOf(card));
    EXPECT_EQ(textCardAlignmentOf(card), TextCardAlignment::left);
    EXPECT_TRUE(textCardStyleOf(card).isClassic());
  }
}

}  // namespace
}  // namespace tolvara
