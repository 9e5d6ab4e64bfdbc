#include "text/rules_validator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tolvara {
namespace {

MediaAttachment medium(const std::string& id, const std::string& mime, std::int64_t size = 1000) {
  MediaAttachment m;
  m.id = id;
  m.mimeType = mime;
  m.sizeBytes = size;
  m.altText = "described";
  return m;
}

PlatformDescriptor network() {
  PlatformDescriptor d;
  d.id = "net";
  d.displayName = "Net";
  d.text.counting = CountingRule::codePoints;
  d.text.maxLength = 300;
  d.media.maxImages = 4;
  d.media.maxVideos = 1;
  d.media.imageTypes = {"image/jpeg", "image/png", "image/gif"};
  d.media.videoTypes = {"video/mp4"};
  return d;
}

PostVariant withText(const std::string& text) {
  PostVariant v;
  v.text = text;
  return v;
}

std::vector<std::string> codes(const std::vector<ValidationIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.code);
  return out;
}

std::vector<std::string> messages(const std::vector<ValidationIssue>& issues) {
  std::vector<std::string> out;
  for (const auto& i : issues) out.push_back(i.message);
  return out;
}

TEST(RulesValidatorTest, TextLength) {
  PostVariant thread = withText("a");
  thread.threadParts = {"a", std::string(320, 'x'), "c"};
  const auto issues = RulesValidator::validate(thread, network(), PlatformTier::openApi);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0], (ValidationIssue{IssueSeverity::error, "text.too_long",
                                        "Part 2 is 320/300 characters for Net", "text"}));
  EXPECT_EQ(messages(RulesValidator::validate(withText(std::string(320, 'x')), network(),
                                              PlatformTier::openApi)),
            std::vector<std::string>{"Text is 320/300 characters for Net"});

  // The article form of X is not measured.
  PlatformDescriptor x = network();
  x.articleOptionId = "xArticle";
  PostVariant article = withText(std::string(320, 'x'));
  article.article = ArticleDocument{};
  EXPECT_TRUE(RulesValidator::validate(article, x, PlatformTier::openApi).empty());
}

TEST(RulesValidatorTest, EmptyPostAndTitles) {
  PostVariant blank = withText(" \n");
  blank.title = " ";
  blank.link = "\t";
  EXPECT_EQ(messages(RulesValidator::validate(blank, network(), PlatformTier::openApi)),
            std::vector<std::string>{"Nothing to post"});
  PostVariant titled = withText("");
  titled.title = "Only a title";
  EXPECT_TRUE(RulesValidator::validate(titled, network(), PlatformTier::openApi).empty());

  PlatformDescriptor art = network();
  art.text.titleRequired = true;
  art.text.maxTitleLength = 5;
  EXPECT_EQ(messages(RulesValidator::validate(withText("x"), art, PlatformTier::openApi)),
            std::vector<std::string>{"Net posts need a title"});
  PostVariant longTitle = withText("x");
  longTitle.title = "Title 😀";
  const auto issues = RulesValidator::validate(longTitle, art, PlatformTier::openApi);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0], (ValidationIssue{IssueSeverity::error, "title.too_long",
                                        "Title is 8/5 characters", "title"}));
}

TEST(RulesValidatorTest, Hashtags) {
  PlatformDescriptor d = network();
  d.text.maxTags = 5;
  const auto issues = RulesValidator::validate(withText("#a #b #c #d #e #f x#g #\u00E9 1#2"), d,
                                               PlatformTier::openApi);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0], (ValidationIssue{IssueSeverity::warning, "hashtags.too_many",
                                        "6 hashtags; Net allows 5", "text"}));
  d.text.tagField = true;
  PostVariant tagged = withText("#a #b #c #d #e #f");
  tagged.tags = {"a", "b"};
  EXPECT_TRUE(RulesValidator::validate(tagged, d, PlatformTier::openApi).empty());
}

// A hashtag is "#" after no ASCII letter, digit or underscore, and before one; the count reads
// the text's bytes, so letters beyond ASCII on either side are the cases that matter.
TEST(RulesValidatorTest, HashtagsCountedAsTheTagRuleReadsThem) {
  struct Case {
    const char* text;
    size_t count;
  };
  const Case cases[] = {
      {"#a", 1},  // control
      {"no tags here", 0},
      {"#", 0},
      {"a #", 0},
      {"x#g _#h 9#i", 0},
      {"##x", 1},
      {"#x#y", 1},
      {"#_ #9", 2},
      {"\u00E9#tag", 1},
      {"\U0001F600#tag", 1},
      {"#\u00E9t\u00E9", 0},
      {"(#one) [#two], #three.", 3},
  };
  PlatformDescriptor d = network();
  d.text.maxTags = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto issues = RulesValidator::validate(withText(c.text), d, PlatformTier::openApi);
    if (c.count == 0) {
      EXPECT_TRUE(issues.empty());
      continue;
    }
    ASSERT_EQ(issues.size(), 1u);
    EXPECT_EQ(issues[0].message, std::to_string(c.count) + " hashtags; Net allows 0");
  }
}

