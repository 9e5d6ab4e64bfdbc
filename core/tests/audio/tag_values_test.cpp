#include <gtest/gtest.h>

#include "audio/audio_tag_extraction.h"
#include "audio/tag_accumulator.h"
#include "audio/tag_text.h"
#include "audio_test_bytes.h"

namespace tolvara {
namespace {

TEST(TagValuesTest, NumberPairs) {
  using P = NumberPair;
  const std::vector<std::pair<std::optional<std::string_view>, P>> cases = {
      {"3/12", {3, 12}},
      {" 7 ", {7, std::nullopt}},
      {"0/5", {std::nullopt, 5}},
      {"x", {}},
      {std::nullopt, {}},
      {" 4 / 9 and more", {4, 9}},
      {"99999999999999999999999/2", {std::nullopt, 2}},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(numberPair(text), expected) << text.value_or("<none>");
  }
}

TEST(TagValuesTest, Years) {
  EXPECT_EQ(yearOf("  2021-07"), 2021);
  EXPECT_EQ(yearOf("19999"), 1999);
  EXPECT_EQ(yearOf("0000"), std::nullopt);
  EXPECT_EQ(yearOf("99"), std::nullopt);
  EXPECT_EQ(yearOf("15.07.2021"), std::nullopt);
}

TEST(TagValuesTest, CleaningRemovesNulAndTrims) {
  EXPECT_EQ(cleanTagText(std::string_view("\0 a\0b \xC2\xA0", 8)), "ab");
  EXPECT_EQ(cleanTagText(std::string_view("\0\0 ", 3)), std::nullopt);
  EXPECT_EQ(cleanTagText(std::nullopt), std::nullopt);
}

TEST(TagValuesTest, PictureTypesFromSignatureFirst) {
  const auto mime = [](const Bytes& bytes, std::string_view declared) {
    return pictureMimeType(ByteReader(bytes), declared);
  };
  EXPECT_EQ(mime({0xFF, 0xD8, 0xFF}, "image/png"), "image/jpeg");
  EXPECT_EQ(mime(testing::fixture("cover.png"), ""), "image/png");
  EXPECT_EQ(mime(testing::bytesOf("GIF89a"), ""), "image/gif");
  EXPECT_EQ(mime(testing::bytesOf("RIFF....WEBP"), ""), "image/webp");
  EXPECT_EQ(mime(testing::bytesOf("BM"), ""), "image/bmp");
  EXPECT_EQ(mime(testing::bytesOf("??"), " Image/JPG "), "image/jpeg");
  EXPECT_EQ(mime(testing::bytesOf("??"), "image/tiff"), "image/tiff");
  EXPECT_EQ(mime(testing::bytesOf("??"), "application/octet-stream"), std::nullopt);
}

TEST(TagAccumulatorTest, SetDate) {
  struct Case {
    std::optional<std::int64_t> yearBefore;
    std::string text;
    std::optional<std::int64_t> year;
    std::optional<std::string> date;
  };
  const std::vector<Case> cases = {
      {std::nullopt, "2021-07-15T10:00", 2021, "2021-07-15"},
      {std::nullopt, "2021", 2021, std::nullopt},
      {std::nullopt, "15.07.2021", std::nullopt, std::nullopt},
      {2020, "2021-07-15", 2020, std::nullopt},
      {2021, " 2021-07 ", 2021, "2021-07"},
  };
  for (const Case& c : cases) {
    TagAccumulator tags;
    tags.year = c.yearBefore;
    tags.setDate(c.text);
    EXPECT_EQ(tags.year, c.year) << c.text;
    EXPECT_EQ(tags.date, c.date) << c.text;
  }
}

TEST(TagAccumulatorTest, FillFromMovesYearAndDateTogether) {
  TagAccumulator mine;
  mine.year = 2019;
  TagAccumulator other;
  other.year = 2020;
  other.date = "2020-01";
  other.title = "T";
  mine.fillFrom(std::move(other));
  EXPECT_EQ(mine.year, 2019);
  EXPECT_FALSE(mine.date);
  EXPECT_EQ(mine.title, "T");

  TagAccumulator empty;
  TagAccumulator full;
  full.year = 2020;
  full.date = "2020-01";
  empty.fillFrom(std::move(full));
  EXPECT_EQ(empty.date, "2020-01");
}

TEST(TagAccumulatorTest, CoverOffersFollowRank) {
  const Bytes png = testing::fixture("cover.png");
  const Bytes jpg = testing::fixture("cover.jpg");
  TagAccumulator tags;
  tags.offerCover(ByteReader(jpg), "", 5);
  EXPECT_EQ(tags.coverRank, 2);
  tags.offerCover(ByteReader(png), "", 0);
  EXPECT_EQ(tags.cover, png);
  tags.offerCover(ByteReader(jpg), "", 0);
  EXPECT_EQ(tags.cover, png) << "an equal rank never replaces";
  tags.offerCover(ByteReader(Bytes{}), "image/png", 3);
  EXPECT_EQ(tags.cover, png) << "empty pictures are ignored";
  tags.offerCover(ByteReader(jpg), "", 3);
  EXPECT_EQ(tags.cover, jpg);

  const AudioTagExtraction built = std::move(tags).build();
  EXPECT_EQ(built.coverMimeType, "image/jpeg");
  EXPECT_FALSE(built.isEmpty());
}

}  // namespace
}  // namespace tolvara
