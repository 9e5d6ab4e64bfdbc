#include <gtest/gtest.h>

#include "composer/composer_fixture.h"
#include "state/composer/composer_state.h"

namespace tolvara {
namespace {

using namespace composer_testing;
using namespace std::chrono_literals;

const Timestamp kStateNow = Timestamp{} + std::chrono::hours(24 * 20000);

TEST(ComposerState, EmptyAndHasContent) {
  struct Case {
    const char* name;
    ComposerState state;
    bool empty;
    bool content;
  };
  auto with = [](ComposerState::Changes c) { return ComposerState{}.copyWith(c); };
  PostOverrides placementOnlyOverride;
  placementOnlyOverride.extra = extraWithPlacement(Json::object(), PostPlacement::story);
  PostOverrides versionOverride;
  versionOverride.text = "own";
  ArticleDocument someArticle;
  someArticle.subtitle = "Sub";
  const Case cases[] = {
      {"fresh", ComposerState{}, true, false},
      {"blank text", with({.text = " \n "}), true, false},
      {"content warning only", with({.contentWarning = ""}), true, true},
      {"blank title", with({.title = "  "}), true, false},
      {"blank part", with({.additionalParts = std::vector<std::string>{" "}}), true, true},
      {"tags", with({.tags = std::vector<std::string>{"t"}}), true, true},
      {"empty article", with({.article = ArticleDocument{}}), true, false},
      {"article with a field", with({.article = someArticle}), true, true},
      {"placement only",
       with({.overrides = std::map<std::string, PostOverrides>{{"a", placementOnlyOverride}}}),
       true, false},
      {"a version",
       with({.overrides = std::map<std::string, PostOverrides>{{"a", versionOverride}}}), true,
       true},
      {"text", with({.text = "x"}), false, true},
      {"media", with({.media = std::vector<MediaAttachment>{medium("m")}}), false, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.state.isEmpty(), c.empty) << c.name;
    EXPECT_EQ(c.state.hasContent(), c.content) << c.name;
  }
}

TEST(ComposerState, ToPostTrimsTitleAndLinkButKeepsTheWarningAsTyped) {
  ComposerState state = ComposerState{}.copyWith(
      {.text = "Body", .title = "   ", .link = " https://x.example ", .contentWarning = " cw "});
  const Post post = state.toPost("id", kStateNow, PostStatus::draft);
  EXPECT_FALSE(post.title);
  EXPECT_EQ(post.link, "https://x.example");
  EXPECT_EQ(post.contentWarning, " cw ");
  EXPECT_EQ(post.createdAt, kStateNow);
  EXPECT_EQ(post.updatedAt, kStateNow);
  EXPECT_EQ(state.toPost("id", kStateNow, PostStatus::draft, kStateNow - 1h).createdAt, kStateNow - 1h);
}

TEST(ComposerState, MediaPartsAreRenumberedWhenBlankPartsDrop) {
  ComposerState state = ComposerState{}.copyWith(
      {.text = "one",
       .media = std::vector<MediaAttachment>{medium("m3"), medium("m2"), medium("far")},
       .additionalParts = std::vector<std::string>{"two", " ", "four"},
       .mediaParts =
           std::map<std::string, std::int64_t>{{"m3", 3}, {"m2", 2}, {"far", 9}, {"gone", 1}}});
  const Post post = state.toPost("id", kStateNow, PostStatus::draft);
  EXPECT_EQ(post.additionalParts, (std::vector<std::string>{"two", "four"}));
  EXPECT_EQ(post.mediaParts,
            (std::map<std::string, std::int64_t>{{"m3", 2}, {"m2", 1}, {"far", 2}}));
  // Shown in the last part while its stored part lies past it.
  const auto last = state.mediaOfPart(3);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(last[1].id, "far");
}

TEST(ComposerState, AudioDetailsReachThePostOnlyForItsOwnSoundWithRealTags) {
  AudioTags titled;
  titled.title = "Song";
  AudioTags coverTypeOnly;
  coverTypeOnly.coverMimeType = "image/png";
  ComposerState state = ComposerState{}.copyWith(
      {.media = std::vector<MediaAttachment>{medium("s", "audio/mpeg"), medium("t", "audio/mpeg")},
       .audioDetails = std::map<std::string, AudioTags>{
           {"s", titled}, {"t", coverTypeOnly}, {"removed", titled}}});
  const Post post = state.toPost("id", kStateNow, PostStatus::draft);
  EXPECT_EQ(post.audioDetails, (std::map<std::string, AudioTags>{{"s", titled}}));
  ASSERT_TRUE(state.effectiveAudioTags());
  EXPECT_EQ(state.effectiveAudioTags()->title, "Song");
}

TEST(ComposerState, TargetsWithoutAnOwnTimeTakeThePostsTime) {
  PostOverrides own;
  own.scheduledAt = kStateNow + 2h;
  ComposerState state =
      ComposerState{}.copyWith({.text = "x",
                                .selected = std::vector<std::string>{"a", "b"},
                                .overrides = std::map<std::string, PostOverrides>{{"a", own}},
                                .scheduledAt = kStateNow + 5h});
  const Post post = state.toPost("id", kStateNow, PostStatus::scheduled);
  ASSERT_EQ(post.targets.size(), 2u);
  EXPECT_EQ(post.targets[0].overrides.scheduledAt, kStateNow + 2h);
  EXPECT_EQ(post.targets[1].overrides.scheduledAt, kStateNow + 5h);
  EXPECT_EQ(post.scheduledAt, kStateNow + 2h) << "the post's time follows its targets";

  // Own times of targets that are not selected do not make the post per target.
  ComposerState unselected = state.copyWith({.selected = std::vector<std::string>{"b"}});
  EXPECT_FALSE(unselected.schedulesEachTarget());
  EXPECT_EQ(unselected.toPost("id", kStateNow, PostStatus::scheduled).scheduledAt, kStateNow + 5h);
}

TEST(ComposerState, ClearFlagsWinAndCardChoicesStayOutOfThePost) {
  ComposerState state = ComposerState{}.copyWith(
      {.title = "T", .textCardTheme = TextCardTheme::light, .clearTitle = true});
  EXPECT_FALSE(state.title);
  EXPECT_EQ(state.textCardTheme, TextCardTheme::light);
  AppSettings settings;
  settings.textCardCustomFont = Json{{"family", "Mine"}};
  EXPECT_TRUE(state.cardCustomFont(settings));
  state = state.copyWith({.textCardCustomFont = Json::object()});
  EXPECT_FALSE(state.cardCustomFont(settings)) << "an empty object hides the setting's font";
}

}  // namespace
}  // namespace tolvara
