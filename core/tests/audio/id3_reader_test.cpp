#include "audio/id3_reader.h"

#include <gtest/gtest.h>

#include "audio/tag_reader.h"
#include "audio_test_bytes.h"

namespace tolvara {
namespace {

using testing::bytesOf;
using testing::cat;
using testing::id3Frame;
using testing::id3Tag;
using testing::latin1Text;

AudioTagExtraction readTag(int version, std::uint8_t flags, const Bytes& body) {
  return readAudioTags(cat({id3Tag(version, flags, body), testing::mpegAudio()}));
}

Bytes unsynchronised(const Bytes& data) {
  Bytes out;
  for (std::size_t i = 0; i < data.size(); ++i) {
    out.push_back(data[i]);
    if (data[i] == 0xFF && (i + 1 == data.size() || data[i + 1] == 0 || data[i + 1] >= 0xE0)) {
      out.push_back(0);
    }
  }
  return out;
}

const Bytes kPng = testing::fixture("cover.png");
const Bytes kJpeg = testing::fixture("cover.jpg");

TEST(Id3ReaderTest, Version22MapsItsShortIds) {
  const Bytes pic = cat({{0}, bytesOf("PNG"), {3}, bytesOf("desc"), {0}, kPng});
  const Bytes body = cat(
      {id3Frame(2, "TT2", latin1Text("Old Title")), id3Frame(2, "TP1", latin1Text("Old Artist")),
       id3Frame(2, "TYE", latin1Text("1998")), id3Frame(2, "TDA", latin1Text("3112")),
       id3Frame(2, "COM", cat({{0}, bytesOf("eng"), {0}, bytesOf("Note")})),
       id3Frame(2, "PIC", pic)});
  const AudioTagExtraction result = readTag(2, 0, body);
  EXPECT_EQ(result.tags.title, "Old Title");
  EXPECT_EQ(result.tags.artist, "Old Artist");
  EXPECT_EQ(result.tags.year, 1998);
  EXPECT_EQ(result.tags.date, "1998-12-31");
  EXPECT_EQ(result.tags.comment, "Note");
  EXPECT_EQ(result.cover, kPng);
  EXPECT_EQ(result.coverMimeType, "image/png");
}

TEST(Id3ReaderTest, Version22WithCompressionFlagIsSkipped) {
  EXPECT_TRUE(readTag(2, 0x40, id3Frame(2, "TT2", latin1Text("x"))).isEmpty());
}

TEST(Id3ReaderTest, Version23UnsynchronisationIsUndoneBeforeFramesAreSplit) {
  // The text holds FF E0, which the writer stored as FF 00 E0.
  const Bytes frames =
      cat({id3Frame(3, "TIT2", cat({{0}, bytesOf("a"), {0xFF, 0xE0}, bytesOf("b")})),
           id3Frame(3, "TPE1", latin1Text("After"))});
  const AudioTagExtraction result = readTag(3, 0x80, unsynchronised(frames));
  EXPECT_EQ(result.tags.title,
            "a\xC3\xBF\xC3\xA0"
            "b");
  EXPECT_EQ(result.tags.artist, "After");
}

TEST(Id3ReaderTest, ExtendedHeadersAreSkipped) {
  // 2.3: a plain size that excludes its own four bytes; 2.4: a syncsafe size that includes them.
  const Bytes v3 =
      cat({testing::be32(6), {0, 0, 0, 0, 0, 0}, id3Frame(3, "TIT2", latin1Text("Three"))});
  EXPECT_EQ(readTag(3, 0x40, v3).tags.title, "Three");
  const Bytes v4 = cat({testing::syncsafe(6), {1, 0}, id3Frame(4, "TIT2", latin1Text("Four"))});
  EXPECT_EQ(readTag(4, 0x40, v4).tags.title, "Four");
}

TEST(Id3ReaderTest, CompressedFramesAreInflated) {
  const Bytes text = latin1Text("Packed Title");
  const Bytes v3 =
      id3Frame(3, "TIT2", cat({testing::be32(text.size()), testing::zlibCompress(text)}), 0x80);
  EXPECT_EQ(readTag(3, 0, v3).tags.title, "Packed Title");
  // 2.4: compression with the data length indicator; grouping byte in front.
  const Bytes v4 = id3Frame(
      4, "TIT2", cat({{7}, testing::syncsafe(text.size()), testing::zlibCompress(text)}), 0x49);
  EXPECT_EQ(readTag(4, 0, v4).tags.title, "Packed Title");
}

TEST(Id3ReaderTest, Version24FrameUnsynchronisation) {
  const Bytes payload = cat({{0}, bytesOf("x"), {0xFF, 0xE0}});
  const Bytes frame = id3Frame(4, "TIT2", unsynchronised(payload), 0x02);
  EXPECT_EQ(readTag(4, 0, frame).tags.title, "x\xC3\xBF\xC3\xA0");
}

TEST(Id3ReaderTest, EncryptedFramesAreDropped) {
  EXPECT_FALSE(readTag(3, 0, id3Frame(3, "TIT2", latin1Text("secret"), 0x40)).tags.title);
  EXPECT_FALSE(readTag(4, 0, id3Frame(4, "TIT2", latin1Text("secret"), 0x04)).tags.title);
}

TEST(Id3ReaderTest, Version24PlainFrameSizesAreReadThroughTheFallBack) {
  // 200 bytes written as a plain 00 00 00 C8; read as syncsafe that would be 72.
  const Bytes title = cat({{0}, Bytes(199, 'a')});
  const Bytes frames = cat({bytesOf("TIT2"),
                            testing::be32(200),
                            {0, 0},
                            title,
                            id3Frame(4, "TPE1", latin1Text("Next"))});
  const AudioTagExtraction result = readTag(4, 0, frames);
  EXPECT_EQ(result.tags.title, std::string(199, 'a'));
  EXPECT_EQ(result.tags.artist, "Next");
}

TEST(Id3ReaderTest, PaddingEndsTheFrameWalk) {
  const Bytes body = cat({id3Frame(3, "TIT2", latin1Text("Before")), Bytes(32, 0),
                          id3Frame(3, "TPE1", latin1Text("Hidden"))});
  const AudioTagExtraction result = readTag(3, 0, body);
  EXPECT_EQ(result.tags.title, "Before");
  EXPECT_FALSE(result.tags.artist);
}

TEST(Id3ReaderTest, Utf16ValuesKeepTheByteOrderOfAnEarlierMark) {
  const Bytes payload = {1, 0xFE, 0xFF, 0x00, 'A', 0x00, 0x00, 0x00, 'B'};
  EXPECT_EQ(readTag(3, 0, id3Frame(3, "TPE1", payload)).tags.artist, "A; B");
  // Without any mark the values read little-endian.
  const Bytes noMark = {1, 'C', 0x00};
  EXPECT_EQ(readTag(3, 0, id3Frame(3, "TPE1", noMark)).tags.artist, "C");
}

TEST(Id3ReaderTest, NumbersAndDates) {
  struct Case {
    Bytes frames;
    AudioTags expected;
  };
  const std::vector<Case> cases = {
      {cat({id3Frame(3, "TRCK", latin1Text("5/12")), id3Frame(3, "TPOS", latin1Text("2/2"))}),
       {.trackNumber = 5, .trackTotal = 12, .discNumber = 2}},
      {id3Frame(3, "TRCK", latin1Text("0")), {}},
      {cat({id3Frame(3, "TYER", latin1Text("2019")), id3Frame(3, "TDAT", latin1Text("1507"))}),
       {.year = 2019, .date = "2019-07-15"}},
      {cat({id3Frame(4, "TYER", latin1Text("1999")), id3Frame(4, "TDRC", latin1Text("2021-03"))}),
       {.year = 2021, .date = "2021-03"}},
      {id3Frame(4, "TDOR", latin1Text("1975-01-02")), {.year = 1975}},
      {id3Frame(4, "TDRC", latin1Text("2021-07-15T10:00")), {.year = 2021, .date = "2021-07-15"}},
  };
  for (const Case& c : cases) {
    const int version = c.frames[7] == 0 && c.frames[6] == 0 ? 3 : 4;
    EXPECT_EQ(readTag(version, 0, c.frames).tags, c.expected) << c.expected.toJson().dump();
  }
}

TEST(Id3ReaderTest, CommentWithEmptyDescriptionWinsInEitherOrder) {
  const Bytes itunes =
      id3Frame(3, "COMM", cat({{0}, bytesOf("eng"), bytesOf("iTunNORM"), {0}, bytesOf("000 111")}));
  const Bytes plain = id3Frame(3, "COMM", cat({{0}, bytesOf("eng"), {0}, bytesOf("Said")}));
  EXPECT_EQ(readTag(3, 0, cat({itunes, plain})).tags.comment, "Said");
  EXPECT_EQ(readTag(3, 0, cat({plain, itunes})).tags.comment, "Said");
  EXPECT_FALSE(readTag(3, 0, itunes).tags.comment);
  const Bytes lyrics =
      id3Frame(3, "USLT", cat({{3}, bytesOf("eng"), {0}, bytesOf("Sing \xC3\xA4")}));
  EXPECT_EQ(readTag(3, 0, lyrics).tags.lyrics, "Sing \xC3\xA4");
}

TEST(Id3ReaderTest, PicturesFollowTheCoverRank) {
  const auto apic = [](std::string_view mime, int type, const Bytes& data) {
    return id3Frame(
        3, "APIC",
        cat({{0}, bytesOf(mime), {0, static_cast<std::uint8_t>(type)}, bytesOf("d"), {0}, data}));
  };
  // A link ("-->") is never a picture.
  EXPECT_FALSE(readTag(3, 0, apic("-->", 3, kPng)).cover);
  // Picture type 3 (front) beats type 0 (other); among fronts the first wins.
  EXPECT_EQ(readTag(3, 0, cat({apic("image/jpeg", 0, kJpeg), apic("image/png", 3, kPng)})).cover,
            kPng);
  EXPECT_EQ(readTag(3, 0, cat({apic("image/png", 3, kPng), apic("image/jpeg", 3, kJpeg)})).cover,
            kPng);
  // Unknown bytes: the declared type decides; "image/jpg" is stored as "image/jpeg"; a type
  // that is no picture type drops the picture.
  const Bytes unknown = bytesOf("????");
  EXPECT_EQ(readTag(3, 0, apic("image/jpg", 3, unknown)).coverMimeType, "image/jpeg");
  EXPECT_FALSE(readTag(3, 0, apic("application/octet-stream", 3, unknown)).cover);
}

TEST(Id3ReaderTest, GenreReferences) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"(17)(6)", "Rock; Grunge"},  {"(4)Eurodisco", "Eurodisco"},
      {"((Rock)", "(Rock)"},        {"3", "Dance"},
      {"(RX)(CR)", "Remix; Cover"}, {"(133)", "Afro-Punk"},
      {"(191)", "Psybient"},        {"(192)", std::nullopt},
      {"(17)(17)", "Rock"},
  };
  for (const auto& [value, expected] : cases) {
    EXPECT_EQ(readTag(3, 0, id3Frame(3, "TCON", latin1Text(value))).tags.genre, expected) << value;
  }
}

