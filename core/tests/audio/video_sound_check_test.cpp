#include "audio/video_sound_check.h"

#include <gtest/gtest.h>

#include "audio_test_bytes.h"

namespace tolvara {
namespace {

using testing::be32;
using testing::bytesOf;
using testing::cat;
using testing::mp4Box;

TEST(VideoSoundCheckTest, RealFiles) {
  const std::vector<std::pair<const char*, std::optional<bool>>> cases = {
      {"video_with_sound.mp4", true},  // moov after mdat
      {"video_with_sound_faststart.mp4", true},
      {"video_silent.mp4", false},
      {"video_with_sound.webm", true},  // Opus track; its seek index names the track list first
      {"video_silent.webm", false},     // VP9 only
      {"cover.png", std::nullopt},
      {"tags.m4a", true},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(videoHasSound(testing::fixture(name)), expected) << name;
  }
}

TEST(VideoSoundCheckTest, CutOffFilesAreUndecided) {
  const Bytes mp4 = testing::fixture("video_with_sound.mp4");
  // moov comes last: cutting the file inside it leaves no complete moov.
  EXPECT_EQ(videoHasSound(ByteSpan(mp4).first(mp4.size() - 100)), std::nullopt);
  const Bytes webm = testing::fixture("video_with_sound.webm");
  // The track list itself, not the seek index's reference to it (53 AB 84 before the id).
  std::size_t tracks = 0;
  for (std::size_t i = 3; i + 4 < webm.size(); ++i) {
    if (webm[i] == 0x16 && webm[i + 1] == 0x54 && webm[i + 2] == 0xAE && webm[i + 3] == 0x6B &&
        webm[i - 1] != 0x84) {
      tracks = i;
      break;
    }
  }
  ASSERT_GT(tracks, 0u);
  EXPECT_EQ(videoHasSound(ByteSpan(webm).first(tracks + 8)), std::nullopt);
  EXPECT_EQ(videoHasSound(Bytes{}), std::nullopt);
  EXPECT_EQ(videoHasSound(bytesOf("GIF89a")), std::nullopt);
}

Bytes moovWithHandler(std::string_view handler) {
  const Bytes hdlr = mp4Box("hdlr", cat({Bytes(8, 0), bytesOf(handler), Bytes(12, 0)}));
  return mp4Box("moov", mp4Box("trak", mp4Box("mdia", hdlr)));
}

TEST(VideoSoundCheckTest, SixtyFourBitBoxSizes) {
  const Bytes ftyp = mp4Box("ftyp", bytesOf("isom\0\0\0\0"));
  const auto largeMdat = [](std::uint64_t size) {
    return cat({be32(1), bytesOf("mdat"), testing::be64(size), Bytes(8, 0)});
  };
  EXPECT_EQ(videoHasSound(cat({ftyp, largeMdat(24), moovWithHandler("soun")})), true);
  EXPECT_EQ(videoHasSound(cat({ftyp, largeMdat(24), moovWithHandler("vide")})), false);
  // A size of 4 GiB or more ends the walk before the movie box is reached.
  EXPECT_EQ(videoHasSound(cat({ftyp, largeMdat(0x100000000ULL), moovWithHandler("soun")})),
            std::nullopt);
}

}  // namespace
}  // namespace tolvara
