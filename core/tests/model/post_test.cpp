#include "model/post.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

using namespace std::chrono;

Timestamp utc(int y, unsigned mo, unsigned d, int h, int mi) {
  return Timestamp{sys_days{year{y} / month{mo} / day{d}}} + hours{h} + minutes{mi};
}

Post minimalPost() {
  Post post;
  post.id = "p1";
  post.text = "Hello";
  post.createdAt = utc(2026, 3, 1, 9, 0);
  post.updatedAt = utc(2026, 3, 1, 9, 30);
  return post;
}

MediaAttachment media(std::string id, std::string mimeType, bool generated = false) {
  MediaAttachment m;
  m.id = std::move(id);
  m.path = "/media/" + m.id;
  m.mimeType = std::move(mimeType);
  m.sizeBytes = 100;
  m.generated = generated;
  return m;
}

// A JSON object of a post with only the required keys plus `extra` members.
Json postJson(const char* extra = "") {
  std::string text = R"({"id":"p1","text":"Hello","createdAt":"2026-03-01T09:00:00.000Z",)"
                     R"("updatedAt":"2026-03-01T09:30:00.000Z")";
  if (*extra) text += std::string(",") + extra;
  return Json::parse(text + "}");
}

TEST(PostJson, MinimalPostWritesTheAlwaysKeysInOrder) {
  EXPECT_EQ(minimalPost().toJson().dump(),
            R"({"id":"p1","text":"Hello","createdAt":"2026-03-01T09:00:00.000Z",)"
            R"("updatedAt":"2026-03-01T09:30:00.000Z","media":[],"sensitive":false,)"
            R"("visibility":"public","targets":[],"status":"draft","tags":[]})");
  EXPECT_EQ(Post::fromJson(postJson()), minimalPost());
}

Post fullPost() {
  Post post = minimalPost();
  post.title = "Title";
  post.link = "https://example.org";
  post.media = {media("img", "image/png"), media("snd", "audio/mpeg")};
  post.contentWarning = "Spoilers";
  post.sensitive = true;
  post.visibility = Visibility::private_;
  post.language = "de";
  post.scheduledAt = utc(2026, 3, 2, 8, 0);

  PostTarget target{.accountId = "acc1"};
  target.overrides.text = "Other text";
  target.overrides.title = "T";
  target.overrides.link = "https://l";
  target.overrides.mediaIds = std::vector<std::string>{};
  target.overrides.contentWarning = "CW";
  target.overrides.sensitive = false;
  target.overrides.visibility = Visibility::unlisted;
  target.overrides.extra = Json::parse(R"({"placement":"story","count":3})");
  target.overrides.scheduledAt = utc(2026, 3, 2, 7, 0);
  target.overrides.storyMediaIds = std::vector<std::string>{"img"};
  target.overrides.excludedBlockIds = {"b1"};
  target.status = TargetStatus::failed;
  target.result = PublishResult::failure(
      PublishError{.kind = PublishErrorKind::network, .message = "Lost.", .retryable = true});
  target.attempts = 2;
  target.lastAttemptAt = utc(2026, 3, 2, 7, 1);
  target.handoffNote = "Posted by hand";
  post.targets = {target, PostTarget{.accountId = "acc2"}};

  post.status = PostStatus::partial;
  post.tags = {"news", "art"};
  post.poll = PostPoll{.options = {"Yes", "No"},
                       .kind = PollKind::quiz,
                       .correctIndex = 0,
                       .explanation = "Because",
                       .imageOptions = true};
  post.additionalParts = {"Part two"};
  post.artwork = ArtworkDetails{.maturity = ArtworkMaturity::mature, .aiGenerated = true};
  post.audioQuality = AudioQuality::lossless;
  post.audioDetails = {{"snd", AudioTags{.title = "Song", .year = 2024}}};
  post.mediaParts = {{"img", 1}};
  post.paragraphMedia = {{0, {"img"}}};
  ArticleDocument article;
  article.blocks = {ArticleParagraph{"p0", {ArticleSpan{.text = "Body"}}}};
  post.article = article;
  post.blockStyles = {{.text = "Start", .kind = TextBlockKind::heading, .level = 2},
                      {.text = "\u2022 a\n\u2022 b", .kind = TextBlockKind::list}};
  return post;
}

