#include "model/post_variant.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

MediaAttachment medium(std::string id, std::string mime = "image/jpeg") {
  MediaAttachment m;
  m.id = std::move(id);
  m.path = "media/" + m.id;
  m.mimeType = std::move(mime);
  m.sizeBytes = 100;
  return m;
}

std::vector<std::string> idsOf(const std::vector<MediaAttachment>& media) {
  std::vector<std::string> out;
  for (const auto& m : media) out.push_back(m.id);
  return out;
}

using Ids = std::vector<std::string>;

PostVariant threeMediaThread() {
  PostVariant v;
  v.postId = "p1";
  v.text = "one";
  v.threadParts = {"one", "two", "three"};
  v.media = {medium("a"), medium("b"), medium("c")};
  v.mediaPartIndexes = {0, 1};
  return v;
}

TEST(PostVariant, MediaOfPartsWithShortIndexList) {
  const auto v = threeMediaThread();
  EXPECT_TRUE(v.isThread());
  EXPECT_TRUE(v.hasMedia());
  EXPECT_TRUE(v.hasMediaInLaterParts());
  EXPECT_EQ(idsOf(v.mediaOfPart(0)), (Ids{"a", "c"}));
  EXPECT_EQ(idsOf(v.mediaOfPart(1)), (Ids{"b"}));
  EXPECT_TRUE(v.mediaOfPart(2).empty());
  const auto groups = v.mediaGroups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(idsOf(groups[0]), (Ids{"a", "c"}));
  EXPECT_EQ(idsOf(groups[1]), (Ids{"b"}));
}

TEST(PostVariant, MediaGroupsWithoutLaterParts) {
  PostVariant empty;
  EXPECT_FALSE(empty.isThread());
  EXPECT_FALSE(empty.isSeries());
  EXPECT_EQ(empty.mediaGroups(), (std::vector<std::vector<MediaAttachment>>{{}}));

  PostVariant v;
  v.threadParts = {"x", "y"};
  v.media = {medium("a"), medium("b")};
  v.mediaPartIndexes = {0, 0};
  EXPECT_FALSE(v.hasMediaInLaterParts());
  EXPECT_EQ(v.mediaGroups(), (std::vector<std::vector<MediaAttachment>>{v.media}));
  EXPECT_EQ(v.mediaOfPart(0), v.media);
  EXPECT_TRUE(v.mediaOfPart(1).empty());

  // Later parts only: part 0 has nothing and is left out of the groups.
  v.mediaPartIndexes = {1, 1};
  const auto groups = v.mediaGroups();
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(idsOf(groups[0]), (Ids{"a", "b"}));
}

TEST(PostVariant, WithoutMedia) {
  auto v = threeMediaThread();
  v.media.pop_back();  // a, b with indexes [0, 1]
  EXPECT_EQ(v.withoutMedia([](const MediaAttachment&) { return false; }), v);

  const auto withoutFirst = v.withoutMedia([](const MediaAttachment& m) { return m.id == "a"; });
  EXPECT_EQ(idsOf(withoutFirst.media), (Ids{"b"}));
  EXPECT_EQ(withoutFirst.mediaPartIndexes, (std::vector<std::int64_t>{1}));

  // The kept media outnumber their indexes: no indexes at all.
  const auto three = threeMediaThread();
  const auto withoutB = three.withoutMedia([](const MediaAttachment& m) { return m.id == "b"; });
  EXPECT_EQ(idsOf(withoutB.media), (Ids{"a", "c"}));
  EXPECT_TRUE(withoutB.mediaPartIndexes.empty());
  const auto withoutC = three.withoutMedia([](const MediaAttachment& m) { return m.id == "c"; });
  EXPECT_EQ(withoutC.mediaPartIndexes, (std::vector<std::int64_t>{0, 1}));
}

