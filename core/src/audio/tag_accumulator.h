// The track details one read gathers, filled by every format reader; each setter fills only
// a field that is still absent, so the first value found wins and the readers' order decides
// precedence.
#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "audio/byte_reader.h"

namespace tolvara {

struct AudioTagExtraction;

struct TagAccumulator {
  std::optional<std::string> title, artist, album, albumArtist, genre, composer, comment, lyrics,
      date;
  std::optional<std::int64_t> year, trackNumber, trackTotal, discNumber;
  Bytes cover;
  std::optional<std::string> coverMimeType;
  int coverRank = 99;  // lower is better: 0 front cover, 1 other, 2 any other picture type

  // Offers a picture of the given ID3/FLAC picture type; taken only when it ranks better than
  // the one held and its type is known.
  void offerCover(ByteReader picture, std::string_view declaredMime, int pictureType);
  // Takes the year of a date text and, when it is a year-month(-day) text, the date itself.
  void setDate(std::string_view text);
  // Fills every absent field from `other` (year and date move together; the cover by rank).
  void fillFrom(TagAccumulator&& other);
  [[nodiscard]] AudioTagExtraction build() &&;
};

// Sets `field` to `value` when the field is absent.
template <typename T, typename U>
void fillIfAbsent(std::optional<T>& field, U&& value) {
  if (!field) field = std::forward<U>(value);
}

}  // namespace tolvara

namespace tolvara {

// Runs one reader step; a failure inside it loses only what that step would have read.
template <typename Step>
void guarded(Step&& step) noexcept {
  try {
    step();
  } catch (const std::exception&) {
  }
}

}  // namespace tolvara
