// The text card without its drawing: sizes, safe areas, frames, names, placeholders, the words
// it shows and which targets qualify.
#include "media/text_card.h"

#include <QFontInfo>
#include <QFontMetricsF>

#include "media/text_card_font.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvara {
namespace {

TEST(TextCard, SizesSafeAreasAndFileNames) {
  EXPECT_EQ(textCardSize("tiktok", true), (PixelSize{1080, 1920}));
  EXPECT_EQ(textCardSize("instagram"), (PixelSize{1080, 1350}));
  EXPECT_EQ(textCardSize("pinterest"), (PixelSize{1000, 1500}));
  EXPECT_EQ(textCardSize("mastodon"), (PixelSize{1080, 1080}));
  EXPECT_EQ(textCardSafeArea("tiktok", std::nullopt, true), (TextCardInsets{0, 240, 150, 440}));
  EXPECT_TRUE(textCardSafeArea("instagram").isZero()) << "4:5 is not tall";
  EXPECT_TRUE(textCardSafeArea("mastodon", PixelSize{1080, 1920}).isZero());

  EXPECT_EQ(textCardFileName(TextCardTheme::light, false, TextCardFont::arial, true),
            "tolvara-text-card-light-plain-font-arial-safe.jpg");
  EXPECT_EQ(textCardFileName(TextCardTheme::dark, true, TextCardFont::original),
            "tolvara-text-card-dark.jpg");
}

TEST(TextCard, FramesOfFixedShapes) {
  // TikTok's tall card: the square card is framed by the aspect limits unless it fills the frame.
  EXPECT_EQ(textCardFrameSize("tiktok", false, 1.0, 0.5625, TextCardShape::landscape),
            (PixelSize{1920, 1920}));
  EXPECT_EQ(textCardFrameSize("tiktok", true, 1.0, 0.5625, TextCardShape::square),
            (PixelSize{1080, 1920}));
  // Within 0.005 of a limit the shape stands.
  EXPECT_EQ(textCardFrameSize("x", false, 1.91, std::nullopt, TextCardShape::wide),
            (PixelSize{1910, 1000}));
  EXPECT_EQ(textCardFrameSize("x", false, 1.5, std::nullopt, TextCardShape::wide),
            (PixelSize{1910, 1273}));
  EXPECT_EQ(textCardFrameSize("x", false, 1.5, 0.8, TextCardShape::automatic),
            (PixelSize{1080, 1080}));
}

TEST(TextCard, Placeholders) {
  TextCardLook look;
  look.theme = TextCardTheme::light;
  look.font = TextCardFont::timesNewRoman;
  look.branded = false;
  const MediaAttachment story = textCardPlaceholder("tiktok", look, true);
  EXPECT_EQ(story.id, "textcard-tiktok-story");
  EXPECT_EQ(story.path, "textcard:light:plain:font-timesNewRoman");
  EXPECT_EQ(story.fileName, "tolvara-text-card-light-plain-font-timesNewRoman.jpg");
  EXPECT_EQ(story.width, 1080);
  EXPECT_EQ(story.height, 1920);
  EXPECT_TRUE(story.generated);
  ASSERT_TRUE(story.renderParameters);
  EXPECT_EQ(story.renderParameters->value("safe", false), true);
  EXPECT_EQ(story.renderParameters->value("kind", ""), "textCard");
  EXPECT_FALSE(story.renderParameters->contains("style")) << "a default style writes none";
  EXPECT_TRUE(isTextCardPlaceholder(story));

  const MediaAttachment feed = textCardPlaceholder("instagram", TextCardLook{}, false);
  EXPECT_EQ(feed.id, "textcard-instagram");
  EXPECT_EQ(feed.path, "textcard:dark");
  EXPECT_EQ(feed.renderParameters->value("safe", true), false);

  MediaAttachment lookalike = feed;
  lookalike.path = "/media/textcard-1.jpg";
  EXPECT_FALSE(isTextCardPlaceholder(lookalike)) << "the id alone makes no placeholder";

  // A designed card keeps only the style's handle text.
  TextCardLook designed;
  designed.design = Json{{"kind", "text"}};
  designed.style.textSize = 1.5;
  EXPECT_FALSE(textCardRenderParameters("x", designed, false).contains("style"));
  designed.style.handle = "@me";
  EXPECT_EQ(textCardRenderParameters("x", designed, false)["style"], Json({{"handle", "@me"}}));
}

TEST(TextCard, WordsAndAltText) {
  Post post;
  post.text = "First part  \n#tag #more\nhttps://example.com/x";
  post.additionalParts = {"   ", "Second part"};
  PostTarget target;
  EXPECT_EQ(textCardText(post, target),
            "First part  \n#tag #more\nhttps://example.com/x\n\n"
            "Second part");
  post.additionalParts.clear();
  EXPECT_EQ(textCardText(post, target), "First part");
  EXPECT_EQ(withoutTrailingTagsAndLinks("#only"), "#only");
  target.overrides.text = "Own words\n\n#tag";
  EXPECT_EQ(textCardText(post, target), "Own words");

  EXPECT_EQ(textCardAltText("Some **bold** words", std::string("Ada")), "Some bold words\nAda");
  const std::string long1001(1001, 'a');
  EXPECT_EQ(textCardAltText(long1001, std::nullopt), std::string(999, 'a') + "…");
  // The limit counts units, not bytes: long texts of two- and three-byte characters, some starting
  // off the three-byte grid, are kept whole or cut at the 999th character.
  const auto repeated = [](std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
  };
  const std::string e = "\xC3\xA9", han = "\xE6\xBC\xA2";
  EXPECT_EQ(textCardAltText(repeated(e, 1000), std::nullopt), repeated(e, 1000));
  EXPECT_EQ(textCardAltText(repeated(e, 1001), std::nullopt), repeated(e, 999) + "…");
  EXPECT_EQ(textCardAltText(repeated(han, 1000), std::nullopt), repeated(han, 1000));
  for (const std::string lead : {"", "a", "ab"}) {
    EXPECT_EQ(textCardAltText(lead + repeated(han, 1500), std::nullopt),
              lead + repeated(han, 999 - static_cast<int>(lead.size())) + "…")
        << lead.size() << " letters first";
  }

  // The cut at 999 units ends where a character ends.
  struct Cut {
    std::string tail;  // placed after 998 letters, so it straddles unit 999
    std::string kept;
    const char* why;
  };
  const Cut cuts[] = {
      {"\xF0\x9F\x98\x80"
       "bc",
       "", "a surrogate pair is never split"},
      {"\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD", "", "an emoji keeps its skin tone or goes"},
      {"e\xCC\x81\xCC\x81"
       "xyz",
       "", "a letter keeps its combining marks or goes"},
      {"b\xF0\x9F\x98\x80", "b", "what ends before unit 999 stays"},
  };
  for (const auto& c : cuts) {
    const std::string alt = textCardAltText(std::string(998, 'a') + c.tail, std::nullopt);
    EXPECT_EQ(alt, std::string(998, 'a') + c.kept + "…") << c.why;
    // The words of a long article go on far past the cut: the same place is found.
    std::string longer = std::string(998, 'a') + c.tail;
    for (int i = 0; i < 300; ++i) longer += "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD e\xCC\x81 ";
    EXPECT_EQ(textCardAltText(longer, std::nullopt), alt) << c.why << " (long)";
  }
}

TEST(TextCard, OnlyTrailingTagAndLinkLinesLeaveTheWords) {
  const struct {
    std::string text;
    std::string kept;
  } cases[] = {
      {"Words\n#tag #more\nhttps://example.com/x", "Words"},
      {"Words\n\n#tag\n\n  \n", "Words"},
      {"#tag\nWords in the middle\n#tail", "#tag\nWords in the middle"},
      {"First\nhttps://example.com/x is where\n#tail", "First\nhttps://example.com/x is where"},
      {"  Only words  ", "Only words"},
      {"#only\n#tags", "#only"},
      {"https://a.b\n\n#c", "https://a.b"},
      {"Line one\n\nLine two  \n \t\n#x https://y.z", "Line one\n\nLine two"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(withoutTrailingTagsAndLinks(c.text), c.kept) << c.text;
}

TEST(TextCard, WhoGetsACard) {
  PlatformDescriptor needsPicture;
  needsPicture.id = "picsy";
  needsPicture.media.maxImages = 1;
  needsPicture.media.imageTypes = {"image/jpeg"};
  needsPicture.media.mediaRequired = true;
  PlatformDescriptor takesPictures = needsPicture;
  takesPictures.id = "feedy";
  takesPictures.media.mediaRequired = false;
  PlatformDescriptor art = needsPicture;
  art.categories = {PlatformCategory::art};
  PlatformDescriptor youtube = takesPictures;
  youtube.id = "youtube_posts";

  PostVariant words;
  words.text = "Words";
  PostVariant withPhoto = words;
  MediaAttachment photo;
  photo.id = "photo";
  withPhoto.media = {photo};
  PostVariant blank;
  PostVariant textChoice = words;
  textChoice.extra = Json{{"textCardChoice", "text"}};
  PostVariant cardChoice = words;
  cardChoice.extra = Json{{"textCardChoice", "card"}};

  struct Case {
    const PlatformDescriptor* network;
    const PostVariant* variant;
    std::optional<std::string> background;
    bool everyNetwork;
    bool postMakesCard;
    bool expected;
  } cases[] = {
      {&needsPicture, &words, std::nullopt, false, false, true},
      {&takesPictures, &words, std::nullopt, false, false, false},
      {&takesPictures, &words, std::nullopt, true, false, true},
      {&art, &words, std::nullopt, true, false, false},
      {&needsPicture, &blank, std::nullopt, false, false, false},
      {&needsPicture, &withPhoto, std::nullopt, false, false, false},
      {&needsPicture, &withPhoto, std::string("photo"), false, false, true},
      {&needsPicture, &withPhoto, std::string("other"), false, false, false},
      {&youtube, &words, std::nullopt, false, false, false},
      {&youtube, &words, std::nullopt, false, true, true},
      {&youtube, &textChoice, std::nullopt, true, true, false},
      {&youtube, &cardChoice, std::nullopt, false, false, true},
  };
  int row = 0;
  for (const auto& c : cases) {
    EXPECT_EQ(
        qualifiesForTextCard(*c.network, *c.variant, c.background, c.everyNetwork, c.postMakesCard),
        c.expected)
        << "row " << row++;
  }

  PostVariant story = words;
  story.extra = extraWithPlacement(Json::object(), PostPlacement::story);
  EXPECT_TRUE(storyQualifiesForTextCard(takesPictures, story, std::nullopt));
  EXPECT_FALSE(storyQualifiesForTextCard(takesPictures, words, std::nullopt)) << "feed only";
  EXPECT_FALSE(storyQualifiesForTextCard(art, story, std::nullopt));
  PostVariant storyWithPhoto = story;
  storyWithPhoto.storyMedia = {photo};
  EXPECT_FALSE(storyQualifiesForTextCard(takesPictures, storyWithPhoto, std::nullopt));
  EXPECT_TRUE(storyQualifiesForTextCard(takesPictures, storyWithPhoto, std::string("photo")));
}

TEST(TextCard, EveryCardFontSetsWordsInATextFont) {
  // Where a network's own font is not installed, the words must not fall to an emoji font,
  // whose wide spaces spread them apart on the card that goes out.
  for (const TextCardFont font :
       {TextCardFont::original, TextCardFont::platform, TextCardFont::tiktokSans,
        TextCardFont::instagramSans, TextCardFont::timesNewRoman, TextCardFont::arial}) {
    const QFont shown = textCardFontStyle(font, Qt::white, 48, 1.2).font();
    const QString family = QFontInfo(shown).family();
    EXPECT_FALSE(family.contains(QStringLiteral("Emoji"))) << static_cast<int>(font);
    EXPECT_LT(QFontMetricsF(shown).horizontalAdvance(QLatin1Char(' ')), 48 * 0.5)
        << static_cast<int>(font) << " " << family.toStdString();
  }
}

}  // namespace
}  // namespace tolvara