TEST(RulesValidatorTest, RequiredMediaMessages) {
  struct Case {
    int images, videos;
    std::string message;
  };
  const Case cases[] = {
      {0, 1, "Net uploads a video, and this post has none"},
      {1, 0, "Net needs at least one image"},
      {4, 1, "Net posts need at least one image or video"},
  };
  for (const Case& c : cases) {
    PlatformDescriptor d = network();
    d.media.mediaRequired = true;
    d.media.maxImages = c.images;
    d.media.maxVideos = c.videos;
    EXPECT_EQ(messages(RulesValidator::validate(withText("x"), d, PlatformTier::openApi)),
              std::vector<std::string>{c.message});
  }
}

TEST(RulesValidatorTest, MediaPerGroup) {
  PostVariant five = withText("x");
  for (int i = 0; i < 5; ++i) five.media.push_back(medium(std::to_string(i), "image/jpeg"));
  EXPECT_EQ(messages(RulesValidator::validate(five, network(), PlatformTier::openApi)),
            std::vector<std::string>{"5 images; Net allows 4"});

  PostVariant spread = five;
  spread.threadParts = {"x", "y"};
  spread.mediaPartIndexes = {0, 0, 0, 0, 1};
  EXPECT_TRUE(RulesValidator::validate(spread, network(), PlatformTier::openApi).empty());

  PostVariant crowded = five;
  crowded.media.push_back(medium("6", "image/gif"));
  crowded.threadParts = {"x", "y"};
  crowded.mediaPartIndexes = {0, 0, 0, 0, 0, 1};
  EXPECT_EQ(messages(RulesValidator::validate(crowded, network(), PlatformTier::openApi)),
            std::vector<std::string>{"5 images in one post; Net allows 4"});

  PostVariant mixed = withText("x");
  mixed.media = {medium("p", "image/gif"), medium("v", "video/mp4"), medium("w", "video/mp4")};
  PlatformDescriptor d = network();
  d.media.maxMedia = 2;
  EXPECT_EQ(messages(RulesValidator::validate(mixed, d, PlatformTier::openApi)),
            (std::vector<std::string>{"2 videos; Net allows 1", "3 photos and videos; Net allows 2",
                                      "Net cannot mix images and video in one post"}));
}

TEST(RulesValidatorTest, SizesDurationsAndTypes) {
  PlatformDescriptor d = network();
  d.media.imageMaxBytes = 16777216;
  d.media.videoMaxBytes = 104857600;
  d.media.maxVideoSeconds = 600;
  PostVariant v = withText("x");
  MediaAttachment big = medium("p1", "image/heic", 20000000);
  big.fileName = "big.heic";
  MediaAttachment clip = medium("v1", "video/quicktime", 115343360);
  clip.durationMs = 600001;
  v.media = {big, clip};
  EXPECT_EQ(messages(RulesValidator::validate(v, d, PlatformTier::openApi)),
            (std::vector<std::string>{
                "Net cannot mix images and video in one post", "big.heic is 19.1 MB; limit 16.0 MB",
                "image/heic is not accepted by Net",
                "A video is 110.0 MB, 10.0 MB over the 100.0 MB limit for Net",
                "A video is 10:01 long, 1 s over the 10:00 limit for Net",
                "video/quicktime is not accepted by Net"}));

  PostVariant exact = withText("x");
  MediaAttachment tenMinutes = medium("v", "video/mp4");
  tenMinutes.durationMs = 600000;
  exact.media = {tenMinutes};
  EXPECT_TRUE(RulesValidator::validate(exact, d, PlatformTier::openApi).empty());
}

TEST(RulesValidatorTest, Clock) {
  EXPECT_EQ(RulesValidator::clock(45), "45 s");
  EXPECT_EQ(RulesValidator::clock(600), "10:00");
  EXPECT_EQ(RulesValidator::clock(3725), "1:02:05");
}

