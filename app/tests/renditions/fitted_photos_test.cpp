#include "state/renditions/fitted_photos.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include "media/gif_video.h"
#include "media/media_fixtures.h"
#include "media/rendition_keys.h"
#include "media/video_compositor_client.h"
#include "rendition_fixture.h"

namespace tolvara {
namespace {

using Ids = std::vector<std::string>;

MediaAttachment own(const std::string& id, const std::string& mime = "image/png") {
  return MediaAttachment{.id = id, .path = "/media/" + id, .mimeType = mime, .sizeBytes = 10};
}

MediaAttachment copyOf(const std::string& id, const std::string& source, const std::string& fitKey,
                       std::optional<Json> parameters = std::nullopt) {
  MediaAttachment copy = own(id);
  copy.generated = true;
  copy.derivedFrom = source;
  copy.fitKey = fitKey;
  copy.renderParameters = std::move(parameters);
  return copy;
}

PostTarget target(const std::string& account, std::optional<Ids> ids,
                  std::optional<Ids> story = std::nullopt) {
  PostTarget out{.accountId = account};
  out.overrides.mediaIds = std::move(ids);
  out.overrides.storyMediaIds = std::move(story);
  return out;
}

std::vector<std::string> idsOf(const std::vector<MediaAttachment>& media) {
  std::vector<std::string> ids;
  for (const auto& m : media) ids.push_back(m.id);
  return ids;
}

TEST(WithoutFittedPhotos, APostWithoutCopiesIsAnsweredAsItIs) {
  MediaAttachment card = own("card", "image/jpeg");
  card.generated = true;  // a text card has no source
  Post post{.id = "p", .media = {own("a"), card}, .targets = {target("x", Ids{"card"})}};
  EXPECT_EQ(withoutFittedPhotos(post), post);
}

TEST(WithoutFittedPhotos, TakesOutEveryCopyButSoundsAndPointsTargetsAtTheSources) {
  const Json sound = {{"kind", "audioTranscode"}};
  Post post{
      .id = "p",
      .media = {own("a"), own("b"), own("v", "video/mp4"), own("s", "audio/wav"),
                copyOf("fa", "a", "pad|0.8||||||"), copyOf("gb", "b", "gifVideo|pad||||||||v1"),
                copyOf("cv", "v", "caption|tiktok|v|1|2", Json{{"kind", "caption"}}),
                // A shrunk copy of the captioned video goes back to the user's video.
                copyOf("sv", "v", "shrunk|cv|100", Json{{"kind", "shrunkVideo"}, {"source", "cv"}}),
                copyOf("ss", "s", "audio|s|1", sound)},
      .targets = {
          // Every copy mapped back gives the post's own media: the list goes.
          target("all", Ids{"fa", "gb", "sv", "s"}),
          // A list of its own stays a list, with sources in place and the sound copy kept.
          target("some", Ids{"cv", "fa", "ss"}),
          // Story lists are mapped but never cleared.
          target("story", Ids{"fa", "b", "v", "s"}, Ids{"fa", "gb", "v", "s"}),
          target("none", std::nullopt),
      }};

  const Post out = withoutFittedPhotos(post);
  EXPECT_EQ(idsOf(out.media), (Ids{"a", "b", "v", "s", "ss"}));
  ASSERT_EQ(out.targets.size(), 4u);
  EXPECT_EQ(out.targets[0].overrides.mediaIds, std::nullopt);
  EXPECT_EQ(out.targets[1].overrides.mediaIds, (Ids{"v", "a", "ss"}));
  EXPECT_EQ(out.targets[2].overrides.mediaIds, std::nullopt);
  EXPECT_EQ(out.targets[2].overrides.storyMediaIds, (Ids{"a", "b", "v", "s"}));
  EXPECT_EQ(out.targets[3].overrides.mediaIds, std::nullopt);
  EXPECT_EQ(out.id, post.id);
}

TEST(WithoutFittedPhotos, AShrunkCopyWhoseNamedSourceIsGoneMapsToItsOrigin) {
  struct Case {
    const char* name;
    std::optional<Json> parameters;
  };
  const std::vector<Case> cases = {
      {"source missing from the post", Json{{"kind", "shrunkVideo"}, {"source", "gone"}}},
      {"no source recorded", Json{{"kind", "shrunkVideo"}}},
      {"no parameters", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Post post{.id = "p",
              .media = {own("v", "video/mp4"), own("w", "video/mp4"),
                        copyOf("sv", "v", "shrunk|gone|100", c.parameters)},
              .targets = {target("x", Ids{"sv"})}};
    const Post out = withoutFittedPhotos(post);
    EXPECT_EQ(idsOf(out.media), (Ids{"v", "w"}));
    EXPECT_EQ(out.targets[0].overrides.mediaIds, (Ids{"v"}));
  }
}

TEST(WithoutFittedPhotos, OnlyShrunkCopiesFollowTheirRecordedSource) {
  // A "source" on anything but a shrunk copy is not a link back.
  Post post{.id = "p",
            .media = {own("a"), own("b"),
                      copyOf("fa", "a", "pad|0.8||||||", Json{{"kind", "x"}, {"source", "b"}})},
            .targets = {target("x", Ids{"fa"})}};
  EXPECT_EQ(withoutFittedPhotos(post).targets[0].overrides.mediaIds, (Ids{"a"}));
}

// A network whose photo rule and stories the test chooses.
class RuleNetwork : public testing::FakeAdapter {
 public:
  using testing::FakeAdapter::FakeAdapter;

  std::optional<PhotoFit> rule;  // unset: the rule the descriptor implies
  bool stories = false;
  mutable std::vector<PostPlacement> askedFor;  // the placement of every variant asked about

  PhotoFit photoFitFor(const ConnectedAccount& account, const PostVariant& variant) const override {
    askedFor.push_back(variant.placement());
    return rule ? *rule : PlatformAdapter::photoFitFor(account, variant);
  }
  bool supportsStories(const ConnectedAccount&) const override { return stories; }
};

PhotoFit squareRule() {
  PhotoFit rule;
  rule.minAspect = 1.0;
  rule.maxAspect = 1.0;
  rule.label = "Square";
  return rule;
}

using testing::pngOf;

// Each case runs twice: the copies made one after another on the step's thread, and side by
// side on a pool; the answers must be the same.
class AttachFittedPhotos : public testing::RenditionFixture,
                           public ::testing::WithParamInterface<bool> {
 protected:
  AttachFittedPhotos() {
    if (GetParam()) services.jobs = std::make_shared<RenditionJobs>();
  }

  std::shared_ptr<RuleNetwork> network(const std::string& platformId,
                                       std::optional<PhotoFit> rule) {
    auto adapter = std::make_shared<RuleNetwork>(platformId, "Net " + platformId);
    adapter->rule = std::move(rule);
    registry->add(platformId, adapter);
    return adapter;
  }
  PostTarget targetOn(const std::string& account, const std::string& platformId,
                      std::optional<Ids> ids = std::nullopt) {
    addAccount(account, platformId);
    return target(account, std::move(ids));
  }
  RenditionResult attach(const Post& post) { return attachFittedPhotos(services, post, settings); }
  static std::vector<MediaAttachment> copiesIn(const Post& post) {
    std::vector<MediaAttachment> out;
    for (const auto& m : post.media) {
      if (isFittedCopy(m)) out.push_back(m);
    }
    return out;
  }

  std::vector<testing::FakeRenditionVideo::Call> videoCalls() const { return video->calls(); }

 public:
  AppSettings settings;
  using testing::RenditionFixture::services;
  using testing::RenditionFixture::video;
};

TEST_P(AttachFittedPhotos, GivesEachTargetACopyOfThePhotosItsRuleRefusesSharedByEqualRules) {
  network("square_a", squareRule());
  network("square_b", squareRule());
  network("any", std::nullopt);
  MediaAttachment wide = importMedia(pngOf(200, 100), "Beach.final.png");
  wide.altText = "A beach";
  const MediaAttachment square = importMedia(pngOf(50, 50), "square.png");
  const Post post{
      .id = "p",
      .media = {wide, square},
      .targets = {targetOn("a", "square_a"), targetOn("b", "square_b"), targetOn("c", "any")}};
  const auto before = mediaFiles().size();

  const RenditionResult result = attach(post);

  const auto copies = copiesIn(result.post);
  ASSERT_EQ(copies.size(), 1u);
  const MediaAttachment& copy = copies[0];
  EXPECT_EQ(idsOf(result.post.media), (Ids{wide.id, square.id, copy.id}));
  EXPECT_TRUE(copy.generated);
  EXPECT_EQ(copy.derivedFrom, wide.id);
  EXPECT_EQ(copy.fitKey, squareRule().keyFor(PhotoFitMode::pad));
  EXPECT_EQ(copy.fileName, "Beach.final (fitted).png");
  EXPECT_EQ(copy.mimeType, "image/png");
  EXPECT_EQ(copy.width, 200);
  EXPECT_EQ(copy.height, 200);
  EXPECT_EQ(copy.altText, "A beach");
  EXPECT_EQ(copy.renderParameters, std::nullopt);
  EXPECT_EQ(copy.sizeBytes, static_cast<std::int64_t>(std::filesystem::file_size(copy.path)));
  EXPECT_EQ(mediaFiles().size(), before + 1);
  // Only the photo that breaks the rule is replaced, in place; the network without a rule and
  // a photo that fits keep what they had.
  EXPECT_EQ(result.post.targets[0].overrides.mediaIds, (Ids{copy.id, square.id}));
  EXPECT_EQ(result.post.targets[1].overrides.mediaIds, (Ids{copy.id, square.id}));
  EXPECT_EQ(result.post.targets[2].overrides.mediaIds, std::nullopt);
  EXPECT_TRUE(result.superseded.empty());
}

TEST_P(AttachFittedPhotos, ASecondRunOfAnUnchangedPostFitsNothingAndSupersedesNothing) {
  network("square", squareRule());
  MediaAttachment wide = importMedia(pngOf(200, 100), "wide.png");
  const Post post{.id = "p", .media = {wide}, .targets = {targetOn("a", "square")}};
  const RenditionResult first = attach(post);
  const auto files = mediaFiles();

  const RenditionResult second = attach(first.post);
  EXPECT_EQ(second.post, first.post);
  EXPECT_TRUE(second.superseded.empty());
  EXPECT_EQ(mediaFiles(), files);

  // The copy takes the photo's new description without being made again.
  Post described = first.post;
  described.media[0].altText = "Now described";
  const RenditionResult third = attach(described);
  EXPECT_EQ(mediaFiles(), files);
  ASSERT_EQ(copiesIn(third.post).size(), 1u);
  EXPECT_EQ(copiesIn(third.post)[0].altText, "Now described");
  EXPECT_EQ(copiesIn(third.post)[0].id, copiesIn(first.post)[0].id);
}

TEST_P(AttachFittedPhotos, ACopyNoTargetUsesAnyMoreIsSupersededNotDeleted) {
  auto square = network("square", squareRule());
  MediaAttachment wide = importMedia(pngOf(200, 100), "wide.png");
  const Post post{.id = "p", .media = {wide}, .targets = {targetOn("a", "square")}};
  const RenditionResult first = attach(post);
  const MediaAttachment copy = copiesIn(first.post).at(0);

  // The network now takes wide photos.
  square->rule = PhotoFit{.maxAspect = 3.0};
  const RenditionResult second = attach(first.post);
  EXPECT_TRUE(copiesIn(second.post).empty());
  EXPECT_EQ(second.post.targets[0].overrides.mediaIds, std::nullopt);
  EXPECT_EQ(second.superseded, (std::vector<std::filesystem::path>{copy.path}));
  // The file stays until the caller has stored the post that no longer points at it.
  EXPECT_TRUE(std::filesystem::exists(copy.path));
}

TEST_P(AttachFittedPhotos, ASecondCopyUnderTheSameKeyIsSupersededRatherThanLost) {
  network("square", squareRule());
  const MediaAttachment wide = importMedia(pngOf(200, 100), "wide.png");
  const RenditionResult first =
      attach(Post{.id = "p", .media = {wide}, .targets = {targetOn("a", "square")}});
  Post doubled = first.post;
  MediaAttachment twin = copiesIn(first.post).at(0);
  twin.id = "twin";
  twin.path = (std::filesystem::path(services.storage->mediaFolder()) / "twin.png").string();
  doubled.media.push_back(twin);

  const RenditionResult second = attach(doubled);
  EXPECT_EQ(copiesIn(second.post).size(), 1u);
  EXPECT_EQ(second.superseded.size(), 1u);
  const auto kept = copiesIn(second.post).at(0).path;
  // Whichever of the two is kept, the other's file is handed back for deleting.
  EXPECT_NE(second.superseded.at(0), std::filesystem::path(kept));
}

TEST_P(AttachFittedPhotos, ATargetWithoutAListGetsOneOnlyWhenAPhotoIsReplaced) {
  network("square", squareRule());
  const MediaAttachment a = importMedia(pngOf(60, 60), "a.png");
  const MediaAttachment b = importMedia(pngOf(60, 60), "b.png");
  const Post fitting{.id = "p", .media = {a, b}, .targets = {targetOn("x", "square")}};
  const RenditionResult kept = attach(fitting);
  EXPECT_EQ(kept.post, fitting);

  const MediaAttachment tall = importMedia(pngOf(30, 60), "tall.png");
  const Post breaking{.id = "p", .media = {a, tall, b}, .targets = {targetOn("x", "square")}};
  const RenditionResult fitted = attach(breaking);
  const auto copies = copiesIn(fitted.post);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(fitted.post.targets[0].overrides.mediaIds, (Ids{a.id, copies[0].id, b.id}));
}

TEST_P(AttachFittedPhotos, TargetsWithoutAccountOrNetworkAndGeneratedPicturesAreLeftAlone) {
  network("square", squareRule());
  const MediaAttachment wide = importMedia(pngOf(200, 100), "wide.png");
  MediaAttachment card = importMedia(pngOf(200, 100), "card.png");
  card.generated = true;  // a text card is drawn to its network's frame already
  addAccount("orphan", "unknown_network");
  const Post post{.id = "p",
                  .media = {wide, card},
                  .targets = {target("missing", Ids{wide.id}), target("orphan", Ids{wide.id}),
                              targetOn("card", "square", Ids{card.id})}};
  const RenditionResult result = attach(post);
  EXPECT_EQ(result.post, post);
  EXPECT_TRUE(result.superseded.empty());
}

TEST_P(AttachFittedPhotos, ModeOffTakesOutFittedCopiesButCarriesCaptionedAndShrunkOnes) {
  network("square", squareRule());
  const MediaAttachment wide = importMedia(pngOf(200, 100), "wide.png");
  const RenditionResult first =
      attach(Post{.id = "p", .media = {wide}, .targets = {targetOn("a", "square")}});
  const MediaAttachment copy = copiesIn(first.post).at(0);
  Post post = first.post;
  const MediaAttachment captioned =
      copyOf("cap", wide.id, "caption|square|" + copy.id + "|1|2", Json{{"kind", "caption"}});
  const MediaAttachment shrunk =
      copyOf("small", "v", "shrunk|v|100", Json{{"kind", "shrunkVideo"}});
  const MediaAttachment gifVideo = copyOf("gv", "g", "gifVideo|pad||||||||v1");
  post.media.push_back(captioned);
  post.media.push_back(shrunk);
  post.media.push_back(gifVideo);

  settings.photoFit = PhotoFitMode::off;
  const RenditionResult result = attach(post);
  EXPECT_EQ(idsOf(result.post.media), (Ids{wide.id, "cap", "small"}));
  EXPECT_EQ(result.post.targets[0].overrides.mediaIds, std::nullopt);
  std::vector<std::filesystem::path> superseded = result.superseded;
  std::sort(superseded.begin(), superseded.end());
  std::vector<std::filesystem::path> expected{copy.path, gifVideo.path};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(superseded, expected);
}

TEST_P(AttachFittedPhotos, FillingTheFrameFitsTikTokPhotosToNineBySixteen) {
  network("tiktok", std::nullopt);
  const MediaAttachment square = importMedia(pngOf(90, 90), "square.png");
  const RenditionResult result =
      attach(Post{.id = "p", .media = {square}, .targets = {targetOn("t", "tiktok")}});
  const auto copies = copiesIn(result.post);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].width, 90);
  EXPECT_EQ(copies[0].height, 160);
  EXPECT_EQ(copies[0].fitKey, "pad|0.5625|0.5625||||");