TEST(PostVariant, CopyWithKeepsIndexesOnlyForTheSameMediaCount) {
  const auto v = threeMediaThread();
  EXPECT_TRUE(
      v.copyWith({.media = std::vector<MediaAttachment>{medium("x")}}).mediaPartIndexes.empty());
  const auto sameCount =
      v.copyWith({.media = std::vector<MediaAttachment>{medium("x"), medium("y"), medium("z")}});
  EXPECT_EQ(sameCount.mediaPartIndexes, v.mediaPartIndexes);
  const auto explicitIndexes =
      v.copyWith({.media = std::vector<MediaAttachment>{medium("x")}, .mediaPartIndexes = {{2}}});
  EXPECT_EQ(explicitIndexes.mediaPartIndexes, (std::vector<std::int64_t>{2}));

  const auto changed = v.copyWith({.text = "t",
                                   .threadParts = std::vector<std::string>{},
                                   .title = "T",
                                   .link = "https://example.org",
                                   .sensitive = true,
                                   .extra = Json{{"k", 1}},
                                   .storyMedia = std::vector<MediaAttachment>{medium("s")},
                                   .postedThreadIds = std::vector<std::string>{"r1"}});
  EXPECT_EQ(changed.text, "t");
  EXPECT_TRUE(changed.threadParts.empty());
  EXPECT_EQ(changed.title, "T");
  EXPECT_EQ(changed.link, "https://example.org");
  EXPECT_TRUE(changed.sensitive);
  EXPECT_EQ(changed.extra, (Json{{"k", 1}}));
  EXPECT_EQ(idsOf(changed.storyMedia), (Ids{"s"}));
  EXPECT_EQ(changed.postedThreadIds, (Ids{"r1"}));
  EXPECT_EQ(changed.media, v.media);
  EXPECT_EQ(changed.postId, "p1");
  EXPECT_EQ(v.copyWith({}), v);
}

TEST(PostVariant, ExtraAsNeverFails) {
  PostVariant v;
  v.extra = Json{{"flag", true}, {"name", "r/pics"}, {"count", 3}, {"ratio", 1.5}};
  EXPECT_EQ(v.extraAs<bool>("flag"), true);
  EXPECT_EQ(v.extraAs<std::string>("name"), "r/pics");
  EXPECT_EQ(v.extraAs<std::int64_t>("count"), 3);
  EXPECT_EQ(v.extraAs<double>("ratio"), 1.5);
  EXPECT_EQ(v.extraAs<bool>("name"), std::nullopt);
  EXPECT_EQ(v.extraAs<std::int64_t>("ratio"), std::nullopt);
  EXPECT_EQ(v.extraAs<std::string>("missing"), std::nullopt);
  EXPECT_EQ(v.extraAs<Json>("count"), Json(3));
}

TEST(PostVariant, ParagraphSections) {
  PostVariant v;
  v.text = "  First paragraph.\n\nSecond paragraph.\n";
  v.media = {medium("a"), medium("b")};
  EXPECT_FALSE(v.hasParagraphMedia());
  EXPECT_EQ(v.paragraphSections(),
            (std::vector<ParagraphSection>{{"First paragraph.\n\nSecond paragraph.", v.media}}));

  v.paragraphMedia = {{0, {"a"}}};
  EXPECT_TRUE(v.hasParagraphMedia());
  EXPECT_EQ(v.paragraphSections(), paragraph_media::sections(v.text, v.paragraphMedia, v.media));

  v.threadParts = {"First paragraph.", "Second paragraph."};
  EXPECT_FALSE(v.hasParagraphMedia());
}

TEST(PostPlacement, ReadAndWriteInExtra) {
  struct Case {
    const char* name;
    Json extra;
    PostPlacement expected;
  };
  const Case cases[] = {
      {"empty", Json::object(), PostPlacement::feed},
      {"story mode", Json{{"storyMode", true}}, PostPlacement::story},
      {"story mode false", Json{{"storyMode", false}}, PostPlacement::feed},
      {"story mode as text", Json{{"storyMode", "true"}}, PostPlacement::feed},
      {"wrong case", Json{{"placement", "Story"}}, PostPlacement::feed},
      {"placement wins", Json{{"placement", "feed"}, {"storyMode", true}}, PostPlacement::feed},
      {"unknown placement falls to story mode", Json{{"placement", "reel"}, {"storyMode", true}},
       PostPlacement::story},
      {"both", Json{{"placement", "feedAndStory"}}, PostPlacement::feedAndStory},
      {"not text", Json{{"placement", 1}}, PostPlacement::feed},
      {"not a map", Json::array(), PostPlacement::feed},
  };
  for (const auto& c : cases) EXPECT_EQ(placementOfExtra(c.extra), c.expected) << c.name;

  EXPECT_EQ(tryParsePostPlacement("story"), PostPlacement::story);
  EXPECT_EQ(tryParsePostPlacement("Story"), std::nullopt);
  EXPECT_EQ(tryParsePostPlacement(true), std::nullopt);
  EXPECT_FALSE(includesStory(PostPlacement::feed));
  EXPECT_TRUE(includesStory(PostPlacement::story));
  EXPECT_TRUE(includesStory(PostPlacement::feedAndStory));

  const Json extra = {{"placement", "story"}, {"other", 1}, {"storyMode", true}};
  EXPECT_EQ(extraWithPlacement(extra, PostPlacement::feed).dump(), R"({"other":1})");
  EXPECT_EQ(extraWithPlacement(extra, PostPlacement::story).dump(),
            R"({"other":1,"placement":"story","storyMode":true})");
  EXPECT_EQ(extraWithPlacement(extra, PostPlacement::feedAndStory).dump(),
            R"({"other":1,"placement":"feedAndStory"})");
  EXPECT_EQ(extra.size(), 3u);  // the given map is not changed
}