TEST(RulesValidatorTest, SoundFiles) {
  PostVariant twoSounds = withText("x");
  twoSounds.media = {medium("a", "audio/mpeg"), medium("b", "audio/mpeg")};
  PlatformDescriptor none = network();
  EXPECT_EQ(codes(RulesValidator::validate(twoSounds, none, PlatformTier::openApi)),
            std::vector<std::string>{"media.audio_unsupported"});
  none.media.audioAsLink = true;
  EXPECT_EQ(
      messages(RulesValidator::validate(twoSounds, none, PlatformTier::openApi)),
      std::vector<std::string>{"Net gets the track as a link to the file on your media host"});
  none.media.audioAsVideo = true;
  EXPECT_EQ(codes(RulesValidator::validate(twoSounds, none, PlatformTier::openApi)),
            std::vector<std::string>{"media.audio_needs_video"});

  PlatformDescriptor one = network();
  one.media.maxAudio = 1;
  one.media.audioMaxBytes = 1048576;
  one.media.audioTypes = {"audio/mpeg"};
  PostVariant v = withText("x");
  MediaAttachment flac = medium("f", "audio/flac", 2097152);
  v.media = {medium("a", "audio/mpeg"), flac, medium("p", "image/png")};
  EXPECT_EQ(messages(RulesValidator::validate(v, one, PlatformTier::openApi)),
            (std::vector<std::string>{"2 sound files; Net allows 1",
                                      "Net takes a sound file on its own, without photos or videos",
                                      "f is 2.0 MB; Net takes sound files up to 1.0 MB",
                                      "Net does not take " + flac.audioFormatLabel() + " files"}));
}

TEST(RulesValidatorTest, NetworkWithoutMediaAndAltText) {
  PlatformDescriptor d = network();
  d.media.maxImages = 0;
  d.media.maxVideos = 0;
  d.media.altText = true;
  PostVariant v = withText("x");
  MediaAttachment noAlt = medium("p", "image/bmp", 1LL << 40);
  noAlt.altText = std::nullopt;
  v.media = {noAlt, medium("q", "image/jpeg"), medium("v", "video/avi")};
  EXPECT_EQ(codes(RulesValidator::validate(v, d, PlatformTier::openApi)),
            (std::vector<std::string>{"media.unsupported", "media.no_alt"}));

  PlatformDescriptor alt = network();
  alt.media.altText = true;
  PostVariant empty = withText("x");
  MediaAttachment blankAlt = medium("p", "image/jpeg");
  blankAlt.altText = "";
  empty.media = {blankAlt, blankAlt};
  const auto issues = RulesValidator::validate(empty, alt, PlatformTier::openApi);
  ASSERT_EQ(issues.size(), 1u);
  EXPECT_EQ(issues[0], (ValidationIssue{IssueSeverity::info, "media.no_alt",
                                        "Add alt text for accessibility", "media"}));
}

TEST(RulesValidatorTest, Polls) {
  PlatformDescriptor d = network();
  d.pollRules = PollRules{};
  const auto check = [&](const PostPoll& poll, const std::string& text = "Question?",
                         int photos = 0) {
    PostVariant v = withText(text);
    v.poll = poll;
    for (int i = 0; i < photos; ++i) v.media.push_back(medium(std::to_string(i), "image/png"));
    return RulesValidator::validate(v, d, PlatformTier::openApi);
  };
  EXPECT_EQ(codes(check(PostPoll{{"a", " ", "b"}})), std::vector<std::string>{"poll.empty_option"});
  EXPECT_EQ(messages(check(PostPoll{{"only"}}, "")),
            (std::vector<std::string>{"Nothing to post", "Write the poll question as the post text",
                                      "A Net poll needs 2 to 4 answers (1 given)"}));
  EXPECT_EQ(messages(check(PostPoll{{"a", std::string(66, 'x')}})),
            std::vector<std::string>{"Answer 2 is 66/65 characters for Net"});
  PostPoll quiz{{"a", " ", "c"}, PollKind::quiz, 1, std::string(501, 'e')};
  EXPECT_EQ(
      messages(check(quiz)),
      (std::vector<std::string>{"Empty answers are left out", "Mark the correct answer of the quiz",
                                "The explanation is 501/500 characters for Net"}));
  PostPoll images{{"a", "b", "c"}, PollKind::poll, std::nullopt, std::nullopt, true};
  EXPECT_EQ(
      messages(check(images, "Q", 1)),
      std::vector<std::string>{"An image poll needs one image per answer (1 image, 3 answers)"});
  EXPECT_EQ(
      messages(check(images, "Q", 2)),
      std::vector<std::string>{"An image poll needs one image per answer (2 images, 3 answers)"});
  // Without poll rules the poll is not examined.
  d.pollRules.reset();
  EXPECT_TRUE(check(PostPoll{{"only"}}).empty());
}

TEST(RulesValidatorTest, ThreadOnHandoffComesLast) {
  PostVariant v = withText("");
  v.threadParts = {"", "b"};
  const auto issues = RulesValidator::validate(v, network(), PlatformTier::handoff);
  EXPECT_EQ(codes(issues), (std::vector<std::string>{"post.empty", "thread.handoff"}));
  EXPECT_EQ(issues.back().message,
            "Threads cannot be handed off; only the first part will be prefilled");
  EXPECT_TRUE(codes(RulesValidator::validate(v, network(), PlatformTier::openApi)) ==
              std::vector<std::string>{"post.empty"});
}

}  // namespace
}  // namespace tolvara
