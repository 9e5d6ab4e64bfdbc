#include "model/audio_tags.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvara {
namespace {

AudioTags fullTags() {
  AudioTags t;
  t.title = "Song";
  t.artist = "Band";
  t.album = "Record";
  t.albumArtist = "Various";
  t.year = 2024;
  t.date = "2024-05-01";
  t.genre = "Folk";
  t.trackNumber = 3;
  t.trackTotal = 12;
  t.discNumber = 1;
  t.composer = "Writer";
  t.comment = "Live take";
  t.lyrics = "la la";
  t.coverPath = "/media/cover.jpg";
  t.coverMimeType = "image/jpeg";
  return t;
}

TEST(AudioTagsJson, WritesEveryFieldInOrderAndReadsBack) {
  const AudioTags tags = fullTags();
  EXPECT_EQ(tags.toJson().dump(), Json::parse(R"({"title":"Song","artist":"Band","album":"Record",
              "albumArtist":"Various","year":2024,"date":"2024-05-01","genre":"Folk",
              "trackNumber":3,"trackTotal":12,"discNumber":1,"composer":"Writer",
              "comment":"Live take","lyrics":"la la","coverPath":"/media/cover.jpg",
              "coverMimeType":"image/jpeg"})")
                                      .dump());
  EXPECT_EQ(AudioTags::fromJson(tags.toJson()), tags);
  EXPECT_EQ(AudioTags{}.toJson().dump(), "{}");
}

TEST(AudioTagsJson, ReadRules) {
  const auto read = AudioTags::fromJson(Json::parse(R"({"title":null,"year":1999,"x":1})"));
  EXPECT_FALSE(read.title);
  EXPECT_EQ(read.year, 1999);
  for (const char* bad : {R"({"year":"1999"})", R"({"title":5})", R"({"trackNumber":1.5})",
                          R"({"coverPath":true})", R"([])"}) {
    EXPECT_THROW(AudioTags::fromJson(Json::parse(bad)), JsonReadError) << bad;
  }
}

TEST(AudioTags, EmptinessIgnoresCoverMimeType) {
  AudioTags onlyMime;
  onlyMime.coverMimeType = "image/png";
  EXPECT_TRUE(onlyMime.isEmpty());
  AudioTags onlyCover;
  onlyCover.coverPath = "";
  EXPECT_FALSE(onlyCover.isEmpty());
  EXPECT_FALSE(onlyCover.hasCover());
  EXPECT_TRUE(fullTags().hasCover());
}

TEST(AudioTags, ArtistAndTitle) {
  struct Case {
    std::optional<std::string> artist, title;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {" Band ", " Song ", "Band \u2013 Song"},
      {"   ", "Song", "Song"},
      {"Band", std::nullopt, "Band"},
      {"", "", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"\u3000", "\u00A0", std::nullopt},
  };
  for (const auto& c : cases) {
    AudioTags t;
    t.artist = c.artist;
    t.title = c.title;
    EXPECT_EQ(t.artistAndTitle(), c.expected) << c.artist.value_or("-") << c.title.value_or("-");
  }
}

TEST(AudioTagsOverride, AbsentOtherKeepsEverything) {
  EXPECT_EQ(fullTags().overriddenBy(std::nullopt), fullTags());
  EXPECT_EQ(fullTags().overriddenBy(AudioTags{}), fullTags());
}

TEST(AudioTagsOverride, TextAndNumberFields) {
  AudioTags other;
  other.title = "";       // clears
  other.artist = "New";   // replaces
  other.trackNumber = 0;  // clears
  other.discNumber = -1;  // clears
  other.trackTotal = 20;  // replaces
  const AudioTags out = fullTags().overriddenBy(other);
  EXPECT_FALSE(out.title);
  EXPECT_EQ(out.artist, "New");
  EXPECT_FALSE(out.trackNumber);
  EXPECT_FALSE(out.discNumber);
  EXPECT_EQ(out.trackTotal, 20);
  EXPECT_EQ(out.album, "Record");
  EXPECT_EQ(out.date, "2024-05-01");
}

TEST(AudioTagsOverride, DateFollowsTheYear) {
  struct Case {
    const char* name;
    std::optional<std::int64_t> otherYear;
    std::optional<std::string> otherDate;
    std::optional<std::int64_t> year;
    std::optional<std::string> date;
  };
  const Case cases[] = {
      {"other year, date of another year", 2019, std::nullopt, 2019, std::nullopt},
      {"other year, date of that year", 2024, std::nullopt, 2024, "2024-05-01"},
      {"year cleared drops the date", 0, std::nullopt, std::nullopt, std::nullopt},
      {"other date wins", 2019, "2019-01-02", 2019, "2019-01-02"},
      {"empty other date clears", std::nullopt, "", 2024, std::nullopt},
      {"neither keeps the date", std::nullopt, std::nullopt, 2024, "2024-05-01"},
  };
  for (const auto& c : cases) {
    AudioTags other;
    other.year = c.otherYear;
    other.date = c.otherDate;
    const AudioTags out = fullTags().overriddenBy(other);
    EXPECT_EQ(out.year, c.year) << c.name;
    EXPECT_EQ(out.date, c.date) << c.name;
  }
}

TEST(AudioTagsOverride, CoverMimeTypeFollowsThePath) {
  AudioTags emptyPath;
  emptyPath.coverPath = "";
  emptyPath.coverMimeType = "image/png";
  const AudioTags cleared = fullTags().overriddenBy(emptyPath);
  EXPECT_FALSE(cleared.coverPath);
  EXPECT_FALSE(cleared.coverMimeType);

  AudioTags newPathNoMime;
  newPathNoMime.coverPath = "/media/other.png";
  const AudioTags replaced = fullTags().overriddenBy(newPathNoMime);
  EXPECT_EQ(replaced.coverPath, "/media/other.png");
  EXPECT_FALSE(replaced.coverMimeType);  // the old type described the old file

  AudioTags onlyMime;
  onlyMime.coverMimeType = "image/png";
  EXPECT_EQ(fullTags().overriddenBy(onlyMime).coverMimeType, "image/jpeg");
}

TEST(AudioTags, WithCoverReplacesBothFields) {
  const AudioTags out = fullTags().withCover(std::nullopt, std::nullopt);
  EXPECT_FALSE(out.coverPath);
  EXPECT_FALSE(out.coverMimeType);
  EXPECT_EQ(out.title, "Song");
  EXPECT_EQ(AudioTags{}.withCover("/c.png", "image/png").coverMimeType, "image/png");
}

TEST(AudioTags, EqualTagsHashEqually) {
  AudioTags a = fullTags();
  AudioTags b = fullTags();
  EXPECT_EQ(a, b);
  EXPECT_EQ(std::hash<AudioTags>{}(a), std::hash<AudioTags>{}(b));
  b.year = 2023;
  EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tolvara
