#include "audio/tag_reader.h"

#include <gtest/gtest.h>

#include "audio_test_bytes.h"

namespace tolvara {
namespace {

using testing::fixture;

struct RealFileCase {
  const char* file;
  AudioTags tags;
  const char* cover;  // fixture the embedded cover equals, or nullptr
  const char* coverMime;
};

AudioTags tagsOf(const AudioTags& t) {
  return t;
}

class RealFileTest : public ::testing::TestWithParam<RealFileCase> {};

TEST_P(RealFileTest, ReadsTagsAndCover) {
  const RealFileCase& c = GetParam();
  const Bytes file = fixture(c.file);
  const AudioTagExtraction result = readAudioTags(file);
  EXPECT_EQ(result.tags.toJson().dump(), c.tags.toJson().dump());
  if (c.cover) {
    ASSERT_TRUE(result.cover.has_value());
    EXPECT_EQ(*result.cover, fixture(c.cover));
    EXPECT_EQ(result.coverMimeType, c.coverMime);
  } else {
    EXPECT_FALSE(result.cover.has_value());
    EXPECT_FALSE(result.coverMimeType.has_value());
  }
}

INSTANTIATE_TEST_SUITE_P(
    EachFormat, RealFileTest,
    ::testing::Values(
        // ID3v2.3 by ffmpeg: TYER gives the year only; the "ID3v1 Comment" comment is used.
        RealFileCase{"id3v23_ffmpeg.mp3",
                     tagsOf({.title = "Ffmpeg Title",
                             .artist = "Ffmpeg Artist",
                             .album = "Ffmpeg Album",
                             .albumArtist = "Various",
                             .year = 2019,
                             .genre = "Jazz",
                             .trackNumber = 4,
                             .trackTotal = 9,
                             .discNumber = 1,
                             .composer = "Someone",
                             .comment = "Made by ffmpeg"}),
                     "cover.png", "image/png"},
        // ID3v2.4 by mutagen: UTF-16 and UTF-8 texts, two values, genre references, the
        // empty-description comment over "iTunNORM", the front cover over an earlier "other".
        RealFileCase{"id3v24_mutagen.mp3",
                     tagsOf({.title = "\xC5\x81\xC3\xB3\x64\xC5\xBA Song",
                             .artist = "Anna; Bert",
                             .album = "Caf\xC3\xA9 Album",
                             .year = 2021,
                             .date = "2021-03-04",
                             .genre = "Rock; Grunge",
                             .trackNumber = 5,
                             .trackTotal = 12,
                             .discNumber = 2,
                             .composer = "Zed",
                             .comment = "Real comment",
                             .lyrics = "la la\nla"}),
                     "cover.png", "image/png"},
        RealFileCase{"vorbis.flac",
                     tagsOf({.title = "Flac Title",
                             .artist = "One; Two",
                             .albumArtist = "Spaced",
                             .year = 2020,
                             .date = "2020-05-01",
                             .genre = "Ambient",
                             .trackNumber = 3,
                             .trackTotal = 10,
                             .lyrics = "words"}),
                     "cover.png", "image/png"},
        // Vorbis comments win over the leading ID3v2 tag, which fills the gaps; the ID3v1
        // trailer of a FLAC file is ignored (no "V1 Comment").
        RealFileCase{"flac_behind_id3.flac",
                     tagsOf({.title = "Flac Title",
                             .artist = "One; Two",
                             .album = "Id3 Album",
                             .albumArtist = "Spaced",
                             .year = 2020,
                             .date = "2020-05-01",
                             .genre = "Ambient",
                             .trackNumber = 3,
                             .trackTotal = 10,
                             .composer = "Id3 Composer",
                             .lyrics = "words"}),
                     "cover.png", "image/png"},
        // A METADATA_BLOCK_PICTURE of type 3 beats the COVERART comment.
        RealFileCase{"vorbis.ogg",
                     tagsOf({.title = "Vorbis Title",
                             .artist = "Vorbis Artist",
                             .year = 2020,
                             .trackNumber = 3,
                             .trackTotal = 10}),
                     "cover.png", "image/png"},
        // The comment packet spans three pages; the album after the long lyrics is read.
        RealFileCase{"opus_long_comment.opus",
                     tagsOf({.title = "Opus Title",
                             .album = "After The Long One",
                             .lyrics = std::string(14000, 'x') + "END"}),
                     nullptr, nullptr},
        RealFileCase{"tags.m4a",
                     tagsOf({.title = "M4a Title",
                             .artist = "M4a Artist",
                             .album = "M4a Album",
                             .year = 2018,
                             .date = "2018-02",
                             .genre = "Rock",
                             .trackNumber = 5,
                             .trackTotal = 12,
                             .discNumber = 1}),
                     nullptr, nullptr},
        // Two pictures in "covr" (PNG, then JPEG): the first wins.
        RealFileCase{"covers.m4a", tagsOf({.title = "Covers", .trackNumber = 5, .trackTotal = 12}),
                     "cover.png", "image/png"},
        RealFileCase{"info.wav",
                     tagsOf({.title = "Info Title",
                             .artist = "Info Artist",
                             .year = 2017,
                             .date = "2017-06-30",
                             .genre = "Info Genre",
                             .comment = "Info Comment"}),
                     nullptr, nullptr},
        // The "id3 " chunk comes after LIST/INFO and still wins; INFO fills the rest.
        RealFileCase{"info_and_id3.wav",
                     tagsOf({.title = "Id3 Chunk Title",
                             .artist = "Info Artist",
                             .year = 2017,
                             .date = "2017-06-30",
                             .genre = "Info Genre",
                             .comment = "Info Comment"}),
                     nullptr, nullptr},
        RealFileCase{
            "native_and_id3.aiff",
            tagsOf({.title = "Aiff Id3 Title", .artist = "Aiff Author", .comment = "Aiff Anno"}),
            nullptr, nullptr},
        RealFileCase{"plain.mp3", {}, nullptr, nullptr}),
    [](const auto& info) {
      std::string name = info.param.file;
      for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      }
      return name;
    });

TEST(TagReaderTest, EmptyAndUnknownInputGiveAnEmptyExtraction) {
  for (const Bytes& input :
       {Bytes{}, Bytes{1, 2, 3}, testing::bytesOf("not a sound file at all")}) {
    const AudioTagExtraction result = readAudioTags(input);
    EXPECT_TRUE(result.isEmpty());
  }
}

TEST(TagReaderTest, Id3v2WinsOverId3v1AndV1FillsGaps) {
  Bytes v1 = testing::bytesOf("TAG");
  const auto field = [](std::string_view text, std::size_t n) {
    Bytes b = testing::bytesOf(text);
    b.resize(n, 0);
    return b;
  };
  v1 = testing::cat({v1,
                     field("V1 Title", 30),
                     field("", 30),
                     field("V1 Album", 30),
                     testing::bytesOf("1999"),
                     field("", 30),
                     {255}});
  const Bytes file = testing::cat(
      {testing::id3Tag(3, 0, testing::id3Frame(3, "TIT2", testing::latin1Text("V2 Title"))),
       testing::mpegAudio(), v1});
  const AudioTagExtraction result = readAudioTags(file);
  EXPECT_EQ(result.tags.title, "V2 Title");
  EXPECT_EQ(result.tags.album, "V1 Album");
  EXPECT_EQ(result.tags.year, 1999);
  EXPECT_FALSE(result.tags.genre.has_value());
}

TEST(TagReaderTest, CoverIsACopyIndependentOfTheInput) {
  Bytes file = fixture("vorbis.flac");
  const AudioTagExtraction result = readAudioTags(file);
  std::fill(file.begin(), file.end(), 0);
  ASSERT_TRUE(result.cover.has_value());
  EXPECT_EQ(*result.cover, fixture("cover.png"));
}

}  // namespace
}  // namespace tolvara
