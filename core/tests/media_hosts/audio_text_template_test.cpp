#include "media_hosts/audio_text_template.h"

#include <gtest/gtest.h>

namespace tolvara {
namespace {

TEST(AudioTextTemplateTest, DropsWhatBelongsToEmptyValues) {
  const std::string standard = "{artist} – {title} ({album}, {year})";
  const AudioTags all{.title = "Title", .artist = "Artist", .album = "Album", .year = 2020};
  struct Case {
    std::string templateText;
    AudioTags tags;
    std::string expected;
  };
  AudioTags noAlbum = all;
  noAlbum.album.reset();
  AudioTags noAlbumYear = noAlbum;
  noAlbumYear.year.reset();
  AudioTags noArtist = all;
  noArtist.artist.reset();
  for (const auto& c : std::vector<Case>{
           {standard, all, "Artist – Title (Album, 2020)"},
           {standard, noAlbum, "Artist – Title (2020)"},
           {standard, noAlbumYear, "Artist – Title"},
           {standard, noArtist, "Title (Album, 2020)"},
           {"  plain text  ", all, "plain text"},
           {standard, AudioTags{}, ""},
           {"{title}\n{artist}\n{year}", AudioTags{.title = "T", .year = 1999}, "T\n1999"},
           {"{title}\n{artist}\n{year}", AudioTags{.year = 1999}, "1999"},
           {"Title: {title}", AudioTags{.title = " "}, ""},
           {"{Title} {foo} (live) {title}", AudioTags{.title = "T"}, "{Title} {foo} (live) T"},
           {"{title} ({album} [{year}])", all, "Title (Album [2020])"},
           {"{title} ({album} [{year}])", AudioTags{.title = "Title", .year = 2020},
            "Title ( [2020])"},
           {"{year}", AudioTags{.date = "1999-03"}, "1999"},
           {"{track}. {title}", AudioTags{.title = "T", .trackNumber = 4, .trackTotal = 9}, "4. T"},
       }) {
    EXPECT_EQ(renderAudioText(c.templateText, c.tags), c.expected) << c.templateText;
  }
}

}  // namespace
}  // namespace tolvara
