#include "model/audio_tags.h"

#include "model/json_hash.h"
#include "util/whitespace.h"

namespace tolvara {

namespace {

using Text = std::optional<std::string>;
using Number = std::optional<std::int64_t>;

Text overText(const Text& mine, const Text& other) {
  if (!other) return mine;
  if (other->empty()) return std::nullopt;
  return other;
}

Number overNumber(const Number& mine, const Number& other) {
  if (!other) return mine;
  if (*other <= 0) return std::nullopt;
  return other;
}

}  // namespace

bool AudioTags::isEmpty() const {
  return !title && !artist && !album && !albumArtist && !year && !date && !genre && !trackNumber &&
         !trackTotal && !discNumber && !composer && !comment && !lyrics && !coverPath;
}

bool AudioTags::hasCover() const {
  return coverPath && !coverPath->empty();
}

std::optional<std::string> AudioTags::artistAndTitle() const {
  const std::string a = trimSpace(artist.value_or(""));
  const std::string t = trimSpace(title.value_or(""));
  if (a.empty() && t.empty()) return std::nullopt;
  if (a.empty()) return t;
  if (t.empty()) return a;
  return a + " \u2013 " + t;
}

AudioTags AudioTags::overriddenBy(const std::optional<AudioTags>& other) const {
  if (!other) return *this;
  const AudioTags& o = *other;
  AudioTags out;
  out.title = overText(title, o.title);
  out.artist = overText(artist, o.artist);
  out.album = overText(album, o.album);
  out.albumArtist = overText(albumArtist, o.albumArtist);
  out.genre = overText(genre, o.genre);
  out.composer = overText(composer, o.composer);
  out.comment = overText(comment, o.comment);
  out.lyrics = overText(lyrics, o.lyrics);
  out.coverPath = overText(coverPath, o.coverPath);
  out.year = overNumber(year, o.year);
  out.trackNumber = overNumber(trackNumber, o.trackNumber);
  out.trackTotal = overNumber(trackTotal, o.trackTotal);
  out.discNumber = overNumber(discNumber, o.discNumber);

  if (o.date) {
    out.date = overText(date, o.date);
  } else if (o.year) {
    // A new year makes a date from another year wrong; keep only a date of that year.
    const bool fits = out.year && date && date->starts_with(std::to_string(*out.year));
    out.date = fits ? date : std::nullopt;
  } else {
    out.date = date;
  }

  // The MIME type describes the cover file, so it follows whichever path wins.
  if (!o.coverPath) {
    out.coverMimeType = coverMimeType;
  } else if (o.coverPath->empty()) {
    out.coverMimeType = std::nullopt;
  } else {
    out.coverMimeType = o.coverMimeType;
  }
  return out;
}

AudioTags AudioTags::withCover(std::optional<std::string> newCoverPath,
                               std::optional<std::string> newCoverMimeType) const {
  AudioTags out = *this;
  out.coverPath = std::move(newCoverPath);
  out.coverMimeType = std::move(newCoverMimeType);
  return out;
}

Json AudioTags::toJson() const {
  Json out = Json::object();
  json::putIf(out, "title", title);
  json::putIf(out, "artist", artist);
  json::putIf(out, "album", album);
  json::putIf(out, "albumArtist", albumArtist);
  json::putIf(out, "year", year);
  json::putIf(out, "date", date);
  json::putIf(out, "genre", genre);
  json::putIf(out, "trackNumber", trackNumber);
  json::putIf(out, "trackTotal", trackTotal);
  json::putIf(out, "discNumber", discNumber);
  json::putIf(out, "composer", composer);
  json::putIf(out, "comment", comment);
  json::putIf(out, "lyrics", lyrics);
  json::putIf(out, "coverPath", coverPath);
  json::putIf(out, "coverMimeType", coverMimeType);
  return out;
}

AudioTags AudioTags::fromJson(const Json& json) {
  json::requireObject(json, "audio tags");
  AudioTags tags;
  tags.title = json::optionalString(json, "title");
  tags.artist = json::optionalString(json, "artist");
  tags.album = json::optionalString(json, "album");
  tags.albumArtist = json::optionalString(json, "albumArtist");
  tags.year = json::optionalInt(json, "year");
  tags.date = json::optionalString(json, "date");
  tags.genre = json::optionalString(json, "genre");
  tags.trackNumber = json::optionalInt(json, "trackNumber");
  tags.trackTotal = json::optionalInt(json, "trackTotal");
  tags.discNumber = json::optionalInt(json, "discNumber");
  tags.composer = json::optionalString(json, "composer");
  tags.comment = json::optionalString(json, "comment");
  tags.lyrics = json::optionalString(json, "lyrics");
  tags.coverPath = json::optionalString(json, "coverPath");
  tags.coverMimeType = json::optionalString(json, "coverMimeType");
  return tags;
}

}  // namespace tolvara

std::size_t std::hash<tolvara::AudioTags>::operator()(const tolvara::AudioTags& tags) const {
  return tolvara::hashOfJson(tags.toJson());
}