  settings.fillFramePlatforms = {};
  const RenditionResult unfilled =
      attach(Post{.id = "p", .media = {square}, .targets = {target("t", std::nullopt)}});
  EXPECT_TRUE(copiesIn(unfilled.post).empty());
}

TEST_P(AttachFittedPhotos, AFeedAndStoryTargetHasItsStoryFittedUnderTheStoryRule) {
  auto instagram = network("instagram", std::nullopt);
  instagram->stories = true;
  const MediaAttachment square = importMedia(pngOf(80, 80), "square.png");
  PostTarget both = targetOn("i", "instagram");
  both.overrides.extra["placement"] = "feedAndStory";
  const RenditionResult result = attach(Post{.id = "p", .media = {square}, .targets = {both}});

  const auto copies = copiesIn(result.post);
  ASSERT_EQ(copies.size(), 2u);
  const auto& overrides = result.post.targets[0].overrides;
  ASSERT_TRUE(overrides.mediaIds && overrides.storyMediaIds);
  const auto copyWithId = [&](const std::string& id) {
    return *std::find_if(copies.begin(), copies.end(),
                         [&](const MediaAttachment& m) { return m.id == id; });
  };
  const MediaAttachment feed = copyWithId(overrides.mediaIds->at(0));
  const MediaAttachment story = copyWithId(overrides.storyMediaIds->at(0));
  EXPECT_EQ(feed.width, 80);
  EXPECT_EQ(feed.height, 100);  // 4:5 in the feed
  EXPECT_EQ(story.width, 80);
  EXPECT_EQ(story.height, 142);  // 9:16 in the story

  // Back to the feed alone: the story list goes, and the story copy with it.
  Post feedOnly = result.post;
  feedOnly.targets[0].overrides.extra["placement"] = "feed";
  const RenditionResult after = attach(feedOnly);
  EXPECT_EQ(after.post.targets[0].overrides.storyMediaIds, std::nullopt);
  EXPECT_EQ(after.post.targets[0].overrides.mediaIds, (Ids{feed.id}));
  EXPECT_EQ(after.superseded, (std::vector<std::filesystem::path>{story.path}));
}

TEST_P(AttachFittedPhotos, AFailedFitLeavesThePhotoAndTheOtherTargets) {
  network("square", squareRule());
  const MediaAttachment lost = importMedia(pngOf(200, 100), "lost.png");
  const MediaAttachment wide = importMedia(pngOf(300, 100), "wide.png");
  std::filesystem::remove(lost.path);  // the file went missing under the post
  const RenditionResult result =
      attach(Post{.id = "p", .media = {lost, wide}, .targets = {targetOn("a", "square")}});
  const auto copies = copiesIn(result.post);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].derivedFrom, wide.id);
  EXPECT_EQ(result.post.targets[0].overrides.mediaIds, (Ids{lost.id, copies[0].id}));
}

