#include "state/renditions/sound_renditions.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QSize>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "media/card_design.h"
#include "media/card_templates.h"
#include "media/render_parameters.h"
#include "media/rendition_keys.h"
#include "platform/media_library.h"
#include "rendition_fixture.h"
#include "support/wait_until.h"
#include "util/utf8.h"

namespace tolvara::testing {
namespace {

using Ids = std::vector<std::string>;
using testing::postOf;
using testing::targetOf;

std::string pngBytes(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::darkCyan);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes.toStdString();
}

QSize pngSize(const QByteArray& png) {
  const QImage image = QImage::fromData(png, "PNG");
  return image.isNull() ? QSize() : image.size();
}

const Json* option(const PostTarget& target, std::string_view key) {
  const Json& extra = target.overrides.extra;
  const auto found = extra.find(std::string(key));
  return found == extra.end() ? nullptr : &*found;
}

class SoundRenditions : public RenditionFixture {
 protected:
  SoundRenditions() {
    // Takes only MP3 files: a WAV needs a standard copy.
    addNetwork("mastodon")->descriptor_.media =
        MediaRules{.maxAudio = 1, .audioTypes = {"audio/mpeg"}};
    addNetwork("misskey")->descriptor_.media =
        MediaRules{.maxAudio = 1, .audioTypes = {"audio/mpeg"}};
    // Plays the file it gets, whatever it is.
    addNetwork("bandcamp")->descriptor_.media =
        MediaRules{.maxAudio = 1, .audioTypes = {"audio/wav"}};
    addNetwork("tiktok")->descriptor_.media = MediaRules{.maxImages = 1, .audioAsVideo = true};
    addNetwork("pixelfed")->descriptor_.media = MediaRules{.maxImages = 4, .audioAsVideo = true};
    addNetwork("x")->descriptor_.media = MediaRules{.maxImages = 4};
    addAccount("masto", "mastodon");
    addAccount("missk", "misskey");
    addAccount("band", "bandcamp");
    addAccount("tik", "tiktok");
    addAccount("pix", "pixelfed");
    addAccount("ex", "x");
  }

  MediaAttachment sound(const std::string& id = "song",
                        std::optional<std::string> fileName = "Song.wav") {
    MediaAttachment attachment = mediaFile(id, "wav", "audio/wav", "RIFF....WAVEfmt ");
    attachment.fileName = std::move(fileName);
    attachment.durationMs = 65'000;
    attachment.audioCodec = "pcm";
    return attachment;
  }

  MediaAttachment photo(const std::string& id, const std::string& alt = "A red door") {
    MediaAttachment attachment = mediaFile(id, "png", "image/png", pngBytes(64, 48));
    attachment.width = 64;
    attachment.height = 48;
    attachment.altText = alt;
    attachment.fileName = id + ".png";
    return attachment;
  }

  RenditionResult attach(const Post& input, bool render = true) {
    AttachAudioOptions options;
    options.render = render;
    options.log = Logger("test", [this](LogLevel, std::string_view, std::string_view message,
                                        const std::exception*) { logs.emplace_back(message); });
    return attachAudioRenditions(services, input, settings, options);
  }

  // The composer's next save: the lists given back with every entry kept, then attached again.
  RenditionResult saveAgain(const Post& stored, bool render = true) {
    return attach(withoutAudioRenditions(stored, {.keepFiles = true}).post, render);
  }

  static std::vector<MediaAttachment> renditionsOf(const Post& post) {
    std::vector<MediaAttachment> out;
    std::copy_if(post.media.begin(), post.media.end(), std::back_inserter(out),
                 [](const MediaAttachment& m) { return isAudioRendition(m); });
    return out;
  }

  int writesOf(const std::string& method) const {
    const auto calls = video->calls();
    return static_cast<int>(std::count_if(calls.begin(), calls.end(),
                                          [&](const auto& call) { return call.method == method; }));
  }

  bool onDisk(const std::string& path) const { return std::filesystem::exists(path); }

