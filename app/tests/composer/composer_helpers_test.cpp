#include <gtest/gtest.h>

#include "article/article_text.h"
#include "composer/composer_fixture.h"
#include "state/composer/article_mode.h"
#include "state/composer/artwork_targets.h"
#include "state/composer/automatic_targets.h"
#include "state/composer/story_placements.h"

namespace tolvara {
namespace {

using namespace composer_testing;

TEST(SlugFromTitle, KeepsAsciiWordsJoinedBySingleHyphens) {
  const std::string hundred =
      "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho";
  struct Case {
    std::string title;
    std::string slug;
  } cases[] = {
      {"  Hello, World!  ", "hello-world"},
      {"Crème Brûlée", "creme-br-lee"},
      {"Ærø 2024", "aero-2024"},
      {"?!...", ""},
      {"", ""},
      {"Привет мир", ""},
      {std::string(100, 'a'), std::string(80, 'a')},
      // Past 80 characters: cut at 80, then back to the last hyphen.
      {hundred, "alpha-beta-gamma-delta-epsilon-zeta-eta-theta-iota-kappa-lambda-mu-nu-xi"},
  };
  for (const auto& c : cases) {
    const auto slug = slugFromTitle(c.title);
    EXPECT_EQ(slug, c.slug) << c.title;
    EXPECT_LE(slug.size(), 80u);
  }
}

TEST(ArticleMode, PlainFieldsPutTheArticlesMediaFirstAndLoseNone) {
  const std::vector<MediaAttachment> media{medium("a"), medium("b"), medium("c")};
  // The article shows b, then a.
  ParagraphMedia binding{{0, {"b"}}, {1, {"a"}}};
  const auto article =
      articleFromPlainText("one\n\ntwo", {medium("b"), medium("a")}, binding, false);
  const auto fields = articlePlainFields(article, media);
  ASSERT_EQ(fields.media.size(), 3u);
  EXPECT_EQ(fields.media[0].id, "b");
  EXPECT_EQ(fields.media[1].id, "a");
  EXPECT_EQ(fields.media[2].id, "c");
}

TEST(ArticleMode, PresentBlockIdsKeepsOrderAndTheCoverOnlyWhileThereIsOne) {
  ArticleDocument article;
  article.blocks = {plainParagraph("y", "Y"), plainParagraph("x", "X")};
  EXPECT_EQ(presentBlockIds({"x", "cover", "y", "gone"}, article),
            (std::vector<std::string>{"x", "y"}));
  article.cover = ArticleMediaRef{"m"};
  EXPECT_EQ(presentBlockIds({"x", "cover", "y"}, article),
            (std::vector<std::string>{"x", "cover", "y"}));
}

TEST(ArticleMode, PreviousCoverAndCaptionsCarryOver) {
  const std::vector<MediaAttachment> media{medium("p1"), medium("p2")};
  const auto chosen = articleFromPlain("Words", std::nullopt, media, {});
  ASSERT_TRUE(chosen.cover);
  EXPECT_EQ(chosen.cover->mediaId, "p1");

  // The user captioned p2 and kept p1 as the cover.
  ArticleDocument previous = chosen;
  for (auto& block : previous.blocks) {
    if (const auto* image = block.as<ArticleImage>(); image && image->media.mediaId == "p2") {
      ArticleImage captioned = *image;
      captioned.media.caption = "Sunset";
      captioned.media.credit = "Me";
      block = captioned;
    }
  }
  const auto again = articleFromPlain("Words", previous, media, {});
  ASSERT_TRUE(again.cover);
  EXPECT_EQ(again.cover->mediaId, "p1");
  int p1Blocks = 0;
  std::optional<ArticleMediaRef> p2;
  for (const auto& block : again.blocks) {
    if (const auto* image = block.as<ArticleImage>()) {
      if (image->media.mediaId == "p1") ++p1Blocks;
      if (image->media.mediaId == "p2") p2 = image->media;
    }
  }
  EXPECT_EQ(p1Blocks, 0) << "the cover already shows p1";
  ASSERT_TRUE(p2);
  EXPECT_EQ(p2->caption, "Sunset");
  EXPECT_EQ(p2->credit, "Me");

  // The cover's medium is gone: no cover, and no other picture takes its place.
  const auto without = articleFromPlain("Words", previous, {medium("p2")}, {});
  EXPECT_FALSE(without.cover);
}

TEST(DefaultTargets, OrdinaryAndArtworkPostsNeverMix) {
  const auto registry = fakeRegistry();
  const std::vector<ConnectedAccount> accounts{account("f", "feedy"),
                                               account("off", "chatty", false),
                                               account("a1", "arty"), account("a2", "arty", false)};
  AppSettings settings;
  struct Case {
    std::vector<std::string> listed;
    bool artwork;
    std::vector<std::string> expected;
  } cases[] = {
      {{}, false, {"f"}},
      {{}, true, {"a1"}},
      {{"a1"}, false, {"f"}},               // only art accounts listed: every enabled ordinary one
      {{"off", "f"}, false, {"off", "f"}},  // a disabled listed account is a default
      {{"a2", "a1"}, true, {"a1"}},         // but not for artwork
  };
  for (const auto& c : cases) {
    settings.defaultTargetIds = c.listed;
    EXPECT_EQ(defaultPostTargets(accounts, *registry, settings, c.artwork), c.expected);
  }
}

TEST(DefaultTargets, IncludeSwitchRewritesTheSetting) {
  const auto registry = fakeRegistry();
  const std::vector<ConnectedAccount> accounts{account("f", "feedy"), account("c", "chatty"),
                                               account("p", "picsy")};
  AppSettings settings;
  settings.defaultTargetIds = {"f", "c"};
  EXPECT_TRUE(defaultTargetIdsWith(accounts, *registry, settings, accounts[2], true).empty())
      << "the last one included means every enabled account";
  settings.defaultTargetIds = {};
  EXPECT_EQ(defaultTargetIdsWith(accounts, *registry, settings, accounts[0], false),
            (std::vector<std::string>{"c", "p"}));
  EXPECT_TRUE(includedInNewPosts(accounts, *registry, settings, accounts[0]));
}

TEST(DefaultTargets, LeavingOutTheOnlyIncludedAccountIncludesNone) {
  const auto registry = fakeRegistry();
  const std::vector<ConnectedAccount> accounts{account("f", "feedy"), account("c", "chatty"),
                                               account("a1", "arty"), account("a2", "arty")};
  const auto defaults = [&](const std::vector<std::string>& listed, bool artwork) {
    AppSettings settings;
    settings.defaultTargetIds = listed;
    return defaultPostTargets(accounts, *registry, settings, artwork);
  };
  const auto switchedOff = [&](const std::vector<std::string>& listed, std::size_t which) {
    AppSettings settings;
    settings.defaultTargetIds = listed;
    return defaultTargetIdsWith(accounts, *registry, settings, accounts[which], false);
  };
  const auto disconnected = [&](const std::vector<std::string>& listed, std::size_t which) {
    AppSettings settings;
    settings.defaultTargetIds = listed;
    return defaultTargetIdsWithout(accounts, *registry, settings, accounts[which]);
  };
  using Ids = std::vector<std::string>;
  struct Case {
    const char* name;
    Ids stored;
    Ids ordinary;  // defaults of an ordinary post from the stored list
    Ids artwork;   // and of an artwork post
  } cases[] = {
      {"switch off the only ordinary one", switchedOff({"f", "a1"}, 0), {}, {"a1"}},
      {"switch off the only art one", switchedOff({"f", "a1"}, 2), {"f"}, {}},
      {"switch off one of two, all included", switchedOff({}, 0), {"c"}, {"a1", "a2"}},
      {"switched back on",
       [&] {
         AppSettings s;
         s.defaultTargetIds = switchedOff({"f", "a1"}, 0);
         return defaultTargetIdsWith(accounts, *registry, s, accounts[1], true);
       }(),
       {"c"},
       {"a1"}},
      {"disconnect the only included one", disconnected({"f"}, 0), {}, {"a1", "a2"}},
      {"disconnect one of two included", disconnected({"f", "c"}, 0), {"c"}, {"a1", "a2"}},
      {"disconnect one not named", disconnected({"f"}, 1), {"f"}, {"a1", "a2"}},
      {"settings from before: nothing named", {}, {"f", "c"}, {"a1", "a2"}},
      {"settings from before: only art named", {"a2"}, {"f", "c"}, {"a2"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(defaults(c.stored, false), c.ordinary) << c.name;
    EXPECT_EQ(defaults(c.stored, true), c.artwork) << c.name;
  }
  // The last account of its kind leaves no "none" behind: a new one of that kind is included.
  const std::vector<ConnectedAccount> single{account("f", "feedy")};
  AppSettings settings;
  settings.defaultTargetIds = {"f"};
  EXPECT_TRUE(defaultTargetIdsWithout(single, *registry, settings, single[0]).empty());
}

TEST(AutomaticSkipReason, FollowsTheNetworksMediaRules) {
  const auto registry = fakeRegistry();
  const auto picsy = *registry->descriptor("picsy");
  const auto vidsy = *registry->descriptor("vidsy");
  const auto feedy = *registry->descriptor("feedy");
  auto generatedCard = medium("card");
  generatedCard.generated = true;
  auto sound = medium("s", "audio/mpeg");
  auto vidsyTakesSound = vidsy;
  vidsyTakesSound.media.audioAsVideo = true;
  struct Case {
    const char* name;
    PlatformDescriptor descriptor;
    bool hasText;
    std::vector<MediaAttachment> media;
    bool cards;
    std::optional<std::string> reason;
  } cases[] = {
      {"text only, cards off", picsy, true, {}, false, "Needs a photo"},
      {"text only, cards on", picsy, true, {}, true, std::nullopt},
      {"an earlier card does not count", picsy, true, {generatedCard}, false, "Needs a photo"},
      {"a photo", picsy, false, {medium("p")}, false, std::nullopt},
      {"video site with a photo", vidsy, true, {medium("p")}, true, "Needs a video"},
      {"video site with a video", vidsy, false, {medium("v", "video/mp4")}, false, std::nullopt},
      {"video site, sound not taken", vidsy, false, {sound}, false, "Needs a video"},
      {"video site, sound as video", vidsyTakesSound, false, {sound}, false, std::nullopt},
      {"no media needed", feedy, false, {}, false, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(automaticSkipReason(c.descriptor, c.hasText, c.media, c.cards), c.reason) << c.name;
  }
  auto both = picsy;
  both.media.maxVideos = 1;
  EXPECT_EQ(automaticSkipReason(both, false, {}, false), "Needs a photo or video");
}

TEST(StoryPlacements, RememberedOnlyWhereStoriesExistAndNotOverTheirOwn) {
  const auto registry = fakeRegistry();
  const std::vector<ConnectedAccount> accounts{account("f", "feedy"), account("c", "chatty"),
                                               account("g", "feedy")};
  AppSettings settings;
  settings.defaultPlacements = {
      {"f", PostPlacement::story}, {"c", PostPlacement::story}, {"g", PostPlacement::feedAndStory}};
  std::map<std::string, PostOverrides> overrides;
  PostOverrides own;
  own.extra["storyMode"] = false;  // the post's own choice, even a false one
  overrides["g"] = own;
  const auto result = withRememberedPlacements(overrides, {"f", "c", "g", "missing"}, accounts,
                                               *registry, settings);
  ASSERT_TRUE(result.contains("f"));
  EXPECT_EQ(placementOfExtra(result.at("f").extra), PostPlacement::story);
  EXPECT_FALSE(result.contains("c")) << "chatty has no stories";
  EXPECT_EQ(result.at("g"), own);

  const auto remembered =
      withRememberedPlacement(settings.defaultPlacements, "f", PostPlacement::feed);
  EXPECT_EQ(remembered.size(), 2u);
  EXPECT_TRUE(std::none_of(remembered.begin(), remembered.end(),
                           [](const auto& e) { return e.first == "f"; }));

  PostOverrides placed;
  placed.text = "mine";
  placed.extra = extraWithPlacement(Json::object(), PostPlacement::story);
  EXPECT_TRUE(hasOwnPlacement(placed));
  EXPECT_FALSE(hasOwnPlacement(withoutPlacement(placed)));
  const auto only = placementOnly(placed);
  EXPECT_FALSE(only.text);
  EXPECT_EQ(placementOfExtra(only.extra), PostPlacement::story);
}

}  // namespace
}  // namespace tolvara