PhotoFit gifRule() {
  PhotoFit rule = squareRule();
  rule.includeGifs = true;
  return rule;
}

std::string movingGif(int width, int height, int frames = 2) {
  std::vector<media_fixtures::GifFrameSpec> specs(
      static_cast<std::size_t>(frames),
      media_fixtures::GifFrameSpec{.width = width, .height = height, .delayHundredths = 10});
  return media_fixtures::gif(width, height, specs).toStdString();
}

bool anyFrameFileLeft(const std::vector<std::string>& files) {
  return std::any_of(files.begin(), files.end(), [](const std::string& name) {
    return name.find("-frame-") != std::string::npos;
  });
}

TEST_P(AttachFittedPhotos, AGifBecomesAVideoWhereTheRuleTakesGifsAsVideos) {
  network("clips", gifRule());
  MediaAttachment gif = importMedia(movingGif(20, 10), "dance.gif");
  gif.altText = "Dancing";
  ASSERT_EQ(gif.mimeType, "image/gif");
  const Post post{.id = "p", .media = {gif}, .targets = {targetOn("a", "clips")}};

  const RenditionResult result = attach(post);
  const auto copies = copiesIn(result.post);
  ASSERT_EQ(copies.size(), 1u);
  const MediaAttachment& video = copies[0];
  EXPECT_EQ(video.mimeType, "video/mp4");
  EXPECT_EQ(video.fileName, "dance (video).mp4");
  EXPECT_EQ(video.fitKey, gifVideoKey(gifRule(), PhotoFitMode::pad));
  EXPECT_EQ(video.derivedFrom, gif.id);
  EXPECT_EQ(video.altText, "Dancing");
  EXPECT_EQ(video.sizeBytes, 5);      // what the engine wrote
  EXPECT_EQ(video.durationMs, 5000);  // a short GIF loops up to the shortest video length
  const PixelSize size = gifVideoFrameSize(20, 10, gifRule(), PhotoFitMode::pad);
  EXPECT_EQ(video.width, size.width);
  EXPECT_EQ(video.height, size.height);
  ASSERT_TRUE(video.renderParameters);
  EXPECT_EQ(video.renderParameters->dump(), Json({{"kind", "gifVideo"},
                                                  {"width", size.width},
                                                  {"height", size.height},
                                                  {"fps", 30},
                                                  {"loops", 25},
                                                  {"frames", 2}})
                                                .dump());
  EXPECT_EQ(
      video.path,
      (std::filesystem::path(services.storage->mediaFolder()) / (video.id + ".mp4")).string());
  EXPECT_EQ(result.post.targets[0].overrides.mediaIds, (Ids{video.id}));
  const auto calls = videoCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].method, "renderFramesVideo");
  EXPECT_EQ(calls[0].output, video.path);
  EXPECT_FALSE(anyFrameFileLeft(mediaFiles()));

  // Unchanged, the next run reuses the video without asking the engine again.
  const RenditionResult again = attach(result.post);
  EXPECT_EQ(again.post, result.post);
  EXPECT_TRUE(again.superseded.empty());
  EXPECT_EQ(videoCalls().size(), 1u);
}

