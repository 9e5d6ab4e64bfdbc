// Smaller copies of videos per network: when they are made, shared and reused, what a failed or
// cancelled copy leaves, the setting and the host's support, and the composer's advice.
#include "state/renditions/shrunk_videos.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <mutex>

#include "media/render_warnings.h"
#include "media/rendition_keys.h"
#include "rendition_fixture.h"

namespace tolvara {
namespace {

using testing::FakeRenditionVideo;
using testing::postOf;
using testing::RenditionFixture;
using testing::targetOf;

constexpr std::int64_t kLimit = 1'000'000;
const VideoProbe kProbe{1920, 1080, 0, 30'000, true};

// Each case runs twice: the copies made one after another on the step's thread, and started
// side by side on a pool; the answers must be the same.
class ShrunkVideosTest : public RenditionFixture, public ::testing::WithParamInterface<bool> {
 protected:
  ShrunkVideosTest() {
    if (GetParam()) services.jobs = std::make_shared<RenditionJobs>();
    settings.shrinkOversizedVideos = true;
    video->onProbe = [](const std::string&) { return kProbe; };
    // Every copy fits unless a test says otherwise.
    outputBytes = [](int) { return 500'000; };
    video->onWrite = [this](const FakeRenditionVideo::Call& call) {
      const int attempt = attempts++;
      writeBytes(call.output, outputBytes(attempt));
    };
  }

  static void writeBytes(const std::string& path, std::int64_t count) {
    writeMediaFileSync(path, std::string(static_cast<std::size_t>(count), 'v'));
  }

  void network(const std::string& id, const std::string& name,
               std::optional<std::int64_t> limit = kLimit,
               std::optional<int> maxSeconds = std::nullopt) {
    auto adapter = addNetwork(id);
    adapter->descriptor_.displayName = name;
    adapter->descriptor_.media.videoMaxBytes = limit;
    adapter->descriptor_.media.maxVideoSeconds = maxSeconds;
  }

  // A video of the user's in the media folder; its recorded size is what the limits are checked
  // against.
  MediaAttachment clip(const std::string& id, std::int64_t sizeBytes,
                       std::optional<std::string> fileName = "Clip.mov") {
    MediaAttachment m;
    m.id = id;
    m.path = (services.storage->mediaFolder() / (id + ".mov")).string();
    writeMediaFileSync(m.path, "source");
    m.mimeType = "video/quicktime";
    m.sizeBytes = sizeBytes;
    m.durationMs = 30'000;
    m.fileName = std::move(fileName);
    m.altText = "A dog on a beach";
    return m;
  }

  RenditionResult run(const Post& p, const ShrinkOptions& options = {}) {
    return attachShrunkVideos(services, p, settings, options);
  }

  int transcodes() const {
    int count = 0;
    for (const auto& call : video->calls()) count += call.method == "transcode" ? 1 : 0;
    return count;
  }

  static std::vector<MediaAttachment> copiesOf(const Post& p) {
    std::vector<MediaAttachment> copies;
    for (const auto& m : p.media) {
      if (isShrunkCopy(m)) copies.push_back(m);
    }
    return copies;
  }

  static std::vector<std::string> feedOf(const Post& p, std::size_t index = 0) {
    return p.targets.at(index).overrides.mediaIds.value_or(std::vector<std::string>{});
  }

  AppSettings settings;
  std::atomic<int> attempts = 0;
  std::function<std::int64_t(int attempt)> outputBytes;
};

TEST_P(ShrunkVideosTest, AVideoOverTheLimitGetsACopyThatFitsInItsPlace) {
  network("clippy", "Clippy");
  addAccount("a1", "clippy");
  const MediaAttachment photo = [&] {
    MediaAttachment m = clip("photo", 10);
    m.mimeType = "image/jpeg";
    return m;
  }();
  const MediaAttachment source = clip("v1", kLimit + 1);
  const auto result = run(postOf({photo, source}, {targetOf("a1")}));

  ASSERT_EQ(transcodes(), 1);
  const auto copies = copiesOf(result.post);
  ASSERT_EQ(copies.size(), 1u);
  const MediaAttachment& copy = copies.front();
  EXPECT_EQ(feedOf(result.post), (std::vector<std::string>{"photo", copy.id}));
  EXPECT_EQ(result.post.media.size(), 3u);
  EXPECT_EQ(result.post.media.back().id, copy.id);
  EXPECT_TRUE(result.superseded.empty());

  EXPECT_EQ(std::filesystem::path(copy.path).parent_path(), services.storage->mediaFolder());
  EXPECT_EQ(std::filesystem::path(copy.path).filename().string(), copy.id + ".mp4");
  EXPECT_TRUE(std::filesystem::exists(copy.path));
  EXPECT_EQ(video->calls().back().input, source.path);
  EXPECT_EQ(copy.mimeType, "video/mp4");
  EXPECT_EQ(copy.sizeBytes, 500'000);
  const auto plan = planVideoShrink(30'000, 1080, kLimit, 1920, 0, true);
  ASSERT_TRUE(plan);
  const PixelSize frame = shrunkFrameSize(1920, 1080, plan->maxSide);
  EXPECT_EQ(copy.width, frame.width);
  EXPECT_EQ(copy.height, frame.height);
  EXPECT_EQ(copy.durationMs, 30'000);
  EXPECT_EQ(copy.altText, "A dog on a beach");
  EXPECT_EQ(copy.fileName, "Clip (smaller).mp4");
  EXPECT_TRUE(copy.generated);
  EXPECT_EQ(copy.derivedFrom, "v1");
  EXPECT_EQ(copy.fitKey, "shrunk|v1|1000000");
  EXPECT_EQ(copy.renderParameters->dump(), Json({{"kind", "shrunkVideo"},
                                                 {"source", "v1"},
                                                 {"limitBytes", kLimit},
                                                 {"videoBitrate", plan->videoBitrate},
                                                 {"audioBitrate", plan->audioBitrate},
                                                 {"maxSide", plan->maxSide}})
                                               .dump());
}

TEST_P(ShrunkVideosTest, WhichVideosAreShrunk) {
  struct Case {
    const char* name;
    std::int64_t size;
    std::optional<std::int64_t> durationMs;
    std::string mimeType;
    bool shrunk;
  };
  const std::vector<Case> cases{
      {"exactly at the limit", kLimit, 30'000, "video/mp4", false},
      {"one byte above", kLimit + 1, 30'000, "video/mp4", true},
      {"longer than the network takes", kLimit * 5, 61'000, "video/mp4", false},
      {"exactly as long as the network takes", kLimit * 5, 60'000, "video/mp4", true},
      {"length unknown", kLimit * 5, std::nullopt, "video/mp4", true},
      {"a GIF", kLimit * 5, 30'000, "image/gif", false},
  };
  network("clippy", "Clippy", kLimit, 60);
  addAccount("a1", "clippy");
  for (const auto& c : cases) {
    MediaAttachment m = clip("v1", c.size);
    m.durationMs = c.durationMs;
    m.mimeType = c.mimeType;
    const int before = transcodes();
    const auto result = run(postOf({m}, {targetOf("a1")}));
    EXPECT_EQ(transcodes() - before, c.shrunk ? 1 : 0) << c.name;
    EXPECT_EQ(copiesOf(result.post).size(), c.shrunk ? 1u : 0u) << c.name;
    EXPECT_EQ(result.post.targets[0].overrides.mediaIds.has_value(), c.shrunk) << c.name;
  }
}

TEST_P(ShrunkVideosTest, TargetsLeftAloneWithoutAccountNetworkOrLimit) {
  network("nolimit", "No limit", std::nullopt);
  network("zero", "Zero", 0);
  addAccount("a-nolimit", "nolimit");
  addAccount("a-zero", "zero");
  addAccount("a-unknown", "unregistered");
  const Post p = postOf({clip("v1", kLimit * 3)}, {targetOf("a-nolimit"), targetOf("a-zero"),
                                                   targetOf("a-unknown"), targetOf("a-missing")});
  const auto result = run(p);
  EXPECT_EQ(transcodes(), 0);
  EXPECT_EQ(result.post, p);
  EXPECT_TRUE(result.superseded.empty());
}

TEST_P(ShrunkVideosTest, ASecondRunOfAnUnchangedPostMakesAndDeletesNothing) {
  network("clippy", "Clippy");
  addAccount("a1", "clippy");
  const auto first = run(postOf({clip("v1", kLimit * 2)}, {targetOf("a1")}));
  ASSERT_EQ(transcodes(), 1);
  const auto second = run(first.post);
  EXPECT_EQ(transcodes(), 1);
  EXPECT_EQ(video->calls().size(), 2u) << "a probe and a transcode, both in the first run";
  EXPECT_EQ(second.post, first.post);
  EXPECT_TRUE(second.superseded.empty());
}

TEST_P(ShrunkVideosTest, AReusedCopyTakesTheSourcesAltTextAgain) {
  network("clippy", "Clippy");
  addAccount("a1", "clippy");
  auto first = run(postOf({clip("v1", kLimit * 2)}, {targetOf("a1")})).post;
  first.media[0].altText = "A cat";
  const auto second = run(first);
  EXPECT_EQ(transcodes(), 1);
  EXPECT_EQ(copiesOf(second.post).at(0).altText, "A cat");
}

TEST_P(ShrunkVideosTest, TurningTheSettingOffTakesOutEveryCopy) {
  network("clippy", "Clippy");
  addAccount("a1", "clippy");
  const auto first = run(postOf({clip("v1", kLimit * 2)}, {targetOf("a1")}));
  const auto copy = copiesOf(first.post).at(0);
  settings.shrinkOversizedVideos = false;
  video->supported = false;  // the copies go even while the host cannot make new ones
  const auto off = run(first.post);
  EXPECT_EQ(transcodes(), 1);
  EXPECT_TRUE(copiesOf(off.post).empty());
  EXPECT_EQ(feedOf(off.post), (std::vector<std::string>{"v1"}));
  EXPECT_EQ(off.superseded, (std::vector<std::filesystem::path>{copy.path}));
  // The caller deletes them once the post is stored.
  EXPECT_TRUE(std::filesystem::exists(copy.path));
}

TEST_P(ShrunkVideosTest, ASettingOffChangesNothingForAPostWithoutCopies) {
  settings.shrinkOversizedVideos = false;
  network("clippy", "Clippy");
  addAccount("a1", "clippy");
  const Post p = postOf({clip("v1", kLimit * 2)}, {targetOf("a1")});
  const auto result = run(p);
  EXPECT_EQ(result.post, p);
  EXPECT_TRUE(result.superseded.empty());
  EXPECT_TRUE(video->calls().empty());
}

TEST_P(ShrunkVideosTest, TwoNetworksWithOneLimitShareACopyAndItsProgress) {
  network("alpha", "Alpha");
  network("beta", "Beta");
  network("gamma", "Gamma", kLimit * 2);
  addAccount("a1", "alpha");
  addAccount("b1", "beta");
  addAccount("b2", "beta");
  addAccount("c1", "gamma");
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> lines;
  ShrinkOptions options;
  options.onProgress = [&](const std::string& account, const std::string& line) {
    std::lock_guard lock(mutex);
    lines.emplace_back(account, line);
  };
  const auto result = run(postOf({clip("v1", kLimit * 3)},
                                 {targetOf("a1"), targetOf("b1"), targetOf("b2"), targetOf("c1")}),
                          options);
  EXPECT_EQ(transcodes(), 2);
  const auto copies = copiesOf(result.post);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(copies[0].fitKey, "shrunk|v1|1000000");
  EXPECT_EQ(copies[1].fitKey, "shrunk|v1|2000000");
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(feedOf(result.post, i), std::vector{copies[0].id});
  EXPECT_EQ(feedOf(result.post, 3), std::vector{copies[1].id});

  const std::string shared = "Making Clip.mov smaller to fit 977 KB for Alpha, Beta\u2026 ";
  const std::vector<std::pair<std::string, std::string>> expected{
      {"a1", shared + "50%"},
      {"b1", shared + "50%"},
      {"b2", shared + "50%"},
      {"a1", shared + "100%"},
      {"b1", shared + "100%"},
      {"b2", shared + "100%"},
      {"c1", "Making Clip.mov smaller to fit 1.9 MB for Gamma\u2026 50%"},
      {"c1", "Making Clip.mov smaller to fit 1.9 MB for Gamma\u2026 100%"},
  };
  EXPECT_EQ(lines, expected);
}

TEST_P(ShrunkVideosTest, FinishedOrExcludedTargetsReuseCopiesButStartNone) {
  network("alpha", "Alpha");
  network("beta", "Beta", kLimit * 2);
  addAccount("a1", "alpha");
  addAccount("b1", "beta");
  // An earlier run made the copy for Alpha's limit only.
  const auto earlier = run(postOf({clip("v1", kLimit * 3)}, {targetOf("a1")}));
  ASSERT_EQ(transcodes(), 1);
  const auto copy = copiesOf(earlier.post).at(0);

  for (const TargetStatus status :
       {TargetStatus::published, TargetStatus::handedOff, TargetStatus::skipped}) {
    Post p = earlier.post;
    p.targets = {targetOf("a1"), targetOf("b1")};
    for (auto& t : p.targets) t.status = status;
    const auto result = run(p);
    EXPECT_EQ(transcodes(), 1) << enumNameString(status);
    EXPECT_EQ(feedOf(result.post, 0), std::vector{copy.id}) << enumNameString(status);
    EXPECT_FALSE(result.post.targets[1].overrides.mediaIds) << enumNameString(status);
    EXPECT_EQ(copiesOf(result.post), std::vector{copy}) << enumNameString(status);
  }

  ShrinkOptions onlyAlpha;
  onlyAlpha.onlyAccountIds = std::set<std::string>{"a1"};
  Post p = earlier.post;
  p.targets = {targetOf("a1"), targetOf("b1")};
  const auto result = run(p, onlyAlpha);
  EXPECT_EQ(transcodes(), 1);
  EXPECT_FALSE(result.post.targets[1].overrides.mediaIds);
}

TEST_P(ShrunkVideosTest, ACopyThatNeverFitsLeavesTheVideoAsItIsWithAWarning) {
  struct Case {
    const char* name;
    std::int64_t durationMs;
    std::function<std::int64_t(int)> bytes;
    int transcodes;
    std::optional<int> fitsOnAttempt;
  };
  const std::vector<Case> cases{
      {"always too large", 10'000, [](int) { return kLimit + 1; }, 4, std::nullopt},
      {"empty files", 10'000, [](int) { return 0; }, 4, std::nullopt},
      // At 30 seconds the fourth try would go under the lowest bit rate, so it is not made.
      {"out of bit rates", 30'000, [](int) { return kLimit + 1; }, 3, std::nullopt},
      {"fits on the third try", 10'000,
       [](int attempt) { return attempt < 2 ? kLimit * 2 : kLimit; }, 3, 2},
      {"empty, then fits", 10'000, [](int attempt) { return attempt == 0 ? 0 : 10; }, 2, 1},
  };
  network("clippy", "Clippy");
  network("other", "Other");
  addAccount("a1", "clippy");
  addAccount("a2", "other");
  for (const auto& c : cases) {
    outputBytes = c.bytes;
    attempts = 0;
    video->onProbe = [&c](const std::string&) {
      return VideoProbe{1920, 1080, 0, c.durationMs, true};
    };
    const int before = transcodes();
    const Post p = postOf({clip("v1", kLimit * 2)}, {targetOf("a1"), targetOf("a2")});
    const auto filesBefore = mediaFiles();
    QSignalSpy warned(&RenderWarnings::instance(), &RenderWarnings::warned);
    const auto result = run(p);
    EXPECT_EQ(transcodes() - before, c.transcodes) << c.name;
    if (!c.fitsOnAttempt) {
      EXPECT_TRUE(copiesOf(result.post).empty()) << c.name;
      EXPECT_FALSE(result.post.targets[0].overrides.mediaIds) << c.name;
      EXPECT_EQ(mediaFiles(), filesBefore) << c.name << ": the half-made file is deleted";
      ASSERT_EQ(warned.count(), 1) << c.name;
      EXPECT_EQ(warned.at(0).at(0).toString().toStdString(),
                "Clip.mov could not be made smaller than 977 KB for Clippy, Other, so it goes as "
                "it is and that network may refuse it.");
      continue;
    }
    EXPECT_EQ(warned.count(), 0) << c.name;
    const auto copies = copiesOf(result.post);
    ASSERT_EQ(copies.size(), 1u) << c.name;
    const auto plan = planVideoShrink(c.durationMs, 1080, kLimit, 1920, *c.fitsOnAttempt, true);
    EXPECT_EQ(copies[0].renderParameters->at("videoBitrate"), plan->videoBitrate) << c.name;
    EXPECT_EQ(copies[0].sizeBytes, c.bytes(*c.fitsOnAttempt)) << c.name;
  }
}

TEST_P(ShrunkVideosTest, AFailedProbeOrTranscodeLeavesNoFileAndNoEntry) {
  struct Case {
    const char* name;
    bool probeFails;
    bool transcodeThrows;
    std::optional<std::string> fileName;
    std::string warning;
  };
  const std::vector<Case> cases{
      {"unreadable video", true, false, "Clip.mov",
       "Clip.mov could not be made smaller than 977 KB for Clippy, so it goes as it is and that "
       "network may refuse it."},
      {"engine failure, no file name", false, true, std::nullopt,
       "A video could not be made smaller than 977 KB for Clippy, so it goes as it is and that "
       "network may refuse it."},
  };
  network("clippy", "Clippy");
  addAccount("a1", "clippy");
  for (const auto& c : cases) {
    video->onProbe = [&c](const std::string&) -> std::optional<VideoProbe> {
      if (c.probeFails) return std::nullopt;
      return kProbe;
    };
    video->onWrite = [&c](const FakeRenditionVideo::Call& call) {
      writeBytes(call.output, 10);  // half written, then the engine gives up
      if (c.transcodeThrows) throw VideoCompositionException("io", "The disk is full.");
    };
    const MediaAttachment m = clip("v1", kLimit * 2, c.fileName);
    const auto filesBefore = mediaFiles();
    QSignalSpy warned(&RenderWarnings::instance(), &RenderWarnings::warned);
    const auto result = run(postOf({m}, {targetOf("a1")}));
    EXPECT_TRUE(copiesOf(result.post).empty()) << c.name;
    EXPECT_FALSE(result.post.targets[0].overrides.mediaIds) << c.name;
    EXPECT_EQ(mediaFiles(), filesBefore) << c.name;
    ASSERT_EQ(warned.count(), 1) << c.name;
    EXPECT_EQ(warned.at(0).at(0).toString().toStdString(), c.warning) << c.name;
  }
}

TEST_P(ShrunkVideosTest, ACancelledRunStartsNoFurtherCopy) {
  network("clippy", "Clippy");
  addAccount("a1", "clippy");
  auto cancellation = std::make_shared<CancellationSignal>();
  ShrinkOptions options;
  options.cancellation = cancellation;
  const Post p = postOf({clip("v1", kLimit * 2), clip("v2", kLimit * 2)}, {targetOf("a1")});

  // Cancelled while the first copy is being made: that copy finishes and stays; the second is
  // never started.
  video->onWrite = [&](const FakeRenditionVideo::Call& call) {
    writeBytes(call.output, 10);
    cancellation->cancel();
  };
  const auto filesBefore = mediaFiles();
  QSignalSpy warned(&RenderWarnings::instance(), &RenderWarnings::warned);
  const auto result = run(p, options);
  EXPECT_EQ(transcodes(), 1);
  const auto copies = copiesOf(result.post);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].derivedFrom, "v1");
  EXPECT_EQ(feedOf(result.post), (std::vector<std::string>{copies[0].id, "v2"}));
  EXPECT_EQ(mediaFiles().size(), filesBefore.size() + 1);
  EXPECT_EQ(warned.count(), 0) << "a cancel is no failure to shrink";

  // Already cancelled: nothing is made, and the earlier copy is still reused.
  const auto again = run(result.post, options);
  EXPECT_EQ(transcodes(), 1);
  EXPECT_EQ(again.post, result.post);
  EXPECT_TRUE(again.superseded.empty());
}

TEST_P(ShrunkVideosTest, CopiesStayWhileTheHostCannotShrink) {
  network("alpha", "Alpha");
  network("beta", "Beta", kLimit * 2);
  addAccount("a1", "alpha");
  addAccount("b1", "beta");
  const auto earlier = run(postOf({clip("v1", kLimit * 3)}, {targetOf("a1"), targetOf("b1")}));
  const auto copies = copiesOf(earlier.post);
  ASSERT_EQ(copies.size(), 2u);

  video->supported = false;
  // Beta is no longer a target: its copy is kept all the same, and Alpha's is still used.
  Post p = earlier.post;
  p.targets = {p.targets[0]};
  const auto result = run(p);
  EXPECT_EQ(transcodes(), 2);
  EXPECT_TRUE(result.superseded.empty());
  EXPECT_EQ(feedOf(result.post), std::vector{copies[0].id});
  EXPECT_EQ(copiesOf(result.post), copies);

  // Without any engine the same holds.
  services.video.reset();
  EXPECT_EQ(run(p).post, result.post);

  // Once the host can shrink again, the unused copy goes.
  services.video = video;
  video->supported = true;
  const auto back = run(p);
  EXPECT_EQ(copiesOf(back.post), std::vector{copies[0]});
  EXPECT_EQ(back.superseded, (std::vector<std::filesystem::path>{copies[1].path}));
}

TEST_P(ShrunkVideosTest, ACaptionedCopyIsShrunkAndUndoneBackToIt) {
  network("clippy", "Clippy");
  addAccount("a1", "clippy");
  const MediaAttachment own = clip("v1", kLimit / 2);
  MediaAttachment captioned = clip("cap", kLimit * 2, "Clip (captioned).mp4");
  captioned.generated = true;
  captioned.derivedFrom = "v1";
  captioned.fitKey = "caption|clippy|v1|abc|def";
  captioned.renderParameters = Json{{"kind", "caption"}, {"video", true}};
  PostTarget t = targetOf("a1");
  t.overrides.mediaIds = std::vector<std::string>{"cap"};
  const auto result = run(postOf({own, captioned}, {t}));
  const auto copies = copiesOf(result.post);
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_EQ(copies[0].derivedFrom, "v1");
  EXPECT_EQ(copies[0].renderParameters->at("source"), "cap");
  EXPECT_EQ(copies[0].fitKey, "shrunk|cap|1000000");
  EXPECT_EQ(copies[0].fileName, "Clip (captioned) (smaller).mp4");
  EXPECT_EQ(feedOf(result.post), std::vector{copies[0].id});

  const Post undone = withoutShrunkVideos(result.post);
  EXPECT_EQ(feedOf(undone), std::vector<std::string>{"cap"});
  EXPECT_EQ(undone.media, (std::vector<MediaAttachment>{own, captioned}));
}

TEST_P(ShrunkVideosTest, StoryFramesGetTheirOwnCopies) {
  network("clippy", "Clippy");
  addAccount("a1", "clippy");
  const MediaAttachment feed = clip("v1", kLimit * 2);
  const MediaAttachment story = clip("v2", kLimit * 2);
  PostTarget t = targetOf("a1");
  t.overrides.mediaIds = std::vector<std::string>{"v1"};
  t.overrides.storyMediaIds = std::vector<std::string>{"v2", "v1"};
  const auto result = run(postOf({feed, story}, {t}));
  EXPECT_EQ(transcodes(), 2);
  const auto copies = copiesOf(result.post);
  ASSERT_EQ(copies.size(), 2u);
  EXPECT_EQ(feedOf(result.post), std::vector{copies[0].id});
  EXPECT_EQ(result.post.targets[0].overrides.storyMediaIds,
            (std::vector<std::string>{copies[1].id, copies[0].id}));

  const Post undone = withoutShrunkVideos(result.post);
  EXPECT_EQ(undone.targets[0].overrides.mediaIds, std::vector<std::string>{"v1"});
  EXPECT_EQ(undone.targets[0].overrides.storyMediaIds, (std::vector<std::string>{"v2", "v1"}));
}

TEST_P(ShrunkVideosTest, WithoutCopiesThePostIsUnchanged) {
  const Post p = postOf({clip("v1", 5)}, {targetOf("a1")});
  EXPECT_EQ(withoutShrunkVideos(p), p);
}

TEST_P(ShrunkVideosTest, ARotatedVideoKeepsItsShownShape) {
  network("clippy", "Clippy");
  addAccount("a1", "clippy");
  video->onProbe = [](const std::string&) { return VideoProbe{1920, 1080, 90, 20'000, false}; };
  const auto result = run(postOf({clip("v1", kLimit * 2)}, {targetOf("a1")}));
  const auto copy = copiesOf(result.post).at(0);
  const auto plan = planVideoShrink(20'000, 1920, kLimit, 1080, 0, false);
  ASSERT_TRUE(plan);
  const PixelSize frame = shrunkFrameSize(1080, 1920, plan->maxSide);
  EXPECT_LT(frame.width, frame.height);
  EXPECT_EQ(copy.width, frame.width);
  EXPECT_EQ(copy.height, frame.height);
  EXPECT_EQ(copy.durationMs, 20'000);
  EXPECT_EQ(copy.renderParameters->at("audioBitrate"), 0);
}

// ---- Advice -------------------------------------------------------------------------------

INSTANTIATE_TEST_SUITE_P(OneAfterAnotherAndSideBySide, ShrunkVideosTest, ::testing::Bool(),
                         [](const auto& info) {
                           return info.param ? "SideBySide" : "OneAfterAnother";
                         });

TEST(VideoLimitAdvice, RewritesTheNetworksRefusalsAndAddsWhatShrinkingWillDo) {
  PlatformDescriptor clippy;
  clippy.id = "clippy";
  clippy.displayName = "Clippy";
  clippy.media.videoMaxBytes = 10'000'000;
  clippy.media.maxVideoSeconds = 600;
  const std::vector<ValidationIssue> refused{
      ValidationIssue::error("media.video_too_large", "big.mp4 is over 9.5 MB", "media"),
      ValidationIssue::error("media.video_too_long", "long.mp4 is over 10 minutes", "media"),
      ValidationIssue::warning("text.long", "Long text", "text"),
  };
  auto videoOf = [](std::string name, std::int64_t size, std::optional<std::int64_t> durationMs) {
    MediaAttachment m;
    m.id = name;
    m.mimeType = "video/mp4";
    m.fileName = std::move(name);
    m.sizeBytes = size;
    m.durationMs = durationMs;
    return m;
  };
  PostVariant variant;
  variant.media = {videoOf("big.mp4", 25'000'000, std::nullopt),
                   videoOf("fine.mp4", 25'000'000, 60'000),
                   videoOf("hours.mp4", 25'000'000, 590'000), videoOf("small.mp4", 1'000, 60'000),
                   videoOf("long.mp4", 25'000'000, 700'000)};
  // At 9.5 MB, ten minutes leave too few bits for a watchable picture.
  ASSERT_FALSE(planVideoShrink(590'000, 1080, 10'000'000, 1920));
  ASSERT_TRUE(planVideoShrink(60'000, 1080, 10'000'000, 1920));

  struct Case {
    const char* name;
    bool canShrink;
    bool shrinkingOn;
    std::vector<std::string> expected;  // severity:code:message
  };
  const std::string tooLong =
      "error:media.video_too_long:long.mp4 is over 10 minutes. Shrinking cannot shorten a "
      "video: trim it to post it there.";
  const std::vector<Case> cases{
      {"cannot shrink",
       false,
       false,
       {"error:media.video_too_large:big.mp4 is over 9.5 MB", tooLong,
        "warning:text.long:Long text"}},
      {"can shrink, setting off",
       true,
       false,
       {"error:media.video_too_large:big.mp4 is over 9.5 MB. Settings > Posting can shrink it "
        "for that network.",
        tooLong, "warning:text.long:Long text"}},
      {"shrinking on",
       true,
       true,
       {tooLong, "warning:text.long:Long text",
        "info:media.video_shrink:big.mp4 (23.8 MB) will be shrunk to fit 9.5 MB for Clippy",
        "info:media.video_shrink:fine.mp4 (23.8 MB) will be shrunk to fit 9.5 MB for Clippy",
        "error:media.video_too_large:hours.mp4 is too long to shrink under 9.5 MB for Clippy and "
        "still be watchable: trim it to post it there."}},
      {"setting on, device cannot",
       false,
       true,
       {"error:media.video_too_large:big.mp4 is over 9.5 MB", tooLong,
        "warning:text.long:Long text"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> got;
    for (const auto& issue :
         withVideoLimitAdvice(refused, variant, clippy, c.canShrink, c.shrinkingOn)) {
      got.push_back(enumNameString(issue.severity) + ":" + issue.code + ":" + issue.message);
      EXPECT_EQ(issue.field, issue.code == "text.long" ? "text" : "media") << c.name;
    }
    EXPECT_EQ(got, c.expected) << c.name;
  }

  PlatformDescriptor unlimited;
  unlimited.displayName = "Open";
  EXPECT_EQ(withVideoLimitAdvice(refused, variant, unlimited, true, true), refused);
}

TEST(ProbedDuration, CompletesOnlyWhatIsMissing) {
  MediaAttachment m;
  m.id = "v";
  m.mimeType = "video/mp4";
  m.audioCodec = "aac";
  m.fileName = "v.mp4";
  const VideoProbe turned{1920, 1080, 270, 4'000, true};

  const MediaAttachment completed = withProbedDuration(m, turned);
  EXPECT_EQ(completed.durationMs, 4'000);
  EXPECT_EQ(completed.width, 1080);
  EXPECT_EQ(completed.height, 1920);
  EXPECT_EQ(completed.fileName, "v.mp4");
  EXPECT_FALSE(completed.audioCodec);

  MediaAttachment sized = m;
  sized.width = 640;
  sized.height = 360;
  const MediaAttachment kept = withProbedDuration(sized, VideoProbe{1920, 1080, 0, 4'000, true});
  EXPECT_EQ(kept.width, 640);
  EXPECT_EQ(kept.height, 360);

  MediaAttachment timed = m;
  timed.durationMs = 9;
  EXPECT_EQ(withProbedDuration(timed, turned), timed);
  EXPECT_EQ(withProbedDuration(m, std::nullopt), m);
  EXPECT_EQ(withProbedDuration(m, VideoProbe{1920, 1080, 0, 0, true}), m);
}

// ---- The host's answers, kept ---------------------------------------------------------------

TEST(VideoHostAnswers, AreAskedOncePerKey) {
  auto video = std::make_shared<FakeRenditionVideo>();
  std::atomic<int> probes = 0;
  video->onProbe = [&](const std::string& path) -> std::optional<VideoProbe> {
    ++probes;
    if (path == "/broken.mp4") return std::nullopt;
    return kProbe;
  };
  VideoProbeProvider probe(video);
  EXPECT_EQ(probe.get("/a.mp4"), kProbe);
  EXPECT_EQ(probe.get("/a.mp4"), kProbe);
  EXPECT_EQ(probe.get("/broken.mp4"), std::nullopt);
  EXPECT_EQ(probe.get("/broken.mp4"), std::nullopt);
  EXPECT_EQ(probes, 2);
  probe.invalidate("/a.mp4");
  EXPECT_EQ(probe.get("/a.mp4"), kProbe);
  EXPECT_EQ(probes, 3);

  video->supported = true;
  VideoShrinkingSupportedProvider supported(video);
  EXPECT_TRUE(supported.get());
  video->supported = false;
  EXPECT_TRUE(supported.get()) << "asked once";
  supported.invalidate();
  EXPECT_FALSE(supported.get());

  EXPECT_FALSE(VideoShrinkingSupportedProvider(nullptr).get());
  EXPECT_FALSE(VideoProbeProvider(nullptr).get("/a.mp4"));
}

}  // namespace
}  // namespace tolvara
