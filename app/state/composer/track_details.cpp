#include "state/composer/track_details.h"

#include <charconv>

#include "util/whitespace.h"

namespace tolvara {

namespace {

std::optional<std::string>* textField(AudioTags& tags, TrackDetail detail) {
  switch (detail) {
    case TrackDetail::title:
      return &tags.title;
    case TrackDetail::artist:
      return &tags.artist;
    case TrackDetail::album:
      return &tags.album;
    case TrackDetail::albumArtist:
      return &tags.albumArtist;
    case TrackDetail::genre:
      return &tags.genre;
    case TrackDetail::composer:
      return &tags.composer;
    case TrackDetail::comment:
      return &tags.comment;
    case TrackDetail::lyrics:
      return &tags.lyrics;
    default:
      return nullptr;
  }
}

std::optional<std::int64_t>* numberField(AudioTags& tags, TrackDetail detail) {
  switch (detail) {
    case TrackDetail::year:
      return &tags.year;
    case TrackDetail::trackNumber:
      return &tags.trackNumber;
    case TrackDetail::trackTotal:
      return &tags.trackTotal;
    case TrackDetail::discNumber:
      return &tags.discNumber;
    default:
      return nullptr;
  }
}

// A whole number above 0 written in decimal digits only; anything else is no number.
std::optional<std::int64_t> wholeNumberOf(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [at, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || at != end || value <= 0) return std::nullopt;
  return value;
}

}  // namespace

std::string_view trackDetailName(TrackDetail detail) {
  static constexpr std::array<std::string_view, 12> names{
      "title",       "artist",     "album",      "albumArtist", "year",    "genre",
      "trackNumber", "trackTotal", "discNumber", "composer",    "comment", "lyrics"};
  return names[static_cast<size_t>(detail)];
}

std::string_view trackDetailLabel(TrackDetail detail) {
  static constexpr std::array<std::string_view, 12> labels{
      "Title", "Artist",       "Album", "Album artist", "Year",    "Genre",
      "Track", "Total tracks", "Disc",  "Composer",     "Comment", "Lyrics"};
  return labels[static_cast<size_t>(detail)];
}

bool trackDetailIsNumber(TrackDetail detail) {
  AudioTags probe;
  return numberField(probe, detail) != nullptr;
}

bool trackDetailIsMultiLine(TrackDetail detail) {
  return detail == TrackDetail::comment || detail == TrackDetail::lyrics;
}

std::string trackDetailOf(const AudioTags& tags, TrackDetail detail) {
  AudioTags copy = tags;
  if (auto* text = textField(copy, detail)) return text->value_or("");
  if (auto* number = numberField(copy, detail))
    return *number ? std::to_string(**number) : std::string();
  return {};
}

std::optional<AudioTags> trackDetailsEdits(const AudioTags& file,
                                           const std::map<TrackDetail, std::string>& texts,
                                           const TrackCoverEdit& cover) {
  AudioTags edits;
  bool any = false;
  for (const TrackDetail detail : kTrackDetails) {
    const auto typed = texts.find(detail);
    const std::string value = trimSpace(typed == texts.end() ? std::string() : typed->second);
    const std::string fileValue = trimSpace(trackDetailOf(file, detail));
    if (value == fileValue) continue;
    if (auto* text = textField(edits, detail)) {
      *text = value;
      any = true;
    } else if (auto* number = numberField(edits, detail)) {
      // Cleared is stored as 0; a text that is no whole number above 0 leaves the file's value.
      if (value.empty()) {
        *number = 0;
        any = true;
      } else if (const auto read = wholeNumberOf(value)) {
        *number = *read;
        any = true;
      }
    }
  }
  switch (cover.choice) {
    case TrackCoverEdit::Choice::file:
      break;
    case TrackCoverEdit::Choice::picked:
      edits.coverPath = cover.pickedPath;
      if (!cover.pickedPath.empty()) edits.coverMimeType = cover.pickedMimeType;
      any = true;
      break;
    case TrackCoverEdit::Choice::removed:
      if (file.hasCover()) {
        edits.coverPath = std::string();
        any = true;
      }
      break;
  }
  if (!any) return std::nullopt;
  return edits;
}

}  // namespace tolvara