TEST_P(AttachFittedPhotos, ANetworkThatTakesGifsOnlyAsVideosGetsAVideoByItsOwnRules) {
  auto network = addNetwork("reels");
  network->descriptor_.media.imageTypes = {"image/jpeg", "image/png"};
  network->descriptor_.media.gifsAsVideo = true;
  const MediaAttachment gif = importMedia(movingGif(20, 10), "dance.gif");
  const RenditionResult result =
      attach(Post{.id = "p", .media = {gif}, .targets = {targetOn("r", "reels")}});
  const auto copies = copiesIn(result.post);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].mimeType, "video/mp4");
  EXPECT_EQ(result.post.targets[0].overrides.mediaIds, (Ids{copies[0].id}));
}

TEST_P(AttachFittedPhotos, AGifThatCannotBecomeAVideoIsFittedAsAStillPicture) {
  using Call = testing::FakeRenditionVideo::Call;
  struct Case {
    const char* name;
    int frames;
    std::function<void(AttachFittedPhotos&)> engine;
  };
  const std::vector<Case> cases = {
      {"no video engine", 2, [](AttachFittedPhotos& t) { t.services.video = nullptr; }},
      {"engine unsupported", 2, [](AttachFittedPhotos& t) { t.video->supported = false; }},
      {"a single frame", 1, [](AttachFittedPhotos&) {}},
      {"engine fails", 2,
       [](AttachFittedPhotos& t) {
         t.video->onWrite = [](const Call& call) {
           std::ofstream(call.output, std::ios::binary) << "half";
           throw VideoCompositionException("failed", "encoder stopped");
         };
       }},
      {"engine writes an empty file", 2,
       [](AttachFittedPhotos& t) {
         t.video->onWrite = [](const Call& call) { std::ofstream(call.output, std::ios::binary); };
       }},
  };
  network("clips", gifRule());
  addAccount("a", "clips");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services.video = video;
    video->supported = true;
    video->onWrite = nullptr;
    c.engine(*this);
    const MediaAttachment gif = importMedia(movingGif(20, 10, c.frames), "dance.gif");
    const auto before = mediaFiles().size();

    const RenditionResult result =
        attach(Post{.id = "p", .media = {gif}, .targets = {target("a", std::nullopt)}});
    const auto copies = copiesIn(result.post);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(copies[0].mimeType, "image/jpeg");
    EXPECT_EQ(copies[0].fileName, "dance (fitted).jpg");
    EXPECT_EQ(copies[0].fitKey, gifRule().keyFor(PhotoFitMode::pad));
    EXPECT_EQ(copies[0].width, 20);
    EXPECT_EQ(copies[0].height, 20);
    // Only the still picture is new: no video, no half-written file, no frame left behind.
    EXPECT_EQ(mediaFiles().size(), before + 1);
    EXPECT_FALSE(anyFrameFileLeft(mediaFiles()));
  }
}

