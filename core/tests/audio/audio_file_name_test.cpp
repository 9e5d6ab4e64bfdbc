#include "audio/audio_file_name.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

MediaAttachment sound(std::string mimeType, std::optional<AudioTags> tags) {
  MediaAttachment media{.id = "s", .path = "/m/s", .mimeType = std::move(mimeType)};
  media.audioTags = std::move(tags);
  return media;
}

TEST(SafeAudioFileStem, CleansPathCharactersSpacesAndDots) {
  struct Case {
    std::string in, out;
  };
  const std::vector<Case> cases{
      {"AC/DC - What?", "AC DC - What"},
      {"a\\b:c*d\"e<f>g|h", "a b c d e f g h"},
      {"tab\there\nnew\x01line", "tab here new line"},
      {"  many    spaces\u00a0\u3000wide  ", "many spaces wide"},
      {"...hidden. ", "hidden"},
      {" . . ", ""},
      {"", ""},
      {"Björk – Jóga", "Björk – Jóga"},
      {"bad\xff"
       "byte",
       "bad\uFFFDbyte"},
  };
  for (const auto& c : cases) EXPECT_EQ(safeAudioFileStem(c.in), c.out) << c.in;
}

TEST(SafeAudioFileStem, CutsAt120Utf16UnitsWithoutSplittingAPair) {
  EXPECT_EQ(safeAudioFileStem(std::string(200, 'a')), std::string(120, 'a'));
  // The cut lands on a space, which is trimmed away.
  EXPECT_EQ(safeAudioFileStem(std::string(119, 'a') + " bcd"), std::string(119, 'a'));
  // A surrogate pair across the limit is left out whole rather than halved.
  const std::string emoji = "\U0001F3B5";
  EXPECT_EQ(safeAudioFileStem(std::string(119, 'a') + emoji + "b"), std::string(119, 'a'));
  EXPECT_EQ(safeAudioFileStem(std::string(118, 'a') + emoji + "b"), std::string(118, 'a') + emoji);
}

TEST(AudioTaggedFileName, BuildsArtistDashTitleWithTheFormatsExtension) {
  struct Case {
    std::string mimeType;
    std::optional<AudioTags> tags;
    std::optional<std::string> name;
  };
  const std::vector<Case> cases{
      {"audio/mpeg", AudioTags{.title = "What?", .artist = "AC/DC"}, "AC DC - What.mp3"},
      {"audio/x-flac", AudioTags{.title = " Only title "}, "Only title.flac"},
      {"audio/mp4", AudioTags{.artist = "Solo"}, "Solo.m4a"},
      {"audio/x-unknown", AudioTags{.title = "T", .artist = "A"}, "A - T.bin"},
      {"audio/mpeg", AudioTags{.album = "Only album"}, std::nullopt},
      {"audio/mpeg", AudioTags{.title = "???"}, std::nullopt},
      {"audio/mpeg", std::nullopt, std::nullopt},
      {"video/mp4", AudioTags{.title = "T", .artist = "A"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(audioTaggedFileName(sound(c.mimeType, c.tags)), c.name) << c.mimeType;
  }
  AudioTags longTitle{.title = std::string(200, 't')};
  EXPECT_EQ(audioTaggedFileName(sound("audio/mpeg", longTitle)), std::string(120, 't') + ".mp3");
}

}  // namespace
}  // namespace tolvara
