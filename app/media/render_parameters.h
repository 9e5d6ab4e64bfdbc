// What a generated media copy was made from, as the JSON object stored with it, and the short
// text hash that condenses long inputs (a card's words) inside that object. A copy is made
// again only when its stored parameters and the current ones differ.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "model/media_attachment.h"
#include "util/json.h"

namespace tolvara {

// 32-bit FNV-1a over the text's UTF-16 code units, in lower-case hexadecimal without leading
// zeros. The same on every machine and in every run: stored parameters depend on it.
[[nodiscard]] std::string stableHash(std::u16string_view text);
[[nodiscard]] std::string stableHash(std::string_view utf8);
// The stable hash of the value's compact JSON text (invalid UTF-8 replaced, not refused).
[[nodiscard]] std::string stableJsonHash(const Json& value);

// Keys sorted by UTF-16 code units, numbers rounded to four decimals (halves away from zero),
// whole numbers as integers, non-finite numbers as null.
[[nodiscard]] Json canonicalRenderParameters(const Json& value);

// Whether two parameter objects describe the same rendering; two absent ones do, an absent and
// an empty one do not.
[[nodiscard]] bool renderParametersEqual(const std::optional<Json>& a,
                                         const std::optional<Json>& b);

// The maker named under "kind"; nothing without parameters, without "kind" or with a "kind"
// that is not a string (a damaged file or another device's record).
[[nodiscard]] std::optional<std::string> renderKindOf(const MediaAttachment& attachment);

}  // namespace tolvara