TEST(PostJson, FullPostWritesEveryKeyInOrderAndReadsBack) {
  const Post post = fullPost();
  const Json expected = Json::parse(R"({"id":"p1","text":"Hello",
    "createdAt":"2026-03-01T09:00:00.000Z","updatedAt":"2026-03-01T09:30:00.000Z",
    "title":"Title","link":"https://example.org",
    "media":[{"id":"img","path":"/media/img","mimeType":"image/png","sizeBytes":100},
             {"id":"snd","path":"/media/snd","mimeType":"audio/mpeg","sizeBytes":100}],
    "contentWarning":"Spoilers","sensitive":true,"visibility":"private","language":"de",
    "scheduledAt":"2026-03-02T08:00:00.000Z",
    "targets":[
      {"accountId":"acc1",
       "overrides":{"text":"Other text","title":"T","link":"https://l","mediaIds":[],
         "contentWarning":"CW","sensitive":false,"visibility":"unlisted",
         "extra":{"placement":"story","count":3},"scheduledAt":"2026-03-02T07:00:00.000Z",
         "storyMediaIds":["img"],"excludedBlockIds":["b1"]},
       "status":"failed",
       "result":{"success":false,"error":{"kind":"network","message":"Lost.","retryable":true},
                 "handedOff":false},
       "attempts":2,"lastAttemptAt":"2026-03-02T07:01:00.000Z","handoffNote":"Posted by hand"},
      {"accountId":"acc2","overrides":{},"status":"pending","attempts":0}],
    "status":"partial","tags":["news","art"],
    "poll":{"options":["Yes","No"],"kind":"quiz","correctIndex":0,"explanation":"Because",
            "imageOptions":true},
    "additionalParts":["Part two"],
    "artwork":{"maturity":"mature","aiGenerated":true,"disallowAiTraining":true},
    "audioQuality":"lossless",
    "audioDetails":{"snd":{"title":"Song","year":2024}},
    "mediaParts":{"img":1},
    "paragraphMedia":{"0":["img"]},
    "article":{"v":1,"blocks":[{"id":"p0","type":"paragraph","spans":[{"text":"Body"}]}]},
    "blockStyles":[{"kind":"heading","level":2,"text":"Start"},
                   {"kind":"list","text":"\u2022 a\n\u2022 b"}]})");
  EXPECT_EQ(post.toJson().dump(), expected.dump());
  EXPECT_EQ(Post::fromJson(expected), post);
}

TEST(PostJson, RequiredKeysAndStrictNamesFail) {
  const char* failing[] = {
      R"({"text":"t","createdAt":"2026-03-01T09:00:00Z","updatedAt":"2026-03-01T09:00:00Z"})",
      R"({"id":"p","createdAt":"2026-03-01T09:00:00Z","updatedAt":"2026-03-01T09:00:00Z"})",
      R"({"id":"p","text":"t","updatedAt":"2026-03-01T09:00:00Z"})",
      R"({"id":"p","text":"t","createdAt":"March","updatedAt":"2026-03-01T09:00:00Z"})",
      R"({"id":1,"text":"t","createdAt":"2026-03-01T09:00:00Z","updatedAt":"2026-03-01T09:00:00Z"})",
      R"({"id":"p","text":null,"createdAt":"2026-03-01T09:00:00Z","updatedAt":"2026-03-01T09:00:00Z"})",
  };
  for (const char* text : failing) {
    EXPECT_THROW(Post::fromJson(Json::parse(text)), JsonReadError) << text;
  }
}