TEST_P(AttachFittedPhotos, TheHostIsAskedAboutVideosOncePerRun) {
  struct CountingEngine : testing::FakeRenditionVideo {
    int asked = 0;
    bool isSupported() override {
      ++asked;
      return false;
    }
  };
  auto engine = std::make_shared<CountingEngine>();
  services.video = engine;
  network("clips", gifRule());
  network("more_clips", gifRule());
  const MediaAttachment first = importMedia(movingGif(20, 10), "one.gif");
  const MediaAttachment second = importMedia(movingGif(10, 20), "two.gif");
  const RenditionResult result = attach(
      Post{.id = "p",
           .media = {first, second},
           .targets = {targetOn("a", "clips"), targetOn("b", "more_clips", Ids{second.id})}});
  EXPECT_EQ(engine->asked, 1);
  EXPECT_EQ(copiesIn(result.post).size(), 2u);  // both fitted as still pictures
}

TEST_P(AttachFittedPhotos, AGifStaysAGifUnlessTheRuleTakesGifsAndItBreaksTheRule) {
  PhotoFit small = squareRule();
  small.maxBytes = 1;  // any GIF is too big
  network("stills", small);
  network("clips", gifRule());
  const MediaAttachment wide = importMedia(movingGif(20, 10), "wide.gif");
  const MediaAttachment square = importMedia(movingGif(10, 10), "square.gif");
  const Post post{.id = "p",
                  .media = {wide, square},
                  .targets = {targetOn("s", "stills"), targetOn("c", "clips", Ids{square.id})}};
  const RenditionResult result = attach(post);
  EXPECT_EQ(result.post, post);
  EXPECT_TRUE(videoCalls().empty());
}

