#include "state/renditions/captioned_photos.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>

#include "media/font_references.h"
#include "media/render_parameters.h"
#include "media/render_warnings.h"
#include "media/rendition_keys.h"
#include "model/post_placement.h"
#include "rendition_fixture.h"
#include "support/wait_until.h"

namespace tolvara {
namespace {

using testing::FakeRenditionVideo;
using testing_support::waitUntil;
namespace fs = std::filesystem;

using testing::onWorker;
using testing::pngOf;
using testing::postOn;

// Hears the render warnings sent from the worker the step runs on.
class WarningRecorder {
 public:
  WarningRecorder() {
    connection_ = QObject::connect(
        &RenderWarnings::instance(), &RenderWarnings::warned, &RenderWarnings::instance(),
        [this](const QString& sentence) {
          std::lock_guard lock(mutex_);
          sentences_.push_back(sentence);
        },
        Qt::DirectConnection);
  }
  ~WarningRecorder() { QObject::disconnect(connection_); }
  std::vector<QString> sentences() const {
    std::lock_guard lock(mutex_);
    return sentences_;
  }

 private:
  QMetaObject::Connection connection_;
  mutable std::mutex mutex_;
  std::vector<QString> sentences_;
};

class CaptionedPhotosTest : public testing::RenditionFixture {
 protected:
  CaptionedPhotosTest() {
    instagram = addNetwork("instagram");
    instagram->descriptor_.displayName = "Instagram";
    tiktok = addNetwork("tiktok");
    tiktok->descriptor_.displayName = "TikTok";
    mastodon = addNetwork("mastodon");
    addAccount("ig", "instagram");
    addAccount("tt", "tiktok");
    addAccount("ma", "mastodon");
    photo = importMedia(pngOf(400, 300, Qt::darkCyan), "Beach.final.png");
    photo.altText = "Waves on sand";
    settings.captionPhotoPlatforms = {"instagram", "tiktok", "mastodon"};
  }

  // The step runs on a worker while this thread draws the words, as in the application.
  RenditionResult run(const Post& post, const CaptionChoices& choices = {},
                      const CaptionedPhotoOptions& options = {}) {
    return onWorker(
        [&] { return attachCaptionedPhotos(services, post, settings, choices, options); });
  }

  // A video file the fake engine "composes" from; its content is never read.
  MediaAttachment clipMedia(const std::string& id = "clip") {
    MediaAttachment clip;
    clip.id = id;
    clip.path = (services.storage->mediaFolder() / (id + ".mp4")).string();
    std::ofstream(clip.path) << "not really a video";
    clip.mimeType = "video/mp4";
    clip.sizeBytes = 18;
    clip.width = 1920;
    clip.height = 1080;
    clip.durationMs = 4000;
    clip.fileName = "Clip.mp4";
    return clip;
  }

  // The post as the next run meets it: the renditions of the last run among its media, and the
  // targets pointing at the sources again (the fitting step runs first and does that).
  static Post again(const RenditionResult& last, const Post& original) {
    Post post = last.post;
    post.targets = original.targets;
    return post;
  }

  static const MediaAttachment* find(const Post& post, const std::string& id) {
    for (const MediaAttachment& media : post.media) {
      if (media.id == id) return &media;
    }
    return nullptr;
  }

  static std::vector<MediaAttachment> copies(const Post& post) {
    std::vector<MediaAttachment> out;
    for (const MediaAttachment& media : post.media) {
      if (isCaptionedCopy(media)) out.push_back(media);
    }
    return out;
  }

  static Json bandAbove() {
    return CaptionStyle{}.copyWith({.placement = CaptionPlacement::blockAbove}).toJson();
  }

