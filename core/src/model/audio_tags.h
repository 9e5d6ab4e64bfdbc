// Track metadata (title, artist, album, numbers, lyrics, cover). Lives on sound attachments
// and, as user edits, per media id on the post; the two are merged field by field.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "util/json.h"

namespace tolvara {

struct AudioTags {
  std::optional<std::string> title{};
  std::optional<std::string> artist{};
  std::optional<std::string> album{};
  std::optional<std::string> albumArtist{};
  std::optional<std::int64_t> year{};
  std::optional<std::string> date{};  // free text, usually starting with the year
  std::optional<std::string> genre{};
  std::optional<std::int64_t> trackNumber{};
  std::optional<std::int64_t> trackTotal{};
  std::optional<std::int64_t> discNumber{};
  std::optional<std::string> composer{};
  std::optional<std::string> comment{};
  std::optional<std::string> lyrics{};
  std::optional<std::string> coverPath{};
  std::optional<std::string> coverMimeType{};

  bool operator==(const AudioTags&) const = default;

  // True when no field from title to coverPath is set (coverMimeType alone counts as empty).
  [[nodiscard]] bool isEmpty() const;
  [[nodiscard]] bool hasCover() const;

  // "artist – title", or whichever one is set; nullopt when neither is.
  [[nodiscard]] std::optional<std::string> artistAndTitle() const;

  // These tags with `other` laid over them: other's set fields win, an empty text or a number
  // of zero or below clears the field, and a date that no longer fits a new year is dropped.
  [[nodiscard]] AudioTags overriddenBy(const std::optional<AudioTags>& other) const;

  // A copy with both cover fields replaced (absent values clear them).
  [[nodiscard]] AudioTags withCover(std::optional<std::string> coverPath,
                                    std::optional<std::string> coverMimeType) const;

  [[nodiscard]] Json toJson() const;
  static AudioTags fromJson(const Json& json);
};

}  // namespace tolvara

template <>
struct std::hash<tolvara::AudioTags> {
  std::size_t operator()(const tolvara::AudioTags& tags) const;
};
