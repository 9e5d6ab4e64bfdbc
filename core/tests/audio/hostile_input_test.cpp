// Every reader over cut-off, corrupted and crafted files: no crash, no read past the end
// (each input is copied into a buffer of its exact size, so AddressSanitizer sees any
// over-read), and bounded work.
#include <gtest/gtest.h>

#include "audio/tag_reader.h"
#include "audio/video_sound_check.h"
#include "audio_test_bytes.h"

namespace tolvara {
namespace {

using testing::be32;
using testing::bytesOf;
using testing::cat;
using testing::le32;

const std::vector<const char*> kFiles = {
    "id3v23_ffmpeg.mp3",
    "id3v24_mutagen.mp3",
    "vorbis.flac",
    "flac_behind_id3.flac",
    "vorbis.ogg",
    "opus_long_comment.opus",
    "tags.m4a",
    "covers.m4a",
    "info_and_id3.wav",
    "native_and_id3.aiff",
    "video_with_sound.mp4",
    "video_with_sound.webm",
};

void readEverything(const Bytes& input) {
  // An exact-size copy: a read one byte past the end is a sanitizer error.
  const Bytes exact(input.begin(), input.end());
  (void)readAudioTags(exact);
  (void)videoHasSound(exact);
}

TEST(HostileInputTest, EveryPrefixOfEveryFile) {
  for (const char* name : kFiles) {
    const Bytes file = testing::fixture(name);
    const std::size_t step = file.size() > 4096 ? 5 : 1;
    for (std::size_t n = 0; n <= file.size(); n += step) {
      readEverything(Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n)));
    }
  }
}

TEST(HostileInputTest, CorruptedBytes) {
  for (const char* name : kFiles) {
    const Bytes file = testing::fixture(name);
    // The headers, sizes and counts the walks trust sit in the first few hundred bytes.
    for (std::size_t i = 0; i < std::min<std::size_t>(file.size(), 512); ++i) {
      for (const std::uint8_t value : {0x00, 0x80, 0xFF}) {
        Bytes changed = file;
        changed[i] = value;
        readEverything(changed);
      }
    }
  }
}

TEST(HostileInputTest, CraftedSizes) {
  const std::vector<Bytes> inputs = {
      // ID3v2 claiming 256 MiB, and frames claiming 4 GiB.
      cat({bytesOf("ID3"), {3, 0, 0, 0x7F, 0x7F, 0x7F, 0x7F}, bytesOf("TIT2"), be32(0xFFFFFFFF)}),
      cat({bytesOf("ID3"), {4, 0, 0x40, 0, 0, 0, 20}, {0x7F, 0x7F, 0x7F, 0x7F}, Bytes(16, 'A')}),
      cat({bytesOf("ID3"), {2, 0, 0, 0, 0, 0, 12}, bytesOf("PIC"), {0xFF, 0xFF, 0xFF}, {1, 2, 3}}),
      // WAV and AIFF chunks of 4 GiB, one that would wrap a 32-bit position.
      cat({bytesOf("RIFF"), le32(100), bytesOf("WAVE"), bytesOf("LIST"), le32(0xFFFFFFFF),
           bytesOf("INFOINAM"), le32(0xFFFFFFF0), bytesOf("x")}),
      cat({bytesOf("RIFF"), le32(100), bytesOf("WAVE"), bytesOf("id3 "), le32(0xFFFFFFFF),
           bytesOf("ID3")}),
      cat({bytesOf("FORM"), be32(100), bytesOf("AIFF"), bytesOf("NAME"), be32(0xFFFFFFFF),
           bytesOf("n")}),
      // MP4 boxes of 2^64 - 1 bytes and of size 1 without room for the large size.
      cat({be32(16), bytesOf("ftypM4A "), be32(0), be32(1), bytesOf("moov"),
           testing::be64(0xFFFFFFFFFFFFFFFFULL), be32(1), bytesOf("udta")}),
      cat({be32(8), bytesOf("ftyp"), be32(1), bytesOf("moov")}),
      // FLAC block and Vorbis comment counts that claim far more than there is.
      cat({bytesOf("fLaC"), {0x04, 0xFF, 0xFF, 0xFF}, le32(0xFFFFFFF0), le32(0xFFFFFFFF)}),
      cat({bytesOf("fLaC"), {0x04, 0, 0, 12}, le32(0), le32(0xFFFFFFFF), le32(0xFFFFFFFF)}),
      cat({bytesOf("fLaC"), {0x06, 0, 0, 16}, be32(3), be32(0xFFFFFFFF), be32(0), be32(0)}),
      // Ogg pages whose segments never end a packet.
      cat({bytesOf("OggS"), Bytes(22, 0), {255}, Bytes(255, 255), Bytes(300, 1)}),
      // WebM with a track list of unknown or huge size.
      cat({{0x1A, 0x45, 0xDF, 0xA3},
           {0x16, 0x54, 0xAE, 0x6B},
           {0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}}),
      cat({{0x1A, 0x45, 0xDF, 0xA3}, {0x16, 0x54, 0xAE, 0x6B}, {0x00}}),
  };
  for (const Bytes& input : inputs) {
    readEverything(input);
    for (std::size_t n = 0; n < input.size(); ++n) {
      readEverything(Bytes(input.begin(), input.begin() + static_cast<std::ptrdiff_t>(n)));
    }
  }
}

}  // namespace
}  // namespace tolvara
