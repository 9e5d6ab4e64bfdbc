// How each network receives a post's sound: routes by rules, quality and the device's
// converter; the composer's placeholders and notes; track titles and duration texts.
#include <gtest/gtest.h>

#include "media/audio_plan.h"

namespace tolvara {
namespace {

MediaAttachment soundOf(const std::string& mimeType, std::optional<std::string> codec = {},
                        std::optional<std::int64_t> durationMs = 60'000) {
  MediaAttachment sound;
  sound.id = "song";
  sound.path = "/media/song";
  sound.mimeType = mimeType;
  sound.sizeBytes = 5'000'000;
  sound.durationMs = durationMs;
  sound.fileName = "Song.bin";
  sound.audioCodec = std::move(codec);
  return sound;
}

MediaRules takesFiles(std::set<std::string> types) {
  MediaRules rules;
  rules.maxAudio = 1;
  rules.audioTypes = std::move(types);
  return rules;
}

MediaRules linking(bool prefersVideo, std::optional<int> fps = {},
                   std::optional<int> maxFrames = {}) {
  MediaRules rules;
  rules.audioAsLink = true;
  rules.audioVideoOption = prefersVideo;
  rules.audioVideoFps = fps;
  rules.maxVideoFrames = maxFrames;
  return rules;
}

const std::optional<std::string> kMp3Mime = "audio/mpeg";
const std::optional<std::string> kM4aMime = "audio/mp4";
const std::optional<std::string> kNoCopy = std::nullopt;

TEST(AudioRoutes, ByRulesQualityAndConverter) {
  const auto flac = soundOf("audio/flac", "flac");
  const auto wav = soundOf("audio/wav", "pcm");
  const auto mp3 = soundOf("audio/mpeg", "mp3");
  const auto ogg = soundOf("audio/ogg", "vorbis");
  const auto lossless = AudioQuality::lossless;
  const auto standard = AudioQuality::standard;
  struct Case {
    const char* what;
    MediaRules rules;
    MediaAttachment sound;
    AudioQuality quality;
    bool canMakeVideo;
    std::optional<std::string> standardMime;
    AudioRoute route;
  } const cases[] = {
      {"lossless FLAC accepted", takesFiles({"audio/flac"}), flac, lossless, false, kM4aMime,
       AudioRoute::original},
      {"standard FLAC, m4a accepted", takesFiles({"audio/flac", "audio/mp4"}), flac, standard,
       false, kM4aMime, AudioRoute::standardCopy},
      {"standard FLAC, copy not accepted", takesFiles({"audio/flac"}), flac, standard, false,
       kM4aMime, AudioRoute::original},
      {"WAV where only MP3 is taken and the host writes m4a", takesFiles({"audio/mpeg"}), wav,
       standard, false, kM4aMime, AudioRoute::original},
      {"accepted MP3, lossless chosen", takesFiles({"audio/mpeg"}), mp3, lossless, false, kMp3Mime,
       AudioRoute::original},
      {"accepted MP3, standard", takesFiles({"audio/mpeg"}), mp3, standard, false, kMp3Mime,
       AudioRoute::original},
      {"MP3 not accepted, m4a is", takesFiles({"audio/mp4"}), mp3, standard, false, kM4aMime,
       AudioRoute::standardCopy},
      // Lossless is chosen but the sound is lossy: it gets the standard copy like any other.
      {"lossy sound under lossless quality", takesFiles({"audio/ogg", "audio/mpeg"}), ogg, lossless,
       false, kMp3Mime, AudioRoute::standardCopy},
      {"sound only as a video",
       [] {
         MediaRules r;
         r.audioAsVideo = true;
         return r;
       }(),
       flac, standard, false, kMp3Mime, AudioRoute::video},
      {"no sound at all", MediaRules{}, mp3, standard, true, kMp3Mime, AudioRoute::none},
      {"linked MP3", linking(false), mp3, standard, true, kMp3Mime, AudioRoute::original},
      {"linked MP3 when a video is preferred", linking(true), mp3, standard, true, kMp3Mime,
       AudioRoute::video},
      {"linked, video preferred but impossible", linking(true), wav, standard, false, kMp3Mime,
       AudioRoute::standardCopy},
      {"linked WAV without converter", linking(false), wav, standard, false, kNoCopy,
       AudioRoute::original},
      {"linked lossless WAV", linking(false), wav, lossless, false, kMp3Mime, AudioRoute::original},
      {"900 frames at 1 fps: 900,000 ms is a video", linking(true, 1, 900),
       soundOf("audio/mpeg", "mp3", 900'000), standard, true, kMp3Mime, AudioRoute::video},
      {"900,001 ms needs 901 frames", linking(true, 1, 900), soundOf("audio/mpeg", "mp3", 900'001),
       standard, true, kMp3Mime, AudioRoute::original},
      {"no duration is a video", linking(true, 1, 900), soundOf("audio/mpeg", "mp3", std::nullopt),
       standard, true, kMp3Mime, AudioRoute::video},
      {"frame rate 30 when absent", linking(true, std::nullopt, 300),
       soundOf("audio/mpeg", "mp3", 10'001), standard, true, kMp3Mime, AudioRoute::original},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(audioRouteFor(c.rules, c.sound, c.quality, c.canMakeVideo, c.standardMime), c.route)
        << c.what;
  }
}

TEST(AudioRoutes, EffectiveQualityAndStandardFormat) {
  EXPECT_EQ(effectiveAudioQuality(AudioQuality::lossless, soundOf("audio/flac", "flac")),
            AudioQuality::lossless);
  EXPECT_EQ(effectiveAudioQuality(AudioQuality::lossless, soundOf("audio/wav", std::nullopt)),
            AudioQuality::lossless);
  EXPECT_EQ(effectiveAudioQuality(AudioQuality::lossless, soundOf("audio/mp4", "aac")),
            AudioQuality::standard);
  EXPECT_EQ(effectiveAudioQuality(AudioQuality::standard, soundOf("audio/flac", "flac")),
            AudioQuality::standard);

  EXPECT_EQ(standardAudioFormat({"m4a", "mp3"}), "mp3");
  EXPECT_EQ(standardAudioFormat({"m4a"}), "m4a");
  EXPECT_EQ(standardAudioFormat({"wav"}), std::nullopt);
  EXPECT_EQ(standardAudioFormat({}), std::nullopt);
  EXPECT_EQ(standardAudioMimeType("mp3"), "audio/mpeg");
  EXPECT_EQ(standardAudioMimeType("m4a"), "audio/mp4");
  EXPECT_EQ(standardAudioMimeType("wav"), std::nullopt);
  EXPECT_EQ(standardAudioMimeType(std::nullopt), std::nullopt);

  EXPECT_FALSE(standardNeedsCopy(soundOf("audio/mpeg", "mp3")));
  EXPECT_TRUE(standardNeedsCopy(soundOf("audio/mp4", "aac")));
}

PlatformDescriptor network(const std::string& id, MediaRules rules) {
  PlatformDescriptor d;
  d.id = id;
  d.displayName = "Soundy";
  d.media = std::move(rules);
  return d;
}

TEST(AudioPreview, PlaceholdersHaveTheSizesOfTheCopies) {
  const auto sound = soundOf("audio/flac", "flac", 60'000);
  const auto [copyList, copyNotes] =
      previewAudio({sound}, sound, network("x", takesFiles({"audio/mpeg"})), AudioQuality::standard,
                   false, "mp3");
  ASSERT_EQ(copyList.size(), 1u);
  EXPECT_EQ(copyList[0].sizeBytes, 1'920'000);
  EXPECT_EQ(copyList[0].fileName, "Song.mp3");
  EXPECT_EQ(copyList[0].audioCodec, "mp3");
  EXPECT_EQ(copyList[0].derivedFrom, "song");
  ASSERT_EQ(copyNotes.size(), 1u);
  EXPECT_EQ(copyNotes[0].field, "media");

  MediaRules videoOnly;
  videoOnly.audioAsVideo = true;
  struct Frame {
    const char* id;
    std::int64_t width, height;
  } const frames[] = {{"tiktok", 1080, 1920},
                      {"instagram", 1080, 1920},
                      {"youtube", 1920, 1080},
                      {"mastodon", 1080, 1080}};
  for (const auto& f : frames) {
    const auto [list, notes] =
        previewAudio({sound}, sound, network(f.id, videoOnly), AudioQuality::standard, true, "mp3");
    ASSERT_EQ(list.size(), 1u) << f.id;
    EXPECT_EQ(list[0].sizeBytes, 2'400'000) << f.id;
    EXPECT_EQ(list[0].width, f.width) << f.id;
    EXPECT_EQ(list[0].height, f.height) << f.id;
    EXPECT_EQ(list[0].fileName, "Song (video).mp4") << f.id;
  }

  auto noLength = sound;
  noLength.durationMs.reset();
  const auto [unknown, unknownNotes] =
      previewAudio({noLength}, noLength, network("x", takesFiles({"audio/mpeg"})),
                   AudioQuality::standard, false, "mp3");
  EXPECT_EQ(unknown[0].sizeBytes, 5'000'000);
}

TEST(AudioPreview, LossyOriginalUnderLosslessQualityGetsNoLosslessNote) {
  // An Opus file on a network that takes Opus but no copy: the original goes, and the user is
  // not told it goes as a lossless original.
  const auto opus = soundOf("audio/ogg", "opus");
  const auto [list, notes] = previewAudio({opus}, opus, network("x", takesFiles({"audio/ogg"})),
                                          AudioQuality::lossless, false, "mp3");
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].id, "song");
  EXPECT_TRUE(notes.empty());
}

TEST(AudioTrackTitles, TitleThenTagsThenFileName) {
  auto named = [](std::optional<std::string> fileName) {
    auto sound = soundOf("audio/mpeg", "mp3");
    sound.fileName = std::move(fileName);
    return sound;
  };
  AudioTags tags;
  tags.artist = "Ana";
  tags.title = "Rain";
  struct Case {
    MediaAttachment sound;
    std::optional<std::string> postTitle;
    std::optional<AudioTags> tags;
    std::string title;
  } const cases[] = {
      {named("archive.tar.mp3"), std::nullopt, std::nullopt, "archive.tar"},
      {named(".mp3"), std::nullopt, std::nullopt, ".mp3"},
      {named(""), std::nullopt, std::nullopt, "Untitled track"},
      {named(std::nullopt), std::nullopt, std::nullopt, "Untitled track"},
      {named("  Demo take.wav  "), std::nullopt, std::nullopt, "Demo take"},
      {named("x.mp3"), "  My song  ", tags, "My song"},
      {named("x.mp3"), "   ", tags, *tags.artistAndTitle()},
      {named("x.mp3"), std::nullopt, AudioTags{}, "x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(audioTrackTitle(c.sound, c.postTitle, c.tags), c.title)
        << c.sound.fileName.value_or("(none)");
  }
}

TEST(AudioTrackTitles, DurationTexts) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {3'599'499, "59:59"}, {3'599'500, "1:00:00"}, {999, "0:01"},
      {499, "0:00"},        {187'000, "3:07"},      {3'723'000, "1:02:03"}};
  for (const auto& [ms, text] : cases) EXPECT_EQ(formatAudioDuration(ms), text) << ms;
}

}  // namespace
}  // namespace tolvara