  AppSettings settings;
  std::vector<std::string> logs;
};

TEST_F(SoundRenditions, NetworksThatNeedTheSameCopyShareOneAndUndoGivesTheirListsBack) {
  const MediaAttachment song = sound();
  const auto result = attach(postOf({song}, {targetOf("masto"), targetOf("missk")}));

  EXPECT_EQ(writesOf("transcodeAudio"), 1);
  const auto copies = renditionsOf(result.post);
  ASSERT_EQ(copies.size(), 1U);
  const MediaAttachment& copy = copies[0];
  EXPECT_EQ(copy.mimeType, "audio/mpeg");
  EXPECT_EQ(copy.fileName, "Song.mp3");
  EXPECT_EQ(copy.audioCodec, "mp3");
  EXPECT_EQ(copy.derivedFrom, "song");
  EXPECT_TRUE(copy.generated);
  EXPECT_EQ(copy.durationMs, 65'000);
  EXPECT_GT(copy.sizeBytes, 0);
  EXPECT_TRUE(copy.path.ends_with(copy.id + ".mp3"));
  const Json parameters = {{"kind", "audioTranscode"}, {"format", "mp3"}, {"bitrate", 256000}};
  EXPECT_EQ(copy.renderParameters, parameters);
  EXPECT_EQ(copy.fitKey, audioRenditionKey("song", parameters));
  EXPECT_EQ(result.post.media.front(), song);
  EXPECT_TRUE(result.superseded.empty());
  for (const PostTarget& t : result.post.targets) {
    EXPECT_EQ(t.overrides.mediaIds, Ids{copy.id}) << t.accountId;
    ASSERT_NE(option(t, "audioReplacedMediaIds"), nullptr);
    EXPECT_EQ(*option(t, "audioReplacedMediaIds"), Json(true));
  }

  const auto undone = withoutAudioRenditions(result.post);
  EXPECT_EQ(undone.post.media, std::vector<MediaAttachment>{song});
  EXPECT_EQ(undone.superseded, std::vector<std::filesystem::path>{copy.path});
  for (const PostTarget& t : undone.post.targets) {
    EXPECT_EQ(t.overrides.mediaIds, std::nullopt);
    EXPECT_EQ(t.overrides.extra, Json::object());
  }
  EXPECT_TRUE(onDisk(copy.path)) << "undoing deletes nothing";
}

TEST_F(SoundRenditions, NetworksThatTakeTheOriginalOrNoSoundKeepTheSound) {
  for (const std::string account : {"band", "ex"}) {
    const auto input = postOf({sound()}, {targetOf(account)});
    const auto result = attach(input);
    EXPECT_EQ(result.post, input) << account;
  }
  EXPECT_EQ(video->writes(), 0);
}

TEST_F(SoundRenditions, AnUnchangedSecondSaveMakesNothingAndDeletesNothing) {
  const auto first = attach(
      postOf({photo("door"), sound()}, {targetOf("masto"), targetOf("tik"), targetOf("pix")}));
  const int writes = video->writes();
  ASSERT_EQ(writes, 3);  // one copy, two videos of different frames
  const auto files = mediaFiles();

  const auto second = saveAgain(first.post);
  EXPECT_EQ(video->writes(), writes);
  EXPECT_TRUE(second.superseded.empty());
  EXPECT_EQ(second.post, first.post);
  EXPECT_EQ(mediaFiles(), files);
}

TEST_F(SoundRenditions, RenditionsOfARemovedSoundAreSupersededAndTargetsUntouched) {
  const auto first = attach(postOf({sound()}, {targetOf("masto")}));
  const auto copy = renditionsOf(first.post).at(0);

  Post edited = withoutAudioRenditions(first.post, {.keepFiles = true}).post;
  std::erase_if(edited.media, [](const MediaAttachment& m) { return m.id == "song"; });
  const auto result = attach(edited);
  EXPECT_TRUE(renditionsOf(result.post).empty());
  EXPECT_EQ(result.superseded, std::vector<std::filesystem::path>{copy.path});
  EXPECT_EQ(result.post.targets, edited.targets);
}

TEST_F(SoundRenditions, ATargetListingAFittedCopyRecordsAndGetsBackTheSourcePhoto) {
  MediaAttachment fitted = photo("door-fitted");
  fitted.generated = true;
  fitted.derivedFrom = "door";
  fitted.fitKey = "pad|0.8|1.91||||";
  const auto result = attach(postOf({photo("door"), photo("window"), sound(), fitted},
                                    {targetOf("masto", Ids{"door-fitted", "song"}),
                                     targetOf("missk", Ids{"door-fitted", "window", "song"})}));
  const PostTarget& t = result.post.targets.at(0);
  const std::string copyId = renditionsOf(result.post).at(0).id;
  EXPECT_EQ(t.overrides.mediaIds, (Ids{"door-fitted", copyId}));
  ASSERT_NE(option(t, "audioReplacedMediaIds"), nullptr);
  EXPECT_EQ(*option(t, "audioReplacedMediaIds"), Json(Ids{"door", "song"}));

  // A list that is the post's own media once copies are read as their sources counts as none.
  EXPECT_EQ(*option(result.post.targets.at(1), "audioReplacedMediaIds"), Json(true));

  const Post undone = withoutAudioRenditions(result.post).post;
  EXPECT_EQ(undone.targets.at(0).overrides.mediaIds, (Ids{"door", "song"}));
  EXPECT_EQ(undone.targets.at(1).overrides.mediaIds, std::nullopt);
}

TEST_F(SoundRenditions, AStoryListIsRecordedAndGivenBack) {
  PostTarget story = targetOf("masto", Ids{"door"});
  story.overrides.storyMediaIds = Ids{"song"};
  const auto result = attach(postOf({photo("door"), sound()}, {story}));
  const PostTarget& t = result.post.targets.at(0);
  const std::string copyId = renditionsOf(result.post).at(0).id;
  EXPECT_EQ(t.overrides.mediaIds, Ids{"door"});
  EXPECT_EQ(option(t, "audioReplacedMediaIds"), nullptr) << "the feed list did not change";
  EXPECT_EQ(t.overrides.storyMediaIds, Ids{copyId});
  EXPECT_EQ(*option(t, "audioReplacedStoryMediaIds"), Json(Ids{"song"}));

  const PostTarget undone = withoutAudioRenditions(result.post).post.targets.at(0);
  EXPECT_EQ(undone.overrides.storyMediaIds, Ids{"song"});
  EXPECT_EQ(undone.overrides.mediaIds, Ids{"door"});
  EXPECT_EQ(undone.overrides.extra, Json::object());
}

TEST_F(SoundRenditions, UndoRestoresTheRecordedListsExactly) {
  struct Case {
    const char* name;
    Json recorded;
    std::optional<Ids> listNow;
    std::optional<Ids> expected;
  };
  const std::vector<Case> cases = {
      {"true clears the list", Json(true), Ids{"copy"}, std::nullopt},
      {"a list comes back", Json(Ids{"door", "song"}), Ids{"copy"}, Ids{"door", "song"}},
      {"only its texts come back", Json::parse(R"(["door", 7, "song", null])"), Ids{"copy"},
       Ids{"door", "song"}},
      {"no record maps renditions to sources", Json(), Ids{"door", "copy"}, Ids{"door", "song"}},
  };
  MediaAttachment copy = sound("copy", "Song.mp3");
  copy.generated = true;
  copy.derivedFrom = "song";
  copy.fitKey = "audio|song|1";
  copy.renderParameters = Json{{"kind", "audioTranscode"}};
  for (const Case& c : cases) {
    PostTarget t = targetOf("masto", c.listNow);
    if (!c.recorded.is_null()) t.overrides.extra["audioReplacedMediaIds"] = c.recorded;
    t.overrides.extra["other"] = 1;
    const auto kept = withoutAudioRenditions(postOf({sound(), copy}, {t}), {.keepFiles = true});
    const PostTarget& undone = kept.post.targets.at(0);
    EXPECT_EQ(undone.overrides.mediaIds, c.expected) << c.name;
    EXPECT_EQ(undone.overrides.extra, Json({{"other", 1}})) << c.name;
    EXPECT_EQ(kept.post.media.size(), 2U) << c.name;
    EXPECT_TRUE(kept.superseded.empty()) << c.name;
  }
}

TEST_F(SoundRenditions, ASoundVideoDrawnFromTheFirstPhotoTakesItsPlace) {
  const auto result =
      attach(postOf({photo("door"), photo("window"), sound()}, {targetOf("pix"), targetOf("tik")}));
  const auto videos = renditionsOf(result.post);
  ASSERT_EQ(videos.size(), 2U);
  const MediaAttachment& square = videos[0];
  EXPECT_EQ(square.mimeType, "video/mp4");
  EXPECT_EQ(square.fileName, "Song (video).mp4");
  EXPECT_EQ(square.width, 1080);
  EXPECT_EQ(square.height, 1080);
  EXPECT_EQ(videos[1].width, 1080);
  EXPECT_EQ(videos[1].height, 1920);
  EXPECT_EQ(square.altText, "A red door");
  EXPECT_EQ(square.durationMs, 65'000);
  const Json& parameters = *square.renderParameters;
  EXPECT_EQ(parameters.at("picture"), "door");
  EXPECT_EQ(parameters.at("fit"), "pad");
  EXPECT_EQ(parameters.at("photoDrawn"), true);
  EXPECT_FALSE(parameters.contains("card"));
  EXPECT_EQ(result.post.targets[0].overrides.mediaIds, (Ids{"window", square.id}));
  EXPECT_EQ(*option(result.post.targets[0], "audioReplacedMediaIds"), Json(true));
  const auto drawn = video->audioVideos();
  ASSERT_EQ(drawn.size(), 2U);
  EXPECT_EQ(pngSize(drawn[0].imagePng), QSize(1080, 1080));
  EXPECT_EQ(drawn[0].frameRate, 30);
  EXPECT_EQ(pngSize(drawn[1].imagePng), QSize(1080, 1920));
  EXPECT_EQ(drawn[1].frameWidth, 1080);
  EXPECT_EQ(drawn[1].frameHeight, 1920);

  // Reused on the next save, the photo leaves the list again.
  const auto again = saveAgain(result.post);
  EXPECT_EQ(writesOf("renderAudioVideo"), 2);
  EXPECT_EQ(again.post.targets[0].overrides.mediaIds, (Ids{"window", square.id}));
}

TEST_F(SoundRenditions, NoGifVideoOrTextCardBecomesThePictureOfASoundVideo) {
  MediaAttachment card = photo("card");
  card.generated = true;
  card.mimeType = "image/jpeg";
  card.renderParameters = Json{{"kind", "textCard"}};
  MediaAttachment gif = mediaFile("gif", "gif", "image/gif", "GIF89a");
  MediaAttachment clip = mediaFile("clip", "mp4", "video/mp4", "....ftyp");
  for (const MediaAttachment& other : {card, gif, clip}) {
    const auto result = attach(postOf({other, sound()}, {targetOf("pix", Ids{other.id, "song"})}));
    const auto videos = renditionsOf(result.post);
    ASSERT_EQ(videos.size(), 1U) << other.id;
    const Json& parameters = *videos[0].renderParameters;
    EXPECT_FALSE(parameters.contains("picture")) << other.id;
    EXPECT_TRUE(parameters.contains("card")) << other.id;
    EXPECT_FALSE(parameters.contains("fit")) << other.id;
    EXPECT_FALSE(parameters.contains("photoDrawn")) << other.id;
    EXPECT_EQ(videos[0].altText, std::nullopt) << other.id;
    EXPECT_EQ(result.post.targets[0].overrides.mediaIds, (Ids{other.id, videos[0].id})) << other.id;
    EXPECT_EQ(pngSize(video->audioVideos().back().imagePng), QSize(1080, 1080)) << "a card";
  }
}

TEST_F(SoundRenditions, ANetworkFrameRateIsPartOfTheVideoKey) {
  addNetwork("slowvid")->descriptor_.media =
      MediaRules{.maxImages = 1, .audioAsVideo = true, .audioVideoFps = 12};
  addAccount("slow", "slowvid");
  const auto result = attach(postOf({sound()}, {targetOf("pix"), targetOf("slow")}));
  const auto videos = renditionsOf(result.post);
  ASSERT_EQ(videos.size(), 2U);
  EXPECT_FALSE(videos[0].renderParameters->contains("fps"));
  EXPECT_EQ(videos[1].renderParameters->at("fps"), 12);
  EXPECT_NE(videos[0].fitKey, videos[1].fitKey);
  EXPECT_EQ(video->audioVideos().back().frameRate, 12);
}

TEST_F(SoundRenditions, ADesignedCardRecordsItsDesignWordsInsetsAndFonts) {
  CardDesign design = cardTemplateById("gradientWave")->design(CardKind::audio);
  ASSERT_FALSE(design.blocks.empty());
  design = design.withBlock(0, [](CardTextBlock block) {
    block.font = TextCardFont::platform;
    return block;
  });
  settings.audioCardDesign = design.toJson();
  Post input = postOf({sound()}, {targetOf("tik"), targetOf("pix")});
  input.audioDetails["song"] = AudioTags{.title = "Blue", .artist = "Ana"};
  const auto result = attach(input);
  const auto videos = renditionsOf(result.post);
  ASSERT_EQ(videos.size(), 2U) << (logs.empty() ? "" : logs[0]);

  const Json& tall = *videos[0].renderParameters;
  EXPECT_EQ(tall.at("design"), design.toJson());
  EXPECT_EQ(tall.at("safe").dump(), "[0.0,240.0,150.0,440.0]");
  EXPECT_EQ(tall.at("fonts").at(0), "tiktokSans");
  EXPECT_EQ(tall.at("card"),
            stableHash(R"({"title":"Blue","artist":"Ana","albumYear":"","handle":""})"));
  for (const char* absent : {"picture", "fit", "cover", "photoDrawn"}) {
    EXPECT_FALSE(tall.contains(absent)) << absent;
  }
  const Json& square = *videos[1].renderParameters;
  EXPECT_FALSE(square.contains("safe"));
  EXPECT_EQ(square.at("fonts").at(0), "original");
  const auto drawn = video->audioVideos();
  ASSERT_EQ(drawn.size(), 2U);
  EXPECT_EQ(pngSize(drawn[0].imagePng), QSize(1080, 1920));
  EXPECT_EQ(pngSize(drawn[1].imagePng), QSize(1080, 1080));

  // The post keeps the design its videos were made with, even once the default changes.
  settings.audioCardDesign = Json::object();
  const auto again = saveAgain(result.post);
  EXPECT_EQ(video->audioVideos().size(), 2U);
  EXPECT_EQ(again.post, result.post);
}

TEST_F(SoundRenditions, ADesignedCardDrawsTheFirstPhotoUnlessTheTrackHasACover) {
  settings.audioCardDesign = cardTemplateById("minimal")->design(CardKind::audio).toJson();
  const auto withPhoto = attach(postOf({photo("door"), sound()}, {targetOf("pix")}));
  const MediaAttachment drawnPhoto = renditionsOf(withPhoto.post).at(0);
  EXPECT_EQ(drawnPhoto.renderParameters->at("cover"), "door");
  EXPECT_EQ(drawnPhoto.renderParameters->at("photoDrawn"), true);
  EXPECT_EQ(drawnPhoto.altText, "A red door");
  EXPECT_EQ(withPhoto.post.targets[0].overrides.mediaIds, Ids{drawnPhoto.id});

  const MediaAttachment cover = mediaFile("cover", "png", "image/png", pngBytes(32, 32));
  Post withCover = postOf({photo("door"), sound()}, {targetOf("pix")});
  withCover.audioDetails["song"] = AudioTags{.title = "Blue", .coverPath = cover.path};
  const auto result = attach(withCover);
  const MediaAttachment drawnCover = renditionsOf(result.post).at(0);
  EXPECT_EQ(drawnCover.renderParameters->at("cover"), cover.path);
  EXPECT_FALSE(drawnCover.renderParameters->contains("photoDrawn"));
  EXPECT_EQ(drawnCover.altText, std::nullopt);
  EXPECT_EQ(result.post.targets[0].overrides.mediaIds, (Ids{"door", drawnCover.id}));
}

// The steps run on a worker; the cards are painted on the UI thread meanwhile.
TEST_F(SoundRenditions, CardsArePaintedWhileTheStepRunsOnAWorker) {
  Post input = postOf({sound()}, {targetOf("pix")});
  auto plain = std::async(std::launch::async, [&] { return attach(input); });
  ASSERT_TRUE(testing_support::waitUntil(
      [&] { return plain.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
  EXPECT_EQ(renditionsOf(plain.get().post).size(), 1U);

  settings.audioCardDesign = cardTemplateById("minimal")->design(CardKind::audio).toJson();
  auto designed = std::async(std::launch::async, [&] { return attach(input); });
  ASSERT_TRUE(testing_support::waitUntil(
      [&] { return designed.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
      60000));
  EXPECT_EQ(renditionsOf(designed.get().post).size(), 1U);
  const auto drawn = video->audioVideos();
  ASSERT_EQ(drawn.size(), 2U);
  for (const auto& picture : drawn) EXPECT_EQ(pngSize(picture.imagePng), QSize(1080, 1080));
}

TEST_F(SoundRenditions, ChangedTagsRetagTheReusedCopyIntoANewFile) {
  Post input = postOf({sound()}, {targetOf("masto")});
  input.audioDetails["song"] = AudioTags{.title = "Blue", .artist = "Ana"};
  const auto first = attach(input);
  const MediaAttachment tagged = renditionsOf(first.post).at(0);
  ASSERT_TRUE(tagged.renderParameters->contains("tags"));
  EXPECT_EQ(tagged.renderParameters->at("tags"), audioTagsStamp(input.audioDetails.at("song")));
  EXPECT_TRUE(services.media->read(tagged).starts_with("ID3")) << "tags are in the file";
  EXPECT_EQ(tagged.fitKey,
            audioRenditionKey(
                "song", Json{{"kind", "audioTranscode"}, {"format", "mp3"}, {"bitrate", 256000}}))
      << "the tags take no part in the key";

  // Unchanged tags leave the copy as it is.
  const auto same = saveAgain(first.post);
  EXPECT_EQ(renditionsOf(same.post).at(0), tagged);
  EXPECT_TRUE(same.superseded.empty());

  Post edited = withoutAudioRenditions(first.post, {.keepFiles = true}).post;
  edited.audioDetails["song"].title = "Green";
  const auto second = attach(edited);
  const MediaAttachment retagged = renditionsOf(second.post).at(0);
  EXPECT_NE(retagged.id, tagged.id);
  EXPECT_NE(retagged.path, tagged.path);
  EXPECT_EQ(retagged.fitKey, tagged.fitKey);
  EXPECT_EQ(second.post.targets[0].overrides.mediaIds, Ids{retagged.id});
  EXPECT_EQ(second.superseded, std::vector<std::filesystem::path>{tagged.path});
  EXPECT_EQ(writesOf("transcodeAudio"), 1) << "re-tagging converts nothing";
}

TEST_F(SoundRenditions, TheCoverIsWrittenIntoTheCopyAndAnUnreadableOneIsLeftOut) {
  const MediaAttachment cover = mediaFile("cover", "png", "image/png", pngBytes(32, 32));
  Post input = postOf({sound()}, {targetOf("masto")});
  input.audioDetails["song"] =
      AudioTags{.title = "Blue", .coverPath = cover.path, .coverMimeType = "image/png"};
  const std::string withCover = services.media->read(renditionsOf(attach(input).post).at(0));
  EXPECT_TRUE(withCover.starts_with("ID3"));
  EXPECT_NE(withCover.find("APIC"), std::string::npos);
  EXPECT_TRUE(logs.empty());

  const std::string missing = (services.storage->mediaFolder() / "gone.png").string();
  input.audioDetails["song"].coverPath = missing;
  const std::string withoutCover = services.media->read(renditionsOf(attach(input).post).at(0));
  EXPECT_TRUE(withoutCover.starts_with("ID3"));
  EXPECT_EQ(withoutCover.find("APIC"), std::string::npos);
  ASSERT_EQ(logs.size(), 1U);
  EXPECT_TRUE(logs[0].starts_with("Could not read the cover " + missing + ": ")) << logs[0];
}

TEST_F(SoundRenditions, ACopyOfASoundWithoutTagsIsNeverRewritten) {
  const auto first = attach(postOf({sound()}, {targetOf("masto")}));
  const MediaAttachment copy = renditionsOf(first.post).at(0);
  EXPECT_FALSE(copy.renderParameters->contains("tags"));
  EXPECT_EQ(services.media->read(copy), "video");
  const auto files = mediaFiles();
  const auto again = saveAgain(first.post);
  EXPECT_EQ(renditionsOf(again.post).at(0), copy);
  EXPECT_EQ(mediaFiles(), files);
}

TEST_F(SoundRenditions, ASoundWithoutAFileNameMakesAnUntitledTrack) {
  const auto result = attach(postOf({sound("song", std::nullopt)}, {targetOf("masto")}));
  EXPECT_EQ(renditionsOf(result.post).at(0).fileName, "Untitled track.mp3");
}

TEST_F(SoundRenditions, WithoutMp3TheCopyIsAnM4a) {
  video->formats = {"m4a"};
  addNetwork("m4anet")->descriptor_.media = MediaRules{.maxAudio = 1, .audioTypes = {"audio/mp4"}};
  addAccount("m4a", "m4anet");
  const auto result = attach(postOf({sound()}, {targetOf("m4a")}));
  const MediaAttachment copy = renditionsOf(result.post).at(0);
  EXPECT_EQ(copy.mimeType, "audio/mp4");
  EXPECT_EQ(copy.audioCodec, "aac");
  EXPECT_EQ(copy.fileName, "Song.m4a");
  EXPECT_TRUE(copy.path.ends_with(".m4a"));
}

TEST_F(SoundRenditions, FailedOrEmptyOutputsLeaveTheSoundAndNoFileBehind) {
  struct Case {
    const char* name;
    std::function<void(const FakeRenditionVideo::Call&)> onWrite;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"an empty file", [](const auto& call) { std::ofstream(call.output, std::ios::binary); },
       "Could not convert Song.wav to mp3: "},
      {"a refused job",
       [](const auto& call) {
         std::ofstream(call.output, std::ios::binary) << "half";
         throw VideoCompositionException("io", "disk full");
       },
       "Could not convert Song.wav to mp3: VideoCompositionException(io): disk full"},
  };
  for (const Case& c : cases) {
    logs.clear();
    video->onWrite = c.onWrite;
    const auto input = postOf({sound()}, {targetOf("masto")});
    const auto before = mediaFiles();
    const auto result = attach(input);
    EXPECT_EQ(result.post, input) << c.name;
    EXPECT_EQ(mediaFiles(), before) << c.name;
    ASSERT_EQ(logs.size(), 1U) << c.name;
    EXPECT_TRUE(logs[0].starts_with(c.logged)) << c.name << ": " << logs[0];
  }

  logs.clear();
  video->onWrite = [](const auto& call) { std::ofstream(call.output, std::ios::binary); };
  const auto input = postOf({sound()}, {targetOf("pix")});
  const auto before = mediaFiles();
  EXPECT_EQ(attach(input).post, input);
  EXPECT_EQ(mediaFiles(), before);
  ASSERT_EQ(logs.size(), 1U);
  EXPECT_TRUE(logs[0].starts_with("Could not make a video of Song.wav for pixelfed: ")) << logs[0];
}

TEST_F(SoundRenditions, WithoutRenderingNothingNewIsMadeButEarlierRenditionsAreReused) {
  const auto nothing = attach(postOf({sound()}, {targetOf("masto"), targetOf("pix")}), false);
  EXPECT_EQ(video->calls().size(), 0U);
  EXPECT_TRUE(renditionsOf(nothing.post).empty());

  const auto made = attach(postOf({sound()}, {targetOf("masto"), targetOf("pix")}));
  const int writes = video->writes();
  const auto reused = saveAgain(made.post, false);
  EXPECT_EQ(video->writes(), writes);
  EXPECT_EQ(reused.post, made.post);
  EXPECT_TRUE(reused.superseded.empty());
}

TEST_F(SoundRenditions, AHostThatWritesNoSoundFormatStillOffersTheEarlierCopy) {
  video->formats = {"m4a"};
  addNetwork("m4anet")->descriptor_.media = MediaRules{.maxAudio = 1, .audioTypes = {"audio/mp4"}};
  addAccount("m4a", "m4anet");
  const auto made = attach(postOf({sound()}, {targetOf("m4a")}));
  const MediaAttachment copy = renditionsOf(made.post).at(0);

  for (const bool supported : {true, false}) {
    video->formats = {};
    video->supported = supported;
    const auto again = saveAgain(made.post);
    EXPECT_EQ(again.post.targets[0].overrides.mediaIds, Ids{copy.id}) << supported;
    EXPECT_TRUE(again.superseded.empty()) << supported;
  }
  EXPECT_EQ(writesOf("transcodeAudio"), 1);
}

TEST_F(SoundRenditions, TargetsWithoutAccountOrNetworkKeepTheirLists) {
  addAccount("gone", "nowhere");
  const auto input = postOf({sound()}, {targetOf("nobody"), targetOf("gone", Ids{"song"})});
  EXPECT_EQ(attach(input).post, input);
}

TEST(SoundFirstWords, TheFirstLineUnderTheTitleIsCutAtACharacterBoundary) {
  const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";  // 8 units
  const std::string flag = "\U0001F1F3\U0001F1F4";                          // 4 units
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"blank lines are skipped", "\n  \n  First words  \nmore", "First words"},
      {"no words", " \n\n", std::nullopt},
      {"the title is not repeated", "Song\nmore", std::nullopt},
      {"160 units stay whole", std::string(160, 'a'), std::string(160, 'a')},
      {"200 units are cut", std::string(200, 'a'), std::string(159, 'a') + "…"},
      {"an emoji family across the cut stays whole", std::string(155, 'a') + family + "bbbb",
       std::string(155, 'a') + "…"},
      {"a flag across the cut stays whole", std::string(157, 'a') + flag + std::string(10, 'b'),
       std::string(157, 'a') + "…"},
      {"a flag ending at the cut is kept", std::string(155, 'a') + flag + std::string(10, 'b'),
       std::string(155, 'a') + flag + "…"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(audioCardFirstWords(c.text, "Song"), c.expected) << c.name;
  }
}

TEST(SoundTags, TheStampIsTheHashOfTheTagsJson) {
  const AudioTags tags{.title = "Blue", .year = 2020};
  EXPECT_EQ(audioTagsStamp(tags), stableHash(tags.toJson().dump()));
  EXPECT_NE(audioTagsStamp(tags), audioTagsStamp(AudioTags{.title = "Blue"}));
}

TEST(SoundTags, OnlyMp3AndM4aFilesTakeTags) {
  const Json tags = AudioTags{.title = "Blue"}.toJson();
  const auto mp3 = embedAudioTagsJob({"\xFF\xFB\x90\x00", "audio/mpeg", tags, std::nullopt});
  ASSERT_TRUE(mp3);
  EXPECT_TRUE(mp3->starts_with("ID3"));
  EXPECT_EQ(embedAudioTagsJob({"RIFF", "audio/wav", tags, std::nullopt}), std::nullopt);
}

}  // namespace
}  // namespace tolvara::testing
