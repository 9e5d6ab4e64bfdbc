// Vorbis comments, FLAC blocks, Ogg pages, MP4 boxes and RIFF chunks built byte by byte, for
// the rules that the real files of tag_reader_test do not reach.
#include <gtest/gtest.h>

#include "audio/ogg_tag_reader.h"
#include "audio/tag_reader.h"
#include "audio/vorbis_comment_reader.h"
#include "audio_test_bytes.h"

namespace tolvara {
namespace {

using testing::be32;
using testing::bytesOf;
using testing::cat;
using testing::le32;
using testing::mp4Box;
using testing::mp4Item;

Bytes vorbisBlock(const std::vector<std::string>& entries) {
  Bytes block = cat({le32(6), bytesOf("vendor"), le32(entries.size())});
  for (const std::string& e : entries) block = cat({block, le32(e.size()), bytesOf(e)});
  return block;
}

Bytes flacFile(const std::vector<std::string>& entries) {
  const Bytes comments = vorbisBlock(entries);
  const auto size = static_cast<std::uint32_t>(comments.size());
  return cat({bytesOf("fLaC"),
              {0x84, static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 8),
               static_cast<std::uint8_t>(size)},
              comments});
}

AudioTags flacTags(const std::vector<std::string>& entries) {
  return readAudioTags(flacFile(entries)).tags;
}

Bytes flacPicture(std::uint32_t type, std::string_view mime, const Bytes& data) {
  return cat({be32(type), be32(mime.size()), bytesOf(mime), be32(0), be32(8), be32(8), be32(24),
              be32(0), be32(data.size()), data});
}

std::string base64(const Bytes& data) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < data.size(); i += 3) {
    std::uint32_t v = data[i] << 16;
    if (i + 1 < data.size()) v |= data[i + 1] << 8;
    if (i + 2 < data.size()) v |= data[i + 2];
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < data.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += i + 2 < data.size() ? kAlphabet[v & 63] : '=';
  }
  return out;
}

