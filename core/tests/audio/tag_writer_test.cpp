#include "audio/tag_writer.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "audio/audio_format_error.h"
#include "audio/id3_tag_writer.h"
#include "audio/mp4_tag_reader.h"
#include "audio/mp4_tag_writer.h"
#include "audio/tag_reader.h"
#include "audio_test_bytes.h"
#include "support/temp_folder.h"
#include "util/json.h"

namespace tolvara {
namespace {

using testing::bytesOf;
using testing::cat;
using testing::mp4Box;

const Bytes kCoverPng = testing::fixture("cover.png");
const Bytes kCoverJpeg = testing::fixture("cover.jpg");

const AudioTags kFullTags{.title = "Title \xC5\x81",
                          .artist = "Artist",
                          .album = "Album \xC3\xB6",
                          .albumArtist = "Band",
                          .year = 2021,
                          .date = "2021-07-15",
                          .genre = "Jazz",
                          .trackNumber = 3,
                          .trackTotal = 12,
                          .discNumber = 2,
                          .composer = "Composer",
                          .comment = "A comment",
                          .lyrics = "Line one\nLine two"};

using TempDir = testing::TempFolder;

// Runs a shell command and gives its standard output; fails the test when it fails.
std::string run(const std::string& command, const TempDir& dir) {
  const std::filesystem::path out = dir / "stdout.txt";
  const int status = std::system((command + " > '" + out.string() + "'").c_str());
  EXPECT_EQ(status, 0) << command;
  const Bytes bytes = testing::readFile(out);
  return std::string(bytes.begin(), bytes.end());
}

// What Debian's mutagen reads from a file, as JSON.
Json mutagenRead(const std::filesystem::path& file, const TempDir& dir) {
  const std::filesystem::path script = dir / "read.py";
  const std::string code = R"PY(import sys, json
import mutagen
from mutagen.id3 import ID3
from mutagen.mp4 import MP4
path = sys.argv[1]
out = {}
if path.endswith(".mp3"):
    t = ID3(path)
    out["version"] = list(t.version)
    for key in ["TIT2", "TPE1", "TALB", "TPE2", "TDRC", "TCON", "TRCK", "TPOS", "TCOM"]:
        if key in t:
            out[key] = [str(v) for v in t[key].text]
    for f in t.getall("COMM"):
        out["COMM"] = [f.lang, f.desc, f.text[0]]
    for f in t.getall("USLT"):
        out["USLT"] = [f.lang, f.desc, f.text]
    for f in t.getall("APIC"):
        out["APIC"] = [f.mime, int(f.type), len(f.data)]
else:
    t = MP4(path).tags
    for key, value in t.items():
        if key == "covr":
            out[key] = [[int(c.imageformat), len(c)] for c in value]
        elif key in ("trkn", "disk"):
            out[key] = [list(v) for v in value]
        else:
            out[key] = [str(v) for v in value]
print(json.dumps(out, ensure_ascii=True))
)PY";
  testing::writeFile(script, Bytes(code.begin(), code.end()));
  return Json::parse(
      run("/usr/bin/python3 '" + script.string() + "' '" + file.string() + "'", dir));
}

// The decoded audio's digest, by ffmpeg: equal digests mean the samples are untouched and
// every chunk offset still points at its data.
std::string decodedAudioMd5(const std::filesystem::path& file, const TempDir& dir) {
  return run("ffmpeg -hide_banner -v error -i '" + file.string() + "' -map 0:a -f md5 -", dir);
}

std::vector<std::uint64_t> chunkOffsets(const Bytes& file) {
  const ByteReader r(file);
  std::vector<std::uint64_t> offsets;
  auto box = findMp4Box(r, 0, r.size(), "moov");
  for (const char* type : {"trak", "mdia", "minf", "stbl", "stco"}) {
    if (!box) return offsets;
    box = findMp4Box(r, box->contentStart, box->end, type);
  }
  if (!box) return offsets;
  const std::uint32_t count = r.u32be(box->contentStart + 4);
  for (std::uint32_t i = 0; i < count; ++i)
    offsets.push_back(r.u32be(box->contentStart + 8 + 4 * i));
  return offsets;
}

TEST(Id3TagWriterTest, TextEncodingAndSizes) {
  // Ö fits Latin-1: encoding 0 and the single byte D6.
  EXPECT_EQ(buildId3v24Tag({.title = "\xC3\x96"}, std::nullopt, std::nullopt),
            cat({bytesOf("ID3"),
                 {4, 0, 0, 0, 0, 0, 12},
                 bytesOf("TIT2"),
                 {0, 0, 0, 2, 0, 0},
                 {0, 0xD6}}));
  // Ł does not: UTF-16 little-endian behind FF FE.
  EXPECT_EQ(buildId3v24Tag({.title = "\xC5\x81"}, std::nullopt, std::nullopt),
            cat({bytesOf("ID3"),
                 {4, 0, 0, 0, 0, 0, 15},
                 bytesOf("TIT2"),
                 {0, 0, 0, 5, 0, 0},
                 {1, 0xFF, 0xFE, 0x41, 0x01}}));
  // A 200-byte body has the syncsafe size 00 00 01 48; the tag size is the frames' sum.
  const Bytes tag = buildId3v24Tag({.title = std::string(199, 'a')}, std::nullopt, std::nullopt);
  EXPECT_EQ(Bytes(tag.begin() + 14, tag.begin() + 18), (Bytes{0, 0, 1, 0x48}));
  EXPECT_EQ(Bytes(tag.begin() + 6, tag.begin() + 10), testing::syncsafe(210));
  EXPECT_EQ(tag.size(), 220u);
}

TEST(Id3TagWriterTest, FramesInOrderWithTheirLayouts) {
  const AudioTags tags{.title = "  T  ",
                       .artist = " ",
                       .year = 1999,
                       .trackNumber = 3,
                       .discNumber = 2,
                       .comment = "C",
                       .lyrics = "\xC5\x81"};
  const Bytes tag = buildId3v24Tag(tags, ByteSpan(kCoverPng), "image/gif");
  const Bytes expected = cat({
      testing::id3Frame(4, "TIT2", {0, 'T'}),
      testing::id3Frame(4, "TDRC", testing::latin1Text("1999")),
      testing::id3Frame(4, "TRCK", testing::latin1Text("3")),
      testing::id3Frame(4, "TPOS", testing::latin1Text("2")),
      testing::id3Frame(4, "COMM", cat({{0}, bytesOf("eng"), {0}, bytesOf("C")})),
      testing::id3Frame(4, "USLT", {1, 'e', 'n', 'g', 0xFF, 0xFE, 0, 0, 0xFF, 0xFE, 0x41, 0x01}),
      // The picture's own bytes decide its type over the one given.
      testing::id3Frame(4, "APIC", cat({{0}, bytesOf("image/png"), {0, 3, 0}, kCoverPng})),
  });
  EXPECT_EQ(Bytes(tag.begin() + 10, tag.end()), expected);
  // Track with total; a disc total is never written.
  const Bytes withTotal =
      buildId3v24Tag({.trackNumber = 3, .trackTotal = 12}, std::nullopt, std::nullopt);
  EXPECT_EQ(Bytes(withTotal.begin() + 10, withTotal.end()),
            testing::id3Frame(4, "TRCK", testing::latin1Text("3/12")));
  // Unrecognised picture bytes keep the given type (a GIF here).
  const Bytes gif = bytesOf("GIF89a-bytes");
  const Bytes gifTag = buildId3v24Tag({}, ByteSpan(gif), "image/gif");
  EXPECT_EQ(Bytes(gifTag.begin() + 10, gifTag.end()),
            testing::id3Frame(4, "APIC", cat({{0}, bytesOf("image/gif"), {0, 3, 0}, gif})));
  EXPECT_THROW((void)buildId3v24Tag({}, ByteSpan(gif), "image/\xC5\x81"), AudioFormatError);
}

TEST(Id3TagWriterTest, ReplacesStackedTagsAndKeepsTheRest) {
  const Bytes audio = testing::fixture("plain.mp3");
  Bytes trailer = bytesOf("TAG");
  trailer.resize(128, 'v');
  const Bytes file =
      cat({testing::id3Tag(3, 0, testing::id3Frame(3, "TIT2", testing::latin1Text("Old"))),
           testing::id3Tag(4, 0, Bytes(30, 0)), audio, trailer});
  const Bytes written = embedId3v24Tag(file, {.title = "New"}, std::nullopt, std::nullopt);
  const Bytes tag = buildId3v24Tag({.title = "New"}, std::nullopt, std::nullopt);
  EXPECT_EQ(written, cat({tag, audio, trailer}));

  // A leading tag that claims more than the file holds is kept behind the new one.
  const Bytes broken = cat({bytesOf("ID3"), {3, 0, 0, 0, 0, 0x7F, 0x7F}, audio});
  EXPECT_EQ(embedId3v24Tag(broken, {.title = "New"}, std::nullopt, std::nullopt),
            cat({tag, broken}));
}

TEST(Id3TagWriterTest, RoundTripThroughMutagenAndOurReader) {
  TempDir dir;
  const auto written =
      embedAudioTags(testing::fixture("plain.mp3"), "audio/mpeg", kFullTags, ByteSpan(kCoverPng),
                     [](ByteSpan cover) -> std::optional<PreparedCover> {
                       return PreparedCover{Bytes(cover.begin(), cover.end()), "image/png"};
                     });
  ASSERT_TRUE(written);
  const std::filesystem::path path = dir / "out.mp3";
  testing::writeFile(path, *written);

  const Json read = mutagenRead(path, dir);
  EXPECT_EQ(read["version"], Json::parse("[2, 4, 0]"));
  EXPECT_EQ(read["TIT2"], Json::parse(R"(["Title \u0141"])"));
  EXPECT_EQ(read["TALB"], Json::parse(R"(["Album \u00f6"])"));
  EXPECT_EQ(read["TDRC"], Json::parse(R"(["2021-07-15"])"));
  EXPECT_EQ(read["TRCK"], Json::parse(R"(["3/12"])"));
  EXPECT_EQ(read["TPOS"], Json::parse(R"(["2"])"));
  EXPECT_EQ(read["COMM"], Json::parse(R"(["eng", "", "A comment"])"));
  EXPECT_EQ(read["USLT"], Json::parse(R"(["eng", "", "Line one\nLine two"])"));
  EXPECT_EQ(read["APIC"],
            Json::parse("[\"image/png\", 3, " + std::to_string(kCoverPng.size()) + "]"));
  EXPECT_EQ(decodedAudioMd5(path, dir),
            decodedAudioMd5(testing::audioFixturePath("plain.mp3"), dir));

  const AudioTagExtraction ours = readAudioTags(*written);
  EXPECT_EQ(ours.tags, kFullTags);
  EXPECT_EQ(ours.cover, kCoverPng);
}

TEST(Mp4TagWriterTest, ChunkOffsetsMoveOnlyWhenMoovComesFirst) {
  TempDir dir;
  for (const char* name : {"plain_moov_first.m4a", "plain_mdat_first.m4a"}) {
    const Bytes file = testing::fixture(name);
    const Bytes written = embedMp4Metadata(file, kFullTags, ByteSpan(kCoverJpeg), std::nullopt);
    const std::vector<std::uint64_t> before = chunkOffsets(file);
    const std::vector<std::uint64_t> after = chunkOffsets(written);
    ASSERT_FALSE(before.empty());
    ASSERT_EQ(before.size(), after.size());
    const std::uint64_t delta = written.size() - file.size();
    const bool moovFirst = std::string_view(name) == "plain_moov_first.m4a";
    for (std::size_t i = 0; i < before.size(); ++i) {
      EXPECT_EQ(after[i], before[i] + (moovFirst ? delta : 0)) << name;
    }
    const std::filesystem::path path = dir / std::string(name);
    testing::writeFile(path, written);
    EXPECT_EQ(decodedAudioMd5(path, dir), decodedAudioMd5(testing::audioFixturePath(name), dir))
        << name;
  }
}

TEST(Mp4TagWriterTest, RoundTripThroughMutagenAndOurReader) {
  TempDir dir;
  const auto written =
      embedAudioTags(testing::fixture("tags.m4a"), "audio/mp4", kFullTags, ByteSpan(kCoverJpeg),
                     [](ByteSpan cover) -> std::optional<PreparedCover> {
                       return PreparedCover{Bytes(cover.begin(), cover.end()), "image/jpeg"};
                     });
  ASSERT_TRUE(written);
  const std::filesystem::path path = dir / "out.m4a";
  testing::writeFile(path, *written);
  const Json read = mutagenRead(path, dir);
  EXPECT_EQ(read["\u00a9nam"], Json::parse(R"(["Title \u0141"])"));
  EXPECT_EQ(read["\u00a9ART"], Json::parse(R"(["Artist"])"));
  EXPECT_EQ(read["aART"], Json::parse(R"(["Band"])"));
  EXPECT_EQ(read["\u00a9day"], Json::parse(R"(["2021-07-15"])"));
  EXPECT_EQ(read["\u00a9gen"], Json::parse(R"(["Jazz"])"));
  EXPECT_EQ(read["trkn"], Json::parse("[[3, 12]]"));
  EXPECT_EQ(read["disk"], Json::parse("[[2, 0]]"));
  EXPECT_EQ(read["\u00a9lyr"], Json::parse(R"(["Line one\nLine two"])"));
  EXPECT_EQ(read["covr"], Json::parse("[[13, " + std::to_string(kCoverJpeg.size()) + "]]"));
  EXPECT_FALSE(read.contains("gnre"));
  EXPECT_EQ(decodedAudioMd5(path, dir),
            decodedAudioMd5(testing::audioFixturePath("tags.m4a"), dir));

  const AudioTagExtraction ours = readAudioTags(*written);
  EXPECT_EQ(ours.tags, kFullTags);
  EXPECT_EQ(ours.cover, kCoverJpeg);
}

TEST(Mp4TagWriterTest, OldMetaIsReplacedAndOtherUserDataStays) {
  const Bytes oldMeta =
      mp4Box("meta", cat({Bytes(4, 0), mp4Box("ilst", testing::mp4Item("\xA9"
                                                                       "alb",
                                                                       1, bytesOf("Old Album")))}));
  const Bytes chapters = mp4Box("chpl", bytesOf("chapters"));
  const Bytes name = mp4Box("name", bytesOf("n"));
  const Bytes file = cat({mp4Box("ftyp", bytesOf("M4A ")),
                          mp4Box("moov", cat({mp4Box("mvhd", Bytes(8, 1)),
                                              mp4Box("udta", cat({chapters, oldMeta, name}))}))});
  const Bytes written = embedMp4Metadata(file, {.title = "New"}, std::nullopt, std::nullopt);
  const AudioTags read = readAudioTags(written).tags;
  EXPECT_EQ(read, (AudioTags{.title = "New"}));
  const ByteReader r(written);
  const auto moov = findMp4Box(r, 0, r.size(), "moov");
  ASSERT_TRUE(moov);
  const auto udta = findMp4Box(r, moov->contentStart, moov->end, "udta");
  ASSERT_TRUE(udta);
  const std::int64_t at = udta->contentStart;
  EXPECT_EQ(
      Bytes(written.begin() + at,
            written.begin() + at + static_cast<std::ptrdiff_t>(chapters.size() + name.size())),
      cat({chapters, name}));
  EXPECT_TRUE(findMp4Box(r, at + static_cast<std::int64_t>(chapters.size() + name.size()),
                         udta->end, "meta"));
  // A GIF is no MP4 cover: no "covr" item.
  const Bytes gif = bytesOf("GIF89a-bytes");
  EXPECT_FALSE(readAudioTags(embedMp4Metadata(file, {}, ByteSpan(gif), "image/gif")).cover);
}

TEST(Mp4TagWriterTest, RefusesFilesItCannotRewriteSafely) {
  const Bytes ftyp = mp4Box("ftyp", bytesOf("M4A "));
  const Bytes moov = mp4Box("moov", mp4Box("mvhd", Bytes(8, 0)));
  const std::vector<std::pair<Bytes, std::string>> cases = {
      {cat({ftyp, moov, mp4Box("moof", Bytes(8, 0))}), "Fragmented MP4"},
      {cat({ftyp, mp4Box("mdat", Bytes(8, 0))}), "No moov box"},
      // Without a leading "ftyp" the reader would never find the tags written.
      {cat({moov, ftyp}), "No ftyp box"},
      {cat({ftyp, testing::be32(1), bytesOf("mdat"), Bytes(4, 0)}), "Cut-off box"},
      {cat({ftyp, testing::be32(4), bytesOf("mdat")}), "Bad box size"},
      {cat({ftyp, testing::be32(400), bytesOf("moov")}), "Bad box size"},
  };
  for (const auto& [file, message] : cases) {
    try {
      (void)embedMp4Metadata(file, {.title = "x"}, std::nullopt, std::nullopt);
      ADD_FAILURE() << "no failure for " << message;
    } catch (const AudioFormatError& e) {
      EXPECT_EQ(std::string(e.what()), message);
    }
    EXPECT_FALSE(embedAudioTags(file, "audio/mp4", {.title = "x"}, std::nullopt, nullptr));
  }
  // A chunk offset pushed past 32 bits.
  const Bytes stco =
      mp4Box("stco", cat({Bytes(4, 0), testing::be32(1), testing::be32(0xFFFFFFF0)}));
  const Bytes bigOffset = cat(
      {ftyp, mp4Box("moov", mp4Box("trak", mp4Box("mdia", mp4Box("minf", mp4Box("stbl", stco)))))});
  EXPECT_THROW((void)embedMp4Metadata(bigOffset, {.title = "x"}, std::nullopt, std::nullopt),
               AudioFormatError);
}

// A box of size 0 runs to the end of its parent; copied as it was, it would swallow the tags
// written after it.
TEST(Mp4TagWriterTest, BoxesRunningToTheEndOfTheirParentGetTheirSize) {
  const Bytes ftyp = mp4Box("ftyp", bytesOf("M4A "));
  const Bytes openEnded = cat({testing::be32(0), bytesOf("free"), Bytes(4, 7)});
  const Bytes files[] = {
      cat({ftyp, mp4Box("moov", openEnded)}),
      cat({ftyp, mp4Box("moov", mp4Box("udta", openEnded))}),
  };
  for (const Bytes& file : files) {
    const Bytes written = embedMp4Metadata(file, {.title = "Title"}, std::nullopt, std::nullopt);
    EXPECT_EQ(readAudioTags(written).tags.title, "Title");
  }
}

TEST(TagWriterTest, DispatchAndCoverPreparation) {
  const Bytes mp3 = testing::fixture("plain.mp3");
  EXPECT_FALSE(embedAudioTags(mp3, "audio/x-mp3", {.title = "x"}, std::nullopt, nullptr));
  EXPECT_FALSE(embedAudioTags(mp3, "audio/flac", {.title = "x"}, std::nullopt, nullptr));

  int calls = 0;
  const CoverPreparer refuse = [&](ByteSpan) -> std::optional<PreparedCover> {
    ++calls;
    return std::nullopt;
  };
  const auto noPicture =
      embedAudioTags(mp3, "audio/mpeg", {.title = "x"}, ByteSpan(kCoverPng), refuse);
  ASSERT_TRUE(noPicture);
  EXPECT_EQ(calls, 1);
  EXPECT_FALSE(readAudioTags(*noPicture).cover);
  // An empty cover is never prepared.
  (void)embedAudioTags(mp3, "audio/mpeg", {.title = "x"}, ByteSpan(), refuse);
  EXPECT_EQ(calls, 1);
  // The prepared picture, not the original, is embedded.
  const auto toJpeg = [&](ByteSpan) -> std::optional<PreparedCover> {
    return PreparedCover{kCoverJpeg, "image/jpeg"};
  };
  const auto prepared = embedAudioTags(mp3, "audio/mpeg", {}, ByteSpan(kCoverPng), toJpeg);
  ASSERT_TRUE(prepared);
  EXPECT_EQ(readAudioTags(*prepared).cover, kCoverJpeg);
}

}  // namespace
}  // namespace tolvara
