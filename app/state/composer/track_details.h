// The twelve details of a sound file that the user may correct, and the partial tag set that
// holds what the user changed against the file's own tags (nothing when nothing changed).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "model/audio_tags.h"

namespace tolvara {

enum class TrackDetail {
  title,
  artist,
  album,
  albumArtist,
  year,
  genre,
  trackNumber,
  trackTotal,
  discNumber,
  composer,
  comment,
  lyrics
};

inline constexpr std::array<TrackDetail, 12> kTrackDetails{
    TrackDetail::title,       TrackDetail::artist,     TrackDetail::album,
    TrackDetail::albumArtist, TrackDetail::year,       TrackDetail::genre,
    TrackDetail::trackNumber, TrackDetail::trackTotal, TrackDetail::discNumber,
    TrackDetail::composer,    TrackDetail::comment,    TrackDetail::lyrics};

[[nodiscard]] std::string_view trackDetailName(TrackDetail detail);
[[nodiscard]] std::string_view trackDetailLabel(TrackDetail detail);
[[nodiscard]] bool trackDetailIsNumber(TrackDetail detail);
[[nodiscard]] bool trackDetailIsMultiLine(TrackDetail detail);
// The detail's value as text: numbers in decimal, an absent value as "".
[[nodiscard]] std::string trackDetailOf(const AudioTags& tags, TrackDetail detail);

// What the sheet does with the cover: keep the file's, use a picked picture, or drop it.
struct TrackCoverEdit {
  enum class Choice { file, picked, removed };
  Choice choice = Choice::file;
  std::string pickedPath{};
  std::string pickedMimeType{};
};

// The partial tag set to store over `file` for the typed `texts` (by detail; a missing detail
// counts as an empty field) and the cover choice; none when nothing differs from the file.
[[nodiscard]] std::optional<AudioTags> trackDetailsEdits(
    const AudioTags& file, const std::map<TrackDetail, std::string>& texts,
    const TrackCoverEdit& cover);

}  // namespace tolvara