TEST(PostJson, WrongTypesFailTheRead) {
  const char* failing[] = {
      R"("visibility":"secret")",
      R"("visibility":"Public")",
      R"("status":"archived")",
      R"("status":3)",
      R"("title":5)",
      R"("language":["de"])",
      R"("sensitive":"true")",
      R"("media":{})",
      R"("media":["m"])",
      R"("media":[{"id":"m","path":"p","mimeType":"image/png"}])",
      R"("targets":[{"status":"pending"}])",
      R"("targets":[{"accountId":"a","status":"queued"}])",
      R"("targets":[{"accountId":"a","overrides":[]}])",
      R"("targets":[{"accountId":"a","overrides":{"visibility":"everyone"}}])",
      R"("targets":[{"accountId":"a","overrides":{"mediaIds":["a",1]}}])",
      R"("targets":[{"accountId":"a","overrides":{"extra":"x"}}])",
      R"("targets":[{"accountId":"a","attempts":"2"}])",
      R"("targets":[{"accountId":"a","lastAttemptAt":"soon"}])",
      R"("targets":[{"accountId":"a","result":{"remoteId":"1"}}])",
      R"("tags":["a",1])",
      R"("tags":"a")",
      R"("additionalParts":[true])",
      R"("poll":[])",
      R"("poll":{"options":"Yes"})",
      R"("artwork":"mature")",
      R"("mediaParts":[1])",
      R"("scheduledAt":"tomorrow")",
      R"("article":{"blocks":"none"})",
      R"("audioDetails":{"snd":{"year":"2024"}})",
  };
  for (const char* extra : failing) {
    EXPECT_THROW(Post::fromJson(postJson(extra)), JsonReadError) << extra;
  }
}

