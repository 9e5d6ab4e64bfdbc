#include "audio/tag_accumulator.h"

#include "audio/audio_tag_extraction.h"
#include "audio/tag_text.h"
#include "util/ascii.h"
#include "util/whitespace.h"

namespace tolvara {
namespace {

// The leading "YYYY-MM" or "YYYY-MM-DD" of a text, or none.
std::optional<std::string> leadingIsoDate(std::string_view text) {
  const auto digitsAt = [&](std::size_t pos, std::size_t count) {
    if (pos + count > text.size()) return false;
    for (std::size_t i = pos; i < pos + count; ++i) {
      if (!isAsciiDigit(text[i])) return false;
    }
    return true;
  };
  if (!digitsAt(0, 4) || text.size() < 7 || text[4] != '-' || !digitsAt(5, 2)) {
    return std::nullopt;
  }
  if (text.size() >= 10 && text[7] == '-' && digitsAt(8, 2)) return std::string(text.substr(0, 10));
  return std::string(text.substr(0, 7));
}

}  // namespace

void TagAccumulator::offerCover(ByteReader picture, std::string_view declaredMime,
                                int pictureType) {
  const int rank = pictureType == 3 ? 0 : (pictureType == 0 ? 1 : 2);
  if (picture.empty() || rank >= coverRank) return;
  std::optional<std::string> mime = pictureMimeType(picture, declaredMime);
  if (!mime) return;
  cover.assign(picture.data().begin(), picture.data().end());
  coverMimeType = std::move(mime);
  coverRank = rank;
}

void TagAccumulator::setDate(std::string_view text) {
  const std::optional<std::int64_t> y = yearOf(text);
  if (!y) return;
  if (!year) year = y;
  if (date || year != y) return;
  const std::string trimmed = trimSpace(text);
  if (trimmed.size() <= 4) return;
  date = leadingIsoDate(trimmed);
}

void TagAccumulator::fillFrom(TagAccumulator&& other) {
  fillIfAbsent(title, std::move(other.title));
  fillIfAbsent(artist, std::move(other.artist));
  fillIfAbsent(album, std::move(other.album));
  fillIfAbsent(albumArtist, std::move(other.albumArtist));
  fillIfAbsent(genre, std::move(other.genre));
  fillIfAbsent(composer, std::move(other.composer));
  fillIfAbsent(comment, std::move(other.comment));
  fillIfAbsent(lyrics, std::move(other.lyrics));
  fillIfAbsent(trackNumber, other.trackNumber);
  fillIfAbsent(trackTotal, other.trackTotal);
  fillIfAbsent(discNumber, other.discNumber);
  if (!year) {
    year = other.year;
    fillIfAbsent(date, std::move(other.date));
  }
  if (!other.cover.empty() && other.coverRank < coverRank) {
    cover = std::move(other.cover);
    coverMimeType = std::move(other.coverMimeType);
    coverRank = other.coverRank;
  }
}

AudioTagExtraction TagAccumulator::build() && {
  AudioTagExtraction result;
  AudioTags& tags = result.tags;
  tags.title = std::move(title);
  tags.artist = std::move(artist);
  tags.album = std::move(album);
  tags.albumArtist = std::move(albumArtist);
  tags.year = year;
  tags.date = std::move(date);
  tags.genre = std::move(genre);
  tags.trackNumber = trackNumber;
  tags.trackTotal = trackTotal;
  tags.discNumber = discNumber;
  tags.composer = std::move(composer);
  tags.comment = std::move(comment);
  tags.lyrics = std::move(lyrics);
  if (!cover.empty()) {
    // A fresh buffer of the exact size: the result never keeps a larger allocation alive.
    result.cover = Bytes(cover.begin(), cover.end());
    result.coverMimeType = std::move(coverMimeType);
  }
  return result;
}

}  // namespace tolvara