TEST(Id3ReaderTest, Id3v1AndV11Trailers) {
  const auto trailer = [](std::uint8_t byte125, std::uint8_t byte126, std::uint8_t genre) {
    Bytes t = bytesOf("TAG");
    t.resize(128, 0);
    std::copy_n("Title", 5, t.begin() + 3);
    std::copy_n("Twenty-eight characters here", 28, t.begin() + 97);
    t[125] = byte125;
    t[126] = byte126;
    t[127] = genre;
    return t;
  };
  const AudioTagExtraction v11 = readAudioTags(cat({testing::mpegAudio(), trailer(0, 7, 255)}));
  EXPECT_EQ(v11.tags.title, "Title");
  EXPECT_EQ(v11.tags.trackNumber, 7);
  EXPECT_EQ(v11.tags.comment, "Twenty-eight characters here");
  EXPECT_FALSE(v11.tags.genre);
  const AudioTagExtraction v10 = readAudioTags(cat({testing::mpegAudio(), trailer('x', 'y', 17)}));
  EXPECT_FALSE(v10.tags.trackNumber);
  EXPECT_EQ(v10.tags.comment, "Twenty-eight characters herexy");
  EXPECT_EQ(v10.tags.genre, "Rock");
}

// The frames of a tag are decoded one at a time and all compressed frames of one tag together
// may inflate to a bounded total, so a small crafted tag cannot make the reader hold or
// produce gigabytes.
TEST(Id3ReaderTest, InflationIsBoundedPerFrameAndPerTag) {
  const Bytes zeros(static_cast<std::size_t>(kId3MaxInflatedFrame), 0);
  const Bytes bomb = testing::zlibCompress(zeros);
  const auto compressed = [](std::string_view id, std::uint32_t stated, const Bytes& stream) {
    return id3Frame(3, id, cat({testing::be32(stated), stream}), 0x80);
  };
  const Bytes title = latin1Text("Small");
  Bytes body = compressed("TIT2", title.size(), testing::zlibCompress(title));
  for (int i = 0; i < 3; ++i) body = cat({body, compressed("TXXX", 1, bomb)});
  body = cat({body, compressed("TALB", title.size(), testing::zlibCompress(title)),
              id3Frame(3, "TPE1", latin1Text("Plain"))});
  const AudioTagExtraction result = readTag(3, 0, body);
  EXPECT_EQ(result.tags.title, "Small");
  EXPECT_FALSE(result.tags.album) << "compressed frames past the tag's budget are skipped";
  EXPECT_EQ(result.tags.artist, "Plain");

  // One frame that inflates past the per-frame limit, whatever size it states, is dropped.
  Bytes tooBig = zeros;
  tooBig.push_back(0);
  const Bytes overLimit = cat({compressed("TIT2", 5, testing::zlibCompress(tooBig)),
                               id3Frame(3, "TPE1", latin1Text("Kept"))});
  const AudioTagExtraction dropped = readTag(3, 0, overLimit);
  EXPECT_FALSE(dropped.tags.title);
  EXPECT_EQ(dropped.tags.artist, "Kept");
  // A stated size above the limit or a damaged stream drops only that frame.
  const Bytes stated =
      cat({compressed("TIT2", kId3MaxInflatedFrame + 1, testing::zlibCompress(title)),
           compressed("TALB", 5, bytesOf("not zlib")), id3Frame(3, "TPE1", latin1Text("Kept"))});
  const AudioTagExtraction statedResult = readTag(3, 0, stated);
  EXPECT_FALSE(statedResult.tags.title);
  EXPECT_FALSE(statedResult.tags.album);
  EXPECT_EQ(statedResult.tags.artist, "Kept");
}

TEST(Id3ReaderTest, TagLengthCountsTheFooterOnlyFromVersion4) {
  EXPECT_EQ(id3TagLength(ByteReader(id3Tag(4, 0x10, Bytes(20, 0)))), 40);
  EXPECT_EQ(id3TagLength(ByteReader(id3Tag(3, 0x10, Bytes(20, 0)))), 30);
  EXPECT_EQ(id3TagLength(ByteReader(bytesOf("ID3"))), 0);
}

}  // namespace
}  // namespace tolvara