INSTANTIATE_TEST_SUITE_P(OneAfterAnotherAndSideBySide, AttachFittedPhotos, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "SideBySide" : "OneAfterAnother";
                         });

TEST(EffectivePhotoFit, FillingTheFrameNarrowsTheRuleToTheNetworksFullFrame) {
  struct Case {
    const char* platform;
    std::optional<PostPlacement> placement;
    bool fill;
    std::optional<double> frame;   // fullFrameAspect
    std::optional<double> aspect;  // min and max of the rule in force
  };
  const std::vector<Case> cases = {
      {"tiktok", std::nullopt, true, 0.5625, 0.5625},
      {"instagram", std::nullopt, true, 0.8, 0.8},
      {"instagram", PostPlacement::feedAndStory, true, 0.8, 0.8},
      {"instagram", PostPlacement::story, true, 0.5625, 0.5625},
      {"instagram", PostPlacement::story, false, 0.5625, std::nullopt},
      {"mastodon", std::nullopt, true, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.platform) + (c.fill ? " filled" : ""));
    RuleNetwork adapter(c.platform);
    PhotoFit own;
    own.maxBytes = 1000;
    own.includeGifs = true;
    adapter.rule = own;
    ConnectedAccount account;
    account.platformId = c.platform;
    PostVariant variant;
    if (c.placement) variant.extra = extraWithPlacement(Json::object(), *c.placement);
    AppSettings settings;
    settings.fillFramePlatforms =
        c.fill ? std::vector<std::string>{c.platform} : std::vector<std::string>{};

    EXPECT_EQ(fullFrameAspect(c.platform, variant), c.frame);
    const PhotoFit rule = effectivePhotoFit(adapter, account, variant, settings);
    EXPECT_EQ(rule.minAspect, c.aspect);
    EXPECT_EQ(rule.maxAspect, c.aspect);
    EXPECT_EQ(rule.maxBytes, 1000);  // the network's own limits stay
    EXPECT_TRUE(rule.includeGifs);
  }
}

}  // namespace
}  // namespace tolvara