TEST(PostJson, LenientReads) {
  const Post post = Post::fromJson(postJson(
      R"("unknown":{"a":1},"title":null,"visibility":null,"audioQuality":"ultra",
         "mediaParts":{"a":1,"b":"2","c":1.5,"d":null},
         "paragraphMedia":["junk"],"article":"not an object",
         "targets":[{"accountId":"a","overrides":{"excludedBlockIds":["x",2],"mediaIds":[]},
                     "status":null,"attempts":null}],
         "poll":{"kind":"ranked"},"artwork":{"maturity":"extreme"})"));
  EXPECT_FALSE(post.title);
  EXPECT_EQ(post.visibility, Visibility::public_);
  EXPECT_EQ(post.audioQuality, AudioQuality::standard);
  EXPECT_EQ(post.mediaParts, (std::map<std::string, std::int64_t>{{"a", 1}}));
  EXPECT_TRUE(post.paragraphMedia.empty());
  EXPECT_FALSE(post.article);
  ASSERT_EQ(post.targets.size(), 1u);
  const auto& overrides = post.targets[0].overrides;
  EXPECT_EQ(overrides.excludedBlockIds, (std::vector<std::string>{"x"}));
  ASSERT_TRUE(overrides.mediaIds);
  EXPECT_TRUE(overrides.mediaIds->empty());
  EXPECT_FALSE(overrides.storyMediaIds);
  EXPECT_EQ(post.targets[0].status, TargetStatus::pending);
  EXPECT_EQ(post.targets[0].attempts, 0);
  EXPECT_EQ(post.poll->kind, PollKind::poll);
  EXPECT_EQ(post.artwork->maturity, ArtworkMaturity::general);
}

// A post saved before block styles reads without them; a style this build cannot read (a newer
// kind, no words) is left out and the others kept.
TEST(PostJson, BlockStylesAreOptionalAndReadTolerantly) {
  EXPECT_TRUE(Post::fromJson(postJson()).blockStyles.empty());
  EXPECT_FALSE(minimalPost().toJson().contains("blockStyles"));
  const Post post = Post::fromJson(postJson(
      R"("blockStyles":[{"kind":"table","text":"T"},{"kind":"heading","text":"  "},
         {"kind":"heading","level":"2","text":" Top  "},{"kind":"list"},7,
         {"kind":"list","text":"- a  \n- b"},{"kind":"quote","level":3,"text":"Q "}])"));
  EXPECT_EQ(post.blockStyles,
            (TextBlockStyles{{.text = "Top", .kind = TextBlockKind::heading, .level = 1},
                             {.text = "- a\n- b", .kind = TextBlockKind::list},
                             {.text = "Q", .kind = TextBlockKind::quote}}));
  EXPECT_TRUE(Post::fromJson(postJson(R"("blockStyles":{"a":1})")).blockStyles.empty());
}

TEST(PostJson, StoredTextIsReadWithoutControlCharacters) {
  // Formatters use some of these characters as private markers and Nostr tools disagree on how
  // to escape them, so text read from a file holds none; tab and line breaks stay.
  const Post post = Post::fromJson(Json::parse(
      R"({"id":"p1","text":"a\u0000b\u0001\tc\r\n","createdAt":"2026-03-01T09:00:00.000Z",)"
      R"("updatedAt":"2026-03-01T09:30:00.000Z","title":"T\u0007","contentWarning":"w\u001f",)"
      R"("additionalParts":["\u0002two\u000b","three\u001b[0m"],)"
      R"("targets":[{"accountId":"a","overrides":{"text":"x\u0008y","title":"\u000ct",)"
      R"("contentWarning":"\u0003cw"}}]})"));
  EXPECT_EQ(post.text, "ab\tc\r\n");
  EXPECT_EQ(post.title, "T");
  EXPECT_EQ(post.contentWarning, "w");
  EXPECT_EQ(post.additionalParts, (std::vector<std::string>{"two", "three[0m"}));
  ASSERT_EQ(post.targets.size(), 1u);
  EXPECT_EQ(post.targets[0].overrides.text, "xy");
  EXPECT_EQ(post.targets[0].overrides.title, "t");
  EXPECT_EQ(post.targets[0].overrides.contentWarning, "cw");
}

TEST(PostJson, AudioQualityWrittenOnlyWhenLossless) {
  Post post = minimalPost();
  EXPECT_FALSE(post.toJson().contains("audioQuality"));
  post.audioQuality = AudioQuality::lossless;
  EXPECT_EQ(post.toJson()["audioQuality"], "lossless");
}

TEST(PostJson, EmptyAudioDetailsEntriesAreLeftOut) {
  Post post = minimalPost();
  AudioTags onlyMime;
  onlyMime.coverMimeType = "image/png";
  post.audioDetails = {{"a", AudioTags{}}, {"b", onlyMime}};
  EXPECT_FALSE(post.toJson().contains("audioDetails"));
  post.audioDetails["c"] = AudioTags{.artist = "Band"};
  EXPECT_EQ(post.toJson()["audioDetails"].dump(), R"({"c":{"artist":"Band"}})");
}

TEST(PostJson, OlderAudioDetailsApplyToEveryAddedSoundFile) {
  const Post post = Post::fromJson(postJson(
      R"("media":[{"id":"s1","path":"p","mimeType":"audio/mpeg","sizeBytes":1},
                  {"id":"s2","path":"p","mimeType":"audio/wav","sizeBytes":1,"generated":true},
                  {"id":"v1","path":"p","mimeType":"video/mp4","sizeBytes":1},
                  {"id":"s3","path":"p","mimeType":"audio/ogg","sizeBytes":1}],
         "audioDetails":{"title":"Song","artist":"Band"})"));
  const AudioTags expected{.title = "Song", .artist = "Band"};
  EXPECT_EQ(post.audioDetails,
            (std::map<std::string, AudioTags>{{"s1", expected}, {"s3", expected}}));

  const Post mixed = Post::fromJson(postJson(
      R"("media":[{"id":"s1","path":"p","mimeType":"audio/mpeg","sizeBytes":1}],
         "audioDetails":{"s1":{"title":"A"},"title":"B"})"));
  EXPECT_EQ(mixed.audioDetails.at("s1").title, "B");  // not all objects: the older form

  for (const char* empty :
       {R"("audioDetails":{})", R"("audioDetails":[1])", R"("audioDetails":"x")"}) {
    EXPECT_TRUE(Post::fromJson(postJson(empty)).audioDetails.empty()) << empty;
  }
}

TEST(PostJson, TimestampsAreInstants) {
  const Post post = Post::fromJson(postJson(R"("scheduledAt":"2026-03-02T10:00:00+01:00")"));
  EXPECT_EQ(post.scheduledAt, utc(2026, 3, 2, 9, 0));
  EXPECT_EQ(post.toJson()["scheduledAt"], "2026-03-02T09:00:00.000Z");

  // No offset: local time.
  const Post local = Post::fromJson(postJson(R"("scheduledAt":"2026-03-02T10:00:00")"));
  EXPECT_EQ(local.scheduledAt, fromLocalCivil(2026, 3, 2, 10, 0, 0));
  const Post written = local.copyWith({.scheduledAt = fromLocalCivil(2026, 7, 1, 12, 30, 0)});
  EXPECT_EQ(Post::fromJson(written.toJson()).scheduledAt, written.scheduledAt);

  Post precise = minimalPost();
  precise.updatedAt += microseconds{250};
  EXPECT_EQ(precise.toJson()["updatedAt"], "2026-03-01T09:30:00.000250Z");
  EXPECT_EQ(Post::fromJson(precise.toJson()).updatedAt, precise.updatedAt);
}

TEST(PostJson, ParagraphMediaWrittenNormalised) {
  Post post = minimalPost();
  post.paragraphMedia = {{2, {"a"}}, {0, {"a", "b"}}};
  EXPECT_EQ(post.toJson()["paragraphMedia"].dump(), R"({"0":["a","b"]})");
  post.paragraphMedia = {{0, {}}};
  EXPECT_FALSE(post.toJson().contains("paragraphMedia"));
}

TEST(PostPoll, JsonAndCleanOptions) {
  const PostPoll poll{.options = {"  ", "Yes", "\t", "", "   ", " No "}};
  EXPECT_EQ(poll.toJson().dump(), R"({"options":["  ","Yes","\t","","   "," No "],"kind":"poll"})");
  EXPECT_EQ(poll.cleanOptions(), (std::vector<std::string>{"Yes", "No"}));
  EXPECT_EQ(PostPoll::fromJson(Json::parse("{}")), PostPoll{});
  EXPECT_EQ(PostPoll::fromJson(Json::parse(R"({"imageOptions":false})")).toJson().dump(),
            R"({"options":[],"kind":"poll"})");

  const PostPoll a{.options = {"x", "y"}, .kind = PollKind::quiz, .correctIndex = 1};
  PostPoll b = a;
  EXPECT_EQ(std::hash<PostPoll>{}(a), std::hash<PostPoll>{}(b));
  b.options = {"y", "x"};
  EXPECT_NE(a, b);
}

TEST(ArtworkDetails, JsonDefaultsAndCopyWith) {
  EXPECT_EQ(ArtworkDetails::fromJson(Json::object()), ArtworkDetails{});
  EXPECT_EQ(ArtworkDetails{}.toJson().dump(),
            R"({"maturity":"general","aiGenerated":false,"disallowAiTraining":true})");
  const auto changed =
      ArtworkDetails{}.copyWith({.maturity = ArtworkMaturity::adult, .disallowAiTraining = false});
  EXPECT_EQ(changed, (ArtworkDetails{ArtworkMaturity::adult, false, false}));
  EXPECT_THROW(ArtworkDetails::fromJson(Json::parse(R"({"aiGenerated":"no"})")), JsonReadError);
}

TEST(PostOverrides, IsEmptyAndCopyWith) {
  EXPECT_TRUE(PostOverrides{}.isEmpty());
  EXPECT_EQ(PostOverrides{}.toJson().dump(), "{}");
  PostOverrides withExtra;
  withExtra.extra["k"] = nullptr;
  EXPECT_FALSE(withExtra.isEmpty());
  EXPECT_FALSE((PostOverrides{.mediaIds = std::vector<std::string>{}}).isEmpty());
  EXPECT_FALSE((PostOverrides{.excludedBlockIds = {"b"}}).isEmpty());

  const PostOverrides base{.text = "t", .title = "title", .scheduledAt = utc(2026, 1, 1, 0, 0)};
  const auto cleared = base.copyWith({.text = "new", .clearText = true, .clearScheduledAt = true});
  EXPECT_FALSE(cleared.text);
  EXPECT_FALSE(cleared.scheduledAt);
  EXPECT_EQ(cleared.title, "title");
  const auto changed = base.copyWith({.mediaIds = std::vector<std::string>{"a"},
                                      .extra = Json::parse(R"({"x":true})"),
                                      .storyMediaIds = std::vector<std::string>{"s"},
                                      .excludedBlockIds = std::vector<std::string>{"b"}});
  EXPECT_EQ(changed.mediaIds, (std::vector<std::string>{"a"}));
  EXPECT_EQ(changed.extra.dump(), R"({"x":true})");
  EXPECT_FALSE(changed.copyWith({.clearMediaIds = true, .clearStoryMediaIds = true}).mediaIds);
  EXPECT_THROW((void)base.copyWith({.extra = Json::array()}), std::invalid_argument);
}

TEST(PostTarget, CopyWithKeepsTheAccount) {
  const PostTarget target{
      .accountId = "a", .result = PublishResult::failure({}), .handoffNote = "note"};
  const auto cleared = target.copyWith({.result = PublishResult{},
                                        .clearResult = true,
                                        .handoffNote = "new",
                                        .clearHandoffNote = true});
  EXPECT_FALSE(cleared.result);
  EXPECT_FALSE(cleared.handoffNote);
  EXPECT_EQ(cleared.accountId, "a");
  const auto changed = target.copyWith(
      {.status = TargetStatus::published, .attempts = 3, .lastAttemptAt = utc(2026, 1, 1, 0, 0)});
  EXPECT_EQ(changed.status, TargetStatus::published);
  EXPECT_EQ(changed.attempts, 3);
  EXPECT_EQ(changed.handoffNote, "note");
}

TEST(PostTarget, TheAttemptSeriesIsStoredOnlyOnceItCounts) {
  const PostTarget fresh{.accountId = "a"};
  EXPECT_FALSE(fresh.toJson().contains("attemptSeries"));
  EXPECT_EQ(PostTarget::fromJson(fresh.toJson()), fresh);
  const PostTarget again = fresh.copyWith({.attemptSeries = 2});
  EXPECT_EQ(again.toJson()["attemptSeries"], 2);
  EXPECT_EQ(PostTarget::fromJson(again.toJson()).attemptSeries, 2);
}

TEST(PostTarget, PartlyLiveAndResumable) {
  const PublishError plain{.kind = PublishErrorKind::platform, .message = "Broke."};
  struct Case {
    const char* name;
    std::optional<PublishResult> result;
    bool partlyLive;
    bool canResume;
  };
  const Case cases[] = {
      {"no result", std::nullopt, false, false},
      {"success", PublishResult::ok("1", {}, [] { return Timestamp{}; }), false, false},
      {"failure with nothing live", PublishResult::failure(plain), false, false},
      {"failure with a live id", PublishResult::partialFailure(plain, "1"), true, false},
      {"resumable",
       PublishResult::partialFailure(plain, std::nullopt, std::nullopt,
                                     {.seriesRemoteIds = {"s"}, .resumable = true}),
       true, true},
      {"partial thread message only", PublishResult::failure(plain.asPartialThread({"1"}, 3)), true,
       false},
  };
  for (const auto& c : cases) {
    const PostTarget target{.accountId = "a", .result = c.result};
    EXPECT_EQ(target.isPartlyLive(), c.partlyLive) << c.name;
    EXPECT_EQ(target.canResume(), c.canResume) << c.name;
  }
}

TEST(Post, CopyWith) {
  Post post = minimalPost();
  post.scheduledAt = utc(2026, 3, 2, 8, 0);
  const auto cleared =
      post.copyWith({.scheduledAt = utc(2026, 4, 1, 0, 0), .clearScheduledAt = true});
  EXPECT_FALSE(cleared.scheduledAt);
  EXPECT_EQ(cleared.updatedAt, post.updatedAt);
  const auto changed =
      post.copyWith({.text = "New",
                     .media = std::vector<MediaAttachment>{media("m", "image/png")},
                     .status = PostStatus::scheduled,
                     .additionalParts = std::vector<std::string>{"2"},
                     .updatedAt = utc(2026, 3, 3, 0, 0)});
  EXPECT_EQ(changed.text, "New");
  EXPECT_EQ(changed.media.size(), 1u);
  EXPECT_EQ(changed.status, PostStatus::scheduled);
  EXPECT_EQ(changed.additionalParts.size(), 1u);
  EXPECT_EQ(changed.updatedAt, utc(2026, 3, 3, 0, 0));
  EXPECT_EQ(changed.scheduledAt, post.scheduledAt);
  EXPECT_EQ(post.copyWith({}), post);
}

}  // namespace
}  // namespace tolvara
