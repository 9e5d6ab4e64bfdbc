// The steps the application binds: a post that needs every kind of rendition, saved, published
// and opened through the binding, gets each one and gives each back.
#include "state/renditions/rendition_steps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "media/media_fixtures.h"
#include "media/rendition_keys.h"
#include "model/photo_fit.h"
#include "rendition_fixture.h"
#include "state/composer/composer_state.h"
#include "state/renditions/post_renditions.h"
#include "util/clock.h"

namespace tolvara {
namespace {

using Ids = std::vector<std::string>;

// A network that takes only square photos.
class SquarePhotosNetwork : public testing::FakeAdapter {
 public:
  using testing::FakeAdapter::FakeAdapter;
  PhotoFit photoFitFor(const ConnectedAccount&, const PostVariant&) const override {
    PhotoFit rule;
    rule.minAspect = 1.0;
    rule.maxAspect = 1.0;
    rule.label = "Square";
    return rule;
  }
};

class BoundSteps : public testing::RenditionFixture {
 protected:
  BoundSteps() {
    settings.shrinkOversizedVideos = true;
    settings.fillFramePlatforms = {};  // each photo keeps its shape unless its rule says not
    auto cards = addNetwork("needs");  // a post needs a picture: the words go as a card
    cards->descriptor_.media.maxImages = 4;
    cards->descriptor_.media.imageTypes = {"image/jpeg", "image/png"};
    cards->descriptor_.media.mediaRequired = true;
    registry->add("square", std::make_shared<SquarePhotosNetwork>("square"));
    auto reels = addNetwork("reels");  // takes GIFs only as videos
    reels->descriptor_.media.imageTypes = {"image/jpeg", "image/png"};
    reels->descriptor_.media.gifsAsVideo = true;
    auto instagram = addNetwork("instagram");  // photos with the words written on
    instagram->descriptor_.media.maxImages = 4;
    instagram->descriptor_.media.imageTypes = {"image/jpeg", "image/png"};
    addNetwork("mastodon")->descriptor_.media =
        MediaRules{.maxAudio = 1, .audioTypes = {"audio/mpeg"}};
    addNetwork("clips")->descriptor_.media.videoMaxBytes = 1'000'000;
    for (const auto& [account, network] :
         std::vector<std::pair<std::string, std::string>>{{"card", "needs"},
                                                          {"fit", "square"},
                                                          {"gif", "reels"},
                                                          {"ig", "instagram"},
                                                          {"sound", "mastodon"},
                                                          {"video", "clips"}}) {
      addAccount(account, network);
    }
    video->onProbe = [](const std::string&) { return VideoProbe{1920, 1080, 0, 30'000, true}; };

    photo = importMedia(testing::pngOf(200, 100), "Wide.png");
    gif = importMedia(media_fixtures::gif(20, 10,
                                          {media_fixtures::GifFrameSpec{20, 10, 10},
                                           media_fixtures::GifFrameSpec{20, 10, 10}})
                          .toStdString(),
                      "dance.gif");
    song = mediaFile("song", "wav", "audio/wav", "RIFF....WAVEfmt ");
    song.fileName = "Song.wav";
    song.durationMs = 65'000;
    clip = mediaFile("clip", "mov", "video/quicktime", "source");
    clip.fileName = "Clip.mov";
    clip.sizeBytes = 5'000'000;
    clip.durationMs = 30'000;
  }

  // Each account lists the one medium its network needs a rendition of.
  ComposerState composer() const {
    ComposerState state;
    state.text = "Low tide at dawn";
    state.media = {photo, gif, song, clip};
    state.selected = {"card", "fit", "gif", "ig", "sound", "video"};
    state.overrides["card"].mediaIds = Ids{};
    state.overrides["fit"].mediaIds = Ids{photo.id};
    state.overrides["gif"].mediaIds = Ids{gif.id};
    state.overrides["ig"].mediaIds = Ids{photo.id};
    state.overrides["sound"].mediaIds = Ids{song.id};
    state.overrides["video"].mediaIds = Ids{clip.id};
    state.captionOnPhoto = {{"instagram", true}};
    state.textCardWithText = {{"needs", false}};
    state.audioCardDesign = Json{{"kind", "audio"}, {"template", "minimal"}};
    return state;
  }

  // The one entry the account's list names.
  const MediaAttachment* listed(const Post& post, const std::string& accountId) const {
    const auto target = post.targetFor(accountId);
    if (!target || !target->overrides.mediaIds || target->overrides.mediaIds->size() != 1) {
      return nullptr;
    }
    for (const MediaAttachment& m : post.media) {
      if (m.id == target->overrides.mediaIds->front()) return &m;
    }
    return nullptr;
  }

  // The post's media ids, in a fixed order: the sequences may order the renditions differently.
  static std::vector<std::string> idsOf(const Post& post) {
    std::vector<std::string> ids;
    for (const MediaAttachment& m : post.media) ids.push_back(m.id);
    std::sort(ids.begin(), ids.end());
    return ids;
  }

  AppSettings settings;
  MediaAttachment photo;
  MediaAttachment gif;
  MediaAttachment song;
  MediaAttachment clip;
  PostRenditions renditions{services, realRenditionSteps(services), [this] { return settings; },
                            Logger("renditions")};
};

TEST_F(BoundSteps, APostGetsEveryKindOfRenditionAndGivesThemBack) {
  const ComposerState state = composer();
  const Post saved = testing::onWorker([&] {
    return renditions.save(state.toPost("post-1", systemClock(), PostStatus::scheduled),
                           PostStatus::scheduled, state, settings,
                           [this](const Post& p) { posts->upsert(p); });
  });

  struct Expected {
    const char* account;
    const char* kind;
    std::function<bool(const MediaAttachment&)> is;
  };
  const std::vector<Expected> expected = {
      {"card", "text card", [](const MediaAttachment& m) { return isRenderedTextCard(m); }},
      {"fit", "fitted photo",
       [&](const MediaAttachment& m) { return isFittedCopy(m) && m.derivedFrom == photo.id; }},
      {"gif", "GIF video",
       [&](const MediaAttachment& m) {
         return isFittedCopy(m) && m.derivedFrom == gif.id && m.mimeType == "video/mp4";
       }},
      {"ig", "captioned photo", [](const MediaAttachment& m) { return isCaptionedCopy(m); }},
      {"sound", "sound copy", [](const MediaAttachment& m) { return isAudioRendition(m); }},
      {"video", "shrunk video", [](const MediaAttachment& m) { return isShrunkCopy(m); }},
  };
  for (const Expected& e : expected) {
    const MediaAttachment* got = listed(saved, e.account);
    ASSERT_NE(got, nullptr) << e.kind;
    EXPECT_TRUE(e.is(*got)) << e.kind;
    EXPECT_TRUE(std::filesystem::exists(got->path)) << e.kind;
  }
  // The choice keys the save writes into every target.
  const Json extra = saved.targetFor("card")->overrides.extra;
  EXPECT_EQ(extra.value("textCardOnly", false), true);
  EXPECT_EQ(extra.value("audioCardDesign", Json()), *state.audioCardDesign);
  EXPECT_EQ(posts->get("post-1"), saved);

  // Publishing reads every choice back from the stored renditions (the shrinking waits for the
  // run to start), and so does the scheduler's preparation: everything is found again.
  const std::vector<std::string> files = mediaFiles();
  const auto store = [this](const Post& p) { posts->upsert(p); };
  ASSERT_TRUE(testing::onWorker([&] { return renditions.prepareForPublish("post-1", store); }));
  const auto published =
      testing::onWorker([&] { return renditions.shrinkForRun("post-1", ShrinkRun{}, store); });
  ASSERT_TRUE(published);
  EXPECT_EQ(idsOf(*published), idsOf(saved));
  EXPECT_EQ(published->targets, saved.targets);
  testing::onWorker([&] {
    renditions.fitPhotosOfSavedPost("post-1");
    return 0;
  });
  EXPECT_EQ(idsOf(*posts->get("post-1")), idsOf(saved));
  EXPECT_EQ(posts->get("post-1")->targets, saved.targets);
  EXPECT_EQ(mediaFiles(), files);

  // Opening the post takes every rendition out and every list back, deleting nothing.
  const Post opened = renditions.withoutRenditions(*posts->get("post-1"));
  EXPECT_EQ(opened.media, (std::vector<MediaAttachment>{photo, gif, song, clip}));
  for (const Expected& e : expected) {
    const auto target = opened.targetFor(e.account);
    ASSERT_TRUE(target) << e.kind;
    EXPECT_EQ(target->overrides.mediaIds, state.overrides.at(e.account).mediaIds) << e.kind;
  }
  EXPECT_EQ(mediaFiles(), files);
}

}  // namespace
}  // namespace tolvara