TEST(VorbisCommentTest, FieldRules) {
  struct Case {
    std::vector<std::string> entries;
    AudioTags expected;
  };
  const std::vector<Case> cases = {
      {{"ARTIST=A", "artist=B"}, {.artist = "A; B"}},
      {{"ALBUM ARTIST=Spaced", "ALBUM_ARTIST=Under"}, {.albumArtist = "Spaced"}},
      {{"TRACKNUMBER=3/10"}, {.trackNumber = 3, .trackTotal = 10}},
      {{"TRACKNUMBER=3", "TOTALTRACKS=10"}, {.trackNumber = 3, .trackTotal = 10}},
      {{"DATE=2020-05-01"}, {.year = 2020, .date = "2020-05-01"}},
      {{"YEAR=2020"}, {.year = 2020}},
      {{"ORIGINALYEAR=1980"}, {.year = 1980}},
      {{"=novalue", "noequals", "Title=Kept"}, {.title = "Kept"}},
      {{"DESCRIPTION=Desc"}, {.comment = "Desc"}},
      {{"DISCNUMBER=2/3", "UNSYNCED LYRICS=la"}, {.discNumber = 2, .lyrics = "la"}},
      {{"TITLE=  \xC3\xA9t\xC3\xA9  ", "TITLE=second"}, {.title = "\xC3\xA9t\xC3\xA9; second"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(flacTags(c.entries), c.expected) << c.expected.toJson().dump();
  }
}

TEST(VorbisCommentTest, PictureCommentBeatsCoverArtAndUrlSafeBase64IsAccepted) {
  const Bytes png = testing::fixture("cover.png");
  const Bytes jpg = testing::fixture("cover.jpg");
  const AudioTagExtraction both = readAudioTags(
      flacFile({"COVERART=" + base64(jpg), "COVERARTMIME=image/jpeg",
                "METADATA_BLOCK_PICTURE=" + base64(flacPicture(3, "image/png", png))}));
  EXPECT_EQ(both.cover, png);

  std::string urlSafe = base64(jpg);
  std::replace(urlSafe.begin(), urlSafe.end(), '+', '-');
  std::replace(urlSafe.begin(), urlSafe.end(), '/', '_');
  while (!urlSafe.empty() && urlSafe.back() == '=') urlSafe.pop_back();
  urlSafe.insert(10, "\n ");
  EXPECT_EQ(readAudioTags(flacFile({"COVERART=" + urlSafe})).cover, jpg);
  EXPECT_FALSE(readAudioTags(flacFile({"COVERART=!!not base64!!"})).cover);
}

TEST(VorbisCommentTest, Base64Decoding) {
  EXPECT_EQ(decodeBase64Lenient("aGk="), bytesOf("hi"));
  EXPECT_EQ(decodeBase64Lenient("aGk"), bytesOf("hi"));
  EXPECT_EQ(decodeBase64Lenient("a"), std::nullopt);
  EXPECT_EQ(decodeBase64Lenient("aG=k"), std::nullopt);
  EXPECT_EQ(decodeBase64Lenient("aGk==="), std::nullopt);
}

TEST(FlacTest, PictureBlocksAndEndOfWalk) {
  const Bytes png = testing::fixture("cover.png");
  const Bytes picture = flacPicture(3, "image/png", png);
  const auto header = [](std::uint8_t type, std::size_t size) {
    return Bytes{type, static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 8),
                 static_cast<std::uint8_t>(size)};
  };
  const Bytes comments = vorbisBlock({"TITLE=T"});
  // Picture block, then comments in the last block; a comment block after "last" is unread.
  const Bytes file =
      cat({bytesOf("fLaC"), header(6, picture.size()), picture, header(0x84, comments.size()),
           comments, header(4, comments.size()), vorbisBlock({"ARTIST=Never"})});
  const AudioTagExtraction result = readAudioTags(file);
  EXPECT_EQ(result.cover, png);
  EXPECT_EQ(result.tags.title, "T");
  EXPECT_FALSE(result.tags.artist);

  // A picture whose stated data length runs past its block takes nothing of the next block.
  Bytes cut = flacPicture(3, "image/png", png);
  cut.resize(cut.size() - 10);
  const Bytes cutFile =
      cat({bytesOf("fLaC"), header(6, cut.size()), cut, header(0x84, comments.size()), comments});
  const AudioTagExtraction cutResult = readAudioTags(cutFile);
  ASSERT_TRUE(cutResult.cover);
  EXPECT_EQ(cutResult.cover->size(), png.size() - 10);
  EXPECT_EQ(cutResult.tags.title, "T");
}

Bytes oggPage(std::uint32_t serial, const std::vector<std::uint8_t>& lacing, const Bytes& data) {
  Bytes page = cat({bytesOf("OggS"),
                    {0, 0},
                    Bytes(8, 0),
                    le32(serial),
                    le32(0),
                    le32(0),
                    {static_cast<std::uint8_t>(lacing.size())}});
  page.insert(page.end(), lacing.begin(), lacing.end());
  return cat({page, data});
}

TEST(OggTest, PacketsOfOtherStreamsAreSkipped) {
  const Bytes head = cat({bytesOf("OpusHead"), Bytes(11, 1)});
  const Bytes tags = cat({bytesOf("OpusTags"), vorbisBlock({"TITLE=Mine"})});
  const Bytes otherTags = cat({bytesOf("OpusTags"), vorbisBlock({"TITLE=Other"})});
  const Bytes file = cat({oggPage(1, {static_cast<std::uint8_t>(head.size())}, head),
                          oggPage(2, {static_cast<std::uint8_t>(otherTags.size())}, otherTags),
                          oggPage(1, {static_cast<std::uint8_t>(tags.size())}, tags)});
  EXPECT_EQ(readAudioTags(file).tags.title, "Mine");
  // A packet cut off by the end of the data is kept as far as it goes.
  const std::vector<Bytes> packets = oggFirstPackets(ByteReader(oggPage(1, {255}, Bytes(100, 7))));
  ASSERT_EQ(packets.size(), 1u);
  EXPECT_EQ(packets[0].size(), 100u);
}

Bytes m4a(const Bytes& ilstItems, bool quickTimeMeta = false) {
  const Bytes hdlr = mp4Box("hdlr", Bytes(25, 0));
  const Bytes meta =
      mp4Box("meta", quickTimeMeta ? cat({hdlr, mp4Box("ilst", ilstItems)})
                                   : cat({Bytes(4, 0), hdlr, mp4Box("ilst", ilstItems)}));
  return cat({mp4Box("ftyp", bytesOf("M4A \0\0\0\0")), mp4Box("moov", mp4Box("udta", meta))});
}

TEST(Mp4ReaderTest, Items) {
  const Bytes trkn = {0, 0, 0, 5, 0, 12, 0, 0};
  const AudioTags tags =
      readAudioTags(m4a(cat({mp4Item("trkn", 0, trkn), mp4Item("gnre", 0, {0, 18}),
                             mp4Item("disk", 0, {0, 0, 0, 2, 0, 3}),
                             mp4Item("\xA9nam", 2, {0, 'U', 0, 'T', 0xD8, 0x3D, 0xDE, 0x00}),
                             mp4Item("\xA9"
                                     "day",
                                     1, bytesOf("2001-02-03T00:00:00Z")),
                             mp4Item("----", 1, bytesOf("ignored"))})))
          .tags;
  EXPECT_EQ(tags, (AudioTags{.title = "UT\xF0\x9F\x98\x80",
                             .year = 2001,
                             .date = "2001-02-03",
                             .genre = "Rock",
                             .trackNumber = 5,
                             .trackTotal = 12,
                             .discNumber = 2}));
  // QuickTime "meta" without version and flags.
  EXPECT_EQ(readAudioTags(m4a(mp4Item("\xA9"
                                      "ART",
                                      1, bytesOf("Q")),
                              true))
                .tags.artist,
            "Q");
}

TEST(Mp4ReaderTest, A64BitMdatBeforeMoovIsSteppedOver) {
  const Bytes mdat = cat({be32(1), bytesOf("mdat"), testing::be64(16 + 40), Bytes(40, 0)});
  const Bytes file = m4a(mp4Item("\xA9nam", 1, bytesOf("Far")));
  const std::size_t ftypSize = file[3];
  const Bytes ftyp(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(ftypSize));
  const Bytes rest(file.begin() + static_cast<std::ptrdiff_t>(ftypSize), file.end());
  EXPECT_EQ(readAudioTags(cat({ftyp, mdat, rest})).tags.title, "Far");
}

TEST(RiffTest, OddChunksArePaddedAndId3WinsInEitherOrder) {
  const Bytes inam = cat({bytesOf("INAM"), le32(3), bytesOf("Odd"), {0}});
  const Bytes iart = cat({bytesOf("IART"), le32(4), bytesOf("Info")});
  const Bytes info = cat({bytesOf("INFO"), inam, iart});
  const Bytes list = cat({bytesOf("LIST"), le32(info.size()), info});
  const Bytes tag = testing::id3Tag(3, 0, testing::id3Frame(3, "TIT2", testing::latin1Text("Id3")));
  const Bytes id3 = cat({bytesOf("id3 "), le32(tag.size()), tag});
  const Bytes odd = cat({bytesOf("junk"), le32(1), {9}, {0}});
  const auto wav = [](const Bytes& chunks) {
    return cat({bytesOf("RIFF"), le32(chunks.size() + 4), bytesOf("WAVE"), chunks});
  };
  for (const Bytes& chunks : {cat({odd, list, id3}), cat({id3, odd, list})}) {
    const AudioTags tags = readAudioTags(wav(chunks)).tags;
    EXPECT_EQ(tags.title, "Id3");
    EXPECT_EQ(tags.artist, "Info");
  }
  EXPECT_EQ(readAudioTags(wav(cat({odd, list}))).tags.title, "Odd");
  // INFO texts that are not UTF-8 are read as Latin-1.
  const Bytes latin = cat({bytesOf("INFO"), bytesOf("INAM"), le32(4), {'C', 'a', 'f', 0xE9}});
  EXPECT_EQ(readAudioTags(wav(cat({bytesOf("LIST"), le32(latin.size()), latin}))).tags.title,
            "Caf\xC3\xA9");
}

}  // namespace
}  // namespace tolvara