TEST(PostPlacement, FeedAndStoryForms) {
  auto v = threeMediaThread();
  v.extra = extraWithPlacement(Json{{"k", "v"}}, PostPlacement::feedAndStory);
  v.storyMedia = {medium("s1"), medium("s2")};
  EXPECT_EQ(v.placement(), PostPlacement::feedAndStory);
  EXPECT_EQ(idsOf(v.storyFrames()), (Ids{"s1", "s2"}));

  const auto story = v.asStory();
  EXPECT_EQ(story.text, "");
  EXPECT_TRUE(story.threadParts.empty());
  EXPECT_EQ(idsOf(story.media), (Ids{"s1", "s2"}));
  EXPECT_TRUE(story.storyMedia.empty());
  EXPECT_TRUE(story.mediaPartIndexes.empty());  // two frames for three media
  EXPECT_EQ(story.placement(), PostPlacement::story);
  EXPECT_EQ(story.extra["k"], "v");

  const auto feed = v.asFeed();
  EXPECT_EQ(feed.placement(), PostPlacement::feed);
  EXPECT_FALSE(feed.extra.contains("placement"));
  EXPECT_TRUE(feed.storyMedia.empty());
  EXPECT_EQ(feed.media, v.media);
  EXPECT_EQ(feed.threadParts, v.threadParts);
  EXPECT_EQ(feed.mediaPartIndexes, v.mediaPartIndexes);

  // Without story media the story uses the post's media, keeping the indexes (same count).
  v.storyMedia.clear();
  EXPECT_EQ(v.asStory().media, v.media);
  EXPECT_EQ(v.asStory().mediaPartIndexes, v.mediaPartIndexes);
}

ValidationIssue issue(IssueSeverity severity, std::string code, std::string message) {
  return {severity, std::move(code), std::move(message), "media"};
}

TEST(ValidatePlacements, StoryIssuesMarkedAndDeduplicatedAgainstFeed) {
  const auto required = issue(IssueSeverity::error, "media.required", "Instagram needs a photo.");
  // A check that reports on the form it sees, so the test shows which forms were checked.
  std::vector<PostPlacement> seen;
  const VariantCheck check = [&](const PostVariant& v) {
    seen.push_back(v.placement());
    std::vector<ValidationIssue> out = {required};
    if (v.placement() == PostPlacement::story) {
      out.push_back(issue(IssueSeverity::warning, "media.ratio", "Stories are 9:16."));
      out.push_back(issue(IssueSeverity::warning, "media.ratio", "Stories are 9:16."));
      // Same code as the feed issue, different message: kept.
      out.push_back(issue(IssueSeverity::error, "media.required", "A story needs media."));
    } else {
      out.push_back(issue(IssueSeverity::info, "text.cut", "The text was cut."));
    }
    return out;
  };

  PostVariant both;
  both.extra = Json{{"placement", "feedAndStory"}};
  const auto issues = validatePlacements(both, check);
  EXPECT_EQ(seen, (std::vector<PostPlacement>{PostPlacement::feed, PostPlacement::story}));
  const std::vector<ValidationIssue> expected = {
      required,
      issue(IssueSeverity::info, "text.cut", "The text was cut."),
      issue(IssueSeverity::warning, "media.ratio", "Story: Stories are 9:16."),
      issue(IssueSeverity::warning, "media.ratio", "Story: Stories are 9:16."),
      issue(IssueSeverity::error, "media.required", "Story: A story needs media."),
  };
  EXPECT_EQ(issues, expected);

  seen.clear();
  PostVariant storyOnly;
  storyOnly.extra = Json{{"storyMode", true}};
  EXPECT_EQ(validatePlacements(storyOnly, check).size(), 4u);
  EXPECT_EQ(seen, (std::vector<PostPlacement>{PostPlacement::story}));

  seen.clear();
  EXPECT_EQ(validatePlacements(PostVariant{}, check).size(), 2u);
  EXPECT_EQ(seen, (std::vector<PostPlacement>{PostPlacement::feed}));
}

}  // namespace
}  // namespace tolvara