  std::shared_ptr<testing::FakeAdapter> instagram;
  std::shared_ptr<testing::FakeAdapter> tiktok;
  std::shared_ptr<testing::FakeAdapter> mastodon;
  MediaAttachment photo;
  AppSettings settings;
};

TEST_F(CaptionedPhotosTest, EachCaptionNetworkGetsItsOwnCopyAndOthersAreLeftAlone) {
  const Post post = postOn({photo}, {"ig", "tt", "ma"});
  const RenditionResult result = run(post);

  const auto made = copies(result.post);
  ASSERT_EQ(made.size(), 2u);
  EXPECT_TRUE(result.superseded.empty());
  EXPECT_FALSE(result.post.targetFor("ma")->overrides.mediaIds);
  EXPECT_EQ(result.post.media.front(), photo);

  for (const auto& [account, platform] :
       std::vector<std::pair<std::string, std::string>>{{"ig", "instagram"}, {"tt", "tiktok"}}) {
    SCOPED_TRACE(platform);
    const auto ids = result.post.targetFor(account)->overrides.mediaIds;
    ASSERT_TRUE(ids && ids->size() == 1);
    const MediaAttachment* copy = find(result.post, ids->front());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->generated);
    EXPECT_EQ(copy->derivedFrom, photo.id);
    EXPECT_EQ(copy->mimeType, "image/jpeg");
    EXPECT_EQ(copy->fileName, "Beach.final (captioned).jpg");
    EXPECT_EQ(copy->altText, "Waves on sand");
    EXPECT_EQ(copy->width, 400);
    EXPECT_EQ(copy->height, 300);
    EXPECT_GT(copy->sizeBytes, 0);
    EXPECT_TRUE(fs::exists(copy->path));
    const Json& p = *copy->renderParameters;
    EXPECT_EQ(p["kind"], "caption");
    EXPECT_EQ(p["platform"], platform);
    EXPECT_EQ(p["style"], CaptionStyle{}.toJson());
    EXPECT_EQ(p["textHash"], stableHash(std::string_view("Low tide at dawn")));
    EXPECT_FALSE(p.contains("frameAspect") || p.contains("layout") || p.contains("story"));
    EXPECT_EQ(copy->fitKey, captionKey(platform, photo.id, "Low tide at dawn", p));
  }
}

TEST_F(CaptionedPhotosTest, TheCallersChoiceWinsOverTheSettings) {
  const struct {
    const char* name;
    std::vector<std::string> listed;
    CaptionChoices choices;
    bool captioned;
  } cases[] = {
      {"listed in the settings", {"instagram"}, {}, true},
      {"not listed", {}, {}, false},
      {"turned off here", {"instagram"}, {{"instagram", false}}, false},
      {"turned on here", {}, {{"instagram", true}}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.captionPhotoPlatforms = c.listed;
    EXPECT_EQ(captionOnPhotoFor("instagram", settings, c.choices), c.captioned);
    const RenditionResult result = run(postOn({photo}, {"ig"}), c.choices);
    EXPECT_EQ(copies(result.post).size(), c.captioned ? 1u : 0u);
  }
  settings.captionPhotoPlatforms = {"mastodon"};
  EXPECT_FALSE(captionOnPhotoFor("mastodon", settings, {{"mastodon", true}}));
}

TEST_F(CaptionedPhotosTest, ASecondRunOfAnUnchangedPostDrawsNothingAndDeletesNothing) {
  const Post post = postOn({photo}, {"ig", "tt"});
  const RenditionResult first = run(post);
  const std::vector<std::string> files = mediaFiles();

  // The post as stored, with the photo's description taken away since.
  Post stored = again(first, post);
  stored.media.front().altText = std::nullopt;
  const RenditionResult second = run(stored);
  EXPECT_TRUE(second.superseded.empty());
  EXPECT_EQ(mediaFiles(), files);
  EXPECT_EQ(second.post.targets, first.post.targets);
  for (const MediaAttachment& copy : copies(second.post)) {
    // The source has no description any more, and neither has its copy.
    EXPECT_FALSE(copy.altText) << copy.id;
  }

  // New words: new copies, and the old ones are handed back for deletion after storing.
  stored.text = "High tide at noon";
  const RenditionResult third = run(stored);
  const auto before = copies(first.post);
  ASSERT_EQ(third.superseded.size(), 2u);
  for (const MediaAttachment& old : before) {
    EXPECT_NE(std::find(third.superseded.begin(), third.superseded.end(), fs::path(old.path)),
              third.superseded.end());
    EXPECT_TRUE(fs::exists(old.path)) << "deleted before the post was stored";
    EXPECT_EQ(find(third.post, old.id), nullptr);
  }
  EXPECT_EQ(copies(third.post).size(), 2u);
}

TEST_F(CaptionedPhotosTest, TheDefaultStyleStillFindsCopiesUnderTheOlderKey) {
  const Post post = postOn({photo}, {"ig"});
  const RenditionResult first = run(post);
  Post stored = again(first, post);
  MediaAttachment& copy = stored.media.back();
  copy.fitKey = legacyCaptionKey("instagram", photo.id, "Low tide at dawn");
  const std::vector<std::string> files = mediaFiles();

  const RenditionResult reused = run(stored);
  EXPECT_TRUE(reused.superseded.empty());
  EXPECT_EQ(mediaFiles(), files);
  EXPECT_EQ(reused.post.targetFor("ig")->overrides.mediaIds, std::vector<std::string>{copy.id});

  // Any other style draws anew.
  CaptionedPhotoOptions options;
  options.style = CaptionStyle{}.copyWith({.bold = true}).toJson();
  const RenditionResult bold = run(stored, {}, options);
  EXPECT_EQ(bold.superseded, std::vector<fs::path>{copy.path});
  EXPECT_NE(bold.post.targetFor("ig")->overrides.mediaIds->front(), copy.id);
  EXPECT_EQ((*copies(bold.post).front().renderParameters)["style"], *options.style);
}

TEST_F(CaptionedPhotosTest, APhotoDrawnWithoutItsFontIsMarkedSoAndWarnedAbout) {
  WarningRecorder warnings;
  CaptionFonts::instance().setInstalledFontDirectories({});
  CaptionedPhotoOptions options;
  options.style =
      CaptionStyle{}.copyWith({.customFont = Json{{"family", "Nowhere Grotesk"}}}).toJson();
  const Post post = postOn({photo}, {"ig", "tt"});

  const RenditionResult first = run(post, {}, options);
  const auto made = copies(first.post);
  ASSERT_EQ(made.size(), 2u);
  for (const MediaAttachment& copy : made) {
    EXPECT_EQ((*copy.renderParameters)["fontFallback"], true);
    EXPECT_EQ((*copy.renderParameters)["style"], *options.style);
  }
  // Asked once for the run, and told once.
  EXPECT_EQ(warnings.sentences(),
            std::vector<QString>{
                "The font Nowhere Grotesk is not on this device, so the caption on the photo "
                "uses the default font. Install or import Nowhere Grotesk here to use it."});

  // Still missing: the copies are found again.
  const std::vector<std::string> files = mediaFiles();
  const RenditionResult second = run(again(first, post), {}, options);
  EXPECT_TRUE(second.superseded.empty());
  EXPECT_EQ(mediaFiles(), files);
}

TEST_F(CaptionedPhotosTest, NoCaptionWhenTheFirstMediumCannotCarryOne) {
  const auto entry = [&](const std::string& id, const std::string& mime, bool generated) {
    MediaAttachment media = photo;
    media.id = id;
    media.mimeType = mime;
    media.generated = generated;
    return media;
  };
  const struct {
    const char* name;
    MediaAttachment first;
  } cases[] = {
      {"a GIF", entry("gif", "image/gif", false)},
      {"a sound file", entry("sound", "audio/mpeg", false)},
      {"a text card", entry("card", "image/jpeg", true)},
      {"a video with the caption over it", clipMedia()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Post post = postOn({c.first, photo}, {"ig"});
    post.targets[0].overrides.mediaIds = std::vector<std::string>{c.first.id, photo.id};
    const RenditionResult result = run(post);
    EXPECT_EQ(result.post, post);
    EXPECT_TRUE(result.superseded.empty());
  }
  // Nothing to write either.
  const Post silent = postOn({photo}, {"ig"}, "   ");
  EXPECT_EQ(run(silent).post, silent);
  // Nor without the network's adapter or the account.
  Post lost = postOn({photo}, {"ig", "nobody"});
  registry = std::make_shared<AdapterRegistry>();
  services.registry = registry;
  EXPECT_EQ(run(lost).post, lost);
}

TEST_F(CaptionedPhotosTest, TheBandAboveFramesTheUnfittedPhotoInTheNetworksShape) {
  // A fitted copy of the photo, as the fitting step leaves it in the target's list.
  MediaAttachment fitted = importMedia(pngOf(300, 300, Qt::darkRed), "Beach.final (fitted).png");
  fitted.generated = true;
  fitted.derivedFrom = photo.id;
  fitted.fitKey = "pad|0.8|1.91|||||";
  fitted.altText = photo.altText;
  Post post = postOn({photo, fitted}, {"ig", "tt"});
  post.targets[0].overrides.mediaIds = std::vector<std::string>{fitted.id};
  post.targets[1].overrides.mediaIds = std::vector<std::string>{fitted.id};
  settings.photoFit = PhotoFitMode::crop;
  CaptionedPhotoOptions options;
  options.style = bandAbove();

  const RenditionResult result = run(post, {}, options);
  const struct {
    const char* account;
    const char* platform;
    double aspect;
    int height;
  } expected[] = {{"ig", "instagram", 0.8, 1350}, {"tt", "tiktok", 0.5625, 1920}};
  for (const auto& e : expected) {
    SCOPED_TRACE(e.platform);
    const MediaAttachment* copy =
        find(result.post, result.post.targetFor(e.account)->overrides.mediaIds->front());
    ASSERT_NE(copy, nullptr);
    const Json& p = *copy->renderParameters;
    EXPECT_EQ(p["frameAspect"], e.aspect);
    EXPECT_EQ(p["fit"], "crop");
    EXPECT_EQ(p["layout"], 2);
    EXPECT_EQ(copy->derivedFrom, photo.id);
    // Drawn on the user's photo, not on the fitted copy.
    EXPECT_EQ(copy->fitKey, captionKey(e.platform, photo.id, "Low tide at dawn", p));
    EXPECT_EQ(copy->width, 1080);
    EXPECT_EQ(copy->height, e.height);
  }
}

TEST_F(CaptionedPhotosTest, InstagramInFeedAndStoryGetsASeparateStoryCopy) {
  Post post = postOn({photo}, {"ig"});
  post.targets[0].overrides.extra = extraWithPlacement(Json::object(), PostPlacement::feedAndStory);
  post.targets[0].overrides.storyMediaIds = std::vector<std::string>{photo.id};

  const RenditionResult result = run(post);
  const PostOverrides overrides = result.post.targetFor("ig")->overrides;
  ASSERT_TRUE(overrides.mediaIds && overrides.storyMediaIds);
  const MediaAttachment* feed = find(result.post, overrides.mediaIds->front());
  const MediaAttachment* story = find(result.post, overrides.storyMediaIds->front());
  ASSERT_TRUE(feed && story);
  EXPECT_NE(feed->id, story->id);
  EXPECT_EQ((*story->renderParameters)["story"], true);
  EXPECT_EQ((*story->renderParameters)["platform"], "instagram");
  EXPECT_EQ(story->fitKey,
            captionKey("instagram-story", photo.id, "Low tide at dawn", *story->renderParameters));
  EXPECT_EQ(story->derivedFrom, photo.id);
  EXPECT_EQ(copies(result.post).size(), 2u);

  // With the band above, the story is a tall frame while the feed stays 4:5.
  CaptionedPhotoOptions band;
  band.style = bandAbove();
  const RenditionResult framed = run(post, {}, band);
  const PostOverrides framedOverrides = framed.post.targetFor("ig")->overrides;
  EXPECT_EQ(find(framed.post, framedOverrides.mediaIds->front())->height, 1350);
  EXPECT_EQ(find(framed.post, framedOverrides.storyMediaIds->front())->height, 1920);

  // Story captions can be switched off on their own; the feed keeps its copy.
  settings.captionOnStory = false;
  const RenditionResult feedOnly = run(post);
  EXPECT_EQ(feedOnly.post.targetFor("ig")->overrides.storyMediaIds,
            std::vector<std::string>{photo.id});
  EXPECT_EQ(copies(feedOnly.post).size(), 1u);
}

TEST_F(CaptionedPhotosTest, APictureThatTakesTooLongIsLeftOutWithAWarning) {
  WarningRecorder warnings;
  Post post = postOn({photo}, {"ig"});
  post.targets[0].overrides.extra = extraWithPlacement(Json::object(), PostPlacement::feedAndStory);
  post.targets[0].overrides.storyMediaIds = std::vector<std::string>{photo.id};
  CaptionedPhotoOptions options;
  options.drawingLimit = std::chrono::milliseconds(200);

  // This thread paints the words; while it waits here, no picture can be finished.
  auto result = std::async(std::launch::async, [&] {
    return attachCaptionedPhotos(services, post, settings, {}, options);
  });
  const RenditionResult late = result.get();

  EXPECT_EQ(late.post, post);
  EXPECT_TRUE(late.superseded.empty());
  EXPECT_EQ(
      warnings.sentences(),
      (std::vector<QString>{
          "Writing the caption on the photo for Instagram took too long, so the photo goes "
          "without it. To try again, open the post and turn Caption on photo back on.",
          "Writing the caption on the Instagram story took too long, so the story goes without "
          "it. To try again, open the post and save it again."}));
  // The pictures given up on finish later and are dropped.
  QCoreApplication::processEvents();
  ASSERT_TRUE(
      waitUntil([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 30000));
}

TEST_F(CaptionedPhotosTest, VideosAreComposedOnSaveAndOnlyFoundAgainWhenPublishing) {
  const MediaAttachment clip = clipMedia();
  CaptionedPhotoOptions save;
  save.style = bandAbove();
  const Post post = postOn({clip}, {"ig", "tt"});

  const RenditionResult saved = run(post, {}, save);
  ASSERT_EQ(video->writes(), 2);
  EXPECT_EQ(video->calls().front().method, "compose");
  EXPECT_EQ(video->calls().front().input, clip.path);
  const MediaAttachment* copy =
      find(saved.post, saved.post.targetFor("ig")->overrides.mediaIds->front());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->mimeType, "video/mp4");
  EXPECT_EQ(copy->fileName, "Clip (captioned).mp4");
  EXPECT_EQ(copy->derivedFrom, clip.id);
  EXPECT_EQ(copy->durationMs, 4000);
  EXPECT_EQ(copy->sizeBytes, 5);
  EXPECT_EQ(copy->width, 1080);
  EXPECT_EQ(copy->height, 1920);
  EXPECT_EQ(fs::path(copy->path).extension(), ".mp4");
  const Json& p = *copy->renderParameters;
  EXPECT_EQ(p["video"], true);
  EXPECT_EQ(p["frameAspect"], 0.5625);
  EXPECT_EQ(p["layout"], 2);
  EXPECT_FALSE(p.contains("fit"));

  CaptionedPhotoOptions publish;
  publish.composeVideos = false;
  const RenditionResult published = run(again(saved, post), {}, publish);
  EXPECT_EQ(video->writes(), 2);
  EXPECT_EQ(published.post.targets, saved.post.targets);
  EXPECT_TRUE(published.superseded.empty());

  // A copy from before the layout marker, or made while the font was missing, is found too.
  const struct {
    const char* name;
    std::function<Json(Json)> change;
  } older[] = {
      {"without the layout marker",
       [](Json params) {
         params.erase("layout");
         return params;
       }},
      {"drawn without the font",
       [](Json params) {
         params.erase("layout");
         params["fontFallback"] = true;
         params["layout"] = 2;
         return params;
       }},
  };
  for (const auto& o : older) {
    SCOPED_TRACE(o.name);
    Post stored = again(saved, post);
    for (MediaAttachment& media : stored.media) {
      if (!isCaptionedCopy(media)) continue;
      const std::string platform = (*media.renderParameters)["platform"];
      media.renderParameters = o.change(*media.renderParameters);
      media.fitKey = captionKey(platform, clip.id, "Low tide at dawn", *media.renderParameters);
    }
    const RenditionResult found = run(stored, {}, publish);
    EXPECT_EQ(found.post.targets, saved.post.targets);
    EXPECT_TRUE(found.superseded.empty());
  }
  EXPECT_EQ(video->writes(), 2);

  // Without a copy to find, publishing leaves the video as it is.
  settings.captionStyle = bandAbove();
  const RenditionResult bare = run(post, {}, publish);
  EXPECT_EQ(bare.post, post);
  EXPECT_EQ(video->writes(), 2);
}

TEST_F(CaptionedPhotosTest, AVideoThatCannotBeComposedStaysUncaptioned) {
  const MediaAttachment clip = clipMedia();
  CaptionedPhotoOptions options;
  options.style = bandAbove();
  const Post post = postOn({clip}, {"ig"});
  const std::vector<std::string> files = mediaFiles();

  const struct {
    const char* name;
    std::function<void(const FakeRenditionVideo::Call&)> write;
  } failures[] = {
      {"an empty file", [](const FakeRenditionVideo::Call& call) { std::ofstream(call.output); }},
      {"a refusal",
       [](const FakeRenditionVideo::Call& call) {
         std::ofstream(call.output) << "half";
         throw VideoCompositionException("io", "disk full");
       }},
  };
  for (const auto& f : failures) {
    SCOPED_TRACE(f.name);
    video->onWrite = f.write;
    const RenditionResult result = run(post, {}, options);
    EXPECT_EQ(result.post, post);
    EXPECT_EQ(mediaFiles(), files) << "the half-made video was kept";
  }
}

// Asks the engine at most once per run, however many videos there are.
class CountingVideo : public FakeRenditionVideo {
 public:
  bool isSupported() override {
    ++asked;
    return supported;
  }
  std::atomic<int> asked = 0;
};

TEST_F(CaptionedPhotosTest, WithoutVideoSupportVideosStayAsTheyAreAndTheHostIsAskedOnce) {
  auto counting = std::make_shared<CountingVideo>();
  counting->supported = false;
  services.video = counting;
  CaptionedPhotoOptions options;
  options.style = bandAbove();
  const Post post = postOn({clipMedia()}, {"ig", "tt"});

  EXPECT_EQ(run(post, {}, options).post, post);
  EXPECT_EQ(counting->asked.load(), 1);
  EXPECT_EQ(counting->writes(), 0);

  services.video = nullptr;
  EXPECT_EQ(run(post, {}, options).post, post);
  EXPECT_FALSE(videoCaptionsSupportedProvider(services));
}

TEST_F(CaptionedPhotosTest, ParagraphPhotosGetTheWordsOfTheirOwnParagraph) {
  const MediaAttachment second = importMedia(pngOf(200, 200, Qt::darkGreen), "Dunes.png");
  Post post = postOn({photo, second}, {"ig", "tt"},
                     "Morning on the beach\n\nDunes at noon\n#sand https://example.org");
  post.paragraphMedia = {{0, {photo.id}}, {1, {second.id}}};
  instagram->descriptor_.media.paragraphMediaStyle = ParagraphMediaStyle::sections;

  const RenditionResult result = run(post);
  const auto ids = result.post.targetFor("ig")->overrides.mediaIds;
  ASSERT_TRUE(ids && ids->size() == 2);
  EXPECT_EQ((*find(result.post, (*ids)[0])->renderParameters)["textHash"],
            stableHash(std::string_view("Morning on the beach")));
  EXPECT_EQ((*find(result.post, (*ids)[1])->renderParameters)["textHash"],
            stableHash(std::string_view("Dunes at noon")));
  EXPECT_EQ(find(result.post, (*ids)[1])->derivedFrom, second.id);

  // A network that shows no paragraph media gets one caption of the whole text on its first
  // photo.
  const auto tiktokIds = result.post.targetFor("tt")->overrides.mediaIds;
  ASSERT_TRUE(tiktokIds && tiktokIds->size() == 2);
  EXPECT_EQ((*tiktokIds)[1], second.id);
  EXPECT_EQ((*find(result.post, (*tiktokIds)[0])->renderParameters)["textHash"],
            stableHash(std::string_view("Morning on the beach\n\nDunes at noon")));

  const auto words = paragraphCaptionWords(post, post.targets[0], instagram->descriptor_,
                                           {photo, second}, CaptionStyle{});
  ASSERT_TRUE(words);
  EXPECT_EQ(words->size(), 2u);
  // Words of its own in the style or the target: no paragraph captions.
  EXPECT_FALSE(paragraphCaptionWords(post, post.targets[0], instagram->descriptor_, {photo, second},
                                     CaptionStyle{}.copyWith({.text = "Own words"})));
  PostTarget ownText = post.targets[0];
  ownText.overrides.text = "Something else";
  EXPECT_FALSE(paragraphCaptionWords(post, ownText, instagram->descriptor_, {photo, second},
                                     CaptionStyle{}));
}

TEST_F(CaptionedPhotosTest, ChoicesAndStyleAreReadBackFromTheStoredCopies) {
  CaptionedPhotoOptions options;
  options.style = CaptionStyle{}.copyWith({.placement = CaptionPlacement::top}).toJson();
  Post post = postOn({photo}, {"ig", "tt", "ma"});
  const RenditionResult saved = run(post, {{"tiktok", false}}, options);
  EXPECT_EQ(captionStyleOfPost(saved.post), options.style);
  EXPECT_EQ(captionChoicesOfSavedPost(services, saved.post),
            (CaptionChoices{{"instagram", true}, {"tiktok", false}}));
  EXPECT_EQ(captionStyleOfPost(post), std::nullopt);

  // Copies that record no style stand for the default one.
  Post unstyled = saved.post;
  for (MediaAttachment& media : unstyled.media) {
    if (isCaptionedCopy(media)) media.renderParameters->erase("style");
  }
  EXPECT_EQ(captionStyleOfPost(unstyled), CaptionStyle{}.toJson());
}

TEST_F(CaptionedPhotosTest, ChoicesLookThroughSmallerCopiesAndSkipWhatCannotBeCaptioned) {
  const MediaAttachment clip = clipMedia();
  MediaAttachment captioned = clip;
  captioned.id = "captioned";
  captioned.generated = true;
  captioned.derivedFrom = clip.id;
  captioned.fitKey = "caption|instagram|clip|1|2";
  captioned.renderParameters = Json{{"kind", "caption"}, {"video", true}};
  MediaAttachment smaller = captioned;
  smaller.id = "smaller";
  smaller.fitKey = "shrunk|captioned|1000";
  smaller.renderParameters = Json{{"kind", "shrunkVideo"}, {"source", "captioned"}};
  MediaAttachment plainSmaller = smaller;
  plainSmaller.id = "plain-smaller";
  plainSmaller.fitKey = "shrunk|clip|1000";
  plainSmaller.renderParameters = Json{{"kind", "shrunkVideo"}, {"source", "clip"}};
  MediaAttachment gif = photo;
  gif.id = "gif";
  gif.mimeType = "image/gif";

  const auto platformOf = [](const std::string& account) -> std::optional<std::string> {
    if (account.starts_with("ig")) return "instagram";
    if (account.starts_with("ma")) return "mastodon";
    return std::nullopt;
  };
  const struct {
    const char* name;
    std::vector<std::vector<std::string>> targets;  // the media list of each Instagram target
    CaptionChoices expected;
  } cases[] = {
      {"an uncaptioned photo", {{photo.id}}, {{"instagram", false}}},
      {"a smaller copy of a captioned video", {{"smaller"}}, {{"instagram", true}}},
      {"a smaller copy of the plain video", {{"plain-smaller"}}, {{"instagram", false}}},
      {"a GIF", {{"gif"}}, {}},
      {"one captioned target is enough", {{"smaller"}, {photo.id}}, {{"instagram", true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Post post = postOn({photo, clip, captioned, smaller, plainSmaller, gif}, {"ma"});
    post.targets[0].overrides.mediaIds = std::vector<std::string>{"captioned"};
    for (std::size_t i = 0; i < c.targets.size(); ++i) {
      PostTarget target{"ig" + std::to_string(i)};
      target.overrides.mediaIds = c.targets[i];
      post.targets.push_back(target);
    }
    EXPECT_EQ(captionChoicesOfPost(post, platformOf), c.expected);
  }
}

}  // namespace
}  // namespace tolvara
