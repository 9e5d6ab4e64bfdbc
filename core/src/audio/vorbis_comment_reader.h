// Reads a Vorbis comment block (KEY=value texts, as in FLAC, Ogg Vorbis, Opus and Ogg FLAC)
// into a tag accumulator, including pictures carried in Base64.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "audio/byte_reader.h"
#include "audio/tag_accumulator.h"

namespace tolvara {

// Upper-cased key → its values in file order.
using VorbisFields = std::map<std::string, std::vector<std::string>, std::less<>>;

// Reads the comment block in [start, end) and applies its fields.
void readVorbisComments(ByteReader bytes, std::int64_t start, std::int64_t end,
                        TagAccumulator& tags);

// Applies the field rules: each field only while absent.
void applyVorbisFields(const VorbisFields& fields, TagAccumulator& tags);

// Standard or URL-safe Base64, padding optional, white space ignored; none when invalid.
[[nodiscard]] std::optional<Bytes> decodeBase64Lenient(std::string_view text);

}  // namespace tolvara
