#include "audio/vorbis_comment_reader.h"

#include <algorithm>
#include <initializer_list>

#include "audio/flac_tag_reader.h"
#include "audio/tag_text.h"

namespace tolvara {
namespace {

std::string upperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool isPictureKey(std::string_view key) {
  return key == "METADATA_BLOCK_PICTURE" || key == "COVERART";
}

// The values of the first listed key that has any, joined with "; ".
std::optional<std::string> lookup(const VorbisFields& fields,
                                  std::initializer_list<std::string_view> keys) {
  for (const std::string_view key : keys) {
    const auto it = fields.find(key);
    if (it == fields.end() || it->second.empty()) continue;
    std::string joined = it->second.front();
    for (std::size_t i = 1; i < it->second.size(); ++i) joined += "; " + it->second[i];
    return joined;
  }
  return std::nullopt;
}

const std::vector<std::string>* valuesOf(const VorbisFields& fields, std::string_view key) {
  const auto it = fields.find(key);
  return it == fields.end() || it->second.empty() ? nullptr : &it->second;
}

std::optional<std::string_view> asView(const std::optional<std::string>& text) {
  return text ? std::optional<std::string_view>(*text) : std::nullopt;
}

int base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

}  // namespace

std::optional<Bytes> decodeBase64Lenient(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') continue;
    clean += c;
  }
  std::size_t padding = 0;
  while (!clean.empty() && clean.back() == '=' && padding < 2) {
    clean.pop_back();
    ++padding;
  }
  if (clean.size() % 4 == 1) return std::nullopt;
  if (padding > 0 && (clean.size() + padding) % 4 != 0) return std::nullopt;
  Bytes out;
  out.reserve(clean.size() / 4 * 3 + 2);
  std::uint32_t buffer = 0;
  int bits = 0;
  for (const char c : clean) {
    const int value = base64Value(c);
    if (value < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((buffer >> bits) & 0xFF));
    }
  }
  return out;
}

void readVorbisComments(ByteReader bytes, std::int64_t start, std::int64_t end,
                        TagAccumulator& tags) {
  end = std::min(end, bytes.size());
  std::int64_t p = start + 4 + static_cast<std::int64_t>(bytes.u32le(start));
  const std::uint32_t count = bytes.u32le(p);
  p += 4;
  VorbisFields fields;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (end - p < 4) break;
    const std::int64_t length = bytes.u32le(p);
    if (length > end - p - 4) break;
    const std::string entry = utf8Lenient(bytes.slice(p + 4, p + 4 + length));
    p += 4 + length;
    const std::size_t equals = entry.find('=');
    if (equals == std::string::npos || equals == 0) continue;
    std::string key = upperAscii(std::string_view(entry).substr(0, equals));
    std::string_view value = std::string_view(entry).substr(equals + 1);
    if (isPictureKey(key)) {
      fields[key].emplace_back(value);
    } else if (auto cleaned = cleanTagText(value)) {
      fields[key].push_back(std::move(*cleaned));
    }
  }
  applyVorbisFields(fields, tags);
}

void applyVorbisFields(const VorbisFields& fields, TagAccumulator& tags) {
  fillIfAbsent(tags.title, lookup(fields, {"TITLE"}));
  fillIfAbsent(tags.artist, lookup(fields, {"ARTIST"}));
  fillIfAbsent(tags.album, lookup(fields, {"ALBUM"}));
  fillIfAbsent(tags.albumArtist, lookup(fields, {"ALBUMARTIST", "ALBUM ARTIST", "ALBUM_ARTIST"}));
  fillIfAbsent(tags.genre, lookup(fields, {"GENRE"}));
  fillIfAbsent(tags.composer, lookup(fields, {"COMPOSER"}));
  fillIfAbsent(tags.comment, lookup(fields, {"COMMENT", "DESCRIPTION"}));
  fillIfAbsent(tags.lyrics, lookup(fields, {"LYRICS", "UNSYNCEDLYRICS", "UNSYNCED LYRICS"}));

  std::optional<std::string> date = lookup(fields, {"DATE"});
  if (!date) date = lookup(fields, {"YEAR"});
  if (!date) date = lookup(fields, {"ORIGINALDATE", "ORIGINALYEAR"});
  if (date) {
    const std::vector<std::string>* dates = valuesOf(fields, "DATE");
    tags.setDate(dates ? dates->front() : *date);
  }

  const auto [number, total] = numberPair(asView(lookup(fields, {"TRACKNUMBER"})));
  fillIfAbsent(tags.trackNumber, number);
  if (!tags.trackTotal) {
    tags.trackTotal =
        total ? total : numberPair(asView(lookup(fields, {"TRACKTOTAL", "TOTALTRACKS"}))).first;
  }
  if (!tags.discNumber) tags.discNumber = numberPair(asView(lookup(fields, {"DISCNUMBER"}))).first;

  if (const auto* pictures = valuesOf(fields, "METADATA_BLOCK_PICTURE")) {
    for (const std::string& encoded : *pictures) {
      guarded([&] {
        const std::optional<Bytes> picture = decodeBase64Lenient(encoded);
        if (!picture) return;
        const ByteReader reader(*picture);
        readFlacPicture(reader, 0, reader.size(), tags);
      });
    }
  }
  if (const auto* coverArt = valuesOf(fields, "COVERART")) {
    guarded([&] {
      const std::optional<Bytes> picture = decodeBase64Lenient(coverArt->front());
      if (!picture) return;
      const auto* mime = valuesOf(fields, "COVERARTMIME");
      tags.offerCover(ByteReader(*picture), mime ? std::string_view(mime->front()) : "", 0);
    });
  }
}

}  // namespace tolvara
