// Text decodings and value rules shared by every sound-tag reader: Latin-1, UTF-16 and lenient
// UTF-8 to UTF-8, the cleaning of stored values, years, "n/total" pairs and picture types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "audio/byte_reader.h"

namespace tolvara {

[[nodiscard]] std::string latin1ToUtf8(ByteReader bytes);
// UTF-16 from complete 16-bit units (a lone last byte is dropped); surrogate pairs combine and
// a lone surrogate becomes U+FFFD.
[[nodiscard]] std::string utf16ToUtf8(ByteReader bytes, bool bigEndian);
// UTF-8 with every malformed sequence replaced by U+FFFD.
[[nodiscard]] std::string utf8Lenient(ByteReader bytes);
// UTF-8 only when the whole text is well-formed.
[[nodiscard]] std::optional<std::string> utf8Strict(ByteReader bytes);

// Removes every U+0000 and trims; an empty result is absent.
[[nodiscard]] std::optional<std::string> cleanTagText(std::optional<std::string_view> text);
// The four digits a text starts with (after white space) as a year; absent for none or 0.
[[nodiscard]] std::optional<std::int64_t> yearOf(std::string_view text);
// "3/12" → (3, 12), " 7 " → (7, none), "0/5" → (none, 5), "x" → (none, none).
using NumberPair = std::pair<std::optional<std::int64_t>, std::optional<std::int64_t>>;
[[nodiscard]] NumberPair numberPair(std::optional<std::string_view> text);
// The picture's MIME type from its signature, else from the declared type when it is an image
// type ("image/jpg" read as "image/jpeg"); none when neither tells.
[[nodiscard]] std::optional<std::string> pictureMimeType(ByteReader picture,
                                                         std::string_view declared);

}  // namespace tolvara
